#include "convert/read/xls/XlsChart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

namespace cw::xls {

namespace {

// Chart record numbers.
namespace crt {
constexpr uint16_t Bof = 0x0809, Bof4 = 0x0409, Bof3 = 0x0209, Bof2 = 0x0009, Eof = 0x000A, Number = 0x0203,
                   Label = 0x0204, LabelSst = 0x00FD, Units = 0x1001, Chart = 0x1002, Series = 0x1003,
                   DataFormat = 0x1006, LineFormat = 0x1007, MarkerFormat = 0x1009, AreaFormat = 0x100A,
                   PieFormat = 0x100B, AttachedLabel = 0x100C, SeriesText = 0x100D, ChartFormat = 0x1014,
                   Legend = 0x1015, Bar = 0x1017, Line = 0x1018, Pie = 0x1019, Area = 0x101A, Scatter = 0x101B,
                   ChartLine = 0x101C, Axis = 0x101D, ValueRange = 0x101F, CatSerRange = 0x1020,
                   AxisLineFormat = 0x1021, DefaultText = 0x1024, Text = 0x1025, ObjectLink = 0x1027,
                   Frame = 0x1032, Begin = 0x1033, End = 0x1034, PlotArea = 0x1035, Chart3d = 0x103A,
                   DropBar = 0x103D, Radar = 0x103E, Surf = 0x103F, RadarArea = 0x1040, AxisParent = 0x1041,
                   ShtProps = 0x1044, SerToCrt = 0x1045, SerAuxTrend = 0x104B, Brai = 0x1051,
                   SerAuxErrBar = 0x105B, SerFmt = 0x105D, BopPop = 0x1061, SiIndex = 0x1065;
} // namespace crt

// Limits: Excel's own (255 series of at most 32,000 points), which also bound what a damaged
// stream can make this reader keep.
constexpr size_t kMaxSeries = 255;
constexpr uint32_t kMaxPoints = 32000;
constexpr uint32_t kNoPoint = 0xFFFF;
constexpr uint32_t kMaxCached = 2000000;  // cached values of one chart
constexpr uint32_t kMaxFormatted = 65536; // points of one chart with a format of their own

double fixedPoint(uint32_t v) { return static_cast<int32_t>(v) / 65536.0; }

// A series as its records give it, before it is put into its group.
struct RawSeries {
    ChartSeries series;
    uint32_t group = 0;     // SERTOCRT: the chart group, by its drawing order
    bool auxiliary = false; // a trendline's or error bars' series
    bool textCategories = false;
};

// What a TEXT block says, applied at its END once its link is known.
struct RawText {
    std::string text;
    std::string ref;
    uint16_t link = 0; // OBJECTLINK: 1 chart title, 2 value axis, 3 category axis, 4 data label, 7 series axis
    uint16_t linkSeries = 0;
    uint16_t linkPoint = kNoPoint;
    uint16_t flags = 0;
    int16_t rotation = 0;
    bool isDefault = false; // follows DEFAULTTEXT: the look of texts, not a text
};

struct RawAxisParent {
    uint16_t index = 0; // 0 primary, 1 secondary
    std::vector<uint32_t> axes; // indexes into Chart::axes
    // Where the other axis crosses each axis, as VALUERANGE and CATSERRANGE give it.
};

class ChartStream {
public:
    explicit ChartStream(const ChartStreamContext& context) : m_ctx(context) {}

