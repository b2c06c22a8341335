/*
 * Finds a zip's parts by scanning its bytes for local header signatures and reads each part
 * straight from those bytes. scanLocalHeaders keeps each header whose method, name and data offset
 * make sense, and records how many of the part's compressed bytes the file holds. RawInflate
 * copies stored data or inflates deflated data with raw zlib, keeping a running CRC-32 and byte
 * count that checkEnd compares with the local header or the data descriptor. A break found while
 * reading is held in pending, so the bytes already inflated are returned first and the next read
 * throws a Damaged ReadError.
 */
#include "convert/read/package/ZipSalvage.h"

#include "convert/read/base/ReadError.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace cw {

namespace {

// The fixed part of a local header; the name and then the extra field follow it.
constexpr size_t kLocalHeaderSize = 30;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;
// A longer name is taken as a sign that the signature was a chance match inside data.
constexpr uint16_t kMaxNameLength = 1024;

uint16_t u16(const unsigned char* p)
{
    // Zip fields are little-endian.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t u32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
           | (static_cast<uint32_t>(p[3]) << 24);
}

// An empty name, or one holding a control character, marks a false header.
bool sensibleName(const unsigned char* name, size_t length)
{
    if (length == 0)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (name[i] < 0x20 || name[i] == 0x7f)
            return false;
    }
    return true;
}

// The next local header signature at or after from; bytes.size() when there is none.
size_t findSignature(std::span<const unsigned char> bytes, size_t from)
{
    // The cheap first-byte test comes before the four-byte read; fewer than four bytes left ends
    // the search.
    for (size_t i = from; i + 4 <= bytes.size(); ++i) {
        if (bytes[i] == 'P' && u32(&bytes[i]) == kLocalSignature)
            return i;
    }
    return bytes.size();
}

} // namespace

std::vector<LocalEntry> scanLocalHeaders(std::span<const unsigned char> bytes)
{
    std::vector<LocalEntry> entries;
    size_t at = findSignature(bytes, 0);
    // A signature within 30 bytes of the end cannot hold a whole header, so the scan stops there.
    while (at + kLocalHeaderSize <= bytes.size()) {
        const unsigned char* h = &bytes[at];
        const uint16_t flags = u16(h + 6), method = u16(h + 8), nameLength = u16(h + 26), extraLength = u16(h + 28);
        const size_t dataOffset = at + kLocalHeaderSize + nameLength + extraLength;
        if ((method != 0 && method != 8) || nameLength > kMaxNameLength || dataOffset > bytes.size()
            || !sensibleName(h + kLocalHeaderSize, nameLength)) {
            // A header that fails any check is skipped by searching again one byte on, not by
            // trusting its lengths.
            at = findSignature(bytes, at + 1);
            continue;
        }
        LocalEntry entry;
        entry.name.assign(reinterpret_cast<const char*>(h + kLocalHeaderSize), nameLength);
        entry.method = method;
        entry.dataOffset = dataOffset;
        entry.encrypted = (flags & 1) != 0;
        const bool descriptor = (flags & 8) != 0;
        // The compressed size; 0xffffffff means the real sizes are kept elsewhere, so it is
        // treated like an unknown size.
        const uint64_t declared = u32(h + 18);
        const uint64_t rest = bytes.size() - dataOffset;
        size_t next;
        if (!descriptor && declared != 0xffffffffu) {
            entry.sizeKnown = true;
            entry.crc = u32(h + 14);
            entry.size = u32(h + 22);
            // Clamped to the file: with 5000 declared and 3000 bytes left, available is 3000, and
            // the next search starts at the file's end, which ends the scan.
            entry.available = std::min<uint64_t>(declared, rest);
            next = dataOffset + static_cast<size_t>(entry.available);
        } else if (method == 8) {
            // The deflate stream says where it ends; the search for the next part goes on past its
            // first bytes.
            entry.available = rest;
            // The next search starts at the data itself, so a signature inside the deflate stream
            // is found only if its header passes the checks.
            next = dataOffset;
        } else {
            // Stored data of unknown size ends where the next header begins.
            const size_t end = findSignature(bytes, dataOffset);
            entry.available = end - dataOffset;
            next = end;
        }
        entries.push_back(std::move(entry));
        at = findSignature(bytes, next == at ? at + 1 : next);
    }
    return entries;
}

struct RawInflate::State {
    std::span<const unsigned char> input; // the part's compressed bytes in the file
    std::span<const unsigned char> after; // the bytes after them (for a data descriptor)
    LocalEntry entry;
    std::string name;
    z_stream zs{};
    bool zsOpen = false;
    size_t consumed = 0; // of input, for stored data
    uint64_t produced = 0;
    uint32_t crc = 0;
    bool finished = false;
    std::string pending; // the break met after the bytes already given
};

