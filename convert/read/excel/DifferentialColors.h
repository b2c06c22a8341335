// A differential format as the zipped formats give it before the workbook's palette is known: its
// colours as written, resolved in one place for .xlsx and .xlsb alike.
#pragma once

#include "convert/model/Styles.h"
#include "convert/read/excel/Colors.h"

#include <array>

namespace cw::excel {

struct RawDifferentialFormat {
    DifferentialFormat format; // what needs no colour
    ColorSpec font, fg, bg;    // the text colour and the fill's pattern and background colours
    bool pattern = false;      // a pattern other than solid: its foreground colour shows
    std::array<ColorSpec, 4> borders; // left, right, top, bottom
};

// The format with its colours resolved: a solid fill gives its background colour (its foreground
// when it has none), a pattern its foreground; border colours go to the lines that are set.
DifferentialFormat resolveDifferentialFormat(const RawDifferentialFormat& raw, const ColorResolver& colors);

} // namespace cw::excel