    ChartStreamResult read();

private:
    void record(const Record& r);
    void begin();
    void end();
    void series(Cursor& c);
    void brai(Cursor& c);
    void seriesText(Cursor& c);
    void dataFormat(Cursor& c);
    void lineFormat(Cursor& c);
    void areaFormat(Cursor& c);
    void markerFormat(Cursor& c);
    void attachedLabel(Cursor& c);
    void chartFormat(Cursor& c);
    void groupType(uint16_t type, Cursor& c);
    void axis(Cursor& c);
    void valueRange(Cursor& c);
    void catSerRange(Cursor& c);
    void text(Cursor& c);
    void objectLink(Cursor& c);
    void cachedCell(const Record& r);
    void finishText();
    bool finish();
    void placeAxes();
    std::string shortText(Cursor& c);
    ChartLook* currentLook();
    ChartSeries* currentSeries() { return m_series.empty() ? nullptr : &m_series.back().series; }
    ChartGroup* currentGroup() { return m_chart.groups.empty() ? nullptr : &m_chart.groups.back(); }
    ChartAxis* currentAxis() { return m_axis < m_chart.axes.size() ? &m_chart.axes[m_axis] : nullptr; }
    bool inside(uint16_t type) const { return std::find(m_stack.begin(), m_stack.end(), type) != m_stack.end(); }
    uint16_t parent() const { return m_stack.empty() ? 0 : m_stack.back(); }
    void note(const std::string& what);
    // Counts one more value or point kept; past the limit the chart is dropped.
    void keepOne(uint32_t& count, uint32_t limit)
    {
        if (++count > limit) {
            m_tooLarge = true;
            throw ShortRecord{};
        }
    }

