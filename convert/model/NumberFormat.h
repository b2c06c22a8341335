// Number format codes shared by every reader: the built-in formats that workbooks refer to by
// number only, and the classification that decides whether a number is shown as a date or time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cw {

enum class NumberFormatKind : uint8_t {
    General,
    Number,     // plain, fixed decimals, thousands separators, fractions, scientific
    Percent,
    Currency,
    Date,       // a date without a time of day
    Time,       // a time of day
    DateTime,   // a date with a time of day
    Duration,   // elapsed time: [h], [m] or [s]
    Text,       // "@" alone
};

// The format code of a built-in format number, in the en-US form Excel shows; "" for a number
// that has no built-in code (readers then fall back to "General").
std::string_view builtinNumberFormat(uint32_t id);

// Classifies a format code by its first section (the one used for positive numbers and zero).
NumberFormatKind classifyNumberFormat(std::string_view code);

inline bool isDateOrTimeKind(NumberFormatKind kind)
{
    return kind == NumberFormatKind::Date || kind == NumberFormatKind::Time || kind == NumberFormatKind::DateTime
           || kind == NumberFormatKind::Duration;
}

// Serial day number (with fraction) to a calendar date and time, in the 1900 or 1904 date system,
// with Excel's 1900 leap-year quirk (serial 60 is the fictitious 1900-02-29).
struct DateTimeParts {
    int year = 1899, month = 12, day = 31;
    int hour = 0, minute = 0, second = 0;
    int millisecond = 0;
};
bool serialToDateTime(double serial, bool date1904, DateTimeParts& out);

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (negative before it).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day);

} // namespace cw
