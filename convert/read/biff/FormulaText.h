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
// Appends the sheet prefix of a 3-D reference ("Sheet1!", "'A b:C d'!", "[1]Data!"): book ("[n]"
// for another workbook, else empty), the first sheet and, when it differs, ":" and the last one,
// quoted as a whole when either name needs quotes.
void appendSheetPrefix(std::string& out, std::string_view book, std::string_view first, std::string_view last);
// Appends a number as Excel writes it in formulas ("0.5", "1E+20").
void appendFormulaNumber(std::string& out, double value);
// Appends a string constant in double quotes, inner quotes doubled.
void appendStringLiteral(std::string& out, std::string_view text);

} // namespace cw::biff
