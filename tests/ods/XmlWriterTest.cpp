// The streaming XML writer: escaping and numbers.
#include "convert/ods/XmlWriter.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace cw {
namespace {

// Each case runs appendEscaped on one input and compares the whole output. The attribute flag
// alone decides whether the double quote and line breaks become references. The apostrophe stays
// as it is in both modes. The NUL case needs the explicit length 7 (a, 0x01, b, 0x1f, c, NUL, d),
// because a string built from a C string would stop at the NUL. The malformed cases replace byte
// by byte: the three-byte sequence yields three U+FFFD, the two-byte overlong form yields two.
TEST(XmlWriter, EscapesOnlyWhatNeedsIt)
{
    struct Case {
        std::string in;
        bool attribute;
        std::string out;
    };
    const Case cases[] = {
        {"plain text", false, "plain text"},
        {"a<b>&c\"d'", false, "a&lt;b&gt;&amp;c\"d'"},
        {"a<b>&c\"d'", true, "a&lt;b&gt;&amp;c&quot;d'"},
        // Line breaks and tabs survive attribute normalisation only as references.
        {"x\ny\tz\r", true, "x&#10;y&#9;z&#13;"},
        {"x\ny\tz", false, "x\ny\tz"},
        // Control characters XML cannot carry are dropped.
        {std::string("a\x01" "b\x1f" "c\0d", 7), false, "abcd"},
        // Well-formed UTF-8 passes; malformed bytes, surrogates and non-characters become U+FFFD.
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", false, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\xFF" "b\xC3", false, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xEF\xBF\xBE", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendEscaped(out, c.in, c.attribute);
        // Streaming the input prints the failing case, since gtest shows nothing about which array
        // element failed.
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(XmlWriter, LongTextsEscapeAsAWhole)
{
    // Long texts are escaped in slices: characters across a slice's end stay whole, in the
    // writer as in appendEscaped.
    for (size_t lead : {65534u, 65535u, 65536u, 65537u}) {
        // The four lead lengths move the multi-byte characters, the '<' and the stray 0xFF byte
        // across byte 65536. Each position checks that nothing is split or lost.
        const std::string text = std::string(lead, 'a') + "\xE2\x82\xAC\xF0\x9F\x98\x80<\xFF" + std::string(200000, 'b') + "&";
        const std::string expected =
            std::string(lead, 'a') + "\xE2\x82\xAC\xF0\x9F\x98\x80&lt;\xEF\xBF\xBD" + std::string(200000, 'b') + "&amp;";
        std::string appended;
        appendEscaped(appended, text, false);
        EXPECT_EQ(appended, expected) << lead;
        StringSink sink;
        XmlWriter xml(sink, 16);
        xml.rawEscaped(text, false);
        // Flushing first is needed: without it, buffered output may not yet be in the sink when it
        // is compared.
        xml.flush();
        EXPECT_EQ(sink.text, expected) << lead;
    }
}

TEST(XmlWriter, NumbersAreShortestAndReadBackExactly)
{
    // NaN and infinity come out as 0, and so does negative zero. 1e21 switches to exponent form,
    // while 123456789012 stays plain.
    const std::pair<double, const char*> fixed[] = {
        {0, "0"}, {-0.0, "0"}, {1, "1"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {1e21, "1e+21"}, {123456789012, "123456789012"},
        {std::numeric_limits<double>::quiet_NaN(), "0"}, {std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& [value, text] : fixed) {
        std::string out;
        appendNumber(out, value);
        EXPECT_EQ(out, text);
    }
    // The values include the smallest subnormal and the largest finite double. EXPECT_EQ, not
    // EXPECT_DOUBLE_EQ, demands that parsing the text gives back the identical double.
    for (double v : {1.0 / 3, 2.0 / 3 * 1e-300, 5e-324, 1.7976931348623157e308, 45123.999988426, -0.30000000000000004}) {
        std::string out;
        appendNumber(out, v);
        double back = 0;
        std::from_chars(out.data(), out.data() + out.size(), back);
        EXPECT_EQ(back, v) << out;
    }
}

TEST(XmlWriter, WritesElementsAndHandsOverChunks)
{
    struct CountingSink final : ChunkSink {
        // The chunk arrives by non-const reference; it is copied into text and then emptied.
        void takeChunk(std::string& chunk) override
        {
            ++chunks;
            text += chunk;
            chunk.clear();
        }
        int chunks = 0;
        std::string text;
    } sink;
    XmlWriter xml(sink);
    xml.start("a");
    xml.attr("x", "1 & 2");
    // Per the expectation below, 0.66666666 is written to four decimals with the unit appended:
    // 0.6667in.
    xml.attrLength("w", 0.66666666, "in");
    xml.start("b");
    xml.end();
    xml.element("c", "<t>");
    // One hundred thousand elements make the output large enough that the chunks > 1 check can
    // pass.
    for (int i = 0; i < 100000; ++i) {
        xml.start("d");
        xml.attr("n", i);
        xml.end();
    }
    xml.end();
    xml.flush();
    EXPECT_GT(sink.chunks, 1);
    // A start followed directly by end collapses to <b/>, and element escapes its text content.
    EXPECT_EQ(sink.text.substr(0, 50), "<a x=\"1 &amp; 2\" w=\"0.6667in\"><b/><c>&lt;t&gt;</c>");
    // The last 18 characters are exactly the final d element (14) plus the closing </a> (4).
    EXPECT_EQ(sink.text.substr(sink.text.size() - 18), "<d n=\"99999\"/></a>");
}

} // namespace
} // namespace cw
