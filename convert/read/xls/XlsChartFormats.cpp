#include "convert/read/xls/XlsChartStream.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace cw::xls::charts {

namespace {

// The width a LINEFORMAT weight stands for, in points: hairline, narrow, medium, wide.
double lineWidth(int16_t weight)
{
    switch (weight) {
    case -1: return 0.25;
    case 0: return 0.75;
    case 1: return 1.5;
    case 2: return 2.25;
    default: return -1;
    }
}

Color rgbOf(Cursor& c)
{
    const auto b = c.bytes(4);
    return Color::fromRgb((static_cast<uint32_t>(b[0]) << 16) | (static_cast<uint32_t>(b[1]) << 8) | b[2]);
}

} // namespace

void ChartStream::dataFormat(Cursor& c)
{
    m_formatPoint = c.u16();
    m_formatSeries = c.u16();
    // Formats in a group's own block (drop lines, up-down bars) are not a series'.
    if (parent() != crt::Series || m_formatSeries >= m_series.size()) {
        m_formatSeries = UINT16_MAX;
        return;
    }
    ChartSeries& s = m_series[m_formatSeries].series;
    if (m_formatPoint != kNoPoint) {
        keepOne(m_formatted, kMaxFormatted);
        ChartPoint p;
        p.index = m_formatPoint;
        s.points.push_back(p);
    }
}

ChartLook* ChartStream::currentLook()
{
    if (m_inDataFormat) {
        if (m_formatSeries >= m_series.size())
            return nullptr;
        ChartSeries& s = m_series[m_formatSeries].series;
        if (m_formatPoint == kNoPoint)
            return &s.look;
        return s.points.empty() || s.points.back().index != m_formatPoint ? nullptr : &s.points.back().look;
    }
    if (parent() == crt::Frame && m_stack.size() >= 2) {
        if (m_framePlot)
            return &m_chart.plotArea;
        if (m_stack.size() == 2 && m_stack[0] == crt::Chart)
            return &m_chart.area;
    }
    return nullptr;
}

void ChartStream::lineFormat(Cursor& c)
{
    const Color color = rgbOf(c);
    const uint16_t pattern = c.u16();
    const int16_t weight = c.i16();
    const uint16_t flags = c.u16();
    ChartLook look;
    if (pattern == 5) {
        look.noLine = true;
    } else if ((flags & 0x0001) == 0) {
        look.line = color;
        look.lineWidthPt = lineWidth(weight);
        look.dash = pattern == 1 ? ChartDash::Dash : pattern == 2 ? ChartDash::Dot : pattern == 3 ? ChartDash::DashDot
                    : pattern == 4 ? ChartDash::LongDashDot : ChartDash::Solid;
    }
    if (ChartAxis* a = currentAxis()) {
        if (m_axisLine == 1) {
            a->majorGrid = true;
            a->majorGridLook = look;
        } else if (m_axisLine == 2) {
            a->minorGrid = true;
            a->minorGridLook = look;
        } else if (m_axisLine == 0) {
            a->look.line = look.line;
            a->look.noLine = look.noLine;
            a->look.lineWidthPt = look.lineWidthPt;
        }
        m_axisLine = 0xFFFF;
        return;
    }
    if (ChartLook* target = currentLook()) {
        target->line = look.line;
        target->noLine = look.noLine;
        target->lineWidthPt = look.lineWidthPt;
        target->dash = look.dash;
    }
}

void ChartStream::areaFormat(Cursor& c)
{
    const Color fore = rgbOf(c);
    c.skip(4);
    const uint16_t pattern = c.u16();
    const uint16_t flags = c.u16();
    ChartLook* target = currentLook();
    if (!target)
        return;
    if (m_inDataFormat && m_formatPoint == kNoPoint && (flags & 0x0002) && m_formatSeries < m_series.size())
        m_series[m_formatSeries].series.invertIfNegative = true;
    if (flags & 0x0001)
        return; // automatic
    if (pattern == 0)
        target->noFill = true;
    else
        target->fill = fore;
}

void ChartStream::markerFormat(Cursor& c)
{
    if (!m_inDataFormat || m_formatSeries >= m_series.size())
        return;
    const Color fore = rgbOf(c);
    const Color back = rgbOf(c);
    const uint16_t type = c.u16();
    const uint16_t flags = c.u16();
    ChartMarker marker;
    static constexpr MarkerSymbol kSymbols[] = {MarkerSymbol::None, MarkerSymbol::Square, MarkerSymbol::Diamond,
                                                MarkerSymbol::Triangle, MarkerSymbol::X, MarkerSymbol::Star,
                                                MarkerSymbol::Dot, MarkerSymbol::Dash, MarkerSymbol::Circle,
                                                MarkerSymbol::Plus};
    if (flags & 0x0001) {
        marker.symbol = MarkerSymbol::Automatic;
    } else {
        marker.symbol = type < std::size(kSymbols) ? kSymbols[type] : MarkerSymbol::Square;
        if ((flags & 0x0010) == 0)
            marker.look.fill = back;
        else
            marker.look.noFill = true;
        if ((flags & 0x0020) == 0)
            marker.look.line = fore;
        else
            marker.look.noLine = true;
    }
    if (m_ctx.biff >= 8 && c.remaining() >= 8) {
        c.skip(4);
        marker.size = std::clamp(c.u32() / 20.0, 2.0, 72.0);
    }
    ChartSeries& s = m_series[m_formatSeries].series;
    if (m_formatPoint == kNoPoint) {
        s.hasMarker = true;
        s.marker = marker;
    } else if (!s.points.empty() && s.points.back().index == m_formatPoint) {
        s.points.back().hasMarker = true;
        s.points.back().marker = marker;
    }
}

