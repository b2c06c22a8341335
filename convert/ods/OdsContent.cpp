#include "convert/ods/OdsContent.h"

#include "convert/formula/FormulaTranslator.h"
#include "convert/model/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace cw {

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

bool libreOfficeKnowsError(ErrorCode code)
{
    switch (code) {
    case ErrorCode::Null: case ErrorCode::Div0: case ErrorCode::Value: case ErrorCode::Ref:
    case ErrorCode::Name: case ErrorCode::Num: case ErrorCode::NA:
        return true;
    default:
        return false;
    }
}

// Text that a paragraph holds as it is: one line without markup characters, control characters,
// bytes above ASCII, or spaces that need text:s (at either end, or two in a row).
bool plainLine(std::string_view text)
{
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c <= ' ') {
            if (c != ' ' || i == 0 || i + 1 == n || text[i - 1] == ' ')
                return false;
        } else if (c == '<' || c == '>' || c == '&' || c >= 0x80) {
            return false;
        }
    }
    return true;
}

// "Default" or "ce<n>".
char* putStyleName(char* out, uint32_t autoStyle)
{
    if (autoStyle == 0)
        return putText(out, "Default");
    return putInt(putText(out, "ce"), autoStyle);
}

// Room enough for a cell's start tag up to its value attributes: the element name, a style name,
// a repeat count and spans.
constexpr size_t kCellHeadRoom = 256;
// Room enough for a number value's attributes.
constexpr size_t kValueRoom = 80 + kMaxNumberText;

struct ActiveMerge {
    uint32_t firstRow, lastRow, firstCol, lastCol;
};

// Merged ranges clipped to the grid, without single cells and without ranges that overlap an
// earlier one (a damaged workbook may hold such; a reader cannot show them).
std::vector<ActiveMerge> cleanMerges(const std::vector<CellRange>& merges)
{
    std::vector<ActiveMerge> out;
    out.reserve(merges.size());
    for (const CellRange& m : merges) {
        ActiveMerge a{std::min(m.firstRow, m.lastRow), std::max(m.firstRow, m.lastRow), std::min(m.firstCol, m.lastCol),
                      std::max(m.firstCol, m.lastCol)};
        if (a.firstRow >= kMaxRows || a.firstCol >= kMaxColumns)
            continue;
        a.lastRow = std::min(a.lastRow, kMaxRows - 1);
        a.lastCol = std::min(a.lastCol, kMaxColumns - 1);
        if (a.firstRow == a.lastRow && a.firstCol == a.lastCol)
            continue;
        out.push_back(a);
    }
    std::stable_sort(out.begin(), out.end(), [](const ActiveMerge& a, const ActiveMerge& b) {
        return a.firstRow != b.firstRow ? a.firstRow < b.firstRow : a.firstCol < b.firstCol;
    });
    // Sweep by first row, keeping the ranges still open; an overlapping range is dropped.
    std::vector<ActiveMerge> kept;
    std::vector<ActiveMerge> open;
    kept.reserve(out.size());
    for (const ActiveMerge& m : out) {
        open.erase(std::remove_if(open.begin(), open.end(), [&](const ActiveMerge& o) { return o.lastRow < m.firstRow; }),
                   open.end());
        bool overlaps = false;
        for (const ActiveMerge& o : open)
            overlaps = overlaps || (o.firstCol <= m.lastCol && m.firstCol <= o.lastCol);
        if (overlaps)
            continue;
        kept.push_back(m);
        open.push_back(m);
    }
    return kept;
}

// "Sheet2!A1" as a link into the document: "#Sheet2.A1".
std::string internalHref(std::string_view location)
{
    std::string loc(location);
    const size_t bang = loc.rfind('!');
    if (bang != std::string::npos) {
        std::string sheet = loc.substr(0, bang);
        if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') {
            std::string unquoted;
            for (size_t i = 1; i + 1 < sheet.size(); ++i) {
                unquoted.push_back(sheet[i]);
                if (sheet[i] == '\'' && i + 2 < sheet.size() && sheet[i + 1] == '\'')
                    ++i;
            }
            sheet = unquoted;
        }
        loc = sheet + "." + loc.substr(bang + 1);
    }
    return "#" + loc;
}

class SheetWriter {
public:
    SheetWriter(XmlWriter& xml, const Sheet& sheet, const Workbook& book, const std::vector<CellStyleRef>& refs,
                FormulaTranslator& translator, uint32_t sheetIndex, ContentProblems& problems)
        : m_x(xml), m_sheet(sheet), m_book(book), m_refs(refs), m_translator(translator), m_sheetIndex(sheetIndex),
          m_problems(problems)
    {
        for (const CellStyleRef& ref : m_refs)
            m_anyTall = m_anyTall || ref.tall;
    }

