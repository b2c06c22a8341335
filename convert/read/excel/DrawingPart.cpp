#include "convert/read/excel/DrawingPart.h"

#include "convert/read/base/ReadError.h"
#include "convert/read/excel/ChartPart.h"
#include "convert/read/excel/DrawingColors.h"
#include "convert/read/excel/DrawingGrid.h"
#include "convert/read/excel/PictureLimits.h"
#include "convert/read/excel/XmlValues.h"
#include "convert/read/package/OpcPackage.h"
#include "convert/read/package/XmlStream.h"
#include "core/base/AsciiCase.h"

#include <algorithm>
#include <exception>

namespace cw::excel {

namespace {

// Far above what a real drawing holds; past them objects are left out.
constexpr size_t kMaxObjects = 10000;
constexpr size_t kMaxDepth = 32;             // groups inside groups
constexpr size_t kMaxTextBytes = 1 << 20;    // a shape's text
// Lengths beyond a sheet's size (16,384 columns of 255 characters) are damage.
constexpr int64_t kMaxLength = int64_t(1) << 38;

int64_t clampLength(int64_t v, bool allowNegative)
{
    return std::clamp<int64_t>(v, allowNegative ? -kMaxLength : 0, kMaxLength);
}

int64_t lengthAttr(const xml::StartTag& tag, std::string_view name, bool allowNegative = false)
{
    int64_t v = 0;
    if (auto a = tag.attr(name); a && parseInt(*a, v))
        return clampLength(v, allowNegative);
    return 0;
}

LineEnd lineEndOf(std::string_view type)
{
    if (type == "arrow")
        return LineEnd::Arrow;
    if (type == "triangle")
        return LineEnd::Triangle;
    if (type == "stealth")
        return LineEnd::Stealth;
    if (type == "diamond")
        return LineEnd::Diamond;
    if (type == "oval")
        return LineEnd::Oval;
    return LineEnd::None;
}

LineDash dashOf(std::string_view val)
{
    if (val == "dot" || val == "sysDot")
        return LineDash::Dot;
    if (val == "dash" || val == "sysDash")
        return LineDash::Dash;
    if (val == "lgDash")
        return LineDash::LongDash;
    if (val == "dashDot" || val == "lgDashDot" || val == "lgDashDotDot" || val == "sysDashDot" || val == "sysDashDotDot")
        return LineDash::DashDot;
    return LineDash::Solid;
}

std::string extensionOf(const std::string& part)
{
    const size_t dot = part.rfind('.');
    const size_t slash = part.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string ext = lowerAscii(std::string_view(part).substr(dot + 1));
    if (ext == "jpg" || ext == "jpe")
        ext = "jpeg";
    if (ext == "tif")
        ext = "tiff";
    return ext;
}

class DrawingHandler final : public xml::Handler {
public:
    DrawingHandler(DrawingSources& sources, std::string part, const Relationships& rels, std::string where)
        : m_sources(sources), m_part(std::move(part)), m_rels(rels), m_where(std::move(where))
    {
    }

    std::vector<DrawingObject> objects;
    size_t dropped = 0;       // objects past the limits
    size_t controls = 0;      // form controls and embedded objects, left out

