// Page setup, formatted text, views and names as LibreOffice reads them: small workbooks
// (page.xlsx with one sheet per kind of page setup, rich.xlsx with formatted runs in cells and in
// a note, view.xlsx with views and names), in .xlsx and in the .xls LibreOffice made from each,
// are converted, re-saved by LibreOffice in one batch, and what it kept is compared with what the
// workbooks ask for.
#include "convert/ods/OdsWriter.h"
#include "convert/read/WorkbookReader.h"
#include "tests/ods/LibreOfficeBatch.h"
#include "tests/ods/OdsTestSupport.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/LibreOfficePages.h"
#include "tests/support/LibreOfficeStyles.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace cw {
namespace {

using Pages = std::map<std::string, test::LoSheetPage>;

class PageSetupRoundTrip : public test::LibreOfficeBatch<PageSetupRoundTrip, ::testing::TestWithParam<const char*>> {
protected:
    static void SetUpTestSuite()
    {
        if (!test::libreOfficeAvailable())
            return;
        s_dir = test::newTestFolder(); // CW_KEEP_TEST_FILES=1 keeps the files for a look
        QStringList inputs;
        for (const char* name : {"page.xlsx", "page.xls", "rich.xlsx", "rich.xls", "view.xlsx", "view.xls"}) {
            const auto book = readWorkbook(test::testDataFile(QStringLiteral("page/") + name).toStdString());
            OdsDocument doc;
            for (uint32_t i = 0; i < book->sheets.size(); ++i)
                doc.sheets.push_back({book->sheets[i].name, book, i});
            doc.activeSheet = book->activeSheet >= 0 ? static_cast<uint32_t>(book->activeSheet) : 0;
            const QString out = s_dir->filePath(QString::fromLatin1(name).replace('.', '_') + ".ods");
            writeOds(doc, out.toStdString());
            inputs << out;
        }
        s_converted = test::libreOfficeConvert(inputs, s_dir->filePath(QStringLiteral("lo")), QStringLiteral("ods"), 600);
    }


    // The content.xml and styles.xml LibreOffice saved for one of the inputs.
    static std::pair<QString, QString> parts(const char* name)
    {
        const QString stem = QString::fromLatin1(name).replace('.', '_');
        const std::string resaved = s_dir->filePath(QStringLiteral("lo/") + stem + ".ods").toStdString();
        QString files[2];
        int k = 0;
        for (const char* part : {"content.xml", "styles.xml"}) {
            files[k] = s_dir->filePath(stem + "." + part);
            QFile out(files[k++]);
            if (out.open(QIODevice::WriteOnly)) {
                const std::string xml = test::zipEntry(resaved, part);
                out.write(xml.data(), static_cast<qint64>(xml.size()));
            }
        }
        return {files[0], files[1]};
    }

    // The pages of every sheet as LibreOffice saved them.
    static Pages seen(const char* name)
    {
        const auto [content, styles] = parts(name);
        return test::readOdfPages(content, styles);
    }

