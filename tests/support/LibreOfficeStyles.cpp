/*
 * Reads the styles and sheet layout LibreOffice wrote into an OpenDocument file, in one pass. Cell
 * styles are parsed through forEachStyleProperties into LoCellStyle records. Column and row styles
 * fill name-to-length maps, which later table-column and table-row elements look up to give each
 * sheet its widths, heights and hidden positions. Number styles are recorded by kind, each row's
 * cells are scanned for comments and links, and odfLengthInches turns every length into inches.
 */
#include "tests/support/LibreOfficeStyles.h"
#include "tests/support/OdfText.h"

#include <QXmlStreamReader>

#include <functional>

namespace cw::test {

namespace {

using namespace odf;

std::string attr(const QXmlStreamAttributes& a, const QString& ns, const char* name)
{
    // A missing attribute gives an empty string.
    return a.value(ns, QLatin1String(name)).toString().toStdString();
}

// Steps through the property elements of the style:style xml stands on, up to its end tag, calling
// properties with the attributes of each.
void forEachStyleProperties(QXmlStreamReader& xml, const std::function<void(const QXmlStreamAttributes&)>& properties)
{
    while (!xml.atEnd()) {
        const auto t = xml.readNext();
        // Stops at the first end tag named style in any namespace, leaving the reader past the
        // style element.
        if (t == QXmlStreamReader::EndElement && xml.name() == QStringLiteral("style"))
            return;
        // Every start element is passed, nested ones included; callers pick by xml.name().
        if (t == QXmlStreamReader::StartElement)
            properties(xml.attributes());
    }
}

void readCellStyleProperties(QXmlStreamReader& xml, LoCellStyle& s)
{
    forEachStyleProperties(xml, [&](const QXmlStreamAttributes& a) {
        if (xml.name() == QStringLiteral("text-properties")) {
            // Bold and italic only switch on, so a later text-properties element cannot turn them
            // off.
            s.bold = s.bold || attr(a, kFo, "font-weight") == "bold";
            s.italic = s.italic || attr(a, kFo, "font-style") == "italic";
            const std::string size = attr(a, kFo, "font-size");
            if (!size.empty())
                s.fontSizePt = odfLengthInches(QString::fromStdString(size)) * 72;
            // Unlike bold and italic, these fields take the last text-properties element and are
            // empty when it lacks them.
            s.fontName = attr(a, kStyle, "font-name");
            s.color = attr(a, kFo, "color");
            s.windowFontColor = attr(a, kStyle, "use-window-font-color") == "true";
            s.underline = !attr(a, kStyle, "text-underline-style").empty() && attr(a, kStyle, "text-underline-style") != "none";
            s.strike = !attr(a, kStyle, "text-line-through-style").empty()
                       && attr(a, kStyle, "text-line-through-style") != "none";
        } else if (xml.name() == QStringLiteral("table-cell-properties")) {
            s.background = attr(a, kFo, "background-color");
            s.wrap = attr(a, kFo, "wrap-option") == "wrap";
            s.verticalAlign = attr(a, kStyle, "vertical-align");
            s.rotation = a.value(kStyle, QStringLiteral("rotation-angle")).toInt();
            const std::string all = attr(a, kFo, "border");
            // fo:border, when present, sets all four sides and overrides the per-side attributes.
            s.borderLeft = all.empty() ? attr(a, kFo, "border-left") : all;
            s.borderRight = all.empty() ? attr(a, kFo, "border-right") : all;
            s.borderTop = all.empty() ? attr(a, kFo, "border-top") : all;
            s.borderBottom = all.empty() ? attr(a, kFo, "border-bottom") : all;
        } else if (xml.name() == QStringLiteral("paragraph-properties")) {
            s.textAlign = attr(a, kFo, "text-align");
        }
    });
}

} // namespace

LoStyles readOdfStyles(const QString& path)
{
    QXmlStreamReader xml(fileBytes(path));
    LoStyles out;
    // Row and column styles precede the tables, so their lengths are known by name when columns
    // and rows are reached; an unknown name reads as 0.
    std::map<std::string, double> columnWidths, rowHeights;
    LoSheetLayout* sheet = nullptr;
    int row = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.namespaceUri() == kTable && xml.name() == QStringLiteral("table"))
            sheet = nullptr;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto ns = xml.namespaceUri();
        const auto name = xml.name();
        const auto a = xml.attributes();
        if (ns == kStyle && name == QStringLiteral("style")) {
            const std::string family = attr(a, kStyle, "family");
            const std::string styleName = attr(a, kStyle, "name");
            if (family == "table-cell") {
                LoCellStyle s;
                s.parent = attr(a, kStyle, "parent-style-name");
                s.dataStyle = attr(a, kStyle, "data-style-name");
                readCellStyleProperties(xml, s);
                out.cellStyles[styleName] = s;
            } else if (family == "table-column" || family == "table-row" || family == "table") {
                forEachStyleProperties(xml, [&](const QXmlStreamAttributes& p) {
                    if (family == "table-column")
                        columnWidths[styleName] = odfLengthInches(p.value(kStyle, QStringLiteral("column-width")).toString());
                    else if (family == "table-row")
                        rowHeights[styleName] = odfLengthInches(p.value(kStyle, QStringLiteral("row-height")).toString());
                    else
                        out.tableStyles[styleName] = {attr(p, kTable, "display") != "false", attr(p, kStyle, "writing-mode"),
                                                      attr(p, kTable, "tab-color").empty() ? attr(p, kTableOoo, "tab-color") : attr(p, kTable, "tab-color")};
                });
            }
        } else if (ns == kNumber && name.endsWith(QStringLiteral("-style"))) {
            // Keyed by style name, valued by the element name, such as "date-style" or
            // "number-style".
            out.dataStyleKinds[attr(a, kStyle, "name")] = name.toString().toStdString();
        } else if (ns == kTable && name == QStringLiteral("table")) {
            out.sheets.emplace_back();
            sheet = &out.sheets.back();
            sheet->name = attr(a, kTable, "name");
            sheet->tableStyle = attr(a, kTable, "style-name");
            row = 0;
        } else if (sheet && ns == kTable && name == QStringLiteral("table-column")) {
            const int repeat = std::max(1, a.value(kTable, QStringLiteral("number-columns-repeated")).toInt());
            const double width = columnWidths[attr(a, kTable, "style-name")];
            const bool hidden = attr(a, kTable, "visibility") == "collapse";
            // Columns are listed by position and stop at 256 entries, so a repeat that runs past
            // it is cut; hidden columns are recorded by that same position.
            for (int k = 0; k < repeat && sheet->columnWidthsIn.size() < 256; ++k) {
                if (hidden)
                    sheet->hiddenColumns.insert(static_cast<int>(sheet->columnWidthsIn.size()));
                sheet->columnWidthsIn.push_back(width);
            }
        } else if (sheet && ns == kTable && name == QStringLiteral("table-row")) {
            const int repeat = std::max(1, a.value(kTable, QStringLiteral("number-rows-repeated")).toInt());
            const double height = rowHeights[attr(a, kTable, "style-name")];
            const bool hidden = attr(a, kTable, "visibility") == "collapse";
            // Rows from index 1000 on get no height or hidden entry, though row still advances by
            // the full repeat.
            for (int k = 0; k < repeat && row + k < 1000; ++k) {
                sheet->rowHeightsIn[row + k] = height;
                if (hidden)
                    sheet->hiddenRows.insert(row + k);
            }
            // Comments and links of the row's cells.
            forEachRowCell(xml, [&](int col, int, bool) {
                forEachInCell(xml, [&] {
                    if (xml.namespaceUri() == kOffice && xml.name() == QStringLiteral("annotation")) {
                        // Comments and links are keyed by the row's first index, so a repeated row
                        // records them once.
                        sheet->comments[{row, col}] = elementText(xml);
                    } else if (xml.namespaceUri() == kText && xml.name() == QStringLiteral("a")) {
                        sheet->hyperlinks[{row, col}] = attr(xml.attributes(), kXlink, "href");
                    }
                });
            });
            row += repeat;
        }
    }
    throwOnXmlError(xml, path);
    return out;
}

// A length in inches ("0.889in", "2.258cm", "12pt", "20mm").
double odfLengthInches(const QString& text)
{
    // Suffixes are tried in this order, and a text with none is read as a plain number. Example:
    // "2.54cm" gives 1, and "12pt" gives 0.1667.
    static const std::pair<const char*, double> units[] = {{"in", 1}, {"cm", 1 / 2.54}, {"mm", 1 / 25.4}, {"pt", 1 / 72.0}};
    for (const auto& [unit, factor] : units) {
        if (text.endsWith(QLatin1String(unit)))
            return text.left(text.size() - static_cast<int>(strlen(unit))).toDouble() * factor;
    }
    return text.toDouble();
}

} // namespace cw::test
