#include "convert/read/excel/ChartPart.h"
#include "convert/read/base/ReadError.h"
#include "convert/read/excel/ChartTree.h"
#include "convert/read/excel/Colors.h"
#include "convert/read/excel/DrawingColors.h"
#include "convert/read/excel/PackageParts.h"
#include "convert/read/excel/XmlValues.h"
#include "convert/read/package/OpcPackage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cw::excel {

namespace {

using xml::Ns;

// Series kept per chart; Excel itself draws at most 255 per group.
constexpr size_t kMaxSeries = 1024;

// The value a table gives a name, or fallback.
template <typename T, size_t N>
T lookUp(const std::pair<std::string_view, T> (&table)[N], std::string_view name, T fallback)
{
    for (const auto& [n, v] : table) {
        if (n == name)
            return v;
    }
    return fallback;
}

ChartTextRun textRun(std::string text)
{
    ChartTextRun run;
    run.text = std::move(text);
    return run;
}

class ChartReader {
public:
    ChartReader(Workbook& book, const ThemeColors& theme, std::string where)
        : m_book(book), m_theme(theme), m_where(std::move(where))
    {
    }

    Chart read(const ChartNode& space)
    {
        Chart chart;
        for (uint32_t i = 0; i < 6; ++i)
            chart.seriesColors.push_back(m_theme.rgb[4 + i]);
        chart.roundedCorners = flag(space.child("roundedCorners"), false);
        if (const ChartNode* pr = space.child("spPr"))
            chart.area = look(*pr);
        chart.text = textLookOf(space);
        if (space.child("userShapes"))
            note("shapes drawn over a chart were left out");
        if (space.child("pivotSource"))
            note("a pivot chart was kept as a plain chart");
        const ChartNode* c = space.child("chart");
        if (!c)
            return chart;
        if (const ChartNode* t = c->child("title"))
            chart.title = title(*t);
        chart.autoTitleDeleted = flag(c->child("autoTitleDeleted"), false);
        if (const ChartNode* v = c->child("view3D")) {
            chart.rotX = static_cast<int32_t>(number(v->childVal("rotX"), chart.rotX));
            chart.rotY = static_cast<int32_t>(number(v->childVal("rotY"), chart.rotY));
            chart.perspective = static_cast<uint32_t>(number(v->childVal("perspective"), chart.perspective));
            chart.rightAngleAxes = flag(v->child("rAngAx"), chart.rightAngleAxes);
        }
        if (const ChartNode* p = c->child("plotArea"))
            plotArea(*p, chart);
        if (const ChartNode* l = c->child("legend")) {
            chart.legend.present = true;
            const std::string_view pos = l->childVal("legendPos");
            static constexpr std::pair<std::string_view, LegendPosition> kPositions[] = {
                {"l", LegendPosition::Left}, {"t", LegendPosition::Top}, {"b", LegendPosition::Bottom},
                {"tr", LegendPosition::TopRight},
            };
            chart.legend.position = lookUp(kPositions, pos, LegendPosition::Right);
            chart.legend.overlay = flag(l->child("overlay"), false);
            chart.legend.place = place(*l);
            chart.legend.text = textLookOf(*l);
        }
        chart.plotVisibleOnly = flag(c->child("plotVisOnly"), true);
        const std::string_view blanks = c->childVal("dispBlanksAs");
        chart.blanks = blanks == "zero" ? BlankAs::Zero : blanks == "span" ? BlankAs::Span : BlankAs::Gap;
        return chart;
    }

    bool clampedSeries = false;

private:
    void note(const std::string& what)
    {
        for (const Note& n : m_book.notes) {
            if (n.what == what && n.where == m_where)
                return;
        }
        m_book.notes.push_back({what, m_where});
    }

    // A boolean element: its val, "1" when the element has none (the schema's default).
    static bool flag(const ChartNode* node, bool absent)
    {
        if (!node)
            return absent;
        const std::string_view v = node->attr("val");
        return v.empty() ? true : parseBool(v, true);
    }

    static double number(std::string_view text, double fallback)
    {
        double v = 0;
        return !text.empty() && parseDouble(text, v) && std::isfinite(v) ? v : fallback;
    }

    static std::optional<double> optionalNumber(const ChartNode* node)
    {
        double v = 0;
        if (node && parseDouble(node->attr("val"), v) && std::isfinite(v))
            return v;
        return std::nullopt;
    }

