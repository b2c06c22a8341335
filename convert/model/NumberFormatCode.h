// The tokenizer of number format codes in the workbook's syntax, shared by the classification
// that decides whether a number is a date or time and by the .ods writer's data styles, so both
// always read a code the same way.
#pragma once

#include "convert/model/NumberFormat.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cw::numfmt {

enum class Tok : uint8_t {
    Literal, Currency, Digit, Point, Comma, Percent, Exponent, Slash, At, General,
    Year, Month, MonthOrMinute, Day, Hour, Minute, Second, AmPm, Fraction,
};

struct Token {
    Tok type = Tok::Literal;
    int count = 1;         // run length (yyyy: 4); digits of a fraction of a second
    char ch = 0;           // the placeholder ('0', '#', '?'); the exponent's sign
    bool elapsed = false;  // [h], [mm], [ss]
    std::string text;      // literal text, currency symbol
};

struct Section {
    std::vector<Token> tokens;
    std::string color;      // "#rrggbb"
    std::string condition;  // "value()>100"
    std::string currencySymbol;
    std::string lcid;       // hexadecimal locale of a [$sym-LCID] tag
    bool date = false, time = false, elapsed = false;
    bool text = false, digits = false, percent = false, general = false, exponent = false, fraction = false;
};

// The sections of a code, split at the semicolons outside quotes, escapes and brackets.
std::vector<std::string_view> splitSections(std::string_view code);

// The tokens and flags of one section. "m" is resolved to a month or a minute; in a date or time
// section the number tokens become literal text, except the decimals after seconds.
Section parseSection(std::string_view code);

// What a section shows: a date, a time, a percentage and so on.
NumberFormatKind kindOf(const Section& s);

// Case-insensitive prefix test at a position of text.
bool startsNoCase(std::string_view text, size_t at, std::string_view word);

} // namespace cw::numfmt
