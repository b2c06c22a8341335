// Number format codes to data styles: one table of codes with the exact style each becomes.
#include "convert/ods/DataStyles.h"
#include "tests/ods/OdsTestSupport.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

// One table row: a format code and the exact XML dataStyleXml must return for it under the name
// N1; an empty xml means no data style is produced at all.
struct Case {
    // Format code as a spreadsheet user types it, with its sections split by semicolons and its
    // quotes and brackets kept.
    const char* code;
    // Expected output, compared as one whole string, so attribute order and child order both
    // matter, and comparison operators appear escaped, as in &gt;= for >=.
    const char* xml;
};

// Helpers keep the expected texts readable.
#define NUM(body) "<number:number-style style:name=\"N1\">" body "</number:number-style>"
// Date codes use a date-style wrapper; a code that mixes date and time parts, such as yyyy-mm-dd
// hh:mm, stays inside it.
#define DATE(body) "<number:date-style style:name=\"N1\">" body "</number:date-style>"
// Codes with only time parts, such as h:mm AM/PM or mm:ss.0, get a time-style wrapper.
#define TIME(body) "<number:time-style style:name=\"N1\">" body "</number:time-style>"
// Literal text pieces; quoted text and escaped characters both end up here, e.g. the quoted in of
// # ?/4 "in" keeps the space before it as " in".
#define T(text) "<number:text>" text "</number:text>"

