// Cell references as the worksheet parts write them ("B7", "$B$7", "A1:C9") to grid positions.
// Inline: the worksheet reader parses one for every cell.
#pragma once

#include "convert/model/CellRange.h"
#include "convert/model/Workbook.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace cw::xlsx {

enum class RefResult : uint8_t { Ok, Invalid, OutOfGrid };

// "AB123" (an optional "$" before either half is tolerated) to a 0-based row and column.
inline RefResult parseCellRef(std::string_view text, uint32_t& row, uint32_t& col)
{
    size_t i = 0;
    const size_t n = text.size();
    if (i < n && text[i] == '$')
        ++i;
    uint32_t c = 0;
    size_t letters = 0;
    while (i < n) {
        const char ch = text[i];
        uint32_t v;
        if (ch >= 'A' && ch <= 'Z')
            v = static_cast<uint32_t>(ch - 'A' + 1);
        else if (ch >= 'a' && ch <= 'z')
            v = static_cast<uint32_t>(ch - 'a' + 1);
        else
            break;
        if (++letters > 4)
            return RefResult::OutOfGrid;
        c = c * 26 + v;
        ++i;
    }
    if (letters == 0)
        return RefResult::Invalid;
    if (i < n && text[i] == '$')
        ++i;
    uint64_t r = 0;
    size_t digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        r = r * 10 + static_cast<uint64_t>(text[i] - '0');
        if (++digits > 10)
            return RefResult::OutOfGrid;
        ++i;
    }
    if (digits == 0 || i != n)
        return RefResult::Invalid;
    if (r == 0 || r > kMaxRows || c > kMaxColumns)
        return RefResult::OutOfGrid;
    row = static_cast<uint32_t>(r - 1);
    col = c - 1;
    return RefResult::Ok;
}

inline bool parseRange(std::string_view text, CellRange& range)
{
    const size_t colon = text.find(':');
    uint32_t r1, c1, r2, c2;
    if (colon == std::string_view::npos) {
        if (parseCellRef(text, r1, c1) != RefResult::Ok)
            return false;
        range = {r1, c1, r1, c1};
        return true;
    }
    if (parseCellRef(text.substr(0, colon), r1, c1) != RefResult::Ok
        || parseCellRef(text.substr(colon + 1), r2, c2) != RefResult::Ok)
        return false;
    range = {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
    return true;
}

} // namespace cw::xlsx
