// The package layer: zip parts, names, relationships, limits and the streaming XML reader.
#include "convert/read/WorkbookReader.h"
#include "convert/read/package/OpcPackage.h"
#include "convert/read/package/XmlStream.h"
#include "tests/read_xlsx/XlsxFixture.h"

#include <gtest/gtest.h>

using namespace cw;

namespace {

// Records every reported element as "ns:local" (ns as a number), with the text asked for.
class Recorder final : public xml::Handler {
public:
    // Events in document order; a text event directly follows its element's start only when that
    // element asked for text and got some, because endElement adds nothing for empty text.
    std::vector<std::string> events;
    xml::Want startElement(const xml::StartTag& tag) override
    {
        // Depth counts from 1 at the root element, as the expected events in the namespace test
        // show.
        std::string e = std::to_string(static_cast<int>(tag.ns)) + ":" + std::string(tag.local) + "@"
                        + std::to_string(tag.depth);
        for (const auto& a : tag.attributes())
            e += " " + std::to_string(static_cast<int>(a.ns)) + ":" + std::string(a.local) + "=" + std::string(a.value);
        events.push_back(e);
        // One recorder exercises all three answers. Elements named t ask for their text, elements
        // named skip ask the parser to drop their subtree, and all others ask for children.
        return tag.local == "t" ? xml::Want::Text : tag.local == "skip" ? xml::Want::Skip : xml::Want::Children;
    }
    void endElement(const xml::EndTag& tag) override
    {
        if (!tag.text.empty())
            events.push_back("text " + std::string(tag.text));
    }
};

// Reads a whole part through its stream in 4 KiB pieces until read returns 0. open throws
// ReadError for a missing part, and errors from inflating surface from the read loop, as the
// damage tests expect.
std::string readPart(ZipPackage& zip, const std::string& name)
{
    auto stream = zip.open(name);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = stream->read(buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    return out;
}

} // namespace

TEST(ZipPackage, FindsPartsWhateverTheirCaseSlashesOrSeparators)
{
    // The stored names use backslashes and a different case from the names asked for, so lookup
    // must fold case and separators on both sides. It must also drop a leading slash, and the
    // bracketed content-types name follows the same rule.
    const auto bytes = test::makeZip({{"XL\\Worksheets\\Sheet1.xml", "one"}, {"[content_types].xml", "two"}});
    ZipPackage zip(bytes);
    for (const char* name : {"xl/worksheets/sheet1.xml", "/XL/worksheets/SHEET1.xml", "xl\\worksheets\\sheet1.xml"})
        EXPECT_EQ(readPart(zip, name), "one") << name;
    EXPECT_EQ(readPart(zip, "[Content_Types].xml"), "two");
    // A missing part makes contains return false but makes open throw, so callers that may meet
    // optional parts should ask contains first.
    EXPECT_FALSE(zip.contains("xl/worksheets/sheet2.xml"));
    EXPECT_THROW(zip.open("xl/worksheets/sheet2.xml"), ReadError);
}

TEST(OpcPackage, ResolvesRelativeAndAbsoluteTargets)
{
    struct Case {
        const char* source;
        const char* target;
        const char* expected;
    };
    // Targets resolve against the source part's folder, and a leading slash starts at the root.
    // Dot segments fold away, and .. stops at the root: four levels up from xl/worksheets still
    // gives x.xml. An empty source means the root, backslashes become slashes, and a fragment
    // after # is cut off.
    const Case cases[] = {
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "./styles.xml", "xl/styles.xml"},
        {"xl/worksheets/sheet1.xml", "../comments1.xml", "xl/comments1.xml"},
        {"xl/worksheets/sheet1.xml", "../../../../x.xml", "x.xml"},
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"xl/workbook.xml", "worksheets\\sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "sheet.xml#fragment", "xl/sheet.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpcPackage::resolveTarget(c.source, c.target), c.expected) << c.source << " + " << c.target;
}

TEST(OpcPackage, ReadsContentTypesAndRelationships)
{
    const auto bytes = test::makeZip({
        {"[Content_Types].xml",
         "<Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'>"
         "<Default Extension='XML' ContentType='application/xml'/>"
         "<Override PartName='/xl/Workbook.xml' ContentType='main'/></Types>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
         "<Relationship Id='rId1' Type='http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet' "
         "Target='/xl/sheet%201.xml'/>"
         "<Relationship Id='rId2' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink' "
         "Target='https://example.com/' TargetMode='External'/></Relationships>"},
        {"xl/workbook.xml", "<w/>"},
        {"xl/sheet 1.xml", "<s/>"},
        {"xl/other.bin", ""},
    });
    OpcPackage package(bytes);
    // An Override, looked up by part name, wins over the Default by extension. Both compare
    // without case: the Override names Workbook.xml and the Default names XML.
    EXPECT_EQ(package.contentType("xl/workbook.xml"), "main");
    // styles.xml is absent from the zip yet still gets the Default type, so the lookup goes by
    // name alone; a part matching neither rule, like other.bin, gets an empty string.
    EXPECT_EQ(package.contentType("xl/styles.xml"), "application/xml");
    EXPECT_EQ(package.contentType("xl/other.bin"), "");
    // The relationships come from xl/_rels/workbook.xml.rels. The strict-namespace Type still maps
    // to the kind worksheet, and %20 in the target is decoded to a space when the target is
    // resolved to a part name.
    const Relationships rels = package.relationships("xl/workbook.xml");
    ASSERT_NE(rels.firstOfKind("worksheet"), nullptr);
    EXPECT_EQ(rels.firstOfKind("worksheet")->part, "xl/sheet 1.xml");
    const Relationship* link = rels.byId("rId2");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->external);
    // An external target is kept as written rather than resolved against the source part.
    EXPECT_EQ(link->target, "https://example.com/");
    // A part without a .rels file gives an empty set, not an error.
    EXPECT_TRUE(package.relationships("xl/sheet 1.xml").empty());
}

