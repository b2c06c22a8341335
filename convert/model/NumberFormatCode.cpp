/*
 * Turns one section of a number format code into tokens and flags, and the flags into a
 * NumberFormatKind. splitSections cuts a code at its unprotected semicolons. parseSection runs
 * tokenize first, which sets flags as it meets tokens. Then resolveMonthsAndMinutes decides each
 * "m" run. Last comes dateTimeNumbersToText for date or time sections, or findFraction for the
 * others. kindOf reads only the flags, so any change to how tokenize or readBracket sets them
 * changes every caller's classification.
 */
#include "convert/model/NumberFormatCode.h"

#include "convert/model/Palette.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace cw::numfmt {

namespace {

char lower(char c)
{
    // The cast through unsigned char keeps UTF-8 bytes, negative where char is signed, inside the
    // range tolower accepts.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

size_t utf8Length(unsigned char c)
{
    // Reads the sequence length from the lead byte: 0xE2 gives 3, and a continuation or stray byte
    // gives 1 so a scan still advances.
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
    // Masks to 24 bits and writes lowercase hex, so 0xFF0000 becomes "#ff0000"; eight bytes hold
    // the #, six digits and the terminator.
    std::snprintf(buf, sizeof buf, "#%06x", rgb & 0xFFFFFFu);
    return buf;
}

bool isCurrencyText(std::string_view t)
{
    // Matches the whole text, not a prefix, so "US$" counts but "$US" does not.
    return t == "$" || t == "\xE2\x82\xAC" || t == "\xC2\xA3" || t == "\xC2\xA5" || t == "\xE2\x82\xB9"
           || t == "\xE2\x82\xA9" || t == "\xE2\x82\xBD" || t == "US$" || t == "CHF" || t == "kr" || t == "z\xC5\x82";
}

void addLiteral(Section& s, std::string_view text)
{
    // Appends to a trailing literal instead of opening a token, so an escape such as \( followed
    // by quoted text forms a single Literal.
    if (!s.tokens.empty() && s.tokens.back().type == Tok::Literal)
        s.tokens.back().text.append(text);
    else {
        Token t;
        t.type = Tok::Literal;
        t.text = std::string(text);
        s.tokens.push_back(std::move(t));
    }
}

// Text written in the code: a currency symbol when it is one, else literal text.
void addText(Section& s, std::string_view text)
{
    if (!isCurrencyText(text)) {
        addLiteral(s, text);
        return;
    }
    Token t;
    t.type = Tok::Currency;
    t.text = std::string(text);
    // This field is what makes kindOf report Currency; a later symbol in the section replaces an
    // earlier one.
    s.currencySymbol = t.text;
    s.tokens.push_back(std::move(t));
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
    // Tests run in a fixed order: colour name, ColorN, comparison, [$...] tag, elapsed unit;
    // anything that matches none is dropped. The size check makes a name match exactly, so "Redx"
    // is not red.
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
        // [Color10] reads n 10 and takes entry 8 + 9 = 17, 0x008000, giving "#008000"; a number
        // outside 1..56, or no digits, sets no colour but still ends the bracket.
        if (n >= 1 && n <= 56)
            s.color = hexColor(kDefaultPalette[kFirstChangeableColor + static_cast<size_t>(n - 1)]);
        return;
    }
    const char c0 = inner[0];
    if (c0 == '<' || c0 == '>' || c0 == '=') {
        size_t i = 1;
        // Two-character operators such as <=, >= and <> are kept whole. Only digits, signs, points
        // and exponent letters of the rest form the value, so "<=100" gives "value()<=100" and a
        // bracket with no number sets no condition.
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
        // In "[$X-409]" the text between $ and the first dash is the symbol and the rest is the
        // lcid; "[$-409]" sets only the lcid and adds no Currency token.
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
        // Every letter must repeat the first, so "[hh]" becomes an elapsed Hour of count 2 and
        // "[hm]" is dropped.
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

// The tokens of a section as written, with "m" still undecided.
Section tokenize(std::string_view code)
{
    Section s;
    size_t i = 0;
    const size_t n = code.size();
    // Order matters: quotes, escapes and brackets come first, "e+"/"e-" is tested before the year
    // letter e, and "general" before the letter g.
    while (i < n) {
        const char c = code[i];
        const char l = lower(c);
        if (c == '"') {
            const size_t end = code.find('"', i + 1);
            const std::string_view lit = code.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
            addText(s, lit);
            // An unterminated quote takes the rest of the code as text.
            i = end == std::string_view::npos ? n : end + 1;
        } else if (c == '\\' || c == '_' || c == '*') {
            // The escaped, padded or fill character spans one UTF-8 sequence; a \, _ or * that
            // ends the code consumes nothing more.
            const size_t len = i + 1 < n ? utf8Length(static_cast<unsigned char>(code[i + 1])) : 0;
            if (c == '\\')
                addLiteral(s, code.substr(i + 1, len));
            else if (c == '_')
                addLiteral(s, " ");
            i += 1 + len;
        } else if (c == '[') {
            const size_t end = code.find(']', i + 1);
            // An unterminated bracket ends tokenizing and drops the rest of the section.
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
            // One or two y give a two-digit year and three or more a four-digit year; an m run
            // keeps its length until resolveMonthsAndMinutes decides it.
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
            // Any other character, multibyte ones included, goes through addText, so a bare $
            // becomes a Currency token.
            const size_t len = utf8Length(static_cast<unsigned char>(c));
            const std::string_view lit = code.substr(i, len);
            addText(s, lit);
            i += len;
        }
    }
    return s;
}

void resolveMonthsAndMinutes(Section& s)
{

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
        // Walks back to the nearest date or time token, passing literals: in "h:mm" that token is
        // the Hour, so the run is a minute.
        for (size_t b = k; b-- > 0;) {
            if (isDateTime(s.tokens[b].type)) {
                minute = s.tokens[b].type == Tok::Hour;
                break;
            }
        }
        // Runs only if the backward search did not find an Hour: "mm:ss" gives a minute, and
        // "m/d/yyyy" gives a month because the next token is a Day.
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
}

void dateTimeNumbersToText(Section& s)
{
    // Decimals after seconds are fractions of a second; other number tokens are literal text.
    std::vector<Token> out;
    for (size_t k = 0; k < s.tokens.size(); ++k) {
        Token& t = s.tokens[k];
        // In "ss.00" the Point and its two Digits become a Fraction of count 2 after the Second,
        // and the Point itself is dropped.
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
            // Any other number token becomes its own character merged into a preceding Literal, so
            // in "yyyy.mm" the point stays text.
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
}

// A slash between digit placeholders (or before a fixed denominator) makes a fraction.
void findFraction(Section& s)
{
    for (size_t k = 0; k < s.tokens.size(); ++k) {
        if (s.tokens[k].type != Tok::Slash)
            continue;
        // A Slash with a Digit before it and, after it, a Digit or a literal starting with a digit
        // marks a fraction; in "# ?/8" the 8 arrives as literal text through addText.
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
    // Without a fraction, every Slash becomes a literal "/", so such a section keeps no Slash
    // tokens.
    if (!s.fraction) {
        for (Token& t : s.tokens) {
            if (t.type == Tok::Slash) {
                t.type = Tok::Literal;
                t.text = "/";
            }
        }
    }
}

} // namespace

bool startsNoCase(std::string_view s, size_t at, std::string_view word)
{
    // Returns false when fewer than word.size() bytes follow at; otherwise compares byte by byte
    // with ASCII case folding.
    if (s.size() - at < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (lower(s[at + i]) != lower(word[i]))
            return false;
    }
    return true;
}

Section parseSection(std::string_view code)
{
    Section s = tokenize(code);
    // Resolution runs before the branch because it can be the first step to set date or time, as
    // for a section of "mm" alone.
    resolveMonthsAndMinutes(s);
    if (s.date || s.time)
        dateTimeNumbersToText(s);
    else
        findFraction(s);
    return s;
}

std::vector<std::string_view> splitSections(std::string_view code)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        // These skips mirror tokenize, so a ; inside quotes or brackets, or right after \, _ or *,
        // does not split; an unterminated quote or bracket stops the scan, and the rest joins the
        // last part.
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
    // The tail is always pushed, so "0;-0;;@" gives four parts with an empty third.
    parts.push_back(code.substr(start));
    return parts;
}

NumberFormatKind kindOf(const Section& s)
{
    // Flags are checked in precedence order (date, time, text, currency, percent), so "[$X]0%" is
    // Currency and "m/d/yyyy h:mm" is DateTime.
    if (s.date)
        return s.time ? NumberFormatKind::DateTime : NumberFormatKind::Date;
    if (s.time)
        return s.elapsed ? NumberFormatKind::Duration : NumberFormatKind::Time;
    // "@" is Text, but "0 @" is Number because its placeholder sets digits; "General" with no
    // placeholders stays General.
    if (s.text && !s.digits && !s.general)
        return NumberFormatKind::Text;
    if (!s.currencySymbol.empty())
        return NumberFormatKind::Currency;
    if (s.percent)
        return NumberFormatKind::Percent;
    return s.general && !s.digits ? NumberFormatKind::General : NumberFormatKind::Number;
}

} // namespace cw::numfmt
