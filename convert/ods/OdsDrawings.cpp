/*
 * Plans and writes each sheet's drawing layer. prepare() walks every sheet's objects once: it
 * registers one automatic style per distinct property text, gives each picture and chart a single
 * package entry, and sorts the objects into those anchored in a cell and those left loose. The
 * write methods then read that plan. writeStyles() and writeCommonStyles() emit the styles,
 * writeShapes() emits the loose objects, and anchors() with writeAnchored() emit the cell-anchored
 * objects. Styles are looked up through the addresses of the workbook's objects, paragraphs and
 * runs, so the workbook must stay unchanged between prepare() and the writes.
 */
#include "convert/ods/OdsDrawings.h"

#include "convert/ods/GraphicStyles.h"
#include "convert/ods/ShapeTypes.h"
#include "core/base/Quoting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cw {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The buffer holds '#', six hex digits and the terminator; masking keeps only the low 24 bits, so
// an alpha byte above them never widens the text.
std::string hexColor(const Color& c)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", c.rgb & 0xFFFFFFu);
    return buf;
}

// The rectangle of a group's member on the sheet: its frame in the group's coordinates mapped
// onto the group's rectangle.
PlacedRect memberRect(const DrawingObject& group, const PlacedRect& groupRect, const DrawingObject& member)
{
    // Group members give their frames in the group's child coordinates. Each axis is scaled so the
    // child space fills the group's rectangle. With 200pt width over a cx of 2000000, a member
    // 500000 right of space.x lands 50pt into the group. A zero extent falls back to plain
    // EMU-to-point conversion.
    const ChildFrame& space = group.childSpace;
    const double sx = space.cx > 0 ? groupRect.width / static_cast<double>(space.cx) : 1.0 / kEmuPerPoint;
    const double sy = space.cy > 0 ? groupRect.height / static_cast<double>(space.cy) : 1.0 / kEmuPerPoint;
    PlacedRect r;
    r.x = groupRect.x + static_cast<double>(member.frame.x - space.x) * sx;
    r.y = groupRect.y + static_cast<double>(member.frame.y - space.y) * sy;
    r.width = static_cast<double>(member.frame.cx) * sx;
    r.height = static_cast<double>(member.frame.cy) * sy;
    return r;
}

// The key is also the style's literal attribute text: writeStyles pastes it inside
// style:graphic-properties. Equal keys therefore share one "gr" style.
std::string graphicKey(const DrawingObject& o, const MediaItem* media)
{
    std::string k;
    // Pictures, charts and groups draw no stroke or fill of their own; only a picture with its
    // media adds the clip attributes.
    if (o.kind != DrawingObject::Kind::Shape) {
        k = " draw:stroke=\"none\" draw:fill=\"none\"";
        if (o.kind == DrawingObject::Kind::Picture && media)
            k += pictureClip(o, *media);
        return k;
    }
    // Lines and connectors never get a fill, even when the source gives one.
    const bool lineShape = o.connector || isLinePreset(o.geometry);
    if (!lineShape && o.fill.kind != ShapeFill::Kind::None && o.fill.color.set)
        k += " draw:fill=\"solid\" draw:fill-color=\"" + hexColor(o.fill.color) + "\"";
    else
        k += " draw:fill=\"none\"";
    if (o.line.visible && o.line.color.set) {
        k += o.line.dash == LineDash::Solid ? " draw:stroke=\"solid\"" : " draw:stroke=\"dash\"";
        k += " svg:stroke-color=\"" + hexColor(o.line.color) + "\" svg:stroke-width=\""
             + drawingLength(emuToPoints(o.line.width)) + "\"";
        k += lineStyleAttributes(o.line);
    } else {
        k += " draw:stroke=\"none\"";
    }
    // With no explicit anchor, a text box puts its text at the top and any other shape centres it
    // vertically.
    const TextAnchor anchor = o.textAnchor != TextAnchor::Default ? o.textAnchor
                              : o.textBox                         ? TextAnchor::Top
                                                                  : TextAnchor::Middle;
    k += anchor == TextAnchor::Top      ? " draw:textarea-vertical-align=\"top\""
         : anchor == TextAnchor::Bottom ? " draw:textarea-vertical-align=\"bottom\""
                                        : " draw:textarea-vertical-align=\"middle\"";
    k += " draw:auto-grow-height=\"false\" fo:padding-top=\"" + drawingLength(emuToPoints(o.insetTop)) + "\" fo:padding-bottom=\""
         + drawingLength(emuToPoints(o.insetBottom)) + "\" fo:padding-left=\"" + drawingLength(emuToPoints(o.insetLeft))
         + "\" fo:padding-right=\"" + drawingLength(emuToPoints(o.insetRight)) + "\" fo:wrap-option=\"wrap\"";
    return k;
}

