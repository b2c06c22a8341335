#include "convert/read/xls/BookReader.h"

#include "convert/read/base/ReadError.h"
#include "convert/model/NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace cw::xls {

namespace {

// Share of the pattern colour in a pattern fill, by fill pattern number.
constexpr std::array<double, 19> kPatternCoverage = {
    0, 1, 0.5, 0.75, 0.25, 0.5, 0.5, 0.5, 0.5, 0.75, 0.75, 0.25, 0.25, 0.25, 0.25, 0.4375, 0.375, 0.125, 0.0625,
};

// Border line numbers as the file stores them, in model terms.
constexpr std::array<BorderStyle, 14> kBorderStyles = {
    BorderStyle::None, BorderStyle::Thin, BorderStyle::Medium, BorderStyle::Dashed, BorderStyle::Dotted,
    BorderStyle::Thick, BorderStyle::Double, BorderStyle::Hair, BorderStyle::MediumDashed, BorderStyle::DashDot,
    BorderStyle::MediumDashDot, BorderStyle::DashDotDot, BorderStyle::MediumDashDotDot, BorderStyle::SlantDashDot,
};

} // namespace

void BookReader::readFont(Cursor& c)
{
    RawFont raw;
    Font& f = raw.font;
    f.sizePt = c.u16() / 20.0;
    const uint16_t flags = c.u16();
    f.italic = (flags & 0x02) != 0;
    f.strike = (flags & 0x08) != 0;
    if (m_biff <= 2) {
        f.bold = (flags & 0x01) != 0;
        f.underline = (flags & 0x04) ? Underline::Single : Underline::None;
        f.name = readString(c, true);
        m_fonts.push_back(std::move(raw));
        return;
    }
    raw.color = c.u16();
    if (m_biff <= 4) {
        f.bold = (flags & 0x01) != 0;
        f.underline = (flags & 0x04) ? Underline::Single : Underline::None;
        f.name = readString(c, true);
        m_fonts.push_back(std::move(raw));
        return;
    }
    f.bold = c.u16() >= 600;
    const uint16_t script = c.u16();
    f.vertAlign = script == 1 ? VertAlignRun::Superscript : script == 2 ? VertAlignRun::Subscript : VertAlignRun::Baseline;
    switch (c.u8()) {
    case 0x01: f.underline = Underline::Single; break;
    case 0x02: f.underline = Underline::Double; break;
    case 0x21: f.underline = Underline::SingleAccounting; break;
    case 0x22: f.underline = Underline::DoubleAccounting; break;
    default: f.underline = Underline::None; break;
    }
    c.skip(3);
    f.name = readString(c, true);
    m_fonts.push_back(std::move(raw));
}

void BookReader::readFormat(Cursor& c, uint16_t type)
{
    if (type == rt::Format2) {
        m_oldFormats.push_back(readString(c, true));
        return;
    }
    if (m_biff <= 4) {
        c.skip(2);
        m_oldFormats.push_back(readString(c, true));
        return;
    }
    const uint16_t id = c.u16();
    m_formats[id] = readString(c, m_biff < 8);
}

