// Pointer images read from files beside the program: the hand over the push buttons
// ("HAND-M.CUR") and the pointer while an entry is dragged ("drag.ico"). A cursor file gives its
// own hot spot; an icon's hot spot is its centre.
#pragma once

#include <QCursor>
#include <QString>

#include <optional>

namespace cw {

// The pointer image of a .cur or .ico file (or any image Qt reads). Throws Error 53 when the file
// does not exist and Error 481 (invalid picture) when it cannot be read as an image.
QCursor loadPointerImage(const QString& path);

// The same, or nothing when the file is missing or unreadable.
std::optional<QCursor> tryLoadPointerImage(const QString& path);

} // namespace cw
