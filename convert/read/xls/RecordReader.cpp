#include "convert/read/xls/RecordReader.h"

#include "convert/read/base/ReadError.h"
#include "convert/read/base/Salvage.h"
#include "convert/read/base/Utf8.h"
#include "convert/read/xls/CodePage.h"

#include <algorithm>

namespace cw::xls {

namespace {

constexpr uint16_t kContinue = 0x003C;


} // namespace

bool RecordReader::breakOff()
{
    if (!salvage::active())
        throw ReadError(FailureReason::Damaged, "a record runs past the end of the workbook stream (the file may be truncated)");
    salvage::lost("the workbook stream breaks off at byte " + std::to_string(m_pos) + ": the records from there on are lost");
    ++m_breaks;
    m_pos = m_stream.size();
    return false;
}

bool RecordReader::next(Record& record)
{
    if (m_stream.size() < 4 || m_pos > m_stream.size() - 4)
        return false;
    const uint16_t type = biff::ByteCursor(m_stream).u16At(m_pos);
    const uint16_t length = biff::ByteCursor(m_stream).u16At(m_pos + 2);
    if (length > m_stream.size() - m_pos - 4)
        return breakOff();
    record.type = type;
    record.offset = m_pos;
    const size_t dataStart = m_pos + 4;
    m_pos = dataStart + length;

    // Join CONTINUE records, remembering where each began.
    if (m_pos + 4 <= m_stream.size() && biff::ByteCursor(m_stream).u16At(m_pos) == kContinue) {
        m_joined.assign(m_stream.begin() + static_cast<std::ptrdiff_t>(dataStart),
                        m_stream.begin() + static_cast<std::ptrdiff_t>(dataStart + length));
        m_boundaries.clear();
        while (m_pos + 4 <= m_stream.size() && biff::ByteCursor(m_stream).u16At(m_pos) == kContinue) {
            const uint16_t more = biff::ByteCursor(m_stream).u16At(m_pos + 2);
            if (more > m_stream.size() - m_pos - 4) {
                m_pos = record.offset;
                return breakOff();
            }
            m_boundaries.push_back(static_cast<uint32_t>(m_joined.size()));
            m_joined.insert(m_joined.end(), m_stream.begin() + static_cast<std::ptrdiff_t>(m_pos + 4),
                            m_stream.begin() + static_cast<std::ptrdiff_t>(m_pos + 4 + more));
            m_pos += 4 + more;
        }
        record.data = m_joined;
        record.boundaries = m_boundaries;
    } else {
        record.data = m_stream.subspan(dataStart, length);
        record.boundaries = {};
    }
    return true;
}

uint16_t RecordReader::peekType() const
{
    if (m_stream.size() < 4 || m_pos > m_stream.size() - 4)
        return 0xFFFF;
    return biff::ByteCursor(m_stream).u16At(m_pos);
}

size_t Cursor::nextBoundaryAfter(size_t pos) const
{
    const auto it = std::upper_bound(m_bounds.begin(), m_bounds.end(), static_cast<uint32_t>(pos));
    return it == m_bounds.end() ? m_data.size() : *it;
}

void Cursor::unicodeString(std::string& out, bool shortCount, FormatRuns* formatRuns)
{
    const uint32_t count = shortCount ? u8() : u16();
    const uint8_t options = u8();
    unicodeChars(out, count, options, formatRuns);
}

void Cursor::unicodeChars(std::string& out, uint32_t count, uint8_t options, FormatRuns* formatRuns)
{
    uint32_t runs = 0;
    uint32_t phonetic = 0;
    if (options & 0x08)
        runs = u16();
    if (options & 0x04)
        phonetic = u32();
    bool wide = (options & 0x01) != 0;
    uint32_t left = count;
    while (left > 0) {
        // Characters that go on in a CONTINUE record: it starts by repeating the option byte.
        if (!m_bounds.empty() && std::binary_search(m_bounds.begin(), m_bounds.end(), static_cast<uint32_t>(m_pos)))
            wide = (u8() & 0x01) != 0;
        const size_t end = nextBoundaryAfter(m_pos);
        const size_t avail = (end - m_pos) / (wide ? 2 : 1);
        if (avail == 0)
            throw ShortRecord{};
        const uint32_t take = static_cast<uint32_t>(std::min<size_t>(avail, left));
        const uint8_t* p = m_data.data() + m_pos;
        if (wide) {
            appendUtf16le(out, p, take);
            m_pos += 2 * static_cast<size_t>(take);
        } else {
            for (uint32_t i = 0; i < take; ++i) {
                const uint8_t b = p[i];
                if (b < 0x80)
                    out += static_cast<char>(b);
                else
                    appendUtf8(out, b);
            }
            m_pos += take;
        }
        left -= take;
    }
    if (formatRuns) {
        formatRuns->clear();
        for (uint32_t i = 0; i < runs; ++i) {
            const uint16_t at = u16();
            formatRuns->emplace_back(at, u16());
        }
    } else {
        skip(4 * static_cast<size_t>(runs));
    }
    skip(phonetic);
}

void Cursor::byteString(std::string& out, bool shortCount, const CodePage& codePage)
{
    const uint32_t count = shortCount ? u8() : u16();
    const auto s = bytes(count);
    codePage.decode(s.data(), s.size(), out);
}

} // namespace cw::xls
