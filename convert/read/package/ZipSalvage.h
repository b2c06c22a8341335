// Reading a zip whose directory is damaged or missing (a package cut short, most often): its parts
// are found from the local header in front of each, and a part is inflated straight from the bytes,
// so that what inflates before a break in its data is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace cw {

// A part as its local header describes it.
struct LocalEntry {
    std::string name;
    uint16_t method = 0;       // 0 stored, 8 deflated
    uint64_t dataOffset = 0;   // of the compressed data in the file
    uint64_t available = 0;    // compressed bytes in the file from dataOffset (to the end, when unknown)
    uint64_t size = 0;         // the inflated size, when sizeKnown
    uint32_t crc = 0;          // when sizeKnown
    bool sizeKnown = false;    // the local header records size and checksum (no data descriptor)
    bool encrypted = false;
};

// Every local header found in bytes, in file order. Headers are checked for sense (method, name),
// so that bytes inside compressed data that happen to look like a signature are passed over.
std::vector<LocalEntry> scanLocalHeaders(std::span<const unsigned char> bytes);

// Inflates one part found by scanLocalHeaders. read() gives what inflates before a break, then
// throws a Damaged ReadError naming the break (data cut short, not inflatable, checksum wrong).
class RawInflate {
public:
    RawInflate(std::span<const unsigned char> bytes, const LocalEntry& entry, std::string partName);
    ~RawInflate();
    RawInflate(const RawInflate&) = delete;
    RawInflate& operator=(const RawInflate&) = delete;

    // Up to size bytes; 0 at the end of the part.
    size_t read(char* buffer, size_t size);

private:
    void fail(const std::string& why);
    void checkEnd();

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace cw