    static double length(const std::map<std::string, std::string>& props, const std::string& name)
    {
        const auto it = props.find(name);
        return it == props.end() ? -1 : test::odfLengthInches(QString::fromStdString(it->second));
    }
    static std::string prop(const std::map<std::string, std::string>& props, const std::string& name)
    {
        const auto it = props.find(name);
        return it == props.end() ? std::string() : it->second;
    }

};


TEST_P(PageSetupRoundTrip, PaperMarginsScaleAndPrintOptions)
{
    const Pages pages = seen(GetParam());
    ASSERT_EQ(pages.count("Report"), 1u);
    const test::LoSheetPage& report = pages.at("Report");
    // A4 landscape at 80%, centred across, with gridlines and headings.
    EXPECT_NEAR(length(report.layout, "fo:page-width"), 297 / 25.4, 0.01);
    EXPECT_NEAR(length(report.layout, "fo:page-height"), 210 / 25.4, 0.01);
    EXPECT_EQ(prop(report.layout, "style:print-orientation"), "landscape");
    EXPECT_EQ(prop(report.layout, "style:scale-to"), "80%");
    EXPECT_EQ(prop(report.layout, "style:table-centering"), "horizontal");
    const std::string print = prop(report.layout, "style:print");
    EXPECT_NE(print.find("grid"), std::string::npos) << print;
    EXPECT_NE(print.find("headers"), std::string::npos) << print;
    EXPECT_NEAR(length(report.layout, "fo:margin-left"), 0.5, 0.01);
    EXPECT_NEAR(length(report.layout, "fo:margin-right"), 0.6, 0.01);
    // The header starts at its own margin and reaches down to the cells' top margin.
    EXPECT_NEAR(length(report.layout, "fo:margin-top"), 0.4, 0.01);
    EXPECT_NEAR(length(report.header, "fo:min-height"), 1.2 - 0.4, 0.01);
    EXPECT_NEAR(length(report.layout, "fo:margin-bottom"), 0.35, 0.01);
    EXPECT_NEAR(length(report.footer, "fo:min-height"), 1.1 - 0.35, 0.01);

    ASSERT_EQ(pages.count("Fit"), 1u);
    const test::LoSheetPage& fit = pages.at("Fit");
    // Legal, fitted to one page across and two down, numbered from 5, centred down the page.
    EXPECT_NEAR(length(fit.layout, "fo:page-width"), 8.5, 0.01);
    EXPECT_NEAR(length(fit.layout, "fo:page-height"), 14, 0.01);
    EXPECT_EQ(prop(fit.layout, "style:print-orientation"), "portrait");
    EXPECT_EQ(prop(fit.layout, "style:scale-to-X"), "1");
    EXPECT_EQ(prop(fit.layout, "style:scale-to-Y"), "2");
    EXPECT_EQ(prop(fit.layout, "style:first-page-number"), "5");
    EXPECT_EQ(prop(fit.layout, "style:table-centering"), "vertical");

    ASSERT_EQ(pages.count("Plain"), 1u);
    const test::LoSheetPage& plain = pages.at("Plain");
    // Excel's margins, no header or footer: the page's margins are the cells' margins.
    EXPECT_NEAR(length(plain.layout, "fo:margin-left"), 0.75, 0.01);
    EXPECT_NEAR(length(plain.layout, "fo:margin-top"), 1, 0.01);
    EXPECT_NEAR(length(plain.layout, "fo:margin-bottom"), 1, 0.01);
    EXPECT_TRUE(plain.regions.empty());
    EXPECT_TRUE(plain.printRanges.empty());
}

TEST_P(PageSetupRoundTrip, HeadersFootersAndTheirFields)
{
    const Pages pages = seen(GetParam());
    const test::LoSheetPage& report = pages.at("Report");
    ASSERT_EQ(report.regions.count("header/left"), 1u);
    const test::LoRegion& title = report.regions.at("header/left");
    EXPECT_NE(title.text.find("Quarterly"), std::string::npos) << title.text;
    EXPECT_EQ(prop(title.props, "fo:font-size"), "14pt");
    EXPECT_EQ(prop(title.props, "fo:font-weight"), "bold");
    EXPECT_EQ(prop(title.props, "fo:color"), "#ff0000");
    const std::pair<const char*, const char*> fields[] = {
        {"header/center", "{sheet-name}"},
        {"header/right", "{date}"},
        {"footer/center", "Page {page-number} of {page-count}"},
        {"footer/right", "{file-name}"},
    };
    for (const auto& [region, text] : fields) {
        const auto it = report.regions.find(region);
        ASSERT_NE(it, report.regions.end()) << region;
        EXPECT_EQ(it->second.text, text) << region;
    }
    const auto fit = pages.at("Fit").regions;
    ASSERT_EQ(fit.count("footer/left"), 1u);
    EXPECT_EQ(fit.at("footer/left").text, "Sheet {sheet-name}");
    EXPECT_EQ(fit.count("header/left") + fit.count("header/center") + fit.count("header/right"), 0u);
}

TEST_P(PageSetupRoundTrip, PrintRanges)
{
    const Pages pages = seen(GetParam());
    const std::string ranges = pages.at("Report").printRanges;
    EXPECT_NE(ranges.find("A1"), std::string::npos) << ranges;
    EXPECT_NE(ranges.find("B30"), std::string::npos) << ranges;
    EXPECT_TRUE(pages.at("Fit").printRanges.empty());
}

// Formatted runs inside a cell's text keep their fonts: each run as a span of its own style.
TEST_P(PageSetupRoundTrip, FormattedRunsInCells)
{
    const std::string rich = "rich" + std::string(GetParam()).substr(4); // rich.xlsx, rich.xls
    const auto runs = test::readOdfCellRuns(parts(rich.c_str()).first, "Runs");
    const auto find = [&](const std::string& text) -> const test::LoRegion* {
        for (const test::LoRegion& r : runs) {
            if (r.text.find(text) != std::string::npos)
                return &r;
        }
        ADD_FAILURE() << "no run with " << text;
        return nullptr;
    };
    struct Expected {
        const char* text;
        const char* property;
        const char* value;
    };
    const Expected expected[] = {
        {"bold", "fo:font-weight", "bold"},      {"red", "fo:color", "#ff0000"},
        {"red", "fo:font-size", "14pt"},         {"red", "fo:font-style", "italic"},
        {"under", "style:text-underline-style", "solid"}, {"struck", "style:text-line-through-type", "single"},
        {"second", "fo:font-weight", "bold"},
    };
    for (const Expected& e : expected) {
        if (const test::LoRegion* r = find(e.text)) {
            EXPECT_EQ(prop(r->props, e.property), e.value) << e.text << " " << e.property;
        }
    }
    if (const test::LoRegion* up = find("up")) {
        EXPECT_EQ(prop(up->props, "style:text-position").rfind("super", 0), 0u) << prop(up->props, "style:text-position");
    }
    // A cell superscript throughout by its style shows so only as a run.
    if (const test::LoRegion* raised = find("raised")) {
        EXPECT_EQ(prop(raised->props, "style:text-position").rfind("super", 0), 0u) << prop(raised->props, "style:text-position");
    }
    if (const test::LoRegion* plain = find("plain")) {
        EXPECT_NE(prop(plain->props, "fo:font-weight"), "bold");
    }
    // The second line of A2 is a paragraph of its own.
    std::string all;
    for (const test::LoRegion& r : runs)
        all += r.text;
    EXPECT_NE(all.find("first\nsecond"), std::string::npos) << all;
}

// Steps through an XML text keeping the name (nameAttribute) of the innermost open scopeElement, or
// "" outside any, and calls visit(xml, scope) on every other start tag.
template <class Visit>
void forEachInScope(const std::string& text, QLatin1String scopeElement, QLatin1String nameAttribute, Visit visit)
{
    QXmlStreamReader xml(QByteArray::fromStdString(text));
    std::vector<std::string> scopes;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.qualifiedName() == scopeElement)
            scopes.pop_back();
        if (!xml.isStartElement())
            continue;
        if (xml.qualifiedName() == scopeElement)
            scopes.push_back(xml.attributes().value(nameAttribute).toString().toStdString());
        else
            visit(xml, scopes.empty() ? std::string() : scopes.back());
    }
}

