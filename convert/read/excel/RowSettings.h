// A row's settings as a row element or record gives them, kept in the model when they matter.
#pragma once

#include "convert/model/Workbook.h"

#include <cstdint>

namespace cw::excel {

// Keeps `row` in sheet.rows when it is not a plain row of the sheet: hidden, given a height of its
// own or one other than the sheet's default, styled, in an outline group or a collapsed group's
// summary. On the way in, heightPt < 0 means no height was given, and hasStyle says the row's
// style applies to it (style 0 is the default and does not count); a style past `styleCount` is
// the default.
void keepRowSettings(Sheet& sheet, RowInfo row, uint32_t styleCount);

} // namespace cw::excel
