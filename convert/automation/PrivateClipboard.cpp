/*
 * Keeps one optional sheet copy per thread. set overwrites it, get returns a copy without
 * clearing, and releaseOwnedBy empties it only when the stored owner matches.
 */
#include "convert/automation/PrivateClipboard.h"

namespace cw::PrivateClipboard {

namespace {
std::optional<SheetCopy>& slot()
{
    static thread_local std::optional<SheetCopy> content;
    return content;
}
} // namespace

void set(SheetCopy copy)
{
    slot() = std::move(copy);
}

std::optional<SheetCopy> get()
{
    return slot();
}

void releaseOwnedBy(const void* owner)
{
    if (slot() && slot()->owner == owner)
        slot().reset();
}

} // namespace cw::PrivateClipboard
