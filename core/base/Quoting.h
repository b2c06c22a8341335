// Quoted text as formulas write it, in Excel's syntax and in OpenFormula alike: the text between
// two quote characters, each quote character inside doubled.
#pragma once

#include <string>
#include <string_view>

namespace cw {

void appendQuoted(std::string& out, std::string_view text, char quote = '\'');

} // namespace cw
