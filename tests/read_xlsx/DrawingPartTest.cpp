// The drawing part reader on small workbooks built in the test: pictures, shapes, groups, chart
// frames and chart sheets, and what happens to damaged or absurd drawings.
#include "convert/read/WorkbookReader.h"
#include "tests/read_xlsx/XlsxFixture.h"
#include "tests/support/ModelText.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace cw;

namespace {

// Ends with "/" so that rel() can append a relationship kind. The chart sheet test strips that
// slash to get the namespace URI itself.
const std::string kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Declares the four prefixes that the anchors use; callers append the anchors and "</xdr:wsDr>".
const std::string kDrawingOpen =
    "<xdr:wsDr xmlns:xdr='http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing'"
    " xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main'"
    " xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'"
    " xmlns:c='http://schemas.openxmlformats.org/drawingml/2006/chart'>";

std::string rel(const std::string& id, const std::string& kind, const std::string& target)
{
    return "<Relationship Id='" + id + "' Type='" + kRelNs + kind + "' Target='" + target + "'/>";
}

std::string relsPart(const std::string& body)
{
    return "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>" + body
           + "</Relationships>";
}

// A PNG header declaring width x height pixels (enough for the reader's size check).
std::string pngHeader(uint32_t width, uint32_t height)
{
    // The explicit length 16 keeps the embedded NUL bytes, which a plain C-string constructor
    // would stop at. The count is 8 signature bytes, a 4-byte chunk length and "IHDR".
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // Each dimension is written big-endian in four bytes, with width first; for example, 32
    // becomes 00 00 00 20.
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            png += static_cast<char>((v >> shift) & 0xFF);
    // The length 5 is given for the same reason: the literal holds NUL bytes.
    return png + std::string("\x08\x06\0\0\0", 5);
}

// The defaults anchor from column 1 (offset 12700), row 2 to column 4, row 9 (row offset 25400).
// An empty editAs writes no attribute, which the first test expects to mean resizing with cells.
std::string twoCell(const std::string& object, const std::string& from = "<xdr:col>1</xdr:col><xdr:colOff>12700</xdr:colOff><xdr:row>2</xdr:row><xdr:rowOff>0</xdr:rowOff>",
                    const std::string& to = "<xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>9</xdr:row><xdr:rowOff>25400</xdr:rowOff>",
                    const std::string& editAs = "")
{
    return "<xdr:twoCellAnchor" + editAs + "><xdr:from>" + from + "</xdr:from><xdr:to>" + to + "</xdr:to>" + object
           + "<xdr:clientData/></xdr:twoCellAnchor>";
}

// relId becomes the blip's r:embed. `extra` goes after the blip (for example a srcRect crop) and
// `blipBody` goes inside it (for example an extension list).
std::string picture(const std::string& name, const std::string& relId, const std::string& extra = "",
                    const std::string& blipBody = "")
{
    return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id='2' name='" + name + "' descr='A red square'/><xdr:cNvPicPr/></xdr:nvPicPr>"
           "<xdr:blipFill><a:blip r:embed='" + relId + "'>" + blipBody + "</a:blip>" + extra + "<a:stretch/></xdr:blipFill>"
           "<xdr:spPr><a:prstGeom prst='rect'/></xdr:spPr></xdr:pic>";
}

// A workbook whose one sheet has the given drawing, with its relationships and files.
std::unique_ptr<Workbook> withDrawing(const std::string& anchors, const std::string& drawingRels,
                                      const std::map<std::string, std::string>& files = {})
{
    test::XlsxParts parts;
    // The single cell A1 lets each test check that the worksheet still reads whatever happens to
    // its drawing.
    parts.sheets = {test::worksheetXml("<row r='1'><c r='A1'><v>7</v></c></row>", "", "<drawing r:id='rIdD'/>")};
    parts.parts["xl/worksheets/_rels/sheet1.xml.rels"] = relsPart(rel("rIdD", "drawing", "../drawings/drawing1.xml"));
    parts.parts["xl/drawings/drawing1.xml"] = kDrawingOpen + anchors + "</xdr:wsDr>";
    parts.parts["xl/drawings/_rels/drawing1.xml.rels"] = relsPart(drawingRels);
    // Extra files are assigned after the fixed parts, so a caller can also replace one of them.
    for (const auto& [name, content] : files)
        parts.parts[name] = content;
    // Reads the whole package, so drawings are reached the same way as in a real file: through the
    // sheet's drawing relationship.
    return readOoxmlPackage(parts.build());
}

bool hasNote(const Workbook& book, const std::string& part)
{
    // Matches any note whose text contains `part` as a substring.
    return std::any_of(book.notes.begin(), book.notes.end(),
                       [&](const Note& n) { return n.what.find(part) != std::string::npos; });
}

} // namespace

