/*
 * Maps the 1-based indexes of the job list onto the 0-based QStringList after a range check.
 * ListContains works on any JobList through its virtual count and text.
 */
#include "core/JobList.h"

#include "core/Error.h"

namespace cw {

void StringJobList::check(int i) const
{
    // Index 1 is m_entries[0]. Index 0 or count()+1 throws before the list is touched.
    if (i < 1 || i > count())
        throw Error(ErrorNumber::IndexOutOfBounds, QStringLiteral("Index out of bounds"));
}

QString StringJobList::text(int i) const
{
    check(i);
    return m_entries[i - 1];
}

void StringJobList::setText(int i, const QString& text)
{
    check(i);
    m_entries[i - 1] = text;
}

void StringJobList::remove(int i)
{
    check(i);
    m_entries.removeAt(i - 1);
}

bool ListContains(const JobList& list, const QString& text)
{
    bool result = false;
    const int n = list.count();
    for (int i = 1; i <= n; ++i) {
        if (list.text(i) == text)
            result = true;
    }
    return result;
}

} // namespace cw