    xml::Want startElement(const xml::StartTag& tag) override
    {
        m_path.emplace_back(tag.local);
        const std::string_view l = tag.local;
        const std::string_view parent = m_path.size() >= 2 ? std::string_view(m_path[m_path.size() - 2]) : "";
        if (tag.ns == xml::Ns::SheetDrawing) {
            if (tag.depth == 1)
                return l == "wsDr" ? xml::Want::Children : xml::Want::Skip;
            if (l == "twoCellAnchor" || l == "oneCellAnchor" || l == "absoluteAnchor") {
                startAnchor(tag);
                return xml::Want::Children;
            }
            if (l == "from" || l == "to") {
                m_point = l == "from" ? &m_anchor.from : &m_anchor.to;
                return xml::Want::Children;
            }
            if (l == "col" || l == "row" || l == "colOff" || l == "rowOff")
                return m_point ? xml::Want::Text : xml::Want::Skip;
            if (l == "pos" && m_inAnchor && m_stack.empty()) {
                m_anchor.x = lengthAttr(tag, "x", true);
                m_anchor.y = lengthAttr(tag, "y", true);
                return xml::Want::Skip;
            }
            if (l == "ext" && m_inAnchor && m_stack.empty()) {
                m_anchor.cx = lengthAttr(tag, "cx");
                m_anchor.cy = lengthAttr(tag, "cy");
                return xml::Want::Skip;
            }
            if (l == "pic" || l == "sp" || l == "cxnSp" || l == "grpSp" || l == "graphicFrame")
                return startObject(tag);
            if (l == "contentPart") {
                ++controls;
                return xml::Want::Skip;
            }
            if (l == "cNvPr" && !m_stack.empty()) {
                DrawingObject& o = m_stack.back();
                uint32_t id = 0;
                if (auto v = tag.attr("id"); v && parseUint(*v, id))
                    o.id = id;
                o.name = std::string(tag.attr("name").value_or(""));
                if (auto d = tag.attr("descr"))
                    appendDecoded(o.description, *d);
                o.hidden = parseBool(tag.attr("hidden").value_or("0"), false);
                return xml::Want::Skip;
            }
            if (l == "cNvSpPr" && !m_stack.empty()) {
                m_stack.back().textBox = parseBool(tag.attr("txBox").value_or("0"), false);
                return xml::Want::Skip;
            }
            if (l == "spPr" || l == "grpSpPr" || l == "xfrm" || l == "blipFill" || l == "txBody" || l == "style"
                || l == "nvSpPr" || l == "nvPicPr" || l == "nvGrpSpPr" || l == "nvCxnSpPr" || l == "nvGraphicFramePr")
                return m_stack.empty() ? xml::Want::Skip : xml::Want::Children;
            return xml::Want::Skip;
        }
        if (m_stack.empty())
            return tag.ns == xml::Ns::MarkupCompat ? xml::Want::Children : xml::Want::Skip;
        if (tag.ns == xml::Ns::Drawing)
            return drawingElement(tag, parent);
        if (l == "svgBlip" && parent == "ext") {
            m_svgRel = std::string(tag.attr(xml::Ns::OfficeRels, "embed").value_or(""));
            return xml::Want::Skip;
        }
        if (l == "chart" && parent == "graphicData") {
            m_stack.back().kind = DrawingObject::Kind::Chart;
            m_chartRel = std::string(tag.attr(xml::Ns::OfficeRels, "id").value_or(""));
            return xml::Want::Skip;
        }
        return tag.ns == xml::Ns::MarkupCompat ? xml::Want::Children : xml::Want::Skip;
    }

    void endElement(const xml::EndTag& tag) override
    {
        const std::string_view l = tag.local;
        if (tag.ns == xml::Ns::SheetDrawing) {
            if (m_point && (l == "col" || l == "row" || l == "colOff" || l == "rowOff"))
                pointValue(l, tag.text);
            else if (l == "from" || l == "to")
                m_point = nullptr;
            else if (l == "pic" || l == "sp" || l == "cxnSp" || l == "grpSp" || l == "graphicFrame")
                endObject();
            else if (l == "twoCellAnchor" || l == "oneCellAnchor" || l == "absoluteAnchor")
                m_inAnchor = false;
        } else if (tag.ns == xml::Ns::Drawing && !m_stack.empty()) {
            drawingEnd(tag);
        }
        if (!m_path.empty())
            m_path.pop_back();
    }

private:
    void startAnchor(const xml::StartTag& tag)
    {
        m_anchor = DrawingAnchor();
        m_inAnchor = true;
        m_stack.clear();
        if (tag.local == "oneCellAnchor") {
            m_anchor.kind = AnchorKind::OneCell;
        } else if (tag.local == "absoluteAnchor") {
            m_anchor.kind = AnchorKind::Absolute;
        } else {
            const std::string_view editAs = tag.attr("editAs").value_or("twoCell");
            m_anchor.resizeWithCells = editAs == "twoCell";
            m_anchor.moveWithCells = editAs != "absolute";
        }
    }

