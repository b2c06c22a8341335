// Drawings and notes of legacy workbooks beyond the shape tree: BIFF5 pictures (an object record
// and its image data), the formatted runs of notes, turned shapes and links, read alike from a
// workbook and from LibreOffice's .xls of it.
#include "convert/read/WorkbookReader.h"
#include "convert/read/xls/XlsReader.h"
#include "tests/support/DataFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace cw;

namespace {

using Bytes = std::vector<uint8_t>;

void put(Bytes& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A BIFF5 workbook stream with one sheet "Data": a number in A1, then what sheet adds.
Bytes biff5Workbook(const std::function<void(Bytes&, std::function<void(uint16_t, const Bytes&)>)>& sheet)
{
    Bytes s;
    const auto rec = [&](uint16_t type, const Bytes& data) {
        put(s, type, 2);
        put(s, static_cast<uint32_t>(data.size()), 2);
        s.insert(s.end(), data.begin(), data.end());
    };
    const auto bof = [](uint16_t type) {
        Bytes b;
        put(b, 0x0500, 2);
        put(b, type, 2);
        put(b, 0, 4);
        return b;
    };
    rec(0x0809, bof(0x0005));
    const size_t boundSheet = s.size() + 4;
    rec(0x0085, {0, 0, 0, 0, 0, 0, 4, 'D', 'a', 't', 'a'});
    rec(0x000A, {});
    const auto offset = static_cast<uint32_t>(s.size());
    for (int i = 0; i < 4; ++i)
        s[boundSheet + i] = static_cast<uint8_t>(offset >> (8 * i));
    rec(0x0809, bof(0x0010));
    Bytes number = {0, 0, 0, 0, 0, 0};
    put(number, 0, 4);
    put(number, 0x40450000, 4); // 42
    rec(0x0203, number);
    sheet(s, rec);
    rec(0x000A, {});
    return s;
}

// The object record of a BIFF5 picture (type 8; another type for other objects) from column 1
// row 2 to half way into column 3 row 5, whose image data is in format.
Bytes pictureObject(uint16_t type, uint16_t format, const std::string& name)
{
    Bytes o;
    put(o, 1, 4);
    put(o, type, 2);
    put(o, 7, 2);
    put(o, 0x0614, 2);
    for (uint16_t v : {1, 0, 2, 0, 3, 512, 5, 128})
        put(o, v, 2);
    o.resize(o.size() + 18, 0);
    put(o, format, 2);
    o.resize(o.size() + 14, 0);
    o.push_back(static_cast<uint8_t>(name.size()));
    o.insert(o.end(), name.begin(), name.end());
    return o;
}

// Image data: format 9 is a bitmap with the short header (width, height in 16 bits).
Bytes imageData(uint16_t format, const Bytes& data, uint32_t claimed = 0)
{
    Bytes d;
    put(d, format, 2);
    put(d, 1, 2);
    put(d, claimed ? claimed : static_cast<uint32_t>(data.size()), 4);
    d.insert(d.end(), data.begin(), data.end());
    return d;
}

Bytes coreBitmap(uint16_t width, uint16_t height, uint16_t bits, const Bytes& palette, const Bytes& pixels)
{
    Bytes b;
    put(b, 12, 4);
    put(b, width, 2);
    put(b, height, 2);
    put(b, 1, 2);
    put(b, bits, 2);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

uint32_t le32(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

} // namespace

TEST(XlsLegacyDrawing, Biff5PicturesBecomeBitmapsAtTheirCells)
{
    // Two pixels of 24 bits (rows padded to four bytes), and one 1-bit pixel with its palette.
    const Bytes wide = coreBitmap(2, 1, 24, {}, {0, 0, 255, 0, 255, 0, 0, 0});
    const Bytes mono = coreBitmap(1, 1, 1, {0, 0, 0, 255, 255, 255}, {0x80, 0, 0, 0});
    struct Case {
        const char* what;
        Bytes object, image;
        const char* note; // "" when the picture is kept
    };
    const Case cases[] = {
        {"a bitmap of 24 bits", pictureObject(8, 9, "Logo"), imageData(9, wide), ""},
        {"a bitmap with a palette", pictureObject(8, 9, ""), imageData(9, mono), ""},
        {"a metafile", pictureObject(8, 2, "Meta"), imageData(2, Bytes(40, 1)), "metafile"},
        {"a bitmap whose header is no bitmap's", pictureObject(8, 9, "Bad"), imageData(9, Bytes(30, 0xEE)), "could not be read"},
        {"a palette cut short", pictureObject(8, 9, "Short"), imageData(9, coreBitmap(1, 1, 8, Bytes(9, 1), {})),
         "could not be read"},
        {"image data longer than it says", pictureObject(8, 9, "Liar"), imageData(9, wide, 0xFFFFFFF0), ""},
        {"a picture without its image", pictureObject(8, 9, "Lost"), {}, "image is missing"},
        {"a rectangle", pictureObject(2, 0, ""), {}, "other than a picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<Workbook> book = xls::readBiffStream(biff5Workbook([&](Bytes&, auto rec) {
            rec(0x005D, c.object);
            if (!c.image.empty())
                rec(0x007F, c.image);
        }));
        ASSERT_EQ(book->sheets.size(), 1u);
        const Sheet& sheet = book->sheets[0];
        EXPECT_EQ(sheet.cells.size(), 1u);
        if (*c.note) {
            EXPECT_TRUE(sheet.drawings.empty());
            EXPECT_TRUE(std::any_of(book->notes.begin(), book->notes.end(),
                                    [&](const Note& n) { return n.what.find(c.note) != std::string::npos; }))
                << (book->notes.empty() ? "no note" : book->notes[0].what);
            continue;
        }
        ASSERT_EQ(sheet.drawings.size(), 1u);
        const DrawingObject& o = sheet.drawings[0];
        EXPECT_EQ(o.kind, DrawingObject::Kind::Picture);
        EXPECT_EQ(o.anchor.from.col, 1u);
        EXPECT_EQ(o.anchor.from.row, 2u);
        EXPECT_EQ(o.anchor.to.col, 3u);
        EXPECT_EQ(o.anchor.to.row, 5u);
        EXPECT_NEAR(static_cast<double>(o.anchor.to.colOffset), sheet.defaultColWidthPt * kEmuPerPoint / 2, kEmuPerPoint);
        EXPECT_NEAR(static_cast<double>(o.anchor.to.rowOffset), sheet.defaultRowHeightPt * kEmuPerPoint / 2, kEmuPerPoint);
        ASSERT_LT(o.media, book->media.size());
        const std::vector<unsigned char>& bmp = book->media[o.media].bytes;
        EXPECT_EQ(book->media[o.media].extension, "bmp");
        // A file header, the information header every reader knows, palette entries of four bytes.
        ASSERT_GE(bmp.size(), 54u);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(le32(bmp, 14), 40u);
        if (o.name == "Picture 7") { // the bitmap with a palette
            EXPECT_EQ(le32(bmp, 10), 54u + 8u);
            EXPECT_EQ(bmp[54 + 4 + 0], 255); // the second entry, white
            EXPECT_EQ(bmp[54 + 4 + 3], 0);
            EXPECT_EQ(bmp.size(), 54u + 8u + 4u);
        } else {
            EXPECT_EQ(le32(bmp, 18), 2u);
            EXPECT_EQ(le32(bmp, 10), 54u);
            EXPECT_EQ(bmp.size(), 54u + 8u);
        }
    }
}

// The sheet "More" of the fixture read from the workbook and from LibreOffice's .xls of it.
TEST(XlsLegacyDrawing, NotesTurnedShapesAndLinksReadAsLibreOfficeReadsThem)
{
    const std::shared_ptr<Workbook> xlsx = readWorkbook(test::testDataPath("xlsdraw/drawing.xlsx"));
    const std::shared_ptr<Workbook> xls = readWorkbook(test::testDataPath("xlsdraw/drawing.xls"));
    for (const Workbook* book : {xlsx.get(), xls.get()}) {
        const bool legacy = book == xls.get();
        SCOPED_TRACE(legacy ? "xls" : "xlsx");
        ASSERT_EQ(book->sheets.size(), 2u);
        const Sheet& sheet = book->sheets[1];
        // The note's runs: the author's name in bold (LibreOffice's .xls drops that), the rest in
        // italics.
        ASSERT_EQ(sheet.comments.size(), 1u);
        const Comment& note = sheet.comments[0];
        EXPECT_EQ(note.text, "Ann:\nplain words");
        ASSERT_EQ(note.runs.size(), 2u);
        EXPECT_EQ(note.runs[0].text + note.runs[1].text, note.text);
        EXPECT_TRUE(note.runs[1].text.ends_with("plain words"));
        ASSERT_TRUE(note.runs[0].hasFont && note.runs[1].hasFont);
        ASSERT_LT(std::max(note.runs[0].font, note.runs[1].font), book->styles.fonts.size());
        EXPECT_EQ(book->styles.fonts[note.runs[0].font].bold, !legacy);
        EXPECT_FALSE(book->styles.fonts[note.runs[0].font].italic);
        EXPECT_TRUE(book->styles.fonts[note.runs[1].font].italic);
        EXPECT_EQ(book->styles.fonts[note.runs[1].font].name, "Tahoma");
        // The arrow's own box from the box kept for it, placed where LibreOffice places it. The
        // workbook keeps column D, rows 2 to 13: the arrow is as wide as that is tall, about the
        // same centre. LibreOffice's .xls keeps the arrow's own box where the quarter-turned one
        // belongs, which LibreOffice reads back as a tall arrow, its centre half a column further.
        ASSERT_EQ(sheet.drawings.size(), 1u);
        const DrawingAnchor& a = sheet.drawings[0].anchor;
        const double colW = sheet.defaultColWidthPt, rowH = sheet.defaultRowHeightPt;
        const auto x = [&](const CellPoint& p) { return p.col * colW + static_cast<double>(p.colOffset) / kEmuPerPoint; };
        const auto y = [&](const CellPoint& p) { return p.row * rowH + static_cast<double>(p.rowOffset) / kEmuPerPoint; };
        const double width = legacy ? 52.7 : 12 * rowH, height = legacy ? 145.7 : colW;
        EXPECT_NEAR(x(a.to) - x(a.from), width, 1.5);
        EXPECT_NEAR(y(a.to) - y(a.from), height, 1.5);
        EXPECT_NEAR((x(a.from) + x(a.to)) / 2, legacy ? 214.9 : 3.5 * colW, 1.5);
        EXPECT_NEAR((y(a.from) + y(a.to)) / 2, legacy ? 89.5 : 7 * rowH, 1.5);
        ASSERT_EQ(sheet.hyperlinks.size(), 1u);
        EXPECT_EQ(sheet.hyperlinks[0].target, "https://example.com/");
        EXPECT_EQ(sheet.hyperlinks[0].range.firstRow, 0u);
    }
}
