// The chart sub-stream reader's own parts, shared by XlsChart.cpp (the stream, series, texts and
// cached values) and XlsChartFormats.cpp (chart groups, formats and axes). Private to read/xls.
#pragma once

#include "convert/read/xls/XlsChart.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cw::xls::charts {

// Chart record numbers.
namespace crt {
constexpr uint16_t Number = 0x0203, Label = 0x0204, LabelSst = 0x00FD, Units = 0x1001, Chart = 0x1002,
                   Series = 0x1003, DataFormat = 0x1006, LineFormat = 0x1007, MarkerFormat = 0x1009,
                   AreaFormat = 0x100A, PieFormat = 0x100B, AttachedLabel = 0x100C, SeriesText = 0x100D,
                   ChartFormat = 0x1014, Legend = 0x1015, Bar = 0x1017, Line = 0x1018, Pie = 0x1019, Area = 0x101A,
                   Scatter = 0x101B, ChartLine = 0x101C, Axis = 0x101D, ValueRange = 0x101F, CatSerRange = 0x1020,
                   AxisLineFormat = 0x1021, DefaultText = 0x1024, Text = 0x1025, ObjectLink = 0x1027, Frame = 0x1032,
                   Begin = 0x1033, End = 0x1034, PlotArea = 0x1035, Chart3d = 0x103A, DropBar = 0x103D,
                   Radar = 0x103E, Surf = 0x103F, RadarArea = 0x1040, AxisParent = 0x1041, ShtProps = 0x1044,
                   SerToCrt = 0x1045, SerAuxTrend = 0x104B, Brai = 0x1051, SerAuxErrBar = 0x105B, SerFmt = 0x105D,
                   BopPop = 0x1061, SiIndex = 0x1065, FontX = 0x1026, IFmt = 0x104E, Tick = 0x101E;
} // namespace crt

// Limits: Excel's own (255 series of at most 32,000 points), which also bound what a damaged
// stream can make this reader keep.
constexpr size_t kMaxSeries = 255;
constexpr uint32_t kMaxPoints = 32000;
constexpr uint32_t kNoPoint = 0xFFFF;
constexpr uint32_t kMaxCached = 2000000;  // cached values of one chart
constexpr uint32_t kMaxFormatted = 65536; // points of one chart with a format of their own

inline double fixedPoint(uint32_t v) { return static_cast<int32_t>(v) / 65536.0; }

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
    ChartTextRun look;      // FONTX's font, and the text's own colour unless automatic
    std::string formatCode; // a data label's own number format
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
    void fontX(Cursor& c);
    void tick(Cursor& c);
    void numberFormat(Cursor& c);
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
    bool m_leftOut = false;  // trendlines or error bars left out
};

} // namespace cw::xls::charts
