// The product title and the application title: the caption of every message box shown without a
// caption of its own. The window's start-up sets the application title from the product title.
#pragma once

#include <QString>

namespace cw {

inline const QString kProductTitle = QStringLiteral("Calderwick");

// The application title; the product title until SetApplicationTitle runs.
QString ApplicationTitle();
void setApplicationTitleText(const QString& title);

// The longest application title.
inline constexpr qsizetype kLongestApplicationTitle = 40;

// The application title derived from a product title: its last word dropped, and more words
// while it is longer than kLongestApplicationTitle characters. A one-word title is kept whole (cut
// to kLongestApplicationTitle characters).
QString applicationTitleFor(const QString& productTitle);

// Sets the application title from the product title.
void SetApplicationTitle();

} // namespace cw
