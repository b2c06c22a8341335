#include "convert/ods/DataStyles.h"

#include "convert/model/Palette.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace cw {

namespace {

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

char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool startsNoCase(std::string_view s, size_t at, std::string_view word)
{
    if (s.size() - at < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (lower(s[at + i]) != lower(word[i]))
            return false;
    }
    return true;
}

size_t utf8Length(unsigned char c)
{
    if (c >= 0xF0)
        return 4;
    if (c >= 0xE0)
        return 3;
    if (c >= 0xC0)
        return 2;
    return 1;
}

std::string hexColor(uint32_t rgb)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", rgb & 0xFFFFFFu);
    return buf;
}

bool isCurrencyText(std::string_view t)
{
    return t == "$" || t == "\xE2\x82\xAC" || t == "\xC2\xA3" || t == "\xC2\xA5" || t == "\xE2\x82\xB9"
           || t == "\xE2\x82\xA9" || t == "\xE2\x82\xBD" || t == "US$" || t == "CHF" || t == "kr" || t == "z\xC5\x82";
}

std::string currencyCode(std::string_view symbol, std::string_view lcid)
{
    if (symbol.size() == 3 && std::isupper(static_cast<unsigned char>(symbol[0]))
        && std::isupper(static_cast<unsigned char>(symbol[1])) && std::isupper(static_cast<unsigned char>(symbol[2])))
        return std::string(symbol);
    if (symbol == "$" || symbol == "US$") {
        if (lcid == "C09") return "AUD";
        if (lcid == "1009") return "CAD";
        if (lcid == "1409") return "NZD";
        return "USD";
    }
    if (symbol == "\xE2\x82\xAC") return "EUR";
    if (symbol == "\xC2\xA3") return "GBP";
    if (symbol == "\xC2\xA5") return lcid == "804" ? "CNY" : "JPY";
    if (symbol == "\xE2\x82\xB9") return "INR";
    if (symbol == "\xE2\x82\xA9") return "KRW";
    if (symbol == "\xE2\x82\xBD") return "RUB";
    if (symbol == "z\xC5\x82") return "PLN";
    if (symbol == "kr") {
        if (lcid == "406") return "DKK";
        if (lcid == "414") return "NOK";
        return "SEK";
    }
    return {};
}

// The language and country of a locale tag's LCID, for the currency symbol.
std::pair<std::string_view, std::string_view> localeOf(std::string_view lcid)
{
    struct Entry { std::string_view id, language, country; };
    static constexpr Entry kLocales[] = {
        {"409", "en", "US"}, {"809", "en", "GB"}, {"C09", "en", "AU"}, {"1009", "en", "CA"}, {"1809", "en", "IE"},
        {"4009", "en", "IN"}, {"1409", "en", "NZ"}, {"407", "de", "DE"}, {"807", "de", "CH"}, {"C07", "de", "AT"},
        {"40C", "fr", "FR"}, {"100C", "fr", "CH"}, {"80C", "fr", "BE"}, {"410", "it", "IT"}, {"411", "ja", "JP"},
        {"412", "ko", "KR"}, {"413", "nl", "NL"}, {"414", "nb", "NO"}, {"41D", "sv", "SE"}, {"406", "da", "DK"},
        {"405", "cs", "CZ"}, {"415", "pl", "PL"}, {"416", "pt", "BR"}, {"816", "pt", "PT"}, {"419", "ru", "RU"},
        {"40A", "es", "ES"}, {"C0A", "es", "ES"}, {"80A", "es", "MX"}, {"804", "zh", "CN"}, {"404", "zh", "TW"},
        {"40B", "fi", "FI"}, {"408", "el", "GR"}, {"40E", "hu", "HU"}, {"41F", "tr", "TR"}, {"422", "uk", "UA"},
    };
    for (const auto& e : kLocales) {
        if (e.id.size() == lcid.size()) {
            bool same = true;
            for (size_t i = 0; i < lcid.size(); ++i)
                same = same && std::toupper(static_cast<unsigned char>(lcid[i])) == e.id[i];
            if (same)
                return {e.language, e.country};
        }
    }
    return {};
}

void addLiteral(Section& s, std::string_view text)
{
    if (!s.tokens.empty() && s.tokens.back().type == Tok::Literal)
        s.tokens.back().text.append(text);
    else {
        Token t;
        t.type = Tok::Literal;
        t.text = std::string(text);
        s.tokens.push_back(std::move(t));
    }
}