std::string paragraphKey(const ShapeParagraph& p)
{
    // Start, and any value not listed, falls through to "start", so every paragraph style states
    // an alignment.
    switch (p.align) {
    case TextAlign::Center: return " fo:text-align=\"center\"";
    case TextAlign::End: return " fo:text-align=\"end\"";
    case TextAlign::Justify: return " fo:text-align=\"justify\"";
    case TextAlign::Start: break;
    }
    return " fo:text-align=\"start\"";
}

std::string runKey(const ShapeRun& r)
{
    // A run with no properties yields an empty key, which still becomes one shared "T" style with
    // empty text properties.
    std::string k;
    if (!r.font.empty()) {
        std::string quoted;
        appendQuoted(quoted, r.font);
        k += " fo:font-family=\"" + quoted + "\"";
    }
    if (r.sizePt > 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%gpt", r.sizePt);
        k += std::string(" fo:font-size=\"") + buf + "\"";
    }
    if (r.bold)
        k += " fo:font-weight=\"bold\"";
    if (r.italic)
        k += " fo:font-style=\"italic\"";
    if (r.underline)
        k += " style:text-underline-style=\"solid\" style:text-underline-width=\"auto\" style:text-underline-color=\"font-color\"";
    if (r.color.set)
        k += " fo:color=\"" + hexColor(r.color) + "\"";
    return k;
}

} // namespace

// Ids count from 1 within each family in order of first use. Registering g, P, g gives gr1, drP1,
// gr2. The count runs over m_styles right after the new entry is appended, so the new style's id
// is its family's total.
uint32_t OdsDrawings::styleOf(const std::string& key, char family)
{
    auto [it, inserted] = m_styleIds.try_emplace({family, key}, 0);
    if (inserted) {
        m_styles.emplace_back(family, key);
        uint32_t n = 0;
        for (const auto& s : m_styles)
            n += s.first == family ? 1 : 0;
        it->second = n;
    }
    return it->second;
}

void OdsDrawings::prepare(const OdsDocument& document)
{
    // Every document sheet gets a plan, with or without drawings, so plan indexes match the sheet
    // indexes the writers are called with.
    m_sheets.clear();
    m_sheets.resize(document.sheets.size());
    for (size_t i = 0; i < document.sheets.size(); ++i) {
        const OdsSheet& s = document.sheets[i];
        SheetPlan& plan = m_sheets[i];
        plan.name = s.name;
        // A sheet with no workbook, an out-of-range index or no drawings keeps only its name and
        // writes no objects.
        if (!s.book || s.sheetIndex >= s.book->sheets.size() || s.book->sheets[s.sheetIndex].drawings.empty())
            continue;
        plan.book = s.book.get();
        planSheet(plan, s.book->sheets[s.sheetIndex]);
    }
}

