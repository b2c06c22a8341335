// Objects drawn over a sheet's cells: pictures, shapes, groups and charts, each anchored to cells.
// Lengths are EMUs (English Metric Units): 914,400 an inch, 12,700 a point.
#pragma once

#include "convert/model/RichText.h"
#include "convert/model/Styles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cw {

inline constexpr int64_t kEmuPerPoint = 12700;
inline constexpr int64_t kEmuPerInch = 914400;

// A point on the grid: a cell and an offset into it.
struct CellPoint {
    uint32_t row = 0;
    uint32_t col = 0;
    int64_t rowOffset = 0; // EMU below the cell's top edge
    int64_t colOffset = 0; // EMU right of the cell's left edge
    bool operator==(const CellPoint&) const = default;
};

enum class AnchorKind : uint8_t {
    TwoCell,  // from one cell point to another
    OneCell,  // from a cell point, with its own size
    Absolute, // at a position on the sheet, with its own size
};

struct DrawingAnchor {
    AnchorKind kind = AnchorKind::TwoCell;
    CellPoint from;        // TwoCell and OneCell
    CellPoint to;          // TwoCell
    int64_t x = 0, y = 0;  // Absolute: the position from the sheet's top left corner
    int64_t cx = 0, cy = 0; // OneCell and Absolute: the size
};

// One object of a sheet's drawing. The drawing helper fills in the kinds' own properties.
struct DrawingObject {
    enum class Kind : uint8_t { Picture, Shape, Group, Chart };
    Kind kind = Kind::Shape;
    std::string name;
    std::string description; // alternative text
    bool hidden = false;
    DrawingAnchor anchor;
    uint32_t media = 0; // Picture: index into Workbook::media
    uint32_t chart = 0; // Chart: index into Workbook::charts
    std::vector<DrawingObject> children; // Group: its members, in z-order
};

// A picture's bytes as the workbook holds them.
struct MediaItem {
    std::string extension; // "png", "jpeg", "emf", ...
    std::vector<unsigned char> bytes;
};

} // namespace cw
