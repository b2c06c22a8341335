// The writer's drawing layer in the package: where each object's element goes (the cell under its
// top left corner, or table:shapes), its far corner, the pictures and their manifest entries.
#include "convert/ods/OdsWriter.h"
#include "tests/ods/OdsTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace cw {
namespace {

using test::BookBuilder;

std::string written(const OdsDocument& doc, std::string* manifest = nullptr, std::vector<test::ZipEntryInfo>* entries = nullptr,
                    std::string* styles = nullptr)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("d.ods")).toStdString();
    writeOds(doc, path);
    if (styles)
        *styles = test::zipEntry(path, "styles.xml");
    if (manifest)
        *manifest = test::zipEntry(path, "META-INF/manifest.xml");
    if (entries)
        *entries = test::zipEntries(path);
    return test::zipEntry(path, "content.xml");
}

DrawingObject picture(const std::string& name, DrawingAnchor anchor)
{
    DrawingObject o;
    o.kind = DrawingObject::Kind::Picture;
    o.name = name;
    o.anchor = anchor;
    return o;
}

TEST(OdsDrawings, ObjectsSitInTheirAnchorCellsOrOnTheSheet)
{
    BookBuilder b;
    b.number(0, 0, 1);
    b.number(3, 2, 2); // a value cell that also holds an object
    b.book->media.push_back({"png", {1, 2, 3}});
    DrawingAnchor twoCell;
    twoCell.from = {3, 2, 12700, 25400};
    twoCell.to = {5, 4, 0, 1270000}; // 100 pt into a 48 pt column: it stops at its edge
    auto& drawings = b.sheet().drawings;
    drawings.push_back(picture("In C4", twoCell));
    DrawingAnchor empty = twoCell;
    empty.from = {10, 7, 0, 0};
    empty.to = {12, 9, 0, 0};
    empty.resizeWithCells = false;
    drawings.push_back(picture("In H11", empty));
    drawings.push_back(picture("Loose", DrawingAnchor{AnchorKind::Absolute, {}, {}, 914400, 0, 914400, 914400}));
    DrawingObject missing = picture("No media", twoCell);
    missing.media = 7;
    drawings.push_back(missing);
    DrawingObject chart;
    chart.kind = DrawingObject::Kind::Chart; // a chart index past the book's charts: no frame
    chart.name = "Chart";
    chart.chart = 3;
    drawings.push_back(chart);

    std::string manifest;
    std::vector<test::ZipEntryInfo> entries;
    const std::string content = written(b.document("My Sheet"), &manifest, &entries);
    std::string error;
    ASSERT_TRUE(test::wellFormed(content, &error)) << error;
    const std::string rows = test::firstTableRows(content);
    // C4 holds its value and the frame, with the far corner in E6 (the offset clipped to 0.6667in).
    const size_t c4 = rows.find("office:value=\"2\"");
    ASSERT_NE(c4, std::string::npos);
    const size_t frame = rows.find("<draw:frame", c4);
    ASSERT_NE(frame, std::string::npos);
    EXPECT_LT(frame, rows.find("</table:table-cell>", c4));
    EXPECT_NE(rows.find("table:end-cell-address=\"'My Sheet'.E6\" table:end-x=\"0.6667in\" table:end-y=\"0.0000in\"", c4),
              std::string::npos);
    EXPECT_NE(rows.find("svg:x=\"0.0278in\" svg:y=\"0.0139in\"", c4), std::string::npos);
    // H11 is an empty cell written alone for its object, which keeps its size (no far corner).
    const size_t h11 = rows.find("draw:name=\"In H11\"");
    ASSERT_NE(h11, std::string::npos);
    EXPECT_EQ(rows.rfind("table:end-cell-address", h11), rows.rfind("table:end-cell-address", frame + 200));
    // The absolute one is in table:shapes, before the columns.
    const size_t shapes = content.find("<table:shapes><draw:frame");
    ASSERT_NE(shapes, std::string::npos);
    EXPECT_LT(shapes, content.find("<table:table-column"));
    EXPECT_NE(content.find("svg:x=\"1.0000in\"", shapes), std::string::npos);
    EXPECT_EQ(content.find("No media"), std::string::npos);
    EXPECT_EQ(content.find("draw:name=\"Chart\""), std::string::npos);
    // One picture file for the two pictures showing it, with its manifest entry.
    int pictures = 0;
    for (const auto& e : entries)
        pictures += e.name.rfind("Pictures/", 0) == 0 ? 1 : 0;
    EXPECT_EQ(pictures, 1);
    EXPECT_NE(manifest.find("manifest:full-path=\"Pictures/1.png\" manifest:media-type=\"image/png\""), std::string::npos);
}

