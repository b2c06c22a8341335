// The automatic styles of an embedded chart: one style:style of family "chart" per element, with
// its chart, graphic and text properties. Each call writes a style and gives its name.
#pragma once

#include "convert/model/Chart.h"
#include "convert/ods/XmlWriter.h"

#include <optional>
#include <string>
#include <string_view>

namespace cw {

class ChartStyles {
public:
    // defaultText: the chart's own text look, for the parts that set none of theirs.
    explicit ChartStyles(XmlWriter& xml, const ChartTextLook& defaultText = {}) : m_xml(xml), m_defaultText(defaultText) {}

    std::string area(const ChartLook& look, bool rounded);
    std::string title(const ChartTitle& title);
    std::string legend(const ChartLegend& legend);
    std::string plotArea(const Chart& chart, const ChartGroup* primary);
    std::string wall(const ChartLook& look);
    // group: the group a value (y) axis is drawn for, whose bar spacing it carries.
    std::string axis(const ChartAxis& axis, const ChartGroup* group);
    std::string grid(const ChartLook& look, bool major);
    // number: the series' place in the chart, which picks its automatic colour.
    std::string series(const Chart& chart, const ChartGroup& group, const ChartSeries& series, size_t number);
    // own: the point's own look, if any; index: its place in the series.
    std::string point(const Chart& chart, const ChartGroup& group, const ChartSeries& series, const ChartPoint* own,
                      size_t index, size_t number);
    std::string trendline(const ChartTrendline& trendline);
    // The custom ranges as ODF cell ranges (empty when not given).
    std::string errorBars(const ChartErrorBars& bars, const std::string& plusRange, const std::string& minusRange);
    void finish() { m_xml.flush(); }

private:
    std::string begin(std::string_view dataStyle = {});
    std::string numberStyle(const std::string& code);
    void graphic(const ChartLook& look, bool lineish, std::optional<uint32_t> autoColor, double autoWidthPt);
    void labels(const ChartDataLabels& labels);
    void textProperties(const ChartTextLook& look);
    void marker(const ChartGroup& group, const ChartSeries& series, const ChartMarker* pointMarker);

    XmlWriter& m_xml;
    ChartTextLook m_defaultText;
    uint32_t m_count = 0;
    uint32_t m_numbers = 0;
};

// The dash styles the chart's lines name (draw:stroke-dash), for the object's office:styles.
void writeChartDashes(XmlWriter& xml);

} // namespace cw
