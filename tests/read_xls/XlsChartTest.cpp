// Charts of .xls workbooks read into the chart model: a small workbook LibreOffice made from an
// .xlsx with one chart of each common kind, and the corpus workbooks whose charts LibreOffice keeps.
#include "convert/read/WorkbookReader.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace cw;

namespace {

std::vector<std::string> refs(const Chart& chart, const ChartData ChartSeries::*data)
{
    std::vector<std::string> out;
    for (const ChartGroup& g : chart.groups) {
        for (const ChartSeries& s : g.series)
            out.push_back((s.*data).ref);
    }
    return out;
}

} // namespace

TEST(XlsChart, EachKindWithItsSeriesRangesTitleAndLegend)
{
    const auto book = readWorkbook(test::testDataFile("xlschart/charts.xls").toStdString());
    // Embedded charts, in the order of their sheets' streams (column, line, pie, scatter on "Sheet1",
    // then the horizontal stacked bars LibreOffice saved from the chart sheet onto a worksheet).
    ASSERT_EQ(book->charts.size(), 5u);
    struct Expected {
        ChartKind kind;
        ChartGrouping grouping;
        bool horizontal;
        std::string title;
        std::vector<std::string> values;
        std::vector<std::string> categories;
        std::vector<std::string> names;
    };
    const std::vector<std::string> two = {"Sheet1!$B$2:$B$6", "Sheet1!$C$2:$C$6"};
    const std::vector<std::string> months = {"Sheet1!$A$2:$A$6", "Sheet1!$A$2:$A$6"};
    // LibreOffice writes the names' references relative, and the scatter series' literal name as #N/A.
    const std::vector<std::string> names = {"Sheet1!B1", "Sheet1!C1"};
    const Expected expected[] = {
        {ChartKind::Bar, ChartGrouping::Clustered, false, "Sales", two, months, names},
        {ChartKind::Line, ChartGrouping::Standard, false, "Trend", two, months, names},
        {ChartKind::Pie, ChartGrouping::Clustered, false, "", {"Sheet1!$B$2:$B$6"}, {"Sheet1!$A$2:$A$6"}, {"Sheet1!B1"}},
        {ChartKind::Scatter, ChartGrouping::Clustered, false, "East by North", {"Sheet1!$D$2:$D$6"}, {"Sheet1!$B$2:$B$6"}, {""}},
        {ChartKind::Bar, ChartGrouping::Stacked, true, "", two, months, names},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const Chart& chart = book->charts[i];
        const Expected& e = expected[i];
        ASSERT_EQ(chart.groups.size(), 1u);
        EXPECT_EQ(chart.groups[0].kind, e.kind);
        if (e.kind != ChartKind::Pie && e.kind != ChartKind::Scatter) {
            EXPECT_EQ(chart.groups[0].grouping, e.grouping);
        }
        EXPECT_EQ(chart.groups[0].horizontal, e.horizontal);
        EXPECT_EQ(chart.title.plainText(), e.title);
        EXPECT_EQ(refs(chart, &ChartSeries::values), e.values);
        EXPECT_EQ(refs(chart, &ChartSeries::categories), e.categories);
        EXPECT_EQ(refs(chart, &ChartSeries::name), e.names);
        // Charts with axes name a category (or x) and a value axis that cross each other.
        if (e.kind == ChartKind::Pie) {
            EXPECT_TRUE(chart.groups[0].axisIds.empty());
            continue;
        }
        ASSERT_EQ(chart.groups[0].axisIds.size(), 2u);
        const ChartAxis* x = chart.axis(chart.groups[0].axisIds[0]);
        const ChartAxis* y = chart.axis(chart.groups[0].axisIds[1]);
        ASSERT_TRUE(x && y);
        EXPECT_EQ(x->kind, e.kind == ChartKind::Scatter ? AxisKind::Value : AxisKind::Category);
        EXPECT_EQ(y->kind, AxisKind::Value);
        EXPECT_EQ(x->crossAxis, y->id);
        EXPECT_EQ(x->position, e.horizontal ? AxisPosition::Left : AxisPosition::Bottom);
    }
    EXPECT_EQ(book->charts[1].legend.position, LegendPosition::Bottom);
    EXPECT_TRUE(book->charts[0].legend.present);
    // The series' own colours, as the workbook gives them.
    EXPECT_TRUE(book->charts[0].groups[0].series[0].look.fill.set);
    EXPECT_TRUE(book->notes.empty());
}

