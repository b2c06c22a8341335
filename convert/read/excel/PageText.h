// Header and footer text as every Excel format stores it: one string with &-codes that switch
// between the left, centre and right parts, insert fields and change the font.
#pragma once

#include "convert/model/PageSetup.h"

#include <string_view>

namespace cw::excel {

// Excel keeps a header or footer to 255 characters; longer text is cut to this many bytes.
inline constexpr size_t kMaxPageTextBytes = 8192;

// Reads a header or footer string ("&L&\"Arial,Bold\"&12Report&RPage &P of &N") into its parts.
// Unknown codes are dropped; text past kMaxPageTextBytes is ignored and clipped is set.
PageText parsePageText(std::string_view code, bool* clipped = nullptr);

} // namespace cw::excel