TEST(DrawingPart, ReadsPicturesWithTheirAnchorsCropAndSharedMedia)
{
    // Both pictures embed rIdP, so one image part is used twice. The second also points through an
    // SVG extension to rIdS.
    const auto book = withDrawing(
        twoCell(picture("Picture 1", "rIdP", "<a:srcRect l='10000' t='5000'/>"))
            + "<xdr:oneCellAnchor><xdr:from><xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row>"
              "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx='914400' cy='457200'/>"
            + picture("Picture 2", "rIdP", "",
                      "<a:extLst><a:ext uri='{96DAC541-7B7A-43D3-8B79-37D633B846F1}'>"
                      "<asvg:svgBlip xmlns:asvg='http://schemas.microsoft.com/office/drawing/2016/SVG/main' r:embed='rIdS'/>"
                      "</a:ext></a:extLst>")
            + "<xdr:clientData/></xdr:oneCellAnchor>",
        rel("rIdP", "image", "../media/image1.PNG") + rel("rIdS", "image", "../media/image2.svg"),
        {{"xl/media/image1.PNG", pngHeader(32, 32)}, {"xl/media/image2.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"}});
    ASSERT_EQ(book->sheets.size(), 1u);
    const auto& drawings = book->sheets[0].drawings;
    ASSERT_EQ(drawings.size(), 2u);
    const DrawingObject& p = drawings[0];
    EXPECT_EQ(p.kind, DrawingObject::Kind::Picture);
    EXPECT_EQ(p.name, "Picture 1");
    EXPECT_EQ(p.description, "A red square");
    EXPECT_EQ(p.anchor.kind, AnchorKind::TwoCell);
    // CellPoint is ordered {row, col, rowOffset, colOffset}, so the default from (col 1 offset
    // 12700, row 2 offset 0) reads {2, 1, 0, 12700}.
    EXPECT_EQ(p.anchor.from, (CellPoint{2, 1, 0, 12700}));
    EXPECT_EQ(p.anchor.to, (CellPoint{9, 4, 25400, 0}));
    EXPECT_TRUE(p.anchor.resizeWithCells);
    // Crop values are kept as written in srcRect.
    EXPECT_EQ(p.cropLeft, 10000);
    EXPECT_EQ(p.cropTop, 5000);
    EXPECT_EQ(drawings[1].anchor.kind, AnchorKind::OneCell);
    // 914400 EMU is one inch and 457200 is half an inch; they are kept as EMU.
    EXPECT_EQ(drawings[1].anchor.cx, 914400);
    EXPECT_EQ(drawings[1].anchor.cy, 457200);
    // One picture shown twice is kept once; the second showing is an SVG picture with it as its stand-in.
    ASSERT_EQ(book->media.size(), 2u);
    // The target ends in ".PNG", and the stored extension is lower case.
    EXPECT_EQ(book->media[0].extension, "png");
    EXPECT_EQ(drawings[1].media, 0u);
    EXPECT_FALSE(p.vectorMedia);
    EXPECT_EQ(drawings[1].vectorMedia, 1u);
    EXPECT_EQ(book->media[1].extension, "svg");
    EXPECT_TRUE(book->notes.empty());
}

