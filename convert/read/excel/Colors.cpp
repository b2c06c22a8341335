#include "convert/read/excel/Colors.h"

#include "convert/model/Palette.h"
#include "convert/read/base/HexDigit.h"

#include <algorithm>
#include <cmath>

namespace cw {

bool parseHexColor(std::string_view text, uint32_t& rgb)
{
    if (text.size() == 8)
        text = text.substr(2); // alpha is ignored: Excel shows cell colours opaque
    if (text.size() != 6)
        return false;
    uint32_t v = 0;
    for (char c : text) {
        const int h = hexDigitValue(c);
        if (h < 0)
            return false;
        v = v * 16 + static_cast<uint32_t>(h);
    }
    rgb = v;
    return true;
}

uint32_t scaleLightness(uint32_t rgb, double scale, double offset)
{
    const double r = ((rgb >> 16) & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
    const double maxc = std::max({r, g, b}), minc = std::min({r, g, b});
    double h = 0, s = 0, l = (maxc + minc) / 2;
    if (maxc != minc) {
        const double d = maxc - minc;
        s = l > 0.5 ? d / (2 - maxc - minc) : d / (maxc + minc);
        if (maxc == r)
            h = (g - b) / d + (g < b ? 6 : 0);
        else if (maxc == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h /= 6;
    }
    l = std::clamp(l * scale + offset, 0.0, 1.0);
    const auto channel = [](double p, double q, double t) {
        if (t < 0)
            t += 1;
        if (t > 1)
            t -= 1;
        if (t < 1.0 / 6)
            return p + (q - p) * 6 * t;
        if (t < 0.5)
            return q;
        if (t < 2.0 / 3)
            return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    double nr = l, ng = l, nb = l;
    if (s != 0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        nr = channel(p, q, h + 1.0 / 3);
        ng = channel(p, q, h);
        nb = channel(p, q, h - 1.0 / 3);
    }
    const auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return (byte(nr) << 16) | (byte(ng) << 8) | byte(nb);
}

uint32_t applyTint(uint32_t rgb, double tint)
{
    if (tint == 0 || !std::isfinite(tint))
        return rgb;
    tint = std::clamp(tint, -1.0, 1.0);
    return tint < 0 ? scaleLightness(rgb, 1 + tint, 0) : scaleLightness(rgb, 1 - tint, tint);
}

ColorResolver::ColorResolver() : m_palette(kDefaultPalette.begin(), kDefaultPalette.end()) {}

void ColorResolver::setPalette(const std::vector<uint32_t>& palette)
{
    for (size_t i = 0; i < palette.size() && i < m_palette.size(); ++i)
        m_palette[i] = palette[i];
}

bool ColorResolver::paletteColor(uint32_t index, uint32_t& rgb) const
{
    if (index < m_palette.size()) {
        rgb = m_palette[index];
        return true;
    }
    if (index == 64) {
        rgb = 0x000000;
        return true;
    }
    if (index == 65) {
        rgb = 0xFFFFFF;
        return true;
    }
    return false;
}

Color ColorResolver::resolve(const ColorSpec& spec) const
{
    uint32_t rgb = 0;
    switch (spec.kind) {
    case ColorSpec::Kind::None:
    case ColorSpec::Kind::Auto:
        return {};
    case ColorSpec::Kind::Rgb:
        rgb = spec.value;
        break;
    case ColorSpec::Kind::Indexed:
        if (spec.value >= 64 || !paletteColor(spec.value, rgb))
            return {};
        break;
    case ColorSpec::Kind::Theme:
        if (spec.value >= m_theme.rgb.size())
            return {};
        rgb = m_theme.rgb[spec.value];
        break;
    }
    return Color::fromRgb(applyTint(rgb, spec.tint));
}

} // namespace cw
