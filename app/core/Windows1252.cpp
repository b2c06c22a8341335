/*
 * Maps a Qt character to its Windows-1252 code and back through a 32-entry table for codes 0x80 to
 * 0x9F; every other code up to 0xFF stands for the Latin-1 character of the same value.
 */
#include "app/core/Windows1252.h"

#include <array>

namespace cw {

namespace {

// Characters of the codes 0x80 to 0x9F; the others equal their Latin-1 values.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

int toWindows1252(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < static_cast<int>(kHighControls.size()); ++i) {
        if (kHighControls[static_cast<size_t>(i)] == u)
            return 0x80 + i;
    }
    // A character with no code in the page comes back as '?', so the round trip loses it.
    return '?';
}

QChar fromWindows1252(int code)
{
    if (code >= 0x80 && code <= 0x9F)
        return QChar(kHighControls[static_cast<size_t>(code - 0x80)]);
    return QChar(static_cast<char16_t>(code & 0xFF));
}

} // namespace cw
