// The elements of one sheet's table in content.xml: its columns, its rows and their cells, with
// the cells' values, formulas, texts, links and comments. RowSweep decides which elements a sheet
// needs and in what order; this class writes each one through XmlWriter's appenders, which make
// room for what they append (the hot parts of a cell reserve once for a bound summed from their
// pieces).
#pragma once

#include "convert/model/Workbook.h"
#include "convert/ods/OdsContent.h"
#include "convert/ods/OdsDrawings.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace cw {

class FormulaTranslator;
class ShapeNesting;

inline constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// A merged range over the rows being written, clipped to the grid.
struct ActiveMerge {
    uint32_t firstRow, lastRow, firstCol, lastCol;
};

// Cells of one row to write as one element: a value cell (cell), a comment on an empty position
// (comment alone), or a run of identical empty cells (count > 1). merge: the merged range that
// holds the position, if any; the cell is its anchor when it is the range's first cell.
struct CellRun {
    uint32_t row = 0, col = 0, count = 1;
    const Cell* cell = nullptr;
    uint32_t cellIndex = kNone; // index of cell into Sheet::cells
    const Comment* comment = nullptr;
    const CellAnchors* drawings = nullptr; // objects anchored in the cell
    const ActiveMerge* merge = nullptr;
};

class SheetElements {
public:
    SheetElements(XmlWriter& xml, const Sheet& sheet, const Workbook& book, const std::vector<CellStyleRef>& refs,
                  const OdsStyles& styles, FormulaTranslator& translator, uint32_t sheetIndex, ContentProblems& problems);

    // The table:table-column elements, runs of equal columns collapsed, up to the grid's last column,
    // inside their outline groups and print titles (nesting may be null), with the manual page breaks.
    void columns(const std::vector<uint32_t>& styles, uint32_t defaultStyle, ShapeNesting* nesting = nullptr);
    // The row style with a manual page break before the row.
    uint32_t rowBreakStyle(uint32_t style) const;

    // A table:table-row start tag for count rows; info: the first row's settings, if any.
    void startRow(uint32_t style, uint32_t count, const RowInfo* info);
    void endRow();
    // A row without cells: one empty cell, over the whole width when the row has a style.
    void emptyRowCell(bool styledRow);

    // Empty positions: count plain cells, or count cells covered by a merged range.
    void emptyCells(uint32_t count);
    void coveredCells(uint32_t count);
    // An empty first cell of a merged range.
    void emptyAnchor(const ActiveMerge& m);
    void cell(const CellRun& run);

    // The drawing objects of the sheet (the document's sheet index), anchored in its cells.
    void setDrawings(const OdsDrawings* drawings, size_t documentSheet)
    {
        m_drawings = drawings;
        m_documentSheet = documentSheet;
    }
    const std::vector<CellAnchors>& drawingAnchors() const;
    // The data validation of the cells written next (index into the sheet's validations, kNone for
    // none); first: the document's number of the sheet's first validation.
    void setValidation(uint32_t validation) { m_validation = validation; }
    void setFirstValidationNumber(uint32_t first) { m_firstValidation = first; }

    bool anyTallStyle() const { return m_anyTall; }
    bool tall(uint32_t style) const { return style < m_refs.size() && m_refs[style].tall; }

private:
    void column(uint32_t style, uint32_t count, bool hidden, uint32_t cellStyle);
    uint32_t autoStyleOf(uint32_t style) const { return style < m_refs.size() ? m_refs[style].autoStyle : 0; }
    void styleName(uint32_t autoStyle);
    void validationName();
    void repeat(uint32_t count);
    void spans(const ActiveMerge& m);
    bool translateFormula(const Cell& cell, uint32_t cellIndex, const Formula*& formula);
    uint32_t cellStyle(const Cell& cell, uint32_t col, bool formulaCell) const;
    void formulaAttributes(const Formula& f);
    void value(const Cell& cell, bool translated, bool errorFormula, uint32_t cellIndex, std::string_view& paragraph,
               bool& textValue, const Hyperlink*& link);
    void valueAttribute(std::string_view typeAttribute, double value);
    void number(const Cell& cell);
    void date(double serial);
    void duration(double days);
    const Formula* formulaOf(uint32_t cellIndex);
    const Hyperlink* linkOf(uint32_t cellIndex);
    void noteFormulaProblem(const std::string& problem);
    void annotation(const Comment& c);
    void paragraphs(std::string_view text, const Hyperlink* link);
    void line(std::string_view text);
    // A text cell's formatted runs, or its text as one run in its raised or lowered font; null
    // for a text in one plain format (RichTextElements.cpp).
    const std::vector<TextRun>* richRuns(const Cell& cell);
    void richParagraphs(const std::vector<TextRun>& runs);
    void prepareLinks();

    XmlWriter& m_x;
    const Sheet& m_sheet;
    const Workbook& m_book;
    const std::vector<CellStyleRef>& m_refs;
    const OdsStyles& m_styles;
    FormulaTranslator& m_translator;
    uint32_t m_sheetIndex;
    ContentProblems& m_problems;

    std::vector<uint32_t> m_columnDefaults; // per column: its default cell style or kNone, when any has one
    uint32_t m_rowDefault = kNone;
    bool m_anyTall = false; // whether any style needs its row fitted to it
    std::vector<std::pair<uint32_t, uint32_t>> m_links; // (cell index, hyperlink index)
    size_t m_linkNext = 0;
    size_t m_formulaNext = 0;
    const OdsDrawings* m_drawings = nullptr;
    size_t m_documentSheet = 0;
    uint32_t m_validation = kNone;
    uint32_t m_firstValidation = 1;
    // Cell styles raised or lowered throughout, and the one run such a cell's text becomes.
    const std::vector<uint32_t>* m_shiftedFonts = m_styles.shiftedFonts(&m_book);
    std::vector<TextRun> m_wholeRun;
};

} // namespace cw