void BookReader::readXf(Cursor& c, uint16_t type)
{
    RawXf xf;
    if (type == rt::Xf2) {
        xf.font = c.u8();
        c.skip(1);
        xf.format = c.u8() & 0x3F;
        m_xfs.push_back(xf);
        return;
    }
    if (type == rt::Xf3 || type == rt::Xf4) {
        xf.font = c.u8();
        xf.format = c.u8();
        m_xfs.push_back(xf);
        return;
    }
    xf.font = c.u16();
    xf.format = c.u16();
    const uint16_t flags = c.u16();
    xf.locked = (flags & 0x01) != 0;
    xf.hidden = (flags & 0x02) != 0;
    xf.isStyle = (flags & 0x04) != 0;
    xf.parent = static_cast<uint16_t>(flags >> 4);
    auto hAlign = [](uint32_t v) { return v <= 7 ? static_cast<HAlign>(v) : HAlign::General; };
    auto vAlign = [](uint32_t v) {
        switch (v) {
        case 0: return VAlign::Top;
        case 1: return VAlign::Center;
        case 3: return VAlign::Justify;
        case 4: return VAlign::Distributed;
        default: return VAlign::Bottom;
        }
    };
    uint8_t used;
    if (m_biff >= 8) {
        const uint8_t align = c.u8();
        xf.hAlign = hAlign(align & 0x07);
        xf.wrap = (align & 0x08) != 0;
        xf.vAlign = vAlign((align >> 4) & 0x07);
        const uint8_t rot = c.u8();
        xf.rotation = rot <= 90 ? rot : rot <= 180 ? static_cast<int16_t>(90 - rot) : rot == 255 ? 255 : 0;
        const uint8_t indent = c.u8();
        xf.indent = indent & 0x0F;
        xf.shrink = (indent & 0x10) != 0;
        used = static_cast<uint8_t>(c.u8() >> 2);
        const uint32_t b1 = c.u32();
        const uint32_t b2 = c.u32();
        const uint16_t fill = c.u16();
        xf.line = {static_cast<uint8_t>(b1 & 0x0F), static_cast<uint8_t>((b1 >> 4) & 0x0F),
                   static_cast<uint8_t>((b1 >> 8) & 0x0F), static_cast<uint8_t>((b1 >> 12) & 0x0F),
                   static_cast<uint8_t>((b2 >> 21) & 0x0F)};
        xf.lineColor = {static_cast<uint16_t>((b1 >> 16) & 0x7F), static_cast<uint16_t>((b1 >> 23) & 0x7F),
                        static_cast<uint16_t>(b2 & 0x7F), static_cast<uint16_t>((b2 >> 7) & 0x7F),
                        static_cast<uint16_t>((b2 >> 14) & 0x7F)};
        xf.diagonals = static_cast<uint8_t>(b1 >> 30);
        xf.pattern = static_cast<uint8_t>((b2 >> 26) & 0x3F);
        xf.fore = fill & 0x7F;
        xf.back = (fill >> 7) & 0x7F;
    } else {
        const uint16_t align = c.u16();
        xf.hAlign = hAlign(align & 0x07);
        xf.wrap = (align & 0x08) != 0;
        xf.vAlign = vAlign((align >> 4) & 0x07);
        switch ((align >> 8) & 0x03) {
        case 1: xf.rotation = 255; break;
        case 2: xf.rotation = 90; break;
        case 3: xf.rotation = -90; break;
        default: break;
        }
        used = static_cast<uint8_t>(align >> 10);
        const uint32_t a = c.u32();
        const uint32_t b = c.u32();
        xf.fore = a & 0x7F;
        xf.back = (a >> 7) & 0x7F;
        xf.pattern = static_cast<uint8_t>((a >> 16) & 0x3F);
        xf.line = {static_cast<uint8_t>((b >> 3) & 0x07), static_cast<uint8_t>((b >> 6) & 0x07),
                   static_cast<uint8_t>(b & 0x07), static_cast<uint8_t>((a >> 22) & 0x07), 0};
        xf.lineColor = {static_cast<uint16_t>((b >> 16) & 0x7F), static_cast<uint16_t>((b >> 23) & 0x7F),
                        static_cast<uint16_t>((b >> 9) & 0x7F), static_cast<uint16_t>((a >> 25) & 0x7F), 0};
    }
    // For a cell format a set bit means "this attribute is the format's own"; for a style format
    // the bits say the opposite, and a style's attributes are always its own.
    xf.used = xf.isStyle ? 0x3F : (used & 0x3F);
    m_xfs.push_back(xf);
}

Color BookReader::color(uint16_t icv, bool forFont) const
{
    if (icv < 64)
        return Color::fromRgb(m_palette[icv]);
    if (icv == 64)
        return forFont ? Color{} : Color::fromRgb(0x000000); // system window text
    if (icv == 65)
        return Color::fromRgb(0xFFFFFF); // system window background
    return Color{};
}

uint32_t BookReader::numberFormatIndex(uint16_t ifmt)
{
    const auto found = m_numberFormatIndex.find(ifmt);
    if (found != m_numberFormatIndex.end())
        return found->second;
    std::string code;
    if (m_biff <= 4) {
        code = ifmt < m_oldFormats.size() ? m_oldFormats[ifmt] : std::string("General");
    } else if (const auto it = m_formats.find(ifmt); it != m_formats.end()) {
        code = it->second;
    } else {
        code = std::string(builtinNumberFormat(ifmt));
    }
    if (code.empty())
        code = "General";
    uint32_t index = 0;
    auto& formats = m_book.styles.numberFormats;
    const auto existing = std::find(formats.begin(), formats.end(), code);
    if (existing != formats.end()) {
        index = static_cast<uint32_t>(existing - formats.begin());
    } else {
        index = static_cast<uint32_t>(formats.size());
        formats.push_back(code);
    }
    m_numberFormatIndex.emplace(ifmt, index);
    return index;
}