    // ---- colours and looks ----

    // A DrawingML colour (a:srgbClr, a:schemeClr, a:sysClr, a:prstClr, a:scrgbClr) with its
    // modifiers; phClr stands for the first accent.
    std::optional<uint32_t> colorOf(const ChartNode& holder) const
    {
        const auto present = [](std::string_view v) { return v.empty() ? std::nullopt : std::optional<std::string_view>(v); };
        for (const ChartNode& c : holder.children) {
            if (c.ns != Ns::Drawing)
                continue;
            DrawingColor color;
            if (!color.start(c.local, [&](std::string_view name) { return present(c.attr(name)); }, m_theme, m_theme.rgb[4]))
                continue;
            for (const ChartNode& m : c.children)
                color.modify(m.local, present(m.attr("val")));
            const Color result = color.result();
            if (!result.set)
                return std::nullopt;
            return result.rgb & 0xFFFFFFu;
        }
        return std::nullopt;
    }

    // The fill held by an element (c:spPr, a:ln): solid, none, a gradient's first stop or a
    // pattern's foreground.
    void fillOf(const ChartNode& holder, Color& color, bool& none)
    {
        for (const ChartNode& f : holder.children) {
            if (f.ns != Ns::Drawing)
                continue;
            if (f.local == "noFill") {
                none = true;
            } else if (f.local == "solidFill") {
                if (auto rgb = colorOf(f))
                    color = Color::fromRgb(*rgb);
            } else if (f.local == "gradFill") {
                const ChartNode* list = f.drawingChild("gsLst");
                const ChartNode* stop = list ? list->drawingChild("gs") : nullptr;
                if (auto rgb = stop ? colorOf(*stop) : std::nullopt)
                    color = Color::fromRgb(*rgb);
                note("a gradient in a chart was filled with its first colour");
            } else if (f.local == "pattFill") {
                const ChartNode* fg = f.drawingChild("fgClr");
                if (auto rgb = fg ? colorOf(*fg) : std::nullopt)
                    color = Color::fromRgb(*rgb);
                note("a pattern in a chart was filled with its colour");
            } else if (f.local == "blipFill") {
                note("a picture filling part of a chart was left out");
            }
        }
    }

    ChartLook look(const ChartNode& spPr)
    {
        ChartLook l;
        fillOf(spPr, l.fill, l.noFill);
        if (const ChartNode* ln = spPr.drawingChild("ln")) {
            fillOf(*ln, l.line, l.noLine);
            const double w = number(ln->attr("w"), -1);
            if (w >= 0)
                l.lineWidthPt = std::min(w / 12700.0, 100.0);
            if (const ChartNode* dash = ln->drawingChild("prstDash")) {
                const std::string_view d = dash->attr("val");
                static constexpr std::pair<std::string_view, ChartDash> kDashes[] = {
                    {"solid", ChartDash::Solid},     {"", ChartDash::Solid},
                    {"dot", ChartDash::Dot},         {"sysDot", ChartDash::Dot},
                    {"dash", ChartDash::Dash},       {"sysDash", ChartDash::Dash},
                    {"dashDot", ChartDash::DashDot}, {"sysDashDot", ChartDash::DashDot},
                    {"lgDash", ChartDash::LongDash},
                };
                l.dash = lookUp(kDashes, d, ChartDash::LongDashDot);
            }
        }
        return l;
    }

    ChartLook lookOf(const ChartNode& holder)
    {
        const ChartNode* pr = holder.child("spPr");
        return pr ? look(*pr) : ChartLook{};
    }

    // ---- texts and data ----

    // The place a c:layout fixes, when it gives one from the chart's edges; a place relative to
    // the element's own (factor mode) is left to the reader's layout.
    static ChartPlace place(const ChartNode& holder)
    {
        ChartPlace out;
        const ChartNode* layout = holder.child("layout");
        const ChartNode* manual = layout ? layout->child("manualLayout") : nullptr;
        if (!manual || manual->childVal("xMode") != "edge" || manual->childVal("yMode") != "edge")
            return out;
        const auto fraction = [&](std::string_view name) { return std::clamp(number(manual->childVal(name), -1), -1.0, 1.0); };
        out.x = fraction("x");
        out.y = fraction("y");
        if (out.x < 0 || out.y < 0)
            return out;
        double w = fraction("w"), h = fraction("h");
        if (manual->childVal("wMode") == "edge")
            w = w - out.x;
        if (manual->childVal("hMode") == "edge")
            h = h - out.y;
        out.width = w > 0 && out.x + w <= 1.0001 ? w : 0;
        out.height = h > 0 && out.y + h <= 1.0001 ? h : 0;
        out.inner = manual->childVal("layoutTarget") == "inner";
        out.set = true;
        return out;
    }

