/*
 * Reads the styles part in one streaming pass into the workbook's Styles and a StylesInfo.
 * StylesHandler picks a section from each depth-2 element (number formats, fonts, fills, borders,
 * cell and style xfs, palette, differential formats) and sends the deeper tags to one method per
 * section. Those methods append raw entries to m_lists and keep their colours unresolved in
 * parallel vectors that share the list's index. finish runs after the whole part: it installs the
 * part's palette in the ColorResolver, then resolves font, fill and border colours, places the
 * styles and resolves the differential formats, so a <colors> section placed after the entries
 * that use it still applies. readStyles calls finish even when the parse stops at damage.
 */
#include "convert/read/excel/CellFormats.h"
#include "convert/read/excel/Fills.h"
#include "convert/read/xlsx/DifferentialFormats.h"
#include "convert/read/xlsx/XlsxParts.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace cw::xlsx {

using excel::RawFill;
using excel::RawXf;

namespace {

// Absent or unknown values give General.
HAlign hAlignOf(std::string_view v)
{
    if (v == "left") return HAlign::Left;
    if (v == "center") return HAlign::Center;
    if (v == "right") return HAlign::Right;
    if (v == "fill") return HAlign::Fill;
    if (v == "justify") return HAlign::Justify;
    if (v == "centerContinuous") return HAlign::CenterContinuous;
    if (v == "distributed") return HAlign::Distributed;
    return HAlign::General;
}

// Absent or unknown values give Bottom.
VAlign vAlignOf(std::string_view v)
{
    if (v == "top") return VAlign::Top;
    if (v == "center") return VAlign::Center;
    if (v == "justify") return VAlign::Justify;
    if (v == "distributed") return VAlign::Distributed;
    return VAlign::Bottom;
}

class StylesHandler final : public xml::Handler {
public:
    StylesHandler(Styles& styles, ColorResolver& colors) : m_styles(styles), m_colors(colors) {}

    xml::Want startElement(const xml::StartTag& tag) override
    {
        // Tags outside the spreadsheet namespace are skipped with their children.
        if (tag.ns != xml::Ns::Spreadsheet)
            return xml::Want::Skip;
        if (tag.depth == 1)
            return xml::Want::Children;
        if (tag.depth == 2) {
            // Each depth-2 section sets the route for its descendants; unknown sections are
            // skipped whole.
            m_section = tag.local == "numFmts"        ? Section::NumFmts
                        : tag.local == "fonts"        ? Section::Fonts
                        : tag.local == "fills"        ? Section::Fills
                        : tag.local == "borders"      ? Section::Borders
                        : tag.local == "cellXfs"      ? Section::CellXfs
                        : tag.local == "cellStyleXfs" ? Section::CellStyleXfs
                        : tag.local == "colors"       ? Section::Colors
                        : tag.local == "dxfs"         ? Section::Dxfs
                                                      : Section::Other;
            return m_section == Section::Other ? xml::Want::Skip : xml::Want::Children;
        }
        switch (m_section) {
        case Section::NumFmts: return numFmt(tag);
        case Section::Fonts: return font(tag);
        case Section::Fills: return fill(tag);
        case Section::Borders: return border(tag);
        case Section::CellXfs: return xf(tag, m_lists.xfs);
        case Section::CellStyleXfs: return xf(tag, m_lists.styleXfs);
        case Section::Colors: return palette(tag);
        // Differential formats are read entirely by DifferentialFormatsReader.
        case Section::Dxfs: return m_dxfs.start(tag);
        case Section::Other: break;
        }
        return xml::Want::Skip;
    }

    void endElement(const xml::EndTag& tag) override
    {
        if (tag.ns != xml::Ns::Spreadsheet)
            return;
        // Leaving a section resets the route, so nothing is sent to a closed section.
        if (tag.depth == 2) {
            m_section = Section::Other;
            return;
        }
        // Clearing the flag at the end of a gradient stop keeps <color> tags outside stops from
        // being taken as the gradient colour.
        if (m_section == Section::Fills && tag.local == "stop")
            m_inStop = false;
    }

