#include "convert/read/excel/Fills.h"

#include <algorithm>
#include <array>

namespace cw::excel {

namespace {

struct Pattern {
    std::string_view name;
    double coverage; // share of the pattern colour
};

// By the number the binary formats store.
constexpr std::array<Pattern, 19> kPatterns = {{
    {"none", 0},              {"solid", 1.0},          {"mediumGray", 0.5},     {"darkGray", 0.75},
    {"lightGray", 0.25},      {"darkHorizontal", 0.5}, {"darkVertical", 0.5},   {"darkDown", 0.5},
    {"darkUp", 0.5},          {"darkGrid", 0.5},       {"darkTrellis", 0.75},   {"lightHorizontal", 0.25},
    {"lightVertical", 0.25},  {"lightDown", 0.25},     {"lightUp", 0.25},       {"lightGrid", 0.375},
    {"lightTrellis", 0.375},  {"gray125", 0.125},      {"gray0625", 0.0625},
}};

struct Line {
    std::string_view name;
    BorderStyle style;
};

// By the number the binary formats store.
constexpr std::array<Line, 14> kLines = {{
    {"none", BorderStyle::None},
    {"thin", BorderStyle::Thin},
    {"medium", BorderStyle::Medium},
    {"dashed", BorderStyle::Dashed},
    {"dotted", BorderStyle::Dotted},
    {"thick", BorderStyle::Thick},
    {"double", BorderStyle::Double},
    {"hair", BorderStyle::Hair},
    {"mediumDashed", BorderStyle::MediumDashed},
    {"dashDot", BorderStyle::DashDot},
    {"mediumDashDot", BorderStyle::MediumDashDot},
    {"dashDotDot", BorderStyle::DashDotDot},
    {"mediumDashDotDot", BorderStyle::MediumDashDotDot},
    {"slantDashDot", BorderStyle::SlantDashDot},
}};

} // namespace

double patternCoverage(uint32_t pattern)
{
    return pattern < kPatterns.size() ? kPatterns[pattern].coverage : 0;
}

std::optional<double> patternCoverage(std::string_view name)
{
    for (const Pattern& p : kPatterns) {
        if (p.name == name)
            return p.coverage;
    }
    return std::nullopt;
}

uint32_t blendColors(uint32_t pattern, uint32_t background, double coverage)
{
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double f = (pattern >> shift) & 0xFF, b = (background >> shift) & 0xFF;
        const auto v = static_cast<uint32_t>(f * coverage + b * (1 - coverage) + 0.5);
        out |= std::min<uint32_t>(v, 255) << shift;
    }
    return out;
}

BorderStyle borderStyle(uint32_t number)
{
    return number < kLines.size() ? kLines[number].style : BorderStyle::Thin;
}

BorderStyle borderStyle(std::string_view name)
{
    for (const Line& l : kLines) {
        if (l.name == name)
            return l.style;
    }
    return BorderStyle::None;
}

uint32_t patternFillColor(Color pattern, Color background, double coverage)
{
    const uint32_t fg = pattern.set ? pattern.rgb : 0x000000;
    const uint32_t bg = background.set ? background.rgb : 0xFFFFFF;
    return coverage >= 1 ? fg : blendColors(fg, bg, coverage);
}

Color resolveFill(const RawFill& raw, const ColorResolver& colors)
{
    if (raw.coverage < 0)
        return colors.resolve(raw.fg); // a gradient: its first stop
    if (raw.coverage == 0)
        return {};
    return Color::fromRgb(patternFillColor(colors.resolve(raw.fg), colors.resolve(raw.bg), raw.coverage));
}

} // namespace cw::excel
