#include "convert/ods/GraphicStyles.h"

#include "convert/ods/ChartStyles.h"
#include "convert/ods/DrawingLayout.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace cw {

namespace {

// The dash patterns the embedded charts also use, by name.
const char* dashName(LineDash dash)
{
    switch (dash) {
    case LineDash::Dot: return "cw_dot";
    case LineDash::Dash: return "cw_dash";
    case LineDash::LongDash: return "cw_long_dash";
    case LineDash::DashDot: return "cw_dash_dot";
    case LineDash::Solid: break;
    }
    return nullptr;
}

// Line ends drawn pointing up, their tip at the top centre of the view box.
struct MarkerDefinition {
    LineEnd end;
    const char* name;
    const char* viewBox;
    const char* path;
};
constexpr MarkerDefinition kMarkers[] = {
    {LineEnd::Triangle, "cwTriangle", "0 0 20 30", "M10 0l-10 30h20z"},
    {LineEnd::Arrow, "cwArrow", "0 0 20 30", "M10 0l-10 26 3 4 7-18 7 18 3-4z"},
    {LineEnd::Stealth, "cwStealth", "0 0 20 30", "M10 0l-10 30 10-8 10 8z"},
    {LineEnd::Diamond, "cwDiamond", "0 0 20 20", "M10 0l-10 10 10 10 10-10z"},
    {LineEnd::Oval, "cwOval", "0 0 20 20",
     "M10 0c5.5 0 10 4.5 10 10s-4.5 10-10 10-10-4.5-10-10 4.5-10 10-10z"},
};

const char* markerName(LineEnd end)
{
    for (const MarkerDefinition& m : kMarkers) {
        if (m.end == end)
            return m.name;
    }
    return nullptr;
}

struct PixelSize {
    double width = 0, height = 0; // points
};

uint32_t be32(const MediaItem& m, size_t i)
{
    return (uint32_t(m.bytes[i]) << 24) | (uint32_t(m.bytes[i + 1]) << 16) | (uint32_t(m.bytes[i + 2]) << 8) | m.bytes[i + 3];
}
uint32_t le16(const MediaItem& m, size_t i) { return m.bytes[i] | (uint32_t(m.bytes[i + 1]) << 8); }
uint32_t le32(const MediaItem& m, size_t i) { return le16(m, i) | (le16(m, i + 2) << 16); }

// A picture's size as its header gives it: pixels at the resolution it states, 96 per inch
// when it states none.
std::optional<PixelSize> pictureSize(const MediaItem& m)
{
    const auto& b = m.bytes;
    const auto at = [&](double pixels, double perInch) { return pixels * 72.0 / (perInch > 0 ? perInch : 96.0); };
    if (b.size() >= 24 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
        double dpiX = 0, dpiY = 0;
        // The pHYs chunk, when it comes before the image data and gives pixels per metre.
        for (size_t i = 8; i + 12 <= b.size();) {
            const uint32_t length = be32(m, i);
            if (b[i + 4] == 'I' && b[i + 5] == 'D' && b[i + 6] == 'A' && b[i + 7] == 'T')
                break;
            if (b[i + 4] == 'p' && b[i + 5] == 'H' && b[i + 6] == 'Y' && b[i + 7] == 's' && length >= 9 && i + 17 <= b.size()
                && b[i + 16] == 1) {
                dpiX = be32(m, i + 8) * 0.0254;
                dpiY = be32(m, i + 12) * 0.0254;
            }
            if (length > b.size())
                break;
            i += 12 + length;
        }
        return PixelSize{at(be32(m, 16), dpiX), at(be32(m, 20), dpiY)};
    }
    if (b.size() >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F')
        return PixelSize{at(le16(m, 6), 0), at(le16(m, 8), 0)};
    if (b.size() >= 46 && b[0] == 'B' && b[1] == 'M') {
        const int32_t h = static_cast<int32_t>(le32(m, 22));
        return PixelSize{at(le32(m, 18), le32(m, 38) * 0.0254), at(h < 0 ? -double(h) : h, le32(m, 42) * 0.0254)};
    }
    if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        double dpiX = 0, dpiY = 0;
        for (size_t i = 2; i + 9 < b.size();) {
            if (b[i] != 0xFF)
                return std::nullopt;
            const uint8_t marker = b[i + 1];
            const size_t length = (size_t(b[i + 2]) << 8) | b[i + 3];
            if (marker == 0xE0 && length >= 14 && i + 16 < b.size() && b[i + 4] == 'J' && b[i + 5] == 'F' && b[i + 11] == 1) {
                dpiX = (size_t(b[i + 12]) << 8) | b[i + 13];
                dpiY = (size_t(b[i + 14]) << 8) | b[i + 15];
            }
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame) {
                const double h = (size_t(b[i + 5]) << 8) | b[i + 6];
                const double w = (size_t(b[i + 7]) << 8) | b[i + 8];
                return PixelSize{at(w, dpiX), at(h, dpiY)};
            }
            i += 2 + length;
        }
    }
    return std::nullopt;
}

} // namespace

std::string drawingLength(double points)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4fin", points / 72.0);
    return buf;
}

bool usesLineDefinitions(const ShapeLine& line)
{
    return line.dash != LineDash::Solid || line.head != LineEnd::None || line.tail != LineEnd::None;
}

std::string lineStyleAttributes(const ShapeLine& line)
{
    std::string k;
    if (const char* dash = dashName(line.dash))
        k += std::string(" draw:stroke-dash=\"") + dash + "\"";
    // Excel draws a medium line end about three times the line's width.
    const std::string size = drawingLength(std::max(6.0, 3.0 * emuToPoints(line.width)));
    if (const char* head = markerName(line.head))
        k += std::string(" draw:marker-start=\"") + head + "\" draw:marker-start-width=\"" + size + "\"";
    if (const char* tail = markerName(line.tail))
        k += std::string(" draw:marker-end=\"") + tail + "\" draw:marker-end-width=\"" + size + "\"";
    return k;
}

void writeLineDefinitions(XmlWriter& xml)
{
    writeChartDashes(xml);
    for (const MarkerDefinition& m : kMarkers) {
        xml.start("draw:marker");
        xml.attr("draw:name", m.name);
        xml.attr("svg:viewBox", m.viewBox);
        xml.attr("svg:d", m.path);
        xml.end();
    }
}

std::string pictureClip(const DrawingObject& picture, const MediaItem& media)
{
    const auto edge = [](int32_t crop) { return std::clamp(crop, 0, 100000) / 100000.0; };
    const double l = edge(picture.cropLeft), t = edge(picture.cropTop), r = edge(picture.cropRight),
                 b = edge(picture.cropBottom);
    if (l == 0 && t == 0 && r == 0 && b == 0)
        return std::string();
    if (l + r >= 1 || t + b >= 1)
        return std::string(); // nothing would show: shown whole instead
    const std::optional<PixelSize> size = pictureSize(media);
    if (!size || size->width <= 0 || size->height <= 0)
        return std::string();
    return " fo:clip=\"rect(" + drawingLength(t * size->height) + ", " + drawingLength(r * size->width) + ", "
           + drawingLength(b * size->height) + ", " + drawingLength(l * size->width) + ")\"";
}

} // namespace cw