void addRun(Section& s, Tok type, int count)
{
    Token t;
    t.type = type;
    t.count = count;
    s.tokens.push_back(std::move(t));
}

void readBracket(Section& s, std::string_view inner)
{
    if (inner.empty())
        return;
    static constexpr std::pair<std::string_view, uint32_t> kColors[] = {
        {"black", 0x000000}, {"blue", 0x0000FF}, {"cyan", 0x00FFFF}, {"green", 0x00FF00},
        {"magenta", 0xFF00FF}, {"red", 0xFF0000}, {"white", 0xFFFFFF}, {"yellow", 0xFFFF00},
    };
    for (const auto& [name, rgb] : kColors) {
        if (inner.size() == name.size() && startsNoCase(inner, 0, name)) {
            s.color = hexColor(rgb);
            return;
        }
    }
    if (startsNoCase(inner, 0, "color")) {
        int n = 0;
        for (size_t i = 5; i < inner.size() && std::isdigit(static_cast<unsigned char>(inner[i])); ++i)
            n = n * 10 + (inner[i] - '0');
        if (n >= 1 && n <= 56)
            s.color = hexColor(kDefaultPalette[kFirstChangeableColor + static_cast<size_t>(n - 1)]);
        return;
    }
    const char c0 = inner[0];
    if (c0 == '<' || c0 == '>' || c0 == '=') {
        size_t i = 1;
        if (i < inner.size() && (inner[i] == '=' || inner[i] == '>'))
            ++i;
        std::string op(inner.substr(0, i));
        if (op == "=")
            op = "=";
        std::string value;
        for (; i < inner.size(); ++i) {
            const char c = inner[i];
            if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')
                value.push_back(c);
        }
        if (!value.empty())
            s.condition = "value()" + op + value;
        return;
    }
    if (c0 == '$') {
        const size_t dash = inner.find('-', 1);
        const std::string_view symbol = inner.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1);
        if (dash != std::string_view::npos)
            s.lcid = std::string(inner.substr(dash + 1));
        if (!symbol.empty()) {
            s.currencySymbol = std::string(symbol);
            Token t;
            t.type = Tok::Currency;
            t.text = std::string(symbol);
            s.tokens.push_back(std::move(t));
        }
        return;
    }
    const char e = lower(c0);
    if (e == 'h' || e == 'm' || e == 's') {
        for (char c : inner) {
            if (lower(c) != e)
                return;
        }
        Token t;
        t.type = e == 'h' ? Tok::Hour : e == 'm' ? Tok::Minute : Tok::Second;
        t.count = static_cast<int>(inner.size());
        t.elapsed = true;
        s.tokens.push_back(std::move(t));
        s.elapsed = true;
        s.time = true;
    }
    // Anything else ([DBNum1], [NatNum], ...) has no equivalent and is left out.
}

