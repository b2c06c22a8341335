// The differential formats (<dxfs>) of the styles part: what conditional formats apply.
#pragma once

#include "convert/model/Styles.h"
#include "convert/read/excel/Colors.h"
#include "convert/read/package/XmlStream.h"

#include <array>
#include <vector>

namespace cw::xlsx {

class DifferentialFormatsReader {
public:
    // Elements inside <dxfs>.
    xml::Want start(const xml::StartTag& tag);
    // Resolves the colours once the palette is known.
    std::vector<DifferentialFormat> finish(const ColorResolver& colors) const;

private:
    struct Raw {
        DifferentialFormat format;
        ColorSpec font, fg, bg;
        bool pattern = false; // a pattern other than solid: its foreground colour shows
        std::array<ColorSpec, 4> borders;
    };
    std::vector<Raw> m_raw;
    int m_side = -1; // the border side being read
};

} // namespace cw::xlsx
