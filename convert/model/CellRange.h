// A rectangle of cells, 0-based and inclusive.
#pragma once

#include <cstdint>

namespace cw {

struct CellRange {
    uint32_t firstRow = 0;
    uint32_t firstCol = 0;
    uint32_t lastRow = 0; // inclusive
    uint32_t lastCol = 0; // inclusive
    bool operator==(const CellRange&) const = default;
};

} // namespace cw
