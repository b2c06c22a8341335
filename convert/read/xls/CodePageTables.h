#pragma once

#include <cstdint>

namespace cw::xls {

// The upper half (bytes 0x80-0xFF) of a single-byte code page as 128 code points, or nullptr
// when the page is not a single-byte one known here.
const uint16_t* singleByteTable(uint16_t codePage);

} // namespace cw::xls
