/*
 * Writes the automatic styles of family "chart" for an embedded chart's content, plus the named
 * stroke dashes they refer to. Each style method calls begin(), which opens a style:style element
 * with a fresh "chN" name and leaves it open. The method then adds chart, graphic and text
 * property elements and closes the style itself. Methods that need a number format call
 * numberStyle() before begin(), so the data style is written beside the chart style rather than
 * inside it. Automatic colours, line widths and marker defaults are filled in here when the model
 * leaves them unset.
 */
#include "convert/ods/ChartStyles.h"
#include "convert/ods/DataStyles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cw {

namespace {

// About 0.03528 cm per point; for example, 0.75 pt becomes about 0.0265 cm.
constexpr double kCmPerPoint = 2.54 / 72;

std::string hexColor(uint32_t rgb)
{
    // Eight bytes hold '#', six hex digits and the terminator; 0xFF0000 gives "#ff0000", and
    // anything above 24 bits is masked off.
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFFu);
    return text;
}

// Looked up by the numeric value of a ChartDash, so the order must follow that enum. The names
// must match those writeChartDashes defines; the empty first entry is never used, because solid
// lines take the other branch.
constexpr std::string_view kDashNames[] = {"", "cw_dot", "cw_dash", "cw_dash_dot", "cw_long_dash", "cw_long_dash_dot"};

// True for kinds whose series are drawn as lines, where the automatic colour goes to the stroke
// and not the fill; only filled radars count as areas.
bool lineish(const ChartGroup& g)
{
    switch (g.kind) {
    case ChartKind::Line:
    case ChartKind::Scatter:
    case ChartKind::Stock:
        return true;
    case ChartKind::Radar:
        return g.radarStyle != RadarStyle::Filled;
    default:
        return false;
    }
}

std::string_view symbolName(MarkerSymbol s)
{
    // marker() never passes None, Automatic or Picture here, so the default only catches other
    // values.
    switch (s) {
    case MarkerSymbol::Square:
        return "square";
    case MarkerSymbol::Diamond:
        return "diamond";
    case MarkerSymbol::Triangle:
        return "arrow-up";
    case MarkerSymbol::X:
        return "x";
    case MarkerSymbol::Star:
        return "asterisk";
    case MarkerSymbol::Dot:
    case MarkerSymbol::Circle:
        return "circle";
    case MarkerSymbol::Dash:
        return "horizontal-bar";
    case MarkerSymbol::Plus:
        return "plus";
    default:
        return "square";
    }
}

// A clockwise rotation in degrees as the counter-clockwise angle ODF gives, in whole degrees.
double odfAngle(double clockwiseDeg)
{
    // Works for any input: 30 gives 330, -90 gives 90, and 0 gives 0, since the outer fmod folds
    // 360 back to 0.
    return std::round(std::fmod(360 - std::fmod(clockwiseDeg, 360.0), 360.0));
}

} // namespace

void writeChartDashes(XmlWriter& xml)
{
    // dots and dashes in multiples of the line width, as Office draws its preset dashes
    struct Dash {
        std::string_view name;
        int dots1;
        const char* dots1Length;
        int dots2;
        const char* dots2Length;
        const char* distance;
    };
    // Lengths are percentages of the line width; a second dot group is written only when dots2 is
    // nonzero.
    static constexpr Dash kDashes[] = {
        {"cw_dot", 1, "100%", 0, nullptr, "100%"},
        {"cw_dash", 1, "400%", 0, nullptr, "300%"},
        {"cw_dash_dot", 1, "400%", 1, "100%", "300%"},
        {"cw_long_dash", 1, "800%", 0, nullptr, "300%"},
        {"cw_long_dash_dot", 1, "800%", 1, "100%", "300%"},
    };
    for (const Dash& d : kDashes) {
        xml.start("draw:stroke-dash");
        xml.attr("draw:name", d.name);
        xml.attr("draw:style", "rect");
        xml.attr("draw:dots1", d.dots1);
        xml.attr("draw:dots1-length", d.dots1Length);
        if (d.dots2) {
            xml.attr("draw:dots2", d.dots2);
            xml.attr("draw:dots2-length", d.dots2Length);
        }
        xml.attr("draw:distance", d.distance);
        xml.end();
    }
}

