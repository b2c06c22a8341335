/*
 * Turns a number format code into OpenDocument data-style XML. writeDataStyle splits the code into
 * at most four sections and parses each one. writeSection then picks the style element from the
 * section's family and hands the tokens to a SectionWriter: dateTime for dates and times, outside
 * for text, and number otherwise, which goes on to plain, scientific or fraction. When there are
 * several sections, all but the last become volatile styles named base+"P"+k, and the last
 * section's style refers to them through style:map conditions. currencyCode and localeOf turn a
 * symbol and locale id into an ISO code and language and country attributes.
 */
#include "convert/ods/DataStyles.h"

#include "convert/model/NumberFormatCode.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace cw {

namespace {

using numfmt::Section;
using numfmt::Tok;
using numfmt::Token;

// A symbol of three uppercase letters is taken as an ISO code already. Otherwise known symbols are
// matched, and the lcid picks between countries that share a symbol: "$" with "1009" gives "CAD",
// and "$" with no known lcid gives "USD". An unknown symbol gives an empty string, which leaves
// DataStyleInfo::currencyCode empty.
std::string currencyCode(std::string_view symbol, std::string_view lcid)
{
    if (symbol.size() == 3 && std::isupper(static_cast<unsigned char>(symbol[0]))
        && std::isupper(static_cast<unsigned char>(symbol[1])) && std::isupper(static_cast<unsigned char>(symbol[2])))
        return std::string(symbol);
    if (symbol == "$" || symbol == "US$") {
        // The lcid is compared here exactly as written, unlike localeOf, which ignores case.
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
    // Matching uppercases each input character and compares it with the entry, whose ids are
    // written in uppercase, so "c09" finds the "C09" row. An id of a different length never
    // matches.
    for (const auto& e : kLocales) {
        if (e.id.size() == lcid.size()) {
            bool same = true;
            for (size_t i = 0; i < lcid.size(); ++i)
                same = same && std::toupper(static_cast<unsigned char>(lcid[i])) == e.id[i];
            if (same)
                return {e.language, e.country};
        }
    }
    // An unknown or empty lcid gives two empty views, which currency() reads as "no locale".
    return {};
}

// Writes the section's literal tokens and currency symbols that lie outside the number.
class SectionWriter {
public:
    // Keeps references to the writer and the section, so both must outlive it; writeSection uses
    // it only within its own call.
    SectionWriter(XmlWriter& xml, const Section& s) : m_xml(xml), m_s(s) {}

    void literal(std::string_view text)
    {
        // Writes nothing for empty text, so a flush between two non-literal tokens adds no empty
        // number:text.
        if (text.empty())
            return;
        m_xml.element("number:text", text);
    }

    void currency(const Token& t)
    {
        m_xml.start("number:currency-symbol");
        // The section's lcid supplies language and country. Without a known lcid, only a bare "$"
        // is tied to en/US, and any other symbol gets no locale attributes.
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

    // Called by writeSection before the content, so the colour's text-properties come first in the
    // style.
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
        // Runs of literals, percent signs, commas and points are merged into a single number:text.
        // The run is flushed before each currency symbol or text-content placeholder so the order
        // is kept. Digit and General tokens in the range are dropped. skipFirst trims leading
        // characters only when the first token is a literal.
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

    // Literal and currency text is gathered into one pending number:text. Fraction tokens are
    // skipped here because the seconds token before them reads their count.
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
                // Month counts give: 1 short number, 2 long number, 3 short name, 4 long name. A
                // count of 5 or more gives a textual month without the long style.
                if (t.count == 2 || t.count == 4) m_xml.attr("number:style", "long");
                if (t.count >= 3) m_xml.attr("number:textual", "true");
                m_xml.end();
                break;
            case Tok::Day:
                // Three or more day letters switch to the weekday element: "ddd" gives a short
                // weekday and "dddd" a long one.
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
                // A Fraction token directly after the seconds gives their decimal places from its
                // count.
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
        // first starts past the end and last at zero, so first == tk.size() afterwards means no
        // Digit or General token was found.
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

        // A lone General gives a number with one minimum integer digit and no decimal attributes.
        // Text around it is still written on both sides.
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
        // Example "#,##0,,": the inner comma lies before the last digit and becomes grouping in
        // plain(), while the two trailing commas give factorCommas 2, a display factor of 1000000.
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
            // The denominator's slash and digit tokens are stepped over so they are not written
            // again as text.
            while (end < tk.size() && (tk[end].type == Tok::Slash || tk[end].type == Tok::Digit))
                ++end;
            // When the slash is followed directly by a literal, fraction() already read its
            // leading digits as a fixed denominator. Those digits are skipped in the trailing
            // text: for "# ?/16" with "16" as a literal, skip is 2.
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
    // Works through tokens [begin, end). Example "#,##0.00": minInt 1, grouping true, decimals 2,
    // minDecimals 2. Example "0.0#0": decimals 3, but minDecimals stops at 1 because it only grows
    // while every decimal so far is a '0'.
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
                // Text after the point cannot be embedded, so it is gathered and written as one
                // number:text after the number element.
                if (afterPoint) {
                    decimalText += t.type == Tok::Percent ? std::string("%") : t.text;
                } else {
                    // The position of embedded text is the number of digit tokens to its right
                    // before the point. For "00-00", the '-' gets position 2.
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
        // The minimum is written only when it differs from the decimal places, e.g. for "0.0#".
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

    // Digits after the Exponent token count as exponent digits; commas and points after it are
    // ignored. Example "0.00E+00": min-integer-digits 1, decimal-places 2, min-exponent-digits 2.
    // Both minimums are raised to at least 1.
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
        // The denominator scan runs to the end of all tokens rather than to end. It stops at the
        // first token that is neither a digit nor a leading literal.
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
        // min-integer-digits is written only when digits come before the numerator, so "?/?" shows
        // a plain fraction.
        if (hasInteger)
            m_xml.attr("number:min-integer-digits", minInt);
        if (grouping)
            m_xml.attr("number:grouping", "true");
        m_xml.attr("number:min-numerator-digits", std::max(numeratorDigits, 1));
        // A fixed denominator, e.g. 16, sets the minimum digits to the length of its decimal text,
        // here 2, along with the value itself.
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

// Folds NumberFormatKind into the six style elements: DateTime goes with Date, Duration with Time,
// and every other kind not listed becomes Number.
enum class Family : uint8_t { Number, Percent, Currency, Date, Time, Text };

Family familyOf(const Section& s)
{
    switch (numfmt::kindOf(s)) {
    case NumberFormatKind::Date:
    case NumberFormatKind::DateTime: return Family::Date;
    case NumberFormatKind::Time:
    case NumberFormatKind::Duration: return Family::Time;
    case NumberFormatKind::Text: return Family::Text;
    case NumberFormatKind::Currency: return Family::Currency;
    case NumberFormatKind::Percent: return Family::Percent;
    default: return Family::Number;
    }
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
    // The maps come after the content, inside the same style element, and each one names a section
    // style written earlier under its condition.
    for (const Map& m : maps) {
        xml.start("style:map");
        xml.attr("style:condition", m.condition);
        xml.attr("style:apply-style-name", m.style);
        xml.end();
    }
    xml.end();
}

} // namespace

DataStyleInfo writeDataStyle(XmlWriter& xml, std::string_view code, std::string_view name)
{
    DataStyleInfo info;
    // An empty code, or "general" in any letter case, writes nothing and returns info with written
    // false.
    if (code.empty() || (code.size() == 7 && numfmt::startsNoCase(code, 0, "general")))
        return info;

    std::vector<Section> sections;
    for (std::string_view part : numfmt::splitSections(code)) {
        // Sections after the fourth are ignored.
        if (sections.size() == 4)
            break;
        sections.push_back(numfmt::parseSection(part));
    }
    // The fourth section is always for text; a shorter format may end in a text section too,
    // which only matters with all four (text cells show their own text otherwise).
    if (sections.size() == 4) {
        // The fourth section's digit, date, time, percent and currency flags are cleared, so
        // familyOf sees text.
        Section& t = sections.back();
        t.text = true;
        t.digits = t.general = t.date = t.time = t.percent = false;
        t.currencySymbol.clear();
    } else if (sections.size() > 1 && familyOf(sections.back()) == Family::Text) {
        sections.pop_back();
    }
    // Only a four-section format keeps its text section, and that selects the third row of
    // kDefaults.
    const bool textSection = sections.size() == 4;
    const std::string base(name);
    const Section& first = sections.front();
    info.written = true;
    info.kind = numfmt::kindOf(first);
    // The currency code comes from the first section that has a symbol, even when that is not the
    // first section.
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
    // Rows are picked by the number of mapped sections. Two sections ("0;(0)") use row 0: P0 for
    // value()>=0, and the last section is the fallback. Three use row 1: >0 and <0, with the zero
    // section as fallback. Four use row 2: >0, <0 and =0, with text as fallback.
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
        // A section's own condition takes the place of the default for its position.
        std::string condition = sections[k].condition;
        if (condition.empty())
            condition = kDefaults[row][k];
        maps.push_back({condition, sectionName});
    }
    // The last section carries the base name and the style:map list, and it is written after the
    // section styles it names.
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
