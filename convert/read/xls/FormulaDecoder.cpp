#include "convert/read/xls/FormulaDecoder.h"

#include "convert/model/Workbook.h"
#include "convert/read/base/Utf8.h"
#include "convert/read/xls/RecordReader.h"

namespace cw::biff {
template class TokenDecoder<xls::XlsTokens>;
}

namespace cw::xls {

using namespace biff; // the token numbers

namespace {

void readByteString(Cursor& c, std::string& s)
{
    const auto b = c.bytes(c.u8());
    for (uint8_t ch : b)
        appendUtf8(s, ch);
}

// BIFF8 references hold a 16-bit row and a column word with the relative flags on top; BIFF5 a
// row word with the flags and a 14-bit row, and a byte of column. Offsets relative to the
// formula's cell are a 16-bit (BIFF5: 14-bit) row and an 8-bit column.
TokenLayout layoutFor(int biff)
{
    TokenLayout l;
    l.widths.functionIndex = biff <= 3 ? 1 : 2; // one byte up to Excel 3
    l.widths.shortAttr = biff <= 2;
    if (biff >= 8)
        return l;
    l.colBytes = 1;
    l.flagsInRow = true;
    l.colMask = 0xFF;
    l.rowOffsetBits = 14;
    l.lastRow = 0x3FFF;
    l.nameIndexBytes = biff >= 5 ? 2 : 0;
    l.nameSkip = 12;
    l.memAreaEntryBytes = 6;
    l.errorReferenceBytes = {3, 6, 17, 20};
    return l;
}

} // namespace

XlsTokens::XlsTokens(const FormulaLinks& links, int biffVersion)
    : m_links(links), m_biff(biffVersion), m_layout(layoutFor(biffVersion))
{
}

bool FormulaDecoder::masterCell(std::span<const uint8_t> tokens, int biffVersion, uint32_t& row, uint32_t& col)
{
    if (tokens.size() < 5 || tokens[0] != tExp)
        return false;
    row = static_cast<uint32_t>(tokens[1] | (tokens[2] << 8));
    col = biffVersion >= 5 ? static_cast<uint32_t>(tokens[3] | (tokens[4] << 8)) : tokens[3];
    return true;
}

bool FormulaDecoder::isTableReference(std::span<const uint8_t> tokens)
{
    return !tokens.empty() && tokens[0] == tTbl;
}

void XlsTokens::string(Cursor& in, std::string& text) const
{
    if (m_biff >= 8)
        in.unicodeString(text, true);
    else
        readByteString(in, text);
}

bool XlsTokens::sheetPrefix(Cursor& in, std::string& out) const
{
    uint16_t ixti = in.u16(), itabFirst = 0, itabLast = 0;
    if (m_biff < 8) {
        in.skip(8);
        itabFirst = in.u16();
        itabLast = in.u16();
    }
    return sheetPrefix(out, ixti, itabFirst, itabLast);
}

// BIFF8 names the sheets through an EXTERNSHEET entry; BIFF5 through its own sheet numbers, or an
// entry for another workbook's sheet. False for a reference to a deleted sheet.
bool XlsTokens::sheetPrefix(std::string& s, uint16_t ixti, uint16_t itabFirst, uint16_t itabLast) const
{
    std::string_view first, last;
    std::string external;
    if (m_biff >= 8) {
        if (ixti >= m_links.refs.size())
            return false;
        const auto& ref = m_links.refs[ixti];
        if (ref.book >= m_links.books.size())
            return false;
        const auto& book = m_links.books[ref.book];
        if (book.kind == BookKind::Self) {
            if (ref.first >= m_links.sheetNames.size() || ref.last >= m_links.sheetNames.size())
                return false;
            first = m_links.sheetNames[ref.first];
            last = m_links.sheetNames[ref.last];
        } else if (book.kind == BookKind::External) {
            external = "[" + std::to_string(book.externalIndex) + "]";
            if (ref.first < book.sheetNames.size())
                first = book.sheetNames[ref.first];
            if (ref.last < book.sheetNames.size())
                last = book.sheetNames[ref.last];
            if (first.empty())
                return false;
        } else {
            return false;
        }
    } else {
        const auto ixals = static_cast<int16_t>(ixti);
        const FormulaLinks::SheetRef* ref = nullptr;
        if (ixals < 0 && static_cast<size_t>(-ixals - 1) < m_links.refs.size())
            ref = &m_links.refs[static_cast<size_t>(-ixals - 1)];
        if (ref && !ref->self) {
            external = "[" + std::to_string(ref->externalIndex) + "]";
            first = last = ref->sheetName;
            if (first.empty())
                return false;
        } else {
            if (itabFirst >= m_links.sheetNames.size() || itabLast >= m_links.sheetNames.size())
                return false;
            first = m_links.sheetNames[itabFirst];
            last = m_links.sheetNames[itabLast];
        }
    }
    appendSheetPrefix(s, external, first, last);
    return true;
}

// BIFF8 stores the counts minus one; BIFF5 the counts themselves, 0 columns meaning 256.
void XlsTokens::arraySize(Cursor& extra, uint32_t& rows, uint32_t& cols) const
{
    const uint32_t colByte = extra.u8();
    const uint32_t rowWord = extra.u16();
    cols = m_biff >= 8 ? colByte + 1 : (colByte == 0 ? 256 : colByte);
    rows = m_biff >= 8 ? rowWord + 1 : rowWord;
}

bool XlsTokens::arrayValue(Cursor& extra, std::string& v)
{
    switch (extra.u8()) {
    case 0x00: extra.skip(8); return true;
    case 0x01: appendFormulaNumber(v, extra.f64()); return true;
    case 0x02:
        m_scratch.clear();
        if (m_biff >= 8)
            extra.unicodeString(m_scratch, false);
        else
            readByteString(extra, m_scratch);
        appendStringLiteral(v, m_scratch);
        return true;
    case 0x04:
        v += extra.u8() ? "TRUE" : "FALSE";
        extra.skip(7);
        return true;
    case 0x10:
        v += errorText(errorFromBiffCode(extra.u8()).value_or(ErrorCode::NA));
        extra.skip(7);
        return true;
    default: return false;
    }
}

bool XlsTokens::externalName(Cursor& in, std::string& out) const
{
    const bool biff8 = m_biff >= 8;
    uint16_t ixti, index;
    if (biff8) {
        ixti = in.u16();
        index = in.u16();
        in.skip(2);
    } else {
        const auto ixals = in.i16();
        in.skip(8);
        index = in.u16();
        in.skip(12);
        if (ixals >= 0)
            return false;
        ixti = static_cast<uint16_t>(-ixals - 1);
    }
    if (ixti >= m_links.refs.size())
        return false;
    const auto& ref = m_links.refs[ixti];
    if (biff8 && ref.book >= m_links.books.size())
        return false;
    const LinkedBook* book = ref.book < m_links.books.size() ? &m_links.books[ref.book] : nullptr;
    return appendLinkedName(out, book, index, m_links.names);
}

} // namespace cw::xls
