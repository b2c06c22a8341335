#include "convert/ods/ZipWriter.h"

#include "convert/ods/OdsWriter.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace cw {

namespace {

constexpr uint64_t kZipLimit = 0xFFFFFFFFull;
// Both deflaters run at this level (libdeflate for parts that arrive whole, zlib for streams).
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
    throw WriteError("the document is larger than 4 GiB, more than an .ods file can hold");
}

int seekTo(std::FILE* file, uint64_t offset)
{
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET);
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET);
#endif
}

struct DeflaterDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

} // namespace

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

// Deflates one streamed entry: zlib's raw deflater, fed chunk by chunk, inline or on a worker
// thread. A stream that ends within its first chunk is compressed whole by libdeflate instead.
class DeflateStream final : public ChunkSink {
public:
    DeflateStream(ZipWriter& zip, bool threaded) : m_zip(zip), m_threaded(threaded) {}

    ~DeflateStream() override
    {
        stopWorker();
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
        if (!m_worker.joinable())
            m_worker = std::thread([this] { work(); });
        std::unique_lock lock(m_mutex);
        m_space.wait(lock, [&] { return m_full.size() + (m_busy ? 1 : 0) < kDepth || m_failure; });
        if (m_failure)
            std::rethrow_exception(m_failure);
        m_full.push_back(std::move(chunk));
        if (!m_free.empty()) {
            chunk = std::move(m_free.back());
            m_free.pop_back();
        } else {
            chunk = std::string();
            chunk.reserve(XmlWriter::kChunkSize + XmlWriter::kChunkSize / 4);
        }
        m_work.notify_one();
    }

    // Compresses the last chunk and ends the stream; returns (crc, compressed, uncompressed, method).
    void finish(std::string& lastChunk, uint32_t& crc, uint64_t& compressed, uint64_t& size)
    {
        if (!m_zInit && !m_worker.joinable()) {
            // Everything arrived in one piece: compress it whole.
            wholeBuffer(lastChunk);
        } else {
            if (m_worker.joinable()) {
                {
                    std::unique_lock lock(m_mutex);
                    m_space.wait(lock, [&] { return (m_full.empty() && !m_busy) || m_failure; });
                }
                stopWorker();
                if (m_failure)
                    std::rethrow_exception(m_failure);
            }
            compress(lastChunk, true);
        }
        lastChunk.clear();
        crc = m_crc;
        compressed = m_compressed;
        size = m_size;
    }

private:
    static constexpr size_t kDepth = 3;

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

    void work()
    {
        for (;;) {
            std::string chunk;
            {
                std::unique_lock lock(m_mutex);
                m_work.wait(lock, [&] { return !m_full.empty() || m_stop; });
                if (m_full.empty())
                    return;
                chunk = std::move(m_full.front());
                m_full.pop_front();
                m_busy = true;
            }
            try {
                compress(chunk, false);
            } catch (...) {
                std::lock_guard lock(m_mutex);
                m_failure = std::current_exception();
                m_full.clear();
                m_busy = false;
                m_space.notify_all();
                return;
            }
            chunk.clear();
            std::lock_guard lock(m_mutex);
            m_busy = false;
            m_free.push_back(std::move(chunk));
            m_space.notify_all();
        }
    }

    void stopWorker()
    {
        if (!m_worker.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_full.clear();
        }
        m_work.notify_all();
        m_worker.join();
    }

    ZipWriter& m_zip;
    bool m_threaded;
    z_stream m_z{};
    bool m_zInit = false;
    std::string m_out;
    uint32_t m_crc = 0;
    uint64_t m_size = 0;
    uint64_t m_compressed = 0;

    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_work, m_space;
    std::deque<std::string> m_full;
    std::vector<std::string> m_free;
    std::exception_ptr m_failure;
    bool m_stop = false;
    bool m_busy = false;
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
    m_stream = std::make_unique<DeflateStream>(*this, threaded);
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
