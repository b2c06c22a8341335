/*
 * Maps single bytes to UTF-16 code units and back, using one 32-entry table for 0x80 to 0x9F and
 * identity everywhere else.
 */
#include "core/base/Windows1252.h"

#include <array>
#include <cstddef>

namespace cw {

namespace {

// Characters of the codes 0x80 to 0x9F; the others equal their Latin-1 values.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

char16_t windows1252ToUnicode(uint8_t code)
{
    if (code >= 0x80 && code <= 0x9F)
        return kHighControls[static_cast<size_t>(code - 0x80)];
    // Codes below 0x80 and from 0xA0 to 0xFF equal their code point.
    return code;
}

bool isUnassignedWindows1252(uint8_t code)
{
    return code == 0x81 || code == 0x8D || code == 0x8F || code == 0x90 || code == 0x9D;
}

int unicodeToWindows1252(char16_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    // Linear search of the 32 entries. The unassigned codes map to their own control characters,
    // so U+0081 gives 0x81.
    for (size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == ch)
            return static_cast<int>(0x80 + i);
    }
    // -1 for characters above 0xFF, and for 0x80 to 0x9F, that are not in the table.
    return -1;
}

} // namespace cw
