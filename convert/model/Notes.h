// What a conversion could not carry over exactly: a part of the workbook left out or approximated.
// A note is no failure: the file is converted, and the user reads the notes after the run.
#pragma once

#include <string>

namespace cw {

struct Note {
    std::string what;  // what was left out or approximated, in a user's words
    std::string where; // where in the workbook ("sheet \"Sales\"", "sheet \"Sales\", cell B4"); may be empty
    // The file was damaged and this is what its recovery lost (rows, strings, styles, parts), not
    // an approximation of something that was read whole.
    bool lost = false;
    bool operator==(const Note&) const = default;
};

} // namespace cw
