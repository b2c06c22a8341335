/*
 * Keeps one random generator per thread and reads the time through the platform: Randomize reseeds
 * the generator from the time of day, Rnd draws from it, Pause polls the platform clock between
 * event waits, and YieldTimer spaces out event processing by the steady clock.
 */
#include "core/Clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace cw {

namespace {

// The generator's state before the first Randomize (any fixed value does).
constexpr uint64_t kInitialSeed = 20210831;

// The longest single wait of a pause, so that the window answers while the pause lasts.
constexpr double kLongestWaitSeconds = 0.05;

std::mt19937_64& generator()
{
    // Being thread_local, each thread has its own engine, so reseeding on one thread leaves
    // another thread's sequence alone.
    static thread_local std::mt19937_64 engine(kInitialSeed);
    return engine;
}

qint64 steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

void Randomize(Platform& platform)
{
    const double seconds = platform.secondsSinceMidnight();
    uint64_t bits = 0;
    static_assert(sizeof(bits) == sizeof(seconds));
    // The double's bit pattern becomes the seed, so two times a fraction of a second apart give
    // unrelated seeds.
    std::memcpy(&bits, &seconds, sizeof bits);
    generator().seed(bits);
}

double Rnd()
{
    return std::generate_canonical<double, 53>(generator());
}

int RandomNumber(Platform& platform, int n)
{
    Randomize(platform);
    const double r = Rnd();
    // Because r is in [0, 1), n = 10 gives results from 1 to 11; 0.45 * 10 = 4.5 rounds to 4 under
    // the default rounding mode, giving 5.
    return static_cast<int>(std::nearbyint(r * n)) + 1;
}

void Pause(Platform& platform, double seconds)
{
    // Written as !(seconds > 0) so that NaN also returns at once.
    if (!(seconds > 0))
        return;
    const double start = platform.secondsSinceMidnight();
    for (;;) {
        double elapsed = platform.secondsSinceMidnight() - start;
        // Past midnight the clock restarts at 0, so a day's seconds are added back; a start of
        // 86399 and a reading of 1 give 2.
        if (elapsed < 0)
            elapsed += kSecondsPerDay;
        if (elapsed >= seconds)
            return;
        // Each wait lasts at most 0.05 s and never past the time still left.
        platform.waitForEvents(std::min(seconds - elapsed, kLongestWaitSeconds));
    }
}

YieldTimer::YieldTimer(Platform& platform) : m_platform(platform), m_last(steadyMilliseconds())
{
}

void YieldTimer::maybeYield()
{
    if (steadyMilliseconds() - m_last < kIntervalMs)
        return;
    m_platform.processEvents();
    // The interval restarts after processEvents, so time spent handling events does not count
    // toward the next yield.
    m_last = steadyMilliseconds();
}

} // namespace cw
