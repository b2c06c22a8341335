// The drawing layer of BIFF8 sheets: the pictures, shapes, groups and chart frames over the cells.
// A sheet's drawing records join into one tree of shapes; each shape's object record (OBJ) and
// text record (TXO) follow the drawing record its client data or text box ends.
#include "convert/read/xls/BookReader.h"

#include "convert/read/biff/FormatRuns.h"
#include "convert/read/excel/DrawingGrid.h"
#include "convert/read/excel/PictureLimits.h"

#include <algorithm>
#include <functional>

namespace cw::xls {

namespace {

// Far above what a real drawing holds; past them objects are left out.
constexpr size_t kMaxObjects = 10000;
constexpr size_t kMaxDepth = 32; // groups inside groups

// Object types of the OBJ record.
enum ObjType : uint16_t {
    kObjGroup = 0x00, kObjLine = 0x01, kObjArc = 0x04, kObjChart = 0x05, kObjText = 0x06, kObjButton = 0x07,
    kObjPicture = 0x08, kObjPolygon = 0x09, kObjCheckBox = 0x0B, kObjGroupBox = 0x13, kObjDropDown = 0x14,
    kObjNote = 0x19, kObjOfficeArt = 0x1E,
};
constexpr uint16_t kNoObj = 0xFFFF;
constexpr uint32_t kUnboundChart = UINT32_MAX; // a chart frame before its chart is known

// Shape types drawn other than by a preset.
constexpr uint16_t kSptLine = 20, kSptPictureFrame = 75, kSptTextBox = 202, kSptHostControl = 201;
// FSP flags.
constexpr uint32_t kSpGroup = 0x01, kSpPatriarch = 0x04, kSpDeleted = 0x08, kSpOle = 0x10, kSpFlipH = 0x40,
                   kSpFlipV = 0x80, kSpConnector = 0x100;

Color colorOf(uint32_t ref, const std::function<Color(uint16_t)>& palette, Color fallback)
{
    const uint8_t flags = static_cast<uint8_t>(ref >> 24);
    if (flags & 0x08) // an index into the workbook's palette
        return palette(static_cast<uint16_t>(ref & 0xFFFF)).set ? palette(static_cast<uint16_t>(ref & 0xFFFF)) : fallback;
    if (flags & 0x10) // a system colour or one taken from another property: the default stands
        return fallback;
    return Color::fromRgb(((ref & 0xFF) << 16) | (ref & 0xFF00) | ((ref >> 16) & 0xFF));
}

LineEnd lineEndOf(uint32_t v)
{
    switch (v) {
    case 1: return LineEnd::Triangle;
    case 2: return LineEnd::Stealth;
    case 3: return LineEnd::Diamond;
    case 4: return LineEnd::Oval;
    case 5: return LineEnd::Arrow;
    default: return LineEnd::None;
    }
}

LineDash dashOf(uint32_t v)
{
    switch (v) {
    case 0: return LineDash::Solid;
    case 2:
    case 5: return LineDash::Dot;
    case 1:
    case 6: return LineDash::Dash;
    case 7: return LineDash::LongDash;
    default: return LineDash::DashDot;
    }
}

std::string defaultName(uint16_t objType, const DrawingObject& o, uint16_t id)
{
    const char* kind = "AutoShape";
    if (o.kind == DrawingObject::Kind::Picture)
        kind = "Picture";
    else if (o.kind == DrawingObject::Kind::Group)
        kind = "Group";
    else if (o.kind == DrawingObject::Kind::Chart)
        kind = "Chart";
    else if (objType == kObjText || o.textBox)
        kind = "Text Box";
    else if (objType == kObjLine)
        kind = "Line";
    else if (objType == 0x02)
        kind = "Rectangle";
    else if (objType == 0x03)
        kind = "Oval";
    else if (objType == kObjArc)
        kind = "Arc";
    else if (objType == kObjPolygon)
        kind = "Freeform";
    return std::string(kind) + " " + std::to_string(id);
}

// Walks one sheet's shape tree into drawing objects.
class ShapeTree {
public:
    ShapeTree(const SheetDrawing& drawing, const Sheet& sheet, std::function<Color(uint16_t)> palette,
              std::function<bool(uint32_t, uint32_t&)> picture)
        : m_d(drawing), m_data(drawing.bytes), m_grid(sheet), m_palette(std::move(palette)), m_picture(std::move(picture))
    {
    }