    void pointValue(std::string_view which, std::string_view text)
    {
        int64_t v = 0;
        if (!parseInt(text, v))
            return;
        if (which == "col")
            m_point->col = static_cast<uint32_t>(std::clamp<int64_t>(v, 0, kMaxColumns - 1));
        else if (which == "row")
            m_point->row = static_cast<uint32_t>(std::clamp<int64_t>(v, 0, kMaxRows - 1));
        else if (which == "colOff")
            m_point->colOffset = clampLength(v, false);
        else
            m_point->rowOffset = clampLength(v, false);
    }

    xml::Want startObject(const xml::StartTag& tag)
    {
        if (!m_inAnchor || m_stack.size() >= kMaxDepth) {
            ++dropped;
            return xml::Want::Skip;
        }
        DrawingObject o;
        const std::string_view l = tag.local;
        o.kind = l == "pic" ? DrawingObject::Kind::Picture
                 : l == "grpSp" ? DrawingObject::Kind::Group
                                : DrawingObject::Kind::Shape;
        o.connector = l == "cxnSp";
        o.geometry = o.connector ? "line" : "rect";
        o.anchor = m_anchor;
        m_isFrame = l == "graphicFrame";
        m_chartRel.clear();
        m_blipRel.clear();
        m_svgRel.clear();
        m_fontColor = Color();
        m_stack.push_back(std::move(o));
        return xml::Want::Children;
    }

    void endObject()
    {
        if (m_stack.empty())
            return;
        DrawingObject o = std::move(m_stack.back());
        m_stack.pop_back();
        bool keep = true;
        if (o.kind == DrawingObject::Kind::Picture)
            keep = resolvePicture(o);
        else if (o.kind == DrawingObject::Kind::Chart)
            keep = resolveChart(o);
        else if (m_isFrame && o.kind == DrawingObject::Kind::Shape) {
            ++controls; // a frame of another kind (an embedded object, a diagram)
            keep = false;
        }
        if (o.kind == DrawingObject::Kind::Group && o.children.empty())
            keep = false;
        m_isFrame = false;
        if (!keep)
            return;
        if (++m_count > kMaxObjects) {
            ++dropped;
            return;
        }
        if (!m_stack.empty())
            m_stack.back().children.push_back(std::move(o));
        else
            objects.push_back(std::move(o));
    }

    bool resolvePicture(DrawingObject& o)
    {
        const std::optional<uint32_t> media = loadMedia(m_blipRel);
        if (!media)
            return false;
        o.media = *media;
        // An SVG picture: its PNG is the stand-in for readers without SVG.
        if (!m_svgRel.empty()) {
            if (const std::optional<uint32_t> vector = loadMedia(m_svgRel))
                o.vectorMedia = *vector;
        }
        return true;
    }

    // The picture a relationship names, read once per workbook.
    std::optional<uint32_t> loadMedia(const std::string& relId)
    {
        const Relationship* r = relId.empty() ? nullptr : m_rels.byId(relId);
        if (!r || r->external || r->part.empty()) {
            noteOnce("a picture whose image is missing was left out");
            return std::nullopt;
        }
        auto found = m_sources.mediaByPart.find(r->part);
        if (found != m_sources.mediaByPart.end())
            return found->second;
        MediaItem item;
        item.extension = extensionOf(r->part);
        try {
            const std::string bytes = m_sources.package.zip().readAll(r->part, kMaxPictureBytes);
            uint64_t pixels = 0;
            if (bytes.empty() || (declaredPixels(bytes, pixels) && pixels > kMaxPicturePixels)) {
                noteOnce("a picture too large or empty to show was left out");
                return std::nullopt;
            }
            item.bytes.assign(bytes.begin(), bytes.end());
        } catch (const ReadError&) {
            noteOnce("a picture that could not be read was left out");
            return std::nullopt;
        }
        const auto index = static_cast<uint32_t>(m_sources.book.media.size());
        m_sources.mediaByPart.emplace(r->part, index);
        m_sources.book.media.push_back(std::move(item));
        return index;
    }

