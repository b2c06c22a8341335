#include "convert/read/excel/DrawingColors.h"

#include "convert/read/excel/XmlValues.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace cw::excel {

namespace {

int schemeSlot(std::string_view name)
{
    // Slots in the order ThemeColors keeps them.
    static constexpr std::array<std::string_view, 12> kSlots = {
        "lt1", "dk1", "lt2", "dk2", "accent1", "accent2", "accent3", "accent4", "accent5", "accent6", "hlink", "folHlink"};
    if (name == "bg1")
        return 0;
    if (name == "tx1")
        return 1;
    if (name == "bg2")
        return 2;
    if (name == "tx2")
        return 3;
    for (size_t i = 0; i < kSlots.size(); ++i) {
        if (kSlots[i] == name)
            return static_cast<int>(i);
    }
    return -1;
}

bool presetColor(std::string_view name, uint32_t& rgb)
{
    struct Named {
        std::string_view name;
        uint32_t rgb;
    };
    static constexpr std::array<Named, 23> kColors = {{
        {"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000}, {"green", 0x008000}, {"blue", 0x0000FF},
        {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF}, {"magenta", 0xFF00FF}, {"gray", 0x808080}, {"grey", 0x808080},
        {"orange", 0xFFA500}, {"purple", 0x800080}, {"lime", 0x00FF00}, {"navy", 0x000080}, {"silver", 0xC0C0C0},
        {"maroon", 0x800000}, {"olive", 0x808000}, {"teal", 0x008080}, {"darkBlue", 0x00008B}, {"darkRed", 0x8B0000},
        {"darkGreen", 0x006400}, {"lightGray", 0xD3D3D3}, {"darkGray", 0xA9A9A9},
    }};
    for (const Named& n : kColors) {
        if (n.name == name) {
            rgb = n.rgb;
            return true;
        }
    }
    return false;
}

} // namespace

bool DrawingColor::start(std::string_view element, std::optional<std::string_view> val,
                         std::optional<std::string_view> lastClr, const ThemeColors& theme,
                         std::optional<uint32_t> placeholder)
{
    return start(
        element,
        [&](std::string_view name) { return name == "val" ? val : name == "lastClr" ? lastClr : std::nullopt; },
        theme, placeholder);
}

bool DrawingColor::start(std::string_view element, const Attributes& attr, const ThemeColors& theme,
                         std::optional<uint32_t> placeholder)
{
    if (element != "srgbClr" && element != "sysClr" && element != "schemeClr" && element != "prstClr"
        && element != "scrgbClr")
        return false;
    m_known = false;
    m_lumMod = 1;
    m_lumOff = 0;
    const std::optional<std::string_view> val = attr("val");
    if (element == "srgbClr") {
        m_known = val && parseHexColor(*val, m_rgb);
    } else if (element == "sysClr") {
        const std::optional<std::string_view> last = attr("lastClr");
        m_known = last && parseHexColor(*last, m_rgb);
        if (!m_known && val) {
            m_rgb = *val == "window" ? 0xFFFFFF : 0x000000;
            m_known = true;
        }
    } else if (element == "schemeClr") {
        if (val && *val == "phClr") {
            m_known = placeholder.has_value();
            m_rgb = placeholder.value_or(0);
        } else if (const int slot = val ? schemeSlot(*val) : -1; slot >= 0) {
            m_rgb = theme.rgb[static_cast<size_t>(slot)];
            m_known = true;
        }
    } else if (element == "prstClr") {
        m_known = val && presetColor(*val, m_rgb);
    } else {
        // scrgbClr: each channel in 1,000ths of a percent.
        const auto channel = [&](std::string_view name) {
            int64_t raw = 0;
            const std::optional<std::string_view> v = attr(name);
            if (v)
                parseInt(*v, raw);
            return static_cast<uint32_t>(std::lround(std::clamp(static_cast<double>(raw) / 100000.0, 0.0, 1.0) * 255));
        };
        m_rgb = (channel("r") << 16) | (channel("g") << 8) | channel("b");
        m_known = true;
    }
    return true;
}

void DrawingColor::modify(std::string_view modifier, std::optional<std::string_view> val)
{
    int64_t raw = 0;
    if (!m_known || !val || !parseInt(*val, raw))
        return;
    const double f = std::clamp(static_cast<double>(raw) / 100000.0, -10.0, 10.0);
    if (modifier == "lumMod") {
        m_lumMod *= f;
    } else if (modifier == "lumOff") {
        m_lumOff += f;
    } else if (modifier == "shade" || modifier == "tint") {
        // A shade mixes the colour with black, a tint with white; f is the colour's share.
        const double share = std::clamp(f, 0.0, 1.0);
        const auto channel = [&](int shift) {
            const double v = ((m_rgb >> shift) & 0xFF) / 255.0;
            const double out = modifier == "shade" ? v * share : 1 - (1 - v) * share;
            return static_cast<uint32_t>(std::lround(std::clamp(out, 0.0, 1.0) * 255)) << shift;
        };
        m_rgb = channel(16) | channel(8) | channel(0);
    }
}

Color DrawingColor::result() const
{
    if (!m_known)
        return Color{};
    const uint32_t rgb = m_lumMod != 1 || m_lumOff != 0 ? applyLuminance(m_rgb, m_lumMod, m_lumOff) : m_rgb;
    return Color::fromRgb(rgb);
}

} // namespace cw::excel