    std::vector<DrawingObject> objects;
    size_t dropped = 0;    // past the limits, or damaged
    size_t controls = 0;   // form controls, left out
    size_t embedded = 0;   // embedded objects and ActiveX controls, kept as their pictures
    bool unreadable = false;

    void read()
    {
        art::Header dg;
        if (!art::readHeader(m_data, 0, m_data.size(), dg) || dg.type != art::rt::DgContainer) {
            unreadable = true;
            return;
        }
        art::Header h;
        for (size_t at = dg.body; art::readHeader(m_data, at, dg.end, h); at = h.end) {
            if (h.type == art::rt::SpgrContainer) {
                readMembers(h, 0, objects);
                return;
            }
        }
        unreadable = true;
    }

private:
    // What a shape container holds.
    struct Shape {
        uint16_t type = 0;
        uint32_t flags = 0;
        uint32_t spid = 0;
        art::Properties props;
        bool hasClientAnchor = false, hasChildAnchor = false, hasSpace = false;
        DrawingAnchor anchor;
        ChildFrame frame, space;
        size_t dataEnd = 0, textEnd = 0; // where its client data and text box end: 0 when absent
    };

    // The members of a group container; the first shape container is the group's own shape (the
    // sheet's outermost group: the drawing's own).
    void readMembers(const art::Header& group, size_t depth, std::vector<DrawingObject>& into)
    {
        art::Header h;
        bool first = true;
        for (size_t at = group.body; art::readHeader(m_data, at, group.end, h); at = h.end) {
            if (h.type == art::rt::SpContainer) {
                if (first) {
                    first = false;
                    continue;
                }
                DrawingObject o;
                if (readShape(h, o) && keep())
                    into.push_back(std::move(o));
            } else if (h.type == art::rt::SpgrContainer) {
                first = false;
                DrawingObject g;
                if (readGroup(h, depth + 1, g) && keep())
                    into.push_back(std::move(g));
            }
        }
    }

    bool keep()
    {
        if (++m_count <= kMaxObjects)
            return true;
        ++dropped;
        return false;
    }

    bool readGroup(const art::Header& container, size_t depth, DrawingObject& g)
    {
        if (depth > kMaxDepth) {
            ++dropped;
            return false;
        }
        art::Header own;
        if (!art::readHeader(m_data, container.body, container.end, own) || own.type != art::rt::SpContainer) {
            ++dropped;
            return false;
        }
        Shape s;
        readShapeRecords(own, s);
        place(s, g);
        g.kind = DrawingObject::Kind::Group;
        g.childSpace = s.space;
        if (const Obj* obj = objAt(s.dataEnd))
            g.name = s.props.text(art::prop::Name).empty() ? defaultName(obj->type, g, obj->id) : s.props.text(art::prop::Name);
        readMembers(container, depth, g.children);
        if (g.children.empty())
            return false;
        if (!s.hasClientAnchor && !s.hasChildAnchor) {
            ++dropped;
            return false;
        }
        return true;
    }

    void readShapeRecords(const art::Header& container, Shape& s)
    {
        art::Header h;
        for (size_t at = container.body; art::readHeader(m_data, at, container.end, h); at = h.end) {
            const auto body = std::span<const uint8_t>(m_data).subspan(h.body, h.end - h.body);
            const biff::ByteCursor c(body);
            switch (h.type) {
            case art::rt::Sp:
                s.type = h.instance;
                if (body.size() >= 8) {
                    s.spid = c.u32At(0);
                    s.flags = c.u32At(4);
                }
                break;
            case art::rt::Spgr: readFrame(c, s.space, s.hasSpace); break;
            case art::rt::Opt:
            case art::rt::TertiaryOpt:
                s.props.read(m_data, h);
                break;
            case art::rt::ChildAnchor: readFrame(c, s.frame, s.hasChildAnchor); break;
            case art::rt::ClientAnchor:
                if (body.size() >= 18) {
                    s.anchor = anchorOf(c);
                    s.hasClientAnchor = true;
                }
                break;
            case art::rt::ClientData: s.dataEnd = h.end; break;
            case art::rt::ClientTextbox: s.textEnd = h.end; break;
            default: break;
            }
        }
    }

