// Builds BIFF8 record streams for the reader's tests: little-endian numbers, records, and a
// workbook stream of globals and one sheet "Data".
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace cw::test::biff {

using Bytes = std::vector<uint8_t>;

inline Bytes u16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
inline Bytes u32(uint32_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)}; }
inline Bytes f64(double v)
{
    Bytes b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
}
inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A compressed (Latin-1) string with a 16-bit count.
inline Bytes str(const std::string& s) { return cat({u16(static_cast<uint16_t>(s.size())), {0x00}, Bytes(s.begin(), s.end())}); }
inline Bytes cell(uint16_t row, uint16_t col, uint16_t xf = 0) { return cat({u16(row), u16(col), u16(xf)}); }

struct Stream {
    Bytes bytes;
    void rec(uint16_t type, const Bytes& data)
    {
        const Bytes header = cat({u16(type), u16(static_cast<uint16_t>(data.size()))});
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
};

inline Bytes bof(uint16_t type) { return cat({u16(0x0600), u16(type), u16(0), u16(0), u32(0), u32(0)}); }

// A BIFF8 workbook stream: globals (with `globals` records added), one sheet "Data" holding the
// `sheet` records.
inline Bytes workbook(const std::function<void(Stream&)>& globals, const std::function<void(Stream&)>& sheet)
{
    Stream s;
    s.rec(0x0809, bof(0x0005));
    globals(s);
    const size_t boundSheet = s.bytes.size() + 4;
    s.rec(0x0085, cat({u32(0), {0x00, 0x00}, {0x04, 0x00}, {'D', 'a', 't', 'a'}}));
    s.rec(0x000A, {});
    const auto offset = static_cast<uint32_t>(s.bytes.size());
    std::memcpy(s.bytes.data() + boundSheet, &offset, 4);
    s.rec(0x0809, bof(0x0010));
    sheet(s);
    s.rec(0x000A, {});
    return s.bytes;
}

} // namespace cw::test::biff
