// The clock and what hangs on it: random numbers seeded from the time of day, the pause between
// automation steps, and the yield timer of long loops. RandomNumber and Pause are shared
// procedures of the program's Main module.
#pragma once

#include "core/Platform.h"

#include <QtGlobal>

namespace cw {

inline constexpr double kSecondsPerDay = 86400;

// Reseeds the generator from the clock (seconds since midnight).
void Randomize(Platform& platform);
// A uniform fraction in [0, 1) from the generator.
double Rnd();
// Reseeds the generator from the clock and returns r * n rounded half to even, plus 1.
int RandomNumber(Platform& platform, int n);

// Waits the given seconds while letting window events run; at once for 0 or less. A wait that
// spans midnight waits its full length.
void Pause(Platform& platform, double seconds);

// Lets the window run during long loops that have no yields of their own: yields through the
// platform whenever kIntervalMs have passed since the last yield (or since construction).
class YieldTimer {
public:
    static constexpr qint64 kIntervalMs = 20;

    explicit YieldTimer(Platform& platform);
    void maybeYield();

private:
    Platform& m_platform;
    qint64 m_last;
};

} // namespace cw
