// A chart as the workbook describes it: its type groups, series (with their cell ranges and
// cached values), axes, title and legend. Lengths are points; colours are RGB.
#pragma once

#include "convert/model/Styles.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cw {

// How a line or the outline of an area is drawn.
enum class ChartDash : uint8_t { Solid, Dot, Dash, DashDot, LongDash, LongDashDot };

// The look of a chart element (an area's fill, a line): what is not set is automatic.
struct ChartLook {
    Color fill;
    bool noFill = false;
    Color line;
    bool noLine = false;
    double lineWidthPt = -1; // < 0: automatic
    ChartDash dash = ChartDash::Solid;
    bool operator==(const ChartLook&) const = default;
};

// A place the chart's author fixed for an element, in fractions of the chart's width and height
// from its top left corner. A plot area's place is of its inner rectangle (without the axes'
// labels) when inner is set.
struct ChartPlace {
    bool set = false;
    bool inner = false;
    double x = 0, y = 0;
    double width = 0, height = 0; // 0: the element's own size
    bool operator==(const ChartPlace&) const = default;
};

// A run of a title's rich text. Paragraphs are separated by "\n" in the text.
struct ChartTextRun {
    std::string text;
    double sizePt = 0; // 0: the default size
    bool bold = false;
    bool italic = false;
    Color color;
    bool operator==(const ChartTextRun&) const = default;
};

// How the text of a part of a chart looks where its author set it: what is not set follows the
// chart's default text, then the reader's own.
struct ChartTextLook {
    double sizePt = 0; // 0: not set
    std::optional<bool> bold;
    std::optional<bool> italic;
    Color color;
    bool empty() const { return sizePt <= 0 && !bold && !italic && !color.set; }
    // This look with what it leaves unset taken from fallback.
    ChartTextLook over(const ChartTextLook& fallback) const
    {
        ChartTextLook out = *this;
        if (out.sizePt <= 0)
            out.sizePt = fallback.sizePt;
        if (!out.bold)
            out.bold = fallback.bold;
        if (!out.italic)
            out.italic = fallback.italic;
        if (!out.color.set)
            out.color = fallback.color;
        return out;
    }
    bool operator==(const ChartTextLook&) const = default;
};

// A title: its own rich text, or a reference to the cell that holds it (with the text cached).
struct ChartTitle {
    bool present = false;
    std::string ref; // the cell reference in the workbook's grammar ("Sheet1!$A$1"), or empty
    std::vector<ChartTextRun> runs;
    double rotationDeg = 0; // the text's own rotation, when given
    bool hasRotation = false;
    ChartPlace place;
    std::string plainText() const
    {
        std::string text;
        for (const ChartTextRun& run : runs)
            text += run.text;
        return text;
    }
};

// Data a series takes: a reference into the workbook (in its grammar, without "=") and the values
// the workbook cached for it; a literal (no reference) has only the cached values.
struct ChartData {
    std::string ref;
    bool isText = false;          // the cached values are texts (categories, names)
    std::vector<double> numbers;  // by point index; NaN where the cache has no value
    std::vector<std::string> texts;
    std::string formatCode;       // the number format of the cached numbers
    uint32_t pointCount = 0;      // as the cache declares it
    bool empty() const { return ref.empty() && numbers.empty() && texts.empty(); }
};

enum class MarkerSymbol : uint8_t { Automatic, None, Square, Diamond, Triangle, X, Star, Dot, Dash, Circle, Plus, Picture };

struct ChartMarker {
    MarkerSymbol symbol = MarkerSymbol::Automatic;
    double size = 0; // points; 0: automatic
    ChartLook look;
};

enum class LabelPosition : uint8_t { Automatic, Center, InsideEnd, InsideBase, OutsideEnd, Left, Right, Above, Below, BestFit };

struct ChartDataLabels {
    bool present = false;
    bool value = false;
    bool percent = false;
    bool category = false;
    bool seriesName = false;
    bool legendKey = false;
    LabelPosition position = LabelPosition::Automatic;
    std::string formatCode; // empty: the data's own format
    ChartTextLook text;
};

// One point of a series with a look (or explosion) of its own.
struct ChartPoint {
    uint32_t index = 0;
    ChartLook look;
    uint32_t explosion = 0; // percent of the radius, pie charts
    bool hasMarker = false;
    ChartMarker marker;
};

enum class TrendlineKind : uint8_t { Linear, Exponential, Logarithmic, Polynomial, Power, MovingAverage };

struct ChartTrendline {
    TrendlineKind kind = TrendlineKind::Linear;
    std::string name;
    uint32_t order = 2;  // polynomial
    uint32_t period = 2; // moving average
    double forward = 0;
    double backward = 0;
    std::optional<double> intercept;
    bool showEquation = false;
    bool showRSquared = false;
    ChartLook look;
};

enum class ErrorBarKind : uint8_t { FixedValue, Percentage, StandardDeviation, StandardError, Custom };

