// The parts of a drawing object's graphic style that need more than a colour: line dashes and
// line ends (named definitions in office:styles that the graphic styles refer to) and the part of
// a picture that shows.
#pragma once

#include "convert/model/Drawing.h"
#include "convert/ods/XmlWriter.h"

#include <string>

namespace cw {

// A length in points as the drawing layer writes it ("0.5000in").
std::string drawingLength(double points);

// The dash and line-end attributes of a line's graphic style ("" for a plain solid line).
std::string lineStyleAttributes(const ShapeLine& line);
// Whether a line needs the definitions writeLineDefinitions writes.
bool usesLineDefinitions(const ShapeLine& line);
// The draw:stroke-dash and draw:marker definitions, inside office:styles.
void writeLineDefinitions(XmlWriter& xml);

// The fo:clip attribute of a cropped picture, from the cropping and the picture's own size; ""
// when it is not cropped or its size cannot be read from its header.
std::string pictureClip(const DrawingObject& picture, const MediaItem& media);

} // namespace cw
