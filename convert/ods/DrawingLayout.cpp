#include "convert/ods/DrawingLayout.h"

#include <algorithm>

namespace cw {

namespace {

double validSize(double size, double fallback)
{
    return size >= 0 && size < 10000 ? size : fallback;
}

} // namespace

DrawingLayout::DrawingLayout(const Sheet& sheet)
    : m_defaultWidth(validSize(sheet.defaultColWidthPt, 48)), m_defaultHeight(validSize(sheet.defaultRowHeightPt, 15))
{
    double extra = 0;
    for (const ColumnInfo& c : sheet.columns) {
        if (c.first > c.last || c.first >= kMaxColumns || (!m_columns.empty() && c.first <= m_columns.back().last))
            continue;
        Run run{c.first, std::min(c.last, kMaxColumns - 1), c.hidden ? 0 : validSize(c.widthPt < 0 ? m_defaultWidth : c.widthPt, m_defaultWidth), extra};
        extra += (run.size - m_defaultWidth) * (run.last - run.first + 1);
        m_columns.push_back(run);
    }
    extra = 0;
    for (const RowInfo& r : sheet.rows) {
        if (r.row >= kMaxRows || (!m_rows.empty() && r.row <= m_rows.back().last))
            continue;
        Run run{r.row, r.row, r.hidden ? 0 : validSize(r.heightPt < 0 ? m_defaultHeight : r.heightPt, m_defaultHeight), extra};
        extra += run.size - m_defaultHeight;
        m_rows.push_back(run);
    }
}

double DrawingLayout::edge(const std::vector<Run>& runs, double defaultSize, uint32_t index)
{
    // The last run starting before index.
    auto it = std::upper_bound(runs.begin(), runs.end(), index, [](uint32_t i, const Run& r) { return i <= r.first; });
    double pos = index * defaultSize;
    if (it == runs.begin())
        return pos;
    const Run& r = *(it - 1);
    const uint32_t inside = std::min(index, r.last + 1) - r.first;
    return pos + r.extraBefore + (r.size - defaultSize) * inside;
}

double DrawingLayout::columnLeft(uint32_t col) const
{
    return edge(m_columns, m_defaultWidth, std::min(col, kMaxColumns));
}

double DrawingLayout::rowTop(uint32_t row) const
{
    return edge(m_rows, m_defaultHeight, std::min(row, kMaxRows));
}

double DrawingLayout::pointX(const CellPoint& p) const
{
    return columnLeft(p.col) + std::min(emuToPoints(p.colOffset), columnWidth(p.col));
}

double DrawingLayout::pointY(const CellPoint& p) const
{
    return rowTop(p.row) + std::min(emuToPoints(p.rowOffset), rowHeight(p.row));
}

PlacedRect DrawingLayout::place(const DrawingAnchor& anchor) const
{
    PlacedRect r;
    if (anchor.kind == AnchorKind::Absolute) {
        r.x = std::max(0.0, emuToPoints(anchor.x));
        r.y = std::max(0.0, emuToPoints(anchor.y));
    } else {
        r.x = pointX(anchor.from);
        r.y = pointY(anchor.from);
    }
    if (anchor.kind == AnchorKind::TwoCell) {
        r.width = std::max(0.0, pointX(anchor.to) - r.x);
        r.height = std::max(0.0, pointY(anchor.to) - r.y);
    } else {
        r.width = emuToPoints(anchor.cx);
        r.height = emuToPoints(anchor.cy);
    }
    return r;
}

} // namespace cw
