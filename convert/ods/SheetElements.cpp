/*
 * Writes the content.xml markup of one sheet's columns, rows and cells for an OpenDocument
 * spreadsheet. A caller creates one SheetElements per sheet, calls columns() first, and then, for
 * each row, startRow, the cell-writing methods and endRow. Cells must be passed in ascending cell
 * index, because formulaOf and linkOf step through sorted lists with cursors that never go back.
 * columns() and startRow record the column and row default styles. cellStyle then uses them to
 * leave out style names the defaults already imply. Per-cell hot markup is written through Piece,
 * which reserves room in the XmlWriter once and commits it when it goes out of scope.
 */
#include "convert/ods/SheetElements.h"

#include "convert/formula/FormulaTranslator.h"
#include "convert/model/NumberFormat.h"
#include "convert/ods/SheetOutline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cw {

namespace {

// These seven codes are written as an error formula so they recalculate to the same error. Any
// other code is written as plain string text instead.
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
    // Examples: "a b" is plain, while " a", "a ", "a  b", "a&b" and any text with a tab or newline
    // are not, and they take the slower paragraphs() path.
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

// "Sheet2!A1" as a link into the document: "#Sheet2.A1".
std::string internalHref(std::string_view location)
{
    // Uses the last '!', so the address part never holds one. Worked example: "'My ''Q'''!A1"
    // becomes "#My 'Q'.A1". Text without any '!' just gets "#" in front.
    std::string loc(location);
    const size_t bang = loc.rfind('!');
    if (bang != std::string::npos) {
        std::string sheet = loc.substr(0, bang);
        // A quoted sheet name loses its outer quotes, and each doubled quote inside it is reduced
        // to one.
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

// The markup of one element's hot part, appended in one reservation of the output: bound is the
// sum of the largest sizes of the pieces the element may write.
class Piece {
public:
    // room(bound) hands out a raw write pointer. Every write through this Piece advances it
    // without checking bounds, so bound must cover the worst case of all writes together.
    Piece(XmlWriter& xml, size_t bound) : m_x(xml), m_p(xml.room(bound)) {}
    // Commits only up to the final pointer. Nothing else may write to the XmlWriter while a Piece
    // is alive, or the two outputs would overlap.
    ~Piece() { m_x.commit(m_p); }
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;

    void text(std::string_view t) { m_p = putText(m_p, t); }
    void integer(int64_t value) { m_p = putInt(m_p, value); }
    void number(double value) { m_p = putNumber(m_p, value); }
    void ch(char c) { *m_p++ = c; }

private:
    XmlWriter& m_x;
    char* m_p;
};

// Lets the bounds below be written with the literal text itself, so they stay right if a literal
// changes.
constexpr size_t literalSize(std::string_view text)
{
    return text.size();
}

// The largest start of a cell element: its name, style, repeat count and spans.
constexpr size_t kCellHeadBound = literalSize("<table:covered-table-cell")
                                  + literalSize(" table:style-name=\"ce\"") + kMaxIntText
                                  + literalSize(" table:number-columns-repeated=\"\"") + kMaxIntText
                                  + literalSize(" table:number-columns-spanned=\"\" table:number-rows-spanned=\"\"")
                                  + 2 * kMaxIntText;
// The largest number value after its type attribute.
constexpr size_t kValueBound = literalSize(" office:value=\"\"") + kMaxNumberText;
// The markup around a plain paragraph that ends its cell.
constexpr size_t kParagraphBound = literalSize("><text:p></text:p></table:table-cell>");

} // namespace

SheetElements::SheetElements(XmlWriter& xml, const Sheet& sheet, const Workbook& book,
                             const std::vector<CellStyleRef>& refs, const OdsStyles& styles,
                             FormulaTranslator& translator, uint32_t sheetIndex, ContentProblems& problems)
    : m_x(xml), m_sheet(sheet), m_book(book), m_refs(refs), m_styles(styles), m_translator(translator),
      m_sheetIndex(sheetIndex), m_problems(problems)
{
    // Records whether any cell style referenced by this sheet is marked tall.
    for (const CellStyleRef& ref : m_refs)
        m_anyTall = m_anyTall || ref.tall;
    // Built once up front so that linkOf can then walk the links alongside the cells.
    prepareLinks();
}

uint32_t SheetElements::rowBreakStyle(uint32_t style) const
{
    return m_styles.rowBreakStyle(style);
}

void SheetElements::columns(const std::vector<uint32_t>& styles, uint32_t defaultStyle, ShapeNesting* nesting)
{
    // A run of adjacent columns that share width style, visibility and default cell style, so they
    // can be written as one repeated element.
    struct Run {
        uint32_t first, last, style;
        bool hidden;
        uint32_t cellStyle; // kNone: none given
    };
    std::vector<Run> runs;
    uint32_t cursor = 0;
    // Joins a range onto the previous run only if it is contiguous and every attribute is equal.
    // Otherwise it starts a new run.
    const auto add = [&](uint32_t first, uint32_t last, uint32_t style, bool hidden, uint32_t cellStyle) {
        if (!runs.empty() && runs.back().last + 1 == first && runs.back().style == style
            && runs.back().hidden == hidden && runs.back().cellStyle == cellStyle)
            runs.back().last = last;
        else
            runs.push_back({first, last, style, hidden, cellStyle});
    };
    // Entries are clipped to start at the cursor, so overlaps never write a column twice. An entry
    // that falls entirely before the cursor, or beyond the column limit, is skipped.
    for (size_t i = 0; i < m_sheet.columns.size(); ++i) {
        const ColumnInfo& c = m_sheet.columns[i];
        uint32_t first = std::max(c.first, cursor);
        const uint32_t last = std::min(c.last, kMaxColumns - 1);
        if (first > last || first >= kMaxColumns)
            continue;
        // Gaps between described columns are filled with the default style, so the element count
        // covers every column from 0 up to the limit.
        if (first > cursor)
            add(cursor, first - 1, defaultStyle, false, kNone);
        const uint32_t cellStyle = c.hasStyle ? autoStyleOf(c.style) : kNone;
        add(first, last, i < styles.size() ? styles[i] : defaultStyle, c.hidden, cellStyle);
        if (c.hasStyle) {
            // The per-column defaults table is only allocated once some column has a style. While
            // it is empty, cellStyle treats every column as having no default.
            if (m_columnDefaults.empty())
                m_columnDefaults.assign(kMaxColumns, kNone);
            std::fill(m_columnDefaults.begin() + first, m_columnDefaults.begin() + last + 1, cellStyle);
        }
        cursor = last + 1;
    }
    if (cursor < kMaxColumns)
        add(cursor, kMaxColumns - 1, defaultStyle, false, kNone);
    const std::vector<uint32_t>& breaks = m_sheet.page.columnBreaks;
    size_t breakNext = 0;
    // Worked example: a run covering columns 0–9 with a break at 3 is written as 0–2, then 3 on
    // its own with the break style, then 4–9.
    for (const Run& r : runs) {
        // A run splits where a group or the print titles open or close, and at page breaks.
        for (uint32_t first = r.first; first <= r.last;) {
            uint32_t last = r.last;
            if (nesting) {
                // Limits the piece to end just before the next group or print-title boundary, so
                // that SheetOutline can open or close its elements between column elements.
                nesting->at(first);
                last = std::min(last, nesting->nextEvent() - 1);
            }
            uint32_t style = r.style;
            // The break cursor only moves forward, so breaks must be sorted ascending and each one
            // is consulted once across all runs.
            while (breakNext < breaks.size() && breaks[breakNext] < first)
                ++breakNext;
            if (breakNext < breaks.size() && breaks[breakNext] == first) {
                style = m_styles.columnBreakStyle(style);
                last = first;
            } else if (breakNext < breaks.size() && breaks[breakNext] <= last) {
                last = breaks[breakNext] - 1;
            }
            column(style, last - first + 1, r.hidden, r.cellStyle);
            first = last + 1;
        }
    }
    if (nesting)
        nesting->finish();
}

void SheetElements::column(uint32_t style, uint32_t count, bool hidden, uint32_t cellStyle)
{
    m_x.raw("<table:table-column table:style-name=\"co");
    m_x.rawInt(style);
    m_x.rawChar('"');
    if (count > 1) {
        m_x.raw(" table:number-columns-repeated=\"");
        m_x.rawInt(count);
        m_x.rawChar('"');
    }
    if (hidden)
        m_x.raw(" table:visibility=\"collapse\"");
    m_x.raw(" table:default-cell-style-name=\"");
    // A column without its own style still names "Default" explicitly.
    styleName(cellStyle == kNone ? 0 : cellStyle);
    m_x.raw("\"/>");
}

void SheetElements::startRow(uint32_t style, uint32_t count, const RowInfo* info)
{
    m_x.raw("<table:table-row table:style-name=\"ro");
    m_x.rawInt(style);
    m_x.rawChar('"');
    if (count > 1) {
        m_x.raw(" table:number-rows-repeated=\"");
        m_x.rawInt(count);
        m_x.rawChar('"');
    }
    // A hidden row is marked "filter" if an autofilter hides it and "collapse" otherwise, so
    // LibreOffice can tell rows hidden by a filter apart from rows hidden by hand.
    if (info && info->hidden)
        m_x.raw(rowFiltered(m_sheet, info->row) ? " table:visibility=\"filter\"" : " table:visibility=\"collapse\"");
    if (info && info->hasStyle) {
        m_x.raw(" table:default-cell-style-name=\"");
        styleName(autoStyleOf(info->style));
        m_x.rawChar('"');
    }
    m_x.rawChar('>');
    // Remembered for cellStyle, so that cells in this row can leave out a style name that equals
    // the row default.
    m_rowDefault = info && info->hasStyle ? autoStyleOf(info->style) : kNone;
}

void SheetElements::endRow()
{
    m_x.raw("</table:table-row>");
    // Rows are the points at which buffered output may be flushed. A Piece must never be open
    // across this call.
    m_x.maybeFlush();
    // Cleared so that cells written outside a row fall back to column defaults.
    m_rowDefault = kNone;
}

void SheetElements::emptyRowCell(bool styledRow)
{
    // A styled row gets one cell repeated across the full column count. A plain row gets a single
    // empty cell.
    m_x.raw(styledRow ? "<table:table-cell table:number-columns-repeated=\"16384\"/>" : "<table:table-cell/>");
}

void SheetElements::emptyCells(uint32_t count)
{
    m_x.raw("<table:table-cell");
    // Empty cells still carry the current validation. Covered cells, below, never do.
    validationName();
    repeat(count);
    m_x.raw("/>");
}

void SheetElements::coveredCells(uint32_t count)
{
    m_x.raw("<table:covered-table-cell");
    repeat(count);
    m_x.raw("/>");
}

void SheetElements::emptyAnchor(const ActiveMerge& m)
{
    m_x.raw("<table:table-cell");
    validationName();
    spans(m);
    m_x.raw("/>");
}

// "Default" or "ce<n>".
inline void SheetElements::styleName(uint32_t autoStyle)
{
    if (autoStyle == 0) {
        m_x.raw("Default");
        return;
    }
    m_x.raw("ce");
    m_x.rawInt(autoStyle);
}

inline void SheetElements::validationName()
{
    if (m_validation == kNone)
        return;
    m_x.raw(" table:content-validation-name=\"val");
    // Validation names are numbered per document. This sheet's local index is offset by the number
    // of its first validation, as returned by writeContentValidations.
    m_x.rawInt(static_cast<int64_t>(m_firstValidation) + m_validation);
    m_x.rawChar('"');
}

inline void SheetElements::repeat(uint32_t count)
{
    if (count > 1) {
        m_x.raw(" table:number-columns-repeated=\"");
        m_x.rawInt(count);
        m_x.rawChar('"');
    }
}

inline void SheetElements::spans(const ActiveMerge& m)
{
    m_x.raw(" table:number-columns-spanned=\"");
    m_x.rawInt(m.lastCol - m.firstCol + 1);
    m_x.raw("\" table:number-rows-spanned=\"");
    m_x.rawInt(m.lastRow - m.firstRow + 1);
    m_x.rawChar('"');
}

void SheetElements::cell(const CellRun& run)
{
    const ActiveMerge* m = run.merge;
    // A merge's top-left cell is the anchor that carries the spans. Any other cell inside the
    // merge becomes a covered cell.
    const bool anchor = m && m->firstCol == run.col && m->firstRow == run.row;
    const bool covered = m && !anchor;
    const Cell* cell = run.cell;
    const Formula* f = nullptr;
    // translateFormula runs before the style is chosen, because whether the cell is a formula cell
    // affects cellStyle.
    const bool translated = cell && cell->hasFormula() && translateFormula(*cell, run.cellIndex, f);
    // An error cell with no usable formula, holding an error LibreOffice knows, is given a formula
    // of its own that yields the same error.
    const bool errorFormula = cell && cell->type == CellType::Error && !translated && libreOfficeKnowsError(cell->error);

    {
        Piece head(m_x, kCellHeadBound);
        head.text(covered ? std::string_view("<table:covered-table-cell") : std::string_view("<table:table-cell"));
        if (cell) {
            const uint32_t style = cellStyle(*cell, run.col, translated || errorFormula);
            // kNone means that the row or column default already gives this style. A value of 0
            // means the default style must be named explicitly.
            if (style != kNone) {
                head.text(" table:style-name=\"");
                if (style == 0) {
                    head.text("Default");
                } else {
                    head.text("ce");
                    head.integer(style);
                }
                head.ch('"');
            }
        }
        if (run.count > 1) {
            head.text(" table:number-columns-repeated=\"");
            head.integer(run.count);
            head.ch('"');
        }
        if (anchor) {
            head.text(" table:number-columns-spanned=\"");
            head.integer(m->lastCol - m->firstCol + 1);
            head.text("\" table:number-rows-spanned=\"");
            head.integer(m->lastRow - m->firstRow + 1);
            head.ch('"');
        }
    }
    // Covered cells never take a validation name. Anchors and ordinary cells do.
    if (!covered)
        validationName();

    std::string_view paragraph; // the text shown, for text, booleans and errors
    bool textValue = false;
    const Hyperlink* link = nullptr;
    if (cell) {
        if (translated)
            formulaAttributes(*f);
        value(*cell, translated, errorFormula, run.cellIndex, paragraph, textValue, link);
    }
    const Comment* comment = run.comment;
    const std::vector<TextRun>* rich = nullptr;
    // Rich runs are looked up only for plain text cells that have no formula and no link, and only
    // when the sheet or book could hold any.
    if ((m_shiftedFonts || !m_book.richTexts.empty()) && cell && cell->type == CellType::Text && !translated && !link)
        rich = richRuns(*cell);
    // Nothing to put inside the cell, so the start tag is closed as an empty element. An empty
    // text value still gets a paragraph, because textValue is set.
    if (!comment && !run.drawings && !textValue && paragraph.empty()) {
        m_x.raw("/>");
        return;
    }
    // The fast path needs no comment, drawing, link, covered element or rich runs, and text that
    // plainLine accepts. The whole tail then goes into one reservation.
    if (!comment && !run.drawings && !link && !covered && !rich && plainLine(paragraph)) {
        // The common case: the text as it is.
        Piece p(m_x, paragraph.size() + kParagraphBound);
        p.text("><text:p>");
        p.text(paragraph);
        p.text("</text:p></table:table-cell>");
        return;
    }
    m_x.rawChar('>');
    if (comment)
        annotation(*comment);
    if (rich)
        richParagraphs(*rich);
    else if (textValue || !paragraph.empty())
        paragraphs(paragraph, link);
    // Drawings are only written when a drawing writer is attached, even if the run lists some.
    if (run.drawings && m_drawings)
        m_drawings->writeAnchored(m_x, m_documentSheet, *run.drawings);
    m_x.raw(covered ? std::string_view("</table:covered-table-cell>") : std::string_view("</table:table-cell>"));
}

const std::vector<CellAnchors>& SheetElements::drawingAnchors() const
{
    // Returning a static empty list keeps the reference valid when the sheet has no drawings.
    static const std::vector<CellAnchors> kNoAnchors;
    return m_drawings ? m_drawings->anchors(m_documentSheet) : kNoAnchors;
}

inline bool SheetElements::translateFormula(const Cell& cell, uint32_t cellIndex, const Formula*& formula)
{
    formula = formulaOf(cellIndex);
    if (!formula)
        return false;
    // An out-of-range text index is recorded as a problem, and the cell then falls back to its
    // cached value.
    if (formula->text >= m_book.formulaTexts.size()) {
        noteFormulaProblem("the formula's text is missing");
        return false;
    }
    const bool translated = m_translator.translate(m_book.formulaTexts.get(formula->text), m_sheetIndex,
                                                   formula->originRow, formula->originCol, cell.row, cell.col);
    if (!translated)
        noteFormulaProblem(m_translator.problem());
    return translated;
}

// The style the cell names, or kNone when the row's or column's default gives it.
inline uint32_t SheetElements::cellStyle(const Cell& cell, uint32_t col, bool formulaCell) const
{
    const uint32_t style = autoStyleOf(cell.style);
    // The row default takes precedence over the column default. The column table is only consulted
    // when no row default is active.
    const uint32_t implied = m_rowDefault != kNone ? m_rowDefault
                                                      : (m_columnDefaults.empty() ? kNone : m_columnDefaults[col]);
    // LibreOffice recalculates a formula cell that names no style when it loads it, and gives it
    // the number format of its result's type. Outside styled rows and columns, a formula cell names
    // its style whenever that sets anything, the default font colour included.
    const bool formulaNamesStyle = formulaCell && implied == kNone
                                   && !(cell.style < m_refs.size() ? m_refs[cell.style].setsNothing : true);
    // Worked example: with a row default of ce5, a cell styled ce5 returns kNone, and a cell with
    // style 0 returns 0, so "Default" is written. With no default at all, style 0 returns kNone
    // unless formulaNamesStyle applies.
    return style != (implied == kNone ? 0 : implied) || formulaNamesStyle ? style : kNone;
}

inline void SheetElements::formulaAttributes(const Formula& f)
{
    // Array and other non-normal formulas carry their matrix size, at least 1×1 even if the model
    // holds 0.
    if (f.kind != FormulaKind::Normal) {
        m_x.raw(" table:number-matrix-columns-spanned=\"");
        m_x.rawInt(std::max<uint32_t>(1, f.cols));
        m_x.raw("\" table:number-matrix-rows-spanned=\"");
        m_x.rawInt(std::max<uint32_t>(1, f.rows));
        m_x.rawChar('"');
    }
    m_x.raw(" table:formula=\"");
    // The translated text is taken from the translator's current state, so this must follow the
    // translate call made for this cell with no other call in between.
    m_x.rawEscaped(m_translator.text(), true);
    m_x.rawChar('"');
}

// The value attributes; paragraph: the text the cell shows, for text, booleans and errors.
inline void SheetElements::value(const Cell& cell, bool translated, bool errorFormula, uint32_t cellIndex,
                          std::string_view& paragraph, bool& textValue, const Hyperlink*& link)
{
    switch (cell.type) {
    case CellType::Number:
        number(cell);
        break;
    case CellType::Text:
        m_x.raw(" office:value-type=\"string\"");
        if (translated)
            m_x.raw(" calcext:value-type=\"string\"");
        // An out-of-range string index gives an empty paragraph, but the cell is still written as
        // a string.
        paragraph = cell.text < m_book.strings.size() ? m_book.strings.get(cell.text) : std::string_view();
        textValue = true;
        link = linkOf(cellIndex);
        break;
    case CellType::Boolean:
        if (cell.boolean) {
            m_x.raw(" office:value-type=\"boolean\" office:boolean-value=\"true\"");
            paragraph = "TRUE";
        } else {
            m_x.raw(" office:value-type=\"boolean\" office:boolean-value=\"false\"");
            paragraph = "FALSE";
        }
        break;
    case CellType::Error: {
        const std::string_view text = errorText(cell.error);
        // Error results are written as float 0 marked as an error, with the error text as the
        // shown paragraph. An error without any formula stays a string.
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

// The value type's attribute text is given whole: " office:value-type=\"float\"".
inline void SheetElements::valueAttribute(std::string_view typeAttribute, double value)
{
    Piece p(m_x, typeAttribute.size() + kValueBound);
    p.text(typeAttribute);
    p.text(" office:value=\"");
    p.number(value);
    p.ch('"');
}

inline void SheetElements::number(const Cell& cell)
{
    const double v = cell.number;
    static const CellStyleRef kPlain;
    // A style index past the reference list is treated as a default reference, so the number is
    // written as a plain float.
    const CellStyleRef& ref = cell.style < m_refs.size() ? m_refs[cell.style] : kPlain;
    switch (ref.kind) {
    case NumberFormatKind::Date:
    case NumberFormatKind::DateTime: {
        DateTimeParts p;
        // Serial 60 is Excel's 1900-02-29, a day no calendar has: it stays a number.
        const bool fictitious = !m_book.date1904 && v >= 60 && v < 61;
        // A date whose serial cannot be converted falls through to a plain float instead of a
        // date.
        if (!fictitious && serialToDateTime(v, m_book.date1904, p)) {
            date(v);
            return;
        }
        break;
    }
    case NumberFormatKind::Time:
    case NumberFormatKind::Duration:
        // Durations are only written for finite values below 1e7 days in magnitude. Anything else
        // becomes a float, which keeps the millisecond count within range.
        if (std::isfinite(v) && std::fabs(v) < 1e7) {
            duration(v);
            return;
        }
        break;
    case NumberFormatKind::Percent:
        valueAttribute(" office:value-type=\"percentage\"", v);
        return;
    case NumberFormatKind::Currency:
        valueAttribute(" office:value-type=\"currency\"", v);
        // A currency index of 0 writes no currency code. The value type is still currency.
        if (ref.currency != 0) {
            m_x.raw(" office:currency=\"");
            m_x.raw(m_styles.currencyCode(ref.currency));
            m_x.rawChar('"');
        }
        return;
    default:
        break;
    }
    valueAttribute(" office:value-type=\"float\"", v);
}

inline void SheetElements::date(double serial)
{
    DateTimeParts p;
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    if (serialToDateTime(serial, m_book.date1904, p)) {
        n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
        // The time part is only added when some component is nonzero, and milliseconds only when
        // they are nonzero. A serial with a fraction of .5 gets T12:00:00.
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

void SheetElements::duration(double days)
{
    const bool negative = days < 0;
    // Works on the rounded absolute millisecond count, with the sign written in front. Worked
    // example: -1.5 days gives 129600000 ms, which becomes "-PT36H00M00S". Hours are not wrapped
    // at 24.
    const double ms = std::round(std::fabs(days) * 86400000.0);
    const auto total = static_cast<long long>(ms);
    const long long hours = total / 3600000;
    const int minutes = static_cast<int>(total / 60000 % 60);
    const int seconds = static_cast<int>(total / 1000 % 60);
    const int millis = static_cast<int>(total % 1000);
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%sPT%02lldH%02dM%02d", negative ? "-" : "", hours, minutes, seconds);
    // Worked example: 1500 ms gives "PT00H00M01.500S". A whole number of seconds gets no fraction.
    if (millis)
        n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ".%03d", millis);
    n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "S");
    m_x.raw(" office:value-type=\"time\" office:time-value=\"");
    m_x.raw(std::string_view(buf, static_cast<size_t>(n)));
    m_x.rawChar('"');
}

inline const Formula* SheetElements::formulaOf(uint32_t cellIndex)
{
    const auto& formulas = m_sheet.formulas;
    // The cursor persists across calls, so formulas must be sorted by cell index and looked up in
    // ascending order. An earlier index asked for later is never found.
    while (m_formulaNext < formulas.size() && formulas[m_formulaNext].cell < cellIndex)
        ++m_formulaNext;
    if (m_formulaNext < formulas.size() && formulas[m_formulaNext].cell == cellIndex)
        return &formulas[m_formulaNext];
    return nullptr;
}

inline const Hyperlink* SheetElements::linkOf(uint32_t cellIndex)
{
    // Works the same way as formulaOf. m_links pairs a cell index with a hyperlink index and is
    // sorted by cell index in prepareLinks.
    while (m_linkNext < m_links.size() && m_links[m_linkNext].first < cellIndex)
        ++m_linkNext;
    if (m_linkNext < m_links.size() && m_links[m_linkNext].first == cellIndex)
        return &m_sheet.hyperlinks[m_links[m_linkNext].second];
    return nullptr;
}

void SheetElements::noteFormulaProblem(const std::string& problem)
{
    // Every problem is counted, but only the first message is kept.
    if (m_problems.formulas++ == 0)
        m_problems.firstFormulaProblem = problem;
}

void SheetElements::annotation(const Comment& c)
{
    m_x.raw(c.visible ? "<office:annotation office:display=\"true\">" : "<office:annotation>");
    if (!c.author.empty()) {
        m_x.raw("<dc:creator>");
        m_x.rawEscaped(c.author, false);
        m_x.raw("</dc:creator>");
    }
    // A comment with rich runs uses them. Otherwise its plain text is split into paragraphs.
    if (c.runs.empty())
        paragraphs(c.text, nullptr);
    else
        richParagraphs(c.runs);
    m_x.raw("</office:annotation>");
}

void SheetElements::paragraphs(std::string_view text, const Hyperlink* link)
{
    std::string href;
    if (link) {
        href = link->target;
        // If there is no target, the location becomes an internal "#Sheet.Cell" reference. If
        // there is a target, the location is appended as a "#" fragment unchanged.
        if (!link->location.empty())
            href += href.empty() ? internalHref(link->location) : "#" + link->location;
    }
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find('\n', start);
        // Each '\n' starts a new text:p. The link, if any, is repeated inside every paragraph.
        std::string_view one = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (nl != std::string_view::npos && !one.empty() && one.back() == '\r')
            one.remove_suffix(1); // the carriage return of a CR LF pair
        m_x.raw("<text:p>");
        if (!href.empty()) {
            m_x.raw("<text:a xlink:href=\"");
            m_x.rawEscaped(href, true);
            m_x.raw("\" xlink:type=\"simple\">");
        }
        line(one);
        if (!href.empty())
            m_x.raw("</text:a>");
        m_x.raw("</text:p>");
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
}

// One line of text: runs of spaces as text:s, a carriage return inside the line as a line break,
// everything else escaped (a carriage return that ends the text stays a character). Tabs stay characters: LibreOffice drops text:tab in cells.
void SheetElements::line(std::string_view text)
{
    size_t i = 0, plainStart = 0;
    const size_t n = text.size();
    const auto flushPlain = [&](size_t upTo) {
        if (upTo > plainStart)
            m_x.rawEscaped(text.substr(plainStart, upTo - plainStart), false);
    };
    while (i < n) {
        const char c = text[i];
        if (c == ' ') {
            size_t j = i;
            while (j < n && text[j] == ' ')
                ++j;
            const size_t run = j - i;
            const bool atStart = i == 0;
            const bool atEnd = j == n;
            // A single space between other characters stays in the plain run. Runs at either end,
            // and runs of two or more, are written out.
            if (run == 1 && !atStart && !atEnd) {
                i = j;
                continue;
            }
            flushPlain(i);
            size_t spaces = run;
            // Inside the text, one literal space is kept and the rest become text:s. Worked
            // example: "a   b" gives "a", a space, then <text:s text:c="2"/>, then "b". A leading
            // run of three gives <text:s text:c="3"/>.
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
        } else if (c == '\r' && i + 1 < n) {
            flushPlain(i);
            m_x.raw("<text:line-break/>");
            i = plainStart = i + 1;
        } else {
            ++i;
        }
    }
    flushPlain(n);
}

// The text cells that carry a hyperlink, by cell index.
void SheetElements::prepareLinks()
{
    const auto& cells = m_sheet.cells;
    for (uint32_t k = 0; k < m_sheet.hyperlinks.size(); ++k) {
        const CellRange& range = m_sheet.hyperlinks[k].range;
        const Hyperlink& h = m_sheet.hyperlinks[k];
        if (h.target.empty() && h.location.empty())
            continue;
        // Requires cells to be sorted by row and then column. The search finds the first cell at
        // or after the range's top-left corner.
        auto it = std::lower_bound(cells.begin(), cells.end(), range, [](const Cell& c, const CellRange& rg) {
            return c.row != rg.firstRow ? c.row < rg.firstRow : c.col < rg.firstCol;
        });
        bool any = false;
        // Scans row by row up to the range's last row, skipping cells outside its columns. Only
        // text cells take the link.
        for (; it != cells.end() && it->row <= range.lastRow; ++it) {
            if (it->col < range.firstCol || it->col > range.lastCol)
                continue;
            if (it->type == CellType::Text) {
                m_links.emplace_back(static_cast<uint32_t>(it - cells.begin()), k);
                any = true;
            }
        }
        // A link that reaches no text cell cannot be shown, so it is counted as a problem.
        if (!any)
            ++m_problems.hyperlinks;
    }
    // A stable sort keeps hyperlinks in their sheet order when several cover the same cell, so
    // linkOf returns the first one listed.
    std::stable_sort(m_links.begin(), m_links.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

} // namespace cw