TEST(XmlStream, ResolvesAnyPrefixStrictNamespacesAndCompatibilityWrappers)
{
    // Prefixes are arbitrary and mapped by URI. The strict spreadsheet URI here and the
    // transitional one on v both give Ns::Spreadsheet, an unknown URI gives Ns::Unknown, and an
    // unprefixed attribute gets namespace 0.
    const std::string text =
        "<x:worksheet xmlns:x='http://purl.oclc.org/ooxml/spreadsheetml/main' "
        "xmlns:rel='http://schemas.openxmlformats.org/officeDocument/2006/relationships' "
        "xmlns:mc='http://schemas.openxmlformats.org/markup-compatibility/2006'>"
        "<x:c rel:id='rId1' r='A1'><x:t xml:space='preserve'> a &amp; b </x:t></x:c>"
        "<mc:AlternateContent><mc:Choice Requires='x14'><x:new/></mc:Choice>"
        "<mc:Fallback><x:old/></mc:Fallback></mc:AlternateContent>"
        "<v xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>1</v>"
        "<x:skip><x:inner/></x:skip><other xmlns='urn:unknown'/></x:worksheet>";
    Recorder recorder;
    xml::parseText(text, "test.xml", recorder);
    const auto sheet = std::to_string(static_cast<int>(xml::Ns::Spreadsheet));
    const auto rels = std::to_string(static_cast<int>(xml::Ns::OfficeRels));
    const auto xmlNs = std::to_string(static_cast<int>(xml::Ns::Xml));
    const auto unknown = std::to_string(static_cast<int>(xml::Ns::Unknown));
    // The AlternateContent, Choice and Fallback elements give no events of their own, and x:new in
    // the Choice is never reported. x:inner never appears because the recorder answered Skip for
    // its parent. The text keeps its surrounding spaces and has &amp; decoded.
    const std::vector<std::string> expected = {
        sheet + ":worksheet@1",
        sheet + ":c@2 " + rels + ":id=rId1 0:r=A1",
        sheet + ":t@3 " + xmlNs + ":space=preserve",
        "text  a & b ",
        sheet + ":old@2", // the fallback, at the depth of its wrapper
        sheet + ":v@2",
        sheet + ":skip@2",
        unknown + ":other@2",
    };
    EXPECT_EQ(recorder.events, expected);
}

