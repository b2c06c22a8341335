// Column widths as Excel stores them (in characters of the default font's widest digit, padding
// included) turned into points. Shared by the readers of the zipped formats.
#pragma once

#include <string_view>

namespace cw {

// The width in pixels (at 96 dpi) of the widest digit of a font: 7 for Calibri 11 and Arial 10.
int maximumDigitWidth(std::string_view fontName, double sizePt);

// A stored column width (characters, padding included) in points.
double columnWidthToPoints(double width, int digitWidth);

// The default column width in points when a sheet gives only a base width in characters (without
// padding; 8 when absent): Excel adds 5 pixels of padding and rounds up to a multiple of 8 pixels.
double baseColumnWidthToPoints(double baseWidth, int digitWidth);

} // namespace cw