    void writeColumns(const std::vector<uint32_t>& styles, uint32_t defaultStyle)
    {
        struct Run {
            uint32_t first, last, style;
            bool hidden;
            uint32_t cellStyle; // kNone: none given
        };
        std::vector<Run> runs;
        uint32_t cursor = 0;
        const auto add = [&](uint32_t first, uint32_t last, uint32_t style, bool hidden, uint32_t cellStyle) {
            if (!runs.empty() && runs.back().last + 1 == first && runs.back().style == style
                && runs.back().hidden == hidden && runs.back().cellStyle == cellStyle)
                runs.back().last = last;
            else
                runs.push_back({first, last, style, hidden, cellStyle});
        };
        for (size_t i = 0; i < m_sheet.columns.size(); ++i) {
            const ColumnInfo& c = m_sheet.columns[i];
            uint32_t first = std::max(c.first, cursor);
            const uint32_t last = std::min(c.last, kMaxColumns - 1);
            if (first > last || first >= kMaxColumns)
                continue;
            if (first > cursor)
                add(cursor, first - 1, defaultStyle, false, kNone);
            const uint32_t cellStyle = c.hasStyle ? autoStyleOf(c.style) : kNone;
            add(first, last, i < styles.size() ? styles[i] : defaultStyle, c.hidden, cellStyle);
            if (c.hasStyle) {
                if (m_columnDefaults.empty())
                    m_columnDefaults.assign(kMaxColumns, kNone);
                std::fill(m_columnDefaults.begin() + first, m_columnDefaults.begin() + last + 1, cellStyle);
            }
            cursor = last + 1;
        }
        if (cursor < kMaxColumns)
            add(cursor, kMaxColumns - 1, defaultStyle, false, kNone);
        for (const Run& r : runs) {
            m_x.raw("<table:table-column table:style-name=\"co");
            m_x.rawInt(r.style);
            m_x.rawChar('"');
            if (r.last > r.first) {
                m_x.raw(" table:number-columns-repeated=\"");
                m_x.rawInt(r.last - r.first + 1);
                m_x.rawChar('"');
            }
            if (r.hidden)
                m_x.raw(" table:visibility=\"collapse\"");
            m_x.raw(" table:default-cell-style-name=\"");
            writeStyleName(r.cellStyle == kNone ? 0 : r.cellStyle);
            m_x.raw("\"/>");
        }
    }

