/*
 * Chooses the home page address: the build setting when it is not empty, otherwise the guide
 * beside the program. The page opens when one clock-seeded draw hits kHomePageNumber.
 */
#include "app/gui/StartupProcedures.h"

#include "core/BuildSettings.h"
#include "core/Clock.h"
#include "core/Paths.h"

#include <cmath>

namespace cw {

QString homePageAddress(Platform& platform)
{
    const QString configured = QStringLiteral(CW_HOME_PAGE);
    if (!configured.isEmpty())
        return configured;
    return platform.programFolder() + separator() + kGuideFile;
}

bool OpenHomePageAtRandom(Platform& platform)
{
    Randomize(platform);
    // For example, a draw of 0.0634 gives floor(6.34) + 1 = 7, which is a hit.
    const int n = static_cast<int>(std::floor(Rnd() * kHomePageDrawRange)) + 1;
    if (n != kHomePageNumber)
        return false;
    platform.openExternally(homePageAddress(platform));
    return true;
}

} // namespace cw