    ChartTitle title(const ChartNode& t)
    {
        ChartTitle out;
        out.present = true;
        out.place = place(t);
        const ChartNode* tx = t.child("tx");
        if (tx) {
            if (const ChartNode* ref = tx->child("strRef")) {
                ChartData d = data(*ref);
                out.ref = d.ref;
                std::string text;
                for (const std::string& s : d.texts)
                    text += s;
                out.runs.push_back(textRun(std::move(text)));
            } else if (const ChartNode* rich = tx->child("rich")) {
                richText(*rich, out);
            }
        }
        return out;
    }

    void richText(const ChartNode& rich, ChartTitle& out)
    {
        if (const ChartNode* body = rich.drawingChild("bodyPr")) {
            if (!body->attr("rot").empty()) {
                out.rotationDeg = number(body->attr("rot"), 0) / 60000.0;
                out.hasRotation = true;
            }
        }
        bool first = true;
        for (const ChartNode& p : rich.children) {
            if (!p.is(Ns::Drawing, "p"))
                continue;
            if (!first)
                out.runs.push_back(textRun("\n"));
            first = false;
            ChartTextRun paragraphDefaults;
            if (const ChartNode* ppr = p.drawingChild("pPr")) {
                if (const ChartNode* def = ppr->drawingChild("defRPr"))
                    paragraphDefaults = runProperties(*def, paragraphDefaults);
            }
            for (const ChartNode& r : p.children) {
                if (!r.is(Ns::Drawing, "r") && !r.is(Ns::Drawing, "fld"))
                    continue;
                ChartTextRun run = paragraphDefaults;
                if (const ChartNode* rpr = r.drawingChild("rPr"))
                    run = runProperties(*rpr, run);
                if (const ChartNode* t = r.drawingChild("t"))
                    run.text = t->text;
                out.runs.push_back(std::move(run));
            }
        }
    }

    ChartTextRun runProperties(const ChartNode& rpr, ChartTextRun run)
    {
        const ChartTextLook l = textLook(rpr);
        if (l.sizePt > 0)
            run.sizePt = l.sizePt;
        run.bold = l.bold.value_or(run.bold);
        run.italic = l.italic.value_or(run.italic);
        if (l.color.set)
            run.color = l.color;
        return run;
    }

    // The look an a:rPr or a:defRPr gives its text.
    ChartTextLook textLook(const ChartNode& rpr)
    {
        ChartTextLook out;
        const double sz = number(rpr.attr("sz"), 0);
        if (sz > 0)
            out.sizePt = std::clamp(sz / 100.0, 1.0, 400.0);
        if (!rpr.attr("b").empty())
            out.bold = parseBool(rpr.attr("b"), false);
        if (!rpr.attr("i").empty())
            out.italic = parseBool(rpr.attr("i"), false);
        if (const ChartNode* fill = rpr.drawingChild("solidFill")) {
            if (auto rgb = colorOf(*fill))
                out.color = Color::fromRgb(*rgb);
        }
        return out;
    }

    // The look of the text of an element (c:txPr's first paragraph's defaults) and the rotation
    // its body gives, in degrees clockwise.
    ChartTextLook textLookOf(const ChartNode& holder, std::optional<double>* rotation = nullptr)
    {
        const ChartNode* tx = holder.child("txPr");
        if (!tx)
            return {};
        if (const ChartNode* body = tx->drawingChild("bodyPr"); body && rotation) {
            double rot = 0;
            if (parseDouble(body->attr("rot"), rot) && std::isfinite(rot) && std::abs(rot) <= 21600000.0)
                *rotation = rot / 60000.0;
        }
        const ChartNode* p = tx->drawingChild("p");
        const ChartNode* ppr = p ? p->drawingChild("pPr") : nullptr;
        const ChartNode* def = ppr ? ppr->drawingChild("defRPr") : nullptr;
        return def ? textLook(*def) : ChartTextLook{};
    }

