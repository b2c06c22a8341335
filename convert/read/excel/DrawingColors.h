// DrawingML colours: sRGB, scheme, system and preset colours with the modifiers that lighten,
// darken or shade them. Drawings and charts resolve their colours here.
#pragma once

#include "convert/read/excel/Colors.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace cw::excel {

// A colour element (a:srgbClr, a:schemeClr, a:sysClr, a:prstClr, a:scrgbClr) being read: its base
// colour, then each modifier child in order.
class DrawingColor {
public:
    // An attribute of the colour element by name; nullopt when it has none.
    using Attributes = std::function<std::optional<std::string_view>(std::string_view)>;

    // Starts a colour from its element; false when the element is no colour. placeholder: what
    // the scheme colour phClr stands for (nothing when unset).
    bool start(std::string_view element, const Attributes& attr, const ThemeColors& theme,
               std::optional<uint32_t> placeholder);
    // The same, from the two attributes most colours use.
    bool start(std::string_view element, std::optional<std::string_view> val, std::optional<std::string_view> lastClr,
               const ThemeColors& theme, std::optional<uint32_t> placeholder);
    // A modifier child (lumMod, lumOff, shade, tint) with its value in 1,000ths of a percent.
    void modify(std::string_view modifier, std::optional<std::string_view> val);
    Color result() const;

private:
    uint32_t m_rgb = 0;
    bool m_known = false;
    double m_lumMod = 1, m_lumOff = 0; // applied together at the end
};

} // namespace cw::excel
