#include "convert/ods/PageStyles.h"

#include <algorithm>
#include <cstdio>

namespace cw {

namespace {

struct Paper {
    uint32_t code;
    double widthIn, heightIn;
};

constexpr double kMm = 1 / 25.4;

// Excel's paper codes and their sizes in inches, portrait.
constexpr Paper kPapers[] = {
    {1, 8.5, 11},           {2, 8.5, 11},           {3, 11, 17},            {4, 17, 11},
    {5, 8.5, 14},           {6, 5.5, 8.5},          {7, 7.25, 10.5},        {8, 297 * kMm, 420 * kMm},
    {9, 210 * kMm, 297 * kMm}, {10, 210 * kMm, 297 * kMm}, {11, 148 * kMm, 210 * kMm}, {12, 257 * kMm, 364 * kMm},
    {13, 182 * kMm, 257 * kMm}, {14, 8.5, 13},      {15, 215 * kMm, 275 * kMm}, {16, 10, 14},
    {17, 11, 17},           {18, 8.5, 11},          {19, 3.875, 8.875},     {20, 4.125, 9.5},
    {21, 4.5, 10.375},      {22, 4.75, 11},         {23, 5, 11.5},          {24, 17, 22},
    {25, 22, 34},           {26, 34, 44},           {27, 110 * kMm, 220 * kMm}, {28, 162 * kMm, 229 * kMm},
    {29, 324 * kMm, 458 * kMm}, {30, 229 * kMm, 324 * kMm}, {31, 114 * kMm, 162 * kMm}, {32, 114 * kMm, 229 * kMm},
    {33, 250 * kMm, 353 * kMm}, {34, 176 * kMm, 250 * kMm}, {35, 176 * kMm, 125 * kMm}, {36, 110 * kMm, 230 * kMm},
    {37, 3.875, 7.5},       {38, 3.625, 6.5},       {39, 14.875, 11},       {40, 8.5, 12},
    {41, 8.5, 13},          {66, 420 * kMm, 594 * kMm}, {70, 105 * kMm, 148 * kMm},
};

// The space a header keeps for its own text, below which it leaves the rest as spacing to the
// cells (about one line of the default font).
constexpr double kHeaderTextInches = 0.139;
// The least height a shown header or footer gets, however close the margins.
constexpr double kMinHeaderInches = 0.05;

const char* fieldElement(PageField field)
{
    switch (field) {
    case PageField::Page: return "text:page-number";
    case PageField::Pages: return "text:page-count";
    case PageField::Date: return "text:date";
    case PageField::Time: return "text:time";
    case PageField::FilePath:
    case PageField::FileName: return "text:file-name";
    case PageField::SheetName: return "text:sheet-name";
    case PageField::None: break;
    }
    return nullptr;
}

// What a field shows until the office program fills it in.
std::string_view fieldPlaceholder(PageField field)
{
    switch (field) {
    case PageField::Page:
    case PageField::Pages: return "1";
    case PageField::FilePath:
    case PageField::FileName:
    case PageField::SheetName: return "???";
    default: return {};
    }
}

std::string sizeText(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

} // namespace

std::string pageTextProperties(const PageTextRun& run)
{
    std::string p;
    const auto add = [&](std::string_view name, const std::string& value) {
        p += ' ';
        p += name;
        p += "=\"";
        for (char c : value) {
            if (c == '"')
                p += "&quot;";
            else if (c == '&')
                p += "&amp;";
            else if (c == '<')
                p += "&lt;";
            else
                p += c;
        }
        p += '"';
    };
    if (!run.fontName.empty())
        add("fo:font-family", run.fontName);
    if (run.sizePt > 0)
        add("fo:font-size", sizeText(run.sizePt) + "pt");
    if (!run.color.empty())
        add("fo:color", "#" + run.color);
    if (run.bold)
        add("fo:font-weight", "bold");
    if (run.italic)
        add("fo:font-style", "italic");
    if (run.underline || run.doubleUnderline) {
        add("style:text-underline-style", "solid");
        add("style:text-underline-type", run.doubleUnderline ? "double" : "single");
        add("style:text-underline-width", "auto");
        add("style:text-underline-color", "font-color");
    }
    if (run.strike) {
        add("style:text-line-through-style", "solid");
        add("style:text-line-through-type", "single");
    }
    if (run.superscript)
        add("style:text-position", "super 58%");
    else if (run.subscript)
        add("style:text-position", "sub 58%");
    return p;
}

std::string PageStyles::masterPageFor(const SheetPage& page)
{
    if (!page.hasSetup)
        return "Default";
    // One master page per sheet, as each sheet has a page setup of its own in the workbook.
    m_pages.push_back(page);
    for (const PageText* t : {&page.oddHeader, &page.oddFooter, &page.evenHeader, &page.evenFooter, &page.firstHeader,
                              &page.firstFooter})
        registerTextStyles(*t);
    return "Page" + std::to_string(m_pages.size());
}

void PageStyles::registerTextStyles(const PageText& text)
{
    for (const auto* runs : {&text.left, &text.center, &text.right}) {
        for (const PageTextRun& r : *runs) {
            std::string props = pageTextProperties(r);
            if (!props.empty())
                m_textStyles.try_emplace(std::move(props), m_textStyles.size() + 1);
        }
    }
}

void PageStyles::writeAutomaticStyles(XmlWriter& xml) const
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        writeLayout(xml, m_pages[i], i);
    for (const auto& [props, index] : m_textStyles) {
        xml.start("style:style");
        xml.attr("style:name", "PT" + std::to_string(index));
        xml.attr("style:family", "text");
        xml.raw("<style:text-properties");
        xml.raw(props);
        xml.raw("/>");
        xml.end();
    }
}

void PageStyles::writeLayout(XmlWriter& xml, const SheetPage& page, size_t index) const
{
    double width = 8.5, height = 11; // Letter, Excel's paper when the workbook names none
    for (const Paper& p : kPapers) {
        if (p.code == page.paperSize) {
            width = p.widthIn;
            height = p.heightIn;
        }
    }
    const bool landscape = page.orientation == PageOrientation::Landscape;
    if (landscape != (width > height))
        std::swap(width, height);
    const bool header = !page.oddHeader.empty() || (page.differentOddEven && !page.evenHeader.empty())
                        || (page.differentFirst && !page.firstHeader.empty());
    const bool footer = !page.oddFooter.empty() || (page.differentOddEven && !page.evenFooter.empty())
                        || (page.differentFirst && !page.firstFooter.empty());
    // Excel measures the header from the paper's edge and the cells from the top margin; here the
    // page's margin ends where the header starts, and the header reaches down to the cells.
    const double headerHeight = std::max(page.marginTop - page.marginHeader, kMinHeaderInches);
    const double footerHeight = std::max(page.marginBottom - page.marginFooter, kMinHeaderInches);

    xml.start("style:page-layout");
    xml.attr("style:name", "Mpm" + std::to_string(index + 1));
    xml.start("style:page-layout-properties");
    xml.attrLength("fo:page-width", width, "in");
    xml.attrLength("fo:page-height", height, "in");
    xml.attr("style:num-format", "1");
    xml.attr("style:print-orientation", landscape ? "landscape" : "portrait");
    xml.attrLength("fo:margin-top", header ? page.marginHeader : page.marginTop, "in");
    xml.attrLength("fo:margin-bottom", footer ? page.marginFooter : page.marginBottom, "in");
    xml.attrLength("fo:margin-left", page.marginLeft, "in");
    xml.attrLength("fo:margin-right", page.marginRight, "in");
    xml.attr("style:print-page-order", page.overThenDown ? "ltr" : "ttb");
    xml.attr("style:first-page-number", page.useFirstPageNumber ? std::to_string(page.firstPageNumber) : "continue");
    if (page.fitToPages && (page.fitWidth > 0 || page.fitHeight > 0)) {
        if (page.fitWidth > 0)
            xml.attr("style:scale-to-X", page.fitWidth);
        if (page.fitHeight > 0)
            xml.attr("style:scale-to-Y", page.fitHeight);
    } else {
        xml.attr("style:scale-to", std::to_string(page.fitToPages ? 100 : page.scale) + "%");
    }
    const char* centring = page.centerHorizontally && page.centerVertically ? "both"
                           : page.centerHorizontally                        ? "horizontal"
                           : page.centerVertically                          ? "vertical"
                                                                            : "none";
    xml.attr("style:table-centering", centring);
    xml.attr("style:writing-mode", "lr-tb");
    std::string print = "charts drawings ";
    if (page.printGridlines)
        print += "grid ";
    if (page.printHeadings)
        print += "headers ";
    print += "objects zero-values";
    xml.attr("style:print", print);
    xml.end();
    const auto band = [&](const char* element, double bandHeight, const char* spacing) {
        xml.start(element);
        xml.start("style:header-footer-properties");
        xml.attrLength("fo:min-height", bandHeight, "in");
        xml.attrLength("fo:margin-left", 0, "in");
        xml.attrLength("fo:margin-right", 0, "in");
        xml.attrLength(spacing, std::max(bandHeight - kHeaderTextInches, 0.0), "in");
        xml.end();
        xml.end();
    };
    band("style:header-style", headerHeight, "fo:margin-bottom");
    band("style:footer-style", footerHeight, "fo:margin-top");
    xml.end();
}

void PageStyles::writeMasterPages(XmlWriter& xml) const
{
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const SheetPage& page = m_pages[i];
        xml.start("style:master-page");
        xml.attr("style:name", "Page" + std::to_string(i + 1));
        xml.attr("style:page-layout-name", "Mpm" + std::to_string(i + 1));
        writeRegions(xml, "style:header", page.oddHeader, true);
        writeRegions(xml, "style:header-left", page.evenHeader, page.differentOddEven);
        writeRegions(xml, "style:header-first", page.firstHeader, page.differentFirst);
        writeRegions(xml, "style:footer", page.oddFooter, true);
        writeRegions(xml, "style:footer-left", page.evenFooter, page.differentOddEven);
        writeRegions(xml, "style:footer-first", page.firstFooter, page.differentFirst);
        xml.end();
    }
}

