#include "convert/read/excel/ColumnWidths.h"

#include "core/base/AsciiCase.h"

#include <array>
#include <cmath>

namespace cw {

namespace {

// Widths are whole pixels at 96 dpi: three quarters of a point each.
constexpr double kPointsPerPixel = 72.0 / 96.0;

struct DigitRatio {
    std::string_view font;
    double ratio; // advance width of a digit, in ems
};

// Digit advance widths of common fonts (and of their metric-compatible stand-ins).
constexpr std::array<DigitRatio, 20> kDigitRatios = {{
    {"calibri", 0.507},   {"carlito", 0.507},        {"arial", 0.556},         {"liberation sans", 0.556},
    {"helvetica", 0.556}, {"times new roman", 0.5},  {"liberation serif", 0.5}, {"cambria", 0.556},
    {"caladea", 0.556},   {"courier new", 0.6},      {"liberation mono", 0.6}, {"consolas", 0.55},
    {"verdana", 0.636},   {"tahoma", 0.546},         {"segoe ui", 0.559},      {"aptos", 0.5},
    {"aptos narrow", 0.48}, {"georgia", 0.58},       {"trebuchet ms", 0.524},  {"century gothic", 0.552},
}};


} // namespace

int maximumDigitWidth(std::string_view fontName, double sizePt)
{
    if (!(sizePt > 0) || sizePt > 409)
        sizePt = 11;
    double ratio = 0.52; // a typical proportional font
    for (const auto& r : kDigitRatios) {
        if (equalsIgnoringAsciiCase(fontName, r.font)) {
            ratio = r.ratio;
            break;
        }
    }
    const double emPixels = sizePt * 96.0 / 72.0;
    const int width = static_cast<int>(std::floor(ratio * emPixels + 0.5));
    return width < 1 ? 1 : width;
}

double columnWidthToPoints(double width, int digitWidth)
{
    if (!(width > 0))
        return 0;
    if (width > 255)
        width = 255;
    const double pixels = std::trunc(((256.0 * width + std::trunc(128.0 / digitWidth)) / 256.0) * digitWidth);
    return pixels * kPointsPerPixel;
}

double baseColumnWidthToPoints(double baseWidth, int digitWidth)
{
    if (!(baseWidth >= 0) || baseWidth > 255)
        baseWidth = 8;
    const double pixels = std::ceil((baseWidth * digitWidth + 5) / 8.0) * 8.0;
    return pixels * kPointsPerPixel;
}

} // namespace cw
