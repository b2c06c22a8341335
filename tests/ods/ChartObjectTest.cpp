// Embedded charts: chart parts written by hand, and the charts of a legacy .xls workbook, are read
// into the model, written as chart objects, wrapped into a small .ods beside the cells they show,
// and opened by LibreOffice, which says what chart it sees: its type, series and their ranges,
// title and legend.
#include "convert/ods/ChartObject.h"
#include "convert/ods/ZipWriter.h"
#include "convert/read/WorkbookReader.h"
#include "convert/read/excel/ChartPart.h"
#include "convert/read/package/OpcPackage.h"
#include "tests/ods/OdsTestSupport.h"
#include "tests/support/ChartXml.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <regex>

namespace cw {
namespace {

using namespace test::chartxml;

// The cells every chart of the tests shows: names in row 1, categories in column A, and three
// columns of numbers, on a sheet named "Sheet1".
const std::vector<std::string> kNames = {"North", "South", "East"};
const std::vector<std::string> kMonths = {"Jan", "Feb", "Mar", "Apr", "May"};
const std::vector<std::vector<double>> kColumns = {{10, 20, 30, 40, 50}, {5, 15, 10, 25, 20}, {1, 2, 3, 4, 5}};

// Column letter of number column k: 0 gives B, 1 gives C and 2 gives D, beside the categories in
// A.
std::string col(int k) { return std::string(1, static_cast<char>('B' + k)); }
// A series name sits in row 1 of its column, for example Sheet1!$C$1 for k 1, together with its
// cached text.
std::string nameRef(int k) { return strRef("Sheet1!$" + col(k) + "$1", {kNames[static_cast<size_t>(k)]}); }
// The values span rows 2 to 6, one cell per month: k 0 gives Sheet1!$B$2:$B$6 with the numbers 10
// to 50.
std::string valRef(int k) { return numRef("Sheet1!$" + col(k) + "$2:$" + col(k) + "$6", kColumns[static_cast<size_t>(k)]); }
std::string catRef() { return strRef("Sheet1!$A$2:$A$6", kMonths); }
// One series of column k over the shared month categories; extra is passed through to series
// unchanged.
std::string ser(int k, const std::string& extra = "") { return series(k, nameRef(k), catRef(), valRef(k), extra); }

// The workbook holds a single sheet named Sheet1, so the charts' references to Sheet1 find a sheet
// in it.
Workbook sheetBook()
{
    Workbook book;
    book.sheets.emplace_back();
    book.sheets.back().name = "Sheet1";
    return book;
}

// Reads a chart part into a fresh workbook with the test's sheet.
Workbook readModel(const std::string& xml)
{
    Workbook book = sheetBook();
    // The chart part is zipped into a temporary file and read back as bytes, because OpcPackage is
    // built from a zip held in memory.
    const std::vector<unsigned char> zip = [&] {
        // a zip of one part, written with the writer's own zip code
        std::FILE* f = std::tmpfile();
        ZipWriter writer(f);
        writer.addDeflated("xl/charts/chart1.xml", xml);
        writer.finish();
        // After finish, offset() is taken as the size of the zip. The resize keeps only the bytes
        // fread actually returned.
        std::vector<unsigned char> bytes(static_cast<size_t>(writer.offset()));
        std::rewind(f);
        const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        bytes.resize(got);
        return bytes;
    }();
    OpcPackage package(zip);
    // Only whether an index came back is checked. The tests then find the chart in book.charts.
    const auto index = excel::readChartPart(package, "xl/charts/chart1.xml", book, "test");
    EXPECT_TRUE(index);
    return book;
}

std::string cellsXml()
{
    // The first row holds an empty corner cell and then the three names, so the names land in B1
    // to D1, where nameRef points.
    std::string rows = "<table:table-row><table:table-cell/>";
    for (const std::string& n : kNames)
        rows += "<table:table-cell office:value-type=\"string\"><text:p>" + n + "</text:p></table:table-cell>";
    rows += "</table:table-row>";
    for (size_t r = 0; r < kMonths.size(); ++r) {
        rows += "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" + kMonths[r] + "</text:p></table:table-cell>";
        for (const auto& c : kColumns) {
            // Written as whole numbers, which keeps every value of kColumns exactly, since they
            // are all integers.
            const std::string v = std::to_string(static_cast<int>(c[r]));
            rows += "<table:table-cell office:value-type=\"float\" office:value=\"" + v + "\"><text:p>" + v + "</text:p></table:table-cell>";
        }
        rows += "</table:table-row>";
    }
    return rows;
}

// A spreadsheet of the test's cells with the chart in a frame over them.
void writeOdsWithChart(const Chart& chart, const Workbook& book, const std::string& path)
{
    // The chart object's entries sit under the folder "Object 1", which the frame's xlink:href
    // below points to.
    const std::vector<PackageEntry> entries = chartObjectEntries(chart, book, "Object 1");
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.3\">"
        "<office:body><office:spreadsheet><table:table table:name=\"Sheet1\"><table:shapes>"
        "<draw:frame draw:name=\"Chart 1\" draw:z-index=\"0\" svg:x=\"1cm\" svg:y=\"4cm\" svg:width=\"16cm\" svg:height=\"9cm\">"
        "<draw:object xlink:href=\"./Object 1\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>"
        "</table:shapes><table:table-column table:number-columns-repeated=\"4\"/>"
        + cellsXml() + "</table:table></office:spreadsheet></office:body></office:document-content>";
    std::string manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>";
    // Every entry is listed in the manifest, including the folder entry with its chart media type.
    for (const PackageEntry& e : entries)
        manifest += "<manifest:file-entry manifest:full-path=\"" + e.path + "\" manifest:media-type=\"" + e.mediaType + "\"/>";
    manifest += "</manifest:manifest>";

    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    ZipWriter zip(f);
    // mimetype is stored uncompressed as the first entry, which is where OpenDocument places it in
    // a package.
    zip.addStored("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
    zip.addDeflated("content.xml", content);
    for (const PackageEntry& e : entries) {
        // The folder entry has no bytes, so it appears only in the manifest.
        if (!e.bytes.empty())
            zip.addDeflated(e.path, e.bytes);
    }
    zip.addDeflated("META-INF/manifest.xml", manifest);
    zip.finish();
    std::fclose(f);
}

// What LibreOffice's chart shows, from the chart object of the file it saved.
struct SeenChart {
    std::string chartClass;
    std::vector<std::string> seriesClasses;
    std::vector<std::string> valueRanges;
    std::vector<std::string> domains;
    std::string categories;
    std::string title;
    std::string legend; // its position, or "" for none
    std::string plotAreaProperties;
    std::vector<std::string> axes; // chart:name of each axis
};

// Collects group 1 of every match in order, so the vectors follow the document's order of series
// and axes.
std::vector<std::string> allMatches(const std::string& text, const std::regex& re)
{
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
    return out;
}

// Group 1 of the first match, or an empty string when nothing matches.
std::string firstMatch(const std::string& text, const std::regex& re)
{
    std::smatch m;
    return std::regex_search(text, m, re) ? m[1].str() : std::string();
}

SeenChart seeChart(const std::string& xml)
{
    SeenChart s;
    // The patterns pick attributes straight out of the XML text. They rely on the prefixes as
    // written, on double quotes, and on the order of attributes the patterns assume; otherwise the
    // field stays empty.
    s.chartClass = firstMatch(xml, std::regex("<chart:chart [^>]*chart:class=\"([^\"]*)\""));
    s.seriesClasses = allMatches(xml, std::regex("<chart:series [^>]*chart:class=\"([^\"]*)\""));
    s.valueRanges = allMatches(xml, std::regex("<chart:series [^>]*chart:values-cell-range-address=\"([^\"]*)\""));
    s.domains = allMatches(xml, std::regex("<chart:domain table:cell-range-address=\"([^\"]*)\""));
    s.categories = firstMatch(xml, std::regex("<chart:categories table:cell-range-address=\"([^\"]*)\""));
    s.title = firstMatch(xml, std::regex("<chart:title[^>]*><text:p>([^<]*)</text:p>"));
    s.legend = firstMatch(xml, std::regex("<chart:legend [^>]*chart:legend-position=\"([^\"]*)\""));
    s.axes = allMatches(xml, std::regex("<chart:axis [^>]*chart:name=\"([^\"]*)\""));
    const std::string plotStyle = firstMatch(xml, std::regex("<chart:plot-area chart:style-name=\"([^\"]*)\""));
    // The plot area's style is looked up by its name, and the opening chart-properties tag is
    // captured whole, so tests can search it for attributes.
    s.plotAreaProperties =
        firstMatch(xml, std::regex("<style:style style:name=\"" + plotStyle + "\"[^>]*>(<style:chart-properties[^>]*>)"));
    return s;
}

// ---- without LibreOffice ----

TEST(ChartObject, EntriesAndRangesOfTheSheet)
{
    // A clustered column chart with two series. It yields four entries: the folder, with the chart
    // media type and no bytes, followed by content, styles and meta, each well-formed text/xml.
    const Workbook book = readModel(chartSpace("<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" + ser(0)
                                               + ser(1) + axisIds(1, 2) + "</c:barChart>" + axes(1, 2), "Sales"));
    const std::vector<PackageEntry> entries = chartObjectEntries(book.charts.at(0), book, "Object 3");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].path, "Object 3/");
    EXPECT_EQ(entries[0].mediaType, "application/vnd.oasis.opendocument.chart");
    EXPECT_TRUE(entries[0].bytes.empty());
    EXPECT_EQ(entries[1].path, "Object 3/content.xml");
    EXPECT_EQ(entries[2].path, "Object 3/styles.xml");
    EXPECT_EQ(entries[3].path, "Object 3/meta.xml");
    for (size_t i = 1; i < entries.size(); ++i) {
        std::string error;
        EXPECT_TRUE(test::wellFormed(entries[i].bytes, &error)) << entries[i].path << ": " << error;
        EXPECT_EQ(entries[i].mediaType, "text/xml");
    }
    const SeenChart s = seeChart(entries[1].bytes);
    EXPECT_EQ(s.chartClass, "chart:bar");
    // References are rewritten into OpenDocument form: Sheet1!$B$2:$B$6 becomes
    // $Sheet1.$B$2:.$B$6.
    EXPECT_EQ(s.valueRanges, (std::vector<std::string>{"$Sheet1.$B$2:.$B$6", "$Sheet1.$C$2:.$C$6"}));
    EXPECT_EQ(s.categories, "$Sheet1.$A$2:.$A$6");
    EXPECT_EQ(s.title, "Sales");
    // An xlink:href of ".." ties the chart's data to the spreadsheet that holds it. The next check
    // shows a series name taken from cell B1.
    EXPECT_NE(entries[1].bytes.find("xlink:href=\"..\""), std::string::npos);
    EXPECT_NE(entries[1].bytes.find("chart:label-cell-address=\"$Sheet1.$B$1\""), std::string::npos);
}

TEST(ChartObject, PlacesTheWorkbookFixedBecomeLengthsOfTheFramesSize)
{
    const auto layout = [](const std::string& target, const std::string& mode, double x, double y, double w, double h) {
        const auto v = [](const char* name, double value) {
            return std::string("<c:") + name + " val=\"" + std::to_string(value) + "\"/>";
        };
        return "<c:layout><c:manualLayout>" + (target.empty() ? "" : "<c:layoutTarget val=\"" + target + "\"/>")
               + "<c:xMode val=\"" + mode + "\"/><c:yMode val=\"" + mode + "\"/>" + v("x", x) + v("y", y) + v("w", w) + v("h", h)
               + "</c:manualLayout></c:layout>";
    };
    const std::string plot = "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" + ser(0) + axisIds(1, 2)
                             + "</c:barChart>" + axes(1, 2);
    std::string xml = chartSpace(plot, "Sales");
    // Inserts text right after the first occurrence of a marker in the chart XML.
    const auto put = [&](const std::string& after, const std::string& what) { xml.insert(xml.find(after) + after.size(), what); };
    put("<c:plotArea>", layout("inner", "edge", 0.25, 0.2, 0.5, 0.6));
    put("<c:legendPos val=\"r\"/>", layout("", "edge", 0.8, 0.1, 0.1, 0.2));
    // In factor mode the layout is relative to the title's default place, so the model leaves the
    // title's place unset and writes no position for it.
    put("</c:tx>", layout("", "factor", 0.1, 0.1, 0, 0)); // the title's: relative to its own place
    // Removes the first empty <c:layout/>, whose 11 characters the count covers, so that find must
    // locate it.
    xml.replace(xml.find("<c:layout/>"), 11, "");
    const Workbook book = readModel(xml);
    const Chart& chart = book.charts.at(0);
    // Two flags followed by the four fractions of the inner, edge-mode layout.
    EXPECT_EQ(chart.plotPlace, (ChartPlace{true, true, 0.25, 0.2, 0.5, 0.6}));
    EXPECT_TRUE(chart.legend.place.set);
    EXPECT_FALSE(chart.title.place.set);

    // A frame of 4 x 2 inches (288 x 144 pt): 10.16 x 5.08 cm.
    const std::string content = chartObjectEntries(chart, book, "Object 1", 288, 144).at(1).bytes;
    EXPECT_NE(content.find("<chart:coordinate-region svg:x=\"2.54cm\" svg:y=\"1.016cm\" svg:width=\"5.08cm\" svg:height=\"3.048cm\"/>"),
              std::string::npos);
    EXPECT_NE(content.find("chart:legend-position=\"end\" svg:x=\"8.128cm\" svg:y=\"0.508cm\""), std::string::npos);
    EXPECT_EQ(content.find("<chart:title svg:x"), std::string::npos);
    // Without the frame's size nothing is placed.
    EXPECT_EQ(chartObjectEntries(chart, book, "Object 1").at(1).bytes.find("coordinate-region"), std::string::npos);
}

// The properties of the style an element of the chart object names, e.g. "<chart:legend ".
std::string styleOf(const std::string& content, const std::string& element)
{
    // Finds the style name the element uses, then the body of that style up to its first closing
    // tag. In std::regex, '.' does not cross a line break, so a style spread over several lines
    // would not be found.
    const std::string name = firstMatch(content, std::regex(element + "[^>]*chart:style-name=\"([^\"]*)\""));
    return firstMatch(content, std::regex("<style:style style:name=\"" + name + "\"[^>]*>(.*?)</style:style>"));
}

// Each case changes one text look and reads the style of one element. Properties the element does
// not set come from the chart's own default, one by one: in the sixth case the legend takes 12 pt
// from itself and bold from the chart.
TEST(ChartObject, TextLooksOfAxesLegendAndLabelsFallBackToTheCharts)
{
    struct Case {
        std::string name;
        std::function<void(Chart&)> set;
        std::string element;
        std::vector<std::string> expected; // in the element's style
        std::vector<std::string> absent;
    };
    // big sets every field, so its whole text-properties tag can be compared as one string.
    ChartTextLook big;
    big.sizePt = 14;
    big.bold = false;
    big.italic = true;
    big.color = Color::fromRgb(0x1F497D);
    ChartTextLook chartDefault;
    chartDefault.sizePt = 9;
    chartDefault.bold = true;
    const std::string bigText = "<style:text-properties fo:font-size=\"14pt\" fo:font-weight=\"normal\" "
                                "fo:font-style=\"italic\" fo:color=\"#1f497d\"/>";
    // Rotation flips sign between the model and the style and stays within 0 to 360: -45 becomes
    // 45, and 90 becomes -90, which is written as 270.
    const std::vector<Case> cases = {
        {"nothing set", [](Chart&) {}, "<chart:legend ", {}, {"style:text-properties"}},
        {"legend", [&](Chart& c) { c.legend.text = big; }, "<chart:legend ", {bigText}, {}},
        {"x axis rotated", [&](Chart& c) { c.axes[0].labelText = big; c.axes[0].labelRotationDeg = -45; },
         "<chart:axis chart:dimension=\"x\"", {bigText, "style:rotation-angle=\"45\""}, {}},
        {"y axis turned down", [](Chart& c) { c.axes[1].labelRotationDeg = 90; },
         "<chart:axis chart:dimension=\"y\"", {"style:rotation-angle=\"270\""}, {"style:text-properties"}},
        {"data labels", [&](Chart& c) { c.groups[0].series[0].labels.text = big; }, "<chart:series ", {bigText}, {}},
        {"the chart's default under the legend's own size",
         [&](Chart& c) { c.text = chartDefault; c.legend.text.sizePt = 12; }, "<chart:legend ",
         {"<style:text-properties fo:font-size=\"12pt\" fo:font-weight=\"bold\"/>"}, {}},
        {"the chart's default on an axis", [&](Chart& c) { c.text = chartDefault; },
         "<chart:axis chart:dimension=\"y\"", {"<style:text-properties fo:font-size=\"9pt\" fo:font-weight=\"bold\"/>"}, {}},
    };
    // One bar series with value labels shown, plus two axes, so every case finds a legend, both
    // axes and a data label style.
    const Workbook base = readModel(chartSpace("<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>"
                                               + ser(0, "<c:dLbls><c:showVal val=\"1\"/></c:dLbls>") + axisIds(1, 2)
                                               + "</c:barChart>" + axes(1, 2)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a copy of the base workbook, so no change carries over into the next
        // case.
        Workbook book = base;
        Chart& chart = book.charts.at(0);
        // The cases use axes[0] and axes[1], so both axes must exist.
        ASSERT_EQ(chart.axes.size(), 2u);
        c.set(chart);
        const std::string content = chartObjectEntries(chart, book, "Object 1").at(1).bytes;
        const std::string style = styleOf(content, c.element);
        ASSERT_FALSE(style.empty());
        for (const std::string& e : c.expected)
            EXPECT_NE(style.find(e), std::string::npos) << e << " in " << style;
        for (const std::string& a : c.absent)
            EXPECT_EQ(style.find(a), std::string::npos) << a << " in " << style;
    }
}

// A series with literal values, or with a reference to a sheet the workbook lacks, gets no sheet
// range. The chart object then carries its own table, the values and the series name appear in it,
// and the link to the spreadsheet is left out.
TEST(ChartObject, DataWithoutARangeBecomesTheChartsOwnTable)
{
    // literal values, and a reference to a sheet the workbook does not have
    const std::string literal = "<c:numLit><c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>7</c:v></c:pt><c:pt idx=\"1\"><c:v>8</c:v></c:pt>"
                                "<c:pt idx=\"2\"><c:v>9.5</c:v></c:pt></c:numLit>";
    for (const std::string& values : {literal, numRef("Elsewhere!$B$2:$B$4", {7, 8, 9.5})}) {
        const Workbook book = readModel(chartSpace("<c:lineChart><c:grouping val=\"standard\"/>"
                                                   + series(0, "<c:v>Literal</c:v>", "", values) + axisIds(1, 2)
                                                   + "</c:lineChart>" + axes(1, 2)));
        const std::string content = chartObjectEntries(book.charts.at(0), book, "Object 1").at(1).bytes;
        const SeenChart s = seeChart(content);
        // The three values fill B2 to B4 of the chart's local table.
        EXPECT_EQ(s.valueRanges, std::vector<std::string>{"local-table.$B$2:.$B$4"});
        EXPECT_EQ(content.find("xlink:href=\"..\""), std::string::npos);
        EXPECT_NE(content.find("office:value=\"9.5\""), std::string::npos);
        EXPECT_NE(content.find("<text:p>Literal</text:p>"), std::string::npos);
    }
}

// ---- LibreOffice reads them ----

struct LoCase {
    std::string name;
    std::string plotArea;
    std::string title;
    std::string legend;           // the workbook's position, "" for none
    std::string chartClass;       // as LibreOffice saves it
    std::vector<std::string> seriesClasses;
    std::vector<std::string> valueRanges;
    std::vector<std::string> plotProperties; // attributes the plot area's style must hold
    std::string loLegend;         // LibreOffice's legend position
};

// Each case gives the chart XML and what LibreOffice should save back: the chart class, the series
// classes, the value ranges in its own notation, plot-area style attributes, and the legend
// position. The workbook's legend letters r, b, t and l come back as end, bottom, top and start.
// The stock case lists its ranges in the order D, B, C and leaves the series classes unchecked.
std::vector<LoCase> loCases()
{
    const std::string bars = ser(0) + ser(1);
    // The ranges in the form LibreOffice writes them, without $ signs and with the sheet named on
    // both ends.
    const std::string b = "Sheet1.B2:Sheet1.B6", c = "Sheet1.C2:Sheet1.C6", d = "Sheet1.D2:Sheet1.D6";
    return {
        {"column", "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" + bars + axisIds(1, 2) + "</c:barChart>"
                       + axes(1, 2, "<c:txPr><a:bodyPr rot=\"-2700000\"/><a:p><a:pPr><a:defRPr sz=\"900\" b=\"1\"/></a:pPr></a:p></c:txPr>"),
         "Columns", "r", "chart:bar", {"chart:bar", "chart:bar"}, {b, c}, {}, "end"},
        {"bar_stacked", "<c:barChart><c:barDir val=\"bar\"/><c:grouping val=\"stacked\"/>" + bars + "<c:overlap val=\"100\"/>" + axisIds(1, 2) + "</c:barChart>" + axes(1, 2),
         "", "b", "chart:bar", {"chart:bar", "chart:bar"}, {b, c}, {"chart:vertical=\"true\"", "chart:stacked=\"true\""}, "bottom"},
        {"column_percent_3d", "<c:bar3DChart><c:barDir val=\"col\"/><c:grouping val=\"percentStacked\"/>" + bars + axisIds(1, 2) + "<c:axId val=\"0\"/></c:bar3DChart>" + axes(1, 2),
         "", "t", "chart:bar", {"chart:bar", "chart:bar"}, {b, c}, {"chart:percentage=\"true\"", "chart:three-dimensional=\"true\""}, "top"},
        {"line_markers", "<c:lineChart><c:grouping val=\"standard\"/>" + bars + "<c:marker val=\"1\"/>" + axisIds(1, 2) + "</c:lineChart>" + axes(1, 2),
         "Lines", "l", "chart:line", {"chart:line", "chart:line"}, {b, c}, {}, "start"},
        {"area_stacked", "<c:areaChart><c:grouping val=\"stacked\"/>" + bars + axisIds(1, 2) + "</c:areaChart>" + axes(1, 2),
         "", "r", "chart:area", {"chart:area", "chart:area"}, {b, c}, {"chart:stacked=\"true\""}, "end"},
        {"pie_exploded", "<c:pieChart><c:varyColors val=\"1\"/>" + ser(0, "<c:explosion val=\"20\"/>") + "<c:firstSliceAng val=\"0\"/></c:pieChart>",
         "Share", "r", "chart:circle", {"chart:circle"}, {b}, {}, "end"},
        {"doughnut", "<c:doughnutChart><c:varyColors val=\"1\"/>" + ser(0) + "<c:holeSize val=\"50\"/></c:doughnutChart>",
         "", "r", "chart:ring", {"chart:circle"}, {b}, {}, "end"},
        {"scatter", "<c:scatterChart><c:scatterStyle val=\"lineMarker\"/>" + series(0, nameRef(1), valRef(0), valRef(1), "", true)
                        + axisIds(1, 2) + "</c:scatterChart>" + axes(1, 2, "", "", true),
         "", "r", "chart:scatter", {"chart:scatter"}, {c}, {}, "end"},
        {"radar_filled", "<c:radarChart><c:radarStyle val=\"filled\"/>" + bars + axisIds(1, 2) + "</c:radarChart>" + axes(1, 2),
         "", "r", "chart:filled-radar", {"chart:filled-radar", "chart:filled-radar"}, {b, c}, {}, "end"},
        {"bubble", "<c:bubbleChart>" + series(0, nameRef(1), valRef(0), valRef(1), "<c:bubbleSize>" + valRef(2) + "</c:bubbleSize>", true)
                       + axisIds(1, 2) + "</c:bubbleChart>" + axes(1, 2, "", "", true),
         "", "r", "chart:bubble", {"chart:bubble"}, {d}, {}, "end"},
        {"stock", "<c:stockChart>" + series(0, nameRef(0), catRef(), valRef(0)) + series(1, nameRef(1), catRef(), valRef(2))
                      + series(2, nameRef(2), catRef(), valRef(1)) + "<c:hiLowLines/>" + axisIds(1, 2) + "</c:stockChart>" + axes(1, 2),
         "", "r", "chart:stock", {}, {d, b, c}, {}, "end"},
        {"combo_secondary", "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" + ser(0) + axisIds(1, 2) + "</c:barChart>"
                                "<c:lineChart><c:grouping val=\"standard\"/>" + ser(2) + axisIds(3, 4) + "</c:lineChart>" + axes(1, 2)
                                + axes(3, 4, "<c:delete val=\"1\"/>", "", false, "r"),
         "Combined", "r", "chart:bar", {"chart:bar", "chart:line"}, {b, d}, {}, "end"},
    };
}

// The charts of charts.xls, LibreOffice's legacy copy of an .xlsx with the test's cells, read by the
// .xls reader: each by its place in the workbook.
std::vector<std::pair<size_t, LoCase>> xlsCases()
{
    // These charts are read from the file, so their plot-area and legend fields stay empty. Only
    // the expected results count: the index into the workbook's charts and what LibreOffice should
    // save back.
    const std::string b = "Sheet1.B2:Sheet1.B6", c = "Sheet1.C2:Sheet1.C6", d = "Sheet1.D2:Sheet1.D6";
    return {
        {0, {"xls_column", "", "Sales", "", "chart:bar", {"chart:bar", "chart:bar"}, {b, c}, {}, "end"}},
        {1, {"xls_line", "", "Trend", "", "chart:line", {"chart:line", "chart:line"}, {b, c}, {}, "bottom"}},
        {2, {"xls_pie", "", "", "", "chart:circle", {"chart:circle"}, {b}, {}, "end"}},
        {3, {"xls_scatter", "", "East by North", "", "chart:scatter", {"chart:scatter"}, {d}, {}, "end"}},
        {4, {"xls_bar_stacked", "", "", "", "chart:bar", {"chart:bar", "chart:bar"}, {b, c},
             {"chart:vertical=\"true\"", "chart:stacked=\"true\""}, "end"}},
    };
}

// All the files are converted in a single LibreOffice run. Each resaved file is then searched for
// what LibreOffice made of its chart.
TEST(ChartObjectLibreOffice, OpensEveryKindAsTheWorkbookDrewIt)
{
    if (!test::libreOfficeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const std::unique_ptr<QTemporaryDir> folder(test::newTestFolder()); // CW_KEEP_TEST_FILES=1 keeps it
    QTemporaryDir& dir = *folder;
    // The .xls cases are appended to this list, so the checks below run over both kinds.
    std::vector<LoCase> cases = loCases();
    QStringList inputs;
    for (const LoCase& c : cases) {
        const Workbook book = readModel(chartSpace(c.plotArea, c.title, c.legend));
        ASSERT_EQ(book.charts.size(), 1u) << c.name;
        const QString path = dir.filePath(QString::fromStdString(c.name) + ".ods");
        writeOdsWithChart(book.charts[0], book, path.toStdString());
        inputs << path;
    }
    const auto xls = readWorkbook(test::testDataFile("xlschart/charts.xls").toStdString());
    for (const auto& [index, c] : xlsCases()) {
        // The index must lie within the workbook's charts before it is used.
        ASSERT_LT(index, xls->charts.size());
        const QString path = dir.filePath(QString::fromStdString(c.name) + ".ods");
        writeOdsWithChart(xls->charts[index], *xls, path.toStdString());
        inputs << path;
        cases.push_back(c);
    }
    ASSERT_TRUE(test::libreOfficeConvert(inputs, dir.filePath(QStringLiteral("lo")), QStringLiteral("ods"), 600));
    for (const LoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string resaved = dir.filePath(QStringLiteral("lo/") + QString::fromStdString(c.name) + ".ods").toStdString();
        ASSERT_TRUE(QFile::exists(QString::fromStdString(resaved)));
        std::string object;
        // Any entry under a folder whose name starts with "Object " and ends in content.xml is
        // taken; when there are several, the last one found is used.
        for (const test::ZipEntryInfo& e : test::zipEntries(resaved)) {
            if (e.name.rfind("Object ", 0) == 0 && e.name.find("/content.xml") != std::string::npos)
                object = test::zipEntry(resaved, e.name);
        }
        ASSERT_FALSE(object.empty()) << "LibreOffice kept no chart";
        const SeenChart s = seeChart(object);
        EXPECT_EQ(s.chartClass, c.chartClass);
        // An empty list of expected series classes skips this check, as in the stock case.
        if (!c.seriesClasses.empty()) {
            EXPECT_EQ(s.seriesClasses, c.seriesClasses);
        }
        EXPECT_EQ(s.valueRanges, c.valueRanges);
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.legend, c.loLegend);
        for (const std::string& p : c.plotProperties)
            EXPECT_NE(s.plotAreaProperties.find(p), std::string::npos) << p << " in " << s.plotAreaProperties;
        // Scatter takes its x values from column B as the domain.
        if (c.chartClass == "chart:scatter") {
            EXPECT_EQ(s.domains, std::vector<std::string>{"Sheet1.B2:Sheet1.B6"});
        }
        // For bubble charts the sizes in D are the values, and the domains list the y column C
        // before the x column B.
        if (c.chartClass == "chart:bubble") {
            EXPECT_EQ(s.domains, (std::vector<std::string>{"Sheet1.C2:Sheet1.C6", "Sheet1.B2:Sheet1.B6"}));
        }
        // Only the other chart classes are checked for the months in A2:A6 as their categories.
        if (c.chartClass != "chart:scatter" && c.chartClass != "chart:bubble" && c.chartClass != "chart:stock") {
            EXPECT_EQ(s.categories, "Sheet1.A2:Sheet1.A6");
        }
        if (c.name == "column") { // its category labels are turned 45 degrees up, bold and 9 points
            const std::string x = styleOf(object, "<chart:axis chart:dimension=\"x\"");
            for (const std::string p : {"style:rotation-angle=\"45\"", "fo:font-size=\"9pt\"", "fo:font-weight=\"bold\""})
                EXPECT_NE(x.find(p), std::string::npos) << p << " in " << x;
        }
        // The line series uses axis ids 3 and 4, so the saved chart must hold an axis named
        // secondary-y.
        if (c.name == "combo_secondary") {
            EXPECT_NE(std::find(s.axes.begin(), s.axes.end(), "secondary-y"), s.axes.end());
        }
    }
}

} // namespace
} // namespace cw
