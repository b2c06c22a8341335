#include "convert/read/xlsb/FormulaDecoder.h"

#include "convert/model/Workbook.h"
#include "convert/read/biff/FunctionTable.h"
#include "convert/read/biff/FormulaText.h"
#include "convert/read/biff/FormulaTokens.h"
#include "convert/read/xlsb/RecordStream.h"

#include <charconv>

namespace cw::xlsb {

using namespace biff; // the token numbers

namespace {

// The second byte of an extended token.
constexpr uint8_t kTableReference = 0x19;

// The .xlsb tokens carry 16-bit function numbers and the later tAttr.
constexpr biff::TokenWidths kWidths{};

constexpr uint32_t kLastRow = kMaxRows - 1;
constexpr uint32_t kLastCol = kMaxColumns - 1;

// A column of a reference: 14 bits of column, then the column's and the row's relative flags.
// For references relative to the formula's cell, a relative row or column is a signed offset.
CellRef makeRef(uint32_t rowField, uint16_t colField, bool offsets, uint32_t row, uint32_t col)
{
    CellRef r;
    r.rowRel = (colField & 0x8000) != 0;
    r.colRel = (colField & 0x4000) != 0;
    r.row = rowField & kLastRow;
    r.col = colField & 0x3FFF;
    if (offsets) {
        if (r.rowRel)
            r.row = (row + rowField) & kLastRow;
        if (r.colRel) {
            // A 14-bit two's complement offset.
            const int32_t off = static_cast<int16_t>(static_cast<uint16_t>(colField << 2)) >> 2;
            r.col = (col + static_cast<uint32_t>(off)) & kLastCol;
        }
    }
    return r;
}

// Characters that must be escaped with "'" inside a structured reference's brackets.
void appendTableColumn(std::string& s, std::string_view name)
{
    s += '[';
    for (char c : name) {
        if (c == '[' || c == ']' || c == '#' || c == '\'')
            s += '\'';
        s += c;
    }
    s += ']';
}

} // namespace

bool FormulaDecoder::masterCell(std::span<const uint8_t> tokens, std::span<const uint8_t> extra, uint32_t& row,
                                uint32_t& col)
{
    if (tokens.size() != 5 || (tokens[0] & 0x1F) != tExp || tokens[0] >= 0x20 || extra.size() < 4)
        return false;
    Cursor t(tokens.subspan(1));
    Cursor e(extra);
    row = t.u32();
    col = e.u32();
    return row < kMaxRows && col < kMaxColumns;
}

bool FormulaDecoder::appendSheetPrefix(std::string& s, uint16_t ixti) const
{
    if (ixti >= m_links.ranges.size())
        return false;
    const FormulaLinks::SheetRange& range = m_links.ranges[ixti];
    if (range.book >= m_links.books.size() || range.first < 0 || range.last < 0)
        return false;
    const FormulaLinks::Book& book = m_links.books[range.book];
    const std::vector<std::string>* sheets = nullptr;
    std::string plain;
    if (book.kind == FormulaLinks::BookKind::Self) {
        sheets = &m_links.sheetNames;
    } else if (book.kind == FormulaLinks::BookKind::External) {
        sheets = &book.sheetNames;
        plain = "[" + std::to_string(book.externalIndex) + "]";
    } else {
        return false;
    }
    const auto first = static_cast<size_t>(range.first), last = static_cast<size_t>(range.last);
    if (first >= sheets->size() || last >= sheets->size())
        return false;
    const std::string& firstName = (*sheets)[first];
    const std::string& lastName = (*sheets)[last];
    // A name needs quotes when the workbook grammar would quote it on its own.
    const bool quote = biff::sheetNeedsQuotes(firstName) || (last != first && biff::sheetNeedsQuotes(lastName));
    plain += firstName;
    if (last != first) {
        plain += ':';
        plain += lastName;
    }
    if (quote) {
        s += '\'';
        for (char c : plain) {
            if (c == '\'')
                s += '\'';
            s += c;
        }
        s += '\'';
    } else {
        s += plain;
    }
    s += '!';
    return true;
}

bool FormulaDecoder::appendTableReference(std::string& s, uint16_t flags, uint32_t listIndex, uint16_t colFirst,
                                          uint16_t colLast) const
{
    const FormulaLinks::Table* table = nullptr;
    for (const FormulaLinks::Table& t : m_links.tables) {
        if (t.id == listIndex) {
            table = &t;
            break;
        }
    }
    const bool invalid = (flags & 0x4000) != 0, nonresident = (flags & 0x8000) != 0;
    if (!table || invalid || nonresident)
        return false;
    const uint32_t columns = flags & 0x03;
    const uint32_t rowType = (flags >> 2) & 0x1F;
    s += table->name;
    std::vector<std::string_view> items;
    switch (rowType) {
    case 0x00: break; // the data rows, said by saying nothing
    case 0x01: items.push_back("#All"); break;
    case 0x02: items.push_back("#Headers"); break;
    case 0x04: items.push_back("#Data"); break;
    case 0x06: items.push_back("#Headers"); items.push_back("#Data"); break;
    case 0x08: items.push_back("#Totals"); break;
    case 0x0C: items.push_back("#Data"); items.push_back("#Totals"); break;
    case 0x10: items.push_back("#This Row"); break;
    default: return false;
    }
    std::string cols;
    if (columns == 1 || columns == 2) {
        if (colFirst >= table->columns.size() || (columns == 2 && (colLast >= table->columns.size() || colLast < colFirst)))
            return false;
        appendTableColumn(cols, table->columns[colFirst]);
        if (columns == 2 && colLast != colFirst) {
            cols += ':';
            appendTableColumn(cols, table->columns[colLast]);
        }
    } else if (columns != 0) {
        return false;
    }
    if (items.empty() && cols.empty()) {
        s += "[]";
        return true;
    }
    if (items.size() == 1 && cols.empty()) {
        s += '[';
        s += items[0];
        s += ']';
        return true;
    }
    if (items.empty() && columns == 1) {
        s += cols; // Table[Column]
        return true;
    }
    s += '[';
    bool firstItem = true;
    for (std::string_view item : items) {
        if (!firstItem)
            s += ',';
        s += '[';
        s += item;
        s += ']';
        firstItem = false;
    }
    if (!cols.empty()) {
        if (!firstItem)
            s += ',';
        s += cols;
    }
    s += ']';
    return true;
}

bool FormulaDecoder::decode(std::span<const uint8_t> tokens, std::span<const uint8_t> extraBytes, uint32_t row,
                            uint32_t col, std::string& out)
{
    m_row = row;
    m_col = col;
    return m_stack.decode<Cursor>(tokens, extraBytes, kWidths, out, [this](uint8_t base, Cursor& in, Cursor& extra) {
        return decodeToken(base, in, extra);
    });
}

CellRef FormulaDecoder::readCell(Cursor& in, bool offsets) const
{
    const uint32_t rw = in.u32();
    const uint16_t c = in.u16();
    return makeRef(rw, c, offsets, m_row, m_col);
}

void FormulaDecoder::readArea(Cursor& in, bool offsets, CellRef& a, CellRef& b) const
{
    const uint32_t r1 = in.u32(), r2 = in.u32();
    const uint16_t c1 = in.u16(), c2 = in.u16();
    a = makeRef(r1, c1, offsets, m_row, m_col);
    b = makeRef(r2, c2, offsets, m_row, m_col);
}

bool FormulaDecoder::decodeToken(uint8_t base, Cursor& in, Cursor& extra)
{
    switch (base) {
    case tStr: {
        m_scratch.clear();
        in.shortWideString(m_scratch);
        biff::appendStringLiteral(m_stack.push(), m_scratch);
        return true;
    }
    case tExtended: {
        if (in.u8() != kTableReference)
            return false; // pivot table names and the old natural-language references
        in.u16(); // the sheet range, which a table's name makes plain
        const uint16_t flags = in.u16();
        const uint32_t listIndex = in.u32();
        const uint16_t colFirst = in.u16();
        const uint16_t colLast = in.u16();
        return appendTableReference(m_stack.push(), flags, listIndex, colFirst, colLast);
    }
    case tArray:
        in.skip(14);
        return decodeArray(extra, m_stack.push());
    case tName: {
        const uint32_t index = in.u32();
        if (index == 0 || index > m_links.names.size())
            return false;
        m_stack.push() += m_links.names[index - 1];
        return true;
    }
    case tNameX: return decodeExternalName(in);
    case tRef:
    case tRefN: appendCell(m_stack.push(), readCell(in, base == tRefN)); return true;
    case tArea:
    case tAreaN: {
        CellRef a, b;
        readArea(in, base == tAreaN, a, b);
        appendArea(m_stack.push(), a, b, kLastRow, kLastCol, false);
        return true;
    }
    case tMemArea: {
        in.skip(4);
        in.skip(2); // the size of the tokens that follow and compute the area
        const uint32_t count = extra.u32();
        if (count > extra.remaining() / 16)
            return false;
        extra.skip(static_cast<size_t>(count) * 16);
        return true;
    }
    case tMemErr:
    case tMemNoMem: in.skip(6); return true;
    case tMemFunc: in.skip(2); return true;
    case tRefErr:
    case tAreaErr:
    case tRefErr3d:
    case tAreaErr3d:
        in.skip(base == tRefErr ? 6 : base == tAreaErr ? 12 : base == tRefErr3d ? 8 : 14);
        m_stack.push() += "#REF!";
        return true;
    case tRef3d:
    case tArea3d: return decode3d(base, in);
    default: return false; // pointers to shared formulas (resolved by the caller) and unknown tokens
    }
}

bool FormulaDecoder::decode3d(uint8_t base, Cursor& in)
{
    const uint16_t ixti = in.u16();
    std::string& s = m_stack.push();
    const bool ok = appendSheetPrefix(s, ixti);
    if (base == tRef3d) {
        const CellRef r = readCell(in, false);
        if (ok)
            appendCell(s, r);
    } else {
        CellRef a, b;
        readArea(in, false, a, b);
        if (ok)
            appendArea(s, a, b, kLastRow, kLastCol, false);
    }
    if (!ok) {
        s.clear();
        s += "#REF!";
    }
    return true;
}

bool FormulaDecoder::decodeArray(Cursor& extra, std::string& s)
{
    const uint32_t rows = extra.u32();
    const uint32_t cols = extra.u32();
    // Every value takes at least two bytes: never trust the counts beyond that.
    if (rows == 0 || cols == 0 || static_cast<uint64_t>(rows) * cols > extra.remaining() / 2)
        return false;
    return appendArrayConstant(s, rows, cols, [&](std::string& v) {
        switch (extra.u8()) {
        case 0x00: biff::appendFormulaNumber(v, extra.f64()); return true;
        case 0x01:
            m_scratch.clear();
            extra.shortWideString(m_scratch);
            biff::appendStringLiteral(v, m_scratch);
            return true;
        case 0x02: v += extra.u8() ? "TRUE" : "FALSE"; return true;
        case 0x04: {
            const auto code = errorFromBiffCode(extra.u8());
            extra.skip(3);
            v += errorText(code.value_or(ErrorCode::NA));
            return true;
        }
        default: return false;
        }
    });
}

bool FormulaDecoder::decodeExternalName(Cursor& in)
{
    const uint16_t ixti = in.u16();
    const uint32_t index = in.u32();
    if (index == 0 || ixti >= m_links.ranges.size())
        return false;
    const FormulaLinks::SheetRange& range = m_links.ranges[ixti];
    if (range.book >= m_links.books.size())
        return false;
    return appendLinkedName(m_stack.push(), &m_links.books[range.book], index, m_links.names);
}

} // namespace cw::xlsb