// The names of a document as "sheet/name" (sheet empty for the workbook's) with what each stands
// for: a range's address, or "=" and an expression.
std::map<std::string, std::string> documentNames(const std::string& contentXml)
{
    std::map<std::string, std::string> names;
    forEachInScope(contentXml, QLatin1String("table:table"), QLatin1String("table:name"),
                   [&](QXmlStreamReader& xml, const std::string& scope) {
                       const auto attr = [&](const char* name) {
                           return xml.attributes().value(QLatin1String(name)).toString().toStdString();
                       };
                       if (xml.qualifiedName() == QLatin1String("table:named-range"))
                           names[scope + "/" + attr("table:name")] = attr("table:cell-range-address");
                       else if (xml.qualifiedName() == QLatin1String("table:named-expression"))
                           names[scope + "/" + attr("table:name")] = "=" + attr("table:expression");
                   });
    return names;
}

// Names of the workbook and of a sheet, ranges and expressions, on this sheet and on others, and a
// broken one, as LibreOffice keeps them; the formulas that use them compute.
TEST_P(PageSetupRoundTrip, Names)
{
    const std::string view = "view" + std::string(GetParam()).substr(4); // view.xlsx, view.xls
    const std::string stem = QString::fromStdString(view).replace('.', '_').toStdString();
    const std::string resaved = s_dir->filePath(QString::fromStdString("lo/" + stem + ".ods")).toStdString();
    const std::string content = test::zipEntry(resaved, "content.xml");
    ASSERT_FALSE(content.empty());
    const auto names = documentNames(content);
    const auto has = [&](const std::string& key, const std::string& part) {
        const auto it = names.find(key);
        if (it == names.end()) {
            ADD_FAILURE() << "no name " << key;
            return;
        }
        EXPECT_NE(it->second.find(part), std::string::npos) << key << ": " << it->second;
    };
    has("/Rates", "$Names.$A$1:.$A$3");
    has("/Tax", "=2");
    has("/Corner", "$Frozen.$A$1");
    has("/Gone", "#"); // #REF!; LibreOffice's .xls export writes it as #N/A
    has("/Doubled", "*2");
    has("Names/Local", "$Names.$B$1");
    // Defined through a name the workbook lacks: kept as written (LibreOffice's .xls export
    // turns the missing name into a text; LibreOffice writes it back in lower case).
    has("/Later", std::string(GetParam()).ends_with(".xls") ? "*2" : "issing*2");
    // The print area stays a name of its sheet too, as LibreOffice keeps built-in names.
    const bool printArea = names.count("Names/_xlnm.Print_Area") + names.count("Names/Excel_BuiltIn_Print_Area") > 0;
    EXPECT_TRUE(printArea);
    EXPECT_EQ(names.count("/Local"), 0u);
    // The formulas over the names compute in LibreOffice: SUM(Rates)*Tax and Local+Corner.
    const size_t start = content.find("table:name=\"Names\"");
    ASSERT_NE(start, std::string::npos);
    const std::string sheet = content.substr(start, content.find("</table:table>", start) - start);
    EXPECT_NE(sheet.find("office:value=\"12\""), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("office:value=\"6\""), std::string::npos) << sheet;
}

