#include "convert/read/base/ReadError.h"
#include "convert/read/xlsb/XlsbParts.h"
#include "convert/read/excel/CellFormats.h"
#include "convert/read/excel/Fills.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace cw::xlsb {

using excel::RawFill;
using excel::RawXf;

namespace {

constexpr uint32_t kGradientFill = 0x28;
constexpr size_t kMaxDifferentialFormats = 1u << 20;

constexpr std::array<HAlign, 8> kHAligns = {HAlign::General, HAlign::Left,    HAlign::Center,           HAlign::Right,
                                            HAlign::Fill,    HAlign::Justify, HAlign::CenterContinuous, HAlign::Distributed};
constexpr std::array<VAlign, 5> kVAligns = {VAlign::Top, VAlign::Center, VAlign::Bottom, VAlign::Justify,
                                            VAlign::Distributed};

enum BorderSide : size_t { Top, Bottom, Left, Right, Diagonal, SideCount };
struct RawBorder {
    Border border;
    std::array<ColorSpec, SideCount> colors;
};

RawXf readXf(Cursor& c)
{
    RawXf x;
    c.skip(2); // the parent style
    x.numFmtId = c.u16();
    x.style.font = c.u16();
    x.style.fill = c.u16();
    x.style.border = c.u16();
    const uint8_t rotation = c.u8();
    // 0-90 counter-clockwise, 91-180 clockwise by (value - 90), 255 stacked.
    if (rotation <= 90)
        x.style.rotation = rotation;
    else if (rotation <= 180)
        x.style.rotation = static_cast<int16_t>(-static_cast<int>(rotation - 90));
    else if (rotation == 255)
        x.style.rotation = 255;
    x.style.indent = std::min<uint8_t>(c.u8(), 250);
    const uint16_t flags = c.u16();
    x.style.hAlign = kHAligns[flags & 0x07];
    const uint32_t vertical = (flags >> 3) & 0x07;
    x.style.vAlign = vertical < kVAligns.size() ? kVAligns[vertical] : VAlign::Bottom;
    x.style.wrap = (flags & 0x0040) != 0;
    x.style.shrinkToFit = (flags & 0x0100) != 0;
    x.style.locked = (flags & 0x1000) != 0;
    x.style.formulaHidden = (flags & 0x2000) != 0;
    return x;
}

Font readFont(Cursor& c, ColorSpec& color)
{
    Font f;
    const uint16_t height = c.u16();
    if (height > 0 && height < 20000)
        f.sizePt = height / 20.0;
    const uint16_t flags = c.u16();
    f.italic = (flags & 0x02) != 0;
    f.strike = (flags & 0x08) != 0;
    f.bold = c.u16() >= 700;
    const uint16_t script = c.u16();
    f.vertAlign = script == 1 ? VertAlignRun::Superscript : script == 2 ? VertAlignRun::Subscript : VertAlignRun::Baseline;
    const uint8_t underline = c.u8();
    f.underline = underline == 0x01   ? Underline::Single
                  : underline == 0x02 ? Underline::Double
                  : underline == 0x21 ? Underline::SingleAccounting
                  : underline == 0x22 ? Underline::DoubleAccounting
                                      : Underline::None;
    c.skip(3); // family, character set, unused
    color = readColor(c);
    c.skip(1); // the theme font scheme
    std::string name;
    c.wideString(name);
    if (!name.empty())
        f.name = std::move(name);
    return f;
}

RawFill readFill(Cursor& c)
{
    RawFill raw;
    const uint32_t pattern = c.u32();
    raw.fg = readColor(c);
    raw.bg = readColor(c);
    if (pattern == kGradientFill) {
        raw.coverage = -1;
        c.skip(4 + 8 * 5); // gradient type, angle, fill-to rectangle
        // A gradient gives its first stop.
        if (c.u32() > 0)
            raw.fg = readColor(c);
    } else {
        raw.coverage = excel::patternCoverage(pattern);
    }
    return raw;
}

RawBorder readBorder(Cursor& c)
{
    RawBorder raw;
    const uint8_t flags = c.u8();
    BorderLine diagonal;
    BorderLine* lines[SideCount] = {&raw.border.top, &raw.border.bottom, &raw.border.left, &raw.border.right, &diagonal};
    for (size_t k = 0; k < SideCount; ++k) {
        const uint8_t style = c.u8();
        c.skip(1);
        raw.colors[k] = readColor(c);
        lines[k]->style = excel::borderStyle(style);
    }
    if (flags & 0x01)
        raw.border.diagonalDown.style = diagonal.style;
    if (flags & 0x02)
        raw.border.diagonalUp.style = diagonal.style;
    return raw;
}

} // namespace

