// UTF-8 output shared by the readers.
#pragma once

#include <cstdint>
#include <string>

namespace cw {

// Appends a code point as UTF-8 (surrogates and out-of-range values become U+FFFD).
void appendUtf8(std::string& out, uint32_t cp);
// Appends any value up to 0x10FFFF as UTF-8 as it stands, a lone surrogate included.
void appendUtf8AsIs(std::string& out, uint32_t cp);

} // namespace cw
