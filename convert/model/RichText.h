// Text with formatted runs, as a cell's rich text or a shape's paragraph holds it.
#pragma once

#include <cstdint>
#include <string>

namespace cw {

// A run of text. Its font is an index into Styles::fonts; a run without one takes the font of
// what holds it (the cell's style, the shape's default).
struct TextRun {
    std::string text;
    uint32_t font = 0;
    bool hasFont = false;
    bool operator==(const TextRun&) const = default;
};

} // namespace cw
