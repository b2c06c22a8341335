#include "convert/read/xls/FormulaDecoder.h"

#include "convert/model/Workbook.h"
#include "convert/read/base/Utf8.h"
#include "convert/read/biff/FormulaText.h"
#include "convert/read/biff/FormulaTokens.h"
#include "convert/read/xls/RecordReader.h"

#include <charconv>
#include <cmath>

namespace cw::xls {

using namespace biff; // the token numbers
using biff::appendFormulaNumber;
using biff::appendStringLiteral;
using biff::sheetNeedsQuotes;

namespace {

// Reference fields: the relative flags and the column in BIFF8's column word, or the flags and
// a 14-bit row in BIFF5's row word.
constexpr uint16_t kRowRelative = 0x8000, kColRelative = 0x4000, kColumnMask = 0x3FFF, kRowMask5 = 0x3FFF;
constexpr uint32_t kLastCol = 0xFF;

} // namespace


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

bool FormulaDecoder::decode(std::span<const uint8_t> tokens, std::span<const uint8_t> extraBytes, uint32_t row,
                            uint32_t col, std::string& out)
{
    m_row = row;
    m_col = col;
    biff::TokenWidths widths;
    widths.functionIndex = m_biff <= 3 ? 1 : 2; // one byte up to Excel 3
    widths.shortAttr = m_biff <= 2;
    return m_stack.decode<Cursor>(tokens, extraBytes, widths, out, [this](uint8_t base, Cursor& in, Cursor& extra) {
        return decodeToken(base, in, extra);
    });
}

bool FormulaDecoder::decodeToken(uint8_t base, Cursor& in, Cursor& extra)
{
    const bool biff8 = m_biff >= 8;
    switch (base) {
    case tStr: {
        m_scratch.clear();
        if (biff8)
            in.unicodeString(m_scratch, true);
        else
            readByteString(in, m_scratch);
        appendStringLiteral(m_stack.push(), m_scratch);
        return true;
    }
    case tArray:
        in.skip(7);
        return decodeArray(extra, m_stack.push());
    case tName: {
        if (m_biff < 5)
            return false;
        const uint16_t index = in.u16();
        in.skip(biff8 ? 2 : 12);
        if (index == 0 || index > m_links.names.size())
            return false;
        m_stack.push() += m_links.names[index - 1];
        return true;
    }
    case tNameX: return decodeExternalName(in);
    case tRef:
    case tRefN: {
        const CellRef r = readCell(in, base == tRefN);
        appendCell(m_stack.push(), r);
        return true;
    }
    case tArea:
    case tAreaN: {
        CellRef a, b;
        readArea(in, base == tAreaN, a, b);
        appendArea(m_stack.push(), a, b, lastRow(), kLastCol, true);
        return true;
    }
    case tMemArea: {
        in.skip(4);
        in.skip(2); // the size of the tokens that follow and compute the area
        const uint16_t count = extra.u16();
        extra.skip(static_cast<size_t>(count) * (biff8 ? 8 : 6));
        return true;
    }
    case tMemErr:
    case tMemNoMem: in.skip(6); return true;
    case tMemFunc:
    case tMemAreaN:
    case tMemNoMemN: in.skip(2); return true;
    case tRefErr:
    case tAreaErr:
    case tRefErr3d:
    case tAreaErr3d:
        in.skip(errorReferenceSize(base));
        m_stack.push() += "#REF!";
        return true;
    case tRef3d:
    case tArea3d: return decode3d(base, in);
    default:
        // tExp and tTbl point to shared formulas and tables, which the caller resolves; tNlr,
        // tSheet and tEndSheet are not read.
        return false;
    }
}

size_t FormulaDecoder::errorReferenceSize(uint8_t base) const
{
    const bool biff8 = m_biff >= 8;
    switch (base) {
    case tRefErr: return biff8 ? 4 : 3;
    case tAreaErr: return biff8 ? 8 : 6;
    case tRefErr3d: return biff8 ? 6 : 17;
    default: return biff8 ? 10 : 20;
    }
}

void FormulaDecoder::readByteString(Cursor& c, std::string& s)
{
    const auto b = c.bytes(c.u8());
    for (uint8_t ch : b)
        appendUtf8(s, ch);
}

CellRef FormulaDecoder::readCell(Cursor& in, bool offsets) const
{
    CellRef r;
    if (m_biff >= 8) {
        const uint32_t rw = in.u16();
        const uint16_t c = in.u16();
        r = {rw, static_cast<uint32_t>(c & kColumnMask), (c & kRowRelative) != 0, (c & kColRelative) != 0};
        if (offsets)
            offsetBiff8(r, rw, c);
        return r;
    }
    const uint16_t rw = in.u16();
    const uint8_t c = in.u8();
    r = {static_cast<uint32_t>(rw & kRowMask5), c, (rw & kRowRelative) != 0, (rw & kColRelative) != 0};
    if (offsets)
        offsetBiff5(r, rw, c);
    return r;
}

void FormulaDecoder::readArea(Cursor& in, bool offsets, CellRef& a, CellRef& b) const
{
    if (m_biff >= 8) {
        const uint32_t r1 = in.u16(), r2 = in.u16();
        const uint16_t c1 = in.u16(), c2 = in.u16();
        a = {r1, static_cast<uint32_t>(c1 & kColumnMask), (c1 & kRowRelative) != 0, (c1 & kColRelative) != 0};
        b = {r2, static_cast<uint32_t>(c2 & kColumnMask), (c2 & kRowRelative) != 0, (c2 & kColRelative) != 0};
        if (offsets) {
            offsetBiff8(a, r1, c1);
            offsetBiff8(b, r2, c2);
        }
        return;
    }
    const uint16_t r1 = in.u16(), r2 = in.u16();
    const uint8_t c1 = in.u8(), c2 = in.u8();
    a = {static_cast<uint32_t>(r1 & kRowMask5), c1, (r1 & kRowRelative) != 0, (r1 & kColRelative) != 0};
    b = {static_cast<uint32_t>(r2 & kRowMask5), c2, (r2 & kRowRelative) != 0, (r2 & kColRelative) != 0};
    if (offsets) {
        offsetBiff5(a, r1, c1);
        offsetBiff5(b, r2, c2);
    }
}

// References relative to the formula's cell (shared formulas) hold signed offsets: BIFF8 a 16-bit
// row and an 8-bit column offset, BIFF5 a 14-bit row offset beside the flags.
void FormulaDecoder::offsetBiff8(CellRef& r, uint32_t rowField, uint16_t colField) const
{
    if (r.rowRel)
        r.row = (m_row + static_cast<uint32_t>(static_cast<int16_t>(rowField))) & 0xFFFF;
    if (r.colRel)
        r.col = (m_col + static_cast<uint32_t>(static_cast<int8_t>(colField & 0xFF))) & 0xFF;
}

void FormulaDecoder::offsetBiff5(CellRef& r, uint16_t rowField, uint8_t colField) const
{
    if (r.rowRel) {
        const int32_t off = static_cast<int16_t>(static_cast<uint16_t>(rowField << 2)) >> 2;
        r.row = (m_row + static_cast<uint32_t>(off)) & kRowMask5;
    }
    if (r.colRel)
        r.col = (m_col + static_cast<uint32_t>(static_cast<int8_t>(colField))) & 0xFF;
}

bool FormulaDecoder::decode3d(uint8_t base, Cursor& in)
{
    uint16_t ixti = in.u16(), itabFirst = 0, itabLast = 0;
    if (m_biff < 8) {
        in.skip(8);
        itabFirst = in.u16();
        itabLast = in.u16();
    }
    std::string& s = m_stack.push();
    const bool ok = appendSheetPrefix(s, ixti, itabFirst, itabLast);
    if (base == tRef3d) {
        const CellRef r = readCell(in, false);
        if (ok)
            appendCell(s, r);
    } else {
        CellRef a, b;
        readArea(in, false, a, b);
        if (ok)
            appendArea(s, a, b, lastRow(), kLastCol, true);
    }
    if (!ok) {
        s.clear();
        s += "#REF!";
    }
    return true;
}

// The sheet prefix of a 3-D reference ("Sheet1!", "'A b:C d'!", "[1]Data!"), or false for a
// reference to a deleted sheet.
bool FormulaDecoder::appendSheetPrefix(std::string& s, uint16_t ixti, uint16_t itabFirst, uint16_t itabLast) const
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
        if (book.kind == FormulaLinks::BookKind::Self) {
            if (ref.first >= m_links.sheetNames.size() || ref.last >= m_links.sheetNames.size())
                return false;
            first = m_links.sheetNames[ref.first];
            last = m_links.sheetNames[ref.last];
        } else if (book.kind == FormulaLinks::BookKind::External) {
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
    std::string plain = external;
    plain += first;
    if (last != first) {
        plain += ':';
        plain += last;
    }
    if (sheetNeedsQuotes(first) || (last != first && sheetNeedsQuotes(last)))
        appendQuoted(s, plain);
    else
        s += plain;
    s += '!';
    return true;
}

bool FormulaDecoder::decodeArray(Cursor& extra, std::string& s)
{
    const bool biff8 = m_biff >= 8;
    // BIFF8 stores the counts minus one; BIFF5 the counts themselves, 0 columns meaning 256.
    const uint32_t colByte = extra.u8();
    const uint32_t rowWord = extra.u16();
    const uint32_t cols = biff8 ? colByte + 1 : (colByte == 0 ? 256 : colByte);
    const uint32_t rows = biff8 ? rowWord + 1 : rowWord;
    if (rows == 0)
        return false;
    if (static_cast<uint64_t>(cols) * rows > extra.remaining())
        return false;
    return appendArrayConstant(s, rows, cols, [&](std::string& v) {
        switch (extra.u8()) {
        case 0x00: extra.skip(8); return true;
        case 0x01: appendFormulaNumber(v, extra.f64()); return true;
        case 0x02:
            m_scratch.clear();
            if (biff8)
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
    });
}

bool FormulaDecoder::decodeExternalName(Cursor& in)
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
    const FormulaLinks::Book* book = ref.book < m_links.books.size() ? &m_links.books[ref.book] : nullptr;
    return appendLinkedName(m_stack.push(), book, index, m_links.names);
}

} // namespace cw::xls
