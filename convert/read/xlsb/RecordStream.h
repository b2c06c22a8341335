// The record layer of the binary workbook format (.xlsb): every part is a stream of records, each
// a record type of one or two bytes and a data size of one to four bytes, both written 7 bits to a
// byte with the high bit saying another byte follows. The stream reads records from a part as it
// inflates, and a cursor reads fields from one record without ever reading past its end.
#pragma once

#include "convert/read/biff/ByteCursor.h"
#include "convert/read/biff/FormatRuns.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cw {
class PartStream;
}

namespace cw::xlsb {

// Thrown by the cursor when a record is shorter than its fields; the part readers turn it into a
// ReadError naming the record.
using ShortRecord = biff::ShortRead;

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
    // Salvaging, a damaged record ends the part before it; otherwise throws ReadError.
    bool breakOff(const std::string& why);
    bool m_brokenOff = false;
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

// Reads little-endian fields and strings from one record. Every read is bounds-checked and throws
// ShortRecord past the end.
class Cursor : public biff::ByteCursor {
public:
    explicit Cursor(std::span<const uint8_t> data) : ByteCursor(data) {}

    // A string of 16-bit characters counted by 32 bits (the format's XLWideString), appended to
    // out as UTF-8.
    void wideString(std::string& out);
    // The same, where a count of 0xFFFFFFFF means no string at all; returns false then.
    bool nullableWideString(std::string& out);
    // Characters counted by 16 bits (formula string constants).
    void shortWideString(std::string& out);
    // A rich string (flags, the text, formatting runs, phonetic text): appends the text, and
    // when runs is given sets it to the formatting runs (empty when the string has none).
    void richString(std::string& out, biff::FormatRunList* runs = nullptr);

private:
    void chars(std::string& out, size_t count);
};

} // namespace cw::xlsb