std::string ChartStyles::begin(std::string_view dataStyle)
{
    // Names run ch1, ch2 and so on, unique within this object. The style:style element stays open,
    // and each caller must end it.
    std::string name = "ch" + std::to_string(++m_count);
    m_xml.start("style:style");
    m_xml.attr("style:name", name);
    m_xml.attr("style:family", "chart");
    // An empty data style means the chart falls back to the number format of the source cells.
    if (!dataStyle.empty())
        m_xml.attr("style:data-style-name", dataStyle);
    return name;
}

std::string ChartStyles::numberStyle(const std::string& code)
{
    // An empty return means "no own format", and callers then link labels to the source format.
    if (code.empty() || code == "General")
        return {};
    // The counter moves on even when the write fails, so the N names can skip numbers.
    std::string name = "N" + std::to_string(++m_numbers);
    if (!writeDataStyle(m_xml, code, name).written)
        return {};
    return name;
}

// autoColor is the palette colour of a series or point. isLine picks whether it goes to the stroke
// (lines) or the fill (areas). autoWidthPt is used only for lines that set no width; a negative
// value means none.
void ChartStyles::graphic(const ChartLook& look, bool isLine, std::optional<uint32_t> autoColor, double autoWidthPt)
{
    m_xml.start("style:graphic-properties");
    // the fill: the look's own, else the automatic colour of an area
    if (look.noFill) {
        m_xml.attr("draw:fill", "none");
    } else if (look.fill.set || (autoColor && !isLine)) {
        m_xml.attr("draw:fill", "solid");
        m_xml.attr("draw:fill-color", hexColor(look.fill.set ? look.fill.rgb : *autoColor));
    } else if (autoColor) {
        // A line series without its own fill sets only the colour, with no draw:fill, so its
        // marker symbols take the series colour.
        m_xml.attr("draw:fill-color", hexColor(*autoColor)); // markers take it
    }
    // the line: the look's own, else the automatic colour of a line
    const bool lineGiven = look.line.set || look.lineWidthPt >= 0 || look.dash != ChartDash::Solid;
    if (look.noLine) {
        m_xml.attr("draw:stroke", "none");
    } else if (lineGiven || (autoColor && isLine)) {
        if (look.dash != ChartDash::Solid) {
            m_xml.attr("draw:stroke", "dash");
            m_xml.attr("draw:stroke-dash", kDashNames[static_cast<size_t>(look.dash)]);
        } else {
            m_xml.attr("draw:stroke", "solid");
        }
        if (look.line.set)
            m_xml.attr("svg:stroke-color", hexColor(look.line.rgb));
        else if (autoColor && isLine)
            m_xml.attr("svg:stroke-color", hexColor(*autoColor));
        // For example, a line series with no width of its own gets 2.25 pt (about 0.079 cm). Areas
        // without a width write none.
        const double width = look.lineWidthPt >= 0 ? look.lineWidthPt : (isLine ? autoWidthPt : -1);
        if (width >= 0)
            m_xml.attrLength("svg:stroke-width", width * kCmPerPoint, "cm");
    } else if (autoColor) {
        // Only reached when the look gives nothing for the line.
        m_xml.attr("draw:stroke", "none"); // areas have no outline unless they say so
    }
    m_xml.end();
}

std::string ChartStyles::area(const ChartLook& look, bool)
{
    std::string name = begin();
    ChartLook l = look;
    // The chart and plot background default to white unless the look asks for no fill.
    if (!l.fill.set && !l.noFill)
        l.fill = Color::fromRgb(0xFFFFFF);
    // Office's automatic frame: a thin light grey line
    if (!l.line.set && !l.noLine) {
        l.line = Color::fromRgb(0xD9D9D9);
        if (l.lineWidthPt < 0)
            l.lineWidthPt = 0.75;
    }
    // No automatic colour, so only the look's own values and the defaults set above are written;
    // the end below closes style:style.
    graphic(l, false, std::nullopt, -1);
    m_xml.end();
    return name;
}

