// The fast scanner that reads UTF-8 parts against expat, the general parser: for every document
// expat reads, the handler must see the same elements, attributes and text; for broken documents
// both must refuse.
#include "convert/read/WorkbookReader.h"
#include "convert/read/package/XmlStream.h"
#include "convert/read/package/ZipPackage.h"
#include "tests/read_xlsx/XlsxFixture.h"
#include "tests/support/TestFiles.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace cw;

namespace {

// Everything a handler sees: each start tag with its attributes, each end tag, and all text
// (every element asks for its text, so the root's end carries the document's text in order).
class Transcript final : public xml::Handler {
public:
    std::string log;
    xml::Want startElement(const xml::StartTag& tag) override
    {
        log += "<" + std::to_string(static_cast<int>(tag.ns)) + ":" + std::string(tag.local) + "@"
               + std::to_string(tag.depth);
        for (const auto& a : tag.attributes())
            log += " " + std::to_string(static_cast<int>(a.ns)) + ":" + std::string(a.local) + "=[" + std::string(a.value)
                   + "]";
        log += ">";
        return xml::Want::Text;
    }
    void endElement(const xml::EndTag& tag) override
    {
        log += "</" + std::string(tag.local) + "[" + std::string(tag.text) + "]>";
    }
};

struct Outcome {
    std::string log;
    std::string error; // "" when the document was read
};

// Read by the scanner (where it takes the document) or by expat alone.
Outcome read(std::string_view text, bool withExpat)
{
    Outcome o;
    Transcript t;
    try {
        if (withExpat)
            xml::parseTextWithExpat(text, "p.xml", t);
        else
            xml::parseText(text, "p.xml", t);
    } catch (const ReadError& e) {
        o.error = e.what();
    }
    o.log = t.log;
    return o;
}

Outcome scan(std::string_view text) { return read(text, false); }
Outcome expat(std::string_view text) { return read(text, true); }

// The same document through the zip stream, in chunks, as workbook parts are read.
Outcome scanStreamed(const std::string& text)
{
    Outcome o;
    Transcript t;
    try {
        const auto bytes = test::makeZip({{"p.xml", text}});
        ZipPackage zip(bytes);
        auto stream = zip.open("p.xml");
        xml::parsePart(*stream, t);
    } catch (const ReadError& e) {
        o.error = e.what();
    }
    o.log = t.log;
    return o;
}

} // namespace

TEST(XmlScanner, ReadsWhatExpatReadsTheSameWay)
{
    const char* const cases[] = {
        "<a/>",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a x='1' y=\"2\"/>",
        "<?xml version='1.0' encoding='utf-8'?><a><b>t</b></a>",
        "<a>&lt;&gt;&amp;&quot;&apos; &#65;&#x42;&#x20AC;&#128512;</a>",
        "<a x='&lt;&#65;&amp;' y=\"'\" z='\"'/>",
        // Line ends: CR LF and CR become LF in text; in attributes every white space character
        // becomes a blank, while a reference keeps its character.
        "<a>one\r\ntwo\rthree\nfour\r\n</a>",
        "<a x='1\r\n2\t3\n4\r5' y='&#10;&#9;&#13;'/>",
        "<a><![CDATA[<b>&amp;</b>]]>\r\n<![CDATA[]]></a>",
        "<!-- before --><?pi data?><a><!-- in - side --><?target x y?>t</a><!-- after -->\n<?end?>\n",
        "<a  x = '1'\n\ty\t=\t\"2\"  ></a  >",
        "<x:a xmlns:x='http://schemas.openxmlformats.org/spreadsheetml/2006/main' xmlns:r='urn:r'><x:b r:id='1'/></x:a>",
        "<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ] ]] >]</a>",
        "<a>\xEF\xBF\xBD</a>",
        "<a b='>'>x>y</a>",
        "<a>&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;</a>",
        "<\xC3\xA9l\xC3\xA9ment attr\xC3\xA9='1'/>",
        "<a>   </a>   ",
    };
    for (const char* c : cases) {
        const Outcome reference = expat(c);
        ASSERT_EQ(reference.error, "") << c;
        const Outcome ours = scan(c);
        EXPECT_EQ(ours.error, "") << c;
        EXPECT_EQ(ours.log, reference.log) << c;
        EXPECT_EQ(scanStreamed(c).log, reference.log) << c;
    }
}