// The settings of one sheet's view as written: "Sheet/Item" to the item's text, "/Item" for the
// document's own.
std::map<std::string, std::string> viewItems(const std::string& settingsXml)
{
    std::map<std::string, std::string> items;
    forEachInScope(settingsXml, QLatin1String("config:config-item-map-entry"), QLatin1String("config:name"),
                   [&](QXmlStreamReader& xml, const std::string& entry) {
                       if (xml.qualifiedName() == QLatin1String("config:config-item")) {
                           const std::string name = xml.attributes().value(QLatin1String("config:name")).toString().toStdString();
                           items[entry + "/" + name] = xml.readElementText().toStdString();
                       }
                   });
    return items;
}

// The view of each sheet in the document's settings: LibreOffice reads them when it opens the
// document in a window (a headless load keeps no view, so they are checked as written).
TEST_P(PageSetupRoundTrip, ViewSettings)
{
    const std::string view = "view" + std::string(GetParam()).substr(4);
    const std::string ours = s_dir->filePath(QString::fromStdString(view).replace('.', '_') + ".ods").toStdString();
    auto items = viewItems(test::zipEntry(ours, "settings.xml"));
    struct Expected {
        const char* item;
        const char* value;
    };
    const Expected expected[] = {
        // Two columns and three rows frozen, E10 selected in the lower right pane, 150%, no grid.
        {"Frozen/HorizontalSplitMode", "2"}, {"Frozen/HorizontalSplitPosition", "2"},
        {"Frozen/VerticalSplitMode", "2"},   {"Frozen/VerticalSplitPosition", "3"},
        {"Frozen/PositionRight", "2"},       {"Frozen/PositionBottom", "3"},
        {"Frozen/CursorPositionX", "4"},     {"Frozen/CursorPositionY", "9"},
        {"Frozen/ActiveSplitRange", "3"},    {"Frozen/ZoomValue", "150"},
        {"Frozen/ShowGrid", "false"},
        // Split 120pt across (160 pixels) and 90pt down (120 pixels), the lower right pane from D6,
        // F8 selected there, 75%.
        {"Split/HorizontalSplitMode", "1"},  {"Split/HorizontalSplitPosition", "160"},
        {"Split/VerticalSplitMode", "1"},    {"Split/VerticalSplitPosition", "120"},
        {"Split/PositionRight", "3"},        {"Split/PositionBottom", "5"},
        {"Split/CursorPositionX", "5"},      {"Split/CursorPositionY", "7"},
        {"Split/ZoomValue", "75"},           {"Split/ShowGrid", "true"},
        // Not divided, B2 selected; the active sheet.
        {"Names/HorizontalSplitMode", "0"},  {"Names/VerticalSplitMode", "0"},
        {"Names/CursorPositionX", "1"},      {"Names/CursorPositionY", "1"},
        {"Names/ZoomValue", "100"},          {"/ActiveTable", "Names"},
    };
    // LibreOffice's headless conversion to .xls keeps only the active sheet of the view (its
    // reading and writing of each record are tested with the readers).
    const bool xls = std::string(GetParam()).ends_with(".xls");
    for (const Expected& e : expected) {
        if (!xls || std::string(e.item) == "/ActiveTable") {
            EXPECT_EQ(items[e.item], e.value) << e.item;
        }
    }
}

