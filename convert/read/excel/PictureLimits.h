// What a picture a workbook holds may weigh, whatever the format that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace cw::excel {

// Far above what a real workbook holds; past them a picture is left out.
constexpr size_t kMaxPictureBytes = 64u << 20;
constexpr uint64_t kMaxPicturePixels = 400'000'000; // what a picture may declare (20,000 x 20,000)

// The dimensions a picture's header declares, for the formats whose header gives them plainly
// (PNG, GIF, BMP); false for the others.
bool declaredPixels(std::string_view bytes, uint64_t& pixels);
inline bool declaredPixels(std::span<const unsigned char> bytes, uint64_t& pixels)
{
    return declaredPixels(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), pixels);
}

} // namespace cw::excel