void BookReader::buildStyles()
{
    Styles& styles = m_book.styles;
    styles.fonts.clear();
    for (const RawFont& raw : m_fonts) {
        Font f = raw.font;
        f.color = color(raw.color, true);
        styles.fonts.push_back(std::move(f));
    }
    if (styles.fonts.empty()) {
        Font f;
        f.name = "Arial";
        f.sizePt = 10;
        styles.fonts.push_back(f);
    }
    auto fontIndex = [&](uint16_t ifnt) -> uint32_t {
        // Font number 4 was never written: later fonts are one lower in the list.
        const uint32_t i = ifnt >= 4 && m_biff >= 3 ? ifnt - 1u : ifnt;
        return i < styles.fonts.size() ? i : 0;
    };
    auto intern = [](auto& list, const auto& value) -> uint32_t {
        const auto it = std::find(list.begin(), list.end(), value);
        if (it != list.end())
            return static_cast<uint32_t>(it - list.begin());
        list.push_back(value);
        return static_cast<uint32_t>(list.size() - 1);
    };

    std::unordered_map<std::string, uint32_t> known;
    auto styleIndex = [&](const CellStyle& s, bool asDefault) -> uint32_t {
        std::string key(reinterpret_cast<const char*>(&s.font), sizeof(uint32_t) * 4);
        key += static_cast<char>(s.hAlign);
        key += static_cast<char>(s.vAlign);
        key += static_cast<char>(s.wrap);
        key += static_cast<char>(s.shrinkToFit);
        key += static_cast<char>(s.indent);
        key += std::to_string(s.rotation);
        key += static_cast<char>(s.locked);
        key += static_cast<char>(s.formulaHidden);
        if (asDefault) {
            styles.cellStyles[0] = s;
            known[key] = 0;
            return 0;
        }
        const auto it = known.find(key);
        if (it != known.end())
            return it->second;
        styles.cellStyles.push_back(s);
        const auto index = static_cast<uint32_t>(styles.cellStyles.size() - 1);
        known.emplace(std::move(key), index);
        return index;
    };

    auto resolve = [&](const RawXf& cell) {
        // A cell format's "used" bits would let attributes come from its parent style, but files
        // written by other programs clear them while holding real values, and Excel and
        // LibreOffice both show the cell format's own attributes: so do we.
        auto from = [&](uint8_t) -> const RawXf& { return cell; };
        CellStyle s;
        s.font = fontIndex(from(kUsedFont).font);
        s.numFmt = numberFormatIndex(from(kUsedNumber).format);
        const RawXf& a = from(kUsedAlign);
        s.hAlign = a.hAlign;
        s.vAlign = a.vAlign;
        s.wrap = a.wrap;
        s.shrinkToFit = a.shrink;
        s.indent = a.indent;
        s.rotation = a.rotation;
        const RawXf& p = from(kUsedProt);
        s.locked = p.locked;
        s.formulaHidden = p.hidden;
        const RawXf& b = from(kUsedBorder);
        Border border;
        BorderLine* lines[4] = {&border.left, &border.right, &border.top, &border.bottom};
        for (int i = 0; i < 4; ++i) {
            const auto st = static_cast<size_t>(b.line[static_cast<size_t>(i)]);
            lines[i]->style = st < kBorderStyles.size() ? kBorderStyles[st] : BorderStyle::Thin;
            if (lines[i]->style != BorderStyle::None)
                lines[i]->color = color(b.lineColor[static_cast<size_t>(i)], false);
        }
        if (b.line[4] != 0 && b.diagonals != 0) {
            BorderLine diagonal;
            diagonal.style = b.line[4] < kBorderStyles.size() ? kBorderStyles[b.line[4]] : BorderStyle::Thin;
            diagonal.color = color(b.lineColor[4], false);
            if (b.diagonals & 1)
                border.diagonalDown = diagonal;
            if (b.diagonals & 2)
                border.diagonalUp = diagonal;
        }
        s.border = intern(styles.borders, border);
        const RawXf& f = from(kUsedFill);
        Fill fill;
        if (f.pattern == 1) {
            fill.background = color(f.fore, false);
        } else if (f.pattern > 1 && f.pattern < kPatternCoverage.size()) {
            const Color fore = color(f.fore, false);
            const Color back = color(f.back, false);
            const uint32_t fg = fore.set ? fore.rgb : 0x000000;
            const uint32_t bg = back.set ? back.rgb : 0xFFFFFF;
            const double k = kPatternCoverage[f.pattern];
            uint32_t rgb = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const double v = ((fg >> shift) & 0xFF) * k + ((bg >> shift) & 0xFF) * (1 - k);
                rgb |= static_cast<uint32_t>(std::lround(v)) << shift;
            }
            fill.background = Color::fromRgb(rgb);
        }
        s.fill = intern(styles.fills, fill);
        return s;
    };

    // The default cell format is number 15 in files from Excel, else the first cell format.
    size_t defaultXf = m_xfs.size() > 15 && !m_xfs[15].isStyle ? 15 : m_xfs.size();
    if (defaultXf == m_xfs.size()) {
        for (size_t i = 0; i < m_xfs.size(); ++i) {
            if (!m_xfs[i].isStyle) {
                defaultXf = i;
                break;
            }
        }
    }
    m_xfStyle.assign(m_xfs.size(), 0);
    if (defaultXf < m_xfs.size())
        m_xfStyle[defaultXf] = styleIndex(resolve(m_xfs[defaultXf]), true);
    else
        styles.cellStyles[0].font = 0;
    for (size_t i = 0; i < m_xfs.size(); ++i) {
        if (i != defaultXf)
            m_xfStyle[i] = styleIndex(resolve(m_xfs[i]), false);
    }
}

// ---- sheets -------------------------------------------------------------------------------

} // namespace cw::xls