// The text of a file from the first opening to the next closing, or to its end ("" when the file
// or the opening is not there).
std::string fileSpan(const QString& path, const std::string& opening, const std::string& closing)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const std::string text = f.readAll().toStdString();
    const size_t start = text.find(opening);
    if (start == std::string::npos)
        return {};
    const size_t end = text.find(closing, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The element of one sheet's table in the content LibreOffice saved, as text.
std::string tableXml(const QString& contentFile, const std::string& name)
{
    return fileSpan(contentFile, "<table:table table:name=\"" + name + "\"", "</table:table>");
}

// The automatic style's properties element as text ("" when the style is not there).
std::string styleXml(const QString& contentFile, const std::string& style)
{
    return fileSpan(contentFile, "<style:style style:name=\"" + style + "\"", "</style:style>");
}

std::string attribute(const std::string& tag, const std::string& name)
{
    const size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos)
        return {};
    const size_t value = at + name.size() + 3;
    return tag.substr(value, tag.find('"', value) - value);
}

// The style of the row that holds the text, and of the column at index col (0-based).
std::string rowStyleWith(const std::string& table, const std::string& text)
{
    const size_t at = table.find(">" + text + "<");
    const size_t row = table.rfind("<table:table-row ", at);
    return at == std::string::npos || row == std::string::npos
               ? std::string()
               : attribute(table.substr(row, table.find('>', row) - row), "table:style-name");
}
std::string columnStyleAt(const std::string& table, uint32_t col)
{
    uint32_t first = 0;
    for (size_t at = table.find("<table:table-column "); at != std::string::npos;
         at = table.find("<table:table-column ", at + 1)) {
        const std::string tag = table.substr(at, table.find('>', at) - at);
        const std::string repeated = attribute(tag, "table:number-columns-repeated");
        const uint32_t count = repeated.empty() ? 1 : static_cast<uint32_t>(std::stoul(repeated));
        if (col < first + count)
            return attribute(tag, "table:style-name");
        first += count;
    }
    return {};
}