std::string ChartStyles::title(const ChartTitle& t)
{
    std::string name = begin();
    if (t.hasRotation) {
        m_xml.start("style:chart-properties");
        m_xml.attrNumber("style:rotation-angle", odfAngle(t.rotationDeg));
        m_xml.end();
    }
    if (!t.runs.empty()) {
        // Only the first run's size, weight, slant and colour style the whole title. False bold or
        // italic stay unset, so no attribute is written.
        const ChartTextRun& run = t.runs.front();
        ChartTextLook look;
        look.sizePt = run.sizePt;
        if (run.bold)
            look.bold = true;
        if (run.italic)
            look.italic = true;
        look.color = run.color;
        textProperties(look);
    }
    m_xml.end();
    return name;
}

void ChartStyles::textProperties(const ChartTextLook& look)
{
    // An empty look writes no element at all, not an empty one.
    if (look.empty())
        return;
    m_xml.start("style:text-properties");
    if (look.sizePt > 0)
        m_xml.attrLength("fo:font-size", look.sizePt, "pt");
    if (look.bold)
        m_xml.attr("fo:font-weight", *look.bold ? "bold" : "normal");
    if (look.italic)
        m_xml.attr("fo:font-style", *look.italic ? "italic" : "normal");
    if (look.color.set)
        m_xml.attr("fo:color", hexColor(look.color.rgb));
    m_xml.end();
}

std::string ChartStyles::legend(const ChartLegend& l)
{
    std::string name = begin();
    // The legend's own text look is combined with m_defaultText through over before writing.
    textProperties(l.text.over(m_defaultText));
    m_xml.end();
    return name;
}

std::string ChartStyles::plotArea(const Chart& chart, const ChartGroup* g)
{
    std::string name = begin();
    m_xml.start("style:chart-properties");
    // Without a group, only the hidden-cell and empty-cell rules are written.
    if (g) {
        // Stacking and percent apply only to bar, line and area groups; other kinds ignore their
        // grouping here.
        const bool stacks = g->kind == ChartKind::Bar || g->kind == ChartKind::Line || g->kind == ChartKind::Area;
        if (stacks && g->grouping == ChartGrouping::Stacked)
            m_xml.attr("chart:stacked", "true");
        if (stacks && g->grouping == ChartGrouping::Percent)
            m_xml.attr("chart:percentage", "true");
        // Horizontal bars are written as chart:vertical="true", which swaps the axes.
        if (g->kind == ChartKind::Bar && g->horizontal)
            m_xml.attr("chart:vertical", "true");
        if (g->threeD || g->kind == ChartKind::Surface) {
            m_xml.attr("chart:three-dimensional", "true");
            // Only the standard grouping places series one behind another in depth.
            m_xml.attr("chart:deep", g->grouping == ChartGrouping::Standard ? "true" : "false");
        }
        bool smooth = g->kind == ChartKind::Scatter
                      && (g->scatterStyle == ScatterStyle::Smooth || g->scatterStyle == ScatterStyle::SmoothMarker);
        // Interpolation is set for the whole plot area, so one smooth line or scatter series makes
        // every series in it cubic-spline.
        for (const ChartSeries& s : g->series)
            smooth = smooth || (s.smooth && (g->kind == ChartKind::Line || g->kind == ChartKind::Scatter));
        if (smooth)
            m_xml.attr("chart:interpolation", "cubic-spline");
        if (g->kind == ChartKind::Pie || g->kind == ChartKind::Doughnut || g->kind == ChartKind::OfPie)
            m_xml.attr("chart:angle-offset", static_cast<int64_t>((450 - g->firstSliceAngle) % 360));
        // Candlesticks need exactly four series (open, high, low, close) and up/down bars.
        if (g->kind == ChartKind::Stock && g->series.size() == 4 && g->upDownBars)
            m_xml.attr("chart:japanese-candle-stick", "true");
    }
    m_xml.attr("chart:include-hidden-cells", chart.plotVisibleOnly ? "false" : "true");
    m_xml.attr("chart:treat-empty-cells", chart.blanks == BlankAs::Zero   ? "use-zero"
                                          : chart.blanks == BlankAs::Span ? "ignore"
                                                                          : "leave-gap");
    // The first end closes chart-properties and the second closes style:style.
    m_xml.end();
    m_xml.end();
    return name;
}

