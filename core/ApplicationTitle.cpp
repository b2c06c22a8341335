/*
 * Keeps the application title in one function-local static, which starts as the product title on
 * first use, and derives a shorter title from a product title by dropping words.
 */
#include "core/ApplicationTitle.h"

namespace cw {

namespace {
QString& applicationTitleStorage()
{
    static QString title = kProductTitle;
    return title;
}
} // namespace

QString ApplicationTitle()
{
    return applicationTitleStorage();
}

void setApplicationTitleText(const QString& title)
{
    applicationTitleStorage() = title;
}

QString applicationTitleFor(const QString& productTitle)
{
    QString t = productTitle;
    const QChar space = QLatin1Char(' ');
    // At least one word is always dropped, so "A B C" gives "A B" even when it fits; the loop
    // stops at one word, which left() then cuts.
    if (t.contains(space)) {
        do {
            t.truncate(t.lastIndexOf(space));
        } while (t.size() > kLongestApplicationTitle && t.contains(space));
    }
    return t.left(kLongestApplicationTitle);
}

void SetApplicationTitle()
{
    setApplicationTitleText(applicationTitleFor(kProductTitle));
}

} // namespace cw