// Worked readings: 000-00-0000 has nine zeros, so min-integer-digits is 9, and each dash is placed
// by how many digits stand to its right, 6 and then 4; #,##0, ends in a comma, which gives
// display-factor 1000; 0.0# gives two decimal places with one of them required. Multi-section rows
// expect extra styles named N1P0, N1P1 and so on, marked volatile, which the main style N1 reaches
// through style:map conditions.
const Case kCases[] = {
    {"0", NUM("<number:number number:decimal-places=\"0\" number:min-integer-digits=\"1\"/>")},
    {"#,##0.00", NUM("<number:number number:decimal-places=\"2\" number:min-integer-digits=\"1\" number:grouping=\"true\"/>")},
    {"0.0#", NUM("<number:number number:decimal-places=\"2\" number:min-decimal-places=\"1\" number:min-integer-digits=\"1\"/>")},
    {"#.##", NUM("<number:number number:decimal-places=\"2\" number:min-decimal-places=\"0\" number:min-integer-digits=\"0\"/>")},
    {"#,##0,", NUM("<number:number number:decimal-places=\"0\" number:min-integer-digits=\"1\" number:grouping=\"true\" "
                   "number:display-factor=\"1000\"/>")},
    {"0%", "<number:percentage-style style:name=\"N1\"><number:number number:decimal-places=\"0\" "
           "number:min-integer-digits=\"1\"/>" T("%") "</number:percentage-style>"},
    {"0.00E+00", NUM("<number:scientific-number number:decimal-places=\"2\" number:min-integer-digits=\"1\" "
                     "number:min-exponent-digits=\"2\"/>")},
    {"# ?/?", NUM("<number:fraction number:min-integer-digits=\"0\" number:min-numerator-digits=\"1\" "
                  "number:min-denominator-digits=\"1\"/>")},
    {"# ?/4 \"in\"", NUM("<number:fraction number:min-integer-digits=\"0\" number:min-numerator-digits=\"1\" "
                         "number:min-denominator-digits=\"1\" number:denominator-value=\"4\"/>" T(" in"))},
    {"?/?", NUM("<number:fraction number:min-numerator-digits=\"1\" number:min-denominator-digits=\"1\"/>")},
    {"000-00-0000", NUM("<number:number number:decimal-places=\"0\" number:min-integer-digits=\"9\">"
                        "<number:embedded-text number:position=\"6\">-</number:embedded-text>"
                        "<number:embedded-text number:position=\"4\">-</number:embedded-text></number:number>")},
    {"\"kg\" 0", NUM(T("kg ") "<number:number number:decimal-places=\"0\" number:min-integer-digits=\"1\"/>")},
    {"[Color10]0.0", NUM("<style:text-properties fo:color=\"#008000\"/><number:number number:decimal-places=\"1\" "
                         "number:min-integer-digits=\"1\"/>")},
    {"m/d/yyyy", DATE("<number:month/>" T("/") "<number:day/>" T("/") "<number:year number:style=\"long\"/>")},
    {"d-mmm-yy", DATE("<number:day/>" T("-") "<number:month number:textual=\"true\"/>" T("-") "<number:year/>")},
    {"mmmm d, yyyy", DATE("<number:month number:style=\"long\" number:textual=\"true\"/>" T(" ") "<number:day/>" T(", ")
                          "<number:year number:style=\"long\"/>")},
    {"[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy",
     DATE("<number:day-of-week number:style=\"long\"/>" T(", ") "<number:month number:style=\"long\" number:textual=\"true\"/>"
          T(" ") "<number:day number:style=\"long\"/>" T(", ") "<number:year number:style=\"long\"/>")},
    {"yyyy-mm-dd hh:mm", DATE("<number:year number:style=\"long\"/>" T("-") "<number:month number:style=\"long\"/>" T("-")
                              "<number:day number:style=\"long\"/>" T(" ") "<number:hours number:style=\"long\"/>" T(":")
                              "<number:minutes number:style=\"long\"/>")},
    {"h:mm AM/PM", TIME("<number:hours/>" T(":") "<number:minutes number:style=\"long\"/>" T(" ") "<number:am-pm/>")},
    {"mm:ss.0", TIME("<number:minutes number:style=\"long\"/>" T(":")
                     "<number:seconds number:style=\"long\" number:decimal-places=\"1\"/>")},
    {"[h]:mm:ss", "<number:time-style style:name=\"N1\" number:truncate-on-overflow=\"false\"><number:hours/>" T(":")
                  "<number:minutes number:style=\"long\"/>" T(":") "<number:seconds number:style=\"long\"/></number:time-style>"},
    {"@", "<number:text-style style:name=\"N1\"><number:text-content/></number:text-style>"},
    {"[$\xE2\x82\xAC-407] #,##0.00",
     "<number:currency-style style:name=\"N1\"><number:currency-symbol number:language=\"de\" number:country=\"DE\">"
     "\xE2\x82\xAC</number:currency-symbol>" T(" ") "<number:number number:decimal-places=\"2\" number:min-integer-digits=\"1\" "
     "number:grouping=\"true\"/></number:currency-style>"},
    // Two sections: the first applies to values >= 0, the second is the style itself.
    {"\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)",
     "<number:currency-style style:name=\"N1P0\" style:volatile=\"true\"><number:currency-symbol number:language=\"en\" "
     "number:country=\"US\">$</number:currency-symbol><number:number number:decimal-places=\"2\" number:min-integer-digits=\"1\" "
     "number:grouping=\"true\"/>" T(" ") "</number:currency-style><number:currency-style style:name=\"N1\">"
     "<style:text-properties fo:color=\"#ff0000\"/>" T("(") "<number:currency-symbol number:language=\"en\" number:country=\"US\">"
     "$</number:currency-symbol><number:number number:decimal-places=\"2\" number:min-integer-digits=\"1\" number:grouping=\"true\"/>"
     T(")") "<style:map style:condition=\"value()&gt;=0\" style:apply-style-name=\"N1P0\"/></number:currency-style>"},
    // Conditions of their own replace the usual ones.
    {"[>=100][Blue]0;[<0][Red]0;0",
     "<number:number-style style:name=\"N1P0\" style:volatile=\"true\"><style:text-properties fo:color=\"#0000ff\"/>"
     "<number:number number:decimal-places=\"0\" number:min-integer-digits=\"1\"/></number:number-style>"
     "<number:number-style style:name=\"N1P1\" style:volatile=\"true\"><style:text-properties fo:color=\"#ff0000\"/>"
     "<number:number number:decimal-places=\"0\" number:min-integer-digits=\"1\"/></number:number-style>"
     "<number:number-style style:name=\"N1\"><number:number number:decimal-places=\"0\" number:min-integer-digits=\"1\"/>"
     "<style:map style:condition=\"value()&gt;=100\" style:apply-style-name=\"N1P0\"/>"
     "<style:map style:condition=\"value()&lt;0\" style:apply-style-name=\"N1P1\"/></number:number-style>"},
    // Four sections: the text section is the style, the number sections are chosen by sign.
    {"0;-0;\"zero\";\"text: \"@",
     "<number:number-style style:name=\"N1P0\" style:volatile=\"true\"><number:number number:decimal-places=\"0\" "
     "number:min-integer-digits=\"1\"/></number:number-style><number:number-style style:name=\"N1P1\" style:volatile=\"true\">"
     T("-") "<number:number number:decimal-places=\"0\" number:min-integer-digits=\"1\"/></number:number-style>"
     "<number:number-style style:name=\"N1P2\" style:volatile=\"true\">" T("zero") "</number:number-style>"
     "<number:text-style style:name=\"N1\">" T("text: ") "<number:text-content/>"
     "<style:map style:condition=\"value()&gt;0\" style:apply-style-name=\"N1P0\"/>"
     "<style:map style:condition=\"value()&lt;0\" style:apply-style-name=\"N1P1\"/>"
     "<style:map style:condition=\"value()=0\" style:apply-style-name=\"N1P2\"/></number:text-style>"},
    {"General;[Red]-General",
     "<number:number-style style:name=\"N1P0\" style:volatile=\"true\"><number:number number:min-integer-digits=\"1\"/>"
     "</number:number-style><number:number-style style:name=\"N1\"><style:text-properties fo:color=\"#ff0000\"/>" T("-")
     "<number:number number:min-integer-digits=\"1\"/><style:map style:condition=\"value()&gt;=0\" "
     "style:apply-style-name=\"N1P0\"/></number:number-style>"},
    // A trailing text section of a shorter format only matters for text cells: left out.
    {"0.00;@", "<number:number-style style:name=\"N1\"><number:number number:decimal-places=\"2\" "
               "number:min-integer-digits=\"1\"/></number:number-style>"},
    // General and empty codes need no data style.
    {"General", ""},
    {"", ""},
};

