// The small procedures of the main window's start-up that need no window: the application title,
// the rare visit of the home page, and reading the stored truth values of the options.
#pragma once

#include "core/Platform.h"

#include <QString>

namespace cw {

inline const QString kProductTitle = QStringLiteral("Calderwick");
inline const QString kHomePageAddress = QStringLiteral("https://calderwick.example.com/");

// The application title derived from a product title: its last word dropped, and more words
// while it is longer than 40 characters. A one-word title is kept whole (cut to 40 characters).
QString applicationTitleFor(const QString& productTitle);

// Sets the application title from the product title.
void SetApplicationTitle();

// At about one start in a hundred (a clock-seeded draw from 1 to 100 giving 7) opens the home page.
// Returns whether it did.
bool OpenHomePageAtRandom(Platform& platform);

// A stored truth value: "True" and "False" (any letter case, blanks around ignored), or a number
// (0 is false, any other true). Anything else fails with Error 13 (type mismatch).
bool readTruthValue(const QString& text);

// The stored form of a truth value: "True" or "False".
QString truthText(bool value);

} // namespace cw
