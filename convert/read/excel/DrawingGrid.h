// The sheet's grid as drawings see it (column widths and row heights in points), and the box Excel
// keeps for a turned object.
#pragma once

#include "convert/model/Drawing.h"
#include "convert/model/Workbook.h"

namespace cw::excel {

// The size of a sheet's columns and rows in points, hidden ones none.
class SheetGrid {
public:
    explicit SheetGrid(const Sheet& sheet) : m_sheet(sheet) {}
    double columnWidth(uint32_t col) const;
    double rowHeight(uint32_t row) const;
    // A cell and offsets into it as fractions (0 to 1) of its width and height.
    CellPoint point(uint32_t col, double colPart, uint32_t row, double rowPart) const;

private:
    const Sheet& m_sheet;
};

// Excel keeps the box of an object turned by 45° up to 135° (or 225° up to 315°) as the box of
// the object turned a quarter further: its width and height swapped about its centre. Whether
// rotation (60,000ths of a degree, clockwise) is one of those.
bool keepsQuarterTurnedBox(int32_t rotation);

// The object's own box from the one Excel keeps, for a group's member (frame) and for the anchor
// of a sheet's object (two-cell anchors only: the others keep their own size). Objects not turned
// that far keep theirs.
void unturnFrame(DrawingObject& o);
void unturnAnchor(DrawingObject& o, const SheetGrid& grid);

} // namespace cw::excel
