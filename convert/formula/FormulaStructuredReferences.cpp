/*
 * Translates structured table references such as "Table1[Col]", "Table1[[#Headers],[Col]]" or
 * "[@Col]" into OpenFormula cell ranges. tableReference finds the table, either by name or, when
 * unqualified, as the table whose range holds the formula's cell. It reads the items into row
 * flags plus a first and last column index, and emitTableRange turns those into rows and columns
 * of the table's range. Items that cover no rows write "#REF!" or "#VALUE!" instead of failing.
 * Like emitReference, it records the written range in m_refStart and m_refEnd.
 */
#include "convert/formula/FormulaParser.h"

#include <algorithm>

namespace cw {

using namespace formula;

int64_t FormulaTranslator::Parser::findTable(std::string_view name)
{
    // A table is matched by either its display name or its name, in any case.
    return findByName(m_book.tables, name, m_tables.indexed, m_tables.tablesBuilt, m_tables.tables, m_tables.key,
                      [](const auto& table) { return std::array<std::string_view, 2>{table.displayName, table.name}; });
}

// A column name up to its closing "]"; "'" takes the next character as it is.
bool FormulaTranslator::Parser::columnName(std::string& name)
{
    // Stops on the "]" without consuming it, so the caller steps past it. Example: "Col']x]" reads
    // as "Col]x".
    name.clear();
    for (;;) {
        if (m_pos >= m_text.size())
            return fail("a table reference is not closed");
        const char c = m_text[m_pos];
        if (c == '\'') {
            if (m_pos + 1 >= m_text.size())
                return fail("a table reference is not closed");
            name += m_text[m_pos + 1];
            m_pos += 2;
            continue;
        }
        if (c == ']')
            return true;
        if (c == '[')
            return failAt("an unexpected \"[\" in a table reference");
        name += c;
        ++m_pos;
    }
}

bool FormulaTranslator::Parser::specialItem(uint8_t& flags)
{
    // The item runs up to the next "]", and m_pos is left on that "]". Flags accumulate, so
    // "[#Headers],[#Data]" gives kHeaders|kData.
    const size_t close = m_text.find(']', m_pos);
    if (close == std::string_view::npos)
        return fail("a table reference is not closed");
    const std::string_view item = m_text.substr(m_pos, close - m_pos);
    for (const SpecialItem& special : kSpecialItems) {
        if (equalsIgnoringAsciiCase(item, special.text)) {
            flags |= special.flag;
            m_pos = close;
            return true;
        }
    }
    return fail("the table reference item " + std::string(item) + " is unknown");
}

bool FormulaTranslator::Parser::columnIndex(const Table& table, const std::string& name, uint32_t& index)
{
    // The index is relative to the table's first column; the first match in any case wins.
    for (uint32_t i = 0; i < table.columns.size(); ++i) {
        if (equalsIgnoringAsciiCase(table.columns[i].name, name)) {
            index = i;
            return true;
        }
    }
    return fail("the table " + table.displayName + " has no column " + name);
}

// Columns after "[" of an item: "Col]" or "Col]:[Col2]"; leaves m_pos after the last "]".
bool FormulaTranslator::Parser::columnItem(const Table& table, uint32_t& first, uint32_t& last)
{
    std::string name;
    if (!columnName(name) || !columnIndex(table, name, first))
        return false;
    ++m_pos;
    last = first;
    if (peek() == ':' && peekAt(m_pos + 1) == '[') {
        m_pos += 2;
        if (!columnName(name) || !columnIndex(table, name, last))
            return false;
        ++m_pos;
    }
    // "[C]:[A]" means the same as "[A]:[C]".
    if (last < first)
        std::swap(first, last);
    return true;
}

// "Table1[...]" or, unqualified, "[...]" within the formula's own table.
bool FormulaTranslator::Parser::tableReference(std::string_view tableName)
{
    const Table* table = nullptr;
    if (!tableName.empty()) {
        const int64_t index = findTable(tableName);
        if (index < 0)
            return fail("the formula refers to the table " + std::string(tableName) + ", which is not defined");
        table = &m_book.tables[static_cast<size_t>(index)];
    } else {
        if (m_nameMode)
            return fail("a table reference without its table");
        // The first table on the formula's sheet whose range holds (m_row, m_col) is used. A
        // defined name has no cell, so it is refused above.
        for (const Table& t : m_book.tables) {
            if (static_cast<int64_t>(t.sheet) == m_sheet && m_row >= t.range.firstRow && m_row <= t.range.lastRow
                && m_col >= t.range.firstCol && m_col <= t.range.lastCol) {
                table = &t;
                break;
            }
        }
        if (!table)
            return fail("a table reference outside of any table");
    }
    // The columns must fit the range width so that firstCol plus an index stays inside the table.
    if (table->columns.empty() || table->range.lastCol - table->range.firstCol + 1 < table->columns.size())
        return fail("the table " + table->displayName + " is not recorded completely");

    uint8_t flags = 0;
    uint32_t first = 0;
    // UINT32_MAX means every column; emitTableRange then runs to range.lastCol.
    uint32_t last = UINT32_MAX;
    bool columns = false;
    ++m_pos; // "["
    // Spaces may stand around the items of a list; within a column name they count.
    size_t q = m_pos;
    while (q < m_text.size() && isSpace(m_text[q]))
        ++q;
    // Leading spaces are skipped only before "@" or "[", because before a bare column name they
    // are part of the name.
    if (peekAt(q) == '@' || peekAt(q) == '[')
        m_pos = q;
    if (peek() == '@') {
        flags |= kThisRow;
        ++m_pos;
    }
    // "Table1[]" means the data rows of every column, and "Table1[@]" the formula's row across
    // every column.
    if (peek() == ']') {
        // Table1[] or Table1[@]
    } else if (peek() == '#') {
        if (!specialItem(flags))
            return false;
    } else if (peek() == '[') {
        // A list of items: [#Headers],[Col] or, after "@", [Col] or [Col1]:[Col2].
        for (;;) {
            skipSpace();
            if (peek() != '[')
                return failAt("an unreadable table reference");
            ++m_pos;
            if (peek() == '#') {
                if (!specialItem(flags))
                    return false;
                // specialItem leaves m_pos on "]", while columnItem has already stepped past it.
                ++m_pos;
            } else {
                if (columns)
                    return failAt("a second column in a table reference");
                if (!columnItem(*table, first, last))
                    return false;
                columns = true;
            }
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            break;
        }
    } else {
        std::string name;
        if (!columnName(name) || !columnIndex(*table, name, first))
            return false;
        last = first;
        columns = true;
    }
    if (columns || flags != 0)
        skipSpace();
    if (peek() != ']')
        return failAt("an unreadable table reference");
    ++m_pos;
    return emitTableRange(*table, flags, first, last);
}

bool FormulaTranslator::Parser::emitTableRange(const Table& table, uint8_t flags, uint32_t first, uint32_t last)
{
    m_referenceLike = true;
    const CellRange& range = table.range;
    const uint32_t firstCol = range.firstCol + first;
    const uint32_t lastCol = last == UINT32_MAX ? range.lastCol : range.firstCol + last;
    const int64_t dataFirst = static_cast<int64_t>(range.firstRow) + table.headerRows;
    const int64_t dataLast = static_cast<int64_t>(range.lastRow) - table.totalsRows;
    int64_t top = 0;
    int64_t bottom = 0;
    bool rowRelative = false;
    // Any kAll means the whole range, and no flags or kData alone means the data rows. Example:
    // rows 0 to 10, one header and one totals row: data is 1 to 9, "#Headers" is row 0, and
    // "[#Data],[#Totals]" is 1 to 10.
    if ((flags & kAll) || flags == 0 || flags == kData) {
        top = (flags & kAll) ? range.firstRow : dataFirst;
        bottom = (flags & kAll) ? range.lastRow : dataLast;
    } else if (flags == kThisRow) {
        if (m_nameMode)
            return fail("a table reference to the row of a cell, in a name");
        // A this-row item outside the data rows gives "#VALUE!".
        if (m_row < dataFirst || m_row > dataLast) {
            m_out += "#VALUE!";
            return true;
        }
        top = bottom = m_row;
        rowRelative = true;
    } else if (flags == kHeaders || flags == (kHeaders | kData)) {
        if (table.headerRows == 0) {
            m_out += "#REF!";
            return true;
        }
        top = range.firstRow;
        bottom = flags == kHeaders ? range.firstRow : dataLast;
    } else if (flags == kTotals || flags == (kData | kTotals)) {
        if (table.totalsRows == 0) {
            m_out += "#REF!";
            return true;
        }
        top = flags == kTotals ? range.lastRow : dataFirst;
        bottom = range.lastRow;
    } else {
        // Other mixes, such as headers with totals or this row with data, fail.
        return fail("a table reference to rows that do not join");
    }
    // A table with no data rows has dataFirst above dataLast, so its data becomes "#REF!".
    if (top > bottom) {
        m_out += "#REF!";
        return true;
    }
    const size_t start = m_out.size();
    m_out += "[$";
    appendSheetName(m_out, documentSheetName(table.sheet));
    m_out += ".$";
    appendColumn(m_out, firstCol);
    // Sheet and columns are always absolute. Only a this-row item leaves its row relative, since
    // it names the formula's own row. Example: "[$Sheet1.$B$2:.$C$10]".
    if (!rowRelative)
        m_out += '$';
    appendNumber(m_out, static_cast<uint64_t>(top + 1));
    // A single cell is written once, as in "[$Sheet1.$B$5]".
    if (lastCol != firstCol || bottom != top) {
        m_out += ":.$";
        appendColumn(m_out, lastCol);
        if (!rowRelative)
            m_out += '$';
        appendNumber(m_out, static_cast<uint64_t>(bottom + 1));
    }
    m_out += ']';
    m_refStart = start;
    m_refEnd = m_out.size();
    m_refHasSheet = !rowRelative;
    return true;
}

} // namespace cw
