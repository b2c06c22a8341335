/*
 * Opens a zip package held in memory through libzip, indexes its parts by a key that ignores case
 * and slash direction, and hands out PartStreams that inflate one part each. When salvaging and
 * the zip directory cannot be read, parts are found from their local headers and inflated by
 * RawInflate instead. Every read is checked against the part's declared size, a per-part limit
 * derived from its compressed size, and a package-wide budget summed by account. Streams that
 * inflatesAhead selects get a Prefetch thread that inflates into a small pool of buffers ahead of
 * the reader. m_zipMutex serialises use of the shared libzip archive.
 */
#include "convert/read/package/ZipPackage.h"

#include "core/base/Workers.h"
#include "convert/read/base/ReadError.h"
#include "convert/read/base/Salvage.h"
#include "convert/read/package/FastPaths.h"

#include <zip.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>


namespace cw {

namespace {

// Four buffers of 256 KiB: the prefetcher holds at most 1 MiB inflated ahead, plus the chunk the
// reader is in.
constexpr size_t kPrefetchChunk = 256 * 1024;
constexpr size_t kPrefetchBuffers = 4;

// libzip may give no text for an error, so a fixed text stands in.
std::string zipErrorText(zip_error_t* error)
{
    const char* text = zip_error_strerror(error);
    return text ? text : "unknown zip error";
}

} // namespace

// Exact multiples of a GiB are shown in GiB. From 1 MiB up, sizes are rounded to the nearest MiB:
// 1572864 bytes gives (1572864 + 524288) / 1048576 = 2 MiB, and 3 GiB plus one byte gives 3072
// MiB. Smaller sizes are shown in bytes.
std::string byteCountText(uint64_t bytes)
{
    const uint64_t gib = uint64_t(1) << 30, mib = uint64_t(1) << 20;
    if (bytes >= gib && bytes % gib == 0)
        return std::to_string(bytes / gib) + " GiB";
    if (bytes >= mib)
        return std::to_string((bytes + mib / 2) / mib) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Example: "\XL\Workbook.xml" becomes "xl/workbook.xml". Only ASCII letters are lowered, and a
// name made only of slashes becomes an empty key.
std::string ZipPackage::partKey(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    for (char c : name) {
        if (c == '\\')
            c = '/';
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        key.push_back(c);
    }
    const size_t start = key.find_first_not_of('/');
    key.erase(0, start == std::string::npos ? key.size() : start);
    return key;
}

ZipPackage::ZipPackage(std::span<const unsigned char> bytes, InflateLimits limits)
    : m_bytes(bytes), m_salvaging(salvage::active()), m_limits(limits), m_packageBytes(bytes.size())
{
    // The budget for the whole package is a ratio times the package's size, never below
    // packageFloor.
    m_packageBudget = std::max(m_limits.packageFloor, m_limits.packageRatio * m_packageBytes);
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0, libzip does not free the bytes, so the span must outlive the package.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        const std::string text = zipErrorText(&error);
        zip_error_fini(&error);
        throw ReadError(FailureReason::Damaged, "the file cannot be opened as a zip package: " + text);
    }
    m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!m_zip) {
        const int code = zip_error_code_zip(&error);
        const std::string text = zipErrorText(&error);
        // The open failed, so the source was not taken over and is freed here.
        zip_source_free(source);
        zip_error_fini(&error);
        // Out-of-memory errors are never salvaged. Other failures try the local headers, and the
        // original error is thrown only if those yield no parts.
        if (m_salvaging && code != ZIP_ER_MEMORY) {
            openFromLocalHeaders();
            if (!m_local.empty())
                return;
        }
        if (code == ZIP_ER_NOZIP)
            throw ReadError(FailureReason::Damaged, "the file is damaged or truncated: it starts like a zip package but its zip directory "
                            "is missing");
        if (code == ZIP_ER_INCONS)
            throw ReadError(FailureReason::Damaged, "the file is damaged or truncated: its zip directory is inconsistent");
        throw ReadError(FailureReason::Damaged, "its zip directory cannot be read (" + text + ")");
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(m_zip, static_cast<zip_uint64_t>(i), 0);
        // Entries without a name stay out of the index.
        if (!name)
            continue;
        // The first of two entries with the same name wins, as in the readers that wrote them.
        m_index.emplace(partKey(name), static_cast<uint64_t>(i));
    }
}

ZipPackage::~ZipPackage()
{
    // m_zip is null when the parts came from local headers.
    if (m_zip)
        zip_discard(m_zip);
}