RawInflate::RawInflate(std::span<const unsigned char> bytes, const LocalEntry& entry, std::string partName)
    : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.entry = entry;
    s.name = std::move(partName);
    // Both are clamped to the bytes, so an entry beyond the end reads as empty input rather than
    // out of range.
    const size_t begin = std::min<size_t>(static_cast<size_t>(entry.dataOffset), bytes.size());
    const size_t length = std::min<size_t>(static_cast<size_t>(entry.available), bytes.size() - begin);
    s.input = bytes.subspan(begin, length);
    // This starts where input does but runs to the end of the file, so a data descriptor beyond
    // available can still be read.
    s.after = bytes.subspan(begin);
    s.crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    if (entry.method == 8) {
        // Negative window bits select raw deflate, with no zlib header, as zip stores it.
        if (inflateInit2(&s.zs, -MAX_WBITS) != Z_OK)
            throw ReadError(FailureReason::TooLarge, "out of memory while reading " + s.name, s.name);
        s.zsOpen = true;
        s.zs.next_in = const_cast<Bytef*>(s.input.data());
        s.zs.avail_in = static_cast<uInt>(std::min<size_t>(s.input.size(), std::numeric_limits<uInt>::max()));
    }
}

RawInflate::~RawInflate()
{
    if (m_state->zsOpen)
        inflateEnd(&m_state->zs);
}

void RawInflate::fail(const std::string& why)
{
    // Set before the throw, so a later read returns 0 rather than reading on.
    m_state->finished = true;
    throw ReadError(FailureReason::Damaged, "its part " + m_state->name + " " + why, m_state->name,
                    static_cast<int64_t>(m_state->produced));
}

// At the end of the data: the size and checksum, from the local header or the data descriptor
// after the data, must match what inflated.
void RawInflate::checkEnd()
{
    State& s = *m_state;
    s.finished = true;
    uint32_t crc = s.entry.crc;
    uint64_t size = s.entry.size;
    bool known = s.entry.sizeKnown;
    if (!known && s.entry.method == 8) {
        // The compressed bytes the deflate stream used, counted from the data's start; the
        // descriptor begins right after them.
        const size_t used = static_cast<size_t>(s.zs.next_in - s.after.data());
        std::span<const unsigned char> d = s.after.subspan(used);
        // A descriptor may start with its signature or go straight to the checksum.
        if (d.size() >= 4 && u32(d.data()) == kDescriptorSignature)
            d = d.subspan(4);
        // Checksum, compressed size and inflated size take four bytes each; the inflated size is
        // at byte 8.
        if (d.size() >= 12) {
            crc = u32(d.data());
            size = u32(d.data() + 8);
            known = true;
        }
    }
    if (!known)
        return;
    // The header keeps only 32 bits of the size, so it is compared modulo 2^32: 0x100000010 bytes
    // inflated matches a recorded 0x10.
    if (crc != s.crc || size != (s.produced & 0xffffffffu))
        s.pending = "fails its checksum: what it holds may be wrong";
}

size_t RawInflate::read(char* buffer, size_t size)
{
    State& s = *m_state;
    // A break met on the last call is thrown only now, after the bytes before it were given out.
    if (!s.pending.empty()) {
        const std::string why = std::exchange(s.pending, {});
        fail(why);
    }
    if (s.finished || size == 0)
        return 0;
    size_t n = 0;
    int status = Z_OK;
    if (s.entry.method == 0) {
        n = std::min(size, s.input.size() - s.consumed);
        std::memcpy(buffer, s.input.data() + s.consumed, n);
        s.consumed += n;
    } else {
        s.zs.next_out = reinterpret_cast<Bytef*>(buffer);
        s.zs.avail_out = static_cast<uInt>(std::min<size_t>(size, std::numeric_limits<uInt>::max()));
        status = inflate(&s.zs, Z_NO_FLUSH);
        if (status == Z_MEM_ERROR)
            throw ReadError(FailureReason::TooLarge, "out of memory while reading " + s.name, s.name);
        n = static_cast<size_t>(reinterpret_cast<char*>(s.zs.next_out) - buffer);
    }
    s.crc = static_cast<uint32_t>(crc32(s.crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(n)));
    s.produced += n;
    if (s.entry.method == 0) {
        if (s.consumed == s.input.size()) {
            // The header's size is more than the file holds, so the stored data was cut short.
            if (s.entry.sizeKnown && s.consumed < s.entry.size)
                s.pending = "breaks off: the file ends inside it";
            else
                checkEnd();
        }
    } else if (status == Z_STREAM_END) {
        checkEnd();
    } else if (status == Z_DATA_ERROR || status == Z_NEED_DICT) {
        s.pending = "cannot be decompressed: its data is damaged";
    } else if (n == 0 && s.zs.avail_in == 0) {
        s.pending = "breaks off: the file ends inside it";
    }
    // A call that met a break but produced nothing calls again so the break is thrown now;
    // returning 0 would read as the part's end.
    if (n == 0 && !s.pending.empty())
        return read(buffer, size);
    return n;
}

} // namespace cw