ColorSpec readColor(Cursor& c)
{
    ColorSpec spec;
    const uint8_t kind = static_cast<uint8_t>(c.u8() >> 1);
    const uint8_t index = c.u8();
    const auto tint = static_cast<int16_t>(c.u16());
    const uint32_t red = c.u8(), green = c.u8(), blue = c.u8();
    c.skip(1); // alpha
    switch (kind) {
    case 0: spec.kind = ColorSpec::Kind::Auto; break;
    case 1: spec.kind = ColorSpec::Kind::Indexed; spec.value = index; break;
    case 2: spec.kind = ColorSpec::Kind::Rgb; spec.value = (red << 16) | (green << 8) | blue; break;
    case 3: spec.kind = ColorSpec::Kind::Theme; spec.value = index; break;
    default: spec.kind = ColorSpec::Kind::None; break;
    }
    if (spec.kind != ColorSpec::Kind::None && spec.kind != ColorSpec::Kind::Auto)
        spec.tint = std::clamp(tint / 32767.0, -1.0, 1.0);
    return spec;
}

StylesInfo readStylesRecords(RecordStream& stream, Styles& styles, ColorResolver& colors)
{
    excel::StyleLists lists;
    std::vector<ColorSpec> fontColors;
    std::vector<RawFill> fills;
    std::vector<RawBorder> borders;
    std::vector<uint32_t> palette;
    std::vector<excel::RawDifferentialFormat> differential;
    bool inDifferential = false;
    enum class XfList : uint8_t { None, Cell, Style } xfList = XfList::None;

    Record record;
    while (stream.next(record)) {
        try {
            Cursor c(record.data);
            switch (record.type) {
            case rt::Fmt: {
                const uint16_t id = c.u16();
                std::string code;
                c.wideString(code);
                lists.formatCodes[id] = std::move(code);
                break;
            }
            case rt::Font: {
                ColorSpec color;
                lists.fonts.push_back(readFont(c, color));
                fontColors.push_back(color);
                break;
            }
            case rt::Fill:
                fills.push_back(readFill(c));
                break;
            case rt::Border:
                borders.push_back(readBorder(c));
                break;
            case rt::BeginCellXfs:
                xfList = XfList::Cell;
                break;
            case rt::BeginCellStyleXfs:
                xfList = XfList::Style;
                break;
            case rt::EndCellXfs:
            case rt::EndCellStyleXfs:
                xfList = XfList::None;
                break;
            case rt::Xf:
                if (xfList == XfList::Cell)
                    lists.xfs.push_back(readXf(c));
                else if (xfList == XfList::Style)
                    lists.styleXfs.push_back(readXf(c));
                break;
            case rt::BeginDxfs:
            case rt::EndDxfs:
                inDifferential = record.type == rt::BeginDxfs;
                break;
            case rt::Dxf:
                if (inDifferential && differential.size() < kMaxDifferentialFormats) {
                    // A damaged one keeps its place, empty, so that the later ones keep their numbers.
                    try {
                        differential.push_back(readDifferentialFormat(c, lists.formatCodes));
                    } catch (const ShortRecord&) {
                        differential.emplace_back();
                    }
                }
                break;
            case rt::IndexedColor: {
                const uint32_t red = c.u8(), green = c.u8(), blue = c.u8();
                palette.push_back((red << 16) | (green << 8) | blue);
                break;
            }
            default:
                break;
            }
        } catch (const ShortRecord&) {
            shortRecord(stream, record);
        }
    }

    // Colours are resolved once the whole part is read: the workbook's palette comes last.
    if (!palette.empty())
        colors.setPalette(palette);
    for (size_t i = 0; i < lists.fonts.size(); ++i)
        lists.fonts[i].color = colors.resolve(fontColors[i]);
    for (const RawFill& raw : fills) {
        Fill fill;
        fill.background = excel::resolveFill(raw, colors);
        lists.fills.push_back(fill);
    }
    for (RawBorder& raw : borders) {
        Border& b = raw.border;
        b.top.color = colors.resolve(raw.colors[Top]);
        b.bottom.color = colors.resolve(raw.colors[Bottom]);
        b.left.color = colors.resolve(raw.colors[Left]);
        b.right.color = colors.resolve(raw.colors[Right]);
        const Color diagonal = colors.resolve(raw.colors[Diagonal]);
        if (b.diagonalDown.style != BorderStyle::None)
            b.diagonalDown.color = diagonal;
        if (b.diagonalUp.style != BorderStyle::None)
            b.diagonalUp.color = diagonal;
        lists.borders.push_back(b);
    }

    StylesInfo info = excel::placeStyles(lists, styles);
    styles.differentialFormats.clear();
    for (const excel::RawDifferentialFormat& raw : differential)
        styles.differentialFormats.push_back(excel::resolveDifferentialFormat(raw, colors));
    return info;
}

} // namespace cw::xlsb
