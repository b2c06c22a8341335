// The differential formats of the styles part (what conditional formats apply): each a list of
// formatting properties, of which a conditional format uses the font's colour, weight, slant,
// strike-through and underline, the fill, the four borders and the number format. Alignment and
// protection are read past.
#include "convert/model/NumberFormat.h"
#include "convert/read/excel/Fills.h"
#include "convert/read/xlsb/XlsbParts.h"

namespace cw::xlsb {

namespace {

// Property types.
enum : uint16_t {
    kPattern = 0x00, kForeground = 0x01, kBackground = 0x02, kTextColor = 0x05, kTopBorder = 0x06,
    kBottomBorder = 0x07, kLeftBorder = 0x08, kRightBorder = 0x09, kWeight = 0x19, kUnderline = 0x1A,
    kItalic = 0x1C, kStrike = 0x1D, kFormatCode = 0x26, kFormatId = 0x29,
};
constexpr size_t kPropertyHeader = 4; // type and size, counted in the size
constexpr uint32_t kMaxProperties = 64;

Underline underlineCode(uint16_t code)
{
    switch (code) {
    case 0x00: return Underline::None;
    case 0x02: return Underline::Double;
    case 0x21: return Underline::SingleAccounting;
    case 0x22: return Underline::DoubleAccounting;
    default: return Underline::Single;
    }
}

// A number format's text: 16-bit characters counted by 32 bits, or by 16 bits as some writers give
// it; whichever fills the property exactly.
std::string formatCode(std::span<const uint8_t> data)
{
    std::string out;
    Cursor c(data);
    if (data.size() >= 4 && 4 + 2 * static_cast<uint64_t>(c.u32()) == data.size()) {
        c.seek(0);
        c.wideString(out);
    } else if (data.size() >= 2) {
        c.seek(0);
        c.shortWideString(out);
    }
    return out;
}

} // namespace

excel::RawDifferentialFormat readDifferentialFormat(Cursor& c, const std::unordered_map<uint32_t, std::string>& formatCodes)
{
    excel::RawDifferentialFormat raw;
    DifferentialFormat& f = raw.format;
    c.skip(2); // the inner-border flag
    c.skip(2); // reserved
    const uint32_t count = std::min<uint32_t>(c.u16(), kMaxProperties);
    std::optional<uint32_t> formatId;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t type = c.u16();
        const uint16_t size = c.u16();
        if (size < kPropertyHeader)
            throw ShortRecord();
        Cursor p(c.bytes(size - kPropertyHeader));
        std::optional<BorderLine>* side = nullptr;
        switch (type) {
        case kPattern: {
            const uint8_t pattern = p.u8();
            raw.pattern = pattern > 1;
            break;
        }
        case kForeground: raw.fg = readColor(p); break;
        case kBackground: raw.bg = readColor(p); break;
        case kTextColor: raw.font = readColor(p); break;
        case kTopBorder: side = &f.top; break;
        case kBottomBorder: side = &f.bottom; break;
        case kLeftBorder: side = &f.left; break;
        case kRightBorder: side = &f.right; break;
        case kWeight: f.bold = p.u16() >= 700; break;
        case kUnderline: f.underline = underlineCode(p.u16()); break;
        case kItalic: f.italic = p.u8() != 0; break;
        case kStrike: f.strike = p.u8() != 0; break;
        case kFormatCode: f.numberFormat = formatCode(p.bytes(p.remaining())); break;
        case kFormatId: formatId = p.u16(); break;
        default: break;
        }
        if (side) {
            // The line's colour, then its style.
            const ColorSpec color = readColor(p);
            const uint16_t style = p.u16();
            *side = BorderLine{style == 0 ? BorderStyle::None : excel::borderStyle(style), {}};
            const size_t index = side == &f.left ? 0 : side == &f.right ? 1 : side == &f.top ? 2 : 3;
            raw.borders[index] = color;
        }
    }
    if (f.numberFormat.empty() && formatId) {
        const auto it = formatCodes.find(*formatId);
        f.numberFormat = it != formatCodes.end() ? it->second : std::string(builtinNumberFormat(*formatId));
    }
    if (f.numberFormat == "General")
        f.numberFormat.clear();
    return raw;
}

} // namespace cw::xlsb