TEST(XmlStream, RefusesDocumentTypesAndReportsBrokenXml)
{
    struct Case {
        const char* xml;
        const char* message;
    };
    // Any DOCTYPE is refused, whether it declares entities internally or names an external
    // identifier. Other failures are reported as not well-formed, and for a mismatched tag the
    // message carries the line.
    const Case cases[] = {
        {"<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol 'lol'><!ENTITY lol2 '&lol;&lol;&lol;'>]><a>&lol2;</a>",
         "document type (DTD)"},
        {"<!DOCTYPE a SYSTEM 'file:///etc/passwd'><a/>", "document type (DTD)"},
        {"<a><b></a>", "not well-formed XML (line 1"},
        {"<a>", "not well-formed XML"},
        {"", "not well-formed XML"},
        {"<a>&undefined;</a>", "not well-formed XML"},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        try {
            // Every case must throw. The message must hold both the expected phrase and the part
            // name, and part() must return that name.
            xml::parseText(c.xml, "xl/part.xml", recorder);
            ADD_FAILURE() << c.xml << " was accepted";
        } catch (const ReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("xl/part.xml"), std::string::npos) << e.what();
            EXPECT_EQ(e.part(), "xl/part.xml");
            // The first letter of the expected message selects the reason: a document type is
            // Unsupported, every other failure is Damaged.
            EXPECT_EQ(e.reason(), c.message[0] == 'd' ? FailureReason::Unsupported : FailureReason::Damaged);
        }
    }
}

TEST(XmlStream, ReadsWindows1252)
{
    Recorder recorder;
    // The declared encoding is honoured: both non-ASCII windows-1252 bytes must come out as their
    // UTF-8 sequences in the text event.
    xml::parseText("<?xml version='1.0' encoding='windows-1252'?><t>\x80 \xE9</t>", "p.xml", recorder);
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[1], "text \xE2\x82\xAC \xC3\xA9");
}

