// The record layer of the binary workbook format (.xlsb): every part is a stream of records, each
// a record type of one or two bytes and a data size of one to four bytes, both written 7 bits to a
// byte with the high bit saying another byte follows. The stream reads records from a part as it
// inflates, and a cursor reads fields from one record without ever reading past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace cw {
class PartStream;
}

namespace cw::xlsb {

// Thrown by the cursor when a record is shorter than its fields; the part readers turn it into a
// ReadError naming the record.
struct ShortRecord {};

struct Record {
    uint16_t type = 0;
    std::span<const uint8_t> data; // valid until the next record is read
    uint64_t offset = 0;           // of the record's header in the part
};

// Where a record stream's bytes come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to size bytes; 0 at the end.
    virtual size_t read(uint8_t* buffer, size_t size) = 0;
};

class SpanSource final : public ByteSource {
public:
    explicit SpanSource(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    size_t read(uint8_t* buffer, size_t size) override;

private:
    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
};

class PartSource final : public ByteSource {
public:
    explicit PartSource(PartStream& part) : m_part(part) {}
    size_t read(uint8_t* buffer, size_t size) override;

private:
    PartStream& m_part;
};

// The header of one record, decoded from the bytes at its start.
struct RecordHeader {
    uint16_t type = 0;
    uint32_t size = 0;
    uint8_t length = 0; // bytes the header takes
};
enum class HeaderResult : uint8_t { Ok, NeedMore, Malformed };
// Decodes a record header from the start of bytes.
HeaderResult decodeHeader(std::span<const uint8_t> bytes, RecordHeader& header);

class RecordStream {
public:
    // partName names the part in messages ("xl/worksheets/sheet1.bin").
    RecordStream(ByteSource& source, std::string partName);

    // Reads the next record, skipping the blocks of records meant for later versions of the
    // format. Returns false at the end of the part. Throws ReadError when the part ends inside a
    // record or a header is malformed.
    bool next(Record& record);
    const std::string& partName() const { return m_partName; }

private:
    bool nextRaw(Record& record);
    // Makes at least n bytes available from m_pos on; false when the source ends first. The
    // buffer grows only as bytes arrive, so a record that claims more than the part holds costs
    // no more memory than the part itself.
    bool fill(size_t n);

    ByteSource& m_source;
    std::string m_partName;
    std::vector<uint8_t> m_buffer;
    size_t m_pos = 0; // first unread byte in m_buffer
    size_t m_end = 0; // end of the bytes read into m_buffer
    uint64_t m_offset = 0; // part offset of m_buffer[m_pos]
    bool m_eof = false;
    uint64_t m_futureDepth = 0;
};

// Reads little-endian fields from one record. Every read is bounds-checked and throws ShortRecord
// past the end.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> data) : m_data(data) {}

    size_t position() const { return m_pos; }
    size_t remaining() const { return m_data.size() - m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }
    void need(size_t n) const
    {
        if (n > m_data.size() - m_pos)
            throw ShortRecord{};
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
        need(2);
        const auto v = static_cast<uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    uint32_t u32()
    {
        need(4);
        const uint32_t v = static_cast<uint32_t>(m_data[m_pos]) | (static_cast<uint32_t>(m_data[m_pos + 1]) << 8)
                           | (static_cast<uint32_t>(m_data[m_pos + 2]) << 16)
                           | (static_cast<uint32_t>(m_data[m_pos + 3]) << 24);
        m_pos += 4;
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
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

    // A string of 16-bit characters counted by 32 bits (the format's XLWideString), appended to
    // out as UTF-8.
    void wideString(std::string& out);
    // The same, where a count of 0xFFFFFFFF means no string at all; returns false then.
    bool nullableWideString(std::string& out);
    // Characters counted by 16 bits (formula string constants).
    void shortWideString(std::string& out);
    // A rich string (flags, the text, formatting runs, phonetic text): appends the text only.
    void richString(std::string& out);

private:
    void chars(std::string& out, size_t count);

    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
};

} // namespace cw::xlsb
