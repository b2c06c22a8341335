// What the three formats share in reading a sheet's view: the panes' numbering of the binary
// formats and the range of a zoom.
#pragma once

#include "convert/model/SheetView.h"

#include <cmath>
#include <cstdint>

namespace cw::excel {

// The binary formats number the panes 0 bottom right, 1 top right, 2 bottom left, 3 top left.
inline ViewPane paneFromNumber(uint32_t number)
{
    switch (number) {
    case 0: return ViewPane::BottomRight;
    case 1: return ViewPane::TopRight;
    case 2: return ViewPane::BottomLeft;
    default: return ViewPane::TopLeft;
    }
}

// A zoom in percent as Excel allows it (10% to 400%); 0 or anything unreadable is 100%.
inline uint32_t viewZoom(double percent)
{
    if (!std::isfinite(percent) || percent < 1)
        return 100;
    return static_cast<uint32_t>(std::lround(std::fmin(std::fmax(percent, 10.0), 400.0)));
}

// A split's distance, stored in twentieths of a point, in points; nothing (0) when it is none or
// absurd.
inline double splitPoints(double twips)
{
    return twips > 0 && twips < 20.0 * 100000 ? twips / 20 : 0;
}

// A selection of one pane: the active cell is the active pane's, or, until that one comes, the
// first selection's. found says the active pane's was taken.
inline void takeSelection(SheetView& view, ViewPane pane, uint32_t row, uint32_t col, bool& found)
{
    if (found && pane != view.activePane)
        return;
    view.cursorRow = row;
    view.cursorCol = col;
    found = pane == view.activePane;
}

} // namespace cw::excel
