#include "convert/ods/RowSweep.h"

#include <algorithm>

namespace cw {

namespace {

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

} // namespace

struct RowSweep::Cursor {
    size_t cell = 0;  // into Sheet::cells
    size_t row = 0;   // into Sheet::rows
    size_t merge = 0; // into m_merges: the next range to open
};

RowSweep::RowSweep(const Sheet& sheet, SheetElements& out)
    : m_sheet(sheet), m_out(out), m_anchors(out.drawingAnchors()), m_validations(sheet)
{
    m_merges = cleanMerges(m_sheet.merges);
    prepareComments();
}

void RowSweep::run(const std::vector<uint32_t>& rowStyles, uint32_t defaultRow, uint32_t defaultFitRow)
{
    m_rowStyles = &rowStyles;
    m_defaultRow = defaultRow;
    m_defaultFitRow = defaultFitRow;
    const auto& cells = m_sheet.cells;
    const auto& rows = m_sheet.rows;
    const uint32_t end = rowsEnd();
    Cursor at;
    uint32_t r = 0;
    while (r < end) {
        const bool anchorRow = openMerges(r, at.merge);
        m_validations.moveTo(r);
        while (at.cell < cells.size() && cells[at.cell].row < r)
            ++at.cell; // cells outside the grid, or out of order
        while (at.row < rows.size() && rows[at.row].row < r)
            ++at.row;
        const RowInfo* info = at.row < rows.size() && rows[at.row].row == r ? &rows[at.row] : nullptr;
        const bool hasCells = at.cell < cells.size() && cells[at.cell].row == r;
        uint32_t style = rowStyle(at, r, info);
        bool pageBreak = false;
        const uint32_t limit = shapeLimit(r, pageBreak);
        if (pageBreak)
            style = m_out.rowBreakStyle(style);
        while (m_anchorNext < m_anchors.size() && m_anchors[m_anchorNext].row < r)
            ++m_anchorNext;
        if (!hasCells && commentColumn(r) == kNone && anchorColumn(r) == kNone && !anchorRow) {
            const uint32_t count = std::min({emptyRows(at, r, end, info, style), m_validations.nextChange() - r, limit - r});
            m_out.startRow(style, count, info);
            if (!m_active.empty() || m_validations.columnsEnd() > 0) {
                m_mergeCursor = 0;
                gap(r, 0, std::max(activeEnd(), m_validations.columnsEnd()));
            } else {
                m_out.emptyRowCell(info && info->hasStyle);
            }
            m_out.endRow();
            r += count;
            continue;
        }
        m_out.startRow(style, 1, info);
        valueRow(at, r);
        m_out.endRow();
        ++r;
    }
    if (m_nesting)
        m_nesting->finish();
    if (end < kMaxRows) {
        m_out.startRow(defaultRow, kMaxRows - end, nullptr);
        m_out.emptyRowCell(false);
        m_out.endRow();
    }
}

void RowSweep::setNesting(ShapeNesting* nesting, uint32_t rowsEnd)
{
    m_nesting = nesting;
    m_shapeEnd = std::min(rowsEnd, kMaxRows);
}

// How far a run of rows from r may go before a group, the print titles or a page break starts
// or ends; pageBreak: a page starts at r.
inline uint32_t RowSweep::shapeLimit(uint32_t r, bool& pageBreak)
{
    uint32_t limit = kMaxRows;
    if (m_nesting) {
        m_nesting->at(r);
        limit = std::min(limit, m_nesting->nextEvent());
    }
    const std::vector<uint32_t>& breaks = m_sheet.page.rowBreaks;
    while (m_breakNext < breaks.size() && breaks[m_breakNext] < r)
        ++m_breakNext;
    if (m_breakNext < breaks.size()) {
        pageBreak = breaks[m_breakNext] == r;
        limit = std::min(limit, pageBreak ? r + 1 : breaks[m_breakNext]);
    }
    return limit;
}

// The row after the last one with cells, settings, merged ranges, comments or page breaks.
uint32_t RowSweep::rowsEnd() const
{
    uint32_t end = m_shapeEnd;
    if (!m_sheet.page.rowBreaks.empty())
        end = std::max(end, std::min(m_sheet.page.rowBreaks.back(), kMaxRows - 1) + 1);
    if (!m_sheet.cells.empty())
        end = std::max(end, std::min(m_sheet.cells.back().row, kMaxRows - 1) + 1);
    for (const RowInfo& ri : m_sheet.rows) {
        if (ri.row < kMaxRows)
            end = std::max(end, ri.row + 1);
    }
    for (const ActiveMerge& m : m_merges)
        end = std::max(end, m.lastRow + 1);
    if (!m_comments.empty())
        end = std::max(end, m_sheet.comments[m_comments.back()].row + 1);
    if (!m_anchors.empty())
        end = std::max(end, std::min(m_anchors.back().row, kMaxRows - 1) + 1);
    return std::max(end, m_validations.rowsEnd());
}

// Opens the ranges that start at row r and closes those that ended; true when one starts here.
bool RowSweep::openMerges(uint32_t r, size_t& mergeNext)
{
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
    return anchorRow;
}

uint32_t RowSweep::rowStyle(const Cursor& at, uint32_t r, const RowInfo* info) const
{
    const auto& cells = m_sheet.cells;
    uint32_t style = info && at.row < m_rowStyles->size() ? (*m_rowStyles)[at.row] : m_defaultRow;
    if (!info && m_out.anyTallStyle()) {
        for (size_t k = at.cell; k < cells.size() && cells[k].row == r; ++k) {
            if (m_out.tall(cells[k].style))
                return m_defaultFitRow;
        }
    }
    return style;
}

// How many rows from the empty row r on repeat it: up to the next row with cells, comments or a
// merged range's edge, and while the stored settings stay the same.
uint32_t RowSweep::emptyRows(const Cursor& at, uint32_t r, uint32_t end, const RowInfo* info, uint32_t style) const
{
    const auto& rows = m_sheet.rows;
    uint32_t next = end;
    if (at.cell < m_sheet.cells.size())
        next = std::min(next, m_sheet.cells[at.cell].row);
    if (m_commentNext < m_comments.size())
        next = std::min(next, m_sheet.comments[m_comments[m_commentNext]].row);
    if (at.merge < m_merges.size())
        next = std::min(next, m_merges[at.merge].firstRow);
    if (m_anchorNext < m_anchors.size())
        next = std::min(next, m_anchors[m_anchorNext].row);
    for (const ActiveMerge& a : m_active)
        next = std::min(next, a.lastRow + 1);
    if (!info) {
        if (at.row < rows.size())
            next = std::min(next, rows[at.row].row);
        return std::max<uint32_t>(1, next - r);
    }
    const size_t ri = at.row;
    uint32_t count = 1;
    while (r + count < next && ri + count < rows.size() && rows[ri + count].row == r + count
           && (ri + count < m_rowStyles->size() ? (*m_rowStyles)[ri + count] : m_defaultRow) == style
           && rows[ri + count].hidden == info->hidden && rows[ri + count].hasStyle == info->hasStyle
           && (!info->hidden || rowFiltered(m_sheet, r + count) == rowFiltered(m_sheet, r))
           && (!info->hasStyle || rows[ri + count].style == info->style))
        ++count;
    return count;
}

// The cells and comments of row r, with the empty and covered positions between them.
void RowSweep::valueRow(Cursor& at, uint32_t r)
{
    const auto& cells = m_sheet.cells;
    m_mergeCursor = 0;
    uint32_t c = 0;
    bool wrote = false;
    for (;;) {
        while (at.cell < cells.size() && cells[at.cell].row == r && cells[at.cell].col < c)
            ++at.cell; // duplicates
        const bool cellHere = at.cell < cells.size() && cells[at.cell].row == r && cells[at.cell].col < kMaxColumns;
        const uint32_t cellCol = cellHere ? cells[at.cell].col : kNone;
        while (m_commentNext < m_comments.size() && m_sheet.comments[m_comments[m_commentNext]].row == r
               && m_sheet.comments[m_comments[m_commentNext]].col < c)
            ++m_commentNext;
        const uint32_t commentCol = commentColumn(r);
        while (m_anchorNext < m_anchors.size() && m_anchors[m_anchorNext].row == r && m_anchors[m_anchorNext].col < c)
            ++m_anchorNext;
        const uint32_t anchorCol = anchorColumn(r);
        const uint32_t col = std::min({cellCol, commentCol, anchorCol});
        if (col == kNone || col >= kMaxColumns)
            break;
        gap(r, c, col);
        CellRun run;
        run.row = r;
        run.col = col;
        if (commentCol == col)
            run.comment = &m_sheet.comments[m_comments[m_commentNext++]];
        if (anchorCol == col)
            run.drawings = &m_anchors[m_anchorNext++];
        if (cellCol == col) {
            run.cell = &cells[at.cell];
            run.cellIndex = static_cast<uint32_t>(at.cell);
        }
        run.merge = m_active.empty() ? nullptr : mergeAt(col);
        if (run.cell && run.cell->type == CellType::Empty && !run.cell->hasFormula() && !run.comment && !run.drawings
            && !run.merge)
            run.count = emptyRunLength(at.cell, col, *run.cell);
        m_out.setValidation(m_validations.at(col));
        m_out.cell(run);
        m_out.setValidation(kNone);
        wrote = true;
        if (run.cell)
            at.cell += run.count;
        c = col + run.count;
    }
    const uint32_t end = std::max(activeEnd(), m_validations.columnsEnd());
    if (end > c) {
        gap(r, c, end);
        wrote = true;
    }
    if (!wrote)
        m_out.emptyRowCell(false);
}

// Empty cells of one style from col on, up to the next comment or merged range.
uint32_t RowSweep::emptyRunLength(size_t ci, uint32_t col, const Cell& cell) const
{
    const auto& cells = m_sheet.cells;
    const uint32_t nextComment = std::min(commentColumn(cell.row), anchorColumn(cell.row));
    const uint32_t nextMerge = std::min(nextMergeStart(col), m_validations.edgeAfter(col));
    uint32_t count = 1;
    while (ci + count < cells.size() && cells[ci + count].row == cell.row && cells[ci + count].col == col + count
           && cells[ci + count].type == CellType::Empty && !cells[ci + count].hasFormula()
           && cells[ci + count].style == cell.style && col + count < nextComment && col + count < nextMerge)
        ++count;
    return count;
}

// The column of the next comment when it is on row r, else kNone.
uint32_t RowSweep::commentColumn(uint32_t r) const
{
    if (m_commentNext < m_comments.size() && m_sheet.comments[m_comments[m_commentNext]].row == r)
        return m_sheet.comments[m_comments[m_commentNext]].col;
    return kNone;
}

// The column of the next cell holding drawing objects when it is on row r, else kNone.
uint32_t RowSweep::anchorColumn(uint32_t r) const
{
    if (m_anchorNext < m_anchors.size() && m_anchors[m_anchorNext].row == r)
        return m_anchors[m_anchorNext].col;
    return kNone;
}

uint32_t RowSweep::activeEnd() const
{
    uint32_t end = 0;
    for (const ActiveMerge& a : m_active)
        end = std::max(end, a.lastCol + 1);
    return end;
}

// The merged range that holds col of the current row, or nullptr; columns must be asked in
// rising order within a row.
const ActiveMerge* RowSweep::mergeAt(uint32_t col)
{
    while (m_mergeCursor < m_active.size() && m_active[m_mergeCursor].lastCol < col)
        ++m_mergeCursor;
    if (m_mergeCursor < m_active.size() && m_active[m_mergeCursor].firstCol <= col)
        return &m_active[m_mergeCursor];
    return nullptr;
}

uint32_t RowSweep::nextMergeStart(uint32_t col) const
{
    for (size_t k = m_mergeCursor; k < m_active.size(); ++k) {
        if (m_active[k].firstCol > col)
            return m_active[k].firstCol;
    }
    return kNone;
}

// Empty positions [from, to) of row r: plain empty cells, covered cells and anchors of merged ranges.
void RowSweep::gap(uint32_t r, uint32_t from, uint32_t to)
{
    uint32_t c = from;
    while (c < to) {
        const ActiveMerge* m = mergeAt(c);
        if (m && m->firstCol == c && m->firstRow == r) {
            m_out.setValidation(m_validations.at(c));
            m_out.emptyAnchor(*m);
            m_out.setValidation(kNone);
            ++c;
        } else if (m) {
            const uint32_t end = std::min(to, m->lastCol + 1);
            m_out.coveredCells(end - c);
            c = end;
        } else {
            const uint32_t end = std::min({to, nextMergeStart(c), m_validations.edgeAfter(c)});
            m_out.setValidation(m_validations.at(c));
            m_out.emptyCells(end - c);
            m_out.setValidation(kNone);
            c = end;
        }
    }
}

// The comments on the grid in row-major order, one per cell: the first.
void RowSweep::prepareComments()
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
    m_comments.erase(std::unique(m_comments.begin(), m_comments.end(),
                                 [&](uint32_t a, uint32_t b) {
                                     return comments[a].row == comments[b].row && comments[a].col == comments[b].col;
                                 }),
                     m_comments.end());
}

} // namespace cw
