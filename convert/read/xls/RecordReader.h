// The record layer of a BIFF stream: records with their CONTINUE records joined, and a cursor
// that reads fields and strings from a record without ever reading past its end.
#pragma once

#include "convert/read/biff/ByteCursor.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace cw::xls {

class CodePage;

// Thrown by the cursor when a record is shorter than its fields; the reader turns it into a
// ReadError naming the record.
using ShortRecord = biff::ShortRead;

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
    // record header remain). Throws ReadError when a record's length runs past the end; while
    // salvaging, the stream then ends before that record (breaks() counts how often it did).
    bool next(Record& record);
    uint32_t breaks() const { return m_breaks; }
    // The type of the next record without reading it; 0xFFFF at the end.
    uint16_t peekType() const;
    void seek(size_t offset) { m_pos = offset; }
    size_t position() const { return m_pos; }
    size_t size() const { return m_stream.size(); }

private:
    std::span<const uint8_t> m_stream;
    size_t m_pos = 0;
    uint32_t m_breaks = 0;
    bool breakOff();
    std::vector<uint8_t> m_joined;     // reused for records that have CONTINUE records
    std::vector<uint32_t> m_boundaries;
};

// Whether a record is a beginning-of-file record, of any BIFF version: it opens the workbook
// globals and every sheet's sub-stream, which end at the next end-of-file record.
constexpr bool isBofRecord(uint16_t type)
{
    return type == 0x0809 || type == 0x0409 || type == 0x0209 || type == 0x0009;
}
constexpr uint16_t kEofRecord = 0x000A;

// Follows the sub-streams nested inside the one being read (an embedded chart inside a sheet's,
// say): which records are the stream's own, up to its end-of-file record.
class SubstreamNesting {
public:
    enum class Step { Own, Nested, End };

    // What the record is: one of the stream's own, part of a nested sub-stream (or its beginning
    // or end), or the stream's own end.
    Step step(uint16_t type)
    {
        if (isBofRecord(type)) {
            ++m_depth;
            return Step::Nested;
        }
        if (type == kEofRecord) {
            if (m_depth == 0)
                return Step::End;
            --m_depth;
            return Step::Nested;
        }
        return m_depth > 0 ? Step::Nested : Step::Own;
    }
    // No nested sub-stream is open.
    bool atTop() const { return m_depth == 0; }

private:
    uint32_t m_depth = 0;
};

// Reads little-endian fields and strings from one record. Every read is bounds-checked and throws
// ShortRecord past the end.
class Cursor : public biff::ByteCursor {
public:
    explicit Cursor(const Record& record) : ByteCursor(record.data), m_bounds(record.boundaries) {}
    explicit Cursor(std::span<const uint8_t> data) : ByteCursor(data) {}

    // BIFF8 strings: a character count of 8 or 16 bits, an option byte, optional rich-text and
    // phonetic headers, then Latin-1 (compressed) or UTF-16 characters; a CONTINUE boundary inside
    // the characters repeats the option byte. Appends UTF-8 to out; phonetic runs are skipped,
    // and so are the formatting runs unless runs asks for them (character index, font number).
    using FormatRuns = std::vector<std::pair<uint16_t, uint16_t>>;
    void unicodeString(std::string& out, bool shortCount, FormatRuns* runs = nullptr);
    // The characters of a BIFF8 string whose count and options were read already.
    void unicodeChars(std::string& out, uint32_t count, uint8_t options, FormatRuns* runs = nullptr);
    // BIFF2-5 byte strings in the workbook's code page, with an 8- or 16-bit length.
    void byteString(std::string& out, bool shortCount, const CodePage& codePage);

private:
    size_t nextBoundaryAfter(size_t pos) const;

    std::span<const uint32_t> m_bounds;
};

using biff::appendUtf16le;

} // namespace cw::xls