    // Rows without a stored height show at the sheet's default height, as in Excel, unless a
    // cell needs more room (wrapped, turned or larger text): those rows fit their content.
    void writeRows(const std::vector<uint32_t>& rowStyles, uint32_t defaultRow, uint32_t defaultFitRow)
    {
        const auto& cells = m_sheet.cells;
        m_merges = cleanMerges(m_sheet.merges);
        prepareComments();
        prepareLinks();

        uint32_t rowsEnd = 0;
        if (!cells.empty())
            rowsEnd = std::max(rowsEnd, std::min(cells.back().row, kMaxRows - 1) + 1);
        for (const RowInfo& ri : m_sheet.rows) {
            if (ri.row < kMaxRows)
                rowsEnd = std::max(rowsEnd, ri.row + 1);
        }
        for (const ActiveMerge& m : m_merges)
            rowsEnd = std::max(rowsEnd, m.lastRow + 1);
        if (!m_comments.empty())
            rowsEnd = std::max(rowsEnd, m_sheet.comments[m_comments.back()].row + 1);

        size_t ci = 0, ri = 0, mergeNext = 0;
        const auto& rows = m_sheet.rows;
        uint32_t r = 0;
        while (r < rowsEnd) {
            // Open the ranges that start here and close those that ended.
            const size_t before = m_active.size();
            m_active.erase(std::remove_if(m_active.begin(), m_active.end(), [&](const ActiveMerge& a) { return a.lastRow < r; }),
                           m_active.end());
            bool anchorRow = false;
            while (mergeNext < m_merges.size() && m_merges[mergeNext].firstRow <= r) {
                m_active.push_back(m_merges[mergeNext++]);
                anchorRow = true;
            }
            if (anchorRow || before != m_active.size())
                std::sort(m_active.begin(), m_active.end(),
                          [](const ActiveMerge& a, const ActiveMerge& b) { return a.firstCol < b.firstCol; });
            while (ci < cells.size() && cells[ci].row < r)
                ++ci; // cells outside the grid, or out of order
            while (ri < rows.size() && rows[ri].row < r)
                ++ri;
            const RowInfo* info = ri < rows.size() && rows[ri].row == r ? &rows[ri] : nullptr;
            const bool hasCells = ci < cells.size() && cells[ci].row == r;
            uint32_t rowStyle = info && ri < rowStyles.size() ? rowStyles[ri] : defaultRow;
            if (!info && hasCells && m_anyTall) {
                for (size_t k = ci; k < cells.size() && cells[k].row == r; ++k) {
                    if (cells[k].style < m_refs.size() && m_refs[cells[k].style].tall) {
                        rowStyle = defaultFitRow;
                        break;
                    }
                }
            }
            const bool hasComments = m_commentNext < m_comments.size() && m_sheet.comments[m_comments[m_commentNext]].row == r;

            if (!hasCells && !hasComments && !anchorRow) {
                uint32_t next = rowsEnd;
                if (ci < cells.size())
                    next = std::min(next, cells[ci].row);
                if (m_commentNext < m_comments.size())
                    next = std::min(next, m_sheet.comments[m_comments[m_commentNext]].row);
                if (mergeNext < m_merges.size())
                    next = std::min(next, m_merges[mergeNext].firstRow);
                for (const ActiveMerge& a : m_active)
                    next = std::min(next, a.lastRow + 1);
                uint32_t count = 1;
                if (info) {
                    while (r + count < next && ri + count < rows.size() && rows[ri + count].row == r + count
                           && (ri + count < rowStyles.size() ? rowStyles[ri + count] : defaultRow) == rowStyle
                           && rows[ri + count].hidden == info->hidden && rows[ri + count].hasStyle == info->hasStyle
                           && (!info->hasStyle || rows[ri + count].style == info->style))
                        ++count;
                } else {
                    if (ri < rows.size())
                        next = std::min(next, rows[ri].row);
                    count = std::max<uint32_t>(1, next - r);
                }
                startRow(rowStyle, count, info);
                if (!m_active.empty()) {
                    m_mergeCursor = 0;
                    emitGap(r, 0, activeEnd());
                } else {
                    m_x.raw(info && info->hasStyle ? "<table:table-cell table:number-columns-repeated=\"16384\"/>"
                                                   : "<table:table-cell/>");
                }
                m_x.raw("</table:table-row>");
                m_x.maybeFlush();
                r += count;
                continue;
            }

            startRow(rowStyle, 1, info);
            m_rowDefault = info && info->hasStyle ? autoStyleOf(info->style) : kNone;
            m_mergeCursor = 0;
            uint32_t c = 0;
            bool wrote = false;
            for (;;) {
                while (ci < cells.size() && cells[ci].row == r && cells[ci].col < c)
                    ++ci; // duplicates
                const bool cellHere = ci < cells.size() && cells[ci].row == r && cells[ci].col < kMaxColumns;
                const uint32_t cellCol = cellHere ? cells[ci].col : kNone;
                const Comment* comment = nullptr;
                while (m_commentNext < m_comments.size() && m_sheet.comments[m_comments[m_commentNext]].row == r
                       && m_sheet.comments[m_comments[m_commentNext]].col < c)
                    ++m_commentNext;
                uint32_t commentCol = kNone;
                if (m_commentNext < m_comments.size() && m_sheet.comments[m_comments[m_commentNext]].row == r)
                    commentCol = m_sheet.comments[m_comments[m_commentNext]].col;
                const uint32_t col = std::min(cellCol, commentCol);
                if (col == kNone || col >= kMaxColumns)
                    break;
                emitGap(r, c, col);
                if (commentCol == col)
                    comment = &m_sheet.comments[m_comments[m_commentNext++]];
                const Cell* cell = cellCol == col ? &cells[ci] : nullptr;
                uint32_t count = 1;
                if (cell && cell->type == CellType::Empty && !cell->hasFormula() && !comment && !mergeAt(r, col)) {
                    const uint32_t nextComment = m_commentNext < m_comments.size()
                                                         && m_sheet.comments[m_comments[m_commentNext]].row == r
                                                     ? m_sheet.comments[m_comments[m_commentNext]].col
                                                     : kNone;
                    const uint32_t nextMerge = nextMergeStart(col);
                    while (ci + count < cells.size() && cells[ci + count].row == r && cells[ci + count].col == col + count
                           && cells[ci + count].type == CellType::Empty && !cells[ci + count].hasFormula()
                           && cells[ci + count].style == cell->style && col + count < nextComment && col + count < nextMerge)
                        ++count;
                }
                emitCell(r, col, cell, cell ? static_cast<uint32_t>(ci) : kNone, comment, count);
                wrote = true;
                if (cell)
                    ci += count;
                c = col + count;
            }
            const uint32_t end = activeEnd();
            if (end > c) {
                emitGap(r, c, end);
                wrote = true;
            }
            if (!wrote)
                m_x.raw("<table:table-cell/>");
            m_x.raw("</table:table-row>");
            m_x.maybeFlush();
            m_rowDefault = kNone;
            ++r;
        }
        if (rowsEnd < kMaxRows) {
            startRow(defaultRow, kMaxRows - rowsEnd, nullptr);
            m_x.raw("<table:table-cell/></table:table-row>");
        }
    }

private:
    uint32_t autoStyleOf(uint32_t style) const { return style < m_refs.size() ? m_refs[style].autoStyle : 0; }

    void writeStyleName(uint32_t autoStyle) { m_x.commit(putStyleName(m_x.room(32), autoStyle)); }

    void startRow(uint32_t style, uint32_t count, const RowInfo* info)
    {
        char* p = m_x.room(200);
        p = putInt(putText(p, "<table:table-row table:style-name=\"ro"), style);
        *p++ = '"';
        if (count > 1) {
            p = putInt(putText(p, " table:number-rows-repeated=\""), count);
            *p++ = '"';
        }
        if (info && info->hidden)
            p = putText(p, " table:visibility=\"collapse\"");
        if (info && info->hasStyle) {
            p = putStyleName(putText(p, " table:default-cell-style-name=\""), autoStyleOf(info->style));
            *p++ = '"';
        }
        *p++ = '>';
        m_x.commit(p);
    }

    uint32_t activeEnd() const
    {
        uint32_t end = 0;
        for (const ActiveMerge& a : m_active)
            end = std::max(end, a.lastCol + 1);
        return end;
    }

    // The merged range that holds (r, col), or nullptr; columns must be asked in rising order
    // within a row.
    const ActiveMerge* mergeAt(uint32_t, uint32_t col)
    {
        while (m_mergeCursor < m_active.size() && m_active[m_mergeCursor].lastCol < col)
            ++m_mergeCursor;
        if (m_mergeCursor < m_active.size() && m_active[m_mergeCursor].firstCol <= col)
            return &m_active[m_mergeCursor];
        return nullptr;
    }

