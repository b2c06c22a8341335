// The cell formats (xf records) of a workbook's styles, as the .xlsx and .xlsb styles parts list
// them, turned into the copy model's cell styles.
#pragma once

#include "convert/model/Workbook.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace cw::excel {

// A cell format as a styles part lists it: the style with indexes into the part's font, fill and
// border lists, and the id of its number format.
struct RawXf {
    CellStyle style;
    uint32_t numFmtId = 0;
};

// Fills styles.numberFormats and, when the part lists cell formats, styles.cellStyles. The part's
// own format codes win over the built-in ones of the same id, an unknown id is General, and an
// index past its list points at the list's first entry. The fonts, fills and borders must be in
// place.
void resolveCellFormats(Styles& styles, const std::unordered_map<uint32_t, std::string>& formatCodes,
                        const std::vector<RawXf>& xfs);

// The font of the workbook's Normal style: that of the first cell style format, or the first font.
const Font& normalFont(const Styles& styles, const std::vector<RawXf>& styleXfs);

} // namespace cw::excel