    // The cached points of a c:numCache, c:strCache, c:numLit or c:strLit (or a level of a
    // multi-level cache).
    static void cache(const ChartNode& node, ChartData& out)
    {
        if (const ChartNode* fc = node.child("formatCode"))
            out.formatCode = fc->text;
        double count = number(node.childVal("ptCount"), 0);
        uint32_t declared = count > 0 && count < 1e9 ? static_cast<uint32_t>(count) : 0;
        std::vector<std::pair<uint32_t, const ChartNode*>> points;
        uint32_t end = 0;
        for (const ChartNode& pt : node.children) {
            if (!pt.is(Ns::Chart, "pt"))
                continue;
            uint32_t idx = 0;
            if (!parseUint(pt.attr("idx"), idx) || idx >= 1000000)
                continue;
            points.emplace_back(idx, &pt);
            end = std::max(end, idx + 1);
        }
        // A declared count past the points given is kept only within bounds.
        end = std::max(end, std::min(declared, end + 100000u));
        out.pointCount = end;
        if (out.isText)
            out.texts.assign(end, std::string());
        else
            out.numbers.assign(end, std::numeric_limits<double>::quiet_NaN());
        for (const auto& [idx, pt] : points) {
            const ChartNode* v = pt->child("v");
            if (!v)
                continue;
            if (out.isText) {
                out.texts[idx] = v->text;
            } else {
                double d = 0;
                if (parseDouble(v->text, d))
                    out.numbers[idx] = d;
            }
        }
    }

    // A data source (c:tx, c:cat, c:val, c:xVal, c:yVal, c:bubbleSize, or a reference itself).
    ChartData data(const ChartNode& node)
    {
        ChartData out;
        if (node.is(Ns::Chart, "strRef") || node.is(Ns::Chart, "numRef") || node.is(Ns::Chart, "multiLvlStrRef")) {
            if (const ChartNode* f = node.child("f"))
                out.ref = f->text;
            out.isText = !node.is(Ns::Chart, "numRef");
            if (const ChartNode* c = node.child("numCache"))
                cache(*c, out);
            else if (const ChartNode* s = node.child("strCache"))
                cache(*s, out);
            else if (const ChartNode* m = node.child("multiLvlStrCache")) {
                // The innermost level, the one next to the data, names the points.
                if (const ChartNode* lvl = m->child("lvl"))
                    cache(*lvl, out);
            }
            return out;
        }
        if (node.is(Ns::Chart, "numLit") || node.is(Ns::Chart, "strLit")) {
            out.isText = node.is(Ns::Chart, "strLit");
            cache(node, out);
            return out;
        }
        if (node.is(Ns::Chart, "v")) {
            out.isText = true;
            out.texts.push_back(node.text);
            out.pointCount = 1;
            return out;
        }
        for (const ChartNode& c : node.children) {
            if (c.ns == Ns::Chart && (c.local == "strRef" || c.local == "numRef" || c.local == "multiLvlStrRef"
                                      || c.local == "numLit" || c.local == "strLit" || c.local == "v"))
                return data(c);
        }
        return out;
    }

    // ---- series ----

    ChartMarker marker(const ChartNode& m)
    {
        ChartMarker out;
        const std::string_view s = m.childVal("symbol");
        static constexpr std::pair<std::string_view, MarkerSymbol> kSymbols[] = {
            {"none", MarkerSymbol::None},     {"square", MarkerSymbol::Square}, {"diamond", MarkerSymbol::Diamond},
            {"triangle", MarkerSymbol::Triangle}, {"x", MarkerSymbol::X},   {"star", MarkerSymbol::Star},
            {"dot", MarkerSymbol::Dot},       {"dash", MarkerSymbol::Dash},     {"circle", MarkerSymbol::Circle},
            {"plus", MarkerSymbol::Plus},     {"picture", MarkerSymbol::Picture}, {"auto", MarkerSymbol::Automatic},
        };
        out.symbol = lookUp(kSymbols, s, MarkerSymbol::Automatic);
        out.size = std::clamp(number(m.childVal("size"), 0), 0.0, 72.0);
        out.look = lookOf(m);
        return out;
    }