// Outline groups nest as the workbook's levels do, folded where the workbook folds them.
TEST_P(PageSetupRoundTrip, OutlineGroupsNestAndFold)
{
    const std::string table = tableXml(parts(GetParam()).first, "Outline");
    ASSERT_FALSE(table.empty());
    const size_t outer = table.find("<table:table-row-group>");
    const size_t inner = table.find("<table:table-row-group table:display=\"false\">");
    ASSERT_NE(outer, std::string::npos) << table;
    ASSERT_NE(inner, std::string::npos) << table;
    const size_t innerEnd = table.find("</table:table-row-group>", inner);
    const size_t outerEnd = table.find("</table:table-row-group>", innerEnd + 1);
    const auto at = [&](const char* text) { return table.find(std::string(">") + text + "<"); };
    EXPECT_LT(at("r1"), outer);
    EXPECT_LT(outer, at("r2"));
    EXPECT_LT(at("r2"), inner);
    EXPECT_LT(inner, at("r3"));
    EXPECT_LT(at("r4"), innerEnd);
    EXPECT_LT(innerEnd, at("r5"));
    EXPECT_LT(at("r9"), outerEnd);
    EXPECT_LT(outerEnd, at("r10"));
    // Columns C and D in one group, folded (LibreOffice's .xls of the workbook keeps the group
    // but not its fold).
    const size_t columns = table.find("<table:table-column-group");
    ASSERT_NE(columns, std::string::npos);
    if (!std::string_view(GetParam()).ends_with(".xls")) {
        EXPECT_EQ(table.substr(columns, table.find('>', columns) - columns),
                  "<table:table-column-group table:display=\"false\"");
    }
    EXPECT_EQ(table.find("<table:table-column-group", columns + 1), std::string::npos);
}

// Manual page breaks start a page before row 21 and before column B; the print titles repeat
// rows 1-2 and column A (LibreOffice's .xls of the workbook keeps the rows alone).
TEST_P(PageSetupRoundTrip, PageBreaksAndPrintTitles)
{
    const QString content = parts(GetParam()).first;
    const std::string table = tableXml(content, "Report");
    ASSERT_FALSE(table.empty());
    EXPECT_NE(styleXml(content, rowStyleWith(table, "row 21")).find("fo:break-before=\"page\""), std::string::npos);
    EXPECT_EQ(styleXml(content, rowStyleWith(table, "row 20")).find("fo:break-before=\"page\""), std::string::npos);
    EXPECT_EQ(styleXml(content, rowStyleWith(table, "row 22")).find("fo:break-before=\"page\""), std::string::npos);
    EXPECT_NE(styleXml(content, columnStyleAt(table, 1)).find("fo:break-before=\"page\""), std::string::npos);
    EXPECT_EQ(styleXml(content, columnStyleAt(table, 0)).find("fo:break-before=\"page\""), std::string::npos);
    EXPECT_EQ(styleXml(content, columnStyleAt(table, 2)).find("fo:break-before=\"page\""), std::string::npos);

    const size_t rows = table.find("<table:table-header-rows>");
    ASSERT_NE(rows, std::string::npos);
    const size_t rowsEnd = table.find("</table:table-header-rows>", rows);
    EXPECT_LT(rows, table.find(">row 1<"));
    EXPECT_LT(table.find(">row 2<"), rowsEnd);
    EXPECT_LT(rowsEnd, table.find(">row 3<"));
    EXPECT_EQ(table.find("<table:table-header-rows>", rows + 1), std::string::npos);
    if (std::string_view(GetParam()).ends_with(".xls"))
        return;
    const size_t columns = table.find("<table:table-header-columns>");
    ASSERT_NE(columns, std::string::npos);
    EXPECT_EQ(table.find("<table:table-column", columns + 1), columns + std::string_view("<table:table-header-columns>").size());
}