TEST(DrawingPart, ReadsShapesWithGeometryFillLineAndText)
{
    // A hidden text box, turned by 5400000 (90 degrees at 60000 per degree) and flipped
    // horizontally. It has its own fill and line as well as style references, and a text body
    // whose bottom inset is negative.
    const std::string shape =
        "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id='3' name='Box' hidden='1'/><xdr:cNvSpPr txBox='1'/></xdr:nvSpPr>"
        "<xdr:spPr><a:xfrm rot='5400000' flipH='1'><a:off x='0' y='0'/><a:ext cx='100' cy='100'/></a:xfrm>"
        "<a:prstGeom prst='roundRect'/><a:solidFill><a:srgbClr val='FF0000'/></a:solidFill>"
        "<a:ln w='25400'><a:solidFill><a:schemeClr val='accent1'><a:lumMod val='50000'/></a:schemeClr></a:solidFill>"
        "<a:prstDash val='dash'/><a:tailEnd type='triangle'/></a:ln></xdr:spPr>"
        "<xdr:style><a:lnRef idx='2'><a:schemeClr val='accent2'/></a:lnRef><a:fillRef idx='1'><a:schemeClr val='accent3'/></a:fillRef>"
        "<a:effectRef idx='0'><a:schemeClr val='accent1'/></a:effectRef><a:fontRef idx='minor'><a:schemeClr val='lt1'/></a:fontRef></xdr:style>"
        "<xdr:txBody><a:bodyPr anchor='b' lIns='27432' tIns='0' bIns='-5'/><a:p><a:pPr algn='ctr'/><a:r><a:rPr b='1' sz='1400'><a:solidFill><a:srgbClr val='00FF00'/></a:solidFill>"
        "<a:latin typeface='Arial'/></a:rPr><a:t>Hello</a:t></a:r><a:br/><a:r><a:rPr i='1'/><a:t>world</a:t></a:r></a:p>"
        "<a:p><a:r><a:t>second</a:t></a:r></a:p></xdr:txBody></xdr:sp>";
    const std::string connector =
        "<xdr:cxnSp><xdr:nvCxnSpPr><xdr:cNvPr id='4' name='Line'/><xdr:cNvCxnSpPr/></xdr:nvCxnSpPr>"
        "<xdr:spPr><a:prstGeom prst='straightConnector1'/><a:ln><a:noFill/></a:ln></xdr:spPr></xdr:cxnSp>";
    // The connector sits in an absolute anchor with a height of 0, and the drawing needs no
    // relationships.
    const auto book = withDrawing(twoCell(shape) + "<xdr:absoluteAnchor><xdr:pos x='127000' y='254000'/><xdr:ext cx='635000' cy='0'/>"
                                      + connector + "<xdr:clientData/></xdr:absoluteAnchor>",
                                  "");
    const auto& drawings = book->sheets[0].drawings;
    ASSERT_EQ(drawings.size(), 2u);
    const DrawingObject& s = drawings[0];
    EXPECT_EQ(s.kind, DrawingObject::Kind::Shape);
    EXPECT_TRUE(s.hidden);
    EXPECT_TRUE(s.textBox);
    EXPECT_EQ(s.geometry, "roundRect");
    EXPECT_EQ(s.rotation, 5400000);
    EXPECT_TRUE(s.flipH);
    EXPECT_FALSE(s.flipV);
    EXPECT_EQ(s.fill.kind, ShapeFill::Kind::Solid);
    EXPECT_EQ(s.fill.color, Color::fromRgb(0xFF0000)); // its own fill wins over the style's
    EXPECT_EQ(s.line.width, 25400);
    EXPECT_EQ(s.line.dash, LineDash::Dash);
    EXPECT_EQ(s.line.tail, LineEnd::Triangle);
    // accent1 of the default theme (4F81BD) at half its lightness.
    EXPECT_EQ(s.line.color, Color::fromRgb(0x254061));
    EXPECT_EQ(s.textAnchor, TextAnchor::Bottom);
    // Insets it gives, the defaults for those it does not, none below nothing.
    EXPECT_EQ(s.insetLeft, 27432);
    EXPECT_EQ(s.insetTop, 0);
    // 91440 EMU, a tenth of an inch, is used where bIns-style attributes are absent, as with rIns
    // here.
    EXPECT_EQ(s.insetRight, 91440);
    EXPECT_EQ(s.insetBottom, 0);
    // Runs without a colour of their own take the style's font colour.
    EXPECT_EQ(test::shapeText(s), "center: [Arial,14pt,#00FF00,b]Hello|\n|[#FFFFFF,i]world / [#FFFFFF]second");

    const DrawingObject& line = drawings[1];
    EXPECT_TRUE(line.connector);
    // A line with noFill is kept, but marked not visible.
    EXPECT_FALSE(line.line.visible);
    EXPECT_EQ(line.anchor.kind, AnchorKind::Absolute);
    EXPECT_EQ(line.anchor.x, 127000);
    EXPECT_EQ(line.anchor.y, 254000);
    EXPECT_EQ(line.anchor.cx, 635000);
}

