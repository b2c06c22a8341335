// Page setup of a worksheet: the header and footer codes every Excel format shares, and the
// .xlsx elements with their damaged and absurd values.
#include "convert/read/WorkbookReader.h"
#include "convert/read/excel/PageText.h"
#include "tests/read_xlsx/XlsxFixture.h"
#include "tests/support/ModelText.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

// A part of a header as "text" and "{field}" pieces, with the run's format where it has one.
std::string describe(const std::vector<PageTextRun>& runs)
{
    // Indexed by the PageField value with slot 0 for None, so the order must follow the enum for
    // the cast below to pick the right name.
    static const char* const kFields[] = {"", "{page}", "{pages}", "{date}", "{time}", "{path}", "{file}", "{sheet}"};
    std::string out;
    for (const PageTextRun& r : runs) {
        // Each run is prefixed by its format, and a run without any format gets no prefix, as the
        // plain expected strings show.
        out += test::runFormat(r.fontName, r.sizePt, r.color,
                               {{r.bold, "b"}, {r.italic, "i"}, {r.underline, "u"}, {r.doubleUnderline, "uu"},
                                {r.strike, "s"}, {r.superscript, "sup"}, {r.subscript, "sub"}});
        out += r.field == PageField::None ? r.text : kFields[static_cast<int>(r.field)];
    }
    return out;
}

TEST(PageText, ReadsPartsFieldsAndFormats)
{
    struct Case {
        const char* code;
        const char* left;
        const char* center;
        const char* right;
    };
    // Text before any section code goes to the center, and a repeated &L appends to the left.
    // Format codes hold within a section until changed: the font resets at "-,Regular" while 14pt
    // stays. &B and the other toggles switch off on their second use. Formats do not carry into
    // the next section. &&, a lone & and unterminated quotes behave as shown; +2, &G, &O and &H
    // produce nothing.
    const Case cases[] = {
        {"plain", "", "plain", ""},
        {"&LLeft&CMid&RRight", "Left", "Mid", "Right"},
        {"&CPage &P of &N", "", "Page {page} of {pages}", ""},
        {"&L&D &T&R&Z&F / &A", "{date} {time}", "", "{path}{file} / {sheet}"},
        {"&C&\"Arial,Bold Italic\"&14Title&\"-,Regular\" rest", "", "[Arial,14pt,b,i]Title[14pt] rest", ""},
        {"&C&KFF0000red&K01+000theme", "", "[#FF0000]redtheme", ""},
        {"&C&Bb&B&Ii&I&Uu&U&Euu&E&Ss&S&Xx&X&Yy", "", "[b]b[i]i[u]u[uu]uu[s]s[sup]x[sub]y", ""},
        {"&C&&1 &P+2 &G&O&H", "", "&1 {page} ", ""},
        {"&LA&LB", "AB", "", ""},
        {"&L&Bbold&Cplain", "[b]bold", "plain", ""},
        {"&C&999big&0zero", "", "bigzero", ""}, // sizes outside 1 to 409 points are ignored
        {"&", "", "&", ""},
        {"&C&\"unterminated", "", "", ""},
    };
    for (const Case& c : cases) {
        const PageText t = excel::parsePageText(c.code);
        EXPECT_EQ(describe(t.left), c.left) << c.code;
        EXPECT_EQ(describe(t.center), c.center) << c.code;
        EXPECT_EQ(describe(t.right), c.right) << c.code;
    }
}

TEST(PageText, CutsAHugeHeaderAtACharacter)
{
    std::string code = "&L";
    // Fills the left section with two-byte UTF-8 characters until it is 100 bytes past the cap, so
    // a cut at the byte limit could split one.
    while (code.size() < excel::kMaxPageTextBytes + 100)
        code += "\xC3\xA9"; // é
    bool clipped = false;
    // The cut is reported through the out-parameter, and the text stays in a single run.
    const PageText t = excel::parsePageText(code, &clipped);
    EXPECT_TRUE(clipped);
    ASSERT_EQ(t.left.size(), 1u);
    EXPECT_LE(t.left[0].text.size(), excel::kMaxPageTextBytes);
    EXPECT_EQ(t.left[0].text.size() % 2, 0u); // whole characters only
}