void ZipPackage::openFromLocalHeaders()
{
    // The value stored in m_index is the position in m_local, which nameAt and openLocal use.
    m_local = scanLocalHeaders(m_bytes);
    for (size_t i = 0; i < m_local.size(); ++i)
        m_index.emplace(partKey(m_local[i].name), static_cast<uint64_t>(i));
    // Reported only when parts were found. The count is of distinct keys, so duplicates count
    // once.
    if (!m_local.empty())
        salvage::lost("the zip directory is damaged or missing: the package's parts were found from their own headers "
                      "(" + std::to_string(m_index.size()) + " found)");
}

// With no libzip archive the index refers to m_local, and an index out of range gives null.
const char* ZipPackage::nameAt(uint64_t index) const
{
    if (!m_zip)
        return index < m_local.size() ? m_local[index].name.c_str() : nullptr;
    return zip_get_name(m_zip, index, 0);
}

std::unique_ptr<PartStream> ZipPackage::openLocal(uint64_t index)
{
    const LocalEntry& entry = m_local[index];
    const std::string& name = entry.name;
    if (entry.encrypted)
        throw ReadError(FailureReason::PasswordProtected, "the file is encrypted with a zip password, which workbooks never are");
    // The limit is max(partFloor, partRatio × available). The size is checked up front only when
    // the header records it; read enforces the limit either way.
    const uint64_t limit = std::max(m_limits.partFloor, m_limits.partRatio * entry.available);
    if (entry.sizeKnown && entry.size > limit)
        throw ReadError(FailureReason::TooLarge, "its part " + name + " would inflate to " + byteCountText(entry.size)
                        + ", more than the limit of " + byteCountText(limit) + " for a part (a zip bomb?)", name);
    auto raw = std::make_unique<RawInflate>(m_bytes, entry, name);
    auto stream = std::unique_ptr<PartStream>(
        new PartStream(*this, nullptr, std::move(raw), name, entry.sizeKnown ? entry.size : 0, entry.available, limit));
    stream->m_sizeKnown = entry.sizeKnown;
    return stream;
}

std::optional<uint64_t> ZipPackage::find(std::string_view partName) const
{
    // Looked up through partKey, so "/XL/workbook.xml" finds "xl/workbook.xml".
    const auto it = m_index.find(partKey(partName));
    if (it == m_index.end())
        return std::nullopt;
    return it->second;
}

// The name as the zip stores it, which may differ from partName in case and slashes.
std::optional<std::string> ZipPackage::storedName(std::string_view partName) const
{
    const auto index = find(partName);
    if (!index)
        return std::nullopt;
    const char* name = nameAt(*index);
    return name ? std::optional<std::string>(name) : std::nullopt;
}

std::vector<std::string> ZipPackage::partNames() const
{
    std::vector<std::pair<uint64_t, std::string>> entries;
    for (const auto& [key, index] : m_index) {
        const char* name = nameAt(index);
        entries.emplace_back(index, name ? name : key);
    }
    // Sorting by entry index gives the zip's own order whatever order the index iterates in; a
    // missing name falls back to its key.
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> names;
    for (auto& e : entries)
        names.push_back(std::move(e.second));
    return names;
}

std::unique_ptr<PartStream> ZipPackage::open(std::string_view partName)
{
    const auto index = find(partName);
    if (!index)
        throw ReadError(FailureReason::Damaged, "the part " + std::string(partName) + " is missing", std::string(partName));
    if (!m_zip)
        return openLocal(*index);
    // Messages use the stored name when there is one.
    const std::string name = storedName(partName).value_or(std::string(partName));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_zip, *index, 0, &stat) != 0)
        throw ReadError(FailureReason::Damaged, "the zip entry of " + name + " cannot be read", name);
    // Unknown sizes count as 0: an unknown compressed size gives the floor as the limit, and an
    // unknown declared size passes this check and is left to read.
    const uint64_t compressed = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
    const uint64_t declared = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    const uint64_t limit = std::max(m_limits.partFloor, m_limits.partRatio * compressed);
    if (declared > limit)
        throw ReadError(FailureReason::TooLarge, "its part " + name + " would inflate to " + byteCountText(declared)
                        + ", more than the limit of " + byteCountText(limit) + " for a part (a zip bomb?)", name);
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        throw ReadError(FailureReason::PasswordProtected, "the file is encrypted with a zip password, which workbooks never are");
    zip_file_t* file = nullptr;
    {
        // Held around libzip calls that touch the archive, because every part's stream, including
        // prefetch threads inside inflate, works through the same zip_t.
        std::lock_guard lock(m_zipMutex);
        file = zip_fopen_index(m_zip, *index, 0);
    }
    if (!file) {
        // fopen failed, so the error is taken from the archive.
        zip_error_t* error = zip_get_error(m_zip);
        const int code = zip_error_code_zip(error);
        const std::string text = zipErrorText(error);
        if (code == ZIP_ER_COMPNOTSUPP)
            throw ReadError(FailureReason::Unsupported, "the file cannot be read: its part " + name + " is compressed with an unsupported method", name);
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            throw ReadError(FailureReason::PasswordProtected, "the file is encrypted with a zip password, which workbooks never are");
        throw ReadError(FailureReason::Damaged, "its part " + name + " cannot be opened (" + text + ")", name);
    }
    auto stream = std::unique_ptr<PartStream>(new PartStream(*this, file, nullptr, name, declared, compressed, limit));
    stream->m_sizeKnown = (stat.valid & ZIP_STAT_SIZE) != 0;
    return stream;
}

