#include "convert/read/excel/PictureLimits.h"

namespace cw::excel {

bool declaredPixels(std::string_view bytes, uint64_t& pixels)
{
    const auto u8 = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])); };
    if (bytes.size() >= 24 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) {
        const uint64_t w = (u8(16) << 24) | (u8(17) << 16) | (u8(18) << 8) | u8(19);
        const uint64_t h = (u8(20) << 24) | (u8(21) << 16) | (u8(22) << 8) | u8(23);
        pixels = w * h;
        return true;
    }
    if (bytes.size() >= 10 && bytes.substr(0, 3) == "GIF") {
        pixels = (u8(6) | (u8(7) << 8)) * (u8(8) | (u8(9) << 8));
        return true;
    }
    if (bytes.size() >= 26 && bytes.substr(0, 2) == "BM") {
        const uint64_t w = u8(18) | (u8(19) << 8) | (u8(20) << 16) | (u8(21) << 24);
        uint64_t h = u8(22) | (u8(23) << 8) | (u8(24) << 16) | (u8(25) << 24);
        if (h & 0x80000000u)
            h = 0x100000000ull - h; // top-down
        pixels = w * h;
        return true;
    }
    return false;
}

} // namespace cw::excel
