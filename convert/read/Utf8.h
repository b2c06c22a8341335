// UTF-8 output shared by the readers.
#pragma once

#include <cstdint>
#include <string>

namespace cw {

// Appends a code point as UTF-8 (surrogates and out-of-range values become U+FFFD).
void appendUtf8(std::string& out, uint32_t cp);

} // namespace cw