#undef NUM
#undef DATE
#undef TIME
#undef T

// Each table row is checked on its own; EXPECT_EQ keeps going after a mismatch, and the streamed
// code names the failing row.
TEST(DataStyles, CodesBecomeTheirStyles)
{
    // The order of the rows does not matter, since each call gets only its own code and the fixed
    // name N1.
    for (const Case& c : kCases)
        EXPECT_EQ(dataStyleXml(c.code, "N1"), c.xml) << "code: " << c.code;
}

// Checks the summary that writeDataStyle returns, not the XML it writes.
TEST(DataStyles, ReportsKindAndCurrency)
{
    // One expectation: the kind a code reports and the currency code it should report, empty for
    // every kind except Currency.
    struct KindCase {
        const char* code;
        NumberFormatKind kind;
        const char* currency;
    };
    // Currency is expected from a quoted symbol, from a bracketed [$...] tag placed either before
    // or after the number, or from a bare leading symbol; [$CHF] gives its bracket text as the
    // code.
    const KindCase cases[] = {
        {"0.00", NumberFormatKind::Number, ""},
        {"0.0%", NumberFormatKind::Percent, ""},
        {"m/d/yyyy", NumberFormatKind::Date, ""},
        {"m/d/yyyy h:mm", NumberFormatKind::DateTime, ""},
        {"h:mm", NumberFormatKind::Time, ""},
        {"[h]:mm", NumberFormatKind::Duration, ""},
        {"@", NumberFormatKind::Text, ""},
        {"\"$\"#,##0", NumberFormatKind::Currency, "USD"},
        {"#,##0 [$\xE2\x82\xAC-40C]", NumberFormatKind::Currency, "EUR"},
        {"\xC2\xA3#,##0.00", NumberFormatKind::Currency, "GBP"},
        {"[$CHF] 0.00", NumberFormatKind::Currency, "CHF"},
    };
    // Unlike the table above, these rows name no style text, so a wrong kind or currency is caught
    // even when the XML looks fine.
    for (const KindCase& c : cases) {
        // A new sink and writer for each code, so one style's output never runs into the next.
        StringSink sink;
        XmlWriter xml(sink);
        const DataStyleInfo info = writeDataStyle(xml, c.code, "N1");
        // Every code in this list must yield a style; written being false would mean nothing was
        // emitted.
        EXPECT_TRUE(info.written) << c.code;
        EXPECT_EQ(info.kind, c.kind) << c.code;
        EXPECT_EQ(info.currencyCode, c.currency) << c.code;
    }
}

