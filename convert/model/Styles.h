// Cell styles of the copy model: fonts, fills, borders, number formats and the cell formats that
// combine them. Standard library only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cw {

// An RGB colour, or "not set" (automatic).
struct Color {
    uint32_t rgb = 0; // 0xRRGGBB
    bool set = false;
    bool operator==(const Color&) const = default;
    static Color fromRgb(uint32_t v) { return Color{v & 0xFFFFFFu, true}; }
};

enum class Underline : uint8_t { None, Single, Double, SingleAccounting, DoubleAccounting };
enum class VertAlignRun : uint8_t { Baseline, Superscript, Subscript };

struct Font {
    std::string name = "Calibri";
    double sizePt = 11;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    Underline underline = Underline::None;
    VertAlignRun vertAlign = VertAlignRun::Baseline;
    Color color;
    bool operator==(const Font&) const = default;
};

// Fills are reduced to one background colour: solid fills give their foreground colour, pattern
// fills a blend of pattern and background weighted by the pattern's coverage, gradients their
// first stop.
struct Fill {
    Color background;
    bool operator==(const Fill&) const = default;
};

enum class BorderStyle : uint8_t {
    None, Thin, Medium, Thick, Dashed, Dotted, Double, Hair,
    MediumDashed, DashDot, MediumDashDot, DashDotDot, MediumDashDotDot, SlantDashDot,
};

struct BorderLine {
    BorderStyle style = BorderStyle::None;
    Color color;
    bool operator==(const BorderLine&) const = default;
};

struct Border {
    BorderLine left, right, top, bottom;
    BorderLine diagonalDown; // top-left to bottom-right
    BorderLine diagonalUp;   // bottom-left to top-right
    bool operator==(const Border&) const = default;
};

enum class HAlign : uint8_t { General, Left, Center, Right, Fill, Justify, CenterContinuous, Distributed };
enum class VAlign : uint8_t { Bottom, Top, Center, Justify, Distributed };

struct CellStyle {
    uint32_t font = 0;   // index into Styles::fonts
    uint32_t fill = 0;   // index into Styles::fills
    uint32_t border = 0; // index into Styles::borders
    uint32_t numFmt = 0; // index into Styles::numberFormats
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    bool wrap = false;
    bool shrinkToFit = false;
    uint8_t indent = 0;
    int16_t rotation = 0; // degrees, -90..90 counter-clockwise; 255: stacked vertically
    bool locked = true;
    bool formulaHidden = false;
    bool operator==(const CellStyle&) const = default;
};

// A differential format (what a conditional format applies): only what it sets is set.
struct DifferentialFormat {
    Color fontColor;
    Color fill;
    std::optional<bool> bold, italic, strike;
    std::optional<Underline> underline;
    std::optional<BorderLine> left, right, top, bottom;
    std::string numberFormat; // empty: none
    bool operator==(const DifferentialFormat&) const = default;
};

struct Styles {
    // Entry 0 of each table is the default (the workbook's normal style) and always exists.
    std::vector<Font> fonts{Font{}};
    std::vector<Fill> fills{Fill{}};
    std::vector<Border> borders{Border{}};
    std::vector<std::string> numberFormats{"General"}; // format codes in the workbook's syntax
    std::vector<CellStyle> cellStyles{CellStyle{}};
    std::vector<DifferentialFormat> differentialFormats; // of conditional formats
};

} // namespace cw