    ChartDataLabels labels(const ChartNode& d)
    {
        ChartDataLabels out;
        if (flag(d.child("delete"), false))
            return out;
        out.text = textLookOf(d);
        out.value = flag(d.child("showVal"), false);
        out.percent = flag(d.child("showPercent"), false);
        out.category = flag(d.child("showCatName"), false);
        out.seriesName = flag(d.child("showSerName"), false);
        out.legendKey = flag(d.child("showLegendKey"), false);
        out.present = out.value || out.percent || out.category || out.seriesName;
        const std::string_view pos = d.childVal("dLblPos");
        static constexpr std::pair<std::string_view, LabelPosition> kPositions[] = {
            {"ctr", LabelPosition::Center},   {"inEnd", LabelPosition::InsideEnd}, {"inBase", LabelPosition::InsideBase},
            {"outEnd", LabelPosition::OutsideEnd}, {"l", LabelPosition::Left},  {"r", LabelPosition::Right},
            {"t", LabelPosition::Above},      {"b", LabelPosition::Below},       {"bestFit", LabelPosition::BestFit},
        };
        out.position = lookUp(kPositions, pos, LabelPosition::Automatic);
        if (const ChartNode* f = d.child("numFmt")) {
            if (!parseBool(f->attr("sourceLinked"), false))
                out.formatCode = std::string(f->attr("formatCode"));
        }
        return out;
    }

    ChartTrendline trendline(const ChartNode& t)
    {
        ChartTrendline out;
        const std::string_view kind = t.childVal("trendlineType");
        static constexpr std::pair<std::string_view, TrendlineKind> kKinds[] = {
            {"exp", TrendlineKind::Exponential}, {"log", TrendlineKind::Logarithmic},
            {"poly", TrendlineKind::Polynomial}, {"power", TrendlineKind::Power},
            {"movingAvg", TrendlineKind::MovingAverage},
        };
        out.kind = lookUp(kKinds, kind, TrendlineKind::Linear);
        if (const ChartNode* n = t.child("name"))
            out.name = n->text;
        out.order = static_cast<uint32_t>(std::clamp(number(t.childVal("order"), 2), 2.0, 6.0));
        out.period = static_cast<uint32_t>(std::clamp(number(t.childVal("period"), 2), 2.0, 255.0));
        out.forward = std::max(0.0, number(t.childVal("forward"), 0));
        out.backward = std::max(0.0, number(t.childVal("backward"), 0));
        out.intercept = optionalNumber(t.child("intercept"));
        out.showEquation = flag(t.child("dispEq"), false);
        out.showRSquared = flag(t.child("dispRSqr"), false);
        out.look = lookOf(t);
        return out;
    }

    ChartErrorBars errorBars(const ChartNode& e)
    {
        ChartErrorBars out;
        out.yDirection = e.childVal("errDir") != "x";
        const std::string_view type = e.childVal("errBarType");
        out.plus = type != "minus";
        out.minus = type != "plus";
        out.noEndCap = flag(e.child("noEndCap"), false);
        const std::string_view v = e.childVal("errValType");
        static constexpr std::pair<std::string_view, ErrorBarKind> kKinds[] = {
            {"percentage", ErrorBarKind::Percentage}, {"stdDev", ErrorBarKind::StandardDeviation},
            {"stdErr", ErrorBarKind::StandardError},  {"cust", ErrorBarKind::Custom},
        };
        out.kind = lookUp(kKinds, v, ErrorBarKind::FixedValue);
        out.value = number(e.childVal("val"), 0);
        if (const ChartNode* p = e.child("plus"))
            out.plusData = data(*p);
        if (const ChartNode* m = e.child("minus"))
            out.minusData = data(*m);
        out.look = lookOf(e);
        return out;
    }

