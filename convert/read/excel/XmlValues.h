// The values of SpreadsheetML's XML attributes and texts, as the .xlsx parts and the XML parts of
// an .xlsb package write them.
#pragma once

#include "convert/read/excel/Colors.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace cw::xml {
struct StartTag;
}

namespace cw::excel {

// Appends the text to out with its _xHHHH_ escapes replaced by their characters.
void appendDecoded(std::string& out, std::string_view text);
bool parseBool(std::string_view text, bool fallback);
bool parseUint(std::string_view text, uint32_t& value);
bool parseInt(std::string_view text, int64_t& value);
bool parseDouble(std::string_view text, double& value);
// A colour element's attributes (rgb, indexed, theme, tint, auto).
ColorSpec parseColorSpec(const xml::StartTag& tag);
// ISO 8601 date and time ("2024-03-01", "2024-03-01T10:30:00Z", "T10:30") as a serial day number.
bool isoToSerial(std::string_view text, bool date1904, double& serial);

} // namespace cw::excel
