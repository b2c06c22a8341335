// Colours as Excel workbooks give them: ARGB values, indexes into the 64-colour palette (which a
// workbook may redefine), and theme colours with a tint. Shared by the readers of the zipped
// formats (the binary .xlsb reader uses the same palette, theme and tint rules).
#pragma once

#include "convert/model/Workbook.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace cw {

// The theme's colour scheme in the order workbooks index it: lt1, dk1, lt2, dk2, accent1..6,
// hlink, folHlink (the first two pairs swapped against the order the theme part lists them).
struct ThemeColors {
    std::array<uint32_t, 12> rgb = {0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D,
                                    0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080};
};

// How a colour was given, before it is resolved.
struct ColorSpec {
    enum class Kind : uint8_t { None, Auto, Rgb, Indexed, Theme };
    Kind kind = Kind::None;
    uint32_t value = 0; // RGB, palette index or theme index
    double tint = 0;    // -1..1
};

class ColorResolver {
public:
    ColorResolver();
    void setTheme(const ThemeColors& theme) { m_theme = theme; }
    // A workbook's own palette replaces the default entries from index 0 on.
    void setPalette(const std::vector<uint32_t>& palette);

    // The RGB of a colour; unset for None and Auto (the caller knows what automatic means for it)
    // and for indexes past the palette.
    Color resolve(const ColorSpec& spec) const;
    // Palette entry; 64 is the system foreground (black), 65 the system background (white).
    bool paletteColor(uint32_t index, uint32_t& rgb) const;
    const ThemeColors& theme() const { return m_theme; }

private:
    std::vector<uint32_t> m_palette;
    ThemeColors m_theme;
};

// Lightens (tint > 0) or darkens (tint < 0) a colour in HLS space the way Excel does.
uint32_t applyTint(uint32_t rgb, double tint);
// Sets a colour's lightness (in HLS space, 0..1) to lightness * scale + offset.
uint32_t scaleLightness(uint32_t rgb, double scale, double offset);

// "FF336699" (ARGB) or "336699" to 0x336699; false when it is neither.
bool parseHexColor(std::string_view text, uint32_t& rgb);

} // namespace cw
