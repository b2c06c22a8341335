// RK numbers, the compact number cells of the binary workbook formats (.xls and .xlsb).
#pragma once

#include <cstdint>
#include <cstring>

namespace cw::biff {

// The value of an RK number: a 30-bit integer or the high 30 bits of a double, optionally divided
// by 100.
inline double decodeRk(uint32_t rk)
{
    double value;
    if (rk & 0x02) {
        value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof(value));
    }
    return (rk & 0x01) ? value / 100.0 : value;
}

} // namespace cw::biff