TEST(XlsChart, TextKeepsItsFontsAndNumberFormats)
{
    // The column chart's large bold title, and the value axis's labels and the data labels in
    // formats other than their cells', as LibreOffice saved them.
    const auto book = readWorkbook(test::testDataFile("xlschart/charts.xls").toStdString());
    ASSERT_FALSE(book->charts.empty());
    const Chart& column = book->charts[0];
    ASSERT_EQ(column.title.runs.size(), 1u);
    EXPECT_EQ(column.title.runs[0].sizePt, 18);
    EXPECT_TRUE(column.title.runs[0].bold);
    const ChartAxis* y = column.axis(column.groups.at(0).axisIds.at(1));
    ASSERT_TRUE(y);
    EXPECT_EQ(y->formatCode, "0.0");
    EXPECT_FALSE(y->formatLinked);
    ASSERT_FALSE(column.groups[0].series.empty());
    const ChartDataLabels& labels = column.groups[0].series[0].labels;
    EXPECT_TRUE(labels.present && labels.value);
    EXPECT_EQ(labels.formatCode, "0.00");
    // A chart without formats of its own keeps its cells'.
    const ChartAxis* lineY = book->charts[1].axis(book->charts[1].groups.at(0).axisIds.at(1));
    ASSERT_TRUE(lineY);
    EXPECT_TRUE(lineY->formatLinked);
}