// A picture's file in the package, once per picture however many objects show it.
bool OdsDrawings::planPicture(const Workbook& book, uint32_t media)
{
    // Missing or empty media makes the picture unplaceable, and the object that shows it is
    // dropped.
    if (media >= book.media.size() || book.media[media].bytes.empty())
        return false;
    auto [it, inserted] = m_pictures.try_emplace({&book, media});
    if (inserted) {
        const MediaItem& m = book.media[media];
        // Paths number pictures across all workbooks in planning order, e.g. "Pictures/3.png".
        // Media without an extension gets "bin".
        const std::string ext = m.extension.empty() ? std::string("bin") : m.extension;
        it->second = "Pictures/" + std::to_string(m_pictures.size()) + "." + ext;
        m_entries.push_back({it->second, std::string(pictureMediaType(ext)), std::string(m.bytes.begin(), m.bytes.end())});
    }
    return true;
}

// Plans an object and its members: its styles, its picture or chart. False when it cannot be
// shown (a chart the package cannot carry, a picture that is missing).
bool OdsDrawings::planObject(const Workbook& book, const DrawingObject& o, const PlacedRect* rect)
{
    switch (o.kind) {
    case DrawingObject::Kind::Picture: {
        // The vector variant is optional: its failure does not drop the picture, which still shows
        // its raster file.
        if (!planPicture(book, o.media))
            return false;
        if (o.vectorMedia)
            planPicture(book, *o.vectorMedia);
        break;
    }
    case DrawingObject::Kind::Chart: {
        if (o.chart >= book.charts.size())
            return false;
        // A chart's folder is made once. If chartObjectEntries yields nothing, the empty string
        // stays in the map, so later objects showing the same chart fail here too.
        auto [it, inserted] = m_charts.try_emplace({&book, o.chart});
        if (inserted) {
            const std::string folder = "Object " + std::to_string(m_charts.size());
            std::vector<PackageEntry> entries = chartObjectEntries(book.charts[o.chart], book, folder, rect ? rect->width : 0,
                                                                   rect ? rect->height : 0);
            if (!entries.empty())
                it->second = folder;
            for (PackageEntry& e : entries)
                m_entries.push_back(std::move(e));
        }
        if (it->second.empty())
            return false;
        break;
    }
    case DrawingObject::Kind::Group: {
        // The member call comes before "|| any" so no member is skipped by short-circuiting. A
        // group survives when at least one member planned.
        bool any = false;
        for (const DrawingObject& child : o.children)
            any = planObject(book, child, nullptr) || any;
        if (!any)
            return false;
        break;
    }
    case DrawingObject::Kind::Shape:
        // Sticky over all shapes of all sheets: one dashed or arrow-ended line makes
        // writeCommonStyles write the shared definitions.
        m_lineDefinitions = m_lineDefinitions || (o.line.visible && usesLineDefinitions(o.line));
        for (const ShapeParagraph& p : o.text) {
            m_styleOf[&p] = styleOf(paragraphKey(p), 'P');
            for (const ShapeRun& r : p.runs)
                m_styleOf[&r] = styleOf(runKey(r), 'T');
        }
        break;
    }
    // Safe to index here: a picture reaching this line passed planPicture's range check.
    const MediaItem* media = o.kind == DrawingObject::Kind::Picture ? &book.media[o.media] : nullptr;
    // The object's address is the key that writeMember later uses to find its style. Members that
    // failed never get an entry, which is how writeMember skips them.
    m_styleOf[&o] = styleOf(graphicKey(o, media), 'g');
    return true;
}

