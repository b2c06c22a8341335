/*
 * Reads the three speed switches from the environment once, on first call, and returns the same
 * cached set after that.
 */
#include "convert/model/SpeedSwitches.h"

#include <cstdlib>
#include <cstring>

namespace cw {

namespace {

bool switchedOff(const char* name)
{
    const char* value = std::getenv(name);
    // Only the exact value "1" turns a trick off; an unset variable, "0", "yes" or "true" leaves
    // it on.
    return value && std::strcmp(value, "1") == 0;
}

} // namespace

const SpeedSwitches& speedSwitches()
{
    // A function-local static is built once and is thread-safe under C++11, so later changes to
    // the environment are never seen.
    static const SpeedSwitches switches = [] {
        SpeedSwitches s;
        s.hugePages = !switchedOff("CW_NO_HUGE_PAGES");
        s.parallelDeflate = !switchedOff("CW_NO_PARALLEL_DEFLATE");
        s.deflateJoin = !switchedOff("CW_NO_DEFLATE_JOIN");
        return s;
    }();
    return switches;
}

} // namespace cw
