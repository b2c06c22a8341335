#include "convert/ods/ZipWriter.h"

#include "core/base/Workers.h"
#include "convert/model/SpeedSwitches.h"
#include "convert/ods/DeflateJoin.h"
#include "convert/ods/OdsWriter.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>

namespace cw {

namespace {

constexpr uint64_t kZipLimit = 0xFFFFFFFFull;
// The deflaters run at this level (zlib only stands in where a job cannot be joined).
constexpr int kCompressionLevel = 1;


void put16(std::string& out, uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& out, uint64_t v)
{
    put16(out, static_cast<uint32_t>(v & 0xFFFF));
    put16(out, static_cast<uint32_t>((v >> 16) & 0xFFFF));
}

[[noreturn]] void throwTooLarge()
{
    throw WriteError("the document is larger than 4 GiB, more than an .ods file can hold", FailureReason::TooLarge);
}

int seekTo(std::FILE* file, uint64_t offset)
{
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET);
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET);
#endif
}

} // namespace

// Outside the anonymous namespace: DeflateStream, declared in the header, holds one.
struct DeflaterDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

std::string describeIoError(int error)
{
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return "the disk is full";
    case EFBIG:
        return "the file is larger than this disk or the user's file size limit allows";
    case EROFS:
        return "the folder is on a read-only disk";
    case EACCES:
    case EPERM:
        return "there is no permission to write in the folder";
    case ENOENT:
    case ENOTDIR:
        return "the folder does not exist";
    case ENAMETOOLONG:
        return "the file name is too long";
    case EIO:
        return "the disk reported an input/output error";
    default:
        return std::strerror(error);
    }
}

// Deflates one streamed entry. A stream that ends within its first job's worth of data is
// compressed whole by libdeflate. A longer one is cut into jobs of about kJobBytes that a few worker
// threads compress side by side with libdeflate while the caller produces the next chunks (and
// compresses waiting jobs itself whenever it is ahead of the workers); every
// job but the last is then made to continue into the next (continueDeflateStream), so the jobs'
// outputs written in order form one deflate stream. A job's bytes depend only on its own data,
// never on the timing of the threads. Unthreaded, the chunks go through one zlib stream inline.
class DeflateStream final : public ChunkSink {
public:
    DeflateStream(ZipWriter& zip, bool threaded) : m_zip(zip), m_threaded(threaded) {}

    ~DeflateStream() override
    {
        stopWorkers();
        if (m_zInit)
            deflateEnd(&m_z);
    }

    void takeChunk(std::string& chunk) override
    {
        if (chunk.empty())
            return;
        if (!m_threaded) {
            compress(chunk, false);
            chunk.clear();
            return;
        }
        if (!m_job)
            m_job = std::make_unique<Job>();
        m_job->size += chunk.size();
        m_job->pieces.push_back(std::move(chunk));
        chunk = takeFreeBuffer();
        if (m_job->size >= kJobBytes)
            submit(false);
    }

    // Compresses the last chunk and ends the stream; returns (crc, compressed, uncompressed, method).
    void finish(std::string& lastChunk, uint32_t& crc, uint64_t& compressed, uint64_t& size)
    {
        if (m_threaded && m_submitted == 0) {
            // Everything arrived within one job: compress it whole.
            if (m_job) {
                std::string all;
                all.reserve(m_job->size + lastChunk.size());
                for (const std::string& piece : m_job->pieces)
                    all.append(piece);
                all.append(lastChunk);
                m_job.reset();
                wholeBuffer(all);
            } else {
                wholeBuffer(lastChunk);
            }
        } else if (m_threaded) {
            if (!m_job)
                m_job = std::make_unique<Job>();
            if (!lastChunk.empty()) {
                m_job->size += lastChunk.size();
                m_job->pieces.push_back(std::move(lastChunk));
                lastChunk = std::string();
            }
            submit(true);
            stopWorkers();
        } else if (!m_zInit) {
            wholeBuffer(lastChunk);
        } else {
            compress(lastChunk, true);
        }
        lastChunk.clear();
        crc = m_crc;
        compressed = m_compressed;
        size = m_size;
    }

private:
    // A job per writer chunk: small jobs keep little in flight, and a chunk needs no copying.
    static constexpr size_t kJobBytes = XmlWriter::kChunkSize;

    struct Job {
        std::vector<std::string> pieces;
        uint64_t size = 0;
        bool last = false;
        // Filled by the worker.
        std::string out;
        uint32_t crc = 0;
        bool done = false;
        std::exception_ptr failure;
    };

