// What every Excel format shares about a sheet's shape and protection: outline levels past what
// Excel makes, the flag words of sheet protection, and the legacy password hash.
#pragma once

#include "convert/model/Workbook.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace cw::excel {

// Sorts the column ranges by their first column; where ranges overlap, the earlier one keeps its
// columns.
void tidyColumns(Sheet& sheet);

// Clamps rows' and columns' outline levels to 1..7 (a damaged or hand-made file may give more)
// and says so in a note. Call once after a sheet's rows and columns are read.
void finishOutline(Sheet& sheet, std::vector<Note>& notes);

// A password hash given as four hex digits ("CBEB"); 0 when the text is none.
uint16_t parseLegacyHash(std::string_view hex);

// The note for a protection whose password cannot be carried (a salted hash): the sheet, or the
// workbook's structure when sheet is empty, stays protected without a password.
void noteSaltedHash(std::vector<Note>& notes, std::string_view sheet);

// Applies the binary formats' protection flag word (one bit per permission, set: the action is
// protected) in the order .xlsb and .xls's FEAT record share: objects, scenarios, format cells,
// format columns, format rows, insert columns, insert rows, insert hyperlinks, delete columns,
// delete rows, select locked cells, sort, autofilter, pivot tables, select unlocked cells.
void applyProtectionFlags(SheetProtection& p, const bool (&protectedBits)[15]);

} // namespace cw::excel