TEST(XlsxPageSetup, ReadsTheSheetsPageSetup)
{
    test::XlsxParts parts;
    parts.sheets = {test::worksheetXml(
        "<row r='1'><c r='A1'><v>1</v></c></row>", "<sheetPr><pageSetUpPr fitToPage='1'/></sheetPr>",
        "<printOptions horizontalCentered='1' verticalCentered='1' headings='1' gridLines='1'/>"
        "<pageMargins left='0.25' right='0.5' top='1.5' bottom='2' header='0.2' footer='0.1'/>"
        "<pageSetup paperSize='9' scale='55' fitToWidth='2' fitToHeight='0' orientation='landscape'"
        " pageOrder='overThenDown' firstPageNumber='3' useFirstPageNumber='1'/>"
        "<headerFooter differentOddEven='1' differentFirst='1'><oddHeader>&amp;Codd</oddHeader>"
        "<oddFooter>&amp;P</oddFooter><evenHeader>&amp;Leven</evenHeader><firstFooter>&amp;Rfirst</firstFooter>"
        "</headerFooter>"
        "<rowBreaks count='3'><brk id='30' man='1'/><brk id='10' man='1'/><brk id='20'/></rowBreaks>"
        "<colBreaks count='1'><brk id='4' man='1'/></colBreaks>")};
    // Reads the built package through the whole workbook reader, so page setup comes from the
    // sheet part's own elements.
    const auto book = readOoxmlPackage(parts.build());
    const SheetPage& p = book->sheets.at(0).page;
    EXPECT_TRUE(p.hasSetup);
    EXPECT_EQ(p.paperSize, 9u);
    EXPECT_EQ(p.orientation, PageOrientation::Landscape);
    EXPECT_EQ(p.scale, 55u);
    EXPECT_TRUE(p.fitToPages);
    EXPECT_EQ(p.fitWidth, 2u);
    EXPECT_EQ(p.fitHeight, 0u);
    // pageOrder='overThenDown' sets overThenDown, and firstPageNumber counts only together with
    // useFirstPageNumber.
    EXPECT_TRUE(p.overThenDown);
    EXPECT_TRUE(p.useFirstPageNumber);
    EXPECT_EQ(p.firstPageNumber, 3u);
    EXPECT_TRUE(p.centerHorizontally && p.centerVertically && p.printHeadings && p.printGridlines);
    EXPECT_DOUBLE_EQ(p.marginLeft, 0.25);
    EXPECT_DOUBLE_EQ(p.marginRight, 0.5);
    EXPECT_DOUBLE_EQ(p.marginTop, 1.5);
    EXPECT_DOUBLE_EQ(p.marginBottom, 2);
    EXPECT_DOUBLE_EQ(p.marginHeader, 0.2);
    EXPECT_DOUBLE_EQ(p.marginFooter, 0.1);
    EXPECT_TRUE(p.differentOddEven && p.differentFirst);
    EXPECT_EQ(p.oddHeader.center.at(0).text, "odd");
    EXPECT_EQ(p.oddFooter.center.at(0).field, PageField::Page);
    EXPECT_EQ(p.evenHeader.left.at(0).text, "even");
    EXPECT_EQ(p.firstFooter.right.at(0).text, "first");
    // Manual breaks only, in order.
    EXPECT_EQ(p.rowBreaks, (std::vector<uint32_t>{10, 30}));
    EXPECT_EQ(p.columnBreaks, (std::vector<uint32_t>{4}));
    // Values in range leave no notes.
    EXPECT_TRUE(book->notes.empty());
}

