#include "convert/read/excel/PageText.h"
#include "convert/read/excel/SheetShape.h"
#include "convert/read/excel/XmlValues.h"
#include "convert/read/xlsx/XlsxParts.h"

#include <algorithm>

namespace cw::xlsx {

using namespace excel;

namespace {

// Excel prints at 10 to 400 percent.
constexpr uint32_t kMinScale = 10;
constexpr uint32_t kMaxScale = 400;
// A margin past this many inches is no margin of any paper.
constexpr double kMaxMarginInches = 50;

} // namespace

PageSetupElements::PageSetupElements(Sheet& sheet, std::vector<Note>& notes) : m_sheet(sheet), m_notes(notes) {}

void PageSetupElements::note(const std::string& what)
{
    m_notes.push_back({what, "sheet \"" + m_sheet.name + "\""});
}

std::optional<xml::Want> PageSetupElements::start(const xml::StartTag& tag)
{
    SheetPage& page = m_sheet.page;
    const std::string_view l = tag.local;
    if (tag.depth == 2) {
        m_inHeaderFooter = m_inRowBreaks = m_inColumnBreaks = false;
        if (l == "pageMargins") {
            page.hasSetup = true;
            margins(tag);
            return xml::Want::Skip;
        }
        if (l == "pageSetup") {
            page.hasSetup = true;
            setup(tag);
            return xml::Want::Skip;
        }
        if (l == "printOptions") {
            page.hasSetup = true;
            page.centerHorizontally = parseBool(tag.attr("horizontalCentered").value_or("0"), false);
            page.centerVertically = parseBool(tag.attr("verticalCentered").value_or("0"), false);
            page.printGridlines = parseBool(tag.attr("gridLines").value_or("0"), false);
            page.printHeadings = parseBool(tag.attr("headings").value_or("0"), false);
            return xml::Want::Skip;
        }
        if (l == "headerFooter") {
            page.hasSetup = true;
            page.differentOddEven = parseBool(tag.attr("differentOddEven").value_or("0"), false);
            page.differentFirst = parseBool(tag.attr("differentFirst").value_or("0"), false);
            m_inHeaderFooter = true;
            return xml::Want::Children;
        }
        if (l == "sheetProtection") {
            protection(tag);
            return xml::Want::Skip;
        }
        if (l == "rowBreaks" || l == "colBreaks") {
            m_inRowBreaks = l == "rowBreaks";
            m_inColumnBreaks = !m_inRowBreaks;
            return xml::Want::Children;
        }
        return std::nullopt;
    }
    if (tag.depth == 3 && m_inHeaderFooter)
        return xml::Want::Text;
    if (tag.depth == 3 && (m_inRowBreaks || m_inColumnBreaks) && l == "brk") {
        pageBreak(tag, m_inRowBreaks ? page.rowBreaks : page.columnBreaks, m_inRowBreaks ? kMaxRows : kMaxColumns);
        return xml::Want::Skip;
    }
    return std::nullopt;
}

void PageSetupElements::end(const xml::EndTag& tag)
{
    if (tag.depth == 2)
        m_inHeaderFooter = m_inRowBreaks = m_inColumnBreaks = false;
    if (tag.depth != 3 || !m_inHeaderFooter)
        return;
    SheetPage& page = m_sheet.page;
    const std::string_view l = tag.local;
    PageText* target = l == "oddHeader"     ? &page.oddHeader
                       : l == "oddFooter"   ? &page.oddFooter
                       : l == "evenHeader"  ? &page.evenHeader
                       : l == "evenFooter"  ? &page.evenFooter
                       : l == "firstHeader" ? &page.firstHeader
                       : l == "firstFooter" ? &page.firstFooter
                                            : nullptr;
    if (!target)
        return;
    std::string text;
    appendDecoded(text, tag.text);
    bool clipped = false;
    *target = parsePageText(text, &clipped);
    if (clipped)
        note("a header or footer of " + std::to_string(text.size()) + " characters was cut short");
}

void PageSetupElements::protection(const xml::StartTag& tag)
{
    SheetProtection& p = m_sheet.page.protection;
    p.on = parseBool(tag.attr("sheet").value_or("0"), false);
    if (!p.on)
        return;
    // Each attribute set says the action is locked.
    const auto locked = [&](std::string_view name, bool fallback) { return parseBool(tag.attr(name).value_or(""), fallback); };
    p.editObjects = !locked("objects", false);
    p.editScenarios = !locked("scenarios", false);
    p.formatCells = !locked("formatCells", true);
    p.formatColumns = !locked("formatColumns", true);
    p.formatRows = !locked("formatRows", true);
    p.insertColumns = !locked("insertColumns", true);
    p.insertRows = !locked("insertRows", true);
    p.insertHyperlinks = !locked("insertHyperlinks", true);
    p.deleteColumns = !locked("deleteColumns", true);
    p.deleteRows = !locked("deleteRows", true);
    p.selectLocked = !locked("selectLockedCells", false);
    p.sort = !locked("sort", true);
    p.autoFilter = !locked("autoFilter", true);
    p.pivotTables = !locked("pivotTables", true);
    p.selectUnlocked = !locked("selectUnlockedCells", false);
    p.legacyHash = parseLegacyHash(tag.attr("password").value_or(""));
    if (!p.legacyHash && !tag.attr("hashValue").value_or("").empty()) {
        p.saltedHash = true;
        noteSaltedHash(m_notes, m_sheet.name);
    }
}

void PageSetupElements::finish()
{
    for (std::vector<uint32_t>* breaks : {&m_sheet.page.rowBreaks, &m_sheet.page.columnBreaks}) {
        std::sort(breaks->begin(), breaks->end());
        breaks->erase(std::unique(breaks->begin(), breaks->end()), breaks->end());
    }
}

void PageSetupElements::fitToPage(const xml::StartTag& tag)
{
    m_sheet.page.fitToPages = parseBool(tag.attr("fitToPage").value_or("0"), false);
}

void PageSetupElements::margins(const xml::StartTag& tag)
{
    SheetPage& page = m_sheet.page;
    const std::pair<std::string_view, double*> fields[] = {
        {"left", &page.marginLeft},     {"right", &page.marginRight},   {"top", &page.marginTop},
        {"bottom", &page.marginBottom}, {"header", &page.marginHeader}, {"footer", &page.marginFooter},
    };
    bool absurd = false;
    for (const auto& [name, value] : fields) {
        double v = 0;
        if (!parseDouble(tag.attr(name).value_or(""), v))
            continue;
        if (v >= 0 && v <= kMaxMarginInches)
            *value = v;
        else
            absurd = true;
    }
    if (absurd)
        note("a page margin outside 0 to 50 inches was left at its default");
}

void PageSetupElements::setup(const xml::StartTag& tag)
{
    SheetPage& page = m_sheet.page;
    uint32_t v = 0;
    if (parseUint(tag.attr("paperSize").value_or(""), v))
        page.paperSize = v;
    const std::string_view orientation = tag.attr("orientation").value_or("default");
    page.orientation = orientation == "portrait"    ? PageOrientation::Portrait
                       : orientation == "landscape" ? PageOrientation::Landscape
                                                    : PageOrientation::Default;
    if (parseUint(tag.attr("scale").value_or(""), v)) {
        if (v < kMinScale || v > kMaxScale)
            note("a print scale of " + std::to_string(v) + "% was brought within 10% to 400%");
        page.scale = std::clamp(v, kMinScale, kMaxScale);
    }
    if (parseUint(tag.attr("fitToWidth").value_or(""), v))
        page.fitWidth = std::min<uint32_t>(v, 32767);
    if (parseUint(tag.attr("fitToHeight").value_or(""), v))
        page.fitHeight = std::min<uint32_t>(v, 32767);
    page.overThenDown = tag.attr("pageOrder").value_or("downThenOver") == "overThenDown";
    page.useFirstPageNumber = parseBool(tag.attr("useFirstPageNumber").value_or("0"), false);
    int64_t first = 1;
    if (parseInt(tag.attr("firstPageNumber").value_or(""), first) && first >= 0 && first <= 32767)
        page.firstPageNumber = static_cast<uint32_t>(first);
}

void PageSetupElements::pageBreak(const xml::StartTag& tag, std::vector<uint32_t>& breaks, uint32_t limit)
{
    uint32_t id = 0;
    if (!parseUint(tag.attr("id").value_or(""), id) || id == 0 || id >= limit)
        return;
    if (!parseBool(tag.attr("man").value_or("0"), false))
        return; // a break Excel placed itself
    if (breaks.size() < 1026) // Excel keeps 1026 manual breaks of each kind
        breaks.push_back(id);
}

namespace {

// A chart sheet's part: its margins, paper, orientation and headers and footers, as a worksheet
// gives them (it has no cells, breaks or print options of its own to read).
class ChartSheetPageHandler final : public xml::Handler {
public:
    ChartSheetPageHandler(Sheet& sheet, std::vector<Note>& notes) : m_page(sheet, notes) {}

    xml::Want startElement(const xml::StartTag& tag) override
    {
        if (tag.depth == 1)
            return xml::Want::Children;
        if (tag.ns != xml::Ns::Spreadsheet || (tag.depth == 2 && tag.local == "sheetProtection"))
            return xml::Want::Skip; // a chart sheet's protection guards its chart, not cells
        if (const auto want = m_page.start(tag))
            return *want;
        return xml::Want::Skip;
    }
    void endElement(const xml::EndTag& tag) override { m_page.end(tag); }

private:
    PageSetupElements m_page;
};

} // namespace

void readChartSheetPage(OpcPackage& package, const std::string& part, Sheet& sheet, std::vector<Note>& notes)
{
    ChartSheetPageHandler handler(sheet, notes);
    auto stream = package.zip().open(part);
    xml::parsePart(*stream, handler);
}

} // namespace cw::xlsx
