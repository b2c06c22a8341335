// The differential formats (<dxfs>) of the styles part: what conditional formats apply.
#pragma once

#include "convert/model/Styles.h"
#include "convert/read/excel/DifferentialColors.h"
#include "convert/read/package/XmlStream.h"

#include <vector>

namespace cw::xlsx {

class DifferentialFormatsReader {
public:
    // Elements inside <dxfs>.
    xml::Want start(const xml::StartTag& tag);
    // Resolves the colours once the palette is known.
    std::vector<DifferentialFormat> finish(const ColorResolver& colors) const;

private:
    std::vector<excel::RawDifferentialFormat> m_raw;
    int m_side = -1; // the border side being read
};

} // namespace cw::xlsx
