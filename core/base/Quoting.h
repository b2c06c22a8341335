// Quoted text as formulas write it, in Excel's syntax and in OpenFormula alike: the text between
// two quote characters, each quote character inside doubled.
#pragma once

#include <string>
#include <string_view>

namespace cw {

void appendQuoted(std::string& out, std::string_view text, char quote = '\'');

// Reads back quoted text whose opening quote character is text[open]: returns the position of the
// closing quote, or npos when there is none, and appends the text between them, each doubled quote
// made single, to content when one is given.
size_t closingQuote(std::string_view text, size_t open, std::string* content = nullptr);

} // namespace cw
