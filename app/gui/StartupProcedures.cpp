#include "app/gui/StartupProcedures.h"

#include "core/Clock.h"

#include <cmath>

namespace cw {

bool OpenHomePageAtRandom(Platform& platform)
{
    Randomize(platform);
    const int n = static_cast<int>(std::floor(Rnd() * kHomePageDrawRange)) + 1;
    if (n != kHomePageNumber)
        return false;
    platform.openExternally(kHomePageAddress);
    return true;
}

} // namespace cw