Section parseSection(std::string_view code)
{
    Section s;
    size_t i = 0;
    const size_t n = code.size();
    while (i < n) {
        const char c = code[i];
        const char l = lower(c);
        if (c == '"') {
            const size_t end = code.find('"', i + 1);
            const std::string_view lit = code.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
            if (isCurrencyText(lit)) {
                Token t;
                t.type = Tok::Currency;
                t.text = std::string(lit);
                s.currencySymbol = t.text;
                s.tokens.push_back(std::move(t));
            } else {
                addLiteral(s, lit);
            }
            i = end == std::string_view::npos ? n : end + 1;
        } else if (c == '\\' || c == '_' || c == '*') {
            const size_t len = i + 1 < n ? utf8Length(static_cast<unsigned char>(code[i + 1])) : 0;
            if (c == '\\')
                addLiteral(s, code.substr(i + 1, len));
            else if (c == '_')
                addLiteral(s, " ");
            i += 1 + len;
        } else if (c == '[') {
            const size_t end = code.find(']', i + 1);
            if (end == std::string_view::npos)
                break;
            readBracket(s, code.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '0' || c == '#' || c == '?') {
            Token t;
            t.type = Tok::Digit;
            t.ch = c;
            s.tokens.push_back(std::move(t));
            s.digits = true;
            ++i;
        } else if (c == '.') {
            addRun(s, Tok::Point, 1);
            ++i;
        } else if (c == ',') {
            addRun(s, Tok::Comma, 1);
            ++i;
        } else if (c == '%') {
            addRun(s, Tok::Percent, 1);
            s.percent = true;
            ++i;
        } else if (l == 'e' && i + 1 < n && (code[i + 1] == '+' || code[i + 1] == '-')) {
            Token t;
            t.type = Tok::Exponent;
            t.ch = code[i + 1];
            s.tokens.push_back(std::move(t));
            s.exponent = true;
            i += 2;
        } else if (c == '/') {
            addRun(s, Tok::Slash, 1);
            ++i;
        } else if (c == '@') {
            addRun(s, Tok::At, 1);
            s.text = true;
            ++i;
        } else if (startsNoCase(code, i, "general")) {
            addRun(s, Tok::General, 1);
            s.general = true;
            i += 7;
        } else if (startsNoCase(code, i, "am/pm") || startsNoCase(code, i, "a/p")) {
            addRun(s, Tok::AmPm, 1);
            s.time = true;
            i += startsNoCase(code, i, "am/pm") ? 5 : 3;
        } else if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's' || l == 'e' || l == 'b' || l == 'g') {
            size_t j = i;
            while (j < n && lower(code[j]) == l)
                ++j;
            const int count = static_cast<int>(j - i);
            switch (l) {
            case 'y': addRun(s, Tok::Year, count <= 2 ? 2 : 4); s.date = true; break;
            case 'e': addRun(s, Tok::Year, 4); s.date = true; break;
            case 'b': addRun(s, Tok::Year, count <= 2 ? 2 : 4); s.date = true; break;
            case 'm': addRun(s, Tok::MonthOrMinute, count); break;
            case 'd': addRun(s, Tok::Day, count); s.date = true; break;
            case 'h': addRun(s, Tok::Hour, count); s.time = true; break;
            case 's': addRun(s, Tok::Second, count); s.time = true; break;
            default: break; // era names: left out
            }
            i = j;
        } else {
            const size_t len = utf8Length(static_cast<unsigned char>(c));
            const std::string_view lit = code.substr(i, len);
            if (isCurrencyText(lit)) {
                Token t;
                t.type = Tok::Currency;
                t.text = std::string(lit);
                s.currencySymbol = t.text;
                s.tokens.push_back(std::move(t));
            } else {
                addLiteral(s, lit);
            }
            i += len;
        }
    }

    // "m" is a minute right after an hour or right before a second, otherwise a month.
    const auto isDateTime = [](Tok t) {
        return t == Tok::Year || t == Tok::Month || t == Tok::MonthOrMinute || t == Tok::Day || t == Tok::Hour
               || t == Tok::Minute || t == Tok::Second || t == Tok::AmPm;
    };
    for (size_t k = 0; k < s.tokens.size(); ++k) {
        Token& t = s.tokens[k];
        if (t.type != Tok::MonthOrMinute)
            continue;
        bool minute = false;
        for (size_t b = k; b-- > 0;) {
            if (isDateTime(s.tokens[b].type)) {
                minute = s.tokens[b].type == Tok::Hour;
                break;
            }
        }
        for (size_t f = k + 1; f < s.tokens.size() && !minute; ++f) {
            if (isDateTime(s.tokens[f].type)) {
                minute = s.tokens[f].type == Tok::Second;
                break;
            }
        }
        if (minute) {
            t.type = Tok::Minute;
            s.time = true;
        } else {
            t.type = Tok::Month;
            s.date = true;
        }
    }
    if (s.date || s.time) {
        // Decimals after seconds are fractions of a second; other number tokens are literal text.
        std::vector<Token> out;
        for (size_t k = 0; k < s.tokens.size(); ++k) {
            Token& t = s.tokens[k];
            if (t.type == Tok::Point && !out.empty() && out.back().type == Tok::Second && k + 1 < s.tokens.size()
                && s.tokens[k + 1].type == Tok::Digit) {
                int digits = 0;
                while (k + 1 < s.tokens.size() && s.tokens[k + 1].type == Tok::Digit) {
                    ++digits;
                    ++k;
                }
                out.back().count = std::max(out.back().count, 1);
                Token f;
                f.type = Tok::Fraction;
                f.count = digits;
                out.push_back(std::move(f));
                continue;
            }
            if (t.type == Tok::Point || t.type == Tok::Comma || t.type == Tok::Slash || t.type == Tok::Percent
                || t.type == Tok::Digit) {
                const std::string lit = t.type == Tok::Point ? "." : t.type == Tok::Comma ? "," : t.type == Tok::Slash ? "/"
                                        : t.type == Tok::Percent ? "%" : std::string(1, t.ch);
                if (!out.empty() && out.back().type == Tok::Literal)
                    out.back().text += lit;
                else {
                    Token l2;
                    l2.type = Tok::Literal;
                    l2.text = lit;
                    out.push_back(std::move(l2));
                }
                continue;
            }
            out.push_back(std::move(t));
        }
        s.tokens = std::move(out);
    } else {
        // A slash between digit placeholders (or before a fixed denominator) makes a fraction.
        for (size_t k = 0; k < s.tokens.size(); ++k) {
            if (s.tokens[k].type != Tok::Slash)
                continue;
            const bool before = k > 0 && s.tokens[k - 1].type == Tok::Digit;
            const bool after = k + 1 < s.tokens.size()
                               && (s.tokens[k + 1].type == Tok::Digit
                                   || (s.tokens[k + 1].type == Tok::Literal && !s.tokens[k + 1].text.empty()
                                       && std::isdigit(static_cast<unsigned char>(s.tokens[k + 1].text[0]))));
            if (before && after) {
                s.fraction = true;
                break;
            }
        }
        if (!s.fraction) {
            for (Token& t : s.tokens) {
                if (t.type == Tok::Slash) {
                    t.type = Tok::Literal;
                    t.text = "/";
                }
            }
        }
    }
    return s;
}