std::string ZipPackage::readAll(std::string_view partName, size_t maxBytes)
{
    auto stream = open(partName);
    // The declared size rejects an oversized part before anything is inflated.
    if (stream->declaredSize() > maxBytes)
        throw ReadError(FailureReason::TooLarge, "its part " + stream->name() + " is larger than the "
                        + byteCountText(maxBytes) + " such a part may have", stream->name());
    std::string data;
    // Preallocated to the declared size, which is 0 when unknown.
    data.resize(static_cast<size_t>(stream->declaredSize()));
    size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            // The buffer is full at maxBytes, so a one-byte probe decides: nothing more means the
            // part fits, anything more means it is too large.
            if (data.size() >= maxBytes) {
                char probe;
                if (stream->read(&probe, 1) == 0)
                    break;
                throw ReadError(FailureReason::TooLarge, "its part " + stream->name() + " is larger than the "
                                + byteCountText(maxBytes) + " such a part may have", stream->name());
            }
            // Doubles from 4096 up to maxBytes: with nothing declared and maxBytes 10000, it goes
            // 4096, 8192, 10000.
            data.resize(std::min<size_t>(maxBytes, std::max<size_t>(4096, data.size() * 2)));
        }
        const size_t n = stream->read(data.data() + got, data.size() - got);
        if (n == 0)
            break;
        got += n;
    }
    // Trimmed to the bytes actually read, which may be fewer than declared.
    data.resize(got);
    return data;
}

void ZipPackage::account(const std::string& partName, uint64_t bytes)
{
    // A package-wide sum of what every PartStream::read delivers; it throws as soon as the sum
    // passes the budget.
    m_inflated += bytes;
    if (m_inflated > m_packageBudget)
        throw ReadError(FailureReason::TooLarge, "its parts inflate to more than " + byteCountText(m_packageBudget)
                        + " together (the limit for this file; a zip bomb?), reached in " + partName,
                        std::string(partName));
}

// The second thread of a large part: it inflates chunks into a few buffers ahead of the reader.
class PartStream::Prefetch {
public:
    explicit Prefetch(PartStream& stream) : m_stream(stream)
    {
        // The buffers get their memory on the inflating thread, which has time to spare for the
        // page faults; the reader's thread has none.
        m_free.resize(kPrefetchBuffers);
        // m_free holds four empty vectors whose memory is first allocated by resize in run. The
        // worker starts only after m_free is filled.
        m_worker = Worker([this] { run(); });
    }
    ~Prefetch()
    {
        {
            std::lock_guard lock(m_mutex);
            // Set under the lock so a worker waiting for a free buffer sees it. join also waits
            // for an inflate in progress to return.
            m_stop = true;
        }
        m_changed.notify_all();
        m_worker.join();
    }