    void finish(StylesInfo& info)
    {
        // With no <colors> section the resolver keeps the palette it already has.
        if (!m_palette.empty())
            m_colors.setPalette(m_palette);
        // Index i is shared because each section pushes to its list and its colour vector
        // together.
        for (size_t i = 0; i < m_lists.fonts.size(); ++i)
            m_lists.fonts[i].color = m_colors.resolve(m_fontColors[i]);
        for (size_t i = 0; i < m_lists.fills.size(); ++i)
            m_lists.fills[i].background = excel::resolveFill(m_rawFills[i], m_colors);
        for (size_t i = 0; i < m_lists.borders.size(); ++i) {
            Border& b = m_lists.borders[i];
            BorderLine* lines[SideCount] = {&b.left, &b.right, &b.top, &b.bottom, &b.diagonalUp, &b.diagonalDown};
            for (size_t k = 0; k < SideCount; ++k)
                lines[k]->color = m_colors.resolve(m_borderColors[i][k]);
        }
        info = excel::placeStyles(m_lists, m_styles);
        // Resolved after the palette is installed, like the other colours.
        m_styles.differentialFormats = m_dxfs.finish(m_colors);
    }

private:
    enum class Section : uint8_t { Other, NumFmts, Fonts, Fills, Borders, CellXfs, CellStyleXfs, Colors, Dxfs };

    // The values index each border's colour array, in the same order as the lines array in finish.
    enum BorderSide : size_t { Left, Right, Top, Bottom, DiagonalUp, DiagonalDown, SideCount };

    xml::Want numFmt(const xml::StartTag& tag)
    {
        if (tag.local == "numFmt") {
            uint32_t id = 0;
            const auto code = tag.attr("formatCode");
            // Both attributes are needed; a repeated id replaces the earlier code.
            if (code && parseUint(tag.attr("numFmtId").value_or(""), id))
                m_lists.formatCodes[id] = std::string(*code);
        }
        return xml::Want::Skip;
    }

    xml::Want font(const xml::StartTag& tag)
    {
        // Depth 3 is a font entry; deeper tags are its properties.
        if (tag.depth == 3) {
            if (tag.local != "font")
                return xml::Want::Skip;
            m_lists.fonts.emplace_back();
            m_fontColors.emplace_back();
            // A font element lists only what differs from nothing: no size means Excel's 11.
            return xml::Want::Children;
        }
        // Deeper tags arrive only under an accepted <font>, so back() exists.
        readFontProperty(tag, m_lists.fonts.back(), m_fontColors.back());
        return xml::Want::Skip;
    }

    xml::Want fill(const xml::StartTag& tag)
    {
        if (tag.depth == 3) {
            if (tag.local != "fill")
                return xml::Want::Skip;
            m_lists.fills.emplace_back();
            m_rawFills.emplace_back();
            m_inStop = false;
            m_gradientSet = false;
            return xml::Want::Children;
        }
        RawFill& raw = m_rawFills.back();
        if (tag.local == "patternFill") {
            // An absent patternType is looked up as "none"; coverage changes only for a recognised
            // pattern.
            const std::string_view pattern = tag.attr("patternType").value_or("none");
            if (const auto coverage = excel::patternCoverage(pattern))
                raw.coverage = *coverage;
            return xml::Want::Children;
        }
        if (tag.local == "gradientFill") {
            // A gradient sets coverage to -1; its colour is taken from its first stop.
            raw.coverage = -1;
            return xml::Want::Children;
        }
        if (tag.local == "stop") {
            m_inStop = true;
            return xml::Want::Children;
        }
        if (tag.local == "fgColor")
            raw.fg = parseColorSpec(tag);
        else if (tag.local == "bgColor")
            raw.bg = parseColorSpec(tag);
        else if (tag.local == "color" && m_inStop && !m_gradientSet) {
            raw.fg = parseColorSpec(tag);
            m_gradientSet = true;
        }
        return xml::Want::Skip;
    }

