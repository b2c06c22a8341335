// A sheet's page setup records: margins, paper and scale, print options, headers and footers and
// manual page breaks.
#include "convert/read/excel/PageText.h"
#include "convert/read/xls/BookReader.h"

#include <algorithm>

namespace cw::xls {

namespace {

namespace pr {
constexpr uint16_t Header = 0x0014, Footer = 0x0015, VerticalBreaks = 0x001A, HorizontalBreaks = 0x001B,
                   LeftMargin = 0x0026, RightMargin = 0x0027, TopMargin = 0x0028, BottomMargin = 0x0029,
                   PrintHeaders = 0x002A, PrintGridlines = 0x002B, HCenter = 0x0083, VCenter = 0x0084,
                   Setup = 0x00A1;
} // namespace pr

// SETUP flags.
constexpr uint16_t kSetupOverThenDown = 0x0001;
constexpr uint16_t kSetupPortrait = 0x0002;
constexpr uint16_t kSetupNoPrinterData = 0x0004; // paper, scale and orientation are not set
constexpr uint16_t kSetupNoOrientation = 0x0040;
constexpr uint16_t kSetupUseFirstPage = 0x0080;

constexpr double kMaxMarginInches = 50;
constexpr uint32_t kMaxBreaks = 1026;

} // namespace

void BookReader::startPageSetup(Sheet& sheet)
{
    // Excel's margins for a sheet whose records give none.
    SheetPage& page = sheet.page;
    page.marginLeft = page.marginRight = 0.75;
    page.marginTop = page.marginBottom = 1;
    page.marginHeader = page.marginFooter = 0.5;
}

bool BookReader::isPageRecord(uint16_t type)
{
    switch (type) {
    case pr::Header:
    case pr::Footer:
    case pr::VerticalBreaks:
    case pr::HorizontalBreaks:
    case pr::LeftMargin:
    case pr::RightMargin:
    case pr::TopMargin:
    case pr::BottomMargin:
    case pr::PrintHeaders:
    case pr::PrintGridlines:
    case pr::HCenter:
    case pr::VCenter:
    case pr::Setup: return true;
    default: return false;
    }
}

void BookReader::readPageRecord(Sheet& sheet, Cursor& c, uint16_t type)
{
    // A damaged page setup record costs its setting, never the sheet.
    try {
        readPageSetting(sheet, c, type);
    } catch (const ShortRecord&) {
        m_book.notes.push_back({"a damaged page setup record (" + hex4(type) + ") was left out", "sheet \"" + sheet.name + "\""});
    }
}

void BookReader::readPageSetting(Sheet& sheet, Cursor& c, uint16_t type)
{
    SheetPage& page = sheet.page;
    const auto margin = [&](double& target) {
        const double v = c.f64();
        if (v >= 0 && v <= kMaxMarginInches)
            target = v;
        else
            m_book.notes.push_back({"a page margin outside 0 to 50 inches was left at its default",
                                    "sheet \"" + sheet.name + "\""});
    };
    switch (type) {
    case pr::Header:
    case pr::Footer: {
        page.hasSetup = true;
        if (c.remaining() == 0)
            return; // no header
        const std::string text = readString(c, m_biff < 8);
        bool clipped = false;
        (type == pr::Header ? page.oddHeader : page.oddFooter) = excel::parsePageText(text, &clipped);
        if (clipped)
            m_book.notes.push_back({"a header or footer was cut short", "sheet \"" + sheet.name + "\""});
        return;
    }
    case pr::LeftMargin: page.hasSetup = true; margin(page.marginLeft); return;
    case pr::RightMargin: page.hasSetup = true; margin(page.marginRight); return;
    case pr::TopMargin: page.hasSetup = true; margin(page.marginTop); return;
    case pr::BottomMargin: page.hasSetup = true; margin(page.marginBottom); return;
    case pr::PrintHeaders: page.hasSetup = true; page.printHeadings = c.u16() != 0; return;
    case pr::PrintGridlines: page.hasSetup = true; page.printGridlines = c.u16() != 0; return;
    case pr::HCenter: page.hasSetup = true; page.centerHorizontally = c.u16() != 0; return;
    case pr::VCenter: page.hasSetup = true; page.centerVertically = c.u16() != 0; return;
    case pr::Setup: readSetup(sheet, c); return;
    case pr::HorizontalBreaks:
    case pr::VerticalBreaks: {
        const bool rows = type == pr::HorizontalBreaks;
        std::vector<uint32_t>& breaks = rows ? page.rowBreaks : page.columnBreaks;
        const uint32_t limit = rows ? kMaxRows : kMaxColumns;
        const uint16_t count = c.u16();
        const size_t entry = m_biff >= 8 ? 6 : 2;
        for (uint16_t i = 0; i < count && c.remaining() >= entry && breaks.size() < kMaxBreaks; ++i) {
            const uint16_t at = c.u16();
            if (entry > 2)
                c.skip(4);
            if (at > 0 && at < limit)
                breaks.push_back(at);
        }
        std::sort(breaks.begin(), breaks.end());
        breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
        return;
    }
    default: readSheetProtection(sheet, c, type); return;
    }
}

void BookReader::readSetup(Sheet& sheet, Cursor& c)
{
    SheetPage& page = sheet.page;
    page.hasSetup = true;
    const uint16_t paper = c.u16();
    const uint16_t scale = c.u16();
    if (c.remaining() < 8)
        return; // BIFF2 to BIFF4 stop early: paper and scale only
    const int16_t firstPage = c.i16();
    const uint16_t fitWidth = c.u16(), fitHeight = c.u16();
    const uint16_t flags = c.u16();
    page.overThenDown = (flags & kSetupOverThenDown) != 0;
    page.fitWidth = fitWidth;
    page.fitHeight = fitHeight;
    if (!(flags & kSetupNoPrinterData)) {
        page.paperSize = paper;
        if (scale >= 10 && scale <= 400) {
            page.scale = scale;
        } else if (scale != 0) {
            page.scale = std::clamp<uint32_t>(scale, 10, 400);
            m_book.notes.push_back({"a print scale of " + std::to_string(scale) + "% was brought within 10% to 400%",
                                    "sheet \"" + sheet.name + "\""});
        }
        if (!(flags & kSetupNoOrientation))
            page.orientation = (flags & kSetupPortrait) ? PageOrientation::Portrait : PageOrientation::Landscape;
    }
    page.useFirstPageNumber = (flags & kSetupUseFirstPage) != 0 && firstPage >= 0;
    if (page.useFirstPageNumber)
        page.firstPageNumber = static_cast<uint32_t>(firstPage);
    if (c.remaining() >= 4 + 16) {
        c.skip(4); // printer resolutions
        const double header = c.f64(), footer = c.f64();
        if (header >= 0 && header <= kMaxMarginInches)
            page.marginHeader = header;
        if (footer >= 0 && footer <= kMaxMarginInches)
            page.marginFooter = footer;
    }
}

} // namespace cw::xls