void OdsDrawings::planSheet(SheetPlan& plan, const Sheet& sheet)
{
    plan.layout = std::make_unique<DrawingLayout>(sheet);
    const DrawingLayout& layout = *plan.layout;
    // z counts only objects that planned, so the written z-indexes are contiguous in sheet order.
    uint32_t z = 0;
    for (const DrawingObject& o : sheet.drawings) {
        Placed p;
        p.object = &o;
        p.rect = layout.place(o.anchor);
        if (!planObject(*plan.book, o, &p.rect))
            continue;
        p.z = z++;
        // Absolute anchors, objects that do not move with cells, and everything on a chart sheet
        // go to table:shapes with sheet coordinates.
        const bool moves = o.anchor.kind != AnchorKind::Absolute && o.anchor.moveWithCells
                           && sheet.kind != SheetKind::ChartSheet;
        if (!moves) {
            plan.loose.push_back(p);
            continue;
        }
        p.inCell = true;
        p.cell = o.anchor.from;
        // Offsets are cleared because writeAnchored measures svg:x and svg:y from the cell's top
        // left corner; the rectangle still carries the exact position.
        p.cell.colOffset = 0;
        p.cell.rowOffset = 0;
        if (o.anchor.kind == AnchorKind::TwoCell && o.anchor.resizeWithCells) {
            // The far corner as the anchor gives it, its offsets kept inside the cell.
            p.resize = true;
            p.end = o.anchor.to;
            // The far corner's offsets are recomputed from the layout in points and turned back
            // into EMU, so they stay inside the far cell.
            p.end.colOffset = static_cast<int64_t>((layout.pointX(p.end) - layout.columnLeft(p.end.col)) * kEmuPerPoint);
            p.end.rowOffset = static_cast<int64_t>((layout.pointY(p.end) - layout.rowTop(p.end.row)) * kEmuPerPoint);
            if (p.end.row < p.cell.row || (p.end.row == p.cell.row && p.end.col < p.cell.col))
                p.resize = false; // a far corner before the near one: damage, the object keeps its size
        }
        plan.placed.push_back(p);
    }
    // A stable sort keeps sheet order, and with it z order, among objects anchored in the same
    // cell.
    std::stable_sort(plan.placed.begin(), plan.placed.end(), [](const Placed& a, const Placed& b) {
        return a.cell.row != b.cell.row ? a.cell.row < b.cell.row : a.cell.col < b.cell.col;
    });
    // Run-length groups of equal cells. Placed cells (2,1), (2,1), (5,0) become {2,1, first 0,
    // count 2} and {5,0, first 2, count 1}.
    for (uint32_t i = 0; i < plan.placed.size(); ++i) {
        const CellPoint& c = plan.placed[i].cell;
        if (plan.anchors.empty() || plan.anchors.back().row != c.row || plan.anchors.back().col != c.col)
            plan.anchors.push_back({c.row, c.col, i, 0});
        ++plan.anchors.back().count;
    }
}

const std::vector<CellAnchors>& OdsDrawings::anchors(size_t sheet) const
{
    // An unknown sheet gets a shared empty list, so callers can loop without checking.
    static const std::vector<CellAnchors> kNoAnchors;
    return sheet < m_sheets.size() ? m_sheets[sheet].anchors : kNoAnchors;
}

void OdsDrawings::writeStyles(XmlWriter& xml) const
{
    for (const auto& [family, key] : m_styles) {
        // The id comes from the map rather than the position, because numbering restarts per
        // family.
        const uint32_t id = m_styleIds.at({family, key});
        xml.raw("<style:style style:name=\"");
        xml.raw(family == 'g' ? "gr" : family == 'P' ? "drP" : "drT");
        xml.rawInt(id);
        if (family == 'g') {
            xml.raw("\" style:family=\"graphic\"><style:graphic-properties");
            xml.raw(key);
            xml.raw("/></style:style>");
        } else if (family == 'P') {
            xml.raw("\" style:family=\"paragraph\"><style:paragraph-properties");
            xml.raw(key);
            xml.raw("/></style:style>");
        } else {
            xml.raw("\" style:family=\"text\"><style:text-properties");
            xml.raw(key);
            xml.raw("/></style:style>");
        }
    }
}

void OdsDrawings::writeCommonStyles(XmlWriter& xml) const
{
    if (m_lineDefinitions)
        writeLineDefinitions(xml);
}

