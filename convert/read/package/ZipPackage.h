// A zip container read from bytes held in memory: the parts of an OOXML package (.xlsx and its
// relatives, and .xlsb). Parts are found by name without regard to case, leading "/" or "\"
// separators, and are read as streams whose inflated size is bounded, so that a zip bomb is refused
// long before it can fill memory or keep the reader busy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/read/package/ZipSalvage.h"

struct zip;
struct zip_file;

namespace cw {

// Limits on inflated sizes, far above any real workbook.
struct InflateLimits {
    // A part may inflate to the larger of these two.
    uint64_t partFloor = uint64_t(1) << 30; // 1 GiB
    uint64_t partRatio = 200;               // times its compressed size
    // All parts read from one package together may inflate to the larger of these two.
    uint64_t packageFloor = uint64_t(4) << 30; // 4 GiB
    uint64_t packageRatio = 200;               // times the package's size
};

class ZipPackage;

// One part opened for reading. Not copyable; reads stop with ReadError when the part's data is
// damaged or inflates past its limit. A large part is inflated ahead on a second thread while the
// reader parses what came before.
class PartStream {
public:
    PartStream(const PartStream&) = delete;
    PartStream& operator=(const PartStream&) = delete;
    ~PartStream();

    // Reads up to size bytes; 0 at the end of the part.
    size_t read(char* buffer, size_t size);
    const std::string& name() const { return m_name; }
    // The size the zip directory declares for the inflated part.
    uint64_t declaredSize() const { return m_declaredSize; }
    // The part's size in the zip (compressed).
    uint64_t compressedSize() const { return m_compressedSize; }

private:
    friend class ZipPackage;
    PartStream(ZipPackage& package, zip_file* file, std::unique_ptr<RawInflate> raw, std::string name,
               uint64_t declaredSize, uint64_t compressedSize, uint64_t limit);
    // Inflates into buffer from the zip; throws ReadError.
    size_t inflate(char* buffer, size_t size);

    class Prefetch;
    std::unique_ptr<Prefetch> m_prefetch;

    ZipPackage& m_package;
    zip_file* m_file = nullptr;
    std::unique_ptr<RawInflate> m_raw; // instead of m_file, in a package found from its local headers
    bool m_broken = false;             // salvaging: the part broke off, and what came before was read
    std::string m_name;
    uint64_t m_declaredSize = 0;
    uint64_t m_compressedSize = 0;
    uint64_t m_limit = 0;
    uint64_t m_read = 0;
    bool m_sizeKnown = false; // the zip directory records the part's size
};

class ZipPackage {
public:
    // Opens the zip held in bytes, which must outlive the package. Throws ReadError when the bytes
    // are no zip or its directory is damaged or cut short; while salvaging (Salvage.h), the parts
    // are then found from their local headers, and a part that breaks off ends where it breaks.
    explicit ZipPackage(std::span<const unsigned char> bytes, InflateLimits limits = {});
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // The key a part name is found by: "\" becomes "/", a leading "/" goes, ASCII letters are
    // lower-cased.
    static std::string partKey(std::string_view name);

    bool contains(std::string_view partName) const { return find(partName).has_value(); }
    // The name of the part as the zip stores it, or nullopt.
    std::optional<std::string> storedName(std::string_view partName) const;
    // Every part's name as stored.
    std::vector<std::string> partNames() const;

    // Opens a part. Throws ReadError when it is absent, encrypted, compressed in a way that cannot
    // be read, or declares an inflated size above the limit.
    std::unique_ptr<PartStream> open(std::string_view partName);
    // Reads a whole part into memory; for small parts only (maxBytes bounds it: a larger part
    // throws ReadError).
    std::string readAll(std::string_view partName, size_t maxBytes);

    const InflateLimits& limits() const { return m_limits; }

private:
    friend class PartStream;
    std::optional<uint64_t> find(std::string_view partName) const;
    const char* nameAt(uint64_t index) const;
    void openFromLocalHeaders();
    std::unique_ptr<PartStream> openLocal(uint64_t index);
    void account(const std::string& partName, uint64_t bytes);

    zip* m_zip = nullptr;
    std::span<const unsigned char> m_bytes;
    bool m_salvaging = false;
    std::vector<LocalEntry> m_local; // the parts found from their local headers, when m_zip is none
    InflateLimits m_limits;
    uint64_t m_packageBytes = 0;
    uint64_t m_packageBudget = 0;
    uint64_t m_inflated = 0;
    std::unordered_map<std::string, uint64_t> m_index;
    // libzip reads every part through the one source of the archive: one call at a time.
    std::mutex m_zipMutex;
};

// "1 GiB", "250 MiB": a byte count in words for messages.
std::string byteCountText(uint64_t bytes);

} // namespace cw