    uint32_t nextMergeStart(uint32_t col) const
    {
        for (size_t k = m_mergeCursor; k < m_active.size(); ++k) {
            if (m_active[k].firstCol > col)
                return m_active[k].firstCol;
        }
        return kNone;
    }

    // Empty positions [from, to): plain empty cells, covered cells and anchors of merged ranges.
    void emitGap(uint32_t r, uint32_t from, uint32_t to)
    {
        uint32_t c = from;
        while (c < to) {
            const ActiveMerge* m = mergeAt(r, c);
            if (m) {
                if (m->firstCol == c && m->firstRow == r) {
                    m_x.raw("<table:table-cell");
                    writeSpans(*m);
                    m_x.raw("/>");
                    ++c;
                    continue;
                }
                const uint32_t end = std::min(to, m->lastCol + 1);
                m_x.raw("<table:covered-table-cell");
                writeRepeat(end - c);
                m_x.raw("/>");
                c = end;
            } else {
                const uint32_t end = std::min(to, nextMergeStart(c));
                m_x.raw("<table:table-cell");
                writeRepeat(end - c);
                m_x.raw("/>");
                c = end;
            }
        }
    }

    void writeRepeat(uint32_t count) { m_x.commit(putRepeat(m_x.room(64), count)); }

    static char* putRepeat(char* p, uint32_t count)
    {
        if (count > 1) {
            p = putInt(putText(p, " table:number-columns-repeated=\""), count);
            *p++ = '"';
        }
        return p;
    }

    void writeSpans(const ActiveMerge& m) { m_x.commit(putSpans(m_x.room(100), m)); }

    static char* putSpans(char* p, const ActiveMerge& m)
    {
        p = putInt(putText(p, " table:number-columns-spanned=\""), m.lastCol - m.firstCol + 1);
        p = putInt(putText(p, "\" table:number-rows-spanned=\""), m.lastRow - m.firstRow + 1);
        *p++ = '"';
        return p;
    }

    // The value type's attribute text is given whole: " office:value-type=\"float\"".
    void writeValueAttr(std::string_view typeAttribute, double value)
    {
        char* p = putText(m_x.room(kValueRoom), typeAttribute);
        p = putNumber(putText(p, " office:value=\""), value);
        *p++ = '"';
        m_x.commit(p);
    }

