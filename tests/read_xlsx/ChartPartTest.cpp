// The chart part reader on parts written by hand and on every chart part of the corpus.
#include "convert/read/excel/ChartPart.h"
#include "convert/read/package/OpcPackage.h"
#include "tests/read_xlsx/XlsxFixture.h"
#include "tests/support/ChartXml.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace cw {
namespace {

using namespace test::chartxml;

// Reads one chart part held in a package of its own; the theme part is added when given.
struct ReadResult {
    // The workbook that readChartPart appends the chart to; any notes the reader makes for the
    // part also land in book.notes.
    Workbook book;
    // Position of the new chart in book.charts as returned by readChartPart; it is empty when the
    // part was left out.
    std::optional<uint32_t> index;
    // Dereferences index without checking it, so each test does ASSERT_TRUE(r.index) before
    // calling chart().
    const Chart& chart() const { return book.charts.at(*index); }
};

// Only the first occurrence is replaced. If `from` is absent, the text comes back unchanged, so a
// mistyped search string leaves the XML as it was and only the later expectations fail.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Packs the chart XML as xl/charts/chart1.xml in a zip of its own and reads it as a part of
// "Sheet1". With no theme, the package holds nothing else, so scheme colours fall back to whatever
// the reader uses without a theme part.
ReadResult readChart(const std::string& xml, const std::string& theme = "")
{
    std::vector<std::pair<std::string, std::string>> entries = {{"xl/charts/chart1.xml", xml}};
    // The theme is reachable only through relationships. The root rels point to the workbook, the
    // workbook rels point to theme/theme1.xml, and that part holds the given theme text.
    if (!theme.empty()) {
        entries.push_back({"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
        entries.push_back({"xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"});
        entries.push_back({"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                                         "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" Target=\"theme/theme1.xml\"/></Relationships>"});
        entries.push_back({"xl/theme/theme1.xml", theme});
    }
    const std::vector<unsigned char> zip = test::makeZip(entries);
    OpcPackage package(zip);
    ReadResult r;
    // The last argument is the location text the reader copies into each note's `where`, which the
    // bad-part test compares.
    r.index = excel::readChartPart(package, "xl/charts/chart1.xml", r.book, "sheet \"Sheet1\"");
    return r;
}

TEST(ChartPart, ReadsAColumnChartWithItsAxesTitleAndLegend)
{
    const std::string plot =
        "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"stacked\"/><c:varyColors val=\"0\"/>"
        + series(0, strRef("Sheet1!$B$1", {"North"}), strRef("Sheet1!$A$2:$A$4", {"Jan", "Feb", "Mar"}),
                 numRef("Sheet1!$B$2:$B$4", {1, 2, 3}),
                 "<c:spPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:ln w=\"25400\"><a:prstDash val=\"dash\"/></a:ln></c:spPr>")
        + series(1, strRef("'My Sheet'!$C$1", {"South"}), "", numRef("'My Sheet'!$C$2:$C$4", {4, 5, 6}))
        + "<c:gapWidth val=\"80\"/><c:overlap val=\"100\"/>" + axisIds(10, 20) + "</c:barChart>"
        + replaced(axes(10, 20, "<c:title><c:tx><c:rich><a:p><a:r><a:t>Month</a:t></a:r></a:p></c:rich></c:tx></c:title>",
               "<c:numFmt formatCode=\"0.0%\" sourceLinked=\"0\"/><c:majorUnit val=\"0.5\"/>"),
                       "<c:orientation val=\"minMax\"/></c:scaling><c:axPos val=\"l\"/>",
                       "<c:logBase val=\"10\"/><c:orientation val=\"maxMin\"/><c:max val=\"100\"/><c:min val=\"1\"/></c:scaling><c:axPos val=\"l\"/>");
    // The title uses an escaped ampersand to check that entities are decoded; "b" puts the legend
    // at the bottom.
    const ReadResult r = readChart(chartSpace(plot, "Sales &amp; costs", "b"));
    ASSERT_TRUE(r.index);
    const Chart& c = r.chart();
    EXPECT_EQ(c.title.plainText(), "Sales & costs");
    ASSERT_EQ(c.title.runs.size(), 1u);
    EXPECT_TRUE(c.title.runs[0].bold);
    EXPECT_EQ(c.title.runs[0].sizePt, 14);
    EXPECT_TRUE(c.legend.present);
    EXPECT_EQ(c.legend.position, LegendPosition::Bottom);
    ASSERT_EQ(c.groups.size(), 1u);
    const ChartGroup& g = c.groups[0];
    EXPECT_EQ(g.kind, ChartKind::Bar);
    EXPECT_FALSE(g.horizontal);
    EXPECT_EQ(g.grouping, ChartGrouping::Stacked);
    EXPECT_EQ(g.gapWidth, 80u);
    // gapWidth is compared as unsigned and overlap as signed, since overlap may be negative.
    EXPECT_EQ(g.overlap, 100);
    ASSERT_EQ(g.series.size(), 2u);
    EXPECT_EQ(g.series[0].name.ref, "Sheet1!$B$1");
    EXPECT_EQ(g.series[0].name.texts, std::vector<std::string>{"North"});
    EXPECT_EQ(g.series[0].categories.ref, "Sheet1!$A$2:$A$4");
    EXPECT_EQ(g.series[0].categories.texts, (std::vector<std::string>{"Jan", "Feb", "Mar"}));
    EXPECT_EQ(g.series[0].values.ref, "Sheet1!$B$2:$B$4");
    EXPECT_EQ(g.series[0].values.numbers, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(g.series[0].look.fill, Color::fromRgb(0xFF0000));
    // DrawingML widths are in EMU at 12700 per point, so w="25400" gives 25400 / 12700 = 2 pt.
    EXPECT_EQ(g.series[0].look.lineWidthPt, 2);
    EXPECT_EQ(g.series[0].look.dash, ChartDash::Dash);
    // Sheet names that need quoting keep their quotes in the stored reference.
    EXPECT_EQ(g.series[1].values.ref, "'My Sheet'!$C$2:$C$4");
    ASSERT_EQ(c.axes.size(), 2u);
    // Axes are looked up by their axis id, not by their position; both pointers are guarded before
    // use.
    const ChartAxis* cat = c.axis(10);
    const ChartAxis* val = c.axis(20);
    ASSERT_TRUE(cat && val);
    EXPECT_EQ(cat->kind, AxisKind::Category);
    EXPECT_EQ(cat->title.plainText(), "Month");
    EXPECT_EQ(val->kind, AxisKind::Value);
    EXPECT_TRUE(val->majorGrid);
    // reversed, logBase, min and max all come from the scaling block that replaced() spliced into
    // the value axis.
    EXPECT_TRUE(val->reversed);
    EXPECT_EQ(val->logBase, 10);
    EXPECT_EQ(val->min, 1);
    EXPECT_EQ(val->max, 100);
    EXPECT_EQ(val->majorUnit, 0.5);
    EXPECT_EQ(val->formatCode, "0.0%");
    EXPECT_FALSE(val->formatLinked);
    // A part read without trouble leaves no note behind.
    EXPECT_TRUE(r.book.notes.empty());
}

// c:txPr with a body rotation and the first paragraph's default run properties.
std::string txPr(const std::string& bodyAttrs, const std::string& defRPr)
{
    // defRPr is given only its attributes and its ending, so the caller must close the element
    // itself, either with "/>" or with ">…</a:defRPr>", because "</a:pPr>" follows directly.
    return "<c:txPr><a:bodyPr" + bodyAttrs + "/><a:lstStyle/><a:p><a:pPr><a:defRPr" + defRPr
           + "</a:pPr><a:endParaRPr lang=\"en-US\"/></a:p></c:txPr>";
}

TEST(ChartPart, ReadsTheTextLookOfAxesLegendLabelsAndTheChart)
{
    // Begins with ">" so that it ends the defRPr opening tag, adds a C00000 fill and closes the
    // element.
    const std::string red = "><a:solidFill><a:srgbClr val=\"C00000\"/></a:solidFill></a:defRPr>";
    // Label text for the whole group: sz is in hundredths of a point, so 800 gives 8 pt, plus
    // italic and red.
    const std::string groupLabels = "<c:dLbls>" + txPr("", " sz=\"800\" i=\"1\"" + red)
                                    + "<c:showVal val=\"1\"/></c:dLbls>";
    // the second series has labels of its own with only a size: the rest comes from the group's
    const std::string ownLabels = "<c:dLbls>" + txPr("", " sz=\"1100\"/>") + "<c:showVal val=\"1\"/></c:dLbls>";
    // On the category axis, rot is in 60000ths of a degree, so -2700000 / 60000 = -45. On the
    // value axis, the sentinel -60000000 must give no rotation at all.
    const std::string plot =
        "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>"
        + series(0, "", "", numRef("Sheet1!$B$2:$B$4", {1, 2, 3}))
        + series(1, "", "", numRef("Sheet1!$C$2:$C$4", {4, 5, 6}), ownLabels) + groupLabels + axisIds(10, 20)
        + "</c:barChart>"
        // Office writes -60000000 for "no rotation of its own"
        + axes(10, 20, txPr(" rot=\"-2700000\" vert=\"horz\"", " sz=\"900\" b=\"1\"/>"),
               txPr(" rot=\"-60000000\"", " b=\"0\"><a:solidFill><a:schemeClr val=\"accent2\"/></a:solidFill></a:defRPr>"));
    // The legend's txPr is spliced in after the overlay element, so this relies on chartSpace
    // writing exactly "<c:overlay val=\"0\"/></c:legend>".
    std::string xml = replaced(chartSpace(plot), "<c:overlay val=\"0\"/></c:legend>",
                               "<c:overlay val=\"0\"/>" + txPr("", " sz=\"1200\"/>") + "</c:legend>");
    // A txPr after </c:chart> sets the text look of the whole chart: 10 pt, red.
    xml = replaced(xml, "</c:chart>", "</c:chart>" + txPr("", " sz=\"1000\"" + red));
    const ReadResult r = readChart(xml);
    ASSERT_TRUE(r.index);
    const Chart& c = r.chart();
    // Builds the expected ChartTextLook. An empty optional means the markup set no such attribute,
    // and an empty rgb leaves the colour at its default.
    const auto look = [](double size, std::optional<bool> bold, std::optional<bool> italic, std::optional<uint32_t> rgb) {
        ChartTextLook l;
        l.sizePt = size;
        l.bold = bold;
        l.italic = italic;
        if (rgb)
            l.color = Color::fromRgb(*rgb);
        return l;
    };
    EXPECT_EQ(c.text, look(10, {}, {}, 0xC00000));
    EXPECT_EQ(c.legend.text, look(12, {}, {}, {}));
    const ChartAxis* cat = c.axis(10);
    const ChartAxis* val = c.axis(20);
    ASSERT_TRUE(cat && val);
    EXPECT_EQ(cat->labelText, look(9, true, {}, {}));
    EXPECT_EQ(cat->labelRotationDeg, -45);
    // A size of 0 stands for "no size given", because this defRPr carries only b and a scheme
    // colour.
    EXPECT_EQ(val->labelText, look(0, false, {}, 0xC0504D)); // the default theme's second accent
    EXPECT_FALSE(val->labelRotationDeg);
    const ChartGroup& g = c.groups.at(0);
    ASSERT_EQ(g.series.size(), 2u);
    // The first series has no labels of its own and takes the group's as they are: 8 pt, italic,
    // red.
    EXPECT_EQ(g.series[0].labels.text, look(8, {}, true, 0xC00000));
    // The series' own sz="1100" gives 11 pt, while italic and colour are still filled in from the
    // group's labels.
    EXPECT_EQ(g.series[1].labels.text, look(11, {}, true, 0xC00000));
    EXPECT_TRUE(g.series[1].labels.present);
}

TEST(ChartPart, ReadsScatterPieAndComboDetails)
{
    // scatter: x values, smooth lines, markers, a trendline and error bars
    {
        // A diamond marker of size 7, a cubic polynomial trendline showing R² but not its
        // equation, and plus-only error bars at 5 percent.
        const std::string extra =
            "<c:marker><c:symbol val=\"diamond\"/><c:size val=\"7\"/></c:marker>"
            "<c:trendline><c:trendlineType val=\"poly\"/><c:order val=\"3\"/><c:dispRSqr val=\"1\"/><c:dispEq val=\"0\"/></c:trendline>"
            "<c:errBars><c:errDir val=\"y\"/><c:errBarType val=\"plus\"/><c:errValType val=\"percentage\"/><c:val val=\"5\"/></c:errBars>";
        const std::string plot = "<c:scatterChart><c:scatterStyle val=\"smoothMarker\"/>"
                                 + series(0, "", numRef("Sheet1!$A$2:$A$4", {1, 2, 4}), numRef("Sheet1!$B$2:$B$4", {3, 1, 2}),
                                          extra, true)
                                 + "<c:smooth val=\"1\"/>" + axisIds(1, 2) + "</c:scatterChart>" + axes(1, 2, "", "", true);
        const ReadResult r = readChart(chartSpace(plot));
        ASSERT_TRUE(r.index);
        const ChartGroup& g = r.chart().groups.at(0);
        EXPECT_EQ(g.kind, ChartKind::Scatter);
        EXPECT_EQ(g.scatterStyle, ScatterStyle::SmoothMarker);
        const ChartSeries& s = g.series.at(0);
        // In a scatter series the x values are kept in categories, as numbers rather than texts.
        EXPECT_EQ(s.categories.ref, "Sheet1!$A$2:$A$4");
        EXPECT_EQ(s.categories.numbers, (std::vector<double>{1, 2, 4}));
        EXPECT_TRUE(s.hasMarker);
        EXPECT_EQ(s.marker.symbol, MarkerSymbol::Diamond);
        EXPECT_EQ(s.marker.size, 7);
        ASSERT_EQ(s.trendlines.size(), 1u);
        EXPECT_EQ(s.trendlines[0].kind, TrendlineKind::Polynomial);
        EXPECT_EQ(s.trendlines[0].order, 3u);
        EXPECT_TRUE(s.trendlines[0].showRSquared);
        ASSERT_EQ(s.errorBars.size(), 1u);
        EXPECT_EQ(s.errorBars[0].kind, ErrorBarKind::Percentage);
        EXPECT_TRUE(s.errorBars[0].plus);
        // errBarType "plus" turns on only the plus side.
        EXPECT_FALSE(s.errorBars[0].minus);
        EXPECT_EQ(s.errorBars[0].value, 5);
        EXPECT_TRUE(r.chart().legend.present);
    }
    // pie: colours by point from the theme (with a luminance change), an exploded point, labels
    {
        // accent1 and accent2 differ from every other slot, so a wrong scheme lookup shows up as a
        // wrong colour.
        const std::string theme =
            "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:clrScheme name=\"t\">"
            "<a:dk1><a:srgbClr val=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>"
            "<a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2><a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2>"
            "<a:accent1><a:srgbClr val=\"112233\"/></a:accent1><a:accent2><a:srgbClr val=\"808080\"/></a:accent2>"
            "<a:accent3><a:srgbClr val=\"333333\"/></a:accent3><a:accent4><a:srgbClr val=\"444444\"/></a:accent4>"
            "<a:accent5><a:srgbClr val=\"555555\"/></a:accent5><a:accent6><a:srgbClr val=\"666666\"/></a:accent6>"
            "<a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink><a:folHlink><a:srgbClr val=\"800080\"/></a:folHlink>"
            "</a:clrScheme></a:themeElements></a:theme>";
        // Point 1 is exploded by 25 and filled with accent2 at lumMod 50000, that is half its
        // luminance. The labels show category and percent placed outside the end.
        const std::string extra =
            "<c:dPt><c:idx val=\"1\"/><c:explosion val=\"25\"/><c:spPr><a:solidFill><a:schemeClr val=\"accent2\"><a:lumMod val=\"50000\"/></a:schemeClr></a:solidFill></c:spPr></c:dPt>"
            "<c:dLbls><c:showLegendKey val=\"0\"/><c:showVal val=\"0\"/><c:showCatName val=\"1\"/><c:showSerName val=\"0\"/><c:showPercent val=\"1\"/><c:dLblPos val=\"outEnd\"/></c:dLbls>";
        const std::string plot = "<c:pieChart><c:varyColors val=\"1\"/>"
                                 + series(0, strRef("Sheet1!$B$1", {"Share"}), strRef("Sheet1!$A$2:$A$4", {"a", "b", "c"}),
                                          numRef("Sheet1!$B$2:$B$4", {1, 2, 3}), extra)
                                 + "<c:firstSliceAng val=\"90\"/></c:pieChart>";
        const ReadResult r = readChart(chartSpace(plot, "", "r"), theme);
        ASSERT_TRUE(r.index);
        const Chart& c = r.chart();
        // With varyColors on, the series' colours start at the theme's accent1, 112233.
        EXPECT_EQ(c.seriesColors.at(0), 0x112233u);
        const ChartGroup& g = c.groups.at(0);
        EXPECT_EQ(g.kind, ChartKind::Pie);
        EXPECT_TRUE(g.varyColors);
        EXPECT_EQ(g.firstSliceAngle, 90u);
        const ChartSeries& s = g.series.at(0);
        ASSERT_EQ(s.points.size(), 1u);
        EXPECT_EQ(s.points[0].index, 1u);
        EXPECT_EQ(s.points[0].explosion, 25u);
        // accent2 is the grey 808080, and halving its luminance halves each channel: 0x80 = 128
        // becomes 64 = 0x40, giving 404040.
        EXPECT_EQ(s.points[0].look.fill, Color::fromRgb(0x404040));
        EXPECT_TRUE(s.labels.present);
        EXPECT_TRUE(s.labels.percent);
        EXPECT_TRUE(s.labels.category);
        EXPECT_FALSE(s.labels.value);
        EXPECT_EQ(s.labels.position, LabelPosition::OutsideEnd);
    }
    // combination: columns on the primary axes, a line on secondary ones
    {
        // barDir "bar" makes the first group horizontal. The line group sits on axes 3 and 4,
        // which the expectations below need to have a deleted category axis and a value axis on
        // the right.
        const std::string plot =
            "<c:barChart><c:barDir val=\"bar\"/><c:grouping val=\"clustered\"/>"
            + series(0, "", "", numRef("Sheet1!$B$2:$B$4", {1, 2, 3})) + axisIds(1, 2) + "</c:barChart>"
            + "<c:lineChart><c:grouping val=\"standard\"/>" + series(1, "", "", numRef("Sheet1!$C$2:$C$4", {7, 8, 9}))
            + "<c:marker val=\"1\"/>" + axisIds(3, 4) + "</c:lineChart>" + axes(1, 2) + axes(3, 4, "<c:delete val=\"1\"/>", "", false, "r");
        const ReadResult r = readChart(chartSpace(plot));
        ASSERT_TRUE(r.index);
        const Chart& c = r.chart();
        ASSERT_EQ(c.groups.size(), 2u);
        EXPECT_TRUE(c.groups[0].horizontal);
        EXPECT_EQ(c.groups[1].kind, ChartKind::Line);
        // A group keeps the axis ids in the order its axId elements appear.
        EXPECT_EQ(c.groups[1].axisIds, (std::vector<uint32_t>{3, 4}));
        // Each axes() call contributes one category axis and one value axis, so two calls give
        // four.
        EXPECT_EQ(c.axes.size(), 4u);
        const ChartAxis* hiddenX = c.axis(3);
        const ChartAxis* rightY = c.axis(4);
        ASSERT_TRUE(hiddenX && rightY);
        EXPECT_TRUE(hiddenX->deleted);
        EXPECT_EQ(rightY->position, AxisPosition::Right);
    }
}

TEST(ChartPart, BadPartsAreLeftOutWithANote)
{
    struct Case {
        const char* what;
        std::string xml;
    };
    // The three failures are truncated XML, a root element from the chartex namespace instead of
    // the chart one, and bytes that are not XML at all.
    const Case cases[] = {
        {"not well-formed", "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart>"},
        {"another kind of chart", "<cx:chartSpace xmlns:cx=\"http://schemas.microsoft.com/office/drawing/2014/chartex\"/>"},
        {"no XML at all", "\x01\x02 binary"},
    };
    // Each case must yield no chart and exactly one note. That note carries the location passed in
    // by readChart and mentions "chart".
    for (const Case& c : cases) {
        const ReadResult r = readChart(c.xml);
        EXPECT_FALSE(r.index) << c.what;
        ASSERT_EQ(r.book.notes.size(), 1u) << c.what;
        EXPECT_EQ(r.book.notes[0].where, "sheet \"Sheet1\"");
        EXPECT_NE(r.book.notes[0].what.find("chart"), std::string::npos) << c.what;
    }
    // a relationship to a part that is not there
    const std::vector<unsigned char> zip = test::makeZip({{"xl/other.xml", "<x/>"}});
    OpcPackage package(zip);
    Workbook book;
    EXPECT_FALSE(excel::readChartPart(package, "xl/charts/chart9.xml", book, "here"));
    EXPECT_EQ(book.notes.size(), 1u);
}

TEST(ChartPart, AHugeCacheIsCutShortAndTheChartKept)
{
    // The values cycle through 0..96, so the value at index i is i % 97 and index 5 holds 5.
    std::vector<double> many(150000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<double>(i % 97);
    const std::string plot = "<c:lineChart><c:grouping val=\"standard\"/>" + series(0, "", "", numRef("Sheet1!$A$1:$A$150000", many))
                             + axisIds(1, 2) + "</c:lineChart>" + axes(1, 2);
    const ReadResult r = readChart(chartSpace(plot));
    ASSERT_TRUE(r.index);
    const ChartSeries& s = r.chart().groups.at(0).series.at(0);
    EXPECT_EQ(s.values.ref, "Sheet1!$A$1:$A$150000");
    // The count is only bounded loosely. What matters is that the reference stays whole, the early
    // values survive, and one note says the cache was cut short.
    EXPECT_LE(s.values.numbers.size(), 200000u);
    EXPECT_EQ(s.values.numbers[5], 5);
    ASSERT_EQ(r.book.notes.size(), 1u);
    EXPECT_NE(r.book.notes[0].what.find("cut short"), std::string::npos);
}

// Every chart part of the corpus's .xlsx-family workbooks reads, with its series' values.
TEST(ChartPart, ReadsEveryCorpusChart)
{
    CW_REQUIRE_CORPUS();
    std::map<ChartKind, int> kinds;
    int charts = 0;
    // Files the corpus lists as malformed are skipped, since they are expected to fail.
    for (const QString& path : test::corpusFiles({".xlsx", ".xlsm", ".xltx", ".xltm"})) {
        if (!test::corpusMalformed(QFileInfo(path).fileName()).isEmpty())
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        std::unique_ptr<OpcPackage> package;
        try {
            package = std::make_unique<OpcPackage>(
                std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        } catch (const std::exception&) {
            continue; // encrypted packages and the like: not this test's business
        }
        for (const std::string& part : package->zip().partNames()) {
            // rfind(prefix, 0) is a prefix test. Any part whose path has a _rels directory is
            // skipped as well.
            if (part.rfind("xl/charts/chart", 0) != 0 || part.find("/_rels/") != std::string::npos)
                continue;
            Workbook book;
            // The part name serves as the note location, so a failure message names the part.
            const auto index = excel::readChartPart(*package, part, book, part);
            ASSERT_TRUE(index) << path.toStdString() << " " << part << ": "
                               << (book.notes.empty() ? "" : book.notes[0].what);
            ++charts;
            for (const Note& n : book.notes)
                EXPECT_EQ(n.what.find("left out: "), std::string::npos) << path.toStdString() << " " << part << ": " << n.what;
            for (const ChartGroup& g : book.charts[*index].groups) {
                ++kinds[g.kind];
                for (const ChartSeries& s : g.series)
                    EXPECT_FALSE(s.values.empty() && s.bubbleSizes.empty()) << path.toStdString() << " " << part;
            }
        }
    }
    // These floors keep the test meaningful: at least 100 charts, and at least one of each listed
    // kind.
    EXPECT_GE(charts, 100);
    for (ChartKind k : {ChartKind::Bar, ChartKind::Line, ChartKind::Area, ChartKind::Pie, ChartKind::Doughnut,
                        ChartKind::Scatter, ChartKind::Radar, ChartKind::Bubble, ChartKind::Stock})
        EXPECT_GT(kinds[k], 0) << "no corpus chart of kind " << static_cast<int>(k);
}

} // namespace
} // namespace cw
