// Reading little-endian fields from a block of bytes without ever reading past its end: the one
// cursor under the compound file, the encryption headers and the records of .xls and .xlsb.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace cw::biff {

// Thrown by the cursor when the bytes are shorter than the fields read from them; each reader
// turns it into a ReadError that names what was cut short.
struct ShortRead {};

class ByteCursor {
public:
    explicit ByteCursor(std::span<const uint8_t> data) : m_data(data) {}

    size_t position() const { return m_pos; }
    size_t size() const { return m_data.size(); }
    size_t remaining() const { return m_data.size() - m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }
    void need(size_t n) const
    {
        if (n > m_data.size() - m_pos)
            throw ShortRead{};
    }
    void seek(size_t pos)
    {
        if (pos > m_data.size())
            throw ShortRead{};
        m_pos = pos;
    }
    void skip(size_t n)
    {
        need(n);
        m_pos += n;
    }
    uint8_t u8()
    {
        need(1);
        return m_data[m_pos++];
    }
    uint16_t u16()
    {
        const uint16_t v = u16At(m_pos);
        m_pos += 2;
        return v;
    }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32()
    {
        const uint32_t v = u32At(m_pos);
        m_pos += 4;
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64()
    {
        const uint64_t low = u32();
        return low | uint64_t(u32()) << 32;
    }
    double f64()
    {
        need(8);
        double v;
        std::memcpy(&v, m_data.data() + m_pos, 8);
        m_pos += 8;
        return v;
    }
    std::span<const uint8_t> bytes(size_t n)
    {
        need(n);
        auto s = m_data.subspan(m_pos, n);
        m_pos += n;
        return s;
    }
    std::span<const uint8_t> rest() { return bytes(remaining()); }

    // Fields at a fixed offset from the start, for headers laid out by offset; the position stays.
    uint16_t u16At(size_t at) const
    {
        check(at, 2);
        return static_cast<uint16_t>(m_data[at] | (m_data[at + 1] << 8));
    }
    uint32_t u32At(size_t at) const
    {
        check(at, 4);
        return static_cast<uint32_t>(m_data[at]) | (static_cast<uint32_t>(m_data[at + 1]) << 8)
               | (static_cast<uint32_t>(m_data[at + 2]) << 16) | (static_cast<uint32_t>(m_data[at + 3]) << 24);
    }

protected:
    void check(size_t at, size_t n) const
    {
        if (at > m_data.size() || n > m_data.size() - at)
            throw ShortRead{};
    }

    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
};

// Appends UTF-16LE characters as UTF-8, joining surrogate pairs.
void appendUtf16le(std::string& out, const uint8_t* data, size_t count);

} // namespace cw::biff