    ChartSeries series(const ChartNode& s, const ChartGroup& group, const ChartDataLabels& groupLabels)
    {
        ChartSeries out;
        out.index = static_cast<uint32_t>(std::clamp(number(s.childVal("idx"), 0), 0.0, 65535.0));
        out.order = static_cast<uint32_t>(std::clamp(number(s.childVal("order"), out.index), 0.0, 65535.0));
        if (const ChartNode* tx = s.child("tx"))
            out.name = data(*tx);
        const bool xy = group.kind == ChartKind::Scatter || group.kind == ChartKind::Bubble;
        if (const ChartNode* cat = s.child(xy ? "xVal" : "cat"))
            out.categories = data(*cat);
        if (const ChartNode* val = s.child(xy ? "yVal" : "val"))
            out.values = data(*val);
        if (const ChartNode* size = s.child("bubbleSize"))
            out.bubbleSizes = data(*size);
        out.look = lookOf(s);
        if (const ChartNode* m = s.child("marker")) {
            out.hasMarker = true;
            out.marker = marker(*m);
        }
        out.smooth = flag(s.child("smooth"), false);
        out.explosion = static_cast<uint32_t>(std::clamp(number(s.childVal("explosion"), 0), 0.0, 400.0));
        out.invertIfNegative = flag(s.child("invertIfNegative"), false);
        out.labels = groupLabels;
        if (const ChartNode* d = s.child("dLbls")) {
            out.labels = labels(*d);
            out.labels.text = out.labels.text.over(groupLabels.text);
        }
        for (const ChartNode& c : s.children) {
            if (c.is(Ns::Chart, "dPt")) {
                ChartPoint p;
                uint32_t idx = 0;
                if (!parseUint(c.childVal("idx"), idx) || idx >= 1000000)
                    continue;
                p.index = idx;
                p.look = lookOf(c);
                p.explosion = static_cast<uint32_t>(std::clamp(number(c.childVal("explosion"), 0), 0.0, 400.0));
                if (const ChartNode* m = c.child("marker")) {
                    p.hasMarker = true;
                    p.marker = marker(*m);
                }
                out.points.push_back(std::move(p));
            } else if (c.is(Ns::Chart, "trendline")) {
                out.trendlines.push_back(trendline(c));
            } else if (c.is(Ns::Chart, "errBars")) {
                out.errorBars.push_back(errorBars(c));
            }
        }
        std::sort(out.points.begin(), out.points.end(),
                  [](const ChartPoint& a, const ChartPoint& b) { return a.index < b.index; });
        return out;
    }

    // ---- groups and axes ----

    struct GroupKind {
        std::string_view element;
        ChartKind kind;
        bool threeD;
    };
    static constexpr GroupKind kGroups[] = {
        {"barChart", ChartKind::Bar, false},         {"bar3DChart", ChartKind::Bar, true},
        {"lineChart", ChartKind::Line, false},       {"line3DChart", ChartKind::Line, true},
        {"areaChart", ChartKind::Area, false},       {"area3DChart", ChartKind::Area, true},
        {"pieChart", ChartKind::Pie, false},         {"pie3DChart", ChartKind::Pie, true},
        {"doughnutChart", ChartKind::Doughnut, false}, {"ofPieChart", ChartKind::OfPie, false},
        {"scatterChart", ChartKind::Scatter, false}, {"radarChart", ChartKind::Radar, false},
        {"bubbleChart", ChartKind::Bubble, false},   {"stockChart", ChartKind::Stock, false},
        {"surfaceChart", ChartKind::Surface, false}, {"surface3DChart", ChartKind::Surface, true},
    };

    void plotArea(const ChartNode& p, Chart& chart)
    {
        chart.plotArea = lookOf(p);
        chart.plotPlace = place(p);
        if (chart.plotPlace.width <= 0 || chart.plotPlace.height <= 0)
            chart.plotPlace = ChartPlace(); // a plot area's place needs its size
        size_t seriesCount = 0;
        for (const ChartNode& c : p.children) {
            if (c.ns != Ns::Chart)
                continue;
            const GroupKind* kind = nullptr;
            for (const GroupKind& k : kGroups) {
                if (k.element == c.local)
                    kind = &k;
            }
            if (kind) {
                chart.groups.push_back(group(c, *kind, seriesCount));
            } else if (c.local == "catAx" || c.local == "valAx" || c.local == "dateAx" || c.local == "serAx") {
                chart.axes.push_back(axis(c));
            } else if (c.local == "dTable") {
                note("a chart's data table was left out");
            }
        }
        if (clampedSeries)
            note("series past the first " + std::to_string(kMaxSeries) + " of a chart were left out");
    }

