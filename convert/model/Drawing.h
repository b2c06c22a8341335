// Objects drawn over a sheet's cells: pictures, shapes, groups and charts, each anchored to cells.
// Lengths are EMUs (English Metric Units): 914,400 an inch, 12,700 a point.
#pragma once

#include "convert/model/RichText.h"
#include "convert/model/Styles.h"

#include <cstdint>
#include <optional>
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
    int64_t cx = 0, cy = 0; // OneCell and Absolute: the size; TwoCell: the size the part declares
    bool moveWithCells = true;   // TwoCell: editAs other than "absolute"
    bool resizeWithCells = true; // TwoCell: editAs "twoCell" (the default)
};

// How a line ends.
enum class LineEnd : uint8_t { None, Arrow, Triangle, Stealth, Diamond, Oval };

enum class LineDash : uint8_t { Solid, Dot, Dash, LongDash, DashDot };

struct ShapeLine {
    bool visible = true;
    Color color;             // unset: the shape's default
    int64_t width = 9525;    // EMU (0.75 pt)
    LineDash dash = LineDash::Solid;
    LineEnd head = LineEnd::None;
    LineEnd tail = LineEnd::None;
};

struct ShapeFill {
    enum class Kind : uint8_t { Default, None, Solid };
    Kind kind = Kind::Default;
    Color color;
};

enum class TextAlign : uint8_t { Start, Center, End, Justify };

// Where a shape's text sits between its top and bottom edges; Default: at the top of a text box,
// in the middle of any other shape.
enum class TextAnchor : uint8_t { Default, Top, Middle, Bottom };

// A run of a shape's text with its own character format.
struct ShapeRun {
    std::string text;
    std::string font;   // empty: the paragraph's
    double sizePt = 0;  // 0: the default
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Color color;
};

struct ShapeParagraph {
    TextAlign align = TextAlign::Start;
    std::vector<ShapeRun> runs;
};

// Where a group's member lies: in the group's own coordinates (its child offset and extent map
// them onto the group's place on the sheet).
struct ChildFrame {
    int64_t x = 0, y = 0, cx = 0, cy = 0;
};

// One object of a sheet's drawing.
struct DrawingObject {
    enum class Kind : uint8_t { Picture, Shape, Group, Chart };
    Kind kind = Kind::Shape;
    uint32_t id = 0; // the drawing's own id for the object
    std::string name;
    std::string description; // alternative text
    bool hidden = false;
    DrawingAnchor anchor;
    ChildFrame frame;  // the object's own position and size (a group's members: in the group's space)
    ChildFrame childSpace; // Group: the coordinates its members use
    int32_t rotation = 0; // 60,000ths of a degree, clockwise
    bool flipH = false, flipV = false;

    // Picture
    uint32_t media = 0; // index into Workbook::media
    std::optional<uint32_t> vectorMedia; // an SVG picture: its image (media is then its PNG stand-in)
    // Cropping, in 1,000ths of a percent of the picture's size from each edge.
    int32_t cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;

    // Shape
    std::string geometry = "rect"; // the preset's name as DrawingML gives it
    bool connector = false;        // a connector or line: drawn from corner to corner
    ShapeFill fill;
    ShapeLine line;
    std::vector<ShapeParagraph> text;
    bool textBox = false;
    TextAnchor textAnchor = TextAnchor::Default;
    // The space between the shape's edges and its text, EMU.
    int64_t insetLeft = 91440, insetTop = 45720, insetRight = 91440, insetBottom = 45720;

    uint32_t chart = 0; // Chart: index into Workbook::charts
    std::vector<DrawingObject> children; // Group: its members, in z-order
};

// A picture's bytes as the workbook holds them.
struct MediaItem {
    std::string extension; // "png", "jpeg", "emf", ...
    std::vector<unsigned char> bytes;
};

} // namespace cw