std::vector<std::string_view> splitSections(std::string_view code)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const size_t end = code.find('"', i + 1);
            if (end == std::string_view::npos)
                break;
            i = end;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const size_t end = code.find(']', i + 1);
            if (end == std::string_view::npos)
                break;
            i = end;
        } else if (c == ';') {
            parts.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(code.substr(start));
    return parts;
}

// Writes the section's literal tokens and currency symbols that lie outside the number.
class SectionWriter {
public:
    SectionWriter(XmlWriter& xml, const Section& s) : m_xml(xml), m_s(s) {}

    void literal(std::string_view text)
    {
        if (text.empty())
            return;
        m_xml.element("number:text", text);
    }

    void currency(const Token& t)
    {
        m_xml.start("number:currency-symbol");
        const auto [language, country] = localeOf(m_s.lcid);
        if (!language.empty()) {
            m_xml.attr("number:language", language);
            m_xml.attr("number:country", country);
        } else if (t.text == "$") {
            m_xml.attr("number:language", "en");
            m_xml.attr("number:country", "US");
        }
        m_xml.text(t.text);
        m_xml.end();
    }

    void color()
    {
        if (m_s.color.empty())
            return;
        m_xml.start("style:text-properties");
        m_xml.attr("fo:color", m_s.color);
        m_xml.end();
    }

    // Literal text, currency symbols and percent signs of tokens [from, to).
    void outside(size_t from, size_t to, size_t skipFirst = 0)
    {
        std::string pending;
        for (size_t k = from; k < to; ++k) {
            const Token& t = m_s.tokens[k];
            if (t.type == Tok::Literal)
                pending += k == from ? t.text.substr(std::min(skipFirst, t.text.size())) : t.text;
            else if (t.type == Tok::Percent)
                pending += '%';
            else if (t.type == Tok::Comma)
                pending += ',';
            else if (t.type == Tok::Point)
                pending += '.';
            else if (t.type == Tok::Currency) {
                literal(pending);
                pending.clear();
                currency(t);
            } else if (t.type == Tok::At) {
                literal(pending);
                pending.clear();
                m_xml.start("number:text-content");
                m_xml.end();
            }
        }
        literal(pending);
    }

