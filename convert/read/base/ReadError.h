// What every reader throws when a workbook cannot be read, and the limit on the cells one
// workbook may hold.
#pragma once

#include "convert/model/Workbook.h"
#include "core/base/Failure.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace cw {

// A workbook that cannot be read: why (the reason), where (the part of the file and the byte
// offset, when known) and a detail. describeFailure() makes the message from them, in words a user
// understands ("the workbook is password-protected", "the file is damaged: ..."); it does not
// repeat the path, which the caller adds.
class ReadError : public Failure {
public:
    ReadError(FailureReason reason, std::string detail, std::string part = {}, int64_t offset = -1)
        : Failure(reason, std::move(detail), std::move(part), offset)
    {
    }
};

// The most cells (values, formulas and styled blanks, over all sheets) kept of one workbook: far
// above any real workbook, and about 800 MB in the copy model. A file that packs more (a few
// megabytes of XML can describe millions of styled blanks) is refused instead of exhausting memory.
inline constexpr size_t kMaxWorkbookCells = size_t(32) << 20;

// Makes room for more cells in `sheet`, which is full; throws ReadError when the workbook already
// holds kMaxWorkbookCells.
void ensureCellRoom(const Workbook& workbook, Sheet& sheet);

// Readers call this before appending a cell to `sheet`; the count is only taken when the sheet's
// storage is full, so before every allocation and at almost no cost per cell.
inline void beforeAddingCell(const Workbook& workbook, Sheet& sheet)
{
    if (sheet.cells.size() == sheet.cells.capacity())
        ensureCellRoom(workbook, sheet);
}

} // namespace cw
