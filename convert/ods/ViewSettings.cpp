#include "convert/ods/ViewSettings.h"

#include "convert/ods/XmlWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace cw {

namespace {

// LibreOffice's zoom lies between 20% and 400%; Excel's starts at 10%.
constexpr uint32_t kMinZoom = 20, kMaxZoom = 400;

void configItem(XmlWriter& xml, std::string_view name, std::string_view type, std::string_view value)
{
    xml.start("config:config-item");
    xml.attr("config:name", name);
    xml.attr("config:type", type);
    xml.text(value);
    xml.end();
}

void intItem(XmlWriter& xml, std::string_view name, uint64_t value)
{
    configItem(xml, name, "int", std::to_string(value));
}

void boolItem(XmlWriter& xml, std::string_view name, bool value)
{
    configItem(xml, name, "boolean", value ? "true" : "false");
}

// How one direction of the window is divided: not at all, split at a distance in pixels, or
// frozen before a column or row.
struct Division {
    int mode = 0; // 0 none, 1 split, 2 frozen
    uint32_t position = 0;
    uint32_t first = 0;  // the first column or row shown before the division
    uint32_t second = 0; // the first one shown after it
};

Division divide(uint32_t firstShown, uint32_t frozen, double splitPt, uint32_t paneFirst, uint32_t limit)
{
    Division d;
    d.first = std::min(firstShown, limit - 1);
    if (frozen > 0) {
        d.mode = 2;
        d.position = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{d.first} + frozen, limit - 1));
        d.second = std::max(std::min(paneFirst, limit - 1), d.position);
    } else if (splitPt > 0 && std::isfinite(splitPt)) {
        d.mode = 1;
        // LibreOffice keeps a split's distance in pixels at 96 per inch.
        d.position = static_cast<uint32_t>(std::lround(std::min(splitPt, 100000.0) * 96 / 72));
        d.second = std::min(paneFirst, limit - 1);
    } else {
        d.second = d.first;
    }
    return d;
}

// LibreOffice numbers the panes 0 top left, 1 top right, 2 bottom left, 3 bottom right; a pane that
// the divisions do not make falls back on the one they do.
int activeRange(const SheetView& view, const Division& across, const Division& down)
{
    bool right = view.activePane == ViewPane::TopRight || view.activePane == ViewPane::BottomRight;
    bool bottom = view.activePane == ViewPane::BottomLeft || view.activePane == ViewPane::BottomRight;
    if (across.mode == 0)
        right = false;
    if (down.mode == 0)
        bottom = false;
    if (across.mode == 0 && down.mode == 0)
        bottom = true; // what LibreOffice writes for a window that is not divided
    return (bottom ? 2 : 0) + (right ? 1 : 0);
}

void sheetEntry(XmlWriter& xml, const OdsSheet& s)
{
    const Sheet* sheet = s.book && s.sheetIndex < s.book->sheets.size() ? &s.book->sheets[s.sheetIndex] : nullptr;
    static const Sheet kEmpty;
    const Sheet& shown = sheet ? *sheet : kEmpty;
    const SheetView& view = shown.view;
    const Division across = divide(view.leftCol, shown.frozenCols, view.splitXPt, view.paneLeftCol, kMaxColumns);
    const Division down = divide(view.topRow, shown.frozenRows, view.splitYPt, view.paneTopRow, kMaxRows);

    xml.start("config:config-item-map-entry");
    xml.attr("config:name", s.name);
    intItem(xml, "CursorPositionX", std::min(view.cursorCol, kMaxColumns - 1));
    intItem(xml, "CursorPositionY", std::min(view.cursorRow, kMaxRows - 1));
    configItem(xml, "HorizontalSplitMode", "short", std::to_string(across.mode));
    configItem(xml, "VerticalSplitMode", "short", std::to_string(down.mode));
    intItem(xml, "HorizontalSplitPosition", across.position);
    intItem(xml, "VerticalSplitPosition", down.position);
    configItem(xml, "ActiveSplitRange", "short", std::to_string(activeRange(view, across, down)));
    intItem(xml, "PositionLeft", across.first);
    intItem(xml, "PositionRight", across.second);
    intItem(xml, "PositionTop", down.first);
    intItem(xml, "PositionBottom", down.second);
    configItem(xml, "ZoomType", "short", "0");
    intItem(xml, "ZoomValue", std::clamp(view.zoom, kMinZoom, kMaxZoom));
    intItem(xml, "PageViewZoomValue", 60);
    boolItem(xml, "ShowGrid", shown.showGrid);
    if (shown.tabColor.size() == 6)
        intItem(xml, "TabColor", static_cast<uint64_t>(std::strtol(shown.tabColor.c_str(), nullptr, 16)));
    xml.end();
}

} // namespace

std::string viewSettingsXml(const OdsDocument& document)
{
    XmlDocument part("office:document-settings");
    XmlWriter& xml = part.xml();
    xml.attr("xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0");
    xml.attr("xmlns:config", "urn:oasis:names:tc:opendocument:xmlns:config:1.0");
    xml.attr("xmlns:ooo", "http://openoffice.org/2004/office");
    xml.attr("office:version", "1.3");
    xml.start("office:settings");
    xml.start("config:config-item-set");
    xml.attr("config:name", "ooo:view-settings");
    xml.start("config:config-item-map-indexed");
    xml.attr("config:name", "Views");
    xml.start("config:config-item-map-entry");
    configItem(xml, "ViewId", "string", "view1");
    xml.start("config:config-item-map-named");
    xml.attr("config:name", "Tables");
    for (const OdsSheet& s : document.sheets)
        sheetEntry(xml, s);
    xml.end();
    const OdsSheet* active = document.activeSheet < document.sheets.size() ? &document.sheets[document.activeSheet]
                             : document.sheets.empty()                     ? nullptr
                                                                           : &document.sheets.front();
    configItem(xml, "ActiveTable", "string", active ? active->name : std::string());
    // Headings are shown or hidden for the whole window: as the active sheet has them.
    const Sheet* activeSheet = active && active->book && active->sheetIndex < active->book->sheets.size()
                                   ? &active->book->sheets[active->sheetIndex]
                                   : nullptr;
    boolItem(xml, "HasColumnRowHeaders", !activeSheet || activeSheet->view.showHeadings);
    boolItem(xml, "HasSheetTabs", true);
    boolItem(xml, "ShowZeroValues", true);
    return part.text();
}

} // namespace cw