void ChartStream::attachedLabel(Cursor& c)
{
    if (!m_inDataFormat || m_formatSeries >= m_series.size() || m_formatPoint != kNoPoint)
        return;
    const uint16_t flags = c.u16();
    ChartDataLabels& labels = m_series[m_formatSeries].series.labels;
    labels.value = (flags & 0x0001) != 0;
    labels.percent = (flags & 0x0002) != 0 || (flags & 0x0004) != 0;
    labels.category = (flags & 0x0010) != 0 || (flags & 0x0004) != 0;
    labels.seriesName = (flags & 0x0040) != 0;
    labels.present = labels.value || labels.percent || labels.category || labels.seriesName;
}

void ChartStream::chartFormat(Cursor& c)
{
    c.skip(16);
    const uint16_t flags = c.u16();
    const uint16_t order = c.u16();
    ChartGroup group;
    group.varyColors = (flags & 0x0001) != 0;
    m_chart.groups.push_back(group);
    m_groupOrder.push_back(order);
    m_groupParent.push_back(m_parents.empty() ? 0 : m_parents.back().index);
}

void ChartStream::groupType(uint16_t type, Cursor& c)
{
    ChartGroup* g = currentGroup();
    if (!g || parent() != crt::ChartFormat)
        return;
    switch (type) {
    case crt::Bar: {
        g->kind = ChartKind::Bar;
        g->overlap = std::clamp<int32_t>(-c.i16(), -100, 100);
        g->gapWidth = std::min<uint32_t>(c.u16(), 500);
        const uint16_t flags = c.u16();
        g->horizontal = (flags & 0x0001) != 0;
        g->grouping = (flags & 0x0004) ? ChartGrouping::Percent : (flags & 0x0002) ? ChartGrouping::Stacked
                                                                                   : ChartGrouping::Clustered;
        break;
    }
    case crt::Line:
    case crt::Area: {
        g->kind = type == crt::Line ? ChartKind::Line : ChartKind::Area;
        const uint16_t flags = c.u16();
        g->grouping = (flags & 0x0002) ? ChartGrouping::Percent : (flags & 0x0001) ? ChartGrouping::Stacked
                                                                                   : ChartGrouping::Standard;
        break;
    }
    case crt::Pie: {
        g->firstSliceAngle = std::min<uint32_t>(c.u16(), 360);
        const uint16_t hole = c.u16();
        g->kind = hole > 0 ? ChartKind::Doughnut : ChartKind::Pie;
        g->holeSizePercent = std::clamp<uint32_t>(hole, 10, 90);
        break;
    }
    case crt::Scatter: {
        g->bubbleScale = std::min<uint32_t>(c.u16(), 300);
        c.skip(2);
        const uint16_t flags = c.u16();
        g->kind = (flags & 0x0001) ? ChartKind::Bubble : ChartKind::Scatter;
        break;
    }
    case crt::Radar:
    case crt::RadarArea:
        g->kind = ChartKind::Radar;
        g->radarStyle = type == crt::RadarArea ? RadarStyle::Filled : RadarStyle::Marker;
        break;
    case crt::Surf:
        g->kind = ChartKind::Surface;
        note("a surface chart was kept as a 3-D area chart");
        break;
    case crt::BopPop:
        g->kind = ChartKind::OfPie;
        note("a pie-of-pie chart was kept as a plain pie chart");
        break;
    default: break;
    }
}

void ChartStream::axis(Cursor& c)
{
    if (m_parents.empty() || m_chart.axes.size() >= 6)
        return;
    const uint16_t type = c.u16();
    if (type > 2)
        return;
    RawAxisParent& p = m_parents.back();
    ChartAxis a;
    a.id = 1u + p.index * 3u + type;
    for (uint32_t existing : p.axes) {
        if (m_chart.axes[existing].id == a.id)
            return; // the same axis twice: the first one holds
    }
    a.kind = type == 0 ? AxisKind::Category : type == 1 ? AxisKind::Value : AxisKind::Series;
    m_axis = m_chart.axes.size();
    p.axes.push_back(static_cast<uint32_t>(m_axis));
    m_chart.axes.push_back(a);
}

