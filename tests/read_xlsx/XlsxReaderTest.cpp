// The OOXML workbook reader on small workbooks built in the test: each shows one behaviour.
#include "convert/model/NumberFormat.h"
#include "convert/read/WorkbookReader.h"
#include "convert/read/excel/CellFormats.h"
#include "convert/read/excel/ColumnWidths.h"
#include "convert/read/excel/Colors.h"
#include "convert/read/xlsx/XlsxParts.h"
#include "tests/read_xlsx/XlsxFixture.h"
#include "tests/support/ModelText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

using namespace cw;

namespace {

const std::string kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string rels(const std::vector<std::array<std::string, 3>>& list) // id, kind, target ("!" prefix: external)
{
    std::string out = "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>";
    for (const auto& [id, kind, target] : list) {
        const bool external = !target.empty() && target[0] == '!';
        out += "<Relationship Id='" + id + "' Type='" + (kind.find(':') == std::string::npos ? kRelNs + kind : kind)
               + "' Target='" + (external ? target.substr(1) : target) + "'"
               + (external ? " TargetMode='External'" : "") + "/>";
    }
    return out + "</Relationships>";
}

// The workbook's relationships: its one worksheet, and one more part of the given kind.
std::string sheetAndPartRels(const std::string& kind, const std::string& target)
{
    return rels({{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId2", kind, target}});
}

std::unique_ptr<Workbook> read(const test::XlsxParts& parts)
{
    return readOoxmlPackage(parts.build());
}

std::string textOf(const Workbook& book, const Sheet& sheet, const char* ref)
{
    const Cell* c = test::cellAt(sheet, ref);
    if (!c || c->type != CellType::Text)
        return "<not text>";
    return std::string(book.strings.get(c->text));
}

const Cell& at(const Sheet& sheet, const char* ref)
{
    const Cell* c = test::cellAt(sheet, ref);
    if (!c)
        throw std::runtime_error(std::string("no cell at ") + ref);
    return *c;
}

const Formula* formulaOf(const Sheet& sheet, const char* ref)
{
    return test::formulaOf(sheet, &at(sheet, ref));
}

std::string styles(const std::string& numFmts, const std::string& fonts, const std::string& fills,
                   const std::string& borders, const std::string& xfs, const std::string& extra = "")
{
    return "<styleSheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>" + numFmts + fonts + fills
           + borders + "<cellStyleXfs><xf fontId='0'/></cellStyleXfs>" + xfs + extra + "</styleSheet>";
}

} // namespace

TEST(XlsxReader, ReadsEveryKindOfCellValue)
{
    test::XlsxParts parts;
    parts.sharedStrings = "<si><t>plain</t></si>"
                          "<si><r><rPr><b/></rPr><t xml:space='preserve'>rich </t></r><r><t>two\nlines</t></r>"
                          "<rPh sb='0' eb='1'><t>PHONETIC</t></rPh><phoneticPr fontId='1'/></si>"
                          "<si><t>tab_x0009_end _x005F_x0041_ ctl_x0001_</t></si>";
    parts.sheets = {"<row r='1'>"
                    "<c r='A1'><v>1.5</v></c>"
                    "<c r='B1' t='s'><v>0</v></c>"
                    "<c r='C1' t='s'><v>1</v></c>"
                    "<c r='D1' t='s'><v>2</v></c>"
                    "<c r='E1' t='inlineStr'><is><r><t>in</t></r><r><t>line</t></r><rPh><t>x</t></rPh></is></c>"
                    "<c r='F1' t='b'><v>1</v></c>"
                    "<c r='G1' t='e'><v>#DIV/0!</v></c>"
                    "<c r='H1' t='str'><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
                    "<c r='I1' t='d'><v>2024-03-01T12:00:00Z</v></c>"
                    "<c r='J1' t='s'><v>99</v></c>"
                    "<c r='K1'><v>-1E+300</v></c>"
                    "<c r='L1'/>"
                    "</row>"
                    "<row r='3'><c t='b'><v>0</v></c><c><v>7</v></c><c r='E3' t='e'><v>#SPILL!</v></c></row>"};
    const auto book = read(parts);
    ASSERT_EQ(book->sheets.size(), 1u);
    const Sheet& s = book->sheets[0];
    EXPECT_EQ(at(s, "A1").type, CellType::Number);
    EXPECT_EQ(at(s, "A1").number, 1.5);
    EXPECT_EQ(textOf(*book, s, "B1"), "plain");
    EXPECT_EQ(textOf(*book, s, "C1"), "rich two\nlines"); // runs joined, line break kept, phonetic guide left out
    EXPECT_EQ(textOf(*book, s, "D1"), "tab\tend _x0041_ ctl");
    EXPECT_EQ(textOf(*book, s, "E1"), "inline");
    EXPECT_EQ(at(s, "F1").type, CellType::Boolean);
    EXPECT_TRUE(at(s, "F1").boolean);
    EXPECT_EQ(at(s, "G1").type, CellType::Error);
    EXPECT_EQ(at(s, "G1").error, ErrorCode::Div0);
    EXPECT_EQ(textOf(*book, s, "H1"), "ab");
    EXPECT_TRUE(at(s, "H1").hasFormula());
    // An ISO date is a serial number under a date format.
    EXPECT_EQ(at(s, "I1").type, CellType::Number);
    EXPECT_DOUBLE_EQ(at(s, "I1").number, 45352.5);
    const CellStyle& dateStyle = book->styles.cellStyles[at(s, "I1").style];
    EXPECT_EQ(classifyNumberFormat(book->styles.numberFormats[dateStyle.numFmt]), NumberFormatKind::DateTime);
    EXPECT_EQ(textOf(*book, s, "J1"), ""); // a shared string index past the table
    EXPECT_EQ(at(s, "K1").number, -1e300);
    EXPECT_EQ(test::cellAt(s, "L1"), nullptr); // <c r="L1"/> carries nothing
    // Cells without references follow on from the row's start.
    EXPECT_EQ(at(s, "A3").type, CellType::Boolean);
    EXPECT_FALSE(at(s, "A3").boolean);
    EXPECT_EQ(at(s, "B3").number, 7);
    EXPECT_EQ(at(s, "E3").error, ErrorCode::Spill);
}

TEST(XlsxReader, ExpandsSharedArrayAndDynamicArrayFormulas)
{
    test::XlsxParts parts;
    parts.sheets = {"<row r='1'><c r='A1'><f t='shared' ref='A1:A3' si='0'>B1*2</f><v>2</v></c>"
                    "<c r='C1'><f t='array' ref='C1:D2'>B1:C2*2</f><v>2</v></c><c r='D1'><v>4</v></c>"
                    "<c r='E1' cm='1'><f t='array' ref='E1:E3'>SORT(B1:B3)</f><v>1</v></c>"
                    "<c r='F1'><f t='dataTable' ref='F1:F2' dt2D='0' dtr='0' r1='B1'/><v>3</v></c></row>"
                    "<row r='2'><c r='A2'><f t='shared' si='0'/><v>4</v></c><c r='C2'><v>6</v></c></row>"
                    "<row r='3'><c r='A3'><f t='shared' si='0'/><v>6</v></c><c r='B3'><f t='shared' si='7'/><v>0</v></c>"
                    "<c r='C3'><f>SUM(A1:A3)</f></c></row>"
                    "<row r='4'><c r='A4'><f t='shared' ref='A4:A5' si='3000000000'>C4</f><v>0</v></c></row>"
                    "<row r='5'><c r='A5'><f t='shared' si='3000000000'/><v>0</v></c></row>"};
    parts.parts["xl/metadata.xml"] =
        "<metadata xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
        "xmlns:xda='http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray'>"
        "<metadataTypes count='1'><metadataType name='XLDAPR' minSupportedVersion='120000'/></metadataTypes>"
        "<futureMetadata name='XLDAPR' count='1'><bk><extLst><ext uri='{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}'>"
        "<xda:dynamicArrayProperties fDynamic='1' fCollapsed='0'/></ext></extLst></bk></futureMetadata>"
        "<cellMetadata count='1'><bk><rc t='1' v='0'/></bk></cellMetadata></metadata>";
    parts.parts["xl/_rels/workbook.xml.rels"] =
        sheetAndPartRels("http://schemas.openxmlformats.org/officeDocument/2006/relationships/sheetMetadata", "metadata.xml");
    const auto book = read(parts);
    const Sheet& s = book->sheets[0];
    const auto text = [&](const Formula* f) { return std::string(book->formulaTexts.get(f->text)); };

    // Shared: one text for the group, each cell pointing at the master's origin.
    for (const char* ref : {"A1", "A2", "A3"}) {
        const Formula* f = formulaOf(s, ref);
        ASSERT_NE(f, nullptr) << ref;
        EXPECT_EQ(text(f), "B1*2");
        EXPECT_EQ(f->originRow, 0u);
        EXPECT_EQ(f->originCol, 0u);
        EXPECT_EQ(f->kind, FormulaKind::Normal);
    }
    EXPECT_EQ(formulaOf(s, "A2")->text, formulaOf(s, "A1")->text);
    ASSERT_NE(formulaOf(s, "A5"), nullptr); // a far-off group number works too
    EXPECT_EQ(formulaOf(s, "A5")->originRow, 3u);
    EXPECT_EQ(formulaOf(s, "B3"), nullptr); // a group never defined: the cached value stays
    EXPECT_FALSE(at(s, "B3").hasFormula());
    EXPECT_EQ(at(s, "A3").number, 6);

    const Formula* array = formulaOf(s, "C1");
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->kind, FormulaKind::Array);
    EXPECT_EQ(array->rows, 2u);
    EXPECT_EQ(array->cols, 2u);
    EXPECT_EQ(formulaOf(s, "D1"), nullptr);
    EXPECT_EQ(at(s, "D1").number, 4);

    const Formula* dynamic = formulaOf(s, "E1");
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(dynamic->kind, FormulaKind::DynamicArray);
    EXPECT_EQ(dynamic->rows, 3u);

    EXPECT_EQ(formulaOf(s, "F1"), nullptr); // a what-if data table keeps its values only
    EXPECT_EQ(at(s, "F1").number, 3);

    // A formula without a cached value.
    EXPECT_EQ(at(s, "C3").type, CellType::Empty);
    EXPECT_TRUE(at(s, "C3").hasFormula());
    EXPECT_EQ(text(formulaOf(s, "C3")), "SUM(A1:A3)");
}

TEST(XlsxReader, ReadsStylesAndResolvesColours)
{
    test::XlsxParts parts;
    parts.styles = styles(
        "<numFmts count='2'><numFmt numFmtId='164' formatCode='yyyy-mm-dd'/><numFmt numFmtId='3' formatCode='0.0'/></numFmts>",
        "<fonts><font><sz val='11'/><name val='Calibri'/></font>"
        "<font><b/><i val='0'/><strike/><u val='double'/><sz val='14'/><color theme='4' tint='0.3999755851924192'/>"
        "<name val='Arial'/><vertAlign val='superscript'/></font>"
        "<font><color indexed='2'/></font><font><color indexed='64'/></font></fonts>",
        "<fills><fill><patternFill patternType='none'/></fill><fill><patternFill patternType='gray125'/></fill>"
        "<fill><patternFill patternType='solid'><fgColor rgb='FF336699'/><bgColor indexed='64'/></patternFill></fill>"
        "<fill><patternFill patternType='mediumGray'><fgColor rgb='FF000000'/><bgColor rgb='FFFFFFFF'/></patternFill></fill>"
        "<fill><gradientFill degree='90'><stop position='0'><color theme='0'/></stop><stop position='1'><color rgb='FF000000'/></stop></gradientFill></fill>"
        "</fills>",
        "<borders><border/><border diagonalUp='1'><left style='thin'><color rgb='FFFF0000'/></left><right style='medium'/>"
        "<top style='dashDotDot'/><bottom style='double'><color indexed='3'/></bottom><diagonal style='hair'/></border></borders>",
        "<cellXfs count='5'><xf numFmtId='0' fontId='0' fillId='0' borderId='0'/>"
        "<xf numFmtId='164' fontId='1' fillId='2' borderId='1' applyAlignment='1'>"
        "<alignment horizontal='center' vertical='top' wrapText='1' indent='2' textRotation='135'/>"
        "<protection locked='0' hidden='1'/></xf>"
        "<xf numFmtId='3' fontId='2' fillId='3'/><xf numFmtId='14' fontId='3' fillId='4'/>"
        "<xf numFmtId='999' fontId='77' fillId='88' borderId='99'><alignment textRotation='255'/></xf></cellXfs>",
        "<colors><indexedColors><rgbColor rgb='FF000000'/><rgbColor rgb='FFFFFFFF'/><rgbColor rgb='FF123456'/>"
        "</indexedColors></colors>");
    parts.sheets = {"<row r='1'><c r='A1' s='1'><v>1</v></c><c r='B1' s='2'><v>1</v></c><c r='C1' s='3'><v>1</v></c>"
                    "<c r='D1' s='4'><v>1</v></c><c r='E1' s='500'><v>1</v></c><c r='F1' s='-1'><v>1</v></c></row>"};
    const auto book = read(parts);
    const Styles& st = book->styles;
    const Sheet& s = book->sheets[0];
    ASSERT_EQ(st.cellStyles.size(), 5u);

    const CellStyle& a = st.cellStyles[at(s, "A1").style];
    EXPECT_EQ(st.numberFormats[a.numFmt], "yyyy-mm-dd");
    const Font& f = st.fonts[a.font];
    EXPECT_EQ(f.name, "Arial");
    EXPECT_EQ(f.sizePt, 14);
    EXPECT_TRUE(f.bold);
    EXPECT_FALSE(f.italic);
    EXPECT_TRUE(f.strike);
    EXPECT_EQ(f.underline, Underline::Double);
    EXPECT_EQ(f.vertAlign, VertAlignRun::Superscript);
    EXPECT_EQ(f.color, Color::fromRgb(0x95B3D7)); // accent1 4F81BD lightened by 40%
    EXPECT_EQ(st.fills[a.fill].background, Color::fromRgb(0x336699));
    const Border& b = st.borders[a.border];
    EXPECT_EQ(b.left.style, BorderStyle::Thin);
    EXPECT_EQ(b.left.color, Color::fromRgb(0xFF0000));
    EXPECT_EQ(b.right.style, BorderStyle::Medium);
    EXPECT_FALSE(b.right.color.set);
    EXPECT_EQ(b.top.style, BorderStyle::DashDotDot);
    EXPECT_EQ(b.bottom.color, Color::fromRgb(0x00FF00)); // default palette entry 3
    EXPECT_EQ(b.diagonalUp.style, BorderStyle::Hair);
    EXPECT_EQ(b.diagonalDown.style, BorderStyle::None);
    EXPECT_EQ(a.hAlign, HAlign::Center);
    EXPECT_EQ(a.vAlign, VAlign::Top);
    EXPECT_TRUE(a.wrap);
    EXPECT_EQ(a.indent, 2);
    EXPECT_EQ(a.rotation, -45);
    EXPECT_FALSE(a.locked);
    EXPECT_TRUE(a.formulaHidden);

    const CellStyle& bStyle = st.cellStyles[at(s, "B1").style];
    EXPECT_EQ(st.numberFormats[bStyle.numFmt], "0.0"); // the workbook's code replaces the built-in one
    EXPECT_EQ(st.fonts[bStyle.font].color, Color::fromRgb(0x123456)); // the workbook's own palette
    EXPECT_EQ(st.fills[bStyle.fill].background, Color::fromRgb(0x808080)); // 50% black on white

    const CellStyle& c = st.cellStyles[at(s, "C1").style];
    EXPECT_EQ(st.numberFormats[c.numFmt], "m/d/yyyy"); // built-in 14
    EXPECT_FALSE(st.fonts[c.font].color.set);           // indexed 64: automatic
    EXPECT_EQ(st.fills[c.fill].background, Color::fromRgb(0xFFFFFF)); // a gradient's first stop

    const CellStyle& d = st.cellStyles[at(s, "D1").style];
    EXPECT_EQ(d.font, 0u); // absurd indexes fall back to the defaults
    EXPECT_EQ(d.fill, 0u);
    EXPECT_EQ(d.border, 0u);
    EXPECT_EQ(st.numberFormats[d.numFmt], "General");
    EXPECT_EQ(d.rotation, 255);
    EXPECT_EQ(at(s, "E1").style, 0u);
    EXPECT_EQ(at(s, "F1").style, 0u);
    EXPECT_FALSE(st.fills[0].background.set);
    EXPECT_EQ(st.fills[1].background, Color::fromRgb(0xDFDFDF)); // gray125: 12.5% black on white
}

// The number-format table all three readers share: one entry per code, General for what no one
// knows, and a list started again (the BIFF4 workbooks' styles, sheet by sheet) indexed afresh.
TEST(XlsxReader, NumberFormatTableEntersEachCodeOnce)
{
    const excel::FormatCodes own{{5, "0.0"}, {170, "0.0"}, {171, ""}, {14, "d.m.yy"}};
    std::vector<std::string> list{"General"};
    excel::NumberFormatTable table;
    struct Case {
        uint32_t id;
        bool builtins;
        uint32_t index;
        const char* code;
    };
    const Case cases[] = {
        {5, true, 1, "0.0"},      // the file's own code
        {14, true, 2, "d.m.yy"},  // wins over the built-in one of its id
        {170, true, 1, "0.0"},    // a code already listed is not entered again
        {2, true, 3, "0.00"},     // a built-in code
        {300, true, 0, "General"}, // an id no one knows
        {171, true, 0, "General"}, // an empty code
        {22, false, 0, "General"}, // without the built-ins (BIFF2-4)
        {5, true, 1, "0.0"},       // asked again
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table.indexOf(c.id, list, own, c.builtins), c.index) << c.id;
        EXPECT_EQ(list[c.index], c.code) << c.id;
    }
    EXPECT_EQ(list.size(), 4u);

    list.assign(1, "General");
    table.clear();
    EXPECT_EQ(table.indexOf(2, list, own), 1u);
    EXPECT_EQ(table.indexOf(5, list, own), 2u);
    list.assign(1, "General"); // replaced under a table that still knows its codes
    EXPECT_EQ(table.indexOf(170, list, own), 1u);
    EXPECT_EQ(list, (std::vector<std::string>{"General", "0.0"}));
}

TEST(XlsxReader, ReadsTheLayoutOfASheet)
{
    test::XlsxParts parts;
    parts.sheets = {test::worksheetXml(
        "<row r='2' ht='30' customHeight='1'><c r='A2'><v>1</v></c></row>"
        "<row r='3' hidden='1'/><row r='4' ht='16'/><row r='5' s='1' customFormat='1'/>",
        "<sheetPr><tabColor rgb='FFFF0000'/></sheetPr><dimension ref='A1:C1048576'/>"
        "<sheetViews><sheetView rightToLeft='1' showGridLines='0' tabSelected='1' workbookViewId='0'>"
        "<pane xSplit='2' ySplit='1' topLeftCell='C2' activePane='bottomRight' state='frozen'/></sheetView>"
        "<sheetView workbookViewId='1'><pane xSplit='9' state='frozen'/></sheetView></sheetViews>"
        "<sheetFormatPr baseColWidth='10' defaultRowHeight='16'/>"
        "<cols><col min='1' max='1' width='9.140625' customWidth='1'/><col min='2' max='4' width='20' hidden='1' style='1'/>"
        "<col min='3' max='3' width='5'/><col min='10' max='20000' width='0'/></cols>",
        "<mergeCells count='2'><mergeCell ref='A1:B2'/><mergeCell ref='D4:C3'/></mergeCells>")};
    parts.styles = styles("", "<fonts><font><sz val='11'/><name val='Calibri'/></font></fonts>", "", "",
                          "<cellXfs><xf/><xf/></cellXfs>");
    const auto book = read(parts);
    const Sheet& s = book->sheets[0];
    EXPECT_EQ(s.cells.size(), 1u);
    EXPECT_LT(s.cells.capacity(), 1000u); // the dimension's million rows cost nothing
    EXPECT_EQ(s.tabColor, "FF0000");
    EXPECT_TRUE(s.rightToLeft);
    EXPECT_FALSE(s.showGrid);
    EXPECT_EQ(s.frozenCols, 2u);
    EXPECT_EQ(s.frozenRows, 1u);
    EXPECT_EQ(s.defaultRowHeightPt, 16);
    EXPECT_EQ(s.defaultColWidthPt, 60); // 10 characters of 7 px and 5 px padding, rounded up to 80 px
    ASSERT_EQ(s.columns.size(), 3u);
    EXPECT_EQ(s.columns[0].widthPt, 48); // 64 px
    EXPECT_EQ(s.columns[1].first, 1u);
    EXPECT_EQ(s.columns[1].last, 3u); // the overlapping C keeps the earlier range's width
    EXPECT_TRUE(s.columns[1].hidden);
    EXPECT_TRUE(s.columns[1].hasStyle);
    EXPECT_EQ(s.columns[1].widthPt, 105); // 140 px
    EXPECT_EQ(s.columns[2].last, kMaxColumns - 1);
    EXPECT_EQ(s.columns[2].widthPt, 0);
    ASSERT_EQ(s.rows.size(), 3u); // row 4 has the default height and nothing else
    EXPECT_EQ(s.rows[0].row, 1u);
    EXPECT_EQ(s.rows[0].heightPt, 30);
    EXPECT_TRUE(s.rows[0].customHeight);
    EXPECT_TRUE(s.rows[1].hidden);
    EXPECT_TRUE(s.rows[2].hasStyle);
    EXPECT_EQ(s.rows[2].style, 1u);
    ASSERT_EQ(s.merges.size(), 2u);
    EXPECT_EQ(s.merges[0], (CellRange{0, 0, 1, 1}));
    EXPECT_EQ(s.merges[1], (CellRange{2, 2, 3, 3}));
}

TEST(XlsxReader, ReadsCommentsAndHyperlinks)
{
    test::XlsxParts parts;
    parts.sheets = {test::worksheetXml(
        "<row r='1'><c r='A1'><v>1</v></c></row>", "",
        "<hyperlinks><hyperlink ref='A1' r:id='rId1' tooltip='Go' display='Example'/>"
        "<hyperlink ref='B2:C3' location=\"'Other Sheet'!A1\"/><hyperlink ref='D4'/></hyperlinks>"
        "<legacyDrawing r:id='rId3'/>")};
    parts.parts["xl/worksheets/_rels/sheet1.xml.rels"] =
        rels({{"rId1", "hyperlink", "!https://example.com/a?b=1"}, {"rId2", "comments", "/xl/comments1.xml"},
              {"rId3", "vmlDrawing", "../drawings/vmlDrawing1.vml"}});
    parts.parts["xl/comments1.xml"] =
        "<comments xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
        "<authors><author>Ann</author><author>Bob</author></authors><commentList>"
        "<comment ref='A1' authorId='1'><text><r><rPr><b/></rPr><t>Bob:</t></r><r><t xml:space='preserve'>\r\nline two</t></r></text></comment>"
        "<comment ref='C5' authorId='0'><text><t>plain</t></text></comment></commentList></comments>";
    // Legacy drawings are VML and often not well-formed: <br> left open.
    parts.parts["xl/drawings/vmlDrawing1.vml"] =
        "<xml xmlns:v='urn:schemas-microsoft-com:vml' xmlns:x='urn:schemas-microsoft-com:office:excel'><br>"
        "<v:shape><x:ClientData ObjectType='Note'><x:MoveWithCells/><x:Row>4</x:Row><x:Column>2</x:Column>"
        "<x:Visible/></x:ClientData></v:shape>"
        "<v:shape><x:ClientData ObjectType='Note'><x:Row>0</x:Row><x:Column>0</x:Column></x:ClientData></v:shape></xml>";
    const auto book = read(parts);
    const Sheet& s = book->sheets[0];
    ASSERT_EQ(s.comments.size(), 2u);
    EXPECT_EQ(s.comments[0].author, "Bob");
    EXPECT_EQ(s.comments[0].text, "Bob:\nline two");
    EXPECT_FALSE(s.comments[0].visible);
    EXPECT_EQ(s.comments[1].row, 4u);
    EXPECT_EQ(s.comments[1].col, 2u);
    EXPECT_EQ(s.comments[1].text, "plain");
    EXPECT_TRUE(s.comments[1].visible);
    ASSERT_EQ(s.hyperlinks.size(), 2u);
    EXPECT_EQ(s.hyperlinks[0].target, "https://example.com/a?b=1");
    EXPECT_EQ(s.hyperlinks[0].tooltip, "Go");
    EXPECT_EQ(s.hyperlinks[0].display, "Example");
    EXPECT_EQ(s.hyperlinks[1].location, "'Other Sheet'!A1");
    EXPECT_EQ(s.hyperlinks[1].range, (CellRange{1, 1, 2, 2}));
}

TEST(XlsxReader, ReadsThreadedCommentsAsTheirNotesText)
{
    test::XlsxParts parts;
    parts.sheets = {"<row r='1'><c r='A1'><v>1</v></c></row>"};
    parts.parts["xl/worksheets/_rels/sheet1.xml.rels"] =
        rels({{"rId1", "comments", "../comments1.xml"},
              {"rId2", "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment",
               "../threadedComments/threadedComment1.xml"}});
    parts.parts["xl/comments1.xml"] =
        "<comments xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><authors><author>tc={1}</author>"
        "</authors><commentList><comment ref='A1' authorId='0'><text><t>[Threaded comment] ...</t></text></comment>"
        "</commentList></comments>";
    parts.parts["xl/threadedComments/threadedComment1.xml"] =
        "<ThreadedComments xmlns='http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments'>"
        "<threadedComment ref='A1' personId='{P1}' id='{1}'><text>Question?</text></threadedComment>"
        "<threadedComment ref='A1' personId='{P2}' id='{2}' parentId='{1}'><text>Answer.</text></threadedComment>"
        "</ThreadedComments>";
    parts.parts["xl/persons/person.xml"] =
        "<personList xmlns='http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments'>"
        "<person displayName='Ann' id='{P1}'/><person displayName='Bob' id='{P2}'/></personList>";
    parts.parts["xl/_rels/workbook.xml.rels"] =
        sheetAndPartRels("http://schemas.microsoft.com/office/2017/10/relationships/person", "persons/person.xml");
    const auto book = read(parts);
    const Sheet& s = book->sheets[0];
    ASSERT_EQ(s.comments.size(), 1u);
    EXPECT_EQ(s.comments[0].author, "Ann");
    EXPECT_EQ(s.comments[0].text, "Question?\nBob: Answer.");
}

TEST(XlsxReader, ReadsTheWorkbooksSheetsNamesTablesAndLinks)
{
    test::XlsxParts parts;
    parts.parts["xl/workbook.xml"] =
        "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
        "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
        "<workbookPr date1904='1'/><bookViews><workbookView activeTab='1'/></bookViews><sheets>"
        "<sheet name='First' sheetId='1' r:id='rId1'/><sheet name='Chart' sheetId='2' r:id='rId2'/>"
        "<sheet name='Hidden' sheetId='3' state='hidden' r:id='rId3'/><sheet name='Very' sheetId='4' state='veryHidden' r:id='rId4'/>"
        "<sheet name='Dialog' sheetId='5' r:id='rId5'/></sheets>"
        "<externalReferences><externalReference r:id='rId6'/></externalReferences>"
        "<definedNames><definedName name='_xlnm.Print_Area' localSheetId='2'>Hidden!$A$1:$B$2</definedName>"
        "<definedName name='Global' hidden='1'>First!$A$1</definedName>"
        "<definedName name='OnChart' localSheetId='1'>1</definedName></definedNames></workbook>";
    parts.parts["xl/_rels/workbook.xml.rels"] =
        rels({{"rId1", "worksheet", "worksheets/sheet1.xml"},
              {"rId2", "chartsheet", "chartsheets/sheet1.xml"},
              {"rId3", "worksheet", "/xl/worksheets/sheet2.xml"},
              {"rId4", "worksheet", "worksheets/sheet3.xml"},
              {"rId5", "dialogsheet", "dialogsheets/sheet1.xml"},
              {"rId6", "externalLink", "externalLinks/externalLink1.xml"}});
    parts.parts["xl/worksheets/sheet1.xml"] = test::worksheetXml("<row r='1'><c r='A1' t='d'><v>1904-01-02</v></c></row>",
                                                                 "", "<tableParts count='1'><tablePart r:id='rId1'/></tableParts>");
    parts.parts["xl/worksheets/_rels/sheet1.xml.rels"] = rels({{"rId1", "table", "../tables/table1.xml"}});
    parts.parts["xl/tables/table1.xml"] =
        "<table xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' id='1' name='Sales' "
        "displayName='Sales' ref='A1:B4' totalsRowCount='1'><tableColumns count='2'><tableColumn id='1' name='Item'/>"
        "<tableColumn id='2' name='Amount_x000a_'/></tableColumns></table>";
    parts.parts["xl/worksheets/sheet2.xml"] = test::worksheetXml("");
    parts.parts["xl/worksheets/sheet3.xml"] = test::worksheetXml("");
    parts.parts["xl/externalLinks/externalLink1.xml"] =
        "<externalLink xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
        "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'><externalBook r:id='rId1'>"
        "<sheetNames><sheetName val='Data'/><sheetName val='More'/></sheetNames></externalBook></externalLink>";
    parts.parts["xl/externalLinks/_rels/externalLink1.xml.rels"] =
        rels({{"rId1", "externalLinkPath", "!file:///C:/Books/Other.xlsx"}});
    const auto book = read(parts);
    // The chart sheet is a sheet in its place; the dialog sheet is not carried.
    ASSERT_EQ(test::sheetList(*book), "First, Chart (chart), Hidden (hidden), Very (very hidden)");
    EXPECT_TRUE(book->date1904);
    EXPECT_EQ(book->sheets[0].cells[0].number, 1); // an ISO date in the 1904 system
    EXPECT_EQ(book->activeSheet, 1);                // the chart sheet was active
    ASSERT_EQ(book->names.size(), 3u);              // the chart sheet's own name too
    EXPECT_EQ(book->names[0].name, "_xlnm.Print_Area");
    EXPECT_TRUE(book->names[0].builtIn);
    EXPECT_EQ(book->names[0].sheet, 2);
    EXPECT_EQ(book->names[0].formula, "Hidden!$A$1:$B$2");
    EXPECT_EQ(book->names[1].sheet, -1);
    EXPECT_TRUE(book->names[1].hidden);
    ASSERT_EQ(book->tables.size(), 1u);
    EXPECT_EQ(book->tables[0].name, "Sales");
    EXPECT_EQ(book->tables[0].range, (CellRange{0, 0, 3, 1}));
    EXPECT_EQ(book->tables[0].totalsRows, 1u);
    EXPECT_EQ(book->tables[0].headerRows, 1u);
    ASSERT_EQ(book->tables[0].columns.size(), 2u);
    EXPECT_EQ(book->tables[0].columns[1].name, "Amount\n");
    ASSERT_EQ(book->externalBooks.size(), 1u);
    EXPECT_EQ(book->externalBooks[0].target, "file:///C:/Books/Other.xlsx");
    EXPECT_EQ(book->externalBooks[0].sheetNames, (std::vector<std::string>{"Data", "More"}));
}

TEST(XlsxReader, ReadsStrictDocumentsWithAnyPrefix)
{
    test::XlsxParts parts;
    parts.parts["_rels/.rels"] =
        "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
        "<Relationship Id='rId1' Type='http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument' "
        "Target='/xl/workbook.xml'/></Relationships>";
    parts.parts["xl/workbook.xml"] =
        "<s:workbook xmlns:s='http://purl.oclc.org/ooxml/spreadsheetml/main' "
        "xmlns:rel='http://purl.oclc.org/ooxml/officeDocument/relationships'><s:sheets>"
        "<s:sheet name='Strict' sheetId='1' rel:id='rId1'/></s:sheets></s:workbook>";
    parts.parts["xl/_rels/workbook.xml.rels"] =
        "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
        "<Relationship Id='rId1' Type='http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet' "
        "Target='/XL/Worksheets/Sheet1.XML'/></Relationships>";
    parts.parts["xl/worksheets/sheet1.xml"] =
        "<s:worksheet xmlns:s='http://purl.oclc.org/ooxml/spreadsheetml/main'><s:sheetData><s:row r='1'>"
        "<s:c r='B1' t='inlineStr'><s:is><s:t>strict</s:t></s:is></s:c></s:row></s:sheetData></s:worksheet>";
    const auto book = read(parts);
    ASSERT_EQ(book->sheets.size(), 1u);
    EXPECT_EQ(book->sheets[0].name, "Strict");
    EXPECT_EQ(textOf(*book, book->sheets[0], "B1"), "strict");
}

TEST(XlsxReader, BadWorkbooksFailWithAReason)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* message;
    };
    const auto sheetWith = [](const std::string& data) {
        test::XlsxParts parts;
        parts.sheets = {data};
        return parts.build();
    };
    test::XlsxParts binary;
    binary.parts["_rels/.rels"] = rels({{"rId1", "officeDocument", "xl/workbook.bin"}});
    binary.parts["xl/workbook.bin"] = "binary";
    test::XlsxParts word;
    word.parts["_rels/.rels"] = rels({{"rId1", "officeDocument", "word/document.xml"}});
    word.parts["[Content_Types].xml"] =
        "<Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'><Override "
        "PartName='/word/document.xml' "
        "ContentType='application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml'/></Types>";
    word.parts["word/document.xml"] = "<document/>";
    test::XlsxParts dtd;
    dtd.sheets = {"<row r='1'><c r='A1'><v>1</v></c></row>"};
    dtd.parts["xl/sharedStrings.xml"] = "<!DOCTYPE sst [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;'>]><sst/>";
    dtd.sharedStrings = "<si><t>x</t></si>";

    const Case cases[] = {
        {"no workbook", test::makeZip({{"readme.txt", "hello"}}), "without a workbook"},
        {"a damaged binary workbook", binary.build(), "xl/workbook.bin ends inside record"},
        {"a Word document", word.build(), "Word document"},
        {"a cell past the last row", sheetWith("<row r='1'><c r='A1048577'><v>1</v></c></row>"),
         "\"A1048577\", outside the grid"},
        {"a cell past the last column", sheetWith("<row r='1'><c r='XFE1'><v>1</v></c></row>"), "outside the grid"},
        {"a malformed reference", sheetWith("<row r='1'><c r='1A'><v>1</v></c></row>"), "malformed reference \"1A\""},
        {"a row past the last", sheetWith("<row r='1048577'/>"), "outside the grid"},
        {"broken sheet XML", sheetWith("<row r='1'><c r='A1'><v>1</v></row>"),
         "xl/worksheets/sheet1.xml is not well-formed XML"},
        {"entities", dtd.build(), "document type (DTD)"},
    };
    for (const Case& c : cases) {
        try {
            readOoxmlPackage(c.bytes);
            ADD_FAILURE() << c.what << ": read without complaint";
        } catch (const ReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(XlsxReader, ConvertsIsoDatesTintsAndDigitWidths)
{
    struct DateCase {
        const char* text;
        bool date1904;
        double serial;
    };
    const DateCase dates[] = {
        {"1900-01-01", false, 1},       {"1900-02-28", false, 59},       {"1900-03-01", false, 61},
        {"2024-03-01T06:00:00", false, 45352.25}, {"1904-01-01", true, 0}, {"T12:00:00", false, 0.5},
        {"2024-03-01T00:00:00.5+02:00", false, 45352 + 0.5 / 86400},
    };
    for (const auto& d : dates) {
        double serial = -1;
        ASSERT_TRUE(xlsx::isoToSerial(d.text, d.date1904, serial)) << d.text;
        EXPECT_NEAR(serial, d.serial, 1e-9) << d.text;
    }
    double ignored = 0;
    EXPECT_FALSE(xlsx::isoToSerial("yesterday", false, ignored));

    struct TintCase {
        uint32_t rgb;
        double tint;
        uint32_t expected;
    };
    const TintCase tints[] = {
        {0x4F81BD, 0.3999755851924192, 0x95B3D7}, {0x4F81BD, -0.249977111117893, 0x376092},
        {0xFFFFFF, -0.0499893185216834, 0xF2F2F2}, {0x000000, 0.499984740745262, 0x7F7F7F},
        {0x123456, 0, 0x123456},
    };
    for (const auto& t : tints)
        EXPECT_EQ(applyTint(t.rgb, t.tint), t.expected) << std::hex << t.rgb << " " << t.tint;

    EXPECT_EQ(maximumDigitWidth("Calibri", 11), 7);
    EXPECT_EQ(maximumDigitWidth("Arial", 10), 7);
    EXPECT_EQ(maximumDigitWidth("ARIAL", 11), 8);
    EXPECT_EQ(maximumDigitWidth("Unknown Font", 11), 8);
    EXPECT_EQ(columnWidthToPoints(8.43, 7), 44.25); // 59 px: the characters without padding
    EXPECT_EQ(baseColumnWidthToPoints(8, 7), 48);   // Excel's default column: 64 px
}

TEST(XlsxReader, ReadsNumbersExactlyOnEveryPath)
{
    // Short plain decimals take a quick path; every number must read as a full parse reads it.
    std::vector<std::string> texts = {"0", "-0", "1", "0.1", "-393402.8282", "123456789012345", "1234567890123456",
                                      "0.000000000000001", "9007199254740993", "1e5", "1E-5", "00012.50", ".5",
                                      "5.", "1.7976931348623157e308", "4.9e-324", "-", ".", "1.2.3", "12a", "--1"};
    uint64_t seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const uint64_t mantissa = (seed >> 11) % 1000000000000000ull;
        const int scale = static_cast<int>((seed >> 3) % 16);
        std::string t = std::to_string(mantissa);
        if (scale > 0) {
            if (t.size() <= static_cast<size_t>(scale))
                t.insert(0, static_cast<size_t>(scale) + 1 - t.size(), '0');
            t.insert(t.size() - static_cast<size_t>(scale), ".");
        }
        texts.push_back((seed & 1) ? "-" + t : t);
    }
    for (const std::string& t : texts) {
        double expected = 0;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), expected);
        const bool parses = r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(expected);
        double got = 0;
        ASSERT_EQ(xlsx::parseDouble(t, got), parses) << t;
        if (parses) {
            ASSERT_EQ(got, expected) << t;
            ASSERT_EQ(std::signbit(got), std::signbit(expected)) << t;
        }
    }
}