void OdsDrawings::writeShapes(XmlWriter& xml, size_t sheet) const
{
    // No table:shapes element is written when a sheet has no loose objects.
    if (sheet >= m_sheets.size() || m_sheets[sheet].loose.empty())
        return;
    const SheetPlan& plan = m_sheets[sheet];
    xml.raw("<table:shapes>");
    // Loose objects use origin 0, so their positions stay sheet-absolute.
    for (const Placed& p : plan.loose)
        writeObject(xml, plan, p, 0, 0);
    xml.raw("</table:shapes>");
}

void OdsDrawings::writeAnchored(XmlWriter& xml, size_t sheet, const CellAnchors& cell) const
{
    const SheetPlan& plan = m_sheets[sheet];
    // The cell's top left becomes the origin, so written positions are offsets within the anchor
    // cell.
    const double originX = plan.layout->columnLeft(cell.col);
    const double originY = plan.layout->rowTop(cell.row);
    for (uint32_t i = cell.first; i < cell.first + cell.count && i < plan.placed.size(); ++i)
        writeObject(xml, plan, plan.placed[i], originX, originY);
}

std::string OdsDrawings::endAddress(const SheetPlan& plan, const CellPoint& end) const
{
    // The sheet name passes through appendQuoted, then a dot and the cell name follow. The result
    // becomes table:end-cell-address.
    std::string address;
    appendQuoted(address, plan.name);
    address += '.';
    address += cellName(end.row, end.col);
    return address;
}

void OdsDrawings::writeObject(XmlWriter& xml, const SheetPlan& plan, const Placed& p, double originX, double originY) const
{
    writeMember(xml, plan, *p.object, p.rect, originX, originY, &p);
}

