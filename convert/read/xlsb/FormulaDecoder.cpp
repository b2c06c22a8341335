#include "convert/read/xlsb/FormulaDecoder.h"

#include "convert/model/Workbook.h"
#include "convert/read/xlsb/RecordStream.h"

namespace cw::biff {
template class TokenDecoder<xlsb::XlsbTokens>;
}

namespace cw::xlsb {

using namespace biff; // the token numbers

namespace {

// The second byte of an extended token.
constexpr uint8_t kTableReference = 0x19;

// Rows take 4 bytes, columns 2 with the relative flags in their top bits; offsets relative to the
// formula's cell are a 32-bit row and a 14-bit column. The tokens carry 16-bit function numbers
// and the later tAttr.
TokenLayout makeLayout()
{
    TokenLayout l;
    l.rowBytes = 4;
    l.rowOffsetBits = 32;
    l.colOffsetBits = 14;
    l.lastRow = kMaxRows - 1;
    l.lastCol = kMaxColumns - 1;
    l.collapseArea = false;
    l.nameIndexBytes = 4;
    l.nameSkip = 0;
    l.arraySkip = 14;
    l.memAreaCountBytes = 4;
    l.memAreaEntryBytes = 16;
    l.relativeMemTokens = false;
    l.minArrayValueBytes = 2; // every value takes at least two bytes
    l.errorReferenceBytes = {6, 12, 8, 14};
    return l;
}

const TokenLayout kLayout = makeLayout();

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

const TokenLayout& XlsbTokens::layout() const
{
    return kLayout;
}

void XlsbTokens::string(Cursor& in, std::string& text) const
{
    in.shortWideString(text);
}

bool XlsbTokens::sheetPrefix(Cursor& in, std::string& s) const
{
    const uint16_t ixti = in.u16();
    if (ixti >= m_links.ranges.size())
        return false;
    const FormulaLinks::SheetRange& range = m_links.ranges[ixti];
    if (range.book >= m_links.books.size() || range.first < 0 || range.last < 0)
        return false;
    const FormulaLinks::Book& book = m_links.books[range.book];
    const std::vector<std::string>* sheets = nullptr;
    std::string external;
    if (book.kind == BookKind::Self) {
        sheets = &m_links.sheetNames;
    } else if (book.kind == BookKind::External) {
        sheets = &book.sheetNames;
        external = "[" + std::to_string(book.externalIndex) + "]";
    } else {
        return false;
    }
    const auto first = static_cast<size_t>(range.first), last = static_cast<size_t>(range.last);
    if (first >= sheets->size() || last >= sheets->size())
        return false;
    appendSheetPrefix(s, external, (*sheets)[first], (*sheets)[last]);
    return true;
}

bool XlsbTokens::appendTableReference(std::string& s, uint16_t flags, uint32_t listIndex, uint16_t colFirst,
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

bool XlsbTokens::extended(Cursor& in, std::string& out) const
{
    if (in.u8() != kTableReference)
        return false; // pivot table names and the old natural-language references
    in.u16(); // the sheet range, which a table's name makes plain
    const uint16_t flags = in.u16();
    const uint32_t listIndex = in.u32();
    const uint16_t colFirst = in.u16();
    const uint16_t colLast = in.u16();
    return appendTableReference(out, flags, listIndex, colFirst, colLast);
}

void XlsbTokens::arraySize(Cursor& extra, uint32_t& rows, uint32_t& cols) const
{
    rows = extra.u32();
    cols = extra.u32();
}

bool XlsbTokens::arrayValue(Cursor& extra, std::string& v)
{
    switch (extra.u8()) {
    case 0x00: appendFormulaNumber(v, extra.f64()); return true;
    case 0x01:
        m_scratch.clear();
        extra.shortWideString(m_scratch);
        appendStringLiteral(v, m_scratch);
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
}

bool XlsbTokens::externalName(Cursor& in, std::string& out) const
{
    const uint16_t ixti = in.u16();
    const uint32_t index = in.u32();
    if (index == 0 || ixti >= m_links.ranges.size())
        return false;
    const FormulaLinks::SheetRange& range = m_links.ranges[ixti];
    if (range.book >= m_links.books.size())
        return false;
    return appendLinkedName(out, &m_links.books[range.book], index, m_links.names);
}

} // namespace cw::xlsb