    void writeDate(double serial)
    {
        DateTimeParts p;
        char buf[64];
        int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
        if (serialToDateTime(serial, m_book.date1904, p)) {
            n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
            if (p.hour || p.minute || p.second || p.millisecond) {
                n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "T%02d:%02d:%02d", p.hour, p.minute, p.second);
                if (p.millisecond)
                    n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ".%03d", p.millisecond);
            }
        }
        m_x.raw(" office:value-type=\"date\" office:date-value=\"");
        m_x.raw(std::string_view(buf, static_cast<size_t>(n)));
        m_x.rawChar('"');
    }

    void writeDuration(double days)
    {
        const bool negative = days < 0;
        const double ms = std::round(std::fabs(days) * 86400000.0);
        const auto total = static_cast<long long>(ms);
        const long long hours = total / 3600000;
        const int minutes = static_cast<int>(total / 60000 % 60);
        const int seconds = static_cast<int>(total / 1000 % 60);
        const int millis = static_cast<int>(total % 1000);
        char buf[64];
        int n = std::snprintf(buf, sizeof buf, "%sPT%02lldH%02dM%02d", negative ? "-" : "", hours, minutes, seconds);
        if (millis)
            n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ".%03d", millis);
        n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "S");
        m_x.raw(" office:value-type=\"time\" office:time-value=\"");
        m_x.raw(std::string_view(buf, static_cast<size_t>(n)));
        m_x.rawChar('"');
    }

    void writeNumber(const Cell& cell)
    {
        const double v = cell.number;
        static const CellStyleRef kPlain;
        const CellStyleRef& ref = cell.style < m_refs.size() ? m_refs[cell.style] : kPlain;
        switch (ref.kind) {
        case NumberFormatKind::Date:
        case NumberFormatKind::DateTime: {
            DateTimeParts p;
            // Serial 60 is Excel's 1900-02-29, a day no calendar has: it stays a number.
            const bool fictitious = !m_book.date1904 && v >= 60 && v < 61;
            if (!fictitious && serialToDateTime(v, m_book.date1904, p)) {
                writeDate(v);
                return;
            }
            break;
        }
        case NumberFormatKind::Time:
        case NumberFormatKind::Duration:
            if (std::isfinite(v) && std::fabs(v) < 1e7) {
                writeDuration(v);
                return;
            }
            break;
        case NumberFormatKind::Percent:
            writeValueAttr(" office:value-type=\"percentage\"", v);
            return;
        case NumberFormatKind::Currency:
            writeValueAttr(" office:value-type=\"currency\"", v);
            if (ref.currency != 0 && m_styles) {
                m_x.raw(" office:currency=\"");
                m_x.raw(m_styles->currencyCode(ref.currency));
                m_x.rawChar('"');
            }
            return;
        default:
            break;
        }
        writeValueAttr(" office:value-type=\"float\"", v);
    }

    const Formula* formulaOf(uint32_t cellIndex)
    {
        const auto& formulas = m_sheet.formulas;
        while (m_formulaNext < formulas.size() && formulas[m_formulaNext].cell < cellIndex)
            ++m_formulaNext;
        if (m_formulaNext < formulas.size() && formulas[m_formulaNext].cell == cellIndex)
            return &formulas[m_formulaNext];
        return nullptr;
    }

    const Hyperlink* linkOf(uint32_t cellIndex)
    {
        while (m_linkNext < m_links.size() && m_links[m_linkNext].first < cellIndex)
            ++m_linkNext;
        if (m_linkNext < m_links.size() && m_links[m_linkNext].first == cellIndex)
            return &m_sheet.hyperlinks[m_links[m_linkNext].second];
        return nullptr;
    }

    void emitCell(uint32_t r, uint32_t col, const Cell* cell, uint32_t cellIndex, const Comment* comment, uint32_t count)
    {
        const ActiveMerge* m = m_active.empty() ? nullptr : mergeAt(r, col);
        const bool anchor = m && m->firstCol == col && m->firstRow == r;
        const bool covered = m && !anchor;
        const Formula* f = cell && cell->hasFormula() ? formulaOf(cellIndex) : nullptr;
        bool translated = false;
        if (f) {
            if (f->text < m_book.formulaTexts.size()) {
                translated = m_translator.translate(m_book.formulaTexts.get(f->text), m_sheetIndex, f->originRow,
                                                    f->originCol, cell->row, cell->col);
                if (!translated)
                    noteFormulaProblem(m_translator.problem());
            } else {
                noteFormulaProblem("the formula's text is missing");
            }
        }
        const bool errorFormula = cell && cell->type == CellType::Error && !translated && libreOfficeKnowsError(cell->error);

        char* p = m_x.room(kCellHeadRoom);
        p = covered ? putText(p, "<table:covered-table-cell") : putText(p, "<table:table-cell");
        if (cell) {
            const uint32_t style = autoStyleOf(cell->style);
            const uint32_t implied = m_rowDefault != kNone ? m_rowDefault
                                                           : (m_columnDefaults.empty() ? kNone : m_columnDefaults[col]);
            // LibreOffice recalculates a formula cell that names no style when it loads it, and
            // gives it the number format of its result's type. Outside styled rows and columns, a
            // formula cell names its style whenever that sets anything, the default font colour
            // included.
            const bool formulaNamesStyle = (translated || errorFormula) && implied == kNone
                                           && !(cell->style < m_refs.size() ? m_refs[cell->style].setsNothing : true);
            if (style != (implied == kNone ? 0 : implied) || formulaNamesStyle) {
                p = putStyleName(putText(p, " table:style-name=\""), style);
                *p++ = '"';
            }
        }
        p = putRepeat(p, count);
        if (anchor)
            p = putSpans(p, *m);
        m_x.commit(p);

        std::string_view paragraph; // the text shown, for text, booleans and errors
        bool textValue = false;
        const Hyperlink* link = nullptr;
        if (cell) {
            if (translated) {
                if (f->kind != FormulaKind::Normal) {
                    m_x.raw(" table:number-matrix-columns-spanned=\"");
                    m_x.rawInt(std::max<uint32_t>(1, f->cols));
                    m_x.raw("\" table:number-matrix-rows-spanned=\"");
                    m_x.rawInt(std::max<uint32_t>(1, f->rows));
                    m_x.rawChar('"');
                }
                m_x.raw(" table:formula=\"");
                m_x.rawEscaped(m_translator.text(), true);
                m_x.rawChar('"');
            }
            switch (cell->type) {
            case CellType::Number:
                writeNumber(*cell);
                break;
            case CellType::Text:
                m_x.raw(" office:value-type=\"string\"");
                if (translated)
                    m_x.raw(" calcext:value-type=\"string\"");
                paragraph = cell->text < m_book.strings.size() ? m_book.strings.get(cell->text) : std::string_view();
                textValue = true;
                link = linkOf(cellIndex);
                break;
            case CellType::Boolean:
                // Literals whole: their lengths are known when compiled.
                if (cell->boolean) {
                    m_x.raw(" office:value-type=\"boolean\" office:boolean-value=\"true\"");
                    paragraph = "TRUE";
                } else {
                    m_x.raw(" office:value-type=\"boolean\" office:boolean-value=\"false\"");
                    paragraph = "FALSE";
                }
                break;
            case CellType::Error: {
                const std::string_view text = errorText(cell->error);
                if (translated || errorFormula) {
                    if (errorFormula) {
                        m_x.raw(" table:formula=\"of:=");
                        m_x.rawEscaped(text, true);
                        m_x.rawChar('"');
                    }
                    m_x.raw(" office:value-type=\"float\" office:value=\"0\" calcext:value-type=\"error\"");
                } else {
                    m_x.raw(" office:value-type=\"string\"");
                }
                paragraph = text;
                textValue = true;
                break;
            }
            case CellType::Empty:
                break;
            }
        }
        if (!comment && !textValue && paragraph.empty()) {
            m_x.commit(putText(m_x.room(2), "/>"));
            return;
        }
        if (!comment && !link && !covered && plainLine(paragraph)) {
            // The common case in one piece.
            p = putText(m_x.room(paragraph.size() + 40), "><text:p>");
            p = putText(p, paragraph);
            m_x.commit(putText(p, "</text:p></table:table-cell>"));
            return;
        }
        m_x.rawChar('>');
        if (comment)
            writeAnnotation(*comment);
        if (textValue || !paragraph.empty())
            writeParagraphs(paragraph, link);
        m_x.raw(covered ? std::string_view("</table:covered-table-cell>") : std::string_view("</table:table-cell>"));
    }

    void noteFormulaProblem(const std::string& problem)
    {
        if (m_problems.formulas++ == 0)
            m_problems.firstFormulaProblem = problem;
    }

    void writeAnnotation(const Comment& c)
    {
        m_x.raw(c.visible ? "<office:annotation office:display=\"true\">" : "<office:annotation>");
        if (!c.author.empty()) {
            m_x.raw("<dc:creator>");
            m_x.rawEscaped(c.author, false);
            m_x.raw("</dc:creator>");
        }
        writeParagraphs(c.text, nullptr);
        m_x.raw("</office:annotation>");
    }

    void writeParagraphs(std::string_view text, const Hyperlink* link)
    {
        std::string href;
        if (link) {
            href = link->target;
            if (!link->location.empty())
                href += href.empty() ? internalHref(link->location) : "#" + link->location;
        }
        size_t start = 0;
        for (;;) {
            const size_t nl = text.find('\n', start);
            const std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
            m_x.raw("<text:p>");
            if (!href.empty()) {
                m_x.raw("<text:a xlink:href=\"");
                m_x.rawEscaped(href, true);
                m_x.raw("\" xlink:type=\"simple\">");
            }
            writeLine(line);
            if (!href.empty())
                m_x.raw("</text:a>");
            m_x.raw("</text:p>");
            if (nl == std::string_view::npos)
                break;
            start = nl + 1;
        }
    }

    // One line of text: runs of spaces as text:s, a lone carriage return as a line break,
    // everything else escaped. Tabs stay characters: LibreOffice drops text:tab in cells.
    void writeLine(std::string_view line)
    {
        size_t i = 0, plainStart = 0;
        const size_t n = line.size();
        const auto flushPlain = [&](size_t upTo) {
            if (upTo > plainStart)
                m_x.rawEscaped(line.substr(plainStart, upTo - plainStart), false);
        };
        while (i < n) {
            const char c = line[i];
            if (c == ' ') {
                size_t j = i;
                while (j < n && line[j] == ' ')
                    ++j;
                const size_t run = j - i;
                const bool atStart = i == 0;
                const bool atEnd = j == n;
                if (run == 1 && !atStart && !atEnd) {
                    i = j;
                    continue;
                }
                flushPlain(i);
                size_t spaces = run;
                if (!atStart) {
                    m_x.rawChar(' ');
                    --spaces;
                }
                if (spaces == 1) {
                    m_x.raw("<text:s/>");
                } else if (spaces > 1) {
                    m_x.raw("<text:s text:c=\"");
                    m_x.rawInt(static_cast<int64_t>(spaces));
                    m_x.raw("\"/>");
                }
                i = plainStart = j;
            } else if (c == '\r') {
                flushPlain(i);
                if (i + 1 < n)
                    m_x.raw("<text:line-break/>");
                i = plainStart = i + 1;
            } else {
                ++i;
            }
        }
        flushPlain(n);
    }

    void prepareComments()
    {
        const auto& comments = m_sheet.comments;
        m_comments.clear();
        for (uint32_t i = 0; i < comments.size(); ++i) {
            if (comments[i].row < kMaxRows && comments[i].col < kMaxColumns)
                m_comments.push_back(i);
        }
        std::stable_sort(m_comments.begin(), m_comments.end(), [&](uint32_t a, uint32_t b) {
            return comments[a].row != comments[b].row ? comments[a].row < comments[b].row : comments[a].col < comments[b].col;
        });
        // One comment per cell: the first.
        m_comments.erase(std::unique(m_comments.begin(), m_comments.end(),
                                     [&](uint32_t a, uint32_t b) {
                                         return comments[a].row == comments[b].row && comments[a].col == comments[b].col;
                                     }),
                         m_comments.end());
    }

    // The text cells that carry a hyperlink, by cell index.
    void prepareLinks()
    {
        const auto& cells = m_sheet.cells;
        for (uint32_t k = 0; k < m_sheet.hyperlinks.size(); ++k) {
            const CellRange& range = m_sheet.hyperlinks[k].range;
            const Hyperlink& h = m_sheet.hyperlinks[k];
            if (h.target.empty() && h.location.empty())
                continue;
            auto it = std::lower_bound(cells.begin(), cells.end(), range, [](const Cell& c, const CellRange& rg) {
                return c.row != rg.firstRow ? c.row < rg.firstRow : c.col < rg.firstCol;
            });
            bool any = false;
            for (; it != cells.end() && it->row <= range.lastRow; ++it) {
                if (it->col < range.firstCol || it->col > range.lastCol)
                    continue;
                if (it->type == CellType::Text) {
                    m_links.emplace_back(static_cast<uint32_t>(it - cells.begin()), k);
                    any = true;
                }
            }
            if (!any)
                ++m_problems.hyperlinks;
        }
        std::stable_sort(m_links.begin(), m_links.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

public:
    const OdsStyles* m_styles = nullptr;

private:
    XmlWriter& m_x;
    const Sheet& m_sheet;
    const Workbook& m_book;
    const std::vector<CellStyleRef>& m_refs;
    FormulaTranslator& m_translator;
    uint32_t m_sheetIndex;
    ContentProblems& m_problems;

    std::vector<uint32_t> m_columnDefaults; // per column: its default cell style or kNone, when any has one
    uint32_t m_rowDefault = kNone;
    bool m_anyTall = false; // whether any style needs its row fitted to it
    std::vector<ActiveMerge> m_merges;
    std::vector<ActiveMerge> m_active; // ranges over the current row, by first column
    size_t m_mergeCursor = 0;
    std::vector<uint32_t> m_comments; // indexes into Sheet::comments, by position
    size_t m_commentNext = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_links; // (cell index, hyperlink index)
    size_t m_linkNext = 0;
    size_t m_formulaNext = 0;
};

void writeName(XmlWriter& xml, const DefinedName& name, FormulaTranslator& translator, ContentProblems& problems)
{
    if (name.builtIn || name.name.rfind("_xlfn.", 0) == 0 || name.name.rfind("_xlnm.", 0) == 0)
        return;
    const TranslatedName t = translator.translateName(name);
    if (!t.ok) {
        if (problems.names++ == 0)
            problems.firstNameProblem = t.problem;
        return;
    }
    if (t.isRange) {
        xml.start("table:named-range");
        xml.attr("table:name", name.name);
        xml.attr("table:base-cell-address", t.baseCell);
        xml.attr("table:cell-range-address", t.expression);
    } else {
        xml.start("table:named-expression");
        xml.attr("table:name", name.name);
        xml.attr("table:base-cell-address", t.baseCell);
        xml.attr("table:expression", "of:=" + t.expression);
    }
    xml.end();
}

} // namespace

