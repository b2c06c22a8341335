// Comparing names that ignore the case of ASCII letters only (encoding names, stream and part
// names, font names): the one such comparison every layer uses.
#pragma once

#include <string>
#include <string_view>

namespace cw {

inline char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with its ASCII capitals made small.
std::string lowerAscii(std::string_view text);

// Whether the two are the same but for the case of ASCII letters.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace cw