    // A rectangle (left, top, right, bottom) when the record holds one.
    static void readFrame(const biff::ByteCursor& c, ChildFrame& out, bool& found)
    {
        if (c.size() < 16)
            return;
        out = frameOf(c);
        found = true;
    }

    static ChildFrame frameOf(const biff::ByteCursor& c)
    {
        const int64_t l = static_cast<int32_t>(c.u32At(0)), t = static_cast<int32_t>(c.u32At(4));
        const int64_t r = static_cast<int32_t>(c.u32At(8)), b = static_cast<int32_t>(c.u32At(12));
        return {std::min(l, r), std::min(t, b), r > l ? r - l : l - r, b > t ? b - t : t - b};
    }

    // Two cells and offsets into them, in 1,024ths of the column's width and 256ths of the row's
    // height.
    DrawingAnchor anchorOf(const biff::ByteCursor& c) const
    {
        DrawingAnchor a;
        const uint16_t flags = c.u16At(0);
        a.moveWithCells = (flags & 0x01) == 0;
        a.resizeWithCells = (flags & 0x03) == 0;
        const auto point = [&](size_t at) {
            return m_grid.point(c.u16At(at), c.u16At(at + 2) / 1024.0, c.u16At(at + 4), c.u16At(at + 6) / 256.0);
        };
        a.from = point(2);
        a.to = point(10);
        return a;
    }

    void place(const Shape& s, DrawingObject& o) const
    {
        o.id = s.spid;
        o.anchor = s.anchor;
        o.frame = s.frame;
        o.flipH = (s.flags & kSpFlipH) != 0;
        o.flipV = (s.flags & kSpFlipV) != 0;
        o.description = s.props.text(art::prop::Description);
        o.hidden = s.props.flag(art::prop::GroupFlags, 1, false);
        const auto rotation = static_cast<int32_t>(s.props.value(art::prop::Rotation, 0)); // 16.16 degrees
        o.rotation = static_cast<int32_t>(static_cast<int64_t>(rotation) * 60000 / 65536 % 21600000);
        if (o.rotation < 0)
            o.rotation += 21600000;
        if (s.hasClientAnchor)
            excel::unturnAnchor(o, m_grid);
        if (s.hasChildAnchor)
            excel::unturnFrame(o);
    }

    const Obj* objAt(size_t end) const
    {
        if (end == 0)
            return nullptr;
        const auto it = std::lower_bound(m_d.objects.begin(), m_d.objects.end(), end,
                                         [](const Obj& x, size_t v) { return x.at < v; });
        return it != m_d.objects.end() && it->at == end ? &*it : nullptr;
    }

    const std::vector<ShapeParagraph>* textAt(size_t end) const
    {
        if (end == 0)
            return nullptr;
        const auto it = std::lower_bound(m_d.texts.begin(), m_d.texts.end(), end,
                                         [](const ShapeText& x, size_t v) { return x.at < v; });
        return it != m_d.texts.end() && it->at == end ? &it->paragraphs : nullptr;
    }