    bool resolveChart(DrawingObject& o)
    {
        const Relationship* r = m_chartRel.empty() ? nullptr : m_rels.byId(m_chartRel);
        if (!r || r->external || r->part.empty()) {
            noteOnce("a chart whose part is missing was left out");
            return false;
        }
        std::optional<uint32_t> index;
        try {
            index = readChartPart(m_sources.package, r->part, m_sources.book, m_where);
        } catch (const ReadError&) {
            noteOnce("a chart that could not be read was left out");
            return false;
        }
        if (!index)
            return false;
        o.chart = *index;
        return true;
    }

    xml::Want drawingElement(const xml::StartTag& tag, std::string_view parent)
    {
        DrawingObject& o = m_stack.back();
        const std::string_view l = tag.local;
        if (l == "extLst" || (l == "ext" && parent == "extLst"))
            return parent == "blip" || l == "ext" ? xml::Want::Children : xml::Want::Skip;
        if (l == "xfrm" || l == "off" || l == "ext" || l == "chOff" || l == "chExt")
            return transform(tag, o);
        if (l == "blip") {
            m_blipRel = std::string(tag.attr(xml::Ns::OfficeRels, "embed").value_or(""));
            return xml::Want::Children; // an SVG picture names its image in an extension: the PNG stands in
        }
        if (l == "srcRect") {
            const auto crop = [&](std::string_view name) {
                int64_t v = 0;
                return tag.attr(name) && parseInt(*tag.attr(name), v) ? static_cast<int32_t>(std::clamp<int64_t>(v, -100000, 100000)) : 0;
            };
            o.cropLeft = crop("l");
            o.cropTop = crop("t");
            o.cropRight = crop("r");
            o.cropBottom = crop("b");
            return xml::Want::Skip;
        }
        if (l == "prstGeom") {
            o.geometry = std::string(tag.attr("prst").value_or("rect"));
            return xml::Want::Skip;
        }
        if (l == "custGeom") {
            o.geometry = "rect";
            return xml::Want::Skip;
        }
        if (l == "noFill") {
            if (parent == "spPr")
                o.fill.kind = ShapeFill::Kind::None;
            else if (parent == "ln")
                o.line.visible = false;
            return xml::Want::Skip;
        }
        if (l == "solidFill") {
            if (parent == "spPr")
                o.fill.kind = ShapeFill::Kind::Solid;
            else if (parent == "ln")
                o.line.visible = true;
            return xml::Want::Children;
        }
        if (l == "gradFill" || l == "pattFill" || l == "blipFill") {
            if (parent == "spPr") {
                o.fill.kind = ShapeFill::Kind::Solid; // shown by its first colour
                m_firstStopOnly = false;
            }
            return l == "blipFill" ? xml::Want::Skip : xml::Want::Children;
        }
        if (l == "gsLst" || l == "gs" || l == "fgClr")
            return xml::Want::Children;
        if (l == "ln" && (parent == "spPr")) {
            o.line.width = std::clamp<int64_t>(lengthAttr(tag, "w"), 0, 20 * 12700 * 10);
            if (!tag.attr("w"))
                o.line.width = 9525;
            return xml::Want::Children;
        }
        if (l == "prstDash" && parent == "ln") {
            o.line.dash = dashOf(tag.attr("val").value_or("solid"));
            return xml::Want::Skip;
        }
        if ((l == "headEnd" || l == "tailEnd") && parent == "ln") {
            (l == "headEnd" ? o.line.head : o.line.tail) = lineEndOf(tag.attr("type").value_or("none"));
            return xml::Want::Skip;
        }
        if (l == "lnRef" || l == "fillRef" || l == "fontRef") {
            int64_t idx = 1;
            if (auto v = tag.attr("idx"))
                parseInt(*v, idx);
            m_styleRefZero = idx == 0;
            return xml::Want::Children;
        }
        if (l == "p" && parent == "txBody") {
            if (m_textBytes < kMaxTextBytes)
                o.text.emplace_back();
            return xml::Want::Children;
        }
        if (l == "pPr" && !o.text.empty()) {
            const std::string_view a = tag.attr("algn").value_or("l");
            o.text.back().align = a == "ctr" ? TextAlign::Center : a == "r" ? TextAlign::End
                                  : (a == "just" || a == "dist") ? TextAlign::Justify : TextAlign::Start;
            return xml::Want::Skip;
        }
        if ((l == "r" || l == "fld") && !o.text.empty()) {
            o.text.back().runs.emplace_back().color = m_fontColor;
            return xml::Want::Children;
        }
        if (l == "br" && !o.text.empty()) {
            o.text.back().runs.emplace_back().text = "\n";
            return xml::Want::Skip;
        }
        if (l == "rPr" && !o.text.empty() && !o.text.back().runs.empty()) {
            ShapeRun& run = o.text.back().runs.back();
            run.bold = parseBool(tag.attr("b").value_or("0"), false);
            run.italic = parseBool(tag.attr("i").value_or("0"), false);
            run.underline = tag.attr("u").value_or("none") != "none";
            int64_t sz = 0;
            if (auto v = tag.attr("sz"); v && parseInt(*v, sz) && sz >= 100 && sz <= 400000)
                run.sizePt = static_cast<double>(sz) / 100.0;
            return xml::Want::Children;
        }
        if (l == "latin" && parent == "rPr" && !o.text.empty() && !o.text.back().runs.empty()) {
            const std::string_view face = tag.attr("typeface").value_or("");
            if (!face.empty() && face[0] != '+')
                o.text.back().runs.back().font = std::string(face);
            return xml::Want::Skip;
        }
        if (l == "t" && parent != "rPr")
            return xml::Want::Text;
        if (m_color.start(l, [&](std::string_view name) { return tag.attr(name); }, m_sources.theme, std::nullopt)) {
            m_inColor = true;
            return xml::Want::Children;
        }
        if (m_inColor) {
            m_color.modify(l, tag.attr("val"));
            return xml::Want::Skip;
        }
        if (l == "bodyPr" && parent == "txBody") {
            textBody(tag, o);
            return xml::Want::Skip;
        }
        if (l == "graphic" || l == "graphicData")
            return xml::Want::Children;
        return xml::Want::Skip;
    }