// The readers decide by classifyNumberFormat whether a number is a date; the data style decides
// how it shows. Codes on which two separate readings of a code could part ways must get one answer.
TEST(DataStyles, KindAgreesWithTheReadersClassification)
{
    // Mixes plain, multi-section, quoted, escaped, bracketed and calendar-letter codes, including
    // ones where quoted or escaped letters such as "h" and \h sit beside digits or date parts.
    const char* const codes[] = {
        "General", "General;[Red]-General", "0.00E+00", "##0.0E+0", "# ?/?", "0%", "@", "\"Name: \"@",
        "\"US$ \"#,##0", "#,##0 \"kr\"", "[h]:mm:ss", "[mm]:ss", "mm:ss.0", "h:mm AM/PM", "[$-409]h:mm AM/PM",
        "yyyy-mm-dd hh:mm", "\"Date \"d/m/yy", "d \"h\" mm", "ggg e", "b2yyyy", "dd/mm;@", "[Red][<0]0.00;0",
        "\\h0", "_(* #,##0_)", "[$\xE2\x82\xAC-407] #,##0.00", "0.00 \"m\"", "yyyy\\-mm\\-dd\\ hh:mm:ss",
    };
    // Only agreement between the two functions is checked, not which kind either one picks.
    for (const char* code : codes) {
        StringSink sink;
        XmlWriter xml(sink);
        const DataStyleInfo info = writeDataStyle(xml, code, "N1");
        // A code that writes no style, such as General, counts as General, which is then what
        // classifyNumberFormat must return for it.
        const NumberFormatKind written = info.written ? info.kind : NumberFormatKind::General;
        EXPECT_EQ(classifyNumberFormat(code), written) << code;
    }
}

// Only the shape of the output is checked here, not the style it describes.
TEST(DataStyles, UnreadableCodesStillGiveWellFormedStyles)
{
    // Unbalanced quotes and brackets, stray separators, unknown tags, too many sections.
    for (const char* code : {"\"abc", "[Red", "0;;;;;0", "[DBNum1][$-804]0", "\\", "_", "*", "[<]0", "0.0.0,,,E+"}) {
        // The fragment uses the number, style and fo prefixes and, for multi-section codes, may
        // hold several sibling elements, so it is given one root that declares all three prefixes
        // before it is parsed.
        const std::string xml = "<r xmlns:number=\"urn:n\" xmlns:style=\"urn:s\" xmlns:fo=\"urn:f\">"
                                + dataStyleXml(code, "N1") + "</r>";
        // Filled by wellFormed with the parser's message, which is streamed into the failure text.
        std::string error;
        EXPECT_TRUE(test::wellFormed(xml, &error)) << code << ": " << error;
        // Even for unreadable codes, the main style must still carry the requested name N1
        // somewhere in the output.
        EXPECT_NE(xml.find("style:name=\"N1\""), std::string::npos) << code;
    }
}

} // namespace
} // namespace cw