    bool readShape(const art::Header& container, DrawingObject& o)
    {
        Shape s;
        readShapeRecords(container, s);
        if (s.flags & (kSpDeleted | kSpPatriarch))
            return false;
        const Obj* obj = objAt(s.dataEnd);
        const uint16_t objType = obj ? obj->type : kNoObj;
        if (objType == kObjNote)
            return false; // a note's box: the notes carry it
        // Excel stores an embedded chart as a host-control shape whose object record says chart.
        if ((objType >= kObjButton && objType != kObjPicture && objType != kObjPolygon && objType <= kObjDropDown)
            || (s.type == kSptHostControl && objType != kObjChart)) {
            ++controls;
            return false;
        }
        if (!s.hasClientAnchor && !s.hasChildAnchor) {
            ++dropped;
            return false;
        }
        place(s, o);
        const bool hasPicture = s.props.has(art::prop::Picture);
        if (objType == kObjChart) {
            o.kind = DrawingObject::Kind::Chart;
            o.chart = kUnboundChart;
        } else if ((objType == kObjPicture || s.type == kSptPictureFrame) && hasPicture) {
            o.kind = DrawingObject::Kind::Picture;
            if (!m_picture(s.props.value(art::prop::Picture, 0), o.media))
                return false;
            if (s.flags & kSpOle)
                ++embedded;
            readCrop(s.props, o);
        } else if (objType == kObjPicture) {
            ++dropped; // a picture without its image
            return false;
        } else {
            o.kind = DrawingObject::Kind::Shape;
            readShapeLook(s, objType, o);
            if (const auto* text = textAt(s.textEnd))
                o.text = *text;
        }
        const std::string name = s.props.text(art::prop::Name);
        o.name = !name.empty() ? name : defaultName(objType, o, obj ? obj->id : static_cast<uint16_t>(s.spid & 0x3FF));
        return true;
    }

    static void readCrop(const art::Properties& p, DrawingObject& o)
    {
        // 16.16 fractions of the picture's size, as 1,000ths of a percent.
        const auto crop = [&](uint16_t id) {
            const int64_t v = static_cast<int32_t>(p.value(id, 0));
            return static_cast<int32_t>(std::clamp<int64_t>(v * 100000 / 65536, -100000, 100000));
        };
        o.cropTop = crop(art::prop::CropTop);
        o.cropBottom = crop(art::prop::CropBottom);
        o.cropLeft = crop(art::prop::CropLeft);
        o.cropRight = crop(art::prop::CropRight);
    }

    void readShapeLook(const Shape& s, uint16_t objType, DrawingObject& o) const
    {
        const art::Properties& p = s.props;
        const bool line = s.type == kSptLine || objType == kObjLine;
        std::string_view preset = art::presetOf(s.type);
        if (line)
            preset = "line";
        o.geometry = preset.empty() ? "rect" : std::string(preset);
        o.connector = line || (s.flags & kSpConnector) != 0 || (s.type >= 32 && s.type <= 40);
        o.textBox = s.type == kSptTextBox || objType == kObjText;
        // Without properties a shape is filled white and outlined black, as Excel draws it.
        if (p.flag(art::prop::FillFlags, 4, true) && !o.connector) {
            o.fill.kind = ShapeFill::Kind::Solid;
            o.fill.color = colorOf(p.value(art::prop::FillColor, 0xFFFFFF), m_palette, Color::fromRgb(0xFFFFFF));
        } else {
            o.fill.kind = ShapeFill::Kind::None;
        }
        o.line.visible = p.flag(art::prop::LineFlags, 3, true);
        o.line.color = colorOf(p.value(art::prop::LineColor, 0), m_palette, Color::fromRgb(0x000000));
        o.line.width = std::clamp<int64_t>(p.value(art::prop::LineWidth, 9525), 0, 20 * kEmuPerPoint * 10);
        o.line.dash = dashOf(p.value(art::prop::LineDashing, 0));
        o.line.head = lineEndOf(p.value(art::prop::LineStart, 0));
        o.line.tail = lineEndOf(p.value(art::prop::LineEnd, 0));
    }

