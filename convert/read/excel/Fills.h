// Fill patterns and border lines as every Excel format numbers or names them, and the colour a
// patterned fill shows from afar.
#pragma once

#include "convert/model/Workbook.h"
#include "convert/read/excel/Colors.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace cw::excel {

// Share of the pattern colour in a fill, by the pattern's number as .xls and .xlsb store it
// (0 none, 1 solid, 2 mediumGray ... 18 gray0625); 0 past the list.
double patternCoverage(uint32_t pattern);
// The same by the pattern's name in .xlsx ("darkGrid"); nothing for an unknown name.
std::optional<double> patternCoverage(std::string_view name);

// The pattern colour and the background mixed in the share the pattern covers.
uint32_t blendColors(uint32_t pattern, uint32_t background, double coverage);

// The colour a patterned fill shows from afar (coverage 1: solid). An automatic (unset) pattern
// colour is the window text, black; an automatic background the window, white.
uint32_t patternFillColor(Color pattern, Color background, double coverage);

// A fill as the .xlsx and .xlsb styles parts list it, its colours resolved once the whole part
// is read (the workbook's palette comes last).
struct RawFill {
    double coverage = 0; // of the pattern colour; < 0 for a gradient
    ColorSpec fg, bg;
};
// A fill's colour: a gradient's first stop, none without a pattern, else patternFillColor's.
Color resolveFill(const RawFill& raw, const ColorResolver& colors);

// A border line by its number as .xls and .xlsb store it; Thin past the list.
BorderStyle borderStyle(uint32_t number);
// A border line by its name in .xlsx ("mediumDashed"); None for an unknown name.
BorderStyle borderStyle(std::string_view name);

} // namespace cw::excel
