// How a sheet shows in the window: its zoom, the selected cell, where it is scrolled to and how
// its window is split into panes. Gridlines, right-to-left, the tab's colour and frozen rows and
// columns are on the sheet itself.
#pragma once

#include <cstdint>

namespace cw {

// The four panes of a split window, as the active one is named.
enum class ViewPane : uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };

struct SheetView {
    uint32_t zoom = 100; // percent
    uint32_t cursorRow = 0, cursorCol = 0; // the active cell, 0-based
    uint32_t topRow = 0, leftCol = 0;      // the first row and column shown (of the top-left pane)
    // A window split but not frozen: how far from the left and from the top of the shown area the
    // split lies, in points; 0 where it is not split that way.
    double splitXPt = 0, splitYPt = 0;
    // The first row and column shown in the lower and in the right panes of a split or frozen window.
    uint32_t paneTopRow = 0, paneLeftCol = 0;
    ViewPane activePane = ViewPane::TopLeft;
    bool showHeadings = true; // row and column headings
    bool operator==(const SheetView&) const = default;
};

} // namespace cw
