#include "convert/read/package/FastPaths.h"

#include "convert/read/package/XmlScanner.h"

#include <cstddef>

namespace cw {

namespace {

#ifdef CW_READ_PLAIN_PATHS
constexpr bool kFastPaths = false;
#else
constexpr bool kFastPaths = true;
#endif

// Parts smaller than this inflate faster than a second thread starts.
constexpr uint64_t kInflateAheadFrom = 4u << 20;

// Plain decimals of up to 15 digits ("-393402.8282"), as cell values mostly are: the digits make an
// exact integer and the scale an exact power of ten, so one division rounds as a full parse would.
bool shortDecimal(std::string_view text, double& value)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
                                         1e14, 1e15};
    size_t i = 0;
    const bool negative = text[0] == '-';
    if (negative)
        ++i;
    uint64_t mantissa = 0;
    int digits = 0;
    int decimals = -1; // digits after the point, once there is one
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 15)
                return false;
            mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
            if (decimals >= 0)
                ++decimals;
        } else if (c == '.' && decimals < 0) {
            decimals = 0;
        } else {
            return false;
        }
    }
    if (digits == 0 || decimals == 0)
        return false;
    double v = static_cast<double>(mantissa);
    if (decimals > 0)
        v /= kPowers[decimals];
    value = negative ? -v : v;
    return true;
}

} // namespace

bool readsWithXmlScanner(std::string_view head, bool wholePart)
{
    return kFastPaths && xml::scannerReads(head, wholePart);
}

bool inflatesAhead(uint64_t declaredSize)
{
    return kFastPaths && declaredSize >= kInflateAheadFrom;
}

bool readsShortDecimal(std::string_view text, double& value)
{
    return kFastPaths && !text.empty() && shortDecimal(text, value);
}

} // namespace cw
