// The procedures of the window's start-up that need no window: the rare visit of the home page.
// (The application title is set through core/ApplicationTitle.h.)
#pragma once

#include "core/Platform.h"

#include <QString>

namespace cw {

// The user guide, installed in this folder beside the program.
inline const QString kGuideFile = QStringLiteral("guide/index.html");

// The home page: the build-time setting CW_HOME_PAGE, or by default the user guide installed with
// the program (a path, opened from disk).
QString homePageAddress(Platform& platform);

// The home page opens when a clock-seeded draw from 1 to kHomePageDrawRange gives kHomePageNumber:
// at about one start in a hundred.
inline constexpr int kHomePageDrawRange = 100;
inline constexpr int kHomePageNumber = 7;

// Draws once and opens the home page on a hit. Returns whether it did.
bool OpenHomePageAtRandom(Platform& platform);

} // namespace cw
