// The rules of moving an entry by dragging it over the others, apart from the list control: one move
// step exchanges the texts of the dragged row and the row under the pointer, and the list scrolls
// by the pointer's position on the screen.
#pragma once

#include "core/JobList.h"

namespace cw {

// Screen rows (pixels) above which a move scrolls up, and below which it scrolls down.
inline constexpr int kScrollUpBelowScreenY = 305;
inline constexpr int kScrollDownAboveScreenY = 364;

// One move step between rows dragged and hover (1-based): when their texts differ (exactly, letter
// case counts) the two texts swap and the result is hover, the row that now holds the moved path;
// otherwise nothing changes and the result is 0.
int moveStep(JobList& list, int dragged, int hover);

// The row to make visible after a move onto row hover, by the pointer's vertical screen position:
// the row above when the pointer is above screen row 305, the row below when it is below screen row
// 364, or 0 (no scrolling) when that row does not exist or the pointer is in between.
int scrollTarget(int hover, int count, int screenY);

} // namespace cw
