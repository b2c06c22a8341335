// The record layer of a BIFF stream: records with their CONTINUE records joined, and a cursor
// that reads fields and strings from a record without ever reading past its end.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace cw::xls {

class CodePage;

// Thrown by the cursor when a record is shorter than its fields; the reader turns it into a
// ReadError naming the record.
struct ShortRecord {};

struct Record {
    uint16_t type = 0;
    size_t offset = 0;                   // stream offset of the record's header
    std::span<const uint8_t> data;       // the record's data, CONTINUE records' data appended
    std::span<const uint32_t> boundaries; // offsets in data where each CONTINUE record began
};

class RecordReader {
public:
    explicit RecordReader(std::span<const uint8_t> stream) : m_stream(stream) {}

    // Reads the next record. Returns false at the end of the stream (also when fewer bytes than a
    // record header remain). Throws ReadError when a record's length runs past the end.
    bool next(Record& record);
    // The type of the next record without reading it; 0xFFFF at the end.
    uint16_t peekType() const;
    void seek(size_t offset) { m_pos = offset; }
    size_t position() const { return m_pos; }
    size_t size() const { return m_stream.size(); }

private:
    std::span<const uint8_t> m_stream;
    size_t m_pos = 0;
    std::vector<uint8_t> m_joined;     // reused for records that have CONTINUE records
    std::vector<uint32_t> m_boundaries;
};

// Reads little-endian fields from one record. Every read is bounds-checked and throws
// ShortRecord past the end.
class Cursor {
public:
    explicit Cursor(const Record& record) : m_data(record.data), m_bounds(record.boundaries) {}
    explicit Cursor(std::span<const uint8_t> data) : m_data(data) {}

    size_t position() const { return m_pos; }
    size_t remaining() const { return m_data.size() - m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }
    void seek(size_t pos)
    {
        if (pos > m_data.size())
            throw ShortRecord{};
        m_pos = pos;
    }
    void skip(size_t n)
    {
        need(n);
        m_pos += n;
    }
    void need(size_t n) const
    {
        if (n > m_data.size() - m_pos)
            throw ShortRecord{};
    }
    uint8_t u8()
    {
        need(1);
        return m_data[m_pos++];
    }
    uint16_t u16()
    {
        need(2);
        const uint16_t v = static_cast<uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32()
    {
        need(4);
        const uint32_t v = static_cast<uint32_t>(m_data[m_pos]) | (static_cast<uint32_t>(m_data[m_pos + 1]) << 8)
                           | (static_cast<uint32_t>(m_data[m_pos + 2]) << 16)
                           | (static_cast<uint32_t>(m_data[m_pos + 3]) << 24);
        m_pos += 4;
        return v;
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

    // BIFF8 strings: a character count of 8 or 16 bits, an option byte, optional rich-text and
    // phonetic headers, then Latin-1 (compressed) or UTF-16 characters; a CONTINUE boundary inside
    // the characters repeats the option byte. Appends UTF-8 to out; rich and phonetic runs are
    // skipped.
    void unicodeString(std::string& out, bool shortCount);
    // The characters of a BIFF8 string whose count and options were read already.
    void unicodeChars(std::string& out, uint32_t count, uint8_t options);
    // BIFF2-5 byte strings in the workbook's code page, with an 8- or 16-bit length.
    void byteString(std::string& out, bool shortCount, const CodePage& codePage);

private:
    size_t nextBoundaryAfter(size_t pos) const;

    std::span<const uint8_t> m_data;
    std::span<const uint32_t> m_bounds;
    size_t m_pos = 0;
};

// Appends UTF-16LE characters as UTF-8, joining surrogate pairs.
void appendUtf16le(std::string& out, const uint8_t* data, size_t count);

} // namespace cw::xls