    const SheetDrawing& m_d;
    std::span<const uint8_t> m_data;
    excel::SheetGrid m_grid;
    std::function<Color(uint16_t)> m_palette;
    std::function<bool(uint32_t, uint32_t&)> m_picture;
    size_t m_count = 0;
};

} // namespace

void BookReader::readDrawingGroup(const Record& record)
{
    m_drawingGroup.insert(m_drawingGroup.end(), record.data.begin(), record.data.end());
}

void BookReader::readSheetDrawing(const Record& record)
{
    m_drawing.bytes.insert(m_drawing.bytes.end(), record.data.begin(), record.data.end());
}

// An object record: its type and id, at the place in the drawing records it follows.
void BookReader::addDrawingObject(uint16_t type, uint16_t id)
{
    if (m_drawing.bytes.empty())
        return;
    if (!m_drawing.objects.empty() && m_drawing.objects.back().at >= m_drawing.bytes.size())
        return; // a second object record for the same shape: the first stands
    m_drawing.objects.push_back({m_drawing.bytes.size(), type, id});
}

// A text object's characters (into m_text) in the record's first continuation, and its formatting
// runs in the next: character, font, four reserved bytes each; the last only marks the end.
biff::FormatRunList BookReader::readTextObject(Cursor& c, const Record& record, uint16_t chars, uint16_t runBytes)
{
    c.seek(record.boundaries[0]);
    m_text.clear();
    c.unicodeChars(m_text, chars, 0);
    biff::FormatRunList runs;
    const auto next = std::lower_bound(record.boundaries.begin(), record.boundaries.end(), static_cast<uint32_t>(c.position()));
    if (next != record.boundaries.end()) {
        c.seek(*next);
        for (size_t i = 0; i < runBytes / 8u && c.remaining() >= 8; ++i) {
            const uint16_t at = c.u16();
            const uint16_t font = c.u16();
            c.skip(4);
            if (at < chars)
                runs.emplace_back(at, font);
        }
    }
    return runs;
}

// A shape's text: the characters in the record's first continuation, the formatting runs in the
// next (character, font, four reserved bytes; the last marks the end).
void BookReader::readShapeText(Cursor& c, const Record& record)
{
    if (m_drawing.bytes.empty() || record.boundaries.empty())
        return;
    if (!m_drawing.texts.empty() && m_drawing.texts.back().at >= m_drawing.bytes.size())
        return;
    const uint16_t options = c.u16();
    c.skip(8);
    const uint16_t chars = c.u16();
    const uint16_t runBytes = c.u16();
    biff::FormatRunList runs = readTextObject(c, record, chars, runBytes);
    const uint32_t align = field(options, 1, 3);
    const TextAlign textAlign = align == 2 ? TextAlign::Center : align == 3 ? TextAlign::End
                                : align == 4 || align == 7 ? TextAlign::Justify : TextAlign::Start;
    const std::vector<size_t> offsets = biff::utf16Offsets(m_text);
    const auto offsetOf = [&](uint16_t unit) { return offsets[std::min<size_t>(unit, offsets.size() - 1)]; };
    if (runs.empty() || runs.front().first != 0)
        runs.insert(runs.begin(), {0, 0});

    ShapeText text;
    text.at = m_drawing.bytes.size();
    text.paragraphs.push_back({textAlign, {}});
    for (size_t k = 0; k < runs.size(); ++k) {
        const size_t from = offsetOf(runs[k].first);
        const size_t to = k + 1 < runs.size() ? std::max(from, offsetOf(runs[k + 1].first)) : m_text.size();
        ShapeRun run;
        const uint16_t fontIndex = runs[k].second >= 4 ? runs[k].second - 1 : runs[k].second;
        if (fontIndex < m_fonts.size()) {
            const RawFont& f = m_fonts[fontIndex];
            run.font = f.font.name;
            run.sizePt = f.font.sizePt;
            run.bold = f.font.bold;
            run.italic = f.font.italic;
            run.underline = f.font.underline != Underline::None;
            run.color = color(f.color, true);
        }
        for (size_t i = from; i < to; ++i) {
            const char ch = m_text[i];
            if (ch == '\n') {
                if (!run.text.empty())
                    text.paragraphs.back().runs.push_back(run);
                run.text.clear();
                text.paragraphs.push_back({textAlign, {}});
            } else if (ch != '\r') {
                run.text += ch;
            }
        }
        if (!run.text.empty())
            text.paragraphs.back().runs.push_back(std::move(run));
    }
    if (m_text.empty())
        return;
    m_drawing.texts.push_back(std::move(text));
}

void BookReader::finishDrawing(Sheet& sheet)
{
    finishOldPictures(sheet);
    if (m_drawing.bytes.empty())
        return;
    if (!m_pictureStoreRead) {
        m_pictureStoreRead = true;
        m_pictureStore = art::readPictureStore(m_drawingGroup);
        m_pictureMedia.assign(m_pictureStore.size(), -1);
    }
    const std::string where = "sheet \"" + sheet.name + "\"";
    const auto note = [&](const std::string& what) {
        for (const Note& n : m_book.notes) {
            if (n.what == what && n.where == where)
                return;
        }
        m_book.notes.push_back({what, where});
    };
    const auto picture = [&](uint32_t pib, uint32_t& media) {
        if (pib == 0 || pib > m_pictureStore.size() || m_pictureStore[pib - 1].size == 0) {
            note("a picture whose image is missing was left out");
            return false;
        }
        int64_t& known = m_pictureMedia[pib - 1];
        if (known == -2)
            return false;
        if (known < 0) {
            const art::StoredPicture& stored = m_pictureStore[pib - 1];
            MediaItem item;
            std::string why;
            uint64_t pixels = 0;
            const auto bytes = std::span<const uint8_t>(m_drawingGroup).subspan(stored.offset, stored.size);
            if (!art::decodePicture(bytes, excel::kMaxPictureBytes, item, why)) {
                note(why);
                known = -2;
                return false;
            }
            if (excel::declaredPixels(item.bytes, pixels) && pixels > excel::kMaxPicturePixels) {
                note("a picture too large or empty to show was left out");
                known = -2;
                return false;
            }
            known = static_cast<int64_t>(m_book.media.size());
            m_book.media.push_back(std::move(item));
        }
        media = static_cast<uint32_t>(known);
        return true;
    };
    ShapeTree tree(m_drawing, sheet, [&](uint16_t icv) { return color(icv, false); }, picture);
    try {
        tree.read();
    } catch (const ShortRecord&) {
        tree.objects.clear(); // every read is bounded first: this is only a last guard
        tree.unreadable = true;
    }
    if (tree.unreadable)
        note("the drawing (pictures, shapes and charts) could not be read and was left out");
    if (tree.dropped > 0)
        note(std::to_string(tree.dropped) + " drawing objects that could not be read were left out");
    if (tree.controls > 0)
        note(std::to_string(tree.controls) + (tree.controls == 1 ? " form control was left out" : " form controls were left out"));
    if (tree.embedded > 0)
        note(std::to_string(tree.embedded) + (tree.embedded == 1 ? " embedded object or control is shown as its picture"
                                                                : " embedded objects or controls are shown as their pictures"));
    for (DrawingObject& o : tree.objects)
        sheet.drawings.push_back(std::move(o));
    bindSheetCharts(sheet);
}

// Chart frames take the charts of the sheet's chart streams in order; a frame without one is left
// out.
void BookReader::bindSheetCharts(Sheet& sheet)
{
    size_t next = 0, missing = 0;
    std::function<void(std::vector<DrawingObject>&)> bind = [&](std::vector<DrawingObject>& list) {
        for (DrawingObject& o : list) {
            if (o.kind == DrawingObject::Kind::Chart) {
                if (next < m_sheetCharts.size())
                    o.chart = m_sheetCharts[next++];
                else
                    ++missing;
            } else if (o.kind == DrawingObject::Kind::Group) {
                bind(o.children);
            }
        }
        std::erase_if(list, [&](const DrawingObject& o) {
            return (o.kind == DrawingObject::Kind::Chart && (o.chart == kUnboundChart || o.chart >= m_book.charts.size()))
                   || (o.kind == DrawingObject::Kind::Group && o.children.empty());
        });
    };
    bind(sheet.drawings);
    if (missing > 0)
        m_book.notes.push_back({std::to_string(missing) + (missing == 1 ? " chart was not read and was left out"
                                                                        : " charts were not read and were left out"),
                                "sheet \"" + sheet.name + "\""});
}

} // namespace cw::xls