    xml::Want border(const xml::StartTag& tag)
    {
        if (tag.depth == 3) {
            if (tag.local != "border")
                return xml::Want::Skip;
            m_lists.borders.emplace_back();
            m_borderColors.emplace_back();
            // These flags decide which diagonal lines the border's <diagonal> child styles.
            m_diagonalUp = parseBool(tag.attr("diagonalUp").value_or("0"), false);
            m_diagonalDown = parseBool(tag.attr("diagonalDown").value_or("0"), false);
            m_line = nullptr;
            return xml::Want::Children;
        }
        Border& b = m_lists.borders.back();
        if (tag.depth == 4) {
            m_line = nullptr;
            m_isDiagonal = false;
            // start and end are taken as left and right.
            if (tag.local == "left" || tag.local == "start")
                m_line = &b.left;
            else if (tag.local == "right" || tag.local == "end")
                m_line = &b.right;
            else if (tag.local == "top")
                m_line = &b.top;
            else if (tag.local == "bottom")
                m_line = &b.bottom;
            else if (tag.local == "diagonal")
                m_isDiagonal = true;
            else
                return xml::Want::Skip;
            // A side with no style attribute gets the none style.
            const BorderStyle style = excel::borderStyle(tag.attr("style").value_or("none"));
            if (m_line) {
                m_line->style = style;
            } else {
                // Both diagonals are styled when both flags are set, neither when neither is.
                if (m_diagonalDown)
                    b.diagonalDown.style = style;
                if (m_diagonalUp)
                    b.diagonalUp.style = style;
            }
            return xml::Want::Children;
        }
        if (tag.depth == 5 && tag.local == "color") {
            const ColorSpec c = parseColorSpec(tag);
            auto& colors = m_borderColors.back();
            if (m_line) {
                // The side is found by comparing m_line with the border's members: m_line ==
                // &b.top gives Top, so the colour lands in slot 2.
                const BorderSide side = m_line == &b.left ? Left : m_line == &b.right ? Right : m_line == &b.top ? Top : Bottom;
                colors[side] = c;
            } else if (m_isDiagonal) {
                if (m_diagonalDown)
                    colors[DiagonalDown] = c;
                if (m_diagonalUp)
                    colors[DiagonalUp] = c;
            }
        }
        return xml::Want::Skip;
    }

    xml::Want xf(const xml::StartTag& tag, std::vector<RawXf>& list)
    {
        if (tag.depth == 3) {
            if (tag.local != "xf")
                return xml::Want::Skip;
            RawXf x;
            uint32_t v = 0;
            // Missing or unreadable ids leave RawXf's defaults.
            if (parseUint(tag.attr("numFmtId").value_or(""), v))
                x.numFmtId = v;
            if (parseUint(tag.attr("fontId").value_or(""), v))
                x.style.font = v;
            if (parseUint(tag.attr("fillId").value_or(""), v))
                x.style.fill = v;
            if (parseUint(tag.attr("borderId").value_or(""), v))
                x.style.border = v;
            list.push_back(x);
            return xml::Want::Children;
        }
        // Alignment and protection children change the xf just pushed.
        CellStyle& s = list.back().style;
        if (tag.local == "alignment") {
            s.hAlign = hAlignOf(tag.attr("horizontal").value_or("general"));
            s.vAlign = vAlignOf(tag.attr("vertical").value_or("bottom"));
            s.wrap = parseBool(tag.attr("wrapText").value_or("0"), false);
            s.shrinkToFit = parseBool(tag.attr("shrinkToFit").value_or("0"), false);
            uint32_t v = 0;
            if (parseUint(tag.attr("indent").value_or(""), v))
                s.indent = static_cast<uint8_t>(std::min<uint32_t>(v, 250));
            // For example 135 becomes -45; values from 181 to 254, and above 255, leave the
            // rotation unchanged.
            if (parseUint(tag.attr("textRotation").value_or(""), v)) {
                // 0-90 counter-clockwise, 91-180 clockwise by (value - 90), 255 stacked.
                if (v <= 90)
                    s.rotation = static_cast<int16_t>(v);
                else if (v <= 180)
                    s.rotation = static_cast<int16_t>(-static_cast<int>(v - 90));
                else if (v == 255)
                    s.rotation = 255;
            }
        } else if (tag.local == "protection") {
            // locked defaults to true when the attribute is absent.
            s.locked = parseBool(tag.attr("locked").value_or("1"), true);
            s.formulaHidden = parseBool(tag.attr("hidden").value_or("0"), false);
        }
        return xml::Want::Skip;
    }