TEST(OdsDrawings, ShapesCarryTheirTypeStyleAndText)
{
    BookBuilder b;
    b.number(0, 0, 1);
    DrawingObject shape;
    shape.name = "Arrow";
    shape.geometry = "rightArrow";
    shape.flipV = true;
    shape.fill = {ShapeFill::Kind::Solid, Color::fromRgb(0x112233)};
    shape.line.color = Color::fromRgb(0x445566);
    shape.line.width = 12700;
    shape.text.push_back({TextAlign::Center, {{"a < b", "Arial", 14, true, false, false, Color::fromRgb(0xFF0000)}}});
    shape.anchor.from = {1, 1, 0, 0};
    shape.anchor.to = {3, 3, 0, 0};
    b.sheet().drawings.push_back(shape);
    DrawingObject line;
    line.name = "Line";
    line.connector = true;
    line.flipH = true;
    line.anchor = shape.anchor;
    b.sheet().drawings.push_back(line);

    const std::string content = written(b.document());
    std::string error;
    ASSERT_TRUE(test::wellFormed(content, &error)) << error;
    EXPECT_NE(content.find("draw:fill=\"solid\" draw:fill-color=\"#112233\" draw:stroke=\"solid\" svg:stroke-color=\"#445566\" "
                           "svg:stroke-width=\"0.0139in\""),
              std::string::npos);
    EXPECT_NE(content.find("<draw:enhanced-geometry draw:type=\"right-arrow\" draw:mirror-vertical=\"true\"/>"),
              std::string::npos);
    EXPECT_NE(content.find("fo:text-align=\"center\""), std::string::npos);
    EXPECT_NE(content.find("fo:font-size=\"14pt\" fo:font-weight=\"bold\" fo:color=\"#ff0000\""), std::string::npos);
    EXPECT_NE(content.find(">a &lt; b</text:span>"), std::string::npos);
    // The line runs from the top right corner to the bottom left one: it is flipped.
    EXPECT_NE(content.find("svg:x1=\"1.3333in\" svg:y1=\"0.0000in\" svg:x2=\"0.0000in\" svg:y2=\"0.4167in\""),
              std::string::npos);
}

// The header of a PNG of width x height pixels, with a resolution when dpi is given.
std::vector<unsigned char> pngHeader(uint32_t width, uint32_t height, uint32_t dpi = 0)
{
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const auto be = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png += static_cast<char>((v >> shift) & 0xFF);
    };
    be(width);
    be(height);
    png += std::string("\x08\x06\0\0\0\0\0\0\0", 9); // the rest of IHDR and its CRC
    if (dpi > 0) {
        png += std::string("\0\0\0\x09pHYs", 8);
        be(static_cast<uint32_t>(dpi / 0.0254 + 0.5));
        be(static_cast<uint32_t>(dpi / 0.0254 + 0.5));
        png += std::string("\x01\0\0\0\0", 5);
    }
    png += std::string("\0\0\0\0IDAT", 8);
    return std::vector<unsigned char>(png.begin(), png.end());
}