std::string ChartStyles::wall(const ChartLook& look)
{
    std::string name = begin();
    ChartLook l = look;
    // Walls stay unfilled unless the look sets a fill; the line is kept as given.
    if (!l.fill.set)
        l.noFill = true;
    graphic(l, false, std::nullopt, -1);
    m_xml.end();
    return name;
}

std::string ChartStyles::axis(const ChartAxis& a, const ChartGroup* group)
{
    // Written before begin() so the data style is not nested inside the open chart style.
    const std::string format = a.formatLinked ? std::string() : numberStyle(a.formatCode);
    std::string name = begin(format);
    m_xml.start("style:chart-properties");
    // A deleted axis is still written, but hidden, without labels, and without a line.
    m_xml.attr("chart:display-label", a.deleted ? "false" : "true");
    if (a.deleted)
        m_xml.attr("chart:visible", "false");
    m_xml.attr("chart:logarithmic", a.logBase > 0 ? "true" : "false");
    if (a.min)
        m_xml.attrNumber("chart:minimum", *a.min);
    if (a.max)
        m_xml.attrNumber("chart:maximum", *a.max);
    if (a.majorUnit) {
        m_xml.attrNumber("chart:interval-major", *a.majorUnit);
        // The divisor is major divided by minor, rounded and clamped to 1..100. For example, 10
        // and 2 give 5, and 1 and 0.001 give 100. A minor unit without a major unit is dropped.
        if (a.minorUnit && *a.minorUnit > 0)
            m_xml.attr("chart:interval-minor-divisor",
                       static_cast<int64_t>(std::clamp(std::round(*a.majorUnit / *a.minorUnit), 1.0, 100.0)));
    }
    m_xml.attr("chart:reverse-direction", a.reversed ? "true" : "false");
    if (a.crosses == AxisCrossing::Min)
        m_xml.attr("chart:axis-position", "start");
    else if (a.crosses == AxisCrossing::Max)
        m_xml.attr("chart:axis-position", "end");
    else if (a.crosses == AxisCrossing::Value)
        m_xml.attrNumber("chart:axis-position", a.crossesAt);
    // Must agree with the begin() call above: a data style is named only when format is non-empty.
    m_xml.attr("chart:link-data-style-to-source", format.empty() ? "true" : "false");
    // Gap width and overlap are written on the axis style, and only for bar groups.
    if (group && group->kind == ChartKind::Bar) {
        m_xml.attr("chart:gap-width", group->gapWidth);
        m_xml.attr("chart:overlap", static_cast<int64_t>(group->overlap));
    }
    if (a.labelRotationDeg)
        m_xml.attrNumber("style:rotation-angle", odfAngle(*a.labelRotationDeg));
    m_xml.end();
    ChartLook l = a.look;
    if (a.deleted)
        l.noLine = true;
    // No automatic colour, so the axis line shows only what the look sets.
    graphic(l, true, std::nullopt, -1);
    textProperties(a.labelText.over(m_defaultText));
    m_xml.end();
    return name;
}

std::string ChartStyles::grid(const ChartLook& look, bool major)
{
    std::string name = begin();
    ChartLook l = look;
    if (!l.line.set && !l.noLine)
        l.line = Color::fromRgb(major ? 0xD9D9D9 : 0xF2F2F2);
    graphic(l, true, std::nullopt, -1);
    m_xml.end();
    return name;
}

// Adds attributes to the chart-properties element the caller has open; with no labels it writes
// nothing.
void ChartStyles::labels(const ChartDataLabels& l)
{
    if (!l.present)
        return;
    m_xml.attr("chart:data-label-number", l.value && l.percent ? "value-and-percentage"
                                          : l.value            ? "value"
                                          : l.percent          ? "percentage"
                                                               : "none");
    m_xml.attr("chart:data-label-text", l.category ? "true" : "false");
    m_xml.attr("chart:data-label-series", l.seriesName ? "true" : "false");
    m_xml.attr("chart:data-label-symbol", l.legendKey ? "true" : "false");
    // Indexed by the LabelPosition value, so the order must follow that enum. Automatic writes
    // nothing and leaves placement to the reader.
    static constexpr std::string_view kPositions[] = {"",      "center", "inside", "near-origin", "outside",
                                                      "left",  "right",  "top",    "bottom",      "avoid-overlap"};
    if (l.position != LabelPosition::Automatic)
        m_xml.attr("chart:label-position", kPositions[static_cast<size_t>(l.position)]);
}

