// DrawingML's preset geometries as OpenDocument's predefined custom-shape types, and the media
// types of the pictures a package carries.
#pragma once

#include <string_view>

namespace cw {

// The draw:type of a preset geometry ("roundRect" gives "round-rectangle"); "rectangle" for
// presets without a counterpart.
std::string_view customShapeType(std::string_view preset);
// Whether a preset is drawn as a line from corner to corner (lines and connectors).
bool isLinePreset(std::string_view preset);
// The media type of a picture by its extension ("png" gives "image/png").
std::string_view pictureMediaType(std::string_view extension);

} // namespace cw
