#include "convert/read/excel/DrawingGrid.h"

#include <algorithm>
#include <cmath>

namespace cw::excel {

namespace {

// A box spanning more cells than this is damage, not a drawing: it keeps its anchor, and walking
// the grid stays bounded.
constexpr uint32_t kMaxSpan = 4096;

// Moves a point along one axis by delta points, a cell at a time; size(i) is cell i's extent.
template <typename Size>
void movePoint(uint32_t& cell, int64_t& offset, double delta, uint32_t last, Size size)
{
    double at = static_cast<double>(offset) / kEmuPerPoint + delta;
    for (uint32_t steps = 0; steps < 2 * kMaxSpan; ++steps) {
        if (at < 0 && cell > 0) {
            at += size(--cell);
        } else if (at > 0 && at >= size(cell) && cell < last) {
            at -= size(cell++);
        } else {
            break;
        }
    }
    at = std::clamp(at, 0.0, size(cell));
    offset = static_cast<int64_t>(std::llround(at * kEmuPerPoint));
}

// The distance in points from a to b along one axis.
template <typename Size>
double spanPoints(uint32_t fromCell, int64_t fromOffset, uint32_t toCell, int64_t toOffset, Size size)
{
    double d = 0;
    for (uint32_t i = fromCell; i < toCell; ++i)
        d += size(i);
    return d + static_cast<double>(toOffset - fromOffset) / kEmuPerPoint;
}

} // namespace

double SheetGrid::columnWidth(uint32_t col) const
{
    for (const ColumnInfo& c : m_sheet.columns) {
        if (col >= c.first && col <= c.last)
            return c.hidden ? 0 : c.widthPt < 0 ? m_sheet.defaultColWidthPt : c.widthPt;
    }
    return m_sheet.defaultColWidthPt;
}

double SheetGrid::rowHeight(uint32_t row) const
{
    const auto it = std::lower_bound(m_sheet.rows.begin(), m_sheet.rows.end(), row,
                                     [](const RowInfo& r, uint32_t v) { return r.row < v; });
    if (it == m_sheet.rows.end() || it->row != row)
        return m_sheet.defaultRowHeightPt;
    return it->hidden ? 0 : it->heightPt < 0 ? m_sheet.defaultRowHeightPt : it->heightPt;
}

CellPoint SheetGrid::point(uint32_t col, double colPart, uint32_t row, double rowPart) const
{
    CellPoint p;
    p.col = std::min<uint32_t>(col, kMaxColumns - 1);
    p.row = std::min<uint32_t>(row, kMaxRows - 1);
    p.colOffset = static_cast<int64_t>(std::clamp(colPart, 0.0, 1.0) * columnWidth(p.col) * kEmuPerPoint);
    p.rowOffset = static_cast<int64_t>(std::clamp(rowPart, 0.0, 1.0) * rowHeight(p.row) * kEmuPerPoint);
    return p;
}

bool keepsQuarterTurnedBox(int32_t rotation)
{
    const int32_t degrees = ((rotation / 60000) % 360 + 360) % 360;
    return (degrees >= 45 && degrees < 135) || (degrees >= 225 && degrees < 315);
}

void unturnFrame(DrawingObject& o)
{
    if (!keepsQuarterTurnedBox(o.rotation))
        return;
    ChildFrame& f = o.frame;
    const int64_t shift = (f.cx - f.cy) / 2;
    f.x += shift;
    f.y -= shift;
    std::swap(f.cx, f.cy);
}

void unturnAnchor(DrawingObject& o, const SheetGrid& grid)
{
    DrawingAnchor& a = o.anchor;
    if (!keepsQuarterTurnedBox(o.rotation) || a.kind != AnchorKind::TwoCell)
        return;
    if (a.to.col < a.from.col || a.to.row < a.from.row || a.to.col - a.from.col > kMaxSpan
        || a.to.row - a.from.row > kMaxSpan)
        return;
    const auto width = [&](uint32_t c) { return grid.columnWidth(c); };
    const auto height = [&](uint32_t r) { return grid.rowHeight(r); };
    const double w = spanPoints(a.from.col, a.from.colOffset, a.to.col, a.to.colOffset, width);
    const double h = spanPoints(a.from.row, a.from.rowOffset, a.to.row, a.to.rowOffset, height);
    // The same centre, width and height swapped.
    const double dx = (w - h) / 2, dy = (h - w) / 2;
    movePoint(a.from.col, a.from.colOffset, dx, kMaxColumns - 1, width);
    movePoint(a.to.col, a.to.colOffset, -dx, kMaxColumns - 1, width);
    movePoint(a.from.row, a.from.rowOffset, dy, kMaxRows - 1, height);
    movePoint(a.to.row, a.to.rowOffset, -dy, kMaxRows - 1, height);
}

} // namespace cw::excel