    const ChartStreamContext& m_ctx;
    Chart m_chart;
    ChartStreamResult m_result;
    std::vector<RawSeries> m_series;
    std::vector<uint16_t> m_groupOrder; // CHARTFORMAT's drawing order, by group
    std::vector<uint16_t> m_groupParent; // the axis parent of each group
    std::vector<RawAxisParent> m_parents;
    std::vector<uint16_t> m_stack; // the record each open BEGIN follows
    uint16_t m_last = 0;           // the record before the next BEGIN
    size_t m_axis = SIZE_MAX;      // the axis whose block is open
    uint16_t m_axisLine = 0xFFFF;  // AXISLINEFORMAT: which line of the axis the next LINEFORMAT draws
    bool m_framePlot = false;      // the FRAME under way is the plot area's
    bool m_nextFramePlot = false;
    // DATAFORMAT under way: the point it formats (kNoPoint: the whole series) of which series.
    uint16_t m_formatPoint = kNoPoint;
    uint16_t m_formatSeries = 0;
    bool m_inDataFormat = false;
    std::optional<RawText> m_text;
    bool m_nextTextDefault = false;
    uint16_t m_cacheKind = 0; // SIINDEX: 1 values, 2 categories, 3 bubble sizes
    bool m_damaged = false;
    bool m_tooLarge = false; // more series, formatted points or cached values than Excel allows
    uint32_t m_cached = 0;   // cached values kept
    uint32_t m_formatted = 0; // points with a format of their own kept
    bool m_leftOut = false;
    bool m_autoTitle = false; // the chart's title is the one Excel makes // trendlines or error bars left out
};

void ChartStream::note(const std::string& what)
{
    for (const Note& n : m_ctx.book.notes) {
        if (n.what == what && n.where == m_ctx.where)
            return;
    }
    m_ctx.book.notes.push_back({what, m_ctx.where});
}

ChartStreamResult ChartStream::read()
{
    for (uint32_t i = 0; i < 8; ++i)
        m_chart.seriesColors.push_back(m_ctx.palette[24 + i]);
    int depth = 0; // sub-streams nested in the chart's (none in sound files)
    Record r;
    while (m_ctx.records.next(r)) {
        if (r.type == crt::Bof || r.type == crt::Bof4 || r.type == crt::Bof3 || r.type == crt::Bof2) {
            ++depth;
            continue;
        }
        if (r.type == crt::Eof) {
            if (depth == 0)
                break;
            --depth;
            continue;
        }
        if (depth > 0 || m_damaged)
            continue;
        try {
            record(r);
        } catch (const ShortRecord&) {
            m_damaged = true;
        }
    }
    if (m_tooLarge) {
        note("a chart was left out: it holds more series or points than Excel allows");
        return m_result;
    }
    if (m_damaged) {
        note("a chart was left out: its record at offset " + std::to_string(r.offset) + " is damaged");
        return m_result;
    }
    if (!finish())
        return m_result;
    m_ctx.book.charts.push_back(std::move(m_chart));
    m_result.chart = static_cast<uint32_t>(m_ctx.book.charts.size() - 1);
    return m_result;
}

void ChartStream::record(const Record& r)
{
    Cursor c(r);
    const uint16_t type = r.type;
    switch (type) {
    case crt::Begin: begin(); return;
    case crt::End: end(); return;
    case crt::Chart:
        c.skip(8);
        m_result.widthPt = std::max(0.0, fixedPoint(c.u32()));
        m_result.heightPt = std::max(0.0, fixedPoint(c.u32()));
        break;
    case crt::Series: series(c); break;
    case crt::Brai: brai(c); break;
    case crt::SeriesText: seriesText(c); break;
    case crt::SerToCrt:
        if (ChartSeries* s = currentSeries(); s && parent() == crt::Series)
            m_series.back().group = c.u16();
        break;
    case crt::SerAuxTrend:
    case crt::SerAuxErrBar:
        if (!m_series.empty() && parent() == crt::Series) {
            m_series.back().auxiliary = true;
            m_leftOut = true;
        }
        break;
    case crt::SerFmt:
        if (m_inDataFormat && m_formatPoint == kNoPoint && m_formatSeries < m_series.size())
            m_series[m_formatSeries].series.smooth = (c.u16() & 0x0001) != 0;
        break;
    case crt::DataFormat: dataFormat(c); break;
    case crt::LineFormat: lineFormat(c); break;
    case crt::AreaFormat: areaFormat(c); break;
    case crt::MarkerFormat: markerFormat(c); break;
    case crt::PieFormat:
        if (m_inDataFormat && m_formatSeries < m_series.size()) {
            const uint32_t explode = std::min<uint32_t>(c.u16(), 400);
            ChartSeries& s = m_series[m_formatSeries].series;
            if (m_formatPoint == kNoPoint) {
                s.explosion = explode;
            } else if (explode > 0) {
                auto it = std::find_if(s.points.begin(), s.points.end(), [&](const ChartPoint& p) { return p.index == m_formatPoint; });
                if (it != s.points.end())
                    it->explosion = explode;
            }
        }
        break;
    case crt::AttachedLabel: attachedLabel(c); break;
    case crt::ChartFormat: chartFormat(c); break;
    case crt::Bar:
    case crt::Line:
    case crt::Pie:
    case crt::Area:
    case crt::Scatter:
    case crt::Radar:
    case crt::RadarArea:
    case crt::Surf:
    case crt::BopPop: groupType(type, c); break;
    case crt::Chart3d:
        if (ChartGroup* g = currentGroup(); g && parent() == crt::ChartFormat) {
            g->threeD = true;
            m_chart.rotY = c.i16();
            m_chart.rotX = c.i16();
            m_chart.perspective = static_cast<uint32_t>(std::clamp<int>(c.i16(), 0, 100));
            c.skip(6);
            m_chart.rightAngleAxes = (c.u16() & 0x0001) == 0;
        }
        break;
    case crt::ChartLine:
        if (ChartGroup* g = currentGroup(); g && parent() == crt::ChartFormat) {
            const uint16_t id = c.u16();
            g->dropLines |= id == 0;
            g->highLowLines |= id == 1;
        }
        break;
    case crt::DropBar:
        if (ChartGroup* g = currentGroup(); g && parent() == crt::ChartFormat)
            g->upDownBars = true;
        break;
    case crt::Legend:
        if (parent() == crt::ChartFormat) {
            c.skip(16);
            const uint8_t where = c.u8();
            m_chart.legend.present = true;
            m_chart.legend.position = where == 0   ? LegendPosition::Bottom
                                      : where == 1 ? LegendPosition::TopRight
                                      : where == 2 ? LegendPosition::Top
                                      : where == 4 ? LegendPosition::Left
                                                   : LegendPosition::Right;
        }
        break;
    case crt::AxisParent: {
        RawAxisParent p;
        p.index = std::min<uint16_t>(c.u16(), 1);
        m_parents.push_back(p);
        break;
    }
    case crt::Axis: axis(c); break;
    case crt::ValueRange: valueRange(c); break;
    case crt::CatSerRange: catSerRange(c); break;
    case crt::AxisLineFormat: m_axisLine = c.u16(); break;
    case crt::PlotArea: m_nextFramePlot = true; break;
    case crt::Frame:
        m_framePlot = m_nextFramePlot;
        m_nextFramePlot = false;
        break;
    case crt::DefaultText: m_nextTextDefault = true; break;
    case crt::Text: text(c); break;
    case crt::ObjectLink: objectLink(c); break;
    case crt::ShtProps: {
        const uint16_t flags = c.u16();
        m_chart.plotVisibleOnly = (flags & 0x0002) != 0;
        const uint8_t blanks = c.u8();
        m_chart.blanks = blanks == 1 ? BlankAs::Zero : blanks == 2 ? BlankAs::Span : BlankAs::Gap;
        break;
    }
    case crt::SiIndex: m_cacheKind = c.u16(); break;
    case crt::Number:
    case crt::Label:
    case crt::LabelSst: cachedCell(r); break;
    default: break;
    }
    m_last = type;
}

void ChartStream::begin()
{
    // A block belongs to the record before it; the records that only format their block's owner
    // (a series' DATAFORMAT, an axis's lines) are told apart by the stack.
    m_stack.push_back(m_last);
    if (m_last == crt::DataFormat)
        m_inDataFormat = true;
    if (m_stack.size() > 64)
        throw ShortRecord{}; // nesting no chart needs: damage
}

void ChartStream::end()
{
    if (m_stack.empty())
        return;
    const uint16_t closed = m_stack.back();
    m_stack.pop_back();
    switch (closed) {
    case crt::DataFormat: m_inDataFormat = false; break;
    case crt::Axis: m_axis = SIZE_MAX; break;
    case crt::Frame: m_framePlot = false; break;
    case crt::Text: finishText(); break;
    default: break;
    }
    m_last = crt::End;
}

void ChartStream::series(Cursor& c)
{
    if (m_series.size() >= kMaxSeries) {
        m_tooLarge = true;
        throw ShortRecord{};
    }
    RawSeries raw;
    const uint16_t sdtX = c.u16();
    c.skip(2);
    const uint16_t countX = c.u16();
    const uint16_t countY = c.u16();
    raw.textCategories = sdtX == 3;
    raw.series.index = static_cast<uint32_t>(m_series.size());
    raw.series.order = raw.series.index;
    raw.series.categories.isText = raw.textCategories;
    raw.series.categories.pointCount = std::min<uint32_t>(countX, kMaxPoints);
    raw.series.values.pointCount = std::min<uint32_t>(countY, kMaxPoints);
    if (c.remaining() >= 4) {
        c.skip(2);
        raw.series.bubbleSizes.pointCount = std::min<uint32_t>(c.u16(), kMaxPoints);
    }
    raw.series.name.isText = true;
    m_series.push_back(std::move(raw));
}

void ChartStream::brai(Cursor& c)
{
    const uint8_t id = c.u8();
    const uint8_t kind = c.u8();
    const uint16_t flags = c.u16();
    const uint16_t format = c.u16();
    const uint16_t size = c.u16();
    (void)flags;
    (void)format;
    const std::span<const uint8_t> tokens = c.bytes(size);
    if (kind != 2 || tokens.empty())
        return; // automatic or literal: the cache or the SERIESTEXT that follows holds it
    // A constant (a text, a number, an error such as #N/A) is no reference: the data keeps its
    // cached values, if any, and so does a reference the decoder cannot read or that names a
    // deleted range.
    const uint8_t first = tokens[0];
    if (first == 0x17 || (first >= 0x1C && first <= 0x1F))
        return;
    std::string ref;
    if (!m_ctx.decoder.decode(tokens, {}, 0, 0, ref) || ref.empty() || ref.find("#REF!") != std::string::npos)
        return;
    if (m_text) {
        if (id == 0)
            m_text->ref = ref;
        return;
    }
    ChartSeries* s = currentSeries();
    if (!s || parent() != crt::Series)
        return;
    ChartData* data = id == 0 ? &s->name : id == 1 ? &s->values : id == 2 ? &s->categories : id == 3 ? &s->bubbleSizes : nullptr;
    if (data)
        data->ref = ref;
}

std::string ChartStream::shortText(Cursor& c)
{
    std::string out;
    if (m_ctx.biff >= 8) {
        const uint8_t count = c.u8();
        const uint8_t options = c.u8();
        c.unicodeChars(out, count, options);
    } else {
        c.byteString(out, true, m_ctx.codePage);
    }
    return out;
}

void ChartStream::seriesText(Cursor& c)
{
    c.skip(2);
    std::string text = shortText(c);
    if (m_text) {
        m_text->text = std::move(text);
        return;
    }
    if (ChartSeries* s = currentSeries(); s && parent() == crt::Series && s->name.ref.empty())
        s->name.texts = {std::move(text)};
}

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

void ChartStream::text(Cursor& c)
{
    RawText t;
    t.isDefault = m_nextTextDefault;
    m_nextTextDefault = false;
    c.skip(24);
    t.flags = c.u16();
    if (c.remaining() >= 6) {
        c.skip(4);
        t.rotation = c.i16();
    }
    m_text = t;
}

void ChartStream::objectLink(Cursor& c)
{
    if (!m_text)
        return;
    m_text->link = c.u16();
    m_text->linkSeries = c.u16();
    m_text->linkPoint = c.u16();
}

void ChartStream::finishText()
{
    if (!m_text)
        return;
    const RawText t = std::move(*m_text);
    m_text.reset();
    if (t.isDefault)
        return;
    const bool deleted = (t.flags & 0x0040) != 0;
    if (t.link == 4) {
        // A data label: the series' labels when the whole series has them.
        if (t.linkSeries >= m_series.size() || t.linkPoint != kNoPoint || deleted)
            return;
        ChartDataLabels& labels = m_series[t.linkSeries].series.labels;
        labels.value |= (t.flags & 0x0004) != 0;
        labels.percent |= (t.flags & 0x1000) != 0 || (t.flags & 0x0800) != 0;
        labels.category |= (t.flags & 0x4000) != 0 || (t.flags & 0x0800) != 0;
        labels.legendKey |= (t.flags & 0x0002) != 0;
        labels.present = labels.value || labels.percent || labels.category || labels.seriesName;
        return;
    }
    if (deleted)
        return;
    if (t.text.empty() && t.ref.empty()) {
        // An automatic chart title: made when the series are known.
        m_autoTitle |= t.link == 1 && (t.flags & 0x0010) != 0;
        return;
    }
    ChartTitle title;
    title.present = true;
    title.ref = t.ref;
    ChartTextRun run;
    run.text = t.text;
    title.runs.push_back(std::move(run));
    if (t.rotation != 0 && t.rotation <= 180) {
        title.hasRotation = true;
        title.rotationDeg = t.rotation <= 90 ? t.rotation : 90 - t.rotation;
    }
    if (t.link == 1) {
        m_chart.title = std::move(title);
        return;
    }
    if (m_parents.empty() || (t.link != 2 && t.link != 3 && t.link != 7))
        return;
    const uint32_t id = 1u + m_parents.back().index * 3u + (t.link == 3 ? 0u : t.link == 2 ? 1u : 2u);
    for (ChartAxis& a : m_chart.axes) {
        if (a.id == id)
            a.title = std::move(title);
    }
}

void ChartStream::cachedCell(const Record& r)
{
    if (m_cacheKind < 1 || m_cacheKind > 3 || !m_stack.empty())
        return;
    Cursor c(r);
    const uint16_t point = c.u16();
    const uint16_t column = c.u16();
    c.skip(2);
    if (column >= m_series.size() || point >= kMaxPoints)
        return;
    keepOne(m_cached, kMaxCached);
    ChartSeries& s = m_series[column].series;
    ChartData& data = m_cacheKind == 1 ? s.values : m_cacheKind == 2 ? s.categories : s.bubbleSizes;
    if (r.type == crt::Number) {
        const double v = c.f64();
        if (data.numbers.size() <= point)
            data.numbers.resize(point + 1u, std::numeric_limits<double>::quiet_NaN());
        data.numbers[point] = v;
    } else if (r.type == crt::Label) {
        std::string text;
        if (m_ctx.biff >= 8)
            c.unicodeString(text, false);
        else
            c.byteString(text, false, m_ctx.codePage);
        if (data.texts.size() <= point)
            data.texts.resize(point + 1u);
        data.texts[point] = std::move(text);
        data.isText = true;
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

bool ChartStream::finish()
{
    // Series into their groups, by the drawing order SERTOCRT names.
    size_t pointless = 0;
    for (RawSeries& raw : m_series) {
        if (raw.auxiliary)
            continue;
        ChartSeries& s = raw.series;
        if (s.values.ref.empty() && s.values.numbers.empty()) {
            ++pointless;
            continue;
        }
        size_t group = SIZE_MAX;
        for (size_t g = 0; g < m_groupOrder.size(); ++g) {
            if (m_groupOrder[g] == raw.group)
                group = g;
        }
        if (group == SIZE_MAX)
            group = raw.group < m_chart.groups.size() ? raw.group : 0;
        if (m_chart.groups.empty())
            break;
        if (s.categories.texts.empty() && s.categories.numbers.empty() && s.categories.ref.empty())
            s.categories = ChartData{};
        if (s.name.texts.empty() && s.name.ref.empty())
            s.name = ChartData{};
        if (s.bubbleSizes.ref.empty() && s.bubbleSizes.numbers.empty())
            s.bubbleSizes = ChartData{};
        if (m_chart.groups[group].series.size() < kMaxSeries)
            m_chart.groups[group].series.push_back(std::move(s));
    }
    if (m_leftOut)
        note("a chart's trendlines and error bars were left out");
    // Groups without series are dropped, with their order and axis parents.
    for (size_t g = m_chart.groups.size(); g-- > 0;) {
        if (m_chart.groups[g].series.empty()) {
            m_chart.groups.erase(m_chart.groups.begin() + static_cast<std::ptrdiff_t>(g));
            m_groupParent.erase(m_groupParent.begin() + static_cast<std::ptrdiff_t>(g));
        }
    }
    if (m_chart.groups.empty()) {
        note(pointless > 0 ? "a chart whose series point nowhere was left out" : "a chart without series was left out");
        return false;
    }
    if (pointless > 0)
        note(std::to_string(pointless) + " chart series that point nowhere were left out");
    for (ChartGroup& g : m_chart.groups) {
        if (g.kind != ChartKind::Scatter)
            continue;
        // Lines or markers as the series draw them.
        const bool lines = std::any_of(g.series.begin(), g.series.end(), [](const ChartSeries& s) { return !s.look.noLine; });
        const bool markers = std::any_of(g.series.begin(), g.series.end(), [](const ChartSeries& s) {
            return !s.hasMarker || s.marker.symbol != MarkerSymbol::None;
        });
        const bool smooth = std::any_of(g.series.begin(), g.series.end(), [](const ChartSeries& s) { return s.smooth; });
        g.scatterStyle = !lines ? ScatterStyle::Marker
                         : !markers ? (smooth ? ScatterStyle::Smooth : ScatterStyle::Line)
                                    : (smooth ? ScatterStyle::SmoothMarker : ScatterStyle::LineMarker);
    }
    if (m_autoTitle && !m_chart.title.present) {
        // Excel's own: the series' name when the chart has one series, "Chart Title" otherwise.
        const ChartGroup& first = m_chart.groups.front();
        ChartTextRun run;
        if (m_chart.groups.size() == 1 && first.series.size() == 1) {
            const ChartData& name = first.series.front().name;
            m_chart.title.ref = name.ref;
            run.text = name.texts.empty() ? std::string() : name.texts.front();
        } else {
            run.text = "Chart Title";
        }
        m_chart.title.present = !run.text.empty() || !m_chart.title.ref.empty();
        m_chart.title.runs.push_back(std::move(run));
    }
    placeAxes();
    return true;
}

} // namespace

ChartStreamResult readChartStream(const ChartStreamContext& context)
{
    ChartStream stream(context);
    return stream.read();
}

} // namespace cw::xls