    ChartGroup group(const ChartNode& g, const GroupKind& kind, size_t& seriesCount)
    {
        ChartGroup out;
        out.kind = kind.kind;
        out.threeD = kind.threeD;
        out.horizontal = g.childVal("barDir") == "bar";
        const std::string_view grouping = g.childVal("grouping");
        static constexpr std::pair<std::string_view, ChartGrouping> kGroupings[] = {
            {"stacked", ChartGrouping::Stacked}, {"percentStacked", ChartGrouping::Percent},
            {"standard", ChartGrouping::Standard},
        };
        out.grouping = lookUp(kGroupings, grouping, ChartGrouping::Clustered);
        out.varyColors = flag(g.child("varyColors"), false);
        out.showMarkers = flag(g.child("marker"), kind.kind == ChartKind::Line);
        const std::string_view scatter = g.childVal("scatterStyle");
        static constexpr std::pair<std::string_view, ScatterStyle> kScatterStyles[] = {
            {"lineMarker", ScatterStyle::LineMarker},     {"line", ScatterStyle::Line},
            {"smoothMarker", ScatterStyle::SmoothMarker}, {"smooth", ScatterStyle::Smooth},
            {"none", ScatterStyle::None},
        };
        out.scatterStyle = lookUp(kScatterStyles, scatter, ScatterStyle::Marker);
        const std::string_view radar = g.childVal("radarStyle");
        out.radarStyle = radar == "filled" ? RadarStyle::Filled : radar == "standard" ? RadarStyle::Standard
                                                                                      : RadarStyle::Marker;
        out.holeSizePercent = static_cast<uint32_t>(std::clamp(number(g.childVal("holeSize"), 50), 1.0, 90.0));
        out.firstSliceAngle = static_cast<uint32_t>(std::clamp(number(g.childVal("firstSliceAng"), 0), 0.0, 360.0));
        out.gapWidth = static_cast<uint32_t>(std::clamp(number(g.childVal("gapWidth"), 150), 0.0, 500.0));
        out.overlap = static_cast<int32_t>(std::clamp(number(g.childVal("overlap"), 0), -100.0, 100.0));
        out.bubbleScale = static_cast<uint32_t>(std::clamp(number(g.childVal("bubbleScale"), 100), 0.0, 300.0));
        out.highLowLines = g.child("hiLowLines") != nullptr;
        out.upDownBars = g.child("upDownBars") != nullptr;
        out.dropLines = g.child("dropLines") != nullptr;
        if (kind.kind == ChartKind::OfPie)
            note("a pie-of-pie chart was kept as a plain pie chart");
        if (kind.kind == ChartKind::Surface)
            note("a surface chart was kept as a 3-D area chart");
        ChartDataLabels groupLabels;
        if (const ChartNode* d = g.child("dLbls"))
            groupLabels = labels(*d);
        for (const ChartNode& c : g.children) {
            if (c.is(Ns::Chart, "ser")) {
                if (seriesCount >= kMaxSeries) {
                    clampedSeries = true;
                    continue;
                }
                ++seriesCount;
                out.series.push_back(series(c, out, groupLabels));
            } else if (c.is(Ns::Chart, "axId")) {
                uint32_t id = 0;
                if (parseUint(c.attr("val"), id))
                    out.axisIds.push_back(id);
            }
        }
        std::stable_sort(out.series.begin(), out.series.end(),
                         [](const ChartSeries& a, const ChartSeries& b) { return a.order < b.order; });
        return out;
    }