    void dateTime()
    {
        std::string pending;
        for (size_t k = 0; k < m_s.tokens.size(); ++k) {
            const Token& t = m_s.tokens[k];
            if (t.type == Tok::Literal) {
                pending += t.text;
                continue;
            }
            if (t.type == Tok::Currency) {
                pending += t.text;
                continue;
            }
            if (t.type == Tok::Fraction)
                continue;
            literal(pending);
            pending.clear();
            switch (t.type) {
            case Tok::Year:
                m_xml.start("number:year");
                if (t.count >= 4) m_xml.attr("number:style", "long");
                m_xml.end();
                break;
            case Tok::Month:
                m_xml.start("number:month");
                if (t.count == 2 || t.count == 4) m_xml.attr("number:style", "long");
                if (t.count >= 3) m_xml.attr("number:textual", "true");
                m_xml.end();
                break;
            case Tok::Day:
                m_xml.start(t.count >= 3 ? "number:day-of-week" : "number:day");
                if (t.count == 2 || t.count >= 4) m_xml.attr("number:style", "long");
                m_xml.end();
                break;
            case Tok::Hour:
                m_xml.start("number:hours");
                if (t.count >= 2) m_xml.attr("number:style", "long");
                m_xml.end();
                break;
            case Tok::Minute:
                m_xml.start("number:minutes");
                if (t.count >= 2) m_xml.attr("number:style", "long");
                m_xml.end();
                break;
            case Tok::Second: {
                m_xml.start("number:seconds");
                if (t.count >= 2) m_xml.attr("number:style", "long");
                if (k + 1 < m_s.tokens.size() && m_s.tokens[k + 1].type == Tok::Fraction)
                    m_xml.attr("number:decimal-places", m_s.tokens[k + 1].count);
                m_xml.end();
                break;
            }
            case Tok::AmPm:
                m_xml.start("number:am-pm");
                m_xml.end();
                break;
            default:
                break;
            }
        }
        literal(pending);
    }

    void number()
    {
        const auto& tk = m_s.tokens;
        size_t first = tk.size(), last = 0;
        for (size_t k = 0; k < tk.size(); ++k) {
            if (tk[k].type == Tok::Digit || tk[k].type == Tok::General) {
                first = std::min(first, k);
                last = k;
            }
        }
        if (first == tk.size()) { // no number at all: literal text only
            outside(0, tk.size());
            return;
        }
        // A point right before the first digit ("#.00" written as ".00") belongs to the number.
        size_t begin = first;
        if (begin > 0 && tk[begin - 1].type == Tok::Point)
            --begin;
        outside(0, begin);

        if (tk[first].type == Tok::General && first == last) {
            m_xml.start("number:number");
            m_xml.attr("number:min-integer-digits", 1);
            m_xml.end();
            size_t after = last + 1;
            outside(after, tk.size());
            return;
        }

        // Commas right after the last digit divide by a thousand each.
        size_t end = last + 1;
        int factorCommas = 0;
        while (end < tk.size() && tk[end].type == Tok::Comma) {
            ++factorCommas;
            ++end;
        }
        // A point right after the last digit ("0.") is part of the number.
        if (end < tk.size() && tk[end].type == Tok::Point)
            ++end;

        size_t skip = 0; // digits of a fixed denominator at the start of the next literal
        if (m_s.exponent) {
            scientific(begin, end);
        } else if (m_s.fraction) {
            fraction(begin, end);
            while (end < tk.size() && (tk[end].type == Tok::Slash || tk[end].type == Tok::Digit))
                ++end;
            if (end < tk.size() && tk[end - 1].type == Tok::Slash && tk[end].type == Tok::Literal) {
                while (skip < tk[end].text.size() && std::isdigit(static_cast<unsigned char>(tk[end].text[skip])))
                    ++skip;
            }
        } else {
            plain(begin, end, factorCommas);
        }
        outside(end, tk.size(), skip);
    }

private:
    void plain(size_t begin, size_t end, int factorCommas)
    {
        const auto& tk = m_s.tokens;
        int minInt = 0, decimals = 0, minDecimals = 0;
        bool grouping = false, afterPoint = false;
        std::vector<std::pair<int, std::string>> embedded; // (integer digits to the right, text)
        std::string decimalText;                             // literals among the decimals, shown after
        for (size_t k = begin; k < end; ++k) {
            const Token& t = tk[k];
            switch (t.type) {
            case Tok::Digit:
                if (afterPoint) {
                    ++decimals;
                    if (t.ch == '0' && minDecimals == decimals - 1)
                        ++minDecimals;
                } else if (t.ch == '0') {
                    ++minInt;
                }
                break;
            case Tok::Point:
                afterPoint = true;
                break;
            case Tok::Comma:
                if (!afterPoint)
                    grouping = true;
                break;
            case Tok::Literal:
            case Tok::Currency:
            case Tok::Percent:
                if (afterPoint) {
                    decimalText += t.type == Tok::Percent ? std::string("%") : t.text;
                } else {
                    int right = 0;
                    for (size_t r = k + 1; r < end && tk[r].type != Tok::Point; ++r)
                        right += tk[r].type == Tok::Digit ? 1 : 0;
                    embedded.emplace_back(right, t.type == Tok::Percent ? std::string("%") : t.text);
                }
                break;
            default:
                break;
            }
        }
        m_xml.start("number:number");
        m_xml.attr("number:decimal-places", decimals);
        if (minDecimals != decimals)
            m_xml.attr("number:min-decimal-places", minDecimals);
        m_xml.attr("number:min-integer-digits", minInt);
        if (grouping)
            m_xml.attr("number:grouping", "true");
        if (factorCommas > 0) {
            double factor = 1;
            for (int f = 0; f < factorCommas; ++f)
                factor *= 1000;
            m_xml.attrNumber("number:display-factor", factor);
        }
        for (const auto& [position, text] : embedded) {
            m_xml.start("number:embedded-text");
            m_xml.attr("number:position", position);
            m_xml.text(text);
            m_xml.end();
        }
        m_xml.end();
        literal(decimalText);
    }