struct ChartErrorBars {
    bool yDirection = true;   // false: along x (scatter and bubble charts)
    bool plus = true;
    bool minus = true;
    bool noEndCap = false;
    ErrorBarKind kind = ErrorBarKind::FixedValue;
    double value = 0;
    ChartData plusData;  // Custom
    ChartData minusData; // Custom
    ChartLook look;
};

struct ChartSeries {
    uint32_t index = 0; // the series' colour slot
    uint32_t order = 0;
    ChartData name;       // a text or the cell that holds it
    ChartData categories; // the x values of scatter and bubble charts
    ChartData values;     // the y values of scatter and bubble charts
    ChartData bubbleSizes;
    ChartLook look;
    bool hasMarker = false;
    ChartMarker marker;
    bool smooth = false;
    uint32_t explosion = 0;
    bool invertIfNegative = false;
    ChartDataLabels labels;
    std::vector<ChartPoint> points;
    std::vector<ChartTrendline> trendlines;
    std::vector<ChartErrorBars> errorBars;
};

enum class ChartKind : uint8_t { Bar, Line, Area, Pie, Doughnut, OfPie, Scatter, Radar, Bubble, Stock, Surface };
enum class ChartGrouping : uint8_t { Standard, Clustered, Stacked, Percent };
enum class ScatterStyle : uint8_t { Marker, LineMarker, Line, SmoothMarker, Smooth, None };
enum class RadarStyle : uint8_t { Standard, Marker, Filled };

// A group of series drawn the same way on the same axes (a c:barChart, c:lineChart...).
struct ChartGroup {
    ChartKind kind = ChartKind::Bar;
    bool threeD = false;
    bool horizontal = false; // bar charts: bars rather than columns
    ChartGrouping grouping = ChartGrouping::Clustered;
    bool varyColors = false;
    bool showMarkers = true; // line charts: the group's c:marker
    ScatterStyle scatterStyle = ScatterStyle::Marker;
    RadarStyle radarStyle = RadarStyle::Marker;
    uint32_t holeSizePercent = 50;   // doughnut
    uint32_t firstSliceAngle = 0;    // pie and doughnut, degrees
    uint32_t gapWidth = 150;         // bar, percent of a bar's width
    int32_t overlap = 0;             // bar, -100..100
    uint32_t bubbleScale = 100;      // bubble, percent
    bool highLowLines = false;       // stock and line
    bool upDownBars = false;
    bool dropLines = false;
    std::vector<ChartSeries> series;
    std::vector<uint32_t> axisIds;   // the axes the group is drawn on, by ChartAxis::id
};

enum class AxisKind : uint8_t { Category, Value, Date, Series };
enum class AxisPosition : uint8_t { Bottom, Left, Right, Top };
enum class AxisCrossing : uint8_t { AutoZero, Min, Max, Value };

struct ChartAxis {
    uint32_t id = 0;
    AxisKind kind = AxisKind::Value;
    AxisPosition position = AxisPosition::Left;
    uint32_t crossAxis = 0;
    AxisCrossing crosses = AxisCrossing::AutoZero;
    double crossesAt = 0;       // AxisCrossing::Value
    bool crossBetween = true;   // value axis: the other axis's categories are between ticks
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> majorUnit;
    std::optional<double> minorUnit;
    double logBase = 0;          // 0: linear
    bool reversed = false;
    bool deleted = false;
    bool majorGrid = false;
    bool minorGrid = false;
    ChartLook majorGridLook;
    ChartLook minorGridLook;
    std::string formatCode;      // empty: General
    bool formatLinked = true;    // the format follows the data's
    ChartTitle title;
    ChartLook look;
    ChartTextLook labelText;               // the tick labels
    std::optional<double> labelRotationDeg; // the tick labels' rotation, clockwise, when given
};

enum class LegendPosition : uint8_t { Right, Left, Top, Bottom, TopRight };

struct ChartLegend {
    bool present = false;
    LegendPosition position = LegendPosition::Right;
    bool overlay = false;
    ChartPlace place;
    ChartTextLook text;
};

enum class BlankAs : uint8_t { Gap, Zero, Span };

struct Chart {
    ChartTitle title;
    bool autoTitleDeleted = false;
    std::vector<ChartGroup> groups; // in the order the plot area lists them
    std::vector<ChartAxis> axes;
    ChartLegend legend;
    bool plotVisibleOnly = true;
    BlankAs blanks = BlankAs::Gap;
    bool roundedCorners = false;
    ChartLook area;     // the chart's own background
    ChartLook plotArea; // behind the plot
    ChartPlace plotPlace;
    ChartTextLook text; // the chart's default text, for every part that sets none of its own
    // The colours series without their own take, by series index (the workbook theme's accents).
    std::vector<uint32_t> seriesColors;
    // 3-D view, when the chart is 3-D
    int32_t rotX = 15;
    int32_t rotY = 20;
    uint32_t perspective = 30;
    bool rightAngleAxes = true;

    const ChartAxis* axis(uint32_t id) const
    {
        for (const ChartAxis& a : axes) {
            if (a.id == id)
                return &a;
        }
        return nullptr;
    }
};

} // namespace cw