TEST(XlsxPageSetup, ClampsAbsurdValuesWithANote)
{
    test::XlsxParts parts;
    parts.sheets = {test::worksheetXml("", "",
                                       "<pageMargins left='-1' right='1e9' top='1' bottom='1' header='0.5' footer='0.5'/>"
                                       "<pageSetup scale='10000' fitToWidth='99999999'/>"
                                       "<rowBreaks><brk id='2000000' man='1'/><brk id='x' man='1'/></rowBreaks>")};
    const auto book = readOoxmlPackage(parts.build());
    const SheetPage& p = book->sheets.at(0).page;
    // A scale above 400 is clamped to 400 and fitToWidth to 32767. The negative and the huge
    // margin fall back to the default margins. Breaks whose id is out of range or not a number are
    // dropped. Only the margins and the scale add notes, two in all.
    EXPECT_EQ(p.scale, 400u);
    EXPECT_EQ(p.fitWidth, 32767u);
    EXPECT_DOUBLE_EQ(p.marginLeft, SheetPage{}.marginLeft);
    EXPECT_DOUBLE_EQ(p.marginRight, SheetPage{}.marginRight);
    EXPECT_TRUE(p.rowBreaks.empty());
    ASSERT_EQ(book->notes.size(), 2u);
    EXPECT_NE(book->notes[0].what.find("margin"), std::string::npos);
    EXPECT_NE(book->notes[1].what.find("10000%"), std::string::npos);
    // The note names the sheet by its quoted name.
    EXPECT_EQ(book->notes[1].where, "sheet \"Sheet1\"");

    parts.sheets = {test::worksheetXml("", "", "<pageSetup scale='0'/>")};
    // A scale of 0 is raised to 10 rather than kept.
    EXPECT_EQ(readOoxmlPackage(parts.build())->sheets.at(0).page.scale, 10u);
}

// Outline levels, folds and summary positions; levels past 7 are clamped with a note. Protection
// keeps a legacy password hash; a salted one cannot be kept, and the protection stays without it.
TEST(XlsxPageSetup, ReadsOutlinesAndProtection)
{
    test::XlsxParts parts;
    parts.sheets = {test::worksheetXml("<row r='2' outlineLevel='1'/><row r='3' outlineLevel='9' hidden='1'/>"
                                       "<row r='4' collapsed='1'/>",
                                       "<sheetPr><outlinePr summaryBelow='0'/></sheetPr>"
                                       "<cols><col min='2' max='3' outlineLevel='2' collapsed='1'/></cols>",
                                       "<sheetProtection password='DAA7' sheet='1' insertRows='0' selectLockedCells='1'/>"),
                    test::worksheetXml("", "",
                                       "<sheetProtection algorithmName='SHA-512' hashValue='abc=' saltValue='def=' "
                                       "spinCount='100000' sheet='1'/>")};
    parts.workbookExtra = "<workbookProtection workbookPassword='CBEB' lockStructure='1'/>";
    const auto book = readOoxmlPackage(parts.build());
    const Sheet& s = book->sheets.at(0);
    // Row 3's level 9 comes out as 7 and adds one note. Row 4 has only collapsed, so its level is
    // 0. Columns 2 and 3 share one col element.
    EXPECT_EQ(test::outlineText(s), "rows 1, 7 hidden, 0 collapsed; columns 2 collapsed");
    EXPECT_FALSE(s.page.summaryBelow);
    // summaryRight keeps its default of true because outlinePr omits it.
    EXPECT_TRUE(s.page.summaryRight);

    // The list names what stays allowed. insertRows='0' allows inserting rows, and
    // selectLockedCells='1' removes selecting locked cells. Objects and scenarios stay editable
    // when their attributes are absent.
    EXPECT_EQ(test::protectionText(s.page.protection),
              "on, hash DAA7: select unlocked, insert rows, edit objects, edit scenarios");

    // The salted hash is dropped: protection stays on, legacyHash is 0, saltedHash records that
    // there was one, and a note says so.
    const SheetProtection& salted = book->sheets.at(1).page.protection;
    EXPECT_TRUE(salted.on);
    EXPECT_EQ(salted.legacyHash, 0);
    EXPECT_TRUE(salted.saltedHash);
    EXPECT_TRUE(book->protection.structure);
    // The workbook's password attribute is read as a hexadecimal number.
    EXPECT_EQ(book->protection.legacyHash, 0xCBEB);

    // Notes follow sheet order: the outline clamp on Sheet1, then the dropped hash on Sheet2.
    ASSERT_EQ(book->notes.size(), 2u);
    EXPECT_NE(book->notes[0].what.find("7 levels"), std::string::npos) << book->notes[0].what;
    EXPECT_EQ(book->notes[0].where, "sheet \"Sheet1\"");
    EXPECT_NE(book->notes[1].what.find("without one"), std::string::npos) << book->notes[1].what;
    EXPECT_EQ(book->notes[1].where, "sheet \"Sheet2\"");
    for (const Note& n : book->notes)
        EXPECT_EQ(n.what.find("abc="), std::string::npos); // no hash is shown
}

} // namespace
} // namespace cw