TEST(XmlStream, LargePartsGiveTheSameEventsAndErrorsAsSmallOnes)
{
    // Parts past a few MiB are inflated ahead on a second thread and read in chunks: the handler must
    // not see a difference.
    std::string body;
    // Builds at least 6 MiB of cells. Every thousandth cell, from the first, adds a skipped
    // subtree and an AlternateContent, so those paths recur all through the large part.
    for (int i = 0; body.size() < (6u << 20); ++i) {
        body += "<x:c r='A" + std::to_string(i) + "' s='1'><x:t>" + std::to_string(i) + " &amp; \xC3\xA9</x:t></x:c>";
        if (i % 1000 == 0)
            body += "<x:skip><x:c/></x:skip><mc:AlternateContent><mc:Choice/><mc:Fallback><x:f/></mc:Fallback>"
                    "</mc:AlternateContent>\n";
    }
    const std::string open = "<x:worksheet xmlns:x='http://purl.oclc.org/ooxml/spreadsheetml/main' "
                             "xmlns:mc='http://schemas.openxmlformats.org/markup-compatibility/2006'>";
    struct Case {
        const char* name;
        std::string xml;
        const char* error; // nullptr: parses
    };
    // Each case is parsed twice, once as a whole string and once as a streamed part from a zip.
    // The two runs must agree on every event and on the exact error text, including the line of a
    // late error.
    const Case cases[] = {
        {"well-formed", open + body + "</x:worksheet>", nullptr},
        {"broken at the end", open + body + "<x:c></x:worksheet>", "not well-formed XML (line"},
        {"cut short", open + body, "not well-formed XML"},
        {"document type", "<!DOCTYPE a [<!ENTITY e 'x'>]>" + open + body + "</x:worksheet>", "document type (DTD)"},
    };
    for (const Case& c : cases) {
        Recorder direct;
        std::string directError;
        try {
            xml::parseText(c.xml, "xl/worksheets/sheet1.xml", direct);
        } catch (const ReadError& e) {
            directError = e.what();
        }
        const auto bytes = test::makeZip({{"xl/worksheets/sheet1.xml", c.xml}});
        ZipPackage zip(bytes);
        auto stream = zip.open("xl/worksheets/sheet1.xml");
        // Guards the premise: the part's declared size from the zip directory must be at least 4
        // MiB, so the streamed run takes the large-part path.
        ASSERT_GE(stream->declaredSize(), 4u << 20);
        Recorder streamed;
        std::string streamedError;
        try {
            xml::parsePart(*stream, streamed);
        } catch (const ReadError& e) {
            streamedError = e.what();
        }
        EXPECT_EQ(streamed.events, direct.events) << c.name;
        EXPECT_EQ(streamedError, directError) << c.name;
        if (c.error)
            EXPECT_NE(streamedError.find(c.error), std::string::npos) << c.name << ": " << streamedError;
        else
            EXPECT_EQ(streamedError, "") << c.name;
    }

    // A handler that gives up half-way stops the parse with its own error.
    struct Quitter final : xml::Handler {
        int seen = 0;
        xml::Want startElement(const xml::StartTag&) override
        {
            // The handler's ReadError must reach the caller unchanged, with its own detail. seen
            // must end at exactly 50000, so no element is started after the throw.
            if (++seen == 50000)
                throw ReadError(FailureReason::TooLarge, "enough");
            return xml::Want::Children;
        }
        void endElement(const xml::EndTag&) override {}
    } quitter;
    const auto bytes = test::makeZip({{"big.xml", open + body + "</x:worksheet>"}});
    ZipPackage zip(bytes);
    auto stream = zip.open("big.xml");
    try {
        xml::parsePart(*stream, quitter);
        ADD_FAILURE() << "the handler's error was lost";
    } catch (const ReadError& e) {
        EXPECT_EQ(e.detail(), "enough");
    }
    EXPECT_EQ(quitter.seen, 50000);
}

TEST(ZipPackage, RefusesPartsThatInflatePastTheLimits)
{
    const std::string zeros(8 << 20, '0'); // 8 MiB that deflate to a few KiB
    const auto bytes = test::makeZip({{"a.xml", zeros}, {"b.xml", zeros}, {"small.xml", "ok"}});
    {
        // The part limit: max(floor, ratio x compressed); the directory's declared size is checked first.
        InflateLimits limits;
        // With a 1 MiB floor and a ratio of 10 over a few KiB compressed, the part limit is max(1
        // MiB, about 10 × a few KiB) = 1 MiB. a.xml is refused at open, and the message reports
        // its 8 MiB against that limit.
        limits.partFloor = 1 << 20;
        limits.partRatio = 10;
        ZipPackage zip(bytes, limits);
        // small.xml still reads under the same limits, so the refusal is per part, not of the
        // whole package.
        EXPECT_EQ(readPart(zip, "small.xml"), "ok");
        try {
            zip.open("a.xml");
            ADD_FAILURE() << "a zip bomb was opened";
        } catch (const ReadError& e) {
            EXPECT_NE(std::string(e.what()).find("would inflate to 8 MiB, more than the limit of 1 MiB"),
                      std::string::npos)
                << e.what();
        }
    }
    {
        // The package limit: all parts together.
        InflateLimits limits;
        // A 12 MiB budget with a ratio of 1: a.xml's 8 MiB fits, but b.xml's 8 more would bring
        // the total to 16 MiB, so reading b.xml fails.
        limits.packageFloor = 12 << 20;
        limits.packageRatio = 1;
        ZipPackage zip(bytes, limits);
        EXPECT_EQ(readPart(zip, "a.xml").size(), zeros.size());
        try {
            readPart(zip, "b.xml");
            ADD_FAILURE() << "the package budget was not enforced";
        } catch (const ReadError& e) {
            EXPECT_NE(std::string(e.what()).find("more than 12 MiB together"), std::string::npos) << e.what();
        }
    }
    // The defaults are far above any real workbook.
    EXPECT_EQ(InflateLimits().partFloor, uint64_t(1) << 30);
    EXPECT_EQ(InflateLimits().partRatio, 200u);
}

