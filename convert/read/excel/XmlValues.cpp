#include "convert/read/excel/XmlValues.h"

#include "convert/model/NumberFormat.h"
#include "convert/read/base/HexDigit.h"
#include "convert/read/base/Utf8.h"
#include "convert/read/package/FastPaths.h"
#include "convert/read/package/XmlStream.h"

#include <charconv>
#include <cmath>

namespace cw::excel {

namespace {

// The code unit of an escape "_xHHHH_" at text[i], or -1.
int escapeAt(std::string_view text, size_t i)
{
    if (i + 7 > text.size() || text[i] != '_' || (text[i + 1] != 'x' && text[i + 1] != 'X') || text[i + 6] != '_')
        return -1;
    int v = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        const int h = hexDigitValue(text[k]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

bool readDigits(std::string_view text, size_t& i, size_t count, int& value)
{
    if (i + count > text.size())
        return false;
    value = 0;
    for (size_t k = 0; k < count; ++k) {
        const char c = text[i + k];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    i += count;
    return true;
}

} // namespace

void appendDecoded(std::string& out, std::string_view text)
{
    size_t start = 0;
    if (text.find('_') == std::string_view::npos) {
        out.append(text);
        return;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '_')
            continue;
        const int unit = escapeAt(text, i);
        if (unit < 0)
            continue;
        out.append(text.substr(start, i - start));
        uint32_t cp = static_cast<uint32_t>(unit);
        size_t consumed = 7;
        // A surrogate pair is written as two escapes.
        if (cp >= 0xD800 && cp < 0xDC00) {
            const int low = escapeAt(text, i + 7);
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
                consumed = 14;
            }
        }
        if (cp >= 0xD800 && cp < 0xE000)
            cp = 0xFFFD;
        // Control characters other than tab and line breaks cannot appear in a cell's text in the
        // documents we write; Excel shows them as nothing.
        if (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') {
            i += consumed - 1;
            start = i + 1;
            continue;
        }
        appendUtf8(out, cp);
        i += consumed - 1;
        start = i + 1;
    }
    out.append(text.substr(start));
}

bool parseBool(std::string_view text, bool fallback)
{
    if (text == "1" || text == "true" || text == "on")
        return true;
    if (text == "0" || text == "false" || text == "off")
        return false;
    return fallback;
}

namespace {

// An integer attribute: surrounding spaces and a leading "+" allowed, nothing else.
template <typename Integer> bool parseInteger(std::string_view text, Integer& value)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && !text.empty();
}

} // namespace

bool parseUint(std::string_view text, uint32_t& value)
{
    return parseInteger(text, value);
}

bool parseInt(std::string_view text, int64_t& value)
{
    return parseInteger(text, value);
}

bool parseDouble(std::string_view text, double& value)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    if (readsShortDecimal(text, value))
        return true;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(value);
}

ColorSpec parseColorSpec(const xml::StartTag& tag)
{
    ColorSpec spec;
    for (const xml::Attribute& a : tag.attributes()) {
        if (a.ns != xml::Ns::None)
            continue;
        if (a.local == "auto") {
            if (parseBool(a.value, false) && spec.kind == ColorSpec::Kind::None)
                spec.kind = ColorSpec::Kind::Auto;
        } else if (a.local == "rgb") {
            uint32_t rgb = 0;
            if (parseHexColor(a.value, rgb)) {
                spec.kind = ColorSpec::Kind::Rgb;
                spec.value = rgb;
            }
        } else if (a.local == "indexed") {
            uint32_t index = 0;
            if (parseUint(a.value, index) && spec.kind != ColorSpec::Kind::Rgb) {
                spec.kind = index >= 64 ? ColorSpec::Kind::Auto : ColorSpec::Kind::Indexed;
                spec.value = index;
            }
        } else if (a.local == "theme") {
            uint32_t index = 0;
            if (parseUint(a.value, index) && spec.kind != ColorSpec::Kind::Rgb) {
                spec.kind = ColorSpec::Kind::Theme;
                spec.value = index;
            }
        } else if (a.local == "tint") {
            double t = 0;
            if (parseDouble(a.value, t))
                spec.tint = t;
        }
    }
    return spec;
}

bool isoToSerial(std::string_view text, bool date1904, double& serial)
{
    size_t i = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    double fraction = 0;
    bool hasDate = false;
    if (text.size() >= 10 && text[4] == '-') {
        if (!readDigits(text, i, 4, year) || text[i++] != '-' || !readDigits(text, i, 2, month) || text[i++] != '-'
            || !readDigits(text, i, 2, day))
            return false;
        if (month < 1 || month > 12 || day < 1 || day > 31)
            return false;
        hasDate = true;
    }
    if (i < text.size() && (text[i] == 'T' || text[i] == 't' || text[i] == ' '))
        ++i;
    if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (!readDigits(text, i, 2, hour) || i >= text.size() || text[i++] != ':' || !readDigits(text, i, 2, minute))
            return false;
        if (i < text.size() && text[i] == ':') {
            ++i;
            if (!readDigits(text, i, 2, second))
                return false;
            if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
                ++i;
                double scale = 0.1;
                while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                    fraction += (text[i] - '0') * scale;
                    scale /= 10;
                    ++i;
                }
            }
        }
        if (hour > 24 || minute > 59 || second > 60)
            return false;
    } else if (!hasDate) {
        return false;
    }
    // A zone designator is ignored: Excel's date cells carry no zone.
    const double time = (hour * 3600.0 + minute * 60.0 + second + fraction) / 86400.0;
    if (!hasDate) {
        serial = time;
        return true;
    }
    const int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    double base;
    if (date1904) {
        base = static_cast<double>(days - daysFromCivil(1904, 1, 1));
    } else {
        base = static_cast<double>(days - daysFromCivil(1899, 12, 30));
        // Excel counts a fictitious 1900-02-29: dates before March 1900 are one lower.
        if (base < 61)
            base -= 1;
    }
    serial = base + time;
    return true;
}

} // namespace cw::excel
