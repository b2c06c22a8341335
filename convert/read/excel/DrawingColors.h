// DrawingML colours: sRGB, scheme, system and preset colours with the modifiers that lighten,
// darken or shade them.
#pragma once

#include "convert/read/excel/Colors.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace cw::excel {

// A colour element (a:srgbClr, a:schemeClr, a:sysClr, a:prstClr) being read: its base colour,
// then each modifier child in order.
class DrawingColor {
public:
    // Starts a colour from its element; false when the element is no colour.
    bool start(std::string_view element, std::optional<std::string_view> val, std::optional<std::string_view> lastClr,
               const ThemeColors& theme, std::optional<uint32_t> placeholder);
    // A modifier child (lumMod, lumOff, shade, tint) with its value in 1,000ths of a percent.
    void modify(std::string_view modifier, std::optional<std::string_view> val);
    Color result() const { return m_known ? Color::fromRgb(m_rgb) : Color{}; }

private:
    uint32_t m_rgb = 0;
    bool m_known = false;
};

} // namespace cw::excel