TEST(DrawingPart, ReadsGroupsAndDropsChartsAndObjectsItCannotShow)
{
    // Builds two member shapes, "A" and "B", which share the same cNvPr id.
    const std::string member = [] {
        std::string m;
        for (const char* name : {"A", "B"})
            m += std::string("<xdr:sp><xdr:nvSpPr><xdr:cNvPr id='5' name='") + name
                 + "'/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:xfrm><a:off x='10' y='20'/><a:ext cx='30' cy='40'/></a:xfrm>"
                   "<a:prstGeom prst='ellipse'/></xdr:spPr></xdr:sp>";
        return m;
    }();
    // The group's extent is 100 but its child extent is 200, so its children live in a space twice
    // its size.
    const std::string group = "<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id='6' name='Group'/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr>"
                              "<xdr:grpSpPr><a:xfrm><a:off x='0' y='0'/><a:ext cx='100' cy='100'/><a:chOff x='0' y='0'/>"
                              "<a:chExt cx='200' cy='200'/></a:xfrm></xdr:grpSpPr>" + member + "</xdr:grpSp>";
    // A graphic frame pointing through rIdC to a chart part that holds only an empty chartSpace.
    const std::string chart = "<xdr:graphicFrame><xdr:nvGraphicFramePr><xdr:cNvPr id='7' name='Chart 1'/><xdr:cNvGraphicFramePr/>"
                              "</xdr:nvGraphicFramePr><xdr:xfrm/><a:graphic><a:graphicData uri='http://schemas.openxmlformats.org/drawingml/2006/chart'>"
                              "<c:chart r:id='rIdC'/></a:graphicData></a:graphic></xdr:graphicFrame>";
    // Three anchors: the group, the chart frame, and a picture whose relationship id has no entry
    // in the rels.
    const auto book = withDrawing(twoCell(group) + twoCell(chart) + twoCell(picture("Gone", "rIdNowhere")),
                                  rel("rIdC", "chart", "../charts/chart1.xml"),
                                  {{"xl/charts/chart1.xml", "<c:chartSpace xmlns:c='http://schemas.openxmlformats.org/drawingml/2006/chart'/>"}});
    const auto& drawings = book->sheets[0].drawings;
    // The chart is kept only when the chart reader gives one; the picture without an image is dropped.
    const size_t charts = std::count_if(drawings.begin(), drawings.end(),
                                        [](const DrawingObject& o) { return o.kind == DrawingObject::Kind::Chart; });
    // Ties chart objects to charts actually read, so the test holds whether or not the empty
    // chartSpace yields a chart.
    EXPECT_EQ(charts, book->charts.size());
    ASSERT_GE(drawings.size(), 1u);
    const DrawingObject& g = drawings[0];
    EXPECT_EQ(g.kind, DrawingObject::Kind::Group);
    EXPECT_EQ(g.childSpace.cx, 200);
    ASSERT_EQ(g.children.size(), 2u);
    EXPECT_EQ(g.children[1].name, "B");
    EXPECT_EQ(g.children[1].geometry, "ellipse");
    // Child frames keep their own coordinates, without scaling by the group's child extent.
    EXPECT_EQ(g.children[1].frame.x, 10);
    EXPECT_EQ(g.children[1].frame.cy, 40);
    EXPECT_TRUE(hasNote(*book, "picture whose image is missing"));
    // The cells still read despite the dropped objects.
    EXPECT_EQ(book->sheets[0].cells.size(), 1u);
}

