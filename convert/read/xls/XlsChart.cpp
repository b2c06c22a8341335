#include "convert/read/xls/XlsChart.h"

#include "convert/read/xls/XlsChartStream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

namespace cw::xls {

namespace charts {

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
    SubstreamNesting nesting; // sub-streams nested in the chart's (none in sound files)
    Record r;
    while (m_ctx.records.next(r)) {
        const SubstreamNesting::Step step = nesting.step(r.type);
        if (step == SubstreamNesting::Step::End)
            break;
        if (step == SubstreamNesting::Step::Nested || m_damaged)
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
    case crt::FontX: fontX(c); break;
    case crt::Tick: tick(c); break;
    case crt::IFmt: numberFormat(c); break;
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
    default:
        if (m_ctx.pageRecord && m_stack.empty())
            m_ctx.pageRecord(r);
        break;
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
    const std::span<const uint8_t> tokens = c.bytes(size);
    ChartSeries* s = currentSeries();
    const bool ofSeries = s && !m_text && parent() == crt::Series;
    ChartData* data = !ofSeries ? nullptr
                      : id == 0 ? &s->name
                      : id == 1 ? &s->values
                      : id == 2 ? &s->categories
                      : id == 3 ? &s->bubbleSizes
                                : nullptr;
    // A format of its own rather than its cells': the data's, or a data label's.
    if ((flags & 0x0001) && m_ctx.numberFormat) {
        if (m_text && id == 0)
            m_text->formatCode = m_ctx.numberFormat(format);
        else if (data)
            data->formatCode = m_ctx.numberFormat(format);
    }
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

void ChartStream::text(Cursor& c)
{
    RawText t;
    t.isDefault = m_nextTextDefault;
    m_nextTextDefault = false;
    c.skip(4);
    const auto rgb = c.bytes(4);
    c.skip(16);
    t.flags = c.u16();
    if ((t.flags & 0x0001) == 0) // the text's own colour rather than the automatic one
        t.look.color = Color::fromRgb((static_cast<uint32_t>(rgb[0]) << 16) | (static_cast<uint32_t>(rgb[1]) << 8) | rgb[2]);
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

namespace {

// The look a FONTX's font (and a text's own colour) gives; a run without a font sets only its colour.
ChartTextLook textLook(const ChartTextRun& run)
{
    ChartTextLook out;
    if (run.sizePt > 0) {
        out.sizePt = run.sizePt;
        out.bold = run.bold;
        out.italic = run.italic;
    }
    out.color = run.color;
    return out;
}

} // namespace

// An axis's tick labels: their own colour unless automatic, and their rotation (degrees up to 90
// turn them up, 91 to 180 down by the degrees past 90, 255 stacks the letters).
void ChartStream::tick(Cursor& c)
{
    ChartAxis* a = currentAxis();
    if (!a || parent() != crt::Axis || c.remaining() < 26)
        return;
    c.skip(4);
    const auto rgb = c.bytes(4);
    c.skip(16);
    const uint16_t flags = c.u16();
    if ((flags & 0x0001) == 0)
        a->labelText.color = Color::fromRgb((static_cast<uint32_t>(rgb[0]) << 16) | (static_cast<uint32_t>(rgb[1]) << 8) | rgb[2]);
    if (c.remaining() < 4 || (flags & 0x0020) != 0)
        return;
    c.skip(2);
    const uint16_t rotation = c.u16();
    if (rotation <= 90)
        a->labelRotationDeg = -static_cast<double>(rotation);
    else if (rotation <= 180)
        a->labelRotationDeg = rotation - 90.0;
}

void ChartStream::fontX(Cursor& c)
{
    const uint16_t index = c.u16();
    const std::optional<ChartTextRun> font = m_ctx.font ? m_ctx.font(index) : std::nullopt;
    if (!font)
        return;
    if (ChartAxis* a = currentAxis(); a && !m_text && parent() == crt::Axis) {
        const Color own = a->labelText.color;
        a->labelText = textLook(*font);
        if (own.set)
            a->labelText.color = own;
        return;
    }
    if (!m_text)
        return;
    const Color own = m_text->look.color;
    m_text->look = *font;
    if (own.set)
        m_text->look.color = own;
}

void ChartStream::numberFormat(Cursor& c)
{
    const uint16_t format = c.u16();
    if (ChartAxis* a = currentAxis(); a && parent() == crt::Axis && m_ctx.numberFormat) {
        a->formatCode = m_ctx.numberFormat(format);
        a->formatLinked = false;
    }
}

void ChartStream::finishText()
{
    if (!m_text)
        return;
    const RawText t = std::move(*m_text);
    m_text.reset();
    if (t.isDefault)
        return;
    if (inside(crt::Legend)) {
        m_chart.legend.text = textLook(t.look);
        return;
    }
    const bool deleted = (t.flags & 0x0040) != 0;
    if (t.link == 4) {
        // A data label: the series' labels when the whole series has them.
        if (t.linkSeries >= m_series.size() || t.linkPoint != kNoPoint || deleted)
            return;
        ChartDataLabels& labels = m_series[t.linkSeries].series.labels;
        if (!t.formatCode.empty())
            labels.formatCode = t.formatCode;
        labels.value |= (t.flags & 0x0004) != 0;
        labels.percent |= (t.flags & 0x1000) != 0 || (t.flags & 0x0800) != 0;
        labels.category |= (t.flags & 0x4000) != 0 || (t.flags & 0x0800) != 0;
        labels.legendKey |= (t.flags & 0x0002) != 0;
        labels.text = textLook(t.look);
        labels.present = labels.value || labels.percent || labels.category || labels.seriesName;
        return;
    }
    if (deleted)
        return;
    if (t.text.empty() && t.ref.empty()) {
        // Excel's automatic title: the writer makes it from the series.
        if (t.link == 1 && (t.flags & 0x0010) != 0)
            m_chart.title.present = true;
        return;
    }
    ChartTitle title;
    title.present = true;
    title.ref = t.ref;
    ChartTextRun run = t.look;
    run.text = t.text;
    title.runs.push_back(std::move(run));
    if (t.rotation > 0 && t.rotation <= 180) {
        title.hasRotation = true;
        // Up to 90 the text turns up (counter-clockwise), past 90 it turns down by the rest; the
        // model's angles are clockwise.
        title.rotationDeg = t.rotation <= 90 ? -static_cast<double>(t.rotation) : t.rotation - 90.0;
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
    // A chart sub-stream shows a title only when it holds one: no automatic title of its own.
    m_chart.autoTitleDeleted = !m_chart.title.present;
    placeAxes();
    return true;
}

} // namespace charts

ChartStreamResult readChartStream(const ChartStreamContext& context)
{
    charts::ChartStream stream(context);
    return stream.read();
}

} // namespace cw::xls