    ChartAxis axis(const ChartNode& a)
    {
        ChartAxis out;
        static constexpr std::pair<std::string_view, AxisKind> kKinds[] = {
            {"catAx", AxisKind::Category}, {"dateAx", AxisKind::Date}, {"serAx", AxisKind::Series},
        };
        out.kind = lookUp(kKinds, a.local, AxisKind::Value);
        parseUint(a.childVal("axId"), out.id);
        parseUint(a.childVal("crossAx"), out.crossAxis);
        if (const ChartNode* s = a.child("scaling")) {
            out.reversed = s->childVal("orientation") == "maxMin";
            const double base = number(s->childVal("logBase"), 0);
            out.logBase = base >= 2 && base <= 1000 ? base : 0;
            out.min = optionalNumber(s->child("min"));
            out.max = optionalNumber(s->child("max"));
        }
        out.deleted = flag(a.child("delete"), false);
        const std::string_view pos = a.childVal("axPos");
        static constexpr std::pair<std::string_view, AxisPosition> kPositions[] = {
            {"b", AxisPosition::Bottom}, {"t", AxisPosition::Top}, {"r", AxisPosition::Right},
        };
        out.position = lookUp(kPositions, pos, AxisPosition::Left);
        if (const ChartNode* g = a.child("majorGridlines")) {
            out.majorGrid = true;
            out.majorGridLook = lookOf(*g);
        }
        if (const ChartNode* g = a.child("minorGridlines")) {
            out.minorGrid = true;
            out.minorGridLook = lookOf(*g);
        }
        if (const ChartNode* t = a.child("title"))
            out.title = title(*t);
        if (const ChartNode* f = a.child("numFmt")) {
            out.formatCode = std::string(f->attr("formatCode"));
            out.formatLinked = parseBool(f->attr("sourceLinked"), false);
        }
        const std::string_view crosses = a.childVal("crosses");
        out.crosses = crosses == "min" ? AxisCrossing::Min : crosses == "max" ? AxisCrossing::Max : AxisCrossing::AutoZero;
        if (auto at = optionalNumber(a.child("crossesAt"))) {
            out.crosses = AxisCrossing::Value;
            out.crossesAt = *at;
        }
        out.crossBetween = a.childVal("crossBetween") != "midCat";
        out.majorUnit = optionalNumber(a.child("majorUnit"));
        out.minorUnit = optionalNumber(a.child("minorUnit"));
        if (out.majorUnit && *out.majorUnit <= 0)
            out.majorUnit.reset();
        if (out.minorUnit && *out.minorUnit <= 0)
            out.minorUnit.reset();
        out.look = lookOf(a);
        out.labelText = textLookOf(a, &out.labelRotationDeg);
        return out;
    }

    Workbook& m_book;
    const ThemeColors& m_theme;
    std::string m_where;
};

// The theme of the workbook the package holds, or Office's default one.
ThemeColors workbookTheme(OpcPackage& package)
{
    try {
        const Relationships packageRels = package.relationships("");
        const Relationship* doc = packageRels.firstOfKind("officeDocument");
        if (!doc || doc->external || doc->part.empty())
            return {};
        const Relationships bookRels = package.relationships(doc->part);
        const Relationship* theme = bookRels.firstOfKind("theme");
        if (!theme || theme->external || theme->part.empty())
            return {};
        return readTheme(package, theme->part);
    } catch (const ReadError&) {
        return {};
    }
}

} // namespace

namespace {

// The chart of a part's tree, into book.
std::optional<uint32_t> chartOfTree(const ChartTree& tree, const ThemeColors& theme, Workbook& book,
                                    const std::string& where)
{
    if (!tree.root.is(Ns::Chart, "chartSpace")) {
        book.notes.push_back({"a chart of a kind this program does not read was left out", where});
        return std::nullopt;
    }
    ChartReader reader(book, theme, where);
    Chart chart = reader.read(tree.root);
    if (tree.pointsClamped)
        book.notes.push_back({"the chart's stored values were cut short; it shows the sheet's cells", where});
    book.charts.push_back(std::move(chart));
    return static_cast<uint32_t>(book.charts.size() - 1);
}

} // namespace

std::optional<uint32_t> readChartPart(OpcPackage& package, const std::string& part, Workbook& book,
                                      const std::string& where)
{
    const std::string stored = package.findPart(part);
    if (stored.empty()) {
        book.notes.push_back({"a chart was left out: its part " + part + " is missing", where});
        return std::nullopt;
    }
    ChartTree tree;
    try {
        auto stream = package.zip().open(stored);
        tree = readChartTree(*stream);
    } catch (const ReadError& e) {
        book.notes.push_back({"a chart was left out: " + std::string(e.what()), where});
        return std::nullopt;
    }
    return chartOfTree(tree, workbookTheme(package), book, where);
}

std::optional<uint32_t> readChartXml(std::string_view xml, const ThemeColors& theme, Workbook& book,
                                     const std::string& where)
{
    ChartTree tree;
    try {
        tree = readChartTreeText(xml, "chart");
    } catch (const ReadError& e) {
        book.notes.push_back({"a chart was left out: " + std::string(e.what()), where});
        return std::nullopt;
    }
    return chartOfTree(tree, theme, book, where);
}

} // namespace cw::excel