    void scientific(size_t begin, size_t end)
    {
        const auto& tk = m_s.tokens;
        int minInt = 0, decimals = 0, exponentDigits = 0;
        bool afterPoint = false, afterExp = false, grouping = false;
        for (size_t k = begin; k < end; ++k) {
            const Token& t = tk[k];
            if (t.type == Tok::Exponent)
                afterExp = true;
            else if (t.type == Tok::Point && !afterExp)
                afterPoint = true;
            else if (t.type == Tok::Comma && !afterExp)
                grouping = true;
            else if (t.type == Tok::Digit) {
                if (afterExp)
                    ++exponentDigits;
                else if (afterPoint)
                    ++decimals;
                else if (t.ch == '0')
                    ++minInt;
            }
        }
        m_xml.start("number:scientific-number");
        m_xml.attr("number:decimal-places", decimals);
        m_xml.attr("number:min-integer-digits", std::max(minInt, 1));
        if (grouping)
            m_xml.attr("number:grouping", "true");
        m_xml.attr("number:min-exponent-digits", std::max(exponentDigits, 1));
        m_xml.end();
    }

    void fraction(size_t begin, size_t end)
    {
        const auto& tk = m_s.tokens;
        size_t slash = begin;
        while (slash < end && tk[slash].type != Tok::Slash)
            ++slash;
        // Numerator: the digits right before the slash; integer part: digits before those,
        // separated from them by something else (usually a space).
        size_t numStart = slash;
        while (numStart > begin && tk[numStart - 1].type == Tok::Digit)
            --numStart;
        int numeratorDigits = static_cast<int>(slash - numStart);
        bool hasInteger = false, grouping = false;
        int minInt = 0;
        std::string between;
        for (size_t k = begin; k < numStart; ++k) {
            if (tk[k].type == Tok::Digit) {
                hasInteger = true;
                minInt += tk[k].ch == '0' ? 1 : 0;
            } else if (tk[k].type == Tok::Comma) {
                grouping = true;
            }
        }
        int denominatorDigits = 0;
        int denominatorValue = 0;
        for (size_t k = slash + 1; k < tk.size(); ++k) {
            if (tk[k].type == Tok::Digit) {
                ++denominatorDigits;
            } else if (tk[k].type == Tok::Literal && denominatorDigits == 0) {
                const std::string& t = tk[k].text;
                size_t d = 0;
                while (d < t.size() && std::isdigit(static_cast<unsigned char>(t[d])))
                    denominatorValue = denominatorValue * 10 + (t[d++] - '0');
                break;
            } else {
                break;
            }
        }
        (void)end;
        m_xml.start("number:fraction");
        if (hasInteger)
            m_xml.attr("number:min-integer-digits", minInt);
        if (grouping)
            m_xml.attr("number:grouping", "true");
        m_xml.attr("number:min-numerator-digits", std::max(numeratorDigits, 1));
        if (denominatorValue > 0) {
            m_xml.attr("number:min-denominator-digits", static_cast<int>(std::to_string(denominatorValue).size()));
            m_xml.attr("number:denominator-value", denominatorValue);
        } else {
            m_xml.attr("number:min-denominator-digits", std::max(denominatorDigits, 1));
        }
        m_xml.end();
    }

    XmlWriter& m_xml;
    const Section& m_s;
};

enum class Family : uint8_t { Number, Percent, Currency, Date, Time, Text };

Family familyOf(const Section& s)
{
    if (s.date)
        return Family::Date;
    if (s.time)
        return Family::Time;
    if (s.text && !s.digits && !s.general)
        return Family::Text;
    if (!s.currencySymbol.empty())
        return Family::Currency;
    if (s.percent)
        return Family::Percent;
    return Family::Number;
}