void ChartStream::valueRange(Cursor& c)
{
    ChartAxis* a = currentAxis();
    if (!a)
        return;
    double values[5];
    for (double& v : values)
        v = c.f64();
    const uint16_t flags = c.u16();
    // A category axis with a value range is the x axis of a scatter chart: a value axis.
    if (a->kind == AxisKind::Category)
        a->kind = AxisKind::Value;
    auto set = [&](std::optional<double>& field, int index, uint16_t autoBit) {
        if ((flags & autoBit) == 0 && std::isfinite(values[index]))
            field = values[index];
    };
    a->logBase = (flags & 0x0020) ? 10 : 0;
    set(a->min, 0, 0x0001);
    set(a->max, 1, 0x0002);
    set(a->majorUnit, 2, 0x0004);
    set(a->minorUnit, 3, 0x0008);
    if (a->majorUnit && *a->majorUnit <= 0)
        a->majorUnit.reset();
    if (a->minorUnit && *a->minorUnit <= 0)
        a->minorUnit.reset();
    a->reversed = (flags & 0x0040) != 0;
    // Where the other axis crosses this one: kept on this axis, moved to the other one when both
    // are known.
    if (flags & 0x0080) {
        a->crosses = AxisCrossing::Max;
    } else if ((flags & 0x0010) == 0 && std::isfinite(values[4])) {
        a->crosses = AxisCrossing::Value;
        a->crossesAt = values[4];
    }
}

void ChartStream::catSerRange(Cursor& c)
{
    ChartAxis* a = currentAxis();
    if (!a)
        return;
    const uint16_t cross = c.u16();
    c.skip(4);
    const uint16_t flags = c.u16();
    a->crossBetween = (flags & 0x0001) != 0;
    a->reversed = (flags & 0x0004) != 0;
    if (flags & 0x0002) {
        a->crosses = AxisCrossing::Max;
    } else if (cross > 1) {
        a->crosses = AxisCrossing::Value;
        a->crossesAt = cross;
    }
}

void ChartStream::placeAxes()
{
    for (size_t g = 0; g < m_chart.groups.size(); ++g) {
        ChartGroup& group = m_chart.groups[g];
        if (group.kind == ChartKind::Pie || group.kind == ChartKind::Doughnut || group.kind == ChartKind::OfPie)
            continue;
        const uint16_t parentIndex = m_groupParent[g];
        for (const RawAxisParent& p : m_parents) {
            if (p.index != parentIndex)
                continue;
            for (uint32_t a : p.axes)
                group.axisIds.push_back(m_chart.axes[a].id);
        }
        if (group.axisIds.empty() && parentIndex == 1) {
            // Secondary groups whose axes are not shown: hidden axes of their own.
            for (uint32_t type = 0; type < 2; ++type) {
                ChartAxis a;
                a.id = 4 + type;
                a.kind = type == 0 ? AxisKind::Category : AxisKind::Value;
                a.deleted = true;
                if (!m_chart.axis(a.id))
                    m_chart.axes.push_back(a);
                group.axisIds.push_back(a.id);
            }
        }
    }
    const bool horizontal = !m_chart.groups.empty() && m_chart.groups.front().horizontal;
    for (ChartAxis& a : m_chart.axes) {
        const bool secondary = a.id > 3;
        const uint32_t type = (a.id - 1) % 3;
        const uint32_t other = type == 0 ? a.id + 1 : type == 1 ? a.id - 1 : 0;
        a.crossAxis = m_chart.axis(other) ? other : 0;
        const bool across = (type == 0) != horizontal; // drawn along the bottom or top
        a.position = across ? (secondary ? AxisPosition::Top : AxisPosition::Bottom)
                            : (secondary ? AxisPosition::Right : AxisPosition::Left);
    }
    // CATSERRANGE says whether the value axis crosses between categories; the model says it of
    // the value axis.
    for (ChartAxis& a : m_chart.axes) {
        if (a.kind != AxisKind::Category)
            continue;
        for (ChartAxis& b : m_chart.axes) {
            if (b.id == a.crossAxis && b.kind == AxisKind::Value)
                b.crossBetween = a.crossBetween;
        }
    }
    // Each range record says where the other axis crosses it; the model says it of the axis that
    // crosses.
    std::vector<std::pair<AxisCrossing, double>> crossings;
    for (const ChartAxis& a : m_chart.axes)
        crossings.emplace_back(a.crosses, a.crossesAt);
    for (ChartAxis& a : m_chart.axes) {
        a.crosses = AxisCrossing::AutoZero;
        a.crossesAt = 0;
    }
    for (size_t i = 0; i < m_chart.axes.size(); ++i) {
        const uint32_t other = m_chart.axes[i].crossAxis;
        for (ChartAxis& b : m_chart.axes) {
            if (other != 0 && b.id == other) {
                b.crosses = crossings[i].first;
                b.crossesAt = crossings[i].second;
            }
        }
    }
}

} // namespace cw::xls::charts