    std::string takeFreeBuffer()
    {
        std::string buffer;
        {
            std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                buffer = std::move(m_free.back());
                m_free.pop_back();
            }
        }
        if (buffer.capacity() < XmlWriter::kChunkSize)
            buffer.reserve(XmlWriter::kChunkSize + XmlWriter::kChunkSize / 4);
        return buffer;
    }

    void submit(bool last)
    {
        if (m_workers.empty()) {
            // The caller's thread compresses too whenever it is ahead, so one thread fewer than
            // the cores keeps them all busy without more threads than cores.
            const unsigned count = std::max(2u, workerCount(0, 5)) - 1;
            for (unsigned i = 0; i < count; ++i)
                m_workers.emplace_back([this] { work(); });
        }
        std::unique_ptr<Job> job = std::move(m_job);
        job->last = last;
        {
            std::lock_guard lock(m_mutex);
            m_pending.push_back(job.get());
            m_jobs.push_back(std::move(job));
        }
        m_work.notify_one();
        ++m_submitted;
        drain(last);
    }

    // Writes the jobs that are done, in order. While more jobs are in flight than the workers can
    // take (or, at the end, while any are), the caller compresses the oldest waiting job itself
    // and waits only when every job left is already being compressed.
    void drain(bool all)
    {
        for (;;) {
            while (!m_jobs.empty() && writeFront(false)) {
            }
            if (m_jobs.empty() || (!all && m_jobs.size() <= m_workers.size() + 2))
                return;
            if (!compressWaitingJob())
                writeFront(true);
        }
    }

    // Compresses the oldest job no worker has taken, on the caller's thread; false when there is none.
    bool compressWaitingJob()
    {
        Job* job = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.empty())
                return false;
            job = m_pending.front();
            m_pending.pop_front();
        }
        if (!m_compressor)
            m_compressor.reset(libdeflate_alloc_compressor(kCompressionLevel));
        compressJob(m_compressor.get(), *job, m_scratch);
        std::lock_guard lock(m_mutex);
        job->done = true;
        return true;
    }

    // Writes the oldest job if it is done (waiting for it when wait); false when it is not done.
    bool writeFront(bool wait)
    {
        std::unique_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            if (wait)
                m_done.wait(lock, [&] { return m_jobs.front()->done; });
            else if (!m_jobs.front()->done)
                return false;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        if (job->failure)
            std::rethrow_exception(job->failure);
        m_crc = static_cast<uint32_t>(crc32_combine(m_crc, job->crc, static_cast<z_off_t>(job->size)));
        m_size += job->size;
        m_compressed += job->out.size();
        if (m_size > kZipLimit || m_compressed > kZipLimit)
            throwTooLarge();
        m_zip.writeBytes(job->out.data(), job->out.size());
        std::lock_guard lock(m_mutex);
        for (std::string& piece : job->pieces) {
            if (m_free.size() < kMaxFree)
                m_free.push_back(std::move(piece)); // the writer overwrites what it holds
        }
        return true;
    }

    void work()
    {
        std::unique_ptr<libdeflate_compressor, DeflaterDeleter> compressor(
            libdeflate_alloc_compressor(kCompressionLevel));
        Scratch scratch;
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_work.wait(lock, [&] { return !m_pending.empty() || m_stop; });
                if (m_stop)
                    break;
                job = m_pending.front();
                m_pending.pop_front();
            }
            compressJob(compressor.get(), *job, scratch);
            {
                std::lock_guard lock(m_mutex);
                job->done = true;
            }
            m_done.notify_all();
        }
    }

    // Buffers a compressing thread keeps from job to job. The output buffer is never cleared: the
    // compressor writes over it.
    struct Scratch {
        std::string input;
        std::unique_ptr<char[]> output;
        size_t outputSize = 0;
    };

    // Compresses a job.
    static void deflateJob(libdeflate_compressor* compressor, Job& job, Scratch& scratch)
    {
        std::string_view data;
        if (job.pieces.size() == 1) {
            data = job.pieces.front();
        } else {
            scratch.input.clear();
            for (const std::string& piece : job.pieces)
                scratch.input.append(piece);
            data = scratch.input;
        }
        job.crc = libdeflate_crc32(0, data.data(), data.size());
        if (!job.last && !speedSwitches().deflateJoin) {
            job.out = zlibDeflate(data, Z_SYNC_FLUSH);
            return;
        }
        const size_t bound = libdeflate_deflate_compress_bound(compressor, data.size());
        if (scratch.outputSize < bound) {
            scratch.output.reset(new char[bound]);
            scratch.outputSize = bound;
        }
        const size_t n =
            libdeflate_deflate_compress(compressor, data.data(), data.size(), scratch.output.get(), scratch.outputSize);
        if (n == 0)
            throw WriteError("the document could not be compressed");
        job.out.assign(scratch.output.get(), n);
        if (!job.last && !continueDeflateStream(job.out))
            job.out = zlibDeflate(data, Z_SYNC_FLUSH);
    }

    // Compresses a job with a thread's own compressor and scratch; a failure stays with the job.
    static void compressJob(libdeflate_compressor* compressor, Job& job, Scratch& scratch)
    {
        try {
            if (!compressor)
                throw std::bad_alloc();
            deflateJob(compressor, job, scratch);
        } catch (...) {
            job.failure = std::current_exception();
        }
    }

    // Raw deflate by zlib, ended with flush: the fallback for a job the joiner cannot extend.
    static std::string zlibDeflate(std::string_view data, int flush)
    {
        z_stream z{};
        if (deflateInit2(&z, kCompressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
        std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = deflate(&z, flush);
        const bool complete = z.avail_in == 0 && z.avail_out != 0 && (rc == Z_OK || rc == Z_STREAM_END);
        out.resize(out.size() - z.avail_out);
        deflateEnd(&z);
        if (!complete)
            throw WriteError("the document could not be compressed");
        return out;
    }

    void stopWorkers()
    {
        if (m_workers.empty())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_work.notify_all();
        m_workers.clear(); // joins them
        // Jobs still queued were never taken (the stream is abandoned).
        m_pending.clear();
        m_jobs.clear();
    }

    void wholeBuffer(const std::string& data)
    {
        std::unique_ptr<libdeflate_compressor, DeflaterDeleter> c(libdeflate_alloc_compressor(kCompressionLevel));
        if (!c)
            throw std::bad_alloc();
        std::string out(libdeflate_deflate_compress_bound(c.get(), data.size()), '\0');
        const size_t n = libdeflate_deflate_compress(c.get(), data.data(), data.size(), out.data(), out.size());
        if (n == 0 && !data.empty())
            throw WriteError("the document could not be compressed");
        m_crc = libdeflate_crc32(0, data.data(), data.size());
        m_size = data.size();
        m_compressed = n;
        if (m_size > kZipLimit || m_compressed > kZipLimit)
            throwTooLarge();
        m_zip.writeBytes(out.data(), n);
    }

    void compress(const std::string& data, bool last)
    {
        if (!m_zInit) {
            std::memset(&m_z, 0, sizeof m_z);
            if (deflateInit2(&m_z, kCompressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                throw std::bad_alloc();
            m_zInit = true;
            m_out.resize(256 * 1024);
        }
        m_crc = libdeflate_crc32(m_crc, data.data(), data.size());
        m_size += data.size();
        if (m_size > kZipLimit)
            throwTooLarge();
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        m_z.avail_in = static_cast<uInt>(data.size());
        for (;;) {
            m_z.next_out = reinterpret_cast<Bytef*>(m_out.data());
            m_z.avail_out = static_cast<uInt>(m_out.size());
            const int rc = deflate(&m_z, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR)
                throw WriteError("the document could not be compressed");
            const size_t produced = m_out.size() - m_z.avail_out;
            if (produced > 0) {
                m_zip.writeBytes(m_out.data(), produced);
                m_compressed += produced;
                if (m_compressed > kZipLimit)
                    throwTooLarge();
            }
            if (last ? rc == Z_STREAM_END : (m_z.avail_in == 0 && m_z.avail_out != 0))
                break;
        }
    }

    // Chunk buffers kept for reuse.
    static constexpr size_t kMaxFree = 4;

    ZipWriter& m_zip;
    bool m_threaded;
    z_stream m_z{};
    bool m_zInit = false;
    std::string m_out;
    uint32_t m_crc = 0;
    uint64_t m_size = 0;
    uint64_t m_compressed = 0;

    // Threaded: the job being filled and the jobs in flight in order.
    std::unique_ptr<Job> m_job;
    size_t m_submitted = 0;
    std::vector<Worker> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_work, m_done;
    std::deque<std::unique_ptr<Job>> m_jobs;
    std::deque<Job*> m_pending;
    std::vector<std::string> m_free;
    bool m_stop = false;
    // The caller's own compressor and scratch buffers, for the jobs it takes.
    std::unique_ptr<libdeflate_compressor, DeflaterDeleter> m_compressor;
    Scratch m_scratch;
};

ZipWriter::ZipWriter(std::FILE* file) : m_file(file) {}

ZipWriter::~ZipWriter() = default;

void ZipWriter::writeBytes(const void* data, size_t size)
{
    if (size == 0)
        return;
    errno = 0;
    if (std::fwrite(data, 1, size, m_file) != size) {
        const int error = errno != 0 ? errno : EIO;
        throw WriteError(describeIoError(error));
    }
    m_offset += size;
}

void ZipWriter::writeLocalHeader(Entry& entry)
{
    entry.headerOffset = m_offset;
    if (m_offset > kZipLimit)
        throwTooLarge();
    std::string h;
    put32(h, 0x04034b50);
    put16(h, 20); // version needed
    put16(h, 0);  // flags
    put16(h, entry.method);
    put16(h, 0);      // time 00:00
    put16(h, 0x0021); // date 1980-01-01
    put32(h, entry.crc);
    put32(h, entry.compressedSize);
    put32(h, entry.size);
    put16(h, static_cast<uint32_t>(entry.name.size()));
    put16(h, 0);
    h.append(entry.name);
    writeBytes(h.data(), h.size());
}

void ZipWriter::patchLocalHeader(const Entry& entry)
{
    std::string h;
    put32(h, entry.crc);
    put32(h, entry.compressedSize);
    put32(h, entry.size);
    errno = 0;
    if (seekTo(m_file, entry.headerOffset + 14) != 0 || std::fwrite(h.data(), 1, h.size(), m_file) != h.size()
        || seekTo(m_file, m_offset) != 0)
        throw WriteError(describeIoError(errno != 0 ? errno : EIO));
}

void ZipWriter::checkLimits(const Entry& entry) const
{
    if (entry.size > kZipLimit || entry.compressedSize > kZipLimit || m_offset > kZipLimit)
        throwTooLarge();
}

void ZipWriter::addStored(std::string_view name, std::string_view data)
{
    Entry e;
    e.name = std::string(name);
    e.method = 0;
    e.crc = libdeflate_crc32(0, data.data(), data.size());
    e.size = e.compressedSize = data.size();
    checkLimits(e);
    writeLocalHeader(e);
    writeBytes(data.data(), data.size());
    m_entries.push_back(std::move(e));
}

void ZipWriter::addDeflated(std::string_view name, std::string_view data)
{
    std::string copy(data);
    ChunkSink& sink = beginStream(name, false);
    (void)sink;
    endStream(copy);
}

ChunkSink& ZipWriter::beginStream(std::string_view name, bool threaded)
{
    Entry e;
    e.name = std::string(name);
    e.method = 8;
    writeLocalHeader(e);
    m_entries.push_back(std::move(e));
    m_stream = std::make_unique<DeflateStream>(*this, threaded && speedSwitches().parallelDeflate);
    return *m_stream;
}

void ZipWriter::endStream(std::string& lastChunk)
{
    Entry& e = m_entries.back();
    m_stream->finish(lastChunk, e.crc, e.compressedSize, e.size);
    m_stream.reset();
    checkLimits(e);
    patchLocalHeader(e);
}

void ZipWriter::finish()
{
    const uint64_t directoryOffset = m_offset;
    std::string d;
    for (const Entry& e : m_entries) {
        put32(d, 0x02014b50);
        put16(d, 20); // made by: MS-DOS attributes, version 2.0
        put16(d, 20);
        put16(d, 0);
        put16(d, e.method);
        put16(d, 0);
        put16(d, 0x0021);
        put32(d, e.crc);
        put32(d, e.compressedSize);
        put32(d, e.size);
        put16(d, static_cast<uint32_t>(e.name.size()));
        put16(d, 0); // extra
        put16(d, 0); // comment
        put16(d, 0); // disk
        put16(d, 0); // internal attributes
        put32(d, 0); // external attributes
        put32(d, e.headerOffset);
        d.append(e.name);
    }
    const uint64_t directorySize = d.size();
    if (directoryOffset + directorySize > kZipLimit || m_entries.size() > 0xFFFF)
        throwTooLarge();
    put32(d, 0x06054b50);
    put16(d, 0);
    put16(d, 0);
    put16(d, static_cast<uint32_t>(m_entries.size()));
    put16(d, static_cast<uint32_t>(m_entries.size()));
    put32(d, directorySize);
    put32(d, directoryOffset);
    put16(d, 0);
    writeBytes(d.data(), d.size());
}

} // namespace cw