    xml::Want palette(const xml::StartTag& tag)
    {
        // Only <indexedColors> is read; other children of <colors> are skipped.
        if (tag.depth == 3)
            return tag.local == "indexedColors" ? xml::Want::Children : xml::Want::Skip;
        if (tag.local == "rgbColor") {
            uint32_t rgb = 0;
            // An unreadable rgb still takes a slot as 0, so later entries keep their palette
            // positions.
            if (!parseHexColor(tag.attr("rgb").value_or(""), rgb))
                rgb = 0;
            m_palette.push_back(rgb);
        }
        return xml::Want::Skip;
    }

    Styles& m_styles;
    DifferentialFormatsReader m_dxfs;
    // The part's indexed colours in order; empty when the part has none.
    std::vector<uint32_t> m_palette;
    ColorResolver& m_colors;
    Section m_section = Section::Other;
    excel::StyleLists m_lists;
    // Unresolved colours, one per font, fill and border, indexed like m_lists.
    std::vector<ColorSpec> m_fontColors;
    std::vector<RawFill> m_rawFills;
    std::vector<std::array<ColorSpec, SideCount>> m_borderColors;
    // Set once the current gradient fill has its colour.
    bool m_gradientSet = false;
    bool m_inStop = false;
    // The border side being read; null while inside <diagonal> or after an unknown side.
    BorderLine* m_line = nullptr;
    bool m_isDiagonal = false;
    bool m_diagonalUp = false;
    bool m_diagonalDown = false;
};

} // namespace

// Shared with formatted runs in shared strings, hence rFont next to name; the colour is left
// unresolved for the caller.
void readFontProperty(const xml::StartTag& tag, Font& f, ColorSpec& color)
{
    const auto val = tag.attr("val");
    if (tag.local == "name" || tag.local == "rFont") {
        if (val)
            f.name = std::string(*val);
    } else if (tag.local == "sz") {
        double size = 0;
        // The size changes only for a value strictly between 0 and 1000.
        if (val && parseDouble(*val, size) && size > 0 && size < 1000)
            f.sizePt = size;
    } else if (tag.local == "b") {
        // A <b> with no val means bold on; <i> and <strike> work the same way.
        f.bold = parseBool(val.value_or("1"), true);
    } else if (tag.local == "i") {
        f.italic = parseBool(val.value_or("1"), true);
    } else if (tag.local == "strike") {
        f.strike = parseBool(val.value_or("1"), true);
    } else if (tag.local == "u") {
        // A <u> with no val, or an unknown val, is a single underline.
        const std::string_view u = val.value_or("single");
        f.underline = u == "double"             ? Underline::Double
                      : u == "singleAccounting" ? Underline::SingleAccounting
                      : u == "doubleAccounting" ? Underline::DoubleAccounting
                      : u == "none"             ? Underline::None
                                                : Underline::Single;
    } else if (tag.local == "vertAlign") {
        const std::string_view v = val.value_or("baseline");
        f.vertAlign = v == "superscript" ? VertAlignRun::Superscript
                      : v == "subscript" ? VertAlignRun::Subscript
                                         : VertAlignRun::Baseline;
    } else if (tag.local == "color") {
        color = parseColorSpec(tag);
    }
}

StylesInfo readStyles(OpcPackage& package, const std::string& part, Styles& styles, ColorResolver& colors)
{
    StylesInfo info;
    auto stream = package.zip().open(part);
    // The handler writes into styles and the resolver as it parses, so what came before any damage
    // is kept.
    StylesHandler handler(styles, colors);
    salvage::tolerate([&] { xml::parsePart(*stream, handler); },
                      "the styles part " + part + " is damaged: cells whose style comes after the damage have the "
                      "default style");
    handler.finish(info);
    return info;
}

} // namespace cw::xlsx
