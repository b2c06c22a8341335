/*
 * Reads the page setup and the formatted cell text of an OpenDocument spreadsheet. readStyles
 * walks styles.xml once and collects page layout, header and footer properties by layout name,
 * text style properties by style name, and each master page's layout name and header and footer
 * regions. readOdfPages then walks content.xml, maps table styles to master pages and combines
 * both for each sheet. readOdfCellRuns walks content.xml on its own and turns one sheet's text
 * into runs that carry their text style's properties.
 */
#include "tests/support/LibreOfficePages.h"
#include "tests/support/OdfText.h"

#include <QXmlStreamReader>


namespace cw::test {

namespace {

using namespace odf;

// Keys are qualified names such as "fo:page-width", so the prefix written in the file is part of
// the key.
std::map<std::string, std::string> attributes(const QXmlStreamReader& xml)
{
    std::map<std::string, std::string> out;
    for (const QXmlStreamAttribute& a : xml.attributes())
        out[a.qualifiedName().toString().toStdString()] = a.value().toString().toStdString();
    return out;
}

// Filled in one pass of styles.xml: layouts, headers and footers keyed by page layout name,
// masterLayouts mapping a master page to its layout name, and masterRegions holding each master's
// regions under "band/region".
struct StylesFile {
    std::map<std::string, std::map<std::string, std::string>> layouts, headers, footers;
    std::map<std::string, std::map<std::string, std::string>> textStyles;
    std::map<std::string, std::string> masterLayouts;
    std::map<std::string, std::map<std::string, LoRegion>> masterRegions;
};

// The region's content, the reader on its start tag.
LoRegion region(QXmlStreamReader& xml, const StylesFile& styles)
{
    LoRegion r;
    // Depth starts at 1 for the region's own start tag, so the loop ends right after its end tag.
    int depth = 1;
    bool firstParagraph = true;
    std::vector<std::string> spans;
    while (depth > 0 && !xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            ++depth;
            const std::string name = xml.name().toString().toStdString();
            // Elements of other namespaces are entered without output, but their character data
            // still joins the text.
            if (xml.namespaceUri() != kText)
                continue;
            if (name == "p") {
                if (!firstParagraph)
                    r.text += '\n';
                firstParagraph = false;
            } else if (name == "span") {
                const std::string style = xml.attributes().value(kText, QStringLiteral("style-name")).toString().toStdString();
                // std::map::insert keeps a key already present, so the first span that sets a
                // property wins.
                if (const auto it = styles.textStyles.find(style); it != styles.textStyles.end())
                    r.props.insert(it->second.begin(), it->second.end());
            } else if (name == "s") {
                // Always one space, whatever count text:c gives.
                r.text += ' ';
            } else {
                // Any other text element becomes its name in braces, e.g. text:page-number as
                // "{page-number}"; skipCurrentElement consumes its end tag, hence the depth is
                // lowered here.
                r.text += "{" + name + "}";
                xml.skipCurrentElement();
                --depth;
            }
        } else if (t == QXmlStreamReader::EndElement) {
            --depth;
        } else if (t == QXmlStreamReader::Characters) {
            r.text += xml.text().toString().toStdString();
        }
    }
    return r;
}

StylesFile readStyles(const QString& path)
{
    StylesFile s;
    QXmlStreamReader xml(fileBytes(path));
    // Parser state: the current page layout, text style and master page names, and the header or
    // footer band being read, empty when none.
    std::string layout, textStyle, master, band;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            // Leaving a master page's header or footer ends its band.
            if (xml.isEndElement() && xml.namespaceUri() == kStyle) {
                const auto n = xml.name();
                if (n == QStringLiteral("header") || n == QStringLiteral("footer") || n == QStringLiteral("header-left")
                    || n == QStringLiteral("footer-left") || n == QStringLiteral("header-first")
                    || n == QStringLiteral("footer-first"))
                    band.clear();
            }
            continue;
        }
        const std::string name = xml.name().toString().toStdString();
        const auto a = xml.attributes();
        if (xml.namespaceUri() != kStyle)
            continue;
        if (name == "page-layout") {
            layout = a.value(kStyle, QStringLiteral("name")).toString().toStdString();
        } else if (name == "page-layout-properties") {
            s.layouts[layout] = attributes(xml);
        } else if (name == "header-style" || name == "footer-style") {
            band = name;
        } else if (name == "header-footer-properties") {
            (band == "header-style" ? s.headers : s.footers)[layout] = attributes(xml);
        } else if (name == "style") {
            // A style of another family clears the name, so its text-properties are not taken for
            // a text style.
            textStyle = a.value(kStyle, QStringLiteral("family")) == QStringLiteral("text")
                            ? a.value(kStyle, QStringLiteral("name")).toString().toStdString()
                            : std::string();
        } else if (name == "text-properties" && !textStyle.empty()) {
            s.textStyles[textStyle] = attributes(xml);
        } else if (name == "master-page") {
            master = a.value(kStyle, QStringLiteral("name")).toString().toStdString();
            s.masterLayouts[master] = a.value(kStyle, QStringLiteral("page-layout-name")).toString().toStdString();
        } else if (name == "header" || name == "footer" || name == "header-left" || name == "footer-left"
                   || name == "header-first" || name == "footer-first") {
            // display="false" empties the band, so that band's regions are not recorded.
            band = a.value(kStyle, QStringLiteral("display")) == QStringLiteral("false") ? std::string() : name;
        } else if (!band.empty() && name.rfind("region-", 0) == 0) {
            // Example: style:region-left inside style:footer of master "Default" is stored as
            // masterRegions["Default"]["footer/left"]. region applies only the text styles read
            // earlier in the file.
            s.masterRegions[master][band + "/" + name.substr(7)] = region(xml, s);
        }
    }
    throwOnXmlError(xml, path);
    return s;
}

} // namespace