TEST(ZipPackage, DamagedZipsFailWithAReason)
{
    const auto good = test::makeZip({{"a.xml", std::string(100000, 'x')}, {"b.xml", "b"}});
    struct Case {
        std::vector<unsigned char> bytes;
        const char* message;
    };
    // Cutting the zip in half loses the central directory at its end. The garbage has a
    // local-header signature and nothing after it. Both fail in the constructor with a message
    // containing truncated.
    std::vector<unsigned char> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<unsigned char> garbage = {'P', 'K', 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<unsigned char> corrupt = good;
    corrupt[60] ^= 0xFF; // inside a.xml's deflated data
    const Case cases[] = {
        {truncated, "truncated"},
        {garbage, "truncated"},
    };
    for (const Case& c : cases) {
        try {
            ZipPackage zip(c.bytes);
            ADD_FAILURE() << "a damaged zip was opened";
        } catch (const ReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // The flipped byte lies in the deflated data, so the package still opens and the damage shows
    // only when a.xml is read.
    ZipPackage zip(corrupt);
    EXPECT_THROW(readPart(zip, "a.xml"), ReadError);

    // A large part is inflated ahead on a second thread: its damage still reaches the reader.
    std::string big;
    for (int i = 0; big.size() < (6u << 20); ++i)
        big += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 7) + "</v></c>";
    auto bigZip = test::makeZip({{"big.xml", big}});
    bigZip[37 + bigZip.size() / 2] ^= 0x55; // inside the deflated data
    ZipPackage damaged(bigZip);
    EXPECT_THROW(readPart(damaged, "big.xml"), ReadError);

    // A directory that records fewer bytes than a part holds: the XML reader stops at the excess,
    // within its first buffer or later.
    for (const size_t recorded : {size_t(100), size_t(5000), size_t(200000)}) {
        // Over 300000 bytes of XML, more than each recorded size, so every case records fewer
        // bytes than the part holds.
        std::string doc = "<r>";
        while (doc.size() < 300000)
            doc += "<t>some text</t>";
        doc += "</r>";
        auto lying = test::makeZip({{"doc.xml", doc}});
        auto put32 = [&lying](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                lying[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
        };
        // In the ZIP layout the uncompressed size sits at offset 22 of the local header, which
        // starts this file, and at offset 24 of each central directory header, found by its PK 1 2
        // signature. Both are rewritten so that the two records agree.
        put32(22, static_cast<uint32_t>(recorded)); // the local header
        for (size_t at = 0; at + 4 <= lying.size(); ++at) {
            if (lying[at] == 'P' && lying[at + 1] == 'K' && lying[at + 2] == 1 && lying[at + 3] == 2)
                put32(at + 24, static_cast<uint32_t>(recorded)); // the central directory
        }
        // The package and the part still open, so the excess is caught only while the XML is
        // parsed, with a message containing holds more than the.
        ZipPackage zip(lying);
        auto stream = zip.open("doc.xml");
        Recorder events;
        try {
            xml::parsePart(*stream, events);
            ADD_FAILURE() << "a part longer than its record was read whole";
        } catch (const ReadError& e) {
            EXPECT_NE(std::string(e.what()).find("holds more than the"), std::string::npos) << e.what();
        }
    }
}
