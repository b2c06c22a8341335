/*
 * Maps built-in format numbers to their codes and classifies a code by passing its first section
 * to the numfmt tokenizer. It also converts serial day numbers to calendar parts and civil dates
 * to day counts. The two date functions do not call each other: serialToDateTime counts days from
 * 1899-12-30, and daysFromCivil counts from 1970-01-01.
 */
#include "convert/model/NumberFormat.h"

#include "convert/model/NumberFormatCode.h"

#include <cmath>

namespace cw {

// Numbers 23 to 26 and every number above 58 reach the default and return an empty view; every
// returned view points at a string literal, so it stays valid for the whole run.
std::string_view builtinNumberFormat(uint32_t id)
{
    switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "\"$\"#,##0_);\\(\"$\"#,##0\\)";
    case 6: return "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)";
    case 7: return "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)";
    case 8: return "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/??";
    case 14: return "m/d/yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yyyy h:mm";
    // East Asian built-ins, shown in their en-US equivalents.
    case 27: case 28: case 29: case 30: case 31: case 34: case 35: case 36:
    case 50: case 51: case 52: case 53: case 54: case 57: case 58:
        return "m/d/yyyy";
    case 32: case 33: case 55: case 56:
        return "h:mm:ss";
    case 37: return "#,##0_);\\(#,##0\\)";
    case 38: return "#,##0_);[Red]\\(#,##0\\)";
    case 39: return "#,##0.00_);\\(#,##0.00\\)";
    case 40: return "#,##0.00_);[Red]\\(#,##0.00\\)";
    case 41: return "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)";
    case 42: return "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)";
    case 43: return "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)";
    case 44: return "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return "";
    }
}

NumberFormatKind classifyNumberFormat(std::string_view code)
{
    if (code.empty())
        return NumberFormatKind::General;
    // splitSections returns at least one part for any code, so front() is defined; only that part
    // decides, so "0.00%;[Red]-0.00%" classifies as Percent.
    return numfmt::kindOf(numfmt::parseSection(numfmt::splitSections(code).front()));
}

bool serialToDateTime(double serial, bool date1904, DateTimeParts& out)
{
    // A rejected serial returns before anything is written, so out keeps whatever it held.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0)
        return false;
    // Round to the millisecond first so that 0.99999999 does not show as 23:59:59.
    const double totalMs = std::round(serial * 86400000.0);
    // Serial 1.5 gives totalMs 129600000, days 1 and ms 43200000, which ends as 12:00:00.000.
    long long days = static_cast<long long>(totalMs / 86400000.0);
    long long ms = static_cast<long long>(totalMs - static_cast<double>(days) * 86400000.0);
    // Keeps ms within one day should the division land on the next whole day.
    if (ms < 0) {
        ms += 86400000;
        --days;
    }
    if (date1904) {
        days += 1462; // 1904-01-01 is serial 1462 of the 1900 system
    } else if (days == 60) {
        out.year = 1900; out.month = 2; out.day = 29;
        days = -1;
    } else if (days > 0 && days < 60) {
        days += 1; // before the fictitious leap day, serials run one day ahead of the calendar
    }
    if (days != -1) {
        // Days since 1899-12-30 to a civil date (Howard Hinnant's algorithm).
        long long z = days - 25569 + 719468; // days since 1970-01-01, shifted to 0000-03-01
        // Eras are 400-year blocks of 146097 days; the negative branch makes the division round
        // down instead of toward zero.
        const long long era = (z >= 0 ? z : z - 146096) / 146097;
        const long long doe = z - era * 146097;
        const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const long long mp = (5 * doy + 2) / 153;
        const long long d = doy - (153 * mp + 2) / 5 + 1;
        const long long m = mp < 10 ? mp + 3 : mp - 9;
        const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
        out.year = static_cast<int>(y);
        out.month = static_cast<int>(m);
        out.day = static_cast<int>(d);
    }
    out.hour = static_cast<int>(ms / 3600000);
    out.minute = static_cast<int>(ms / 60000 % 60);
    out.second = static_cast<int>(ms / 1000 % 60);
    out.millisecond = static_cast<int>(ms % 1000);
    return true;
}

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before; 1970-01-01
    // gives y 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

} // namespace cw