    // The text's vertical anchor and its insets from the shape's edges.
    static void textBody(const xml::StartTag& tag, DrawingObject& o)
    {
        const std::string_view anchor = tag.attr("anchor").value_or("");
        if (anchor == "t")
            o.textAnchor = TextAnchor::Top;
        else if (anchor == "ctr")
            o.textAnchor = TextAnchor::Middle;
        else if (anchor == "b")
            o.textAnchor = TextAnchor::Bottom;
        const auto inset = [&](std::string_view name, int64_t& into) {
            int64_t v = 0;
            if (auto a = tag.attr(name); a && parseInt(*a, v))
                into = std::clamp<int64_t>(v, 0, 20 * kEmuPerInch);
        };
        inset("lIns", o.insetLeft);
        inset("tIns", o.insetTop);
        inset("rIns", o.insetRight);
        inset("bIns", o.insetBottom);
    }

    xml::Want transform(const xml::StartTag& tag, DrawingObject& o)
    {
        const std::string_view l = tag.local;
        if (l == "xfrm") {
            int64_t rot = 0;
            if (auto v = tag.attr("rot"); v && parseInt(*v, rot))
                o.rotation = static_cast<int32_t>(((rot % 21600000) + 21600000) % 21600000);
            o.flipH = parseBool(tag.attr("flipH").value_or("0"), false);
            o.flipV = parseBool(tag.attr("flipV").value_or("0"), false);
            return xml::Want::Children;
        }
        if (m_path.size() < 2 || m_path[m_path.size() - 2] != "xfrm")
            return xml::Want::Skip;
        if (l == "off") {
            o.frame.x = lengthAttr(tag, "x", true);
            o.frame.y = lengthAttr(tag, "y", true);
        } else if (l == "ext") {
            o.frame.cx = lengthAttr(tag, "cx");
            o.frame.cy = lengthAttr(tag, "cy");
        } else if (l == "chOff") {
            o.childSpace.x = lengthAttr(tag, "x", true);
            o.childSpace.y = lengthAttr(tag, "y", true);
        } else if (l == "chExt") {
            o.childSpace.cx = lengthAttr(tag, "cx");
            o.childSpace.cy = lengthAttr(tag, "cy");
        }
        return xml::Want::Skip;
    }