const char* elementOf(Family f)
{
    switch (f) {
    case Family::Percent: return "number:percentage-style";
    case Family::Currency: return "number:currency-style";
    case Family::Date: return "number:date-style";
    case Family::Time: return "number:time-style";
    case Family::Text: return "number:text-style";
    default: return "number:number-style";
    }
}

struct Map {
    std::string condition;
    std::string style;
};

void writeSection(XmlWriter& xml, const Section& s, const std::string& name, bool isVolatile,
                  const std::vector<Map>& maps)
{
    const Family family = familyOf(s);
    xml.start(elementOf(family));
    xml.attr("style:name", name);
    if (isVolatile)
        xml.attr("style:volatile", "true");
    if (s.elapsed)
        xml.attr("number:truncate-on-overflow", "false");
    SectionWriter w(xml, s);
    w.color();
    if (family == Family::Date || family == Family::Time)
        w.dateTime();
    else if (family == Family::Text)
        w.outside(0, s.tokens.size());
    else
        w.number();
    for (const Map& m : maps) {
        xml.start("style:map");
        xml.attr("style:condition", m.condition);
        xml.attr("style:apply-style-name", m.style);
        xml.end();
    }
    xml.end();
}

NumberFormatKind kindOf(Family f, const Section& s)
{
    switch (f) {
    case Family::Percent: return NumberFormatKind::Percent;
    case Family::Currency: return NumberFormatKind::Currency;
    case Family::Date: return s.time ? NumberFormatKind::DateTime : NumberFormatKind::Date;
    case Family::Time: return s.elapsed ? NumberFormatKind::Duration : NumberFormatKind::Time;
    case Family::Text: return NumberFormatKind::Text;
    default: return s.general && !s.digits ? NumberFormatKind::General : NumberFormatKind::Number;
    }
}

} // namespace

DataStyleInfo writeDataStyle(XmlWriter& xml, std::string_view code, std::string_view name)
{
    DataStyleInfo info;
    if (code.empty() || (code.size() == 7 && startsNoCase(code, 0, "general")))
        return info;

    std::vector<Section> sections;
    for (std::string_view part : splitSections(code)) {
        if (sections.size() == 4)
            break;
        sections.push_back(parseSection(part));
    }
    // The fourth section is always for text; a shorter format may end in a text section too,
    // which only matters with all four (text cells show their own text otherwise).
    if (sections.size() == 4) {
        Section& t = sections.back();
        t.text = true;
        t.digits = t.general = t.date = t.time = t.percent = false;
        t.currencySymbol.clear();
    } else if (sections.size() > 1 && familyOf(sections.back()) == Family::Text) {
        sections.pop_back();
    }
    const bool textSection = sections.size() == 4;
    const std::string base(name);
    const Section& first = sections.front();
    info.written = true;
    info.kind = kindOf(familyOf(first), first);
    for (const Section& s : sections) {
        if (!s.currencySymbol.empty()) {
            info.currencyCode = currencyCode(s.currencySymbol, s.lcid);
            break;
        }
    }

    if (sections.size() == 1) {
        writeSection(xml, first, base, false, {});
        return info;
    }
    // The sections before the last become volatile styles chosen by conditions; the last one is
    // the style itself (as LibreOffice writes them).
    std::vector<Map> maps;
    static const char* const kDefaults[3][3] = {
        {"value()>=0", "", ""},
        {"value()>0", "value()<0", ""},
        {"value()>0", "value()<0", "value()=0"},
    };
    const size_t mapped = sections.size() - 1;
    const size_t row = textSection ? 2 : sections.size() - 2;
    for (size_t k = 0; k < mapped; ++k) {
        const std::string sectionName = base + "P" + std::to_string(k);
        writeSection(xml, sections[k], sectionName, true, {});
        std::string condition = sections[k].condition;
        if (condition.empty())
            condition = kDefaults[row][k];
        maps.push_back({condition, sectionName});
    }
    writeSection(xml, sections.back(), base, false, maps);
    return info;
}

std::string dataStyleXml(std::string_view code, std::string_view name)
{
    StringSink sink;
    {
        XmlWriter xml(sink, 1024);
        writeDataStyle(xml, code, name);
        xml.flush();
    }
    return sink.text;
}

} // namespace cw
