/*
 * One swap step of a drag-move in the list, and the row to scroll to from the pointer's screen
 * height.
 */
#include "joblist/ListEditing.h"

namespace cw {

int moveStep(JobList& list, int dragged, int hover)
{
    const QString kept = list.text(dragged);
    const QString other = list.text(hover);
    if (kept == other)
        return 0;
    list.setText(dragged, other);
    list.setText(hover, kept);
    return hover;
}

int scrollTarget(int hover, int count, int screenY)
{
    if (screenY < kScrollUpBelowScreenY)
        return hover >= 2 ? hover - 1 : 0;
    if (screenY > kScrollDownAboveScreenY)
        return hover + 1 <= count ? hover + 1 : 0;
    return 0;
}

} // namespace cw