    void drawingEnd(const xml::EndTag& tag)
    {
        DrawingObject& o = m_stack.back();
        const std::string_view l = tag.local;
        if (l == "t" && !o.text.empty() && !o.text.back().runs.empty() && m_textBytes < kMaxTextBytes) {
            ShapeRun& run = o.text.back().runs.back();
            appendDecoded(run.text, tag.text);
            m_textBytes += tag.text.size();
            return;
        }
        if (m_inColor && (l == "srgbClr" || l == "schemeClr" || l == "sysClr" || l == "prstClr" || l == "scrgbClr")) {
            m_inColor = false;
            applyColor(o, m_color.result());
            return;
        }
    }

    // Puts a colour where its element stands: a fill, a line, a run, or the style's defaults. The
    // colour's own element is last on the path; its owner is the nearest element that takes one.
    void applyColor(DrawingObject& o, Color color)
    {
        if (!color.set)
            return;
        bool gradient = false;
        for (size_t i = m_path.size() - 1; i-- > 0;) {
            const std::string_view e = m_path[i];
            if (e == "gradFill" || e == "pattFill")
                gradient = true;
            if (e == "spPr") {
                if (!gradient || !o.fill.color.set || !m_firstStopOnly)
                    o.fill.color = color;
                if (gradient)
                    m_firstStopOnly = true;
                return;
            }
            if (e == "ln") {
                o.line.color = color;
                return;
            }
            if (e == "rPr" || e == "defRPr" || e == "endParaRPr") {
                if (e == "rPr" && !o.text.empty() && !o.text.back().runs.empty())
                    o.text.back().runs.back().color = color;
                return;
            }
            if (e == "fillRef") {
                if (!m_styleRefZero && !o.fill.color.set)
                    o.fill.color = color;
                return;
            }
            if (e == "lnRef") {
                if (!m_styleRefZero && !o.line.color.set)
                    o.line.color = color;
                return;
            }
            if (e == "fontRef") {
                m_fontColor = color;
                return;
            }
            if (e == "style" || e == "txBody")
                return;
        }
    }

    void noteOnce(const std::string& what)
    {
        for (const Note& n : m_sources.book.notes) {
            if (n.what == what && n.where == m_where)
                return;
        }
        m_sources.book.notes.push_back({what, m_where});
    }