TEST(DrawingPart, BadDrawingsAreLeftOutAndTheWorkbookReads)
{
    struct Case {
        const char* what;
        std::string anchors;
        std::map<std::string, std::string> files;
        // The empty string is tested through its first character, as "if (*c.note)" shows.
        const char* note; // a part of the note expected, or "" for none
        size_t objects;
    };
    // Each case must leave the worksheet readable. Damaged XML, an oversized declared image and a
    // missing image give no objects and a note. An absurd anchor is kept but brought into range. A
    // picture outside any anchor is ignored without a note.
    const std::vector<Case> cases = {
        {"damaged XML", "<xdr:twoCellAnchor><xdr:from>", {}, "could not be read", 0},
        {"huge declared picture", twoCell(picture("P", "rIdP")), {{"xl/media/image1.png", pngHeader(100000, 100000)}},
         "too large", 0},
        {"missing media part", twoCell(picture("P", "rIdP")), {}, "image is missing", 0},
        {"absurd anchor", twoCell(picture("P", "rIdP"), "<xdr:col>99999999</xdr:col><xdr:colOff>-5</xdr:colOff><xdr:row>-3</xdr:row><xdr:rowOff>999999999999999</xdr:rowOff>"),
         {{"xl/media/image1.png", pngHeader(1, 1)}}, "", 1},
        {"object outside any anchor", picture("P", "rIdP"), {{"xl/media/image1.png", pngHeader(1, 1)}}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto book = withDrawing(c.anchors, rel("rIdP", "image", "../media/image1.png"), c.files);
        ASSERT_EQ(book->sheets.size(), 1u);
        // A1 must survive every drawing failure.
        EXPECT_EQ(book->sheets[0].cells.size(), 1u);
        EXPECT_EQ(book->sheets[0].drawings.size(), c.objects);
        if (*c.note) {
            EXPECT_TRUE(hasNote(*book, c.note));
        }
        for (const DrawingObject& o : book->sheets[0].drawings) {
            // Whatever was written in the anchor, kept objects must land inside the sheet's limits
            // with no negative offset.
            EXPECT_LT(o.anchor.from.col, kMaxColumns);
            EXPECT_LT(o.anchor.from.row, kMaxRows);
            EXPECT_GE(o.anchor.from.colOffset, 0);
        }
    }
}

TEST(DrawingPart, AChartSheetBecomesASheetInItsPlaceWithItsPage)
{
    test::XlsxParts parts;
    parts.sheets = {test::worksheetXml("<row r='1'><c r='A1'><v>1</v></c></row>"),
                    test::worksheetXml("<row r='1'><c r='A1'><v>2</v></c></row>")};
    // The workbook lists a chart sheet between the two worksheets.
    parts.parts["xl/workbook.xml"] =
        "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' xmlns:r='" + kRelNs.substr(0, kRelNs.size() - 1)
        + "'><sheets><sheet name='Sheet1' sheetId='1' r:id='rId1'/><sheet name='My Chart' sheetId='3' r:id='rIdC'/>"
          "<sheet name='Sheet2' sheetId='2' r:id='rId2'/></sheets></workbook>";
    parts.parts["xl/_rels/workbook.xml.rels"] =
        relsPart(rel("rId1", "worksheet", "worksheets/sheet1.xml") + rel("rId2", "worksheet", "worksheets/sheet2.xml")
                 + rel("rIdC", "chartsheet", "chartsheets/sheet1.xml"));
    // Its page: paper, orientation, margins, headers and footers as a worksheet's; its protection
    // guards the chart, not cells.
    parts.parts["xl/chartsheets/sheet1.xml"] =
        "<chartsheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><sheetPr/>"
        "<sheetProtection content='1' objects='1'/>"
        "<pageMargins left='0.5' right='0.5' top='1.25' bottom='1' header='0.4' footer='0.3'/>"
        "<pageSetup paperSize='9' orientation='landscape' firstPageNumber='4' useFirstPageNumber='1'/>"
        "<headerFooter><oddHeader>&amp;A</oddHeader><oddFooter>Page &amp;P</oddFooter></headerFooter>"
        "<drawing r:id='rIdD' xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'/>"
        "</chartsheet>";
    parts.parts["xl/chartsheets/_rels/sheet1.xml.rels"] = relsPart(rel("rIdD", "drawing", "../drawings/drawing1.xml"));
    // An empty drawing, so the chart sheet's page is read with no chart objects on it.
    parts.parts["xl/drawings/drawing1.xml"] = kDrawingOpen + "</xdr:wsDr>";
    const auto book = readOoxmlPackage(parts.build());
    // Sheets follow the workbook's listing order, so the chart sheet comes second.
    ASSERT_EQ(book->sheets.size(), 3u);
    EXPECT_EQ(book->sheets[0].name, "Sheet1");
    EXPECT_EQ(book->sheets[1].name, "My Chart");
    EXPECT_EQ(book->sheets[1].kind, SheetKind::ChartSheet);
    EXPECT_TRUE(book->sheets[1].cells.empty());
    const SheetPage& page = book->sheets[1].page;
    EXPECT_TRUE(page.hasSetup);
    EXPECT_EQ(page.paperSize, 9u);
    EXPECT_EQ(page.orientation, PageOrientation::Landscape);
    EXPECT_TRUE(page.useFirstPageNumber);
    EXPECT_EQ(page.firstPageNumber, 4u);
    EXPECT_DOUBLE_EQ(page.marginLeft, 0.5);
    EXPECT_DOUBLE_EQ(page.marginTop, 1.25);
    EXPECT_DOUBLE_EQ(page.marginHeader, 0.4);
    ASSERT_EQ(page.oddHeader.center.size(), 1u);
    // "&A" is a single sheet-name field, while "Page &P" makes two pieces: the text and then the
    // page field.
    EXPECT_EQ(page.oddHeader.center[0].field, PageField::SheetName);
    ASSERT_EQ(page.oddFooter.center.size(), 2u);
    EXPECT_EQ(page.oddFooter.center[1].field, PageField::Page);
    // content='1' and objects='1' still leave the page's protection off.
    EXPECT_FALSE(page.protection.on);
    // A worksheet without pageSetup keeps hasSetup false.
    EXPECT_FALSE(book->sheets[0].page.hasSetup);
    EXPECT_EQ(book->sheets[2].name, "Sheet2");
    EXPECT_EQ(book->sheets[2].kind, SheetKind::Worksheet);
}
