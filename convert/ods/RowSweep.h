// The walk over one sheet's rows for content.xml: merges the cells, the comments, the merged
// ranges and the row settings into runs (rows that repeat, cells that repeat, covered cells) and
// hands each run to the sheet's element writer. Rows without a stored height show at the sheet's
// default height, as in Excel, unless a cell needs more room (wrapped, turned or larger text):
// those rows fit their content.
#pragma once

#include "convert/ods/SheetElements.h"
#include "convert/ods/SheetOutline.h"
#include "convert/ods/ValidationSpans.h"

#include <cstdint>
#include <vector>

namespace cw {

class RowSweep {
public:
    RowSweep(const Sheet& sheet, SheetElements& out);

    // Rows inside their outline groups and print titles; the sweep writes each row before rowsEnd
    // on its own terms (the rows after it repeat as one).
    void setNesting(ShapeNesting* nesting, uint32_t rowsEnd);
    void run(const std::vector<uint32_t>& rowStyles, uint32_t defaultRow, uint32_t defaultFitRow);

private:
    struct Cursor; // where the walk stands in the sheet's ordered lists
    uint32_t rowsEnd() const;
    uint32_t shapeLimit(uint32_t r, bool& pageBreak);
    bool openMerges(uint32_t r, size_t& mergeNext);
    uint32_t rowStyle(const Cursor& at, uint32_t r, const RowInfo* info) const;
    uint32_t emptyRows(const Cursor& at, uint32_t r, uint32_t end, const RowInfo* info, uint32_t style) const;
    void valueRow(Cursor& at, uint32_t r);
    uint32_t emptyRunLength(size_t ci, uint32_t col, const Cell& cell) const;
    uint32_t commentColumn(uint32_t r) const;
    uint32_t anchorColumn(uint32_t r) const;
    uint32_t activeEnd() const;
    const ActiveMerge* mergeAt(uint32_t col);
    uint32_t nextMergeStart(uint32_t col) const;
    void gap(uint32_t r, uint32_t from, uint32_t to);
    void prepareComments();

    const Sheet& m_sheet;
    SheetElements& m_out;
    const std::vector<uint32_t>* m_rowStyles = nullptr;
    uint32_t m_defaultRow = 0;
    uint32_t m_defaultFitRow = 0;
    std::vector<ActiveMerge> m_merges;
    std::vector<ActiveMerge> m_active; // ranges over the current row, by first column
    size_t m_mergeCursor = 0;
    std::vector<uint32_t> m_comments; // indexes into Sheet::comments, by position
    size_t m_commentNext = 0;
    const std::vector<CellAnchors>& m_anchors; // cells holding drawing objects, by position
    size_t m_anchorNext = 0;
    ValidationSpans m_validations;
    ShapeNesting* m_nesting = nullptr;
    uint32_t m_shapeEnd = 0; // the row after the last group, title or page break
    size_t m_breakNext = 0;  // into the sheet's row breaks
};

} // namespace cw
