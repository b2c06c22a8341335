// Excel's "Center Across Selection": a value centred over the empty cells to its right that carry
// the same alignment. OpenDocument has no such alignment, and merging those cells shows the value
// the same way, so every Excel format's cells end up as merges here.
#pragma once

#include "convert/model/Workbook.h"

namespace cw::excel {

// Adds a one-row merge for each cell with a value and the centred-across alignment, over the
// empty cells right after it that have that alignment too. Cells already in a merge stay as they
// are. The sheet's cells must be in row-major order.
void mergeCenteredAcross(Sheet& sheet, const Styles& styles);

} // namespace cw::excel