void ChartStyles::marker(const ChartGroup& g, const ChartSeries& s, const ChartMarker* pointMarker)
{
    // A point's own marker wins over the series marker, which counts only when hasMarker is set.
    const ChartMarker* m = pointMarker ? pointMarker : s.hasMarker ? &s.marker : nullptr;
    bool shown = true;
    if (g.kind == ChartKind::Line || g.kind == ChartKind::Stock)
        shown = g.showMarkers;
    if (g.kind == ChartKind::Radar)
        shown = g.radarStyle == RadarStyle::Marker;
    // Stock groups hide markers even when showMarkers is set.
    if (g.kind == ChartKind::Stock)
        shown = false;
    // An explicit symbol overrides every group rule above: None hides the marker, and any other
    // symbol shows it, even on stock charts.
    if (m && m->symbol != MarkerSymbol::Automatic)
        shown = m->symbol != MarkerSymbol::None;
    if (!shown) {
        m_xml.attr("chart:symbol-type", "none");
        return;
    }
    // Picture markers fall back to the automatic symbol.
    if (!m || m->symbol == MarkerSymbol::Automatic || m->symbol == MarkerSymbol::Picture) {
        m_xml.attr("chart:symbol-type", "automatic");
    } else {
        m_xml.attr("chart:symbol-type", "named-symbol");
        m_xml.attr("chart:symbol-name", symbolName(m->symbol));
    }
    // The default is 5 pt, about 0.176 cm, in both directions.
    const double size = m && m->size > 0 ? m->size : 5;
    m_xml.attrLength("chart:symbol-width", size * kCmPerPoint, "cm");
    m_xml.attrLength("chart:symbol-height", size * kCmPerPoint, "cm");
}

std::string ChartStyles::series(const Chart& chart, const ChartGroup& g, const ChartSeries& s, size_t number)
{
    const std::string format = numberStyle(s.labels.formatCode);
    std::string name = begin(format);
    m_xml.start("style:chart-properties");
    // Filled radars also get a marker setting, although lineish() treats them as areas.
    if (lineish(g) || g.kind == ChartKind::Radar)
        marker(g, s, nullptr);
    labels(s.labels);
    if (s.explosion > 0)
        m_xml.attr("chart:pie-offset", static_cast<int64_t>(s.explosion));
    if (!format.empty())
        m_xml.attr("chart:link-data-style-to-source", "false");
    m_xml.end();
    std::optional<uint32_t> color;
    if (!chart.seriesColors.empty())
        color = chart.seriesColors[(g.varyColors && g.series.size() == 1 ? 0 : number) % chart.seriesColors.size()];
    ChartLook look = s.look;
    // For line-like series, the marker's fill becomes the series fill when the series sets none,
    // so graphic() writes it as a solid fill.
    if (lineish(g) && s.hasMarker && !look.fill.set && s.marker.look.fill.set)
        look.fill = s.marker.look.fill;
    graphic(look, lineish(g), color, 2.25);
    if (s.labels.present)
        textProperties(s.labels.text.over(m_defaultText));
    m_xml.end();
    return name;
}

