// The clipboard that carries a worksheet's copy from the workbook source to the spreadsheet sink.
// It is private to the two stand-ins and to the thread that runs them: no other program can change
// what is pasted, and the user's clipboard is left alone.
#pragma once

#include "convert/model/Workbook.h"

#include <memory>
#include <optional>

namespace cw {

struct SheetCopy {
    std::shared_ptr<const Workbook> book;
    uint32_t sheet = 0;         // index into book->sheets
    const void* owner = nullptr; // the application that copied it
};

namespace PrivateClipboard {
void set(SheetCopy copy);
std::optional<SheetCopy> get();
// Empties the clipboard when it holds a copy made by owner.
void releaseOwnedBy(const void* owner);
} // namespace PrivateClipboard

} // namespace cw
