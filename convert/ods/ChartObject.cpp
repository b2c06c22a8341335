/*
 * Writes one chart as an embedded ODF chart object: content.xml with the chart, its automatic
 * styles and the chart's own data table, plus styles.xml and meta.xml. ObjectWriter first lays out
 * the columns of the local table from the series' cached data. It then decides whether every
 * series reference translates to a workbook range; if any does not, every address points into the
 * local table instead. Body elements and automatic styles are written into two separate string
 * sinks, because ChartStyles adds styles while the body asks for them. Both texts are then spliced
 * into the final document.
 */
#include "convert/ods/ChartObject.h"
#include "convert/formula/FormulaTranslator.h"
#include "convert/ods/ChartStyles.h"
#include "convert/ods/XmlWriter.h"

#include <algorithm>
#include <cmath>

namespace cw {

namespace {

// Each pair is an attribute name and its value; the same declarations go on the root element of
// all three XML parts.
constexpr std::string_view kNamespaces[][2] = {
    {"xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
    {"xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
    {"xmlns:table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
    {"xmlns:draw", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"},
    {"xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
    {"xmlns:xlink", "http://www.w3.org/1999/xlink"},
    {"xmlns:dc", "http://purl.org/dc/elements/1.1/"},
    {"xmlns:meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
    {"xmlns:number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
    {"xmlns:svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
    {"xmlns:chart", "urn:oasis:names:tc:opendocument:xmlns:chart:1.0"},
    {"xmlns:dr3d", "urn:oasis:names:tc:opendocument:xmlns:dr3d:1.0"},
    {"xmlns:of", "urn:oasis:names:tc:opendocument:xmlns:of:1.2"},
    {"xmlns:loext", "urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0"},
};

// Must run right after the root element's start and before any child, since the root element
// receives these as attributes.
void declareNamespaces(XmlWriter& xml)
{
    for (const auto& ns : kNamespaces)
        xml.attr(ns[0], ns[1]);
    xml.attr("office:version", "1.3");
}

// Surface has no class of its own here and is drawn as an area; pie-of-pie is drawn as a plain
// circle. The return after the switch covers values outside the enum.
std::string_view chartClass(const ChartGroup& group)
{
    switch (group.kind) {
    case ChartKind::Bar:
        return "chart:bar";
    case ChartKind::Line:
        return "chart:line";
    case ChartKind::Area:
    case ChartKind::Surface:
        return "chart:area";
    case ChartKind::Pie:
    case ChartKind::OfPie:
        return "chart:circle";
    case ChartKind::Doughnut:
        return "chart:ring";
    case ChartKind::Scatter:
        return "chart:scatter";
    case ChartKind::Radar:
        return group.radarStyle == RadarStyle::Filled ? "chart:filled-radar" : "chart:radar";
    case ChartKind::Bubble:
        return "chart:bubble";
    case ChartKind::Stock:
        return "chart:stock";
    }
    return "chart:bar";
}

// Xy charts take each series' x values from its own categories rather than from one shared
// category column.
bool isXy(const ChartGroup& group)
{
    return group.kind == ChartKind::Scatter || group.kind == ChartKind::Bubble;
}

// Pie-like kinds get no visible axes; writePlotArea writes hidden axes for them instead.
bool hasAxes(const ChartGroup& group)
{
    return group.kind != ChartKind::Pie && group.kind != ChartKind::Doughnut && group.kind != ChartKind::OfPie;
}

// Where one series' data sits in the chart's own table.
struct SeriesColumns {
    // Each field is an index into LocalTable::columns; -1 means the series has no such column.
    int x = -1;    // xy charts: the series' own x values
    int y = -1;    // the values
    int size = -1; // bubble sizes
};

// The chart's own table: the cached values, one column per data of each series, and the
// categories in the first column.
struct LocalTable {
    // headers and columns run in parallel. Column 0 always exists and holds the shared categories,
    // or nullptr; rows is the point count of the longest column.
    std::vector<std::string> headers;        // by column
    std::vector<const ChartData*> columns;   // by column; nullptr: none
    size_t rows = 0;
};

class ObjectWriter {
public:
    // m_styles and m_body take the sinks, and m_chartStyles takes m_styles. This works only
    // because those members are declared, and so constructed, after what they use.
    ObjectWriter(const Chart& chart, const Workbook& book, double widthPt, double heightPt)
        : m_chart(chart), m_book(book), m_translator(book), m_styles(m_stylesSink), m_body(m_bodySink),
          m_chartStyles(m_styles, chart.text), m_width(widthPt), m_height(heightPt)
    {
    }

    std::string content()
    {
        // Fills m_table and m_columns by appending, so content() is meant to run once per writer.
        layOutTable();
        // The mode is all or nothing: one series that cannot be addressed in the workbook switches
        // the whole chart to its own table.
        m_ownData = !allRangesExpressible();
        writeChart();
        // The body is flushed before the styles are finished, so that every style the body asked
        // for exists before m_styles is flushed and its text is spliced in.
        m_body.flush();
        m_chartStyles.finish();
        m_styles.flush();

        StringSink out;
        XmlWriter xml(out, 4096);
        xml.declaration();
        xml.start("office:document-content");
        declareNamespaces(xml);
        xml.start("office:automatic-styles");
        xml.raw(m_stylesSink.text);
        xml.end();
        xml.start("office:body");
        xml.start("office:chart");
        xml.raw(m_bodySink.text);
        xml.end();
        xml.end();
        xml.end();
        xml.flush();
        return std::move(out.text);
    }

private:
    // ---- ranges ----

    // A reference of the workbook as an ODF cell range ("$Sheet1.$B$2:.$B$5"); "" when it is not
    // one range of one of the workbook's sheets.
    std::string range(const std::string& ref)
    {
        // The reference is wrapped in a throwaway defined name to reuse the formula translator.
        // Only a successful translation that yields a single range counts.
        if (ref.empty())
            return {};
        DefinedName name;
        name.name = "chart_range";
        name.formula = ref;
        const TranslatedName translated = m_translator.translateName(name);
        if (!translated.ok || !translated.isRange)
            return {};
        return translated.expression;
    }

    bool expressible(const ChartData& data)
    {
        // Empty data needs no address, so it never forces the chart to use its own table.
        if (data.empty())
            return true;
        return !range(data.ref).empty();
    }

    bool allRangesExpressible()
    {
        for (const ChartGroup& g : m_chart.groups) {
            for (const ChartSeries& s : g.series) {
                // A series with no values reference at all forces the chart's own table, even if
                // its values are cached.
                if (s.values.ref.empty() || !expressible(s.values) || !expressible(s.categories)
                    || !expressible(s.bubbleSizes))
                    return false;
            }
        }
        return true;
    }

    std::string localRange(int column, size_t first, size_t count) const
    {
        // Rows are 1-based and span first+1 to first+max(count,1). For column 2, first 1 and count
        // 4 this gives "local-table.$C$2:.$C$5"; a count of 0 still gives one cell.
        std::string out = "local-table.$" + columnName(static_cast<uint32_t>(column)) + "$" + std::to_string(first + 1);
        out += ":.$" + columnName(static_cast<uint32_t>(column)) + "$" + std::to_string(first + std::max<size_t>(count, 1));
        return out;
    }

    // The address of a series' data: its range in the workbook, or its column of the chart's own
    // table.
    std::string address(const ChartData& data, int column)
    {
        // In workbook mode the column is ignored. In own-table mode a series without a column gets
        // no address.
        if (!m_ownData)
            return range(data.ref);
        if (column < 0)
            return {};
        // The range starts at row 1 to skip the header row and spans the table's full row count.
        // Shorter columns are padded with empty cells by writeTable.
        return localRange(column, 1, m_table.rows);
    }

    // ---- the chart's own table ----

    static size_t points(const ChartData& d) { return d.isText ? d.texts.size() : d.numbers.size(); }

    int addColumn(const ChartData* data, std::string header)
    {
        m_table.columns.push_back(data);
        m_table.headers.push_back(std::move(header));
        // The table's height grows to the longest column added, and a null column adds no rows.
        if (data)
            m_table.rows = std::max(m_table.rows, points(*data));
        return static_cast<int>(m_table.columns.size() - 1);
    }

    static std::string cachedName(const ChartSeries& s)
    {
        // Returns the cached name texts joined together; it is empty when the series has no cached
        // name.
        std::string text;
        for (const std::string& t : s.name.texts)
            text += t;
        return text;
    }

    void layOutTable()
    {
        const ChartData* categories = nullptr;
        // The first non-xy series that has categories supplies the one shared category column; the
        // categories of later series are not written.
        for (const ChartGroup& g : m_chart.groups) {
            for (const ChartSeries& s : g.series) {
                if (!isXy(g) && !s.categories.empty() && !categories)
                    categories = &s.categories;
            }
        }
        // Column 0 is added even when no categories exist, so localRange(0, ...) and the header
        // column always have a column to point at.
        addColumn(categories, {});
        for (const ChartGroup& g : m_chart.groups) {
            for (const ChartSeries& s : g.series) {
                // One entry per series in group order, so an entry's position in m_columns is the
                // series' seriesPosition().
                SeriesColumns c;
                if (isXy(g) && !s.categories.empty())
                    c.x = addColumn(&s.categories, cachedName(s) + " X");
                c.y = addColumn(&s.values, cachedName(s));
                if (g.kind == ChartKind::Bubble && !s.bubbleSizes.empty())
                    c.size = addColumn(&s.bubbleSizes, cachedName(s) + " size");
                m_columns.push_back(c);
            }
        }
    }

    void writeTable()
    {
        XmlWriter& x = m_body;
        x.start("table:table");
        x.attr("table:name", "local-table");
        x.start("table:table-header-columns");
        x.start("table:table-column");
        x.end();
        x.end();
        x.start("table:table-columns");
        x.start("table:table-column");
        // Column 0 is the header column, and the rest are one repeated column. The count is at
        // least 1, because column 0 always exists.
        x.attr("table:number-columns-repeated", static_cast<int64_t>(std::max<size_t>(m_table.columns.size() - 1, 1)));
        x.end();
        x.end();
        x.start("table:table-header-rows");
        x.start("table:table-row");
        // The header row holds one text cell per column; column 0's header is empty.
        for (const std::string& h : m_table.headers)
            textCell(h);
        x.end();
        x.end();
        x.start("table:table-rows");
        for (size_t r = 0; r < m_table.rows; ++r) {
            x.start("table:table-row");
            for (const ChartData* d : m_table.columns) {
                // A missing column, a point past the column's end, or a NaN number all become
                // empty cells, which keeps every row as wide as the header row.
                if (!d || r >= points(*d)) {
                    emptyCell();
                } else if (d->isText) {
                    textCell(d->texts[r]);
                } else if (std::isnan(d->numbers[r])) {
                    emptyCell();
                } else {
                    x.start("table:table-cell");
                    x.attr("office:value-type", "float");
                    x.attrNumber("office:value", d->numbers[r]);
                    std::string text;
                    // The cell carries its number both as a typed value and as its displayed
                    // paragraph.
                    appendNumber(text, d->numbers[r]);
                    x.element("text:p", text);
                    x.end();
                }
            }
            x.end();
        }
        x.end();
        x.end();
    }

    void textCell(const std::string& text)
    {
        m_body.start("table:table-cell");
        // Empty text gets no value type but still gets an empty paragraph.
        if (!text.empty())
            m_body.attr("office:value-type", "string");
        m_body.element("text:p", text);
        m_body.end();
    }

    void emptyCell()
    {
        m_body.start("table:table-cell");
        m_body.end();
    }

    // ---- the chart ----

    const ChartGroup* primaryGroup() const { return m_chart.groups.empty() ? nullptr : &m_chart.groups.front(); }

    void writeChart()
    {
        XmlWriter& x = m_body;
        const ChartGroup* primary = primaryGroup();
        x.start("chart:chart");
        if (!m_ownData) {
            // In workbook mode, xlink:href ".." points the chart at the tables of the containing
            // document, so its range addresses resolve there.
            x.attr("xlink:href", "..");
            x.attr("xlink:type", "simple");
        }
        if (m_width > 0 && m_height > 0) {
            // Points are converted to centimetres at 72 points and 2.54 cm per inch; for example,
            // 360 pt becomes 12.7 cm.
            x.attrLength("svg:width", m_width * 2.54 / 72, "cm");
            x.attrLength("svg:height", m_height * 2.54 / 72, "cm");
        }
        x.attr("chart:class", primary ? chartClass(*primary) : "chart:bar");
        x.attr("chart:style-name", m_chartStyles.area(m_chart.area, m_chart.roundedCorners));
        // Children are written in a fixed order: title, legend, plot area, and then the local
        // table, which is written in both modes.
        writeTitle();
        writeLegend();
        writePlotArea();
        writeTable();
        x.end();
    }

    std::string titleText(const ChartTitle& title, std::string_view fallback) const
    {
        // A title with its own text or a reference keeps that text, even when it is empty; only a
        // title with neither gets the fallback.
        std::string text = title.plainText();
        if (!text.empty() || !title.ref.empty())
            return text;
        return std::string(fallback);
    }

    void title(const ChartTitle& t, std::string_view fallback)
    {
        const std::string text = titleText(t, fallback);
        m_body.start("chart:title");
        place(t.place, false);
        m_body.attr("chart:style-name", m_chartStyles.title(t));
        // Each line of the text becomes its own paragraph. A trailing newline gives a last empty
        // paragraph, and empty text gives one empty paragraph.
        size_t start = 0;
        while (true) {
            const size_t end = text.find('\n', start);
            // When no newline is left, npos makes substr take the rest of the text.
            m_body.element("text:p", std::string_view(text).substr(start, end == std::string::npos ? end : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        m_body.end();
    }

    void writeTitle()
    {
        if (m_chart.title.present) {
            // The fallback for a shown title without text is the name of the chart's only series
            // when there is exactly one, and "Chart Title" otherwise.
            std::string fallback = "Chart Title";
            size_t count = 0;
            const ChartSeries* only = nullptr;
            for (const ChartGroup& g : m_chart.groups) {
                for (const ChartSeries& s : g.series) {
                    ++count;
                    only = &s;
                }
            }
            // count == 1 guarantees that only was set.
            if (count == 1 && !cachedName(*only).empty())
                fallback = cachedName(*only);
            title(m_chart.title, fallback);
        } else if (!m_chart.autoTitleDeleted && m_chart.groups.size() == 1 && m_chart.groups[0].series.size() == 1
                   && !hasAxes(m_chart.groups[0]) && !cachedName(m_chart.groups[0].series[0]).empty()) {
            // A pie of one series is titled with the series' name unless the title was deleted.
            ChartTitle t;
            t.present = true;
            title(t, cachedName(m_chart.groups[0].series[0]));
        }
    }

    void writeLegend()
    {
        if (!m_chart.legend.present)
            return;
        // Indexed by the value of the legend position enum, so the order of these five entries
        // must follow that enum.
        static constexpr std::string_view kPositions[] = {"end", "start", "top", "bottom", "top-end"};
        m_body.start("chart:legend");
        m_body.attr("chart:legend-position", kPositions[static_cast<size_t>(m_chart.legend.position)]);
        place(m_chart.legend.place, false);
        m_body.attr("style:legend-expansion", "high");
        m_body.attr("chart:style-name", m_chartStyles.legend(m_chart.legend));
        m_body.end();
    }

    // The axes a group is drawn on: x first, then y (and the series axis of a 3-D chart).
    std::vector<const ChartAxis*> groupAxes(const ChartGroup& g) const
    {
        std::vector<const ChartAxis*> out;
        // Ids that resolve to no axis are skipped, which shifts the indices: if the first id is
        // unknown, the y axis ends up at index 0.
        for (uint32_t id : g.axisIds) {
            if (const ChartAxis* a = m_chart.axis(id))
                out.push_back(a);
        }
        return out;
    }

    // Whether a group is drawn on the secondary axes: its value axis is not the first group's.
    bool secondary(const ChartGroup& g) const
    {
        const ChartGroup* p = primaryGroup();
        // Only two groups that each have at least two axis ids are compared, and the primary group
        // is never secondary.
        if (!p || &g == p || g.axisIds.size() < 2 || p->axisIds.size() < 2)
            return false;
        return g.axisIds[1] != p->axisIds[1];
    }

    void writePlotArea()
    {
        XmlWriter& x = m_body;
        const ChartGroup* primary = primaryGroup();
        x.start("chart:plot-area");
        x.attr("chart:style-name", m_chartStyles.plotArea(m_chart, primary));
        // 3-D settings follow the primary group alone.
        if (primary && primary->threeD) {
            x.attr("dr3d:projection", m_chart.rightAngleAxes ? "parallel" : "perspective");
            x.attr("dr3d:shade-mode", "flat");
        }
        // The place of the plot with its axes' labels, or of the plot alone (the coordinate region).
        if (!m_chart.plotPlace.inner)
            place(m_chart.plotPlace, true);
        else if (m_chart.plotPlace.set && m_width > 0 && m_height > 0) {
            // An inner place is the plot without its axis labels. It is written in a
            // coordinate-region child, and only when it is set and the frame size is known; an
            // outer place goes on the plot area itself.
            x.start("chart:coordinate-region");
            place(m_chart.plotPlace, true);
            x.end();
        }
        if (primary && hasAxes(*primary))
            writeAxes();
        else if (primary)
            writeHiddenAxes(*primary);
        // Series are numbered across all groups, so the number passed to styles and points is
        // unique within the chart.
        size_t seriesNumber = 0;
        for (const ChartGroup& g : m_chart.groups)
            writeGroupSeries(g, seriesNumber);
        // Wall and floor share one style, made from the plot area's look.
        x.start("chart:wall");
        x.attr("chart:style-name", m_chartStyles.wall(m_chart.plotArea));
        x.end();
        x.start("chart:floor");
        x.attr("chart:style-name", m_chartStyles.wall(m_chart.plotArea));
        x.end();
        x.end();
    }

    void writeAxes()
    {
        // Relies on writePlotArea having checked that a primary group exists.
        const ChartGroup& primary = *primaryGroup();
        const std::vector<const ChartAxis*> axes = groupAxes(primary);
        static constexpr std::string_view kDimensions[] = {"x", "y", "z"};
        static constexpr std::string_view kPrimaryNames[] = {"primary-x", "primary-y", "primary-z"};
        // At most three axes are written, and only the first one, the x axis, carries the
        // categories.
        for (size_t i = 0; i < axes.size() && i < 3; ++i)
            writeAxis(*axes[i], kDimensions[i], kPrimaryNames[i], i == 0 ? &primary : nullptr, primary);
        // Only the first secondary group adds axes. Its x axis is written only when it is not
        // deleted and is not the primary x axis; its y axis is always written.
        for (const ChartGroup& g : m_chart.groups) {
            if (!secondary(g))
                continue;
            const std::vector<const ChartAxis*> second = groupAxes(g);
            if (second.size() >= 2) {
                if (!second[0]->deleted && second[0] != axes[0])
                    writeAxis(*second[0], "x", "secondary-x", nullptr, g);
                writeAxis(*second[1], "y", "secondary-y", nullptr, g);
            }
            break;
        }
    }

    // A pie has no axes to show; its categories (the slices' names) hang on a hidden x axis.
    void writeHiddenAxes(const ChartGroup& group)
    {
        // A default axis marked deleted, so writeAxis writes no title for it.
        ChartAxis hidden;
        hidden.deleted = true;
        writeAxis(hidden, "x", "primary-x", &group, group);
        writeAxis(hidden, "y", "primary-y", nullptr, group);
    }

    void writeAxis(const ChartAxis& axis, std::string_view dimension, std::string_view name,
                   const ChartGroup* categoriesOf, const ChartGroup& group)
    {
        XmlWriter& x = m_body;
        x.start("chart:axis");
        x.attr("chart:dimension", dimension);
        x.attr("chart:name", name);
        // Only y axes pass their group to the style.
        x.attr("chart:style-name", m_chartStyles.axis(axis, dimension == "y" ? &group : nullptr));
        if (axis.title.present && !axis.deleted)
            title(axis.title, "Axis Title");
        // At most one categories element is written, taken from the first series that has
        // categories. In own-table mode it is always column 0.
        if (categoriesOf && !isXy(*categoriesOf)) {
            for (size_t i = 0; i < categoriesOf->series.size(); ++i) {
                const ChartSeries& s = categoriesOf->series[i];
                if (s.categories.empty())
                    continue;
                // If the address is empty nothing is written, but the loop still stops, so later
                // series are not tried.
                const std::string a = m_ownData ? localRange(0, 1, m_table.rows) : range(s.categories.ref);
                if (!a.empty()) {
                    x.start("chart:categories");
                    x.attr("table:cell-range-address", a);
                    x.end();
                }
                break;
            }
        }
        if (axis.majorGrid) {
            x.start("chart:grid");
            x.attr("chart:style-name", m_chartStyles.grid(axis.majorGridLook, true));
            x.attr("chart:class", "major");
            x.end();
        }
        if (axis.minorGrid) {
            x.start("chart:grid");
            x.attr("chart:style-name", m_chartStyles.grid(axis.minorGridLook, false));
            x.attr("chart:class", "minor");
            x.end();
        }
        x.end();
    }

    // The series of a group in the order the chart format expects: a stock chart lists the low
    // values before the high ones, where the workbook lists high before low.
    static std::vector<const ChartSeries*> orderedSeries(const ChartGroup& g)
    {
        std::vector<const ChartSeries*> out;
        for (const ChartSeries& s : g.series)
            out.push_back(&s);
        // The high and low entries are swapped. With four series (open, high, low, close) that is
        // indices 1 and 2; with three (high, low, close) it is 0 and 1. Other counts are left as
        // they are.
        if (g.kind == ChartKind::Stock && (out.size() == 3 || out.size() == 4)) {
            const size_t high = out.size() == 4 ? 1 : 0;
            std::swap(out[high], out[high + 1]);
        }
        return out;
    }

    size_t seriesPosition(const ChartSeries* s) const
    {
        // Finds the series by its address across all groups. Because orderedSeries may reorder, a
        // series' column set follows the series itself, not the order in which it is written.
        size_t n = 0;
        for (const ChartGroup& g : m_chart.groups) {
            for (const ChartSeries& t : g.series) {
                if (&t == s)
                    return n;
                ++n;
            }
        }
        return 0;
    }

    void writeGroupSeries(const ChartGroup& g, size_t& seriesNumber)
    {
        const bool onSecondary = secondary(g);
        for (const ChartSeries* s : orderedSeries(g)) {
            // seriesNumber counts in writing order, so after a stock swap the number and the
            // column position differ.
            writeSeries(g, *s, m_columns[seriesPosition(s)], onSecondary, seriesNumber);
            ++seriesNumber;
        }
    }

    void writeSeries(const ChartGroup& g, const ChartSeries& s, const SeriesColumns& cols, bool onSecondary,
                     size_t number)
    {
        XmlWriter& x = m_body;
        x.start("chart:series");
        x.attr("chart:style-name", m_chartStyles.series(m_chart, g, s, number));
        // A bubble series' values address is its sizes; its y and x values are added below as
        // domains.
        const ChartData& values = g.kind == ChartKind::Bubble ? s.bubbleSizes : s.values;
        const int valueColumn = g.kind == ChartKind::Bubble ? cols.size : cols.y;
        const std::string valuesAddress = address(values, valueColumn);
        if (!valuesAddress.empty())
            x.attr("chart:values-cell-range-address", valuesAddress);
        // In own-table mode the name is the header cell (row 0) of the value column; in workbook
        // mode it is the name reference's range.
        const std::string nameAddress = m_ownData ? localRange(valueColumn < 0 ? 0 : valueColumn, 0, 1)
                                                  : range(s.name.ref);
        if (!nameAddress.empty() && (!m_ownData || valueColumn >= 0)) {
            // Only the first cell is kept: "local-table.$B$1:.$B$1" becomes "local-table.$B$1".
            x.attr("chart:label-cell-address", nameAddress.substr(0, nameAddress.find(':')));
        } else if (!s.name.texts.empty()) {
            // Without an address, the cached name is written as a quoted literal.
            x.attr("loext:label-string", "\"" + cachedName(s) + "\"");
        }
        // a ring's series are circles to the chart format
        x.attr("chart:class", g.kind == ChartKind::Doughnut ? std::string_view("chart:circle") : chartClass(g));
        // Pie-like series get no attached axis.
        if (hasAxes(g))
            x.attr("chart:attached-axis", onSecondary ? "secondary-y" : "primary-y");
        // A bubble series gets its y values and then its x values as domains; a scatter series
        // gets only its x values.
        if (g.kind == ChartKind::Bubble) {
            domain(address(s.values, cols.y));
            domain(address(s.categories, cols.x));
        } else if (isXy(g)) {
            domain(address(s.categories, cols.x));
        }
        for (const ChartTrendline& t : s.trendlines) {
            x.start("chart:regression-curve");
            x.attr("chart:style-name", m_chartStyles.trendline(t));
            if (t.showEquation || t.showRSquared) {
                x.start("chart:equation");
                x.attr("chart:display-equation", t.showEquation ? "true" : "false");
                x.attr("chart:display-r-square", t.showRSquared ? "true" : "false");
                x.end();
            }
            x.end();
        }
        for (const ChartErrorBars& e : s.errorBars) {
            x.start("chart:error-indicator");
            // The custom plus and minus data of error bars is always given as workbook ranges,
            // even in own-table mode.
            x.attr("chart:style-name", m_chartStyles.errorBars(e, range(e.plusData.ref), range(e.minusData.ref)));
            x.attr("chart:dimension", e.yDirection ? "y" : "x");
            x.end();
        }
        writePoints(g, s, number);
        x.end();
    }

    void domain(const std::string& address)
    {
        if (address.empty())
            return;
        m_body.start("chart:domain");
        m_body.attr("table:cell-range-address", address);
        m_body.end();
    }

    // Points with a look of their own; a pie whose colours vary by point gives each its colour.
    void writePoints(const ChartGroup& g, const ChartSeries& s, size_t number)
    {
        // The point count comes from the values, even for bubbles.
        const size_t count = points(s.values);
        const bool vary = g.varyColors && !hasAxes(g);
        if (s.points.empty() && !vary)
            return;
        XmlWriter& x = m_body;
        size_t next = 0;
        auto it = s.points.begin();
        // The loop runs to the later of the last value and the last explicit point. The scan with
        // `it` assumes s.points is sorted by index.
        const size_t end = std::max(count, s.points.empty() ? 0 : static_cast<size_t>(s.points.back().index) + 1);
        // A pie's points each need a style; others only where a point differs.
        for (size_t p = 0; p < end && (vary ? p < 10000 : it != s.points.end()); ++p) {
            const ChartPoint* own = nullptr;
            while (it != s.points.end() && it->index < p)
                ++it;
            if (it != s.points.end() && it->index == p)
                own = &*it;
            if (!own && !vary)
                continue;
            // A gap of default points is written as one repeated element. With explicit points 0
            // and 3, the output is point 0, then repeated=2 for points 1 and 2, then point 3.
            if (p > next) {
                x.start("chart:data-point");
                x.attr("chart:repeated", static_cast<int64_t>(p - next));
                x.end();
            }
            x.start("chart:data-point");
            x.attr("chart:style-name", m_chartStyles.point(m_chart, g, s, own, p, number));
            x.end();
            next = p + 1;
        }
    }

    // A place the workbook fixed, as lengths in the chart's own size (known when its frame's is).
    void place(const ChartPlace& p, bool size)
    {
        // Fractions of the chart's size are turned into lengths. For example, x = 0.1 of 360 pt is
        // 36 pt, or 1.27 cm; nothing is written until the frame size is known.
        if (!p.set || m_width <= 0 || m_height <= 0)
            return;
        m_body.attrLength("svg:x", p.x * m_width * 2.54 / 72, "cm");
        m_body.attrLength("svg:y", p.y * m_height * 2.54 / 72, "cm");
        // A size is written only when it is asked for and both parts are positive.
        if (size && p.width > 0 && p.height > 0) {
            m_body.attrLength("svg:width", p.width * m_width * 2.54 / 72, "cm");
            m_body.attrLength("svg:height", p.height * m_height * 2.54 / 72, "cm");
        }
    }

    const Chart& m_chart;
    const Workbook& m_book;
    FormulaTranslator m_translator;
    StringSink m_stylesSink;
    StringSink m_bodySink;
    XmlWriter m_styles;
    XmlWriter m_body;
    ChartStyles m_chartStyles;
    LocalTable m_table;
    std::vector<SeriesColumns> m_columns; // by series, in the order the groups list them
    // Set in content(): true when the chart reads from its own table.
    bool m_ownData = false;
    double m_width = 0, m_height = 0; // points; 0 when unknown
};

// The styles part holds only what writeChartDashes puts into office:styles, under the same
// namespaces.
std::string stylesXml()
{
    StringSink out;
    XmlWriter xml(out, 2048);
    xml.declaration();
    xml.start("office:document-styles");
    declareNamespaces(xml);
    xml.start("office:styles");
    writeChartDashes(xml);
    xml.end();
    xml.end();
    xml.flush();
    return std::move(out.text);
}

std::string metaXml()
{
    StringSink out;
    XmlWriter xml(out, 512);
    xml.declaration();
    xml.start("office:document-meta");
    declareNamespaces(xml);
    xml.start("office:meta");
    xml.element("meta:generator", "Calderwick");
    xml.end();
    xml.end();
    xml.flush();
    return std::move(out.text);
}

} // namespace

std::vector<PackageEntry> chartObjectEntries(const Chart& chart, const Workbook& book, const std::string& folder,
                                             double widthPt, double heightPt)
{
    std::vector<PackageEntry> entries;
    // The folder's own entry comes first, with the chart media type and empty content, followed by
    // the three parts under that folder.
    entries.push_back({folder + "/", "application/vnd.oasis.opendocument.chart", {}});
    // A fresh writer is made for each chart, since content() appends to the writer's table.
    ObjectWriter writer(chart, book, widthPt, heightPt);
    entries.push_back({folder + "/content.xml", "text/xml", writer.content()});
    entries.push_back({folder + "/styles.xml", "text/xml", stylesXml()});
    entries.push_back({folder + "/meta.xml", "text/xml", metaXml()});
    return entries;
}

} // namespace cw