    size_t read(char* buffer, size_t size)
    {
        if (m_offset == m_current.size()) {
            std::unique_lock lock(m_mutex);
            // Returns the spent buffer to the pool. The first empty vector, and the empty one left
            // after the end, are not handed back.
            if (!m_current.empty() || m_current.capacity() > 0) {
                m_free.push_back(std::move(m_current));
                m_current = {};
                m_offset = 0; // a read after the end finds nothing, again
                m_changed.notify_all();
            }
            m_changed.wait(lock, [this] { return !m_full.empty() || m_finished; });
            // Chunks inflated before an error are delivered first. Then this and every later call
            // rethrows the error, or returns 0 at a clean end.
            if (m_full.empty()) {
                if (m_error)
                    std::rethrow_exception(m_error);
                return 0;
            }
            m_current = std::move(m_full.front());
            m_full.pop_front();
            m_offset = 0;
        }
        // Returns at most the rest of the current chunk; callers that need an exact count loop, as
        // fill does.
        const size_t n = std::min(size, m_current.size() - m_offset);
        std::copy_n(m_current.data() + m_offset, n, buffer);
        m_offset += n;
        return n;
    }

private:
    void run()
    {
        for (;;) {
            std::vector<char> chunk;
            {
                std::unique_lock lock(m_mutex);
                // With no free buffer the worker waits, so at most kPrefetchBuffers chunks are
                // ever in flight.
                m_changed.wait(lock, [this] { return !m_free.empty() || m_stop; });
                if (m_stop)
                    return;
                chunk = std::move(m_free.back());
                m_free.pop_back();
            }
            chunk.resize(kPrefetchChunk);
            size_t n = 0;
            std::exception_ptr error;
            try {
                // Inflates outside the lock so the reader can take queued chunks meanwhile.
                n = m_stream.inflate(chunk.data(), chunk.size());
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(m_mutex);
            // An error or the end stops the worker; the chunk in hand is dropped.
            if (error || n == 0) {
                m_error = error;
                m_finished = true;
                m_changed.notify_all();
                return;
            }
            // A short chunk shrinks to n, so the reader sees only inflated bytes.
            chunk.resize(n);
            m_full.push_back(std::move(chunk));
            m_changed.notify_all();
        }
    }

    PartStream& m_stream;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Inflated chunks in stream order.
    std::deque<std::vector<char>> m_full;
    // Empty buffers waiting to be filled.
    std::vector<std::vector<char>> m_free;
    // The chunk the reader copies from, and the position in it.
    std::vector<char> m_current;
    size_t m_offset = 0;
    bool m_finished = false;
    bool m_stop = false;
    std::exception_ptr m_error;
    Worker m_worker;
};

PartStream::PartStream(ZipPackage& package, zip_file* file, std::unique_ptr<RawInflate> raw, std::string name,
                       uint64_t declaredSize, uint64_t compressedSize, uint64_t limit)
    : m_package(package), m_file(file), m_raw(std::move(raw)), m_name(std::move(name)), m_declaredSize(declaredSize),
      m_compressedSize(compressedSize), m_limit(limit)
{
    // Made in the body, after every field that inflate reads is set, because the worker starts
    // calling inflate at once.
    if (inflatesAhead(declaredSize))
        m_prefetch = std::make_unique<Prefetch>(*this);
}

PartStream::~PartStream()
{
    // The prefetch thread calls inflate on m_file, so it is stopped and joined before the file
    // closes.
    m_prefetch.reset();
    if (m_file) {
        std::lock_guard lock(m_package.m_zipMutex);
        zip_fclose(m_file);
    }
}

size_t PartStream::inflate(char* buffer, size_t size)
{
    // The raw path takes no lock; the libzip path holds m_zipMutex because every file reads
    // through the one archive.
    if (m_raw)
        return m_raw->read(buffer, size);
    std::lock_guard lock(m_package.m_zipMutex);
    const zip_int64_t n = zip_fread(m_file, buffer, size);
    // A negative count is damage; zero is the end of the part.
    if (n < 0) {
        zip_error_t* error = zip_file_get_error(m_file);
        const std::string text = zipErrorText(error);
        throw ReadError(FailureReason::Damaged, "its part " + m_name + " cannot be decompressed (" + text + ")", m_name);
    }
    return static_cast<size_t>(n);
}

size_t PartStream::read(char* buffer, size_t size)
{
    // With no source, after breaking off, or for a zero-size request, 0 is returned without
    // touching the stream.
    if ((!m_file && !m_raw) || m_broken || size == 0)
        return 0;
    size_t n = 0;
    try {
        n = m_prefetch ? m_prefetch->read(buffer, size) : inflate(buffer, size);
    } catch (const ReadError& error) {
        // Salvaging, a part that breaks off ends there: the reader keeps what it read before.
        if (!m_package.m_salvaging || !salvage::isDamage(error))
            throw;
        salvage::lost("the part " + m_name + " is damaged after its first " + byteCountText(m_read) + " ("
                      + error.detail() + "); what came before was read", m_name);
        // Later reads return 0, so the part looks as if it ended at the damage.
        m_broken = true;
        return 0;
    }
    const auto got = static_cast<uint64_t>(n);
    // Counts delivered bytes, not what the prefetcher has inflated.
    m_read += got;
    // A part that inflates past the size its directory records is a bomb's trick, not damage that
    // salvaging may read past.
    if (m_sizeKnown && m_read > m_declaredSize)
        throw ReadError(m_package.m_salvaging ? FailureReason::TooLarge : FailureReason::Damaged, "its part " + m_name + " holds more than the "
                        + byteCountText(m_declaredSize) + " its zip directory records", m_name);
    // These checks sit outside the try, so salvaging never swallows them.
    if (m_read > m_limit)
        throw ReadError(FailureReason::TooLarge, "its part " + m_name + " inflates to more than the limit of "
                        + byteCountText(m_limit) + " for a part (a zip bomb?)", m_name);
    // The package-wide budget is charged only after the per-part checks pass.
    m_package.account(m_name, got);
    return static_cast<size_t>(got);
}

} // namespace cw