    DrawingSources& m_sources;
    std::string m_part;
    const Relationships& m_rels;
    std::string m_where;
    std::vector<std::string> m_path;
    DrawingAnchor m_anchor;
    bool m_inAnchor = false;
    CellPoint* m_point = nullptr;
    std::vector<DrawingObject> m_stack; // the object being read, inside its groups
    size_t m_count = 0;
    size_t m_textBytes = 0;
    bool m_isFrame = false;
    std::string m_chartRel, m_blipRel, m_svgRel;
    DrawingColor m_color;
    bool m_inColor = false;
    bool m_firstStopOnly = false;
    bool m_styleRefZero = false;
    Color m_fontColor;
};

std::string sheetWhere(const Workbook& book, uint32_t sheetIndex)
{
    return sheetIndex < book.sheets.size() ? "sheet \"" + book.sheets[sheetIndex].name + "\"" : std::string();
}

// Form controls, ActiveX controls and embedded objects are not carried: the sheet's notes say how
// many were left out. A form control has its properties part, or (in older files) only its shape
// in the legacy drawing.
void noteControls(DrawingSources& sources, const Relationships& sheetRels, uint32_t sheetIndex)
{
    size_t forms = sheetRels.allOfKind("ctrlProp").size();
    const size_t activeX = sheetRels.allOfKind("control").size();
    const size_t embedded = sheetRels.allOfKind("oleObject").size() + sheetRels.allOfKind("package").size();
    size_t legacy = 0;
    for (const Relationship* vml : sheetRels.allOfKind("vmlDrawing")) {
        if (vml->external || vml->part.empty())
            continue;
        try {
            const std::string text = sources.package.zip().readAll(vml->part, 16u << 20);
            constexpr std::string_view kType = "ObjectType=\"";
            for (size_t at = text.find(kType); at != std::string::npos; at = text.find(kType, at + 1)) {
                if (std::string_view(text).substr(at + kType.size(), 5) != "Note\"")
                    ++legacy;
            }
        } catch (const ReadError&) {
            // The notes' own reader says what it could not read.
        }
    }
    forms = std::max(forms, legacy);
    const std::string where = sheetWhere(sources.book, sheetIndex);
    const auto note = [&](size_t n, const char* one, const char* many) {
        if (n > 0)
            sources.book.notes.push_back({std::to_string(n) + (n == 1 ? one : many), where});
    };
    note(forms, " form control was left out", " form controls were left out");
    note(activeX, " ActiveX control was left out", " ActiveX controls were left out");
    note(embedded, " embedded object was left out", " embedded objects were left out");
}

} // namespace

void readDrawingPart(DrawingSources& sources, const std::string& part, uint32_t sheetIndex)
{
    Workbook& book = sources.book;
    const std::string where = sheetWhere(book, sheetIndex);
    std::vector<DrawingObject> objects;
    size_t dropped = 0, controls = 0;
    try {
        const Relationships rels = sources.package.relationships(part);
        DrawingHandler handler(sources, part, rels, where);
        auto stream = sources.package.zip().open(part);
        xml::parsePart(*stream, handler);
        objects = std::move(handler.objects);
        dropped = handler.dropped;
        controls = handler.controls;
    } catch (const ReadError&) {
        book.notes.push_back({"the drawing (pictures, shapes and charts) could not be read and was left out", where});
        return;
    }
    if (dropped > 0)
        book.notes.push_back({std::to_string(dropped) + " drawing objects past the limits were left out", where});
    if (controls > 0)
        book.notes.push_back({std::to_string(controls) + " embedded objects or diagrams in the drawing were left out", where});
    if (sheetIndex >= book.sheets.size())
        return;
    Sheet& sheet = book.sheets[sheetIndex];
    const SheetGrid grid(sheet);
    for (DrawingObject& o : objects) {
        unturnAnchor(o, grid);
        sheet.drawings.push_back(std::move(o));
    }
}

void readSheetDrawing(DrawingSources& sources, const Relationships& sheetRels, uint32_t sheetIndex)
{
    const Relationship* r = sheetRels.firstOfKind("drawing");
    if (r && !r->external && !r->part.empty())
        readDrawingPart(sources, r->part, sheetIndex);
    noteControls(sources, sheetRels, sheetIndex);
}

bool addChartSheet(const std::string& name, SheetVisibility visibility, const Relationship* relationship,
                   DrawingSources& sources, const ChartSheetPageReader& readPage)
{
    if (!relationship || relationshipKind(relationship->type) != "chartsheet")
        return false;
    Workbook& book = sources.book;
    Sheet sheet;
    sheet.name = name;
    sheet.visibility = visibility;
    sheet.kind = SheetKind::ChartSheet;
    book.sheets.push_back(std::move(sheet));
    const uint32_t index = static_cast<uint32_t>(book.sheets.size() - 1);
    if (relationship->external || relationship->part.empty())
        return true;
    if (readPage && sources.package.contains(relationship->part)) {
        try {
            readPage(relationship->part, book.sheets[index]);
        } catch (const ReadError&) {
            book.notes.push_back({"the chart sheet's page setup could not be read", sheetWhere(book, index)});
        }
    }
    try {
        readSheetDrawing(sources, sources.package.relationships(relationship->part), index);
    } catch (const ReadError&) {
        book.notes.push_back({"the chart sheet's chart could not be read and was left out", sheetWhere(book, index)});
    }
    return true;
}

} // namespace cw::excel
