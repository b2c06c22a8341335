// The pieces of formula text the .xls and .xlsb formula decoders both write.
#pragma once

#include "core/base/Quoting.h"

#include <string>
#include <string_view>

namespace cw::biff {

// Whether a sheet name must be quoted in a formula (it is not a plain word, or reads as a
// reference or a logical value).
bool sheetNeedsQuotes(std::string_view name);
// Appends a sheet name as formulas write it: quoted with doubled apostrophes when needed.
void appendSheetName(std::string& out, std::string_view name);
// Appends a number as Excel writes it in formulas ("0.5", "1E+20").
void appendFormulaNumber(std::string& out, double value);
// Appends a string constant in double quotes, inner quotes doubled.
void appendStringLiteral(std::string& out, std::string_view text);

} // namespace cw::biff