TEST(XlsChart, CorpusChartsAndChartSheets)
{
    CW_REQUIRE_CORPUS();
    // Workbooks whose charts LibreOffice keeps: how many charts it shows, and the chart sheets.
    struct Case {
        const char* file;
        size_t charts;
        std::vector<std::string> chartSheets;
    };
    const Case cases[] = {
        {"calamine__any_sheets.xls", 1, {"Chart"}},
        {"calamine__xls_cross_sheet_chart.xls", 1, {}},
        {"gnumeric__objs.xls", 2, {}},
        {"phpss__chartsheet.xls", 1, {"Chart1"}},
        {"poi__45538_classic_Header.xls", 2, {}},
        {"poi__WithChart.xls", 1, {}},
        {"poi__ex42570-20305.xls", 1, {"Chart"}},
        {"xlrd__Formate.xls", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto book = readWorkbook(test::corpusFile(c.file).toStdString());
        // Every chart is placed: on a chart sheet, or framed on its worksheet at its anchor.
        size_t framed = 0;
        std::function<void(const std::vector<DrawingObject>&)> count = [&](const std::vector<DrawingObject>& list) {
            for (const DrawingObject& o : list) {
                framed += o.kind == DrawingObject::Kind::Chart && o.chart < book->charts.size();
                count(o.children);
            }
        };
        for (const Sheet& s : book->sheets)
            count(s.drawings);
        EXPECT_GE(framed, c.charts);
        std::vector<std::string> chartSheets;
        for (const Sheet& s : book->sheets) {
            if (s.kind != SheetKind::ChartSheet)
                continue;
            chartSheets.push_back(s.name);
            ASSERT_EQ(s.drawings.size(), 1u);
            EXPECT_EQ(s.drawings[0].kind, DrawingObject::Kind::Chart);
            EXPECT_LT(s.drawings[0].chart, book->charts.size());
        }
        EXPECT_EQ(chartSheets, c.chartSheets);
        for (const Chart& chart : book->charts) {
            for (const ChartGroup& g : chart.groups) {
                for (const ChartSeries& s : g.series)
                    EXPECT_FALSE(s.values.ref.empty() && s.values.numbers.empty());
            }
        }
    }
}

TEST(XlsChart, AxisTitlesTurnAsInTheSameWorkbookSavedAsXlsx)
{
    // The line chart's value-axis title is turned up and its category-axis title turned down; the
    // .xls LibreOffice saved from the .xlsx must read as the .xlsx does (angles clockwise).
    const auto xls = readWorkbook(test::testDataFile("xlschart/charts.xls").toStdString());
    const auto xlsx = readWorkbook(test::testDataFile("xlschart/charts.xlsx").toStdString());
    for (const auto* book : {xls.get(), xlsx.get()}) {
        ASSERT_GE(book->charts.size(), 2u);
        const Chart& line = book->charts[1];
        const ChartAxis* x = line.axis(line.groups.at(0).axisIds.at(0));
        const ChartAxis* y = line.axis(line.groups.at(0).axisIds.at(1));
        ASSERT_TRUE(x && y);
        EXPECT_EQ(x->title.plainText(), "Months");
        EXPECT_TRUE(x->title.hasRotation);
        EXPECT_EQ(x->title.rotationDeg, 90);
        EXPECT_EQ(y->title.plainText(), "Units");
        EXPECT_TRUE(y->title.hasRotation);
        EXPECT_EQ(y->title.rotationDeg, -90);
    }
}

TEST(XlsChart, AxisLabelsAndLegendKeepTheirFontsAndRotation)
{
    CW_REQUIRE_CORPUS();
    // A chart sheet whose value axis labels are bold and turned up, in fonts of their own, as
    // LibreOffice shows them.
    const auto book = readWorkbook(test::corpusFile("poi__ex42570-20305.xls").toStdString());
    ASSERT_EQ(book->charts.size(), 1u);
    const Chart& chart = book->charts[0];
    const ChartAxis* x = chart.axis(chart.groups.at(0).axisIds.at(0));
    const ChartAxis* y = chart.axis(chart.groups.at(0).axisIds.at(1));
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->labelText.sizePt, 8.25);
    EXPECT_EQ(x->labelText.bold, false);
    EXPECT_EQ(x->labelRotationDeg, 0);
    EXPECT_EQ(y->labelText.sizePt, 8.5);
    EXPECT_EQ(y->labelText.bold, true);
    EXPECT_EQ(y->labelText.color, Color::fromRgb(0));
    EXPECT_EQ(y->labelRotationDeg, -90); // counter-clockwise
    EXPECT_NEAR(chart.legend.text.sizePt, 9.2, 0.01);
    EXPECT_EQ(chart.legend.text.italic, false);
}

TEST(XlsChart, ChartSheetsKeepTheirPageSetup)
{
    CW_REQUIRE_CORPUS();
    // The page setup records a chart sheet's sub-stream holds before its chart: paper, orientation
    // and margins (Excel's defaults where it gives none). A chart sheet whose setup leaves the
    // orientation open prints across the page, as Excel and LibreOffice print it.
    struct Case {
        const char* file;
        const char* sheet;
        uint32_t paper;
        double left, top;
    };
    const Case cases[] = {
        {"phpss__chartsheet.xls", "Chart1", 0, 0.7, 0.75},
        {"poi__ex42570-20305.xls", "Chart", 1, 0.75, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto book = readWorkbook(test::corpusFile(c.file).toStdString());
        const auto sheet = std::find_if(book->sheets.begin(), book->sheets.end(),
                                        [&](const Sheet& s) { return s.name == c.sheet; });
        ASSERT_NE(sheet, book->sheets.end());
        EXPECT_EQ(sheet->kind, SheetKind::ChartSheet);
        EXPECT_TRUE(sheet->page.hasSetup);
        EXPECT_EQ(sheet->page.paperSize, c.paper);
        EXPECT_EQ(sheet->page.orientation, PageOrientation::Landscape);
        EXPECT_NEAR(sheet->page.marginLeft, c.left, 0.001);
        EXPECT_NEAR(sheet->page.marginTop, c.top, 0.001);
    }
}