std::string ChartStyles::point(const Chart& chart, const ChartGroup& g, const ChartSeries& s, const ChartPoint* own,
                               size_t index, size_t number)
{
    // own is null for a point with no format of its own; it still gets a style for its palette
    // colour.
    std::string name = begin();
    m_xml.start("style:chart-properties");
    if (own && own->hasMarker)
        marker(g, s, &own->marker);
    if (own && own->explosion > 0)
        m_xml.attr("chart:pie-offset", static_cast<int64_t>(own->explosion));
    m_xml.end();
    std::optional<uint32_t> color;
    if (!chart.seriesColors.empty()) {
        const bool vary = g.varyColors && (g.kind == ChartKind::Pie || g.kind == ChartKind::Doughnut
                                           || g.kind == ChartKind::OfPie);
        // Only pie-like groups with varying colours pick the colour by point index; others use the
        // series colour.
        color = chart.seriesColors[(vary ? index : number) % chart.seriesColors.size()];
    }
    ChartLook look = own ? own->look : ChartLook{};
    // The series fill is not copied when colours vary and the point has no format, so each slice
    // keeps its own palette colour.
    if (!look.fill.set && s.look.fill.set && !(g.varyColors && !own))
        look.fill = s.look.fill;
    // The series line is copied whole, including an unset colour or noLine, unless the point sets
    // a line. The series width applies only when the point's width is unset.
    if (!look.line.set && !look.noLine) {
        look.line = s.look.line;
        look.noLine = s.look.noLine;
        if (look.lineWidthPt < 0)
            look.lineWidthPt = s.look.lineWidthPt;
    }
    graphic(look, lineish(g), color, 2.25);
    m_xml.end();
    return name;
}

std::string ChartStyles::trendline(const ChartTrendline& t)
{
    std::string name = begin();
    m_xml.start("style:chart-properties");
    static constexpr std::string_view kTypes[] = {"linear", "exponential", "logarithmic",
                                                  "polynomial", "power", "moving-average"};
    // Indexed by the TrendlineKind value, so the order must follow that enum.
    m_xml.attr("chart:regression-type", kTypes[static_cast<size_t>(t.kind)]);
    if (t.kind == TrendlineKind::Polynomial)
        m_xml.attr("loext:regression-max-degree", t.order);
    if (t.kind == TrendlineKind::MovingAverage)
        m_xml.attr("loext:regression-period", t.period);
    // Extrapolation distances are written only when positive.
    if (t.forward > 0)
        m_xml.attrNumber("loext:regression-extrapolate-forward", t.forward);
    if (t.backward > 0)
        m_xml.attrNumber("loext:regression-extrapolate-backward", t.backward);
    // Forcing the intercept needs both the flag and its value.
    if (t.intercept) {
        m_xml.attr("loext:regression-force-intercept", "true");
        m_xml.attrNumber("loext:regression-intercept-value", *t.intercept);
    }
    if (!t.name.empty())
        m_xml.attr("loext:regression-name", t.name);
    m_xml.end();
    graphic(t.look, true, std::nullopt, -1);
    m_xml.end();
    return name;
}

std::string ChartStyles::errorBars(const ChartErrorBars& e, const std::string& plusRange, const std::string& minusRange)
{
    std::string name = begin();
    m_xml.start("style:chart-properties");
    // Each direction's indicator is written explicitly, so a missing side shows no bar.
    m_xml.attr("chart:error-upper-indicator", e.plus ? "true" : "false");
    m_xml.attr("chart:error-lower-indicator", e.minus ? "true" : "false");
    switch (e.kind) {
    case ErrorBarKind::FixedValue:
        m_xml.attr("chart:error-category", "constant");
        // A fixed value applies the same amount above and below.
        m_xml.attrNumber("chart:error-upper-limit", e.value);
        m_xml.attrNumber("chart:error-lower-limit", e.value);
        break;
    case ErrorBarKind::Percentage:
        m_xml.attr("chart:error-category", "percentage");
        m_xml.attrNumber("chart:error-percentage", e.value);
        break;
    case ErrorBarKind::StandardDeviation:
        m_xml.attr("chart:error-category", "standard-deviation");
        // A weight of zero or less falls back to one standard deviation.
        m_xml.attrNumber("loext:std-weight", e.value > 0 ? e.value : 1);
        break;
    case ErrorBarKind::StandardError:
        m_xml.attr("chart:error-category", "standard-error");
        break;
    case ErrorBarKind::Custom:
        m_xml.attr("chart:error-category", "cell-range");
        // The cell ranges are passed in already formatted by the caller; an empty side is left
        // out.
        if (!plusRange.empty())
            m_xml.attr("chart:error-upper-range", plusRange);
        if (!minusRange.empty())
            m_xml.attr("chart:error-lower-range", minusRange);
        break;
    }
    m_xml.end();
    graphic(e.look, true, std::nullopt, -1);
    m_xml.end();
    return name;
}

} // namespace cw