void writeNamespaces(XmlWriter& xml)
{
    xml.attr("xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0");
    xml.attr("xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0");
    xml.attr("xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0");
    xml.attr("xmlns:table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0");
    xml.attr("xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
    xml.attr("xmlns:xlink", "http://www.w3.org/1999/xlink");
    xml.attr("xmlns:dc", "http://purl.org/dc/elements/1.1/");
    xml.attr("xmlns:meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0");
    xml.attr("xmlns:number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");
    xml.attr("xmlns:svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0");
    xml.attr("xmlns:of", "urn:oasis:names:tc:opendocument:xmlns:of:1.2");
    xml.attr("xmlns:calcext", "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0");
    xml.attr("office:version", "1.3");
}

OdsContent::OdsContent(const OdsDocument& document) : m_document(document) {}

void OdsContent::prepare()
{
    std::unordered_map<const Workbook*, std::vector<bool>> used;
    std::vector<const Workbook*> order;
    for (const OdsSheet& s : m_document.sheets) {
        if (!s.book || s.sheetIndex >= s.book->sheets.size())
            continue;
        const Workbook& book = *s.book;
        auto [it, inserted] = used.try_emplace(&book);
        if (inserted) {
            order.push_back(&book);
            it->second.assign(book.styles.cellStyles.size(), false);
            if (!it->second.empty())
                it->second[0] = true;
        }
        auto& marks = it->second;
        const auto mark = [&](uint32_t style) {
            if (style < marks.size())
                marks[style] = true;
        };
        const Sheet& sheet = book.sheets[s.sheetIndex];
        uint32_t last = kNone;
        for (const Cell& c : sheet.cells) {
            if (c.style != last) {
                mark(c.style);
                last = c.style;
            }
        }
        for (const ColumnInfo& c : sheet.columns)
            if (c.hasStyle)
                mark(c.style);
        for (const RowInfo& r : sheet.rows)
            if (r.hasStyle)
                mark(r.style);
    }
    Font defaultFont;
    if (!order.empty() && !order.front()->styles.fonts.empty())
        defaultFont = order.front()->styles.fonts.front();
    m_styles.setDefaultFont(defaultFont);
    for (const Workbook* book : order)
        m_styles.addBook(*book, used[book]);

    m_plans.clear();
    for (const OdsSheet& s : m_document.sheets) {
        SheetPlan plan;
        const Sheet* sheet = s.book && s.sheetIndex < s.book->sheets.size() ? &s.book->sheets[s.sheetIndex] : nullptr;
        if (sheet) {
            plan.defaultColumn = m_styles.columnStyle(sheet->defaultColWidthPt);
            plan.defaultRow = m_styles.rowStyle(sheet->defaultRowHeightPt, true);
            plan.defaultFitRow = m_styles.rowStyle(sheet->defaultRowHeightPt, false);
            plan.columnStyles.reserve(sheet->columns.size());
            for (const ColumnInfo& c : sheet->columns)
                plan.columnStyles.push_back(c.widthPt < 0 ? plan.defaultColumn : m_styles.columnStyle(c.widthPt));
            // A row whose height the workbook stores shows at that height (Excel does not fit rows
            // to their content when it opens a workbook): the height is fixed. Rows without one
            // fit their content, as Excel's default rows do.
            plan.rowStyles.reserve(sheet->rows.size());
            for (const RowInfo& r : sheet->rows)
                plan.rowStyles.push_back(r.heightPt < 0 ? plan.defaultRow : m_styles.rowStyle(r.heightPt, true));
            plan.tableStyle = m_styles.tableStyle(sheet->visibility == SheetVisibility::Visible, sheet->rightToLeft,
                                                  sheet->tabColor);
        } else {
            plan.defaultColumn = m_styles.columnStyle(48);
            plan.defaultRow = m_styles.rowStyle(15, true);
            plan.defaultFitRow = plan.defaultRow;
            plan.tableStyle = m_styles.tableStyle(true, false, std::string());
        }
        m_plans.push_back(std::move(plan));
    }
}

void OdsContent::write(XmlWriter& xml, ContentProblems& problems)
{
    xml.declaration();
    xml.start("office:document-content");
    writeNamespaces(xml);
    xml.start("office:scripts");
    xml.end();
    m_styles.writeFontFaces(xml);
    xml.start("office:automatic-styles");
    m_styles.writeAutomaticStyles(xml);
    xml.end();
    xml.start("office:body");
    xml.start("office:spreadsheet");

    const Workbook* firstBook = nullptr;
    for (const OdsSheet& s : m_document.sheets) {
        if (s.book) {
            firstBook = s.book.get();
            break;
        }
    }
    // Calculate as the workbook did: comparisons without regard to case, wildcards in criteria.
    xml.start("table:calculation-settings");
    for (const CalculationSetting& setting : kCalculationSettings)
        xml.attr(setting.attribute, setting.value);
    if (firstBook && firstBook->date1904) {
        xml.start("table:null-date");
        xml.attr("table:date-value", "1904-01-01");
        xml.end();
    }
    xml.end();

    // The names the document gives each pasted worksheet, for references between sheets.
    std::unordered_map<const Workbook*, std::vector<std::string>> documentNames;
    for (const OdsSheet& s : m_document.sheets) {
        if (!s.book || s.sheetIndex >= s.book->sheets.size())
            continue;
        auto [it, inserted] = documentNames.try_emplace(s.book.get());
        if (inserted) {
            for (const Sheet& sh : s.book->sheets)
                it->second.push_back(sh.name);
        }
        it->second[s.sheetIndex] = s.name;
    }
    // One translator per workbook: it indexes sheets, names and tables once.
    std::unordered_map<const Workbook*, std::unique_ptr<FormulaTranslator>> translators;
    const auto translatorFor = [&](const Workbook* book) -> FormulaTranslator& {
        auto& t = translators[book];
        if (!t)
            t = std::make_unique<FormulaTranslator>(*book, &documentNames[book]);
        return *t;
    };

    for (size_t i = 0; i < m_document.sheets.size(); ++i) {
        const OdsSheet& s = m_document.sheets[i];
        const SheetPlan& plan = m_plans[i];
        xml.start("table:table");
        xml.attr("table:name", s.name);
        xml.attr("table:style-name", "ta" + std::to_string(plan.tableStyle));
        xml.closeStartTag();
        const Workbook* book = s.book.get();
        if (!book || s.sheetIndex >= book->sheets.size()) {
            xml.raw("<table:table-column table:style-name=\"co");
            xml.rawInt(plan.defaultColumn);
            xml.raw("\" table:number-columns-repeated=\"16384\" table:default-cell-style-name=\"Default\"/>");
            xml.raw("<table:table-row table:style-name=\"ro");
            xml.rawInt(plan.defaultRow);
            xml.raw("\" table:number-rows-repeated=\"1048576\"><table:table-cell/></table:table-row>");
            xml.end();
            continue;
        }
        FormulaTranslator& translator = translatorFor(book);
        const std::vector<CellStyleRef>* refs = m_styles.bookStyles(book);
        static const std::vector<CellStyleRef> kNoRefs;
        SheetWriter writer(xml, book->sheets[s.sheetIndex], *book, refs ? *refs : kNoRefs, translator, s.sheetIndex, problems);
        writer.m_styles = &m_styles;
        writer.writeColumns(plan.columnStyles, plan.defaultColumn);
        writer.writeRows(plan.rowStyles, plan.defaultRow, plan.defaultFitRow);

        bool anyLocal = false;
        for (const DefinedName& n : book->names)
            anyLocal = anyLocal || n.sheet == static_cast<int32_t>(s.sheetIndex);
        if (anyLocal) {
            xml.start("table:named-expressions");
            for (const DefinedName& n : book->names) {
                if (n.sheet == static_cast<int32_t>(s.sheetIndex))
                    writeName(xml, n, translator, problems);
            }
            xml.end();
        }
        xml.end();
    }

    // Workbook-wide names, once per name.
    std::unordered_set<std::string> seen;
    bool open = false;
    std::unordered_set<const Workbook*> booksDone;
    for (const OdsSheet& s : m_document.sheets) {
        if (!s.book || !booksDone.insert(s.book.get()).second)
            continue;
        FormulaTranslator& translator = translatorFor(s.book.get());
        for (const DefinedName& n : s.book->names) {
            if (n.sheet >= 0 || !seen.insert(n.name).second)
                continue;
            if (!open) {
                xml.start("table:named-expressions");
                open = true;
            }
            writeName(xml, n, translator, problems);
        }
    }
    if (open)
        xml.end();

    xml.end(); // office:spreadsheet
    xml.end(); // office:body
    xml.end(); // office:document-content
}

} // namespace cw