void PageStyles::writeRegions(XmlWriter& xml, const char* element, const PageText& text, bool shown) const
{
    xml.start(element);
    if (!shown || text.empty()) {
        xml.attr("style:display", "false");
        xml.end();
        return;
    }
    const std::pair<const char*, const std::vector<PageTextRun>*> regions[] = {
        {"style:region-left", &text.left}, {"style:region-center", &text.center}, {"style:region-right", &text.right}};
    for (const auto& [name, runs] : regions) {
        if (runs->empty())
            continue;
        xml.start(name);
        writeRuns(xml, *runs);
        xml.end();
    }
    xml.end();
}

void PageStyles::writeRuns(XmlWriter& xml, const std::vector<PageTextRun>& runs) const
{
    xml.start("text:p");
    for (const PageTextRun& r : runs) {
        const std::string props = pageTextProperties(r);
        const auto style = m_textStyles.find(props);
        const auto openSpan = [&] {
            if (style != m_textStyles.end()) {
                xml.start("text:span");
                xml.attr("text:style-name", "PT" + std::to_string(style->second));
            }
        };
        const auto closeSpan = [&] {
            if (style != m_textStyles.end())
                xml.end();
        };
        if (const char* field = fieldElement(r.field)) {
            openSpan();
            xml.start(field);
            if (r.field == PageField::FilePath)
                xml.attr("text:display", "path");
            else if (r.field == PageField::FileName)
                xml.attr("text:display", "name-and-extension");
            xml.text(r.text.empty() ? fieldPlaceholder(r.field) : std::string_view(r.text));
            xml.end();
            closeSpan();
            continue;
        }
        // Lines of a run are paragraphs of the region.
        size_t from = 0;
        while (true) {
            const size_t nl = r.text.find('\n', from);
            const std::string_view line = std::string_view(r.text).substr(from, nl == std::string::npos ? std::string::npos
                                                                                                    : nl - from);
            if (!line.empty()) {
                openSpan();
                xml.text(line);
                closeSpan();
            }
            if (nl == std::string::npos)
                break;
            xml.end();
            xml.start("text:p");
            from = nl + 1;
        }
    }
    xml.end();
}

} // namespace cw
