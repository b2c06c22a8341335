// How the binary formats number what a conditional format does: the kind of condition (the rule's
// template, shared by .xlsb rules and .xls's newer rules), the value types of the stops of colour
// scales, data bars and icon sets, and the icon sets by number.
#pragma once

#include "convert/model/Rules.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace cw::excel {

// Sets r's kind (and what the template alone says: the period of a dates-occurring rule, above or
// below the average, with or without equal) from a template code; param is the rule's parameter
// (the text comparison of a text rule, the standard deviations of an average rule). False for a
// code that names no condition this model knows.
bool conditionFromTemplate(uint32_t code, uint32_t param, ConditionalRule& r);

// A stop's value type: 1 number, 2 minimum, 3 maximum, 4 percent, 5 percentile, 7 formula, and the
// data bar's 8 automatic minimum and 9 automatic maximum.
std::optional<ScaleStop::Type> scaleStopCode(uint32_t code);

// "3Arrows" for 0 ... "5Quarters" for 16; empty past the list.
std::string_view iconSetName(uint32_t code);

} // namespace cw::excel