TEST(XmlScanner, RefusesBrokenDocumentsAsExpatDoes)
{
    const char* const cases[] = {
        "",
        "   ",
        "<a>",
        "<a></b>",
        "<a><b></a></b>",
        "</a>",
        "<a/><b/>",
        "<a/>junk",
        "junk<a/>",
        "<a>&undefined;</a>",
        "<a>&amp</a>",
        "<a>& </a>",
        "<a>&#0;</a>",
        "<a>&#x1;</a>",
        "<a>&#xD800;</a>",
        "<a>&#xFFFE;</a>",
        "<a>&#x110000;</a>",
        "<a>&#;</a>",
        "<a>&#xG;</a>",
        "<a x='1' x='2'/>",
        "<a x='1'y='2'/>",
        "<a x=1/>",
        "<a x='1/>",
        "<a x='<'/>",
        "<a x/>",
        "<a>]]></a>",
        "<a>\x01</a>",
        "<a>\xC3</a>",
        "<a>\xC0\x80</a>",
        "<a>\xED\xA0\x80</a>",
        "<a>\xEF\xBF\xBE</a>",
        "<a>\xF8\x88\x80\x80\x80</a>",
        "<a>\x80</a>",
        "<a><!-- a -- b --></a>",
        "<a><!-- open</a>",
        "<a><![CDATA[open</a>",
        "<![CDATA[x]]><a/>",
        "<a><?xml version='1.0'?></a>",
        "<a/><?xml version='1.0'?>",
        "<a><!DOCTYPE a></a>",
        "<a></a",
        "<a",
        "<1a/>",
        "<a/ >",
        "<a><b/></a></a>",
    };
    for (const char* c : cases) {
        ASSERT_NE(expat(c).error, "") << "expat reads " << c;
        const Outcome ours = scan(c);
        EXPECT_NE(ours.error.find("p.xml is not well-formed XML (line "), std::string::npos) << c << ": " << ours.error;
        EXPECT_NE(scanStreamed(c).error, "") << c;
    }
    // A document type is refused before anything else is looked at.
    EXPECT_NE(scan("<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>").error.find("document type (DTD)"), std::string::npos);
    // The position of the fault is reported.
    EXPECT_NE(scan("<a>\n<b>\n</c></a>").error.find("(line 3, column 2: mismatched tag)"), std::string::npos);
}

TEST(XmlScanner, TagsWithVeryManyAttributes)
{
    // Checking for a repeated attribute must not take the square of their number.
    std::string tag = "<a";
    for (int i = 0; i < 200000; ++i)
        tag += " n" + std::to_string(i) + "='" + std::to_string(i) + "'";
    const Outcome ok = scan(tag + "/>");
    EXPECT_EQ(ok.error, "");
    EXPECT_EQ(ok.log, expat(tag + "/>").log);
    EXPECT_NE(scan(tag + " n199999='again'/>").error.find("duplicate attribute"), std::string::npos);
    EXPECT_NE(scan(tag + " n3='again'/>").error.find("duplicate attribute"), std::string::npos);
}

TEST(XmlScanner, LeavesOtherEncodingsToExpat)
{
    // UTF-16 with its byte order mark, and a declared single-byte encoding.
    const std::string utf16("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18);
    EXPECT_EQ(scan(utf16).log, "<0:a@1></a[\xC3\xA9]>");
    EXPECT_EQ(scan("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>").log, "<0:a@1></a[\xC3\xA9]>");
}

TEST(XmlScanner, TokensAcrossChunkBoundariesAndLongTokens)
{
    // Every kind of token cut at every place: the part is streamed in chunks of a few hundred
    // kilobytes, so a long document puts each kind on a boundary somewhere. Parts of several
    // megabytes are inflated ahead on a second thread: both ways are read.
    const std::string unit = "<c r='A1' s=\"&amp;x\r\ny\"><v>1&#x20AC;\r\n</v><!-- c --><?p i?><![CDATA[]]>\xC3\xA9</c>";
    for (const size_t size : {size_t(1) << 20, size_t(5) << 20}) {
        std::string body;
        while (body.size() < size)
            body += unit;
        // One text and one attribute value each longer than a chunk.
        body += "<t>" + std::string(700000, 'x') + "&amp;</t><t v='" + std::string(600000, 'y') + "'/>";
        const std::string doc = "<?xml version='1.0' encoding='UTF-8'?><root>" + body + "</root>";
        const Outcome reference = expat(doc);
        ASSERT_EQ(reference.error, "");
        const Outcome streamed = scanStreamed(doc);
        EXPECT_EQ(streamed.error, "") << size;
        EXPECT_TRUE(streamed.log == reference.log) << size;
    }
}

TEST(XmlScanner, ReadsEveryCorpusPartAsExpatDoes)
{
    CW_REQUIRE_CORPUS();
    size_t parts = 0;
    for (const QString& path : test::corpusFiles({".xlsx", ".xlsm", ".xltx", ".xltm", ".xlsb"})) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        const std::vector<unsigned char> bytes(data.begin(), data.end());
        std::unique_ptr<ZipPackage> zip;
        try {
            zip = std::make_unique<ZipPackage>(bytes);
        } catch (const ReadError&) {
            continue; // not a zip (encrypted or damaged on purpose)
        }
        for (const std::string& name : zip->partNames()) {
            const std::string key = ZipPackage::partKey(name);
            if (!key.ends_with(".xml") && !key.ends_with(".rels") && !key.ends_with(".vml"))
                continue;
            std::string text;
            try {
                text = zip->readAll(name, 256u << 20);
            } catch (const ReadError&) {
                continue;
            }
            const Outcome reference = expat(text);
            const Outcome ours = scan(text);
            ++parts;
            EXPECT_EQ(ours.error.empty(), reference.error.empty())
                << path.toStdString() << " " << name << ": " << ours.error << " / " << reference.error;
            if (reference.error.empty()) {
                EXPECT_TRUE(ours.log == reference.log) << path.toStdString() << " " << name;
            }
        }
    }
    EXPECT_GT(parts, 2000u);
}