// One object: its element with the anchor's attributes when it is a sheet's own object (top),
// without them when it is a group's member.
void OdsDrawings::writeMember(XmlWriter& xml, const SheetPlan& plan, const DrawingObject& o, const PlacedRect& r,
                              double originX, double originY, const Placed* top) const
{
    // position is false for groups, lines and rotated shapes, which carry their geometry in their
    // own attributes. Only a sheet's own object (top) gets end-cell and z-index attributes.
    const auto common = [&](bool position) {
        if (top && top->resize) {
            xml.attr("table:end-cell-address", endAddress(plan, top->end));
            xml.attr("table:end-x", drawingLength(emuToPoints(top->end.colOffset)));
            xml.attr("table:end-y", drawingLength(emuToPoints(top->end.rowOffset)));
        }
        if (top)
            xml.attr("draw:z-index", static_cast<int64_t>(top->z));
        if (!o.name.empty())
            xml.attr("draw:name", o.name);
        if (const auto style = m_styleOf.find(&o); style != m_styleOf.end())
            xml.attr("draw:style-name", "gr" + std::to_string(style->second));
        if (o.hidden)
            xml.attr("draw:display", "none");
        if (position) {
            xml.attr("svg:width", drawingLength(r.width));
            xml.attr("svg:height", drawingLength(r.height));
            xml.attr("svg:x", drawingLength(r.x - originX));
            xml.attr("svg:y", drawingLength(r.y - originY));
        }
    };
    const auto description = [&] {
        if (o.description.empty())
            return;
        xml.start("svg:desc");
        xml.text(o.description);
        xml.end();
    };
    switch (o.kind) {
    case DrawingObject::Kind::Picture:
    case DrawingObject::Kind::Chart: {
        // A frame holding the picture or the embedded chart.
        const bool isPicture = o.kind == DrawingObject::Kind::Picture;
        // Both maps are keyed by workbook and index. An object whose picture or chart has no path
        // writes nothing at all.
        const auto& targets = isPicture ? m_pictures : m_charts;
        const auto target = targets.find({plan.book, isPicture ? o.media : o.chart});
        if (target == targets.end() || target->second.empty())
            return;
        xml.start("draw:frame");
        common(true);
        const auto image = [&](const char* element, const std::string& href) {
            xml.start(element);
            xml.attr("xlink:href", href);
            xml.attr("xlink:type", "simple");
            xml.attr("xlink:show", "embed");
            xml.attr("xlink:actuate", "onLoad");
            xml.end();
        };
        // An SVG picture comes first; its PNG follows for readers that cannot show it.
        if (isPicture && o.vectorMedia) {
            if (const auto vector = m_pictures.find({plan.book, *o.vectorMedia}); vector != m_pictures.end())
                image("draw:image", vector->second);
        }
        // An embedded chart is referenced as a relative folder, "./Object N".
        image(isPicture ? "draw:image" : "draw:object", isPicture ? target->second : "./" + target->second);
        description();
        xml.end();
        return;
    }
    case DrawingObject::Kind::Group:
        xml.start("draw:g");
        common(false);
        for (const DrawingObject& child : o.children) {
            // Only members that were planned, and so have a style, are written. Members use top =
            // nullptr and the group's origin.
            if (m_styleOf.count(&child))
                writeMember(xml, plan, child, memberRect(o, r, child), originX, originY, nullptr);
        }
        description();
        xml.end();
        return;
    case DrawingObject::Kind::Shape:
        break;
    }
    if (o.connector || isLinePreset(o.geometry)) {
        xml.start("draw:line");
        common(false);
        // The endpoints are the rectangle's corners. A horizontal flip swaps x1 and x2 so the line
        // runs right to left; a vertical flip does the same for y.
        double x1 = r.x - originX, y1 = r.y - originY, x2 = x1 + r.width, y2 = y1 + r.height;
        if (o.flipH)
            std::swap(x1, x2);
        if (o.flipV)
            std::swap(y1, y2);
        xml.attr("svg:x1", drawingLength(x1));
        xml.attr("svg:y1", drawingLength(y1));
        xml.attr("svg:x2", drawingLength(x2));
        xml.attr("svg:y2", drawingLength(y2));
        writeText(xml, o);
        description();
        xml.end();
        return;
    }
    xml.start("draw:custom-shape");
    common(o.rotation == 0);
    if (o.rotation != 0) {
        // Turned about its centre: ODF turns about the shape's origin, counter-clockwise.
        const double a = static_cast<double>(o.rotation) / 60000.0 * kPi / 180.0;
        const double cx = r.width / 2, cy = r.height / 2;
        const double tx = (r.x - originX) + cx - (cx * std::cos(a) - cy * std::sin(a));
        const double ty = (r.y - originY) + cy - (cx * std::sin(a) + cy * std::cos(a));
        xml.attr("svg:width", drawingLength(r.width));
        xml.attr("svg:height", drawingLength(r.height));
        char buf[128];
        std::snprintf(buf, sizeof buf, "rotate (%.6f) translate (%s %s)", -a, drawingLength(tx).c_str(), drawingLength(ty).c_str());
        xml.attr("draw:transform", buf);
    }
    writeText(xml, o);
    description();
    xml.start("draw:enhanced-geometry");
    xml.attr("draw:type", customShapeType(o.geometry));
    if (o.flipH)
        xml.attr("draw:mirror-horizontal", "true");
    if (o.flipV)
        xml.attr("draw:mirror-vertical", "true");
    xml.end();
    xml.end();
}

void OdsDrawings::writeText(XmlWriter& xml, const DrawingObject& o) const
{
    for (const ShapeParagraph& p : o.text) {
        xml.start("text:p");
        if (const auto style = m_styleOf.find(&p); style != m_styleOf.end())
            xml.attr("text:style-name", "drP" + std::to_string(style->second));
        for (const ShapeRun& run : p.runs) {
            // A run holding just a newline is a line break inside the paragraph, not a span.
            if (run.text == "\n") {
                xml.start("text:line-break");
                xml.end();
                continue;
            }
            xml.start("text:span");
            if (const auto style = m_styleOf.find(&run); style != m_styleOf.end())
                xml.attr("text:style-name", "drT" + std::to_string(style->second));
            xml.text(run.text);
            xml.end();
        }
        xml.end();
    }
}

} // namespace cw
