#include "convert/read/xls/BookReader.h"

#include "convert/model/NumberFormat.h"
#include "convert/read/base/ReadError.h"
#include "convert/read/excel/Fills.h"

#include <algorithm>
#include <cmath>

namespace cw::xls {

// The last fill pattern (gray0625); a larger number leaves the cell unfilled.
constexpr uint8_t kLastPattern = 18;

void BookReader::readFont(Cursor& c)
{
    RawFont raw;
    Font& f = raw.font;
    f.sizePt = c.u16() / 20.0;
    const uint16_t flags = c.u16();
    f.italic = (flags & 0x02) != 0;
    f.strike = (flags & 0x08) != 0;
    if (m_biff >= 3)
        raw.color = c.u16(); // BIFF2 fonts have no colour field
    if (m_biff <= 4) {
        // Before BIFF5 the flags also hold bold and a single underline, and the name follows.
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
    if (m_biff <= 4) {
        if (type != rt::Format2)
            c.skip(2);
        const auto position = static_cast<uint32_t>(m_formats.size());
        m_formats[position] = readString(c, true);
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
        xf.format = static_cast<uint16_t>(field(c.u8(), 0, 6));
        m_xfs.push_back(xf);
        return;
    }
    if (type == rt::Xf3 || type == rt::Xf4) {
        xf.font = c.u8();
        xf.format = c.u8();
        readOldAlignment(c, type, xf);
        m_xfs.push_back(xf);
        return;
    }
    xf.font = c.u16();
    xf.format = c.u16();
    const uint16_t flags = c.u16();
    xf.locked = (flags & kXfLocked) != 0;
    xf.hidden = (flags & kXfHidden) != 0;
    xf.isStyle = (flags & kXfStyle) != 0;
    xf.parent = static_cast<uint16_t>(flags >> kXfParentShift);
    const uint8_t used = m_biff >= 8 ? readXf8(c, xf) : readXf5(c, xf);
    // For a cell format a set bit means "this attribute is the format's own"; for a style format
    // the bits say the opposite, and a style's attributes are always its own.
    xf.used = xf.isStyle ? kUsedAll : (used & kUsedAll);
    m_xfs.push_back(xf);
}

namespace {

HAlign hAlignOf(uint32_t v)
{
    return v <= 7 ? static_cast<HAlign>(v) : HAlign::General;
}

VAlign vAlignOf(uint32_t v)
{
    switch (v) {
    case 0: return VAlign::Top;
    case 1: return VAlign::Center;
    case 3: return VAlign::Justify;
    case 4: return VAlign::Distributed;
    default: return VAlign::Bottom;
    }
}

// The alignment bits BIFF5 and BIFF8 share: horizontal (3 bits), wrap, vertical (3 bits).
void readAlignment(uint32_t align, RawXf& xf)
{
    xf.hAlign = hAlignOf(field(align, 0, 3));
    xf.wrap = field(align, 3, 1) != 0;
    xf.vAlign = vAlignOf(field(align, 4, 3));
}

} // namespace

// Excel 3 keeps the horizontal alignment and the wrap flag beside the parent style; Excel 4 has
// its own alignment byte, with a two-bit vertical alignment.
void BookReader::readOldAlignment(Cursor& c, uint16_t type, RawXf& xf)
{
    if (type == rt::Xf3) {
        c.skip(2);
        const uint16_t align = c.u16();
        xf.hAlign = hAlignOf(field(align, 0, 3));
        xf.wrap = field(align, 3, 1) != 0;
        return;
    }
    c.skip(2);
    const uint8_t align = c.u8();
    xf.hAlign = hAlignOf(field(align, 0, 3));
    xf.wrap = field(align, 3, 1) != 0;
    xf.vAlign = vAlignOf(field(align, 4, 2));
}

uint8_t BookReader::readXf8(Cursor& c, RawXf& xf)
{
    readAlignment(c.u8(), xf);
    const uint8_t rot = c.u8();
    xf.rotation = rot <= 90 ? rot : rot <= 180 ? static_cast<int16_t>(90 - rot) : rot == 255 ? 255 : 0;
    const uint8_t indent = c.u8();
    xf.indent = static_cast<uint8_t>(field(indent, 0, 4));
    xf.shrink = field(indent, 4, 1) != 0;
    const auto used = static_cast<uint8_t>(c.u8() >> 2);
    // Line styles (4 bits each: left, right, top, bottom; the diagonal's in the second word) and
    // colours (7 bits each), the diagonals' directions, then the fill.
    const uint32_t b1 = c.u32();
    const uint32_t b2 = c.u32();
    const uint16_t fill = c.u16();
    const auto line = [](uint32_t word, int shift) { return static_cast<uint8_t>(field(word, shift, 4)); };
    const auto colour = [](uint32_t word, int shift) { return static_cast<uint16_t>(field(word, shift, 7)); };
    xf.line = {line(b1, 0), line(b1, 4), line(b1, 8), line(b1, 12), line(b2, 21)};
    xf.lineColor = {colour(b1, 16), colour(b1, 23), colour(b2, 0), colour(b2, 7), colour(b2, 14)};
    xf.diagonals = static_cast<uint8_t>(field(b1, 30, 2));
    xf.pattern = static_cast<uint8_t>(field(b2, 26, 6));
    xf.fore = colour(fill, 0);
    xf.back = colour(fill, 7);
    return used;
}

uint8_t BookReader::readXf5(Cursor& c, RawXf& xf)
{
    const uint16_t align = c.u16();
    readAlignment(align, xf);
    switch (field(align, 8, 2)) {
    case 1: xf.rotation = 255; break;
    case 2: xf.rotation = 90; break;
    case 3: xf.rotation = -90; break;
    default: break;
    }
    const auto used = static_cast<uint8_t>(align >> 10);
    // The fill's colours and pattern, then line styles (3 bits each) and colours (7 bits each).
    const uint32_t a = c.u32();
    const uint32_t b = c.u32();
    const auto line = [](uint32_t word, int shift) { return static_cast<uint8_t>(field(word, shift, 3)); };
    const auto colour = [](uint32_t word, int shift) { return static_cast<uint16_t>(field(word, shift, 7)); };
    xf.fore = colour(a, 0);
    xf.back = colour(a, 7);
    xf.pattern = static_cast<uint8_t>(field(a, 16, 6));
    xf.line = {line(b, 3), line(b, 6), line(b, 0), line(a, 22), 0};
    xf.lineColor = {colour(b, 16), colour(b, 23), colour(b, 9), colour(a, 25), 0};
    return used;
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

// BIFF2-4 files list every format they use, by position: there the built-in numbers mean nothing.
std::string BookReader::numberFormatCode(uint16_t ifmt) const
{
    std::string code(excel::numberFormatCode(ifmt, m_formats, m_biff > 4));
    if (code.empty())
        code = "General";
    return code;
}

uint32_t BookReader::numberFormatIndex(uint16_t ifmt)
{
    return m_numberFormats.indexOf(ifmt, m_book.styles.numberFormats, m_formats, m_biff > 4);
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
        return excel::indexOrFirst(ifnt >= 4 && m_biff >= 3 ? ifnt - 1u : ifnt, styles.fonts.size());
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
            lines[i]->style = excel::borderStyle(st);
            if (lines[i]->style != BorderStyle::None)
                lines[i]->color = color(b.lineColor[static_cast<size_t>(i)], false);
        }
        if (b.line[4] != 0 && b.diagonals != 0) {
            BorderLine diagonal;
            diagonal.style = excel::borderStyle(b.line[4]);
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
        } else if (f.pattern > 1 && f.pattern <= kLastPattern) {
            fill.background = Color::fromRgb(
                excel::patternFillColor(color(f.fore, false), color(f.back, false), excel::patternCoverage(f.pattern)));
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