TEST(OdsDrawings, CropDashesLineEndsAndTextPlacementReachTheStyles)
{
    BookBuilder b;
    b.number(0, 0, 1);
    b.book->media.push_back({"png", pngHeader(200, 100)});     // 2.0833 x 1.0417 in at 96 dpi
    b.book->media.push_back({"png", pngHeader(300, 300, 300)}); // 1 x 1 in
    DrawingAnchor anchor;
    anchor.to = {4, 4, 0, 0};
    DrawingObject cropped = picture("Cropped", anchor);
    cropped.cropLeft = 10000;
    cropped.cropTop = 20000;
    cropped.cropRight = 0;
    cropped.cropBottom = 50000;
    b.sheet().drawings.push_back(cropped);
    DrawingObject fine = picture("High resolution", anchor);
    fine.media = 1;
    fine.cropRight = 25000;
    b.sheet().drawings.push_back(fine);
    b.book->media.push_back({"svg", {'<', 's', 'v', 'g', '/', '>'}});
    fine.vectorMedia = 2;
    b.sheet().drawings.back() = fine;
    DrawingObject whole = picture("Cropped away", anchor);
    whole.cropLeft = whole.cropRight = 60000; // nothing would show: shown whole
    b.sheet().drawings.push_back(whole);

    DrawingObject line;
    line.name = "Arrow";
    line.connector = true;
    line.line.color = Color::fromRgb(0);
    line.line.width = 25400; // 2 pt: ends of 6 pt
    line.line.dash = LineDash::DashDot;
    line.line.head = LineEnd::Oval;
    line.line.tail = LineEnd::Stealth;
    line.anchor = anchor;
    b.sheet().drawings.push_back(line);
    DrawingObject box;
    box.name = "Box";
    box.textBox = true;
    box.textAnchor = TextAnchor::Bottom;
    box.insetLeft = 0;
    box.insetTop = 914400;
    box.anchor = anchor;
    b.sheet().drawings.push_back(box);

    std::string styles;
    const std::string content = written(b.document(), nullptr, nullptr, &styles);
    std::string error;
    ASSERT_TRUE(test::wellFormed(content, &error)) << error;
    ASSERT_TRUE(test::wellFormed(styles, &error)) << error;
    EXPECT_NE(content.find("fo:clip=\"rect(0.2083in, 0.0000in, 0.5208in, 0.2083in)\""), std::string::npos);
    EXPECT_NE(content.find("fo:clip=\"rect(0.0000in, 0.2500in, 0.0000in, 0.0000in)\""), std::string::npos);
    EXPECT_EQ(content.find("fo:clip", content.find("fo:clip", content.find("fo:clip") + 1) + 1), std::string::npos);
    EXPECT_NE(content.find("draw:stroke=\"dash\" svg:stroke-color=\"#000000\" svg:stroke-width=\"0.0278in\" "
                           "draw:stroke-dash=\"cw_dash_dot\" draw:marker-start=\"cwOval\" draw:marker-start-width=\"0.0833in\" "
                           "draw:marker-end=\"cwStealth\" draw:marker-end-width=\"0.0833in\""),
              std::string::npos);
    EXPECT_NE(content.find("draw:textarea-vertical-align=\"bottom\" draw:auto-grow-height=\"false\" fo:padding-top=\"1.0000in\" "
                           "fo:padding-bottom=\"0.0500in\" fo:padding-left=\"0.0000in\" fo:padding-right=\"0.1000in\""),
              std::string::npos);
    // An SVG picture's frame holds the SVG first, then its stand-in.
    const size_t svg = content.find("<draw:image xlink:href=\"Pictures/3.svg\"");
    ASSERT_NE(svg, std::string::npos);
    EXPECT_EQ(content.find("<draw:image xlink:href=\"Pictures/2.png\"", svg), content.find("<draw:image", svg + 1));
    // The names the graphic styles use are defined in office:styles.
    const size_t common = styles.find("<office:styles>");
    ASSERT_NE(common, std::string::npos);
    for (const char* name : {"cw_dash_dot", "cwOval", "cwStealth"}) {
        const size_t at = styles.find(std::string("draw:name=\"") + name + "\"");
        EXPECT_GT(at, common) << name;
        EXPECT_LT(at, styles.find("</office:styles>")) << name;
    }
}

} // namespace
} // namespace cw