std::vector<LoRegion> readOdfCellRuns(const QString& contentXml, const std::string& sheet)
{
    std::map<std::string, std::map<std::string, std::string>> textStyles;
    std::vector<LoRegion> runs;
    QXmlStreamReader xml(fileBytes(contentXml));
    std::string style;
    bool inSheet = false, inSpan = false;
    int paragraphs = 0;
    // Appends to the last run when the properties are equal, so unstyled text and separators merge
    // into one run.
    const auto add = [&](const std::string& text, const std::map<std::string, std::string>& props) {
        if (!runs.empty() && runs.back().props == props)
            runs.back().text += text;
        else
            runs.push_back({text, props});
    };
    while (!xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            const auto a = xml.attributes();
            const QStringView n = xml.name();
            if (xml.namespaceUri() == kStyle && n == QStringLiteral("style")) {
                style = a.value(kStyle, QStringLiteral("family")) == QStringLiteral("text")
                            ? a.value(kStyle, QStringLiteral("name")).toString().toStdString()
                            : std::string();
            } else if (xml.namespaceUri() == kStyle && n == QStringLiteral("text-properties") && !style.empty()) {
                textStyles[style] = attributes(xml);
            } else if (xml.namespaceUri() == kTable && n == QStringLiteral("table")) {
                // Every table start decides anew, so only tables with the given name contribute.
                inSheet = a.value(kTable, QStringLiteral("name")).toString().toStdString() == sheet;
            } else if (inSheet && xml.namespaceUri() == kTable && n == QStringLiteral("table-cell")) {
                paragraphs = 0;
            } else if (inSheet && xml.namespaceUri() == kText && n == QStringLiteral("p")) {
                // Example: a cell "ab" followed by a cell with a T1 span "cd" yields {"ab|", none}
                // and {"cd", T1's properties}. The "|" goes before a cell's first paragraph unless
                // nothing was written yet.
                if (paragraphs++ > 0)
                    add("\n", {});
                else if (!runs.empty())
                    add("|", {});
            } else if (inSheet && xml.namespaceUri() == kText && n == QStringLiteral("span")) {
                const std::string name = a.value(kText, QStringLiteral("style-name")).toString().toStdString();
                // Each span opens its own run, even with the same properties as the last one; an
                // unknown style name gives empty properties.
                runs.push_back({std::string(), textStyles[name]});
                inSpan = true;
            } else if (inSheet && xml.namespaceUri() == kText && n == QStringLiteral("s")) {
                const int c = a.value(kText, QStringLiteral("c")).toInt();
                // text:c is the number of spaces; a missing or non-positive count means one.
                const std::string spaces(c > 0 ? c : 1, ' ');
                if (inSpan)
                    runs.back().text += spaces;
                else
                    add(spaces, {});
            }
        } else if (t == QXmlStreamReader::EndElement) {
            if (xml.namespaceUri() == kText && xml.name() == QStringLiteral("span"))
                inSpan = false;
            if (xml.namespaceUri() == kTable && xml.name() == QStringLiteral("table"))
                inSheet = false;
        } else if (t == QXmlStreamReader::Characters && inSheet) {
            const std::string text = xml.text().toString().toStdString();
            if (inSpan)
                runs.back().text += text;
            else
                add(text, {});
        }
    }
    return runs;
}

std::map<std::string, LoSheetPage> readOdfPages(const QString& contentXml, const QString& stylesXml)
{
    // styles.xml is read first, so its master pages, layouts and regions are ready when the sheets
    // are reached.
    const StylesFile styles = readStyles(stylesXml);
    // Table styles name the master pages; they are automatic styles of content.xml (or styles.xml).
    std::map<std::string, std::string> tableMasters;
    std::map<std::string, LoSheetPage> pages;
    QXmlStreamReader xml(fileBytes(contentXml));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        // The table styles come before the tables in content.xml, so each table's master page is
        // known when the table is reached.
        if (xml.namespaceUri() == kStyle && xml.name() == QStringLiteral("style")
            && a.value(kStyle, QStringLiteral("family")) == QStringLiteral("table")) {
            tableMasters[a.value(kStyle, QStringLiteral("name")).toString().toStdString()] =
                a.value(kStyle, QStringLiteral("master-page-name")).toString().toStdString();
        } else if (xml.namespaceUri() == kTable && xml.name() == QStringLiteral("table")) {
            LoSheetPage& p = pages[a.value(kTable, QStringLiteral("name")).toString().toStdString()];
            p.printRanges = a.value(kTable, QStringLiteral("print-ranges")).toString().toStdString();
            p.masterPage = tableMasters[a.value(kTable, QStringLiteral("style-name")).toString().toStdString()];
            // A table without a master-page-name, or whose style is unknown, falls back to the
            // master page "Default".
            if (p.masterPage.empty())
                p.masterPage = "Default";
            const auto layout = styles.masterLayouts.find(p.masterPage);
            if (layout != styles.masterLayouts.end()) {
                // A layout name absent from a map gives empty properties rather than an error.
                const auto find = [&](const auto& map) {
                    const auto it = map.find(layout->second);
                    return it == map.end() ? std::map<std::string, std::string>() : it->second;
                };
                p.layout = find(styles.layouts);
                p.header = find(styles.headers);
                p.footer = find(styles.footers);
            }
            if (const auto it = styles.masterRegions.find(p.masterPage); it != styles.masterRegions.end())
                p.regions = it->second;
            // Skips the sheet's rows and cells, since only the table's attributes are needed.
            xml.skipCurrentElement();
        }
    }
    throwOnXmlError(xml, contentXml);
    return pages;
}

} // namespace cw::test