// The protected sheet keeps what it allows and its password: the key LibreOffice keeps for
// Excel's hash of "secret" (the SHA-1 of the hash's two bytes), so the same password unlocks it.
TEST_P(PageSetupRoundTrip, SheetAndStructureProtection)
{
    const QString content = parts(GetParam()).first;
    const std::string table = tableXml(content, "Locked");
    ASSERT_FALSE(table.empty());
    const std::string start = table.substr(0, table.find('>'));
    EXPECT_EQ(attribute(start, "table:protected"), "true");
    EXPECT_EQ(attribute(start, "table:protection-key"), "BMfVQ/9GAnqCB7e3XfaI6KERwLc=");
    EXPECT_EQ(attribute(start, "table:protection-key-digest-algorithm"),
              "http://docs.oasis-open.org/office/ns/table/legacy-hash-excel");
    const size_t settings = table.find("<loext:table-protection");
    ASSERT_NE(settings, std::string::npos);
    const std::string allowed = table.substr(settings, table.find('>', settings) - settings);
    EXPECT_EQ(attribute(allowed, "loext:insert-rows"), "true");
    EXPECT_EQ(attribute(allowed, "loext:select-protected-cells"), "true");
    EXPECT_EQ(attribute(allowed, "loext:insert-columns"), "");
    EXPECT_EQ(attribute(allowed, "loext:delete-rows"), "");
    // The other sheets stay open.
    const std::string report = tableXml(content, "Report");
    EXPECT_EQ(attribute(report.substr(0, report.find('>')), "table:protected"), "");

    // The workbook's structure, with the same password (LibreOffice's .xls of the workbook does
    // not keep the structure's protection).
    if (std::string_view(GetParam()).ends_with(".xls"))
        return;
    QFile f(content);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string xml = f.readAll().toStdString();
    const size_t body = xml.find("<office:spreadsheet");
    ASSERT_NE(body, std::string::npos);
    const std::string spreadsheet = xml.substr(body, xml.find('>', body) - body);
    EXPECT_EQ(attribute(spreadsheet, "table:structure-protected"), "true");
    EXPECT_EQ(attribute(spreadsheet, "table:protection-key"), "BMfVQ/9GAnqCB7e3XfaI6KERwLc=");
}

// A note's formatted runs keep their fonts as a cell's do: spans inside the note's paragraphs.
TEST_P(PageSetupRoundTrip, FormattedRunsInNotes)
{
    const std::string format = std::string(GetParam()).substr(4);
    const auto runs = test::readOdfCellRuns(parts(("rich" + format).c_str()).first, "Notes");
    std::string all;
    for (const test::LoRegion& r : runs)
        all += r.text;
    EXPECT_NE(all.find("Ann:\nsee red"), std::string::npos) << all;
    if (format == ".xls")
        return; // a binary workbook's note keeps its runs in a text object, which this reader leaves plain
    const auto props = [&](const std::string& text) {
        for (const test::LoRegion& r : runs) {
            if (r.text.find(text) != std::string::npos)
                return r.props;
        }
        ADD_FAILURE() << "no run with " << text << " in " << all;
        return std::map<std::string, std::string>{};
    };
    EXPECT_EQ(prop(props("Ann:"), "fo:font-weight"), "bold");
    EXPECT_EQ(prop(props("red"), "fo:font-style"), "italic");
    EXPECT_EQ(prop(props("red"), "fo:color"), "#ff0000");
    EXPECT_NE(prop(props("see"), "fo:font-weight"), "bold");
    EXPECT_EQ(prop(props("see"), "fo:font-size"), "9pt");
}

INSTANTIATE_TEST_SUITE_P(Formats, PageSetupRoundTrip, ::testing::Values("page.xlsx", "page.xls"),
                         [](const auto& info) { return std::string(info.param).substr(5); });

} // namespace
} // namespace cw
