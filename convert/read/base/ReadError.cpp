#include "convert/read/base/ReadError.h"

#include <algorithm>

namespace cw {

void ensureCellRoom(const Workbook& workbook, Sheet& sheet)
{
    size_t total = 0;
    for (const Sheet& s : workbook.sheets)
        total += s.cells.size();
    if (&sheet < workbook.sheets.data() || &sheet >= workbook.sheets.data() + workbook.sheets.size())
        total += sheet.cells.size(); // a sheet still being read outside the workbook's list
    if (total >= kMaxWorkbookCells)
        throw ReadError(FailureReason::TooLarge, "the workbook holds more than " + std::to_string(kMaxWorkbookCells) +
                        " cells, the most Calderwick reads of one workbook (sheet \"" + sheet.name + "\")");
    // Grow as the vector would, but never past the room left, so that this check runs again
    // before the limit is passed.
    const size_t room = kMaxWorkbookCells - (total - sheet.cells.size());
    sheet.cells.reserve(std::min(std::max<size_t>(sheet.cells.size() * 2, 64), room));
}

} // namespace cw
