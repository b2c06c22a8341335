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
    static constexpr std::array<Named, 16> kColors = {{
        {"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000}, {"green", 0x008000},
        {"blue", 0x0000FF}, {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF}, {"magenta", 0xFF00FF},
        {"gray", 0x808080}, {"grey", 0x808080}, {"orange", 0xFFA500}, {"purple", 0x800080},
        {"lime", 0x00FF00}, {"navy", 0x000080}, {"silver", 0xC0C0C0}, {"darkGray", 0xA9A9A9},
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
    if (element != "srgbClr" && element != "sysClr" && element != "schemeClr" && element != "prstClr"
        && element != "scrgbClr")
        return false;
    m_known = false;
    if (element == "srgbClr") {
        m_known = val && parseHexColor(*val, m_rgb);
    } else if (element == "sysClr") {
        m_known = lastClr && parseHexColor(*lastClr, m_rgb);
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
        m_rgb = 0x808080; // scrgbClr: shown grey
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
    if (modifier == "lumMod" || modifier == "lumOff") {
        m_rgb = modifier == "lumMod" ? applyLuminance(m_rgb, f, 0) : applyLuminance(m_rgb, 1, f);
    } else if (modifier == "shade" || modifier == "tint") {
        const auto channel = [&](int shift) {
            const double v = ((m_rgb >> shift) & 0xFF) / 255.0;
            const double out = modifier == "shade" ? v * f : 1 - (1 - v) * f;
            return static_cast<uint32_t>(std::lround(std::clamp(out, 0.0, 1.0) * 255)) << shift;
        };
        m_rgb = channel(16) | channel(8) | channel(0);
    }
}

} // namespace cw::excel
