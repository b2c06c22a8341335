// A sheet's view: WINDOW2 (gridlines, headings, direction, the first row and column shown), SCL
// (the zoom), PANE (frozen or split panes) and SELECTION (the active cell).
#include "convert/read/xls/BookReader.h"

#include "convert/read/excel/SheetViews.h"

namespace cw::xls {

void BookReader::readWindow2(Sheet& sheet, Cursor& c)
{
    const uint16_t flags = c.u16();
    sheet.showGrid = (flags & kWindowGridlines) != 0;
    sheet.rightToLeft = (flags & kWindowRightToLeft) != 0;
    sheet.view.showHeadings = (flags & kWindowHeadings) != 0;
    m_sheetState.frozen = (flags & kWindowFrozen) != 0; // the PANE record gives the frozen rows and columns
    if (c.remaining() < 4)
        return;
    sheet.view.topRow = c.u16();
    sheet.view.leftCol = c.u16();
    // The zoom of the normal view, when a BIFF8 record has it; SCL, which follows, overrides it.
    if (c.remaining() >= 8) {
        c.skip(6);
        if (const uint16_t zoom = c.u16(); zoom != 0)
            sheet.view.zoom = excel::viewZoom(zoom);
    }
}

void BookReader::readScl(Sheet& sheet, Cursor& c)
{
    if (c.remaining() < 4)
        return;
    const uint16_t numerator = c.u16();
    const uint16_t denominator = c.u16();
    if (denominator != 0)
        sheet.view.zoom = excel::viewZoom(100.0 * numerator / denominator);
}

void BookReader::readPane(Sheet& sheet, Cursor& c)
{
    if (c.remaining() < 8)
        return;
    const uint16_t x = c.u16();
    const uint16_t y = c.u16();
    sheet.view.paneTopRow = c.u16();
    sheet.view.paneLeftCol = c.u16();
    if (c.remaining() >= 1)
        sheet.view.activePane = excel::paneFromNumber(c.u8());
    if (m_sheetState.frozen) {
        sheet.frozenCols = x;
        sheet.frozenRows = y;
    } else {
        // A split lies so many twentieths of a point from the shown area's edge.
        sheet.view.splitXPt = excel::splitPoints(x);
        sheet.view.splitYPt = excel::splitPoints(y);
    }
}

void BookReader::readSelection(Sheet& sheet, Cursor& c)
{
    if (c.remaining() < 5)
        return;
    const ViewPane pane = excel::paneFromNumber(c.u8());
    const uint16_t row = c.u16();
    const uint16_t col = c.u16();
    excel::takeSelection(sheet.view, pane, row, col, m_sheetState.selectionFound);
}

} // namespace cw::xls
