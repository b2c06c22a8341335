// Where a sheet's drawing objects lie: the edges of its columns and rows as the .ods gives them,
// and the place of an anchor in points, from the sheet's top left corner.
#pragma once

#include "convert/model/Workbook.h"

#include <cstdint>
#include <vector>

namespace cw {

struct PlacedRect {
    double x = 0, y = 0, width = 0, height = 0; // points
};

class DrawingLayout {
public:
    explicit DrawingLayout(const Sheet& sheet);

    // The left edge of a column and the top edge of a row, in points.
    double columnLeft(uint32_t col) const;
    double rowTop(uint32_t row) const;
    double columnWidth(uint32_t col) const { return columnLeft(col + 1) - columnLeft(col); }
    double rowHeight(uint32_t row) const { return rowTop(row + 1) - rowTop(row); }

    // The point of a cell and an offset into it (offsets past the cell's edge stop there).
    double pointX(const CellPoint& p) const;
    double pointY(const CellPoint& p) const;
    // The anchor's rectangle on the sheet.
    PlacedRect place(const DrawingAnchor& anchor) const;

private:
    // Runs of columns (or rows) whose size differs from the default, with the sum of the
    // differences before each run: an edge is found by a binary search.
    struct Run {
        uint32_t first = 0, last = 0; // inclusive
        double size = 0;
        double extraBefore = 0;
    };
    static double edge(const std::vector<Run>& runs, double defaultSize, uint32_t index);

    std::vector<Run> m_columns, m_rows;
    double m_defaultWidth = 48, m_defaultHeight = 15;
};

// EMUs to points.
inline double emuToPoints(int64_t emu)
{
    return static_cast<double>(emu) / static_cast<double>(kEmuPerPoint);
}

} // namespace cw
