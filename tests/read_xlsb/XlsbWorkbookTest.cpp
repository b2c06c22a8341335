// Whole binary workbooks built in the tests, read into the copy model: cells of every kind,
// shared and array formulas, the workbook's sheets and names, sheet layout, styles, comments and
// links; damaged ones fail with a reason; encrypted ones open or are refused as Excel does.
#include "convert/model/NumberFormat.h"
#include "convert/read/WorkbookReader.h"
#include "convert/read/xlsb/XlsbParts.h"
#include "tests/read_xlsb/XlsbFixture.h"
#include "tests/support/ModelText.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace cw;
using namespace cw::test;
using namespace cw::test::xlsb;
namespace rt = cw::xlsb::rt;

namespace {

const Formula* formulaAt(const Sheet& sheet, const char* name)
{
    return formulaOf(sheet, cellAt(sheet, name));
}

std::string shown(const Workbook& book, const Sheet& sheet, const char* name)
{
    return valueText(book, cellAt(sheet, name));
}

std::string formulaText(const Workbook& book, const Sheet& sheet, const char* name)
{
    const Formula* f = formulaAt(sheet, name);
    return f ? std::string(book.formulaTexts.get(f->text)) : "<none>";
}

std::unique_ptr<Workbook> read(const XlsbParts& parts)
{
    return readOoxmlPackage(parts.build());
}

std::string refToken(uint32_t row, uint16_t col)
{
    return u8(0x24) + u32(row) + u16(static_cast<uint16_t>(col | 0xC000));
}

std::string refNToken(int32_t row, int16_t col)
{
    return u8(0x2C) + u32(static_cast<uint32_t>(row)) + u16(static_cast<uint16_t>((col & 0x3FFF) | 0xC000));
}

// A cell that points to the shared or array formula held at (row, col).
std::string pointer(uint32_t row, uint32_t col)
{
    return formula(u8(0x01) + u32(row), u32(col));
}

} // namespace

TEST(XlsbWorkbook, CellsOfEveryKind)
{
    XlsbParts parts;
    parts.sharedStrings = {"shared", "zwei"};
    parts.sheets = {
        rowHeader(0) + record(rt::CellRk, cell(0) + u32((42u << 2) | 2)) + record(rt::CellReal, cell(1) + f64(-0.125))
        + record(rt::CellBool, cell(2) + u8(1)) + record(rt::CellError, cell(3) + u8(0x07))
        + record(rt::CellIsst, cell(4) + u32(1)) + record(rt::CellSt, cell(5) + wide("inline"))
        + record(rt::CellRString, cell(6) + u8(1) + wide("rich") + u32(1) + u32(0))
        + record(rt::CellBlank, cell(7)) + record(rt::CellIsst, cell(8) + u32(99))
        // Short records: each takes the column after the previous cell.
        + rowHeader(1) + record(rt::ShortRk, u32(0) + u32(0x3FF00000)) + record(rt::ShortReal, u32(0) + f64(2.5))
        + record(rt::CellBool, cell(5) + u8(0)) + record(rt::ShortBool, u32(0) + u8(1))
        + record(rt::ShortError, u32(0) + u8(0x2A)) + record(rt::ShortIsst, u32(0) + u32(0))
        + record(rt::ShortSt, u32(0) + wide("short"))
        // Formulas with the results Excel stored.
        + rowHeader(2) + record(rt::FmlaNum, cell(0) + f64(84) + u16(0) + formula(refToken(0, 0) + u8(0x1E) + u16(2) + u8(0x05)))
        + record(rt::FmlaString, cell(1) + wide("ab") + u16(0) + formula(u8(0x17) + u16(1) + u16('a') + u8(0x17) + u16(1) + u16('b') + u8(0x08)))
        + record(rt::FmlaBool, cell(2) + u8(1) + u16(0) + formula(u8(0x1D) + u8(1)))
        + record(rt::FmlaError, cell(3) + u8(0x0F) + u16(0) + formula(u8(0x1C) + u8(0x0F)))
        + record(rt::FmlaString, cell(4) + wide("") + u16(0) + formula(u8(0x17) + u16(0)))
        // A formula this reader cannot decode keeps its result.
        + record(rt::FmlaNum, cell(5) + f64(7) + u16(0) + formula(u8(0x41) + u16(999))),
    };
    const auto book = read(parts);
    ASSERT_EQ(book->sheets.size(), 1u);
    const Sheet& s = book->sheets[0];
    const struct {
        const char* cell;
        const char* value;
        const char* formula;
    } expected[] = {
        {"A1", "42", "<none>"},          {"B1", "-0.125", "<none>"}, {"C1", "TRUE", "<none>"},
        {"D1", "#DIV/0!", "<none>"},     {"E1", "'zwei'", "<none>"}, {"F1", "'inline'", "<none>"},
        {"G1", "'rich'", "<none>"},      {"H1", "<none>", "<none>"}, {"I1", "''", "<none>"},
        {"A2", "1", "<none>"},           {"B2", "2.5", "<none>"},    {"F2", "FALSE", "<none>"},
        {"G2", "TRUE", "<none>"},        {"H2", "#N/A", "<none>"},   {"I2", "'shared'", "<none>"},
        {"J2", "'short'", "<none>"},     {"A3", "84", "A1*2"},       {"B3", "'ab'", "\"a\"&\"b\""},
        {"C3", "TRUE", "TRUE"},          {"D3", "#VALUE!", "#VALUE!"}, {"E3", "''", "\"\""},
        {"F3", "7", "<none>"},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(shown(*book, s, e.cell), e.value) << e.cell;
        EXPECT_EQ(formulaText(*book, s, e.cell), e.formula) << e.cell;
    }
    EXPECT_FALSE(cellAt(s, "F3")->hasFormula());
}

TEST(XlsbWorkbook, SharedAndArrayFormulas)
{
    XlsbParts parts;
    // B1:B3 share "A1*2" written for B1 (and B4 through a pointer into the range); C1:D2 hold one array formula; E1 is a data table's cell.
    parts.sheets = {
        rowHeader(0) + record(rt::CellRk, cell(0) + u32((1u << 2) | 2))
        + record(rt::FmlaNum, cell(1) + f64(2) + u16(0) + pointer(0, 1))
        + record(rt::ShrFmla, range(0, 2, 1, 1) + formula(refNToken(0, -1) + u8(0x1E) + u16(2) + u8(0x05)))
        + record(rt::FmlaNum, cell(2) + f64(10) + u16(0) + pointer(0, 2))
        + record(rt::ArrFmla, range(0, 1, 2, 3) + u8(0) + formula(u8(0x1E) + u16(10)))
        + record(rt::FmlaNum, cell(3) + f64(10) + u16(0) + pointer(0, 2))
        + record(rt::FmlaNum, cell(4) + f64(5) + u16(0) + pointer(0, 4))
        + rowHeader(1) + record(rt::FmlaNum, cell(1) + f64(4) + u16(0) + pointer(0, 1))
        + record(rt::FmlaNum, cell(2) + f64(10) + u16(0) + pointer(0, 2))
        + rowHeader(2) + record(rt::FmlaNum, cell(1) + f64(6) + u16(0) + pointer(0, 1))
        // A cell may name any cell of the range as the one holding the formula: B3 here.
        + rowHeader(3) + record(rt::FmlaNum, cell(1) + f64(8) + u16(0) + pointer(2, 1)),
    };
    const auto book = read(parts);
    const Sheet& s = book->sheets[0];
    for (const char* name : {"B1", "B2", "B3", "B4"}) {
        const Formula* f = formulaAt(s, name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(book->formulaTexts.get(f->text), "A1*2") << name;
        EXPECT_EQ(f->originRow, 0u);
        EXPECT_EQ(f->originCol, 1u);
    }
    EXPECT_EQ(shown(*book, s, "B3"), "6");
    const Formula* array = formulaAt(s, "C1");
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(book->formulaTexts.get(array->text), "10");
    EXPECT_EQ(array->kind, FormulaKind::Array);
    EXPECT_EQ(array->rows, 2u);
    EXPECT_EQ(array->cols, 2u);
    for (const char* name : {"D1", "C2", "E1"}) {
        EXPECT_EQ(formulaAt(s, name), nullptr) << name;
        EXPECT_FALSE(cellAt(s, name)->hasFormula()) << name;
    }
    EXPECT_EQ(shown(*book, s, "E1"), "5");
}

TEST(XlsbWorkbook, SheetsNamesAndLinks)
{
    XlsbParts parts;
    parts.sheets = {"", "", ""};
    // Sheet2 hidden, a chart sheet between the worksheets, the 1904 date system, the third tab active.
    std::string workbook = record(131) + record(rt::WbProp, u32(1) + u32(0) + wide("")) + record(135)
                           + record(rt::BookView, std::string(24, '\0') + u32(3) + u8(0x78)) + record(136)
                           + record(143);
    const char* names[] = {"Sheet1", "Sheet2", "Chart", "Sheet3"};
    const char* ids[] = {"rId1", "rId2", "rIdChart", "rId3"};
    for (uint32_t i = 0; i < 4; ++i)
        workbook += record(rt::BundleSh, u32(i == 1 ? 1 : 0) + u32(i + 1) + wide(ids[i]) + wide(names[i]));
    workbook += record(144) + record(353) + record(rt::SupSelf) + record(rt::SupBookSrc, wide("rIdLink"))
                // Sheet1; the other workbook's second sheet; the chart sheet.
                + record(rt::ExternSheet, u32(3) + u32(0) + u32(0) + u32(0) + u32(1) + u32(1) + u32(1) + u32(0)
                                              + u32(2) + u32(2))
                + record(354);
    const auto name = [](uint32_t flags, uint32_t itab, const char* text, const std::string& tokens) {
        return record(rt::Name, u32(flags) + u8(0) + u32(itab) + wide(text) + formula(tokens) + u32(0xFFFFFFFF));
    };
    const std::string area3d = u8(0x3B) + u16(0) + u32(0) + u32(9) + u16(0) + u16(1);
    workbook += name(0, 0xFFFFFFFF, "Prices", area3d) + name(0x20, 0, "Print_Area", area3d)
                + name(0, 3, "Local", u8(0x3A) + u16(1) + u32(0) + u16(0xC000))
                + name(0, 2, "OnChart", u8(0x3A) + u16(2) + u32(0) + u16(0))
                + name(0x02, 0xFFFFFFFF, "Macro", u8(0x1E) + u16(1)) + name(0x01, 0xFFFFFFFF, "Blank", "")
                + record(132);
    parts.parts["xl/workbook.bin"] = workbook;
    parts.parts["xl/_rels/workbook.bin.rels"] =
        "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
        "<Relationship Id='rId1' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet' Target='worksheets/sheet1.bin'/>"
        "<Relationship Id='rId2' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet' Target='worksheets/sheet2.bin'/>"
        "<Relationship Id='rId3' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet' Target='worksheets/sheet3.bin'/>"
        "<Relationship Id='rIdChart' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet' Target='chartsheets/sheet1.bin'/>"
        "<Relationship Id='rIdLink' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLink' Target='externalLinks/externalLink1.bin'/>"
        "</Relationships>";
    // The chart sheet's page: its margins and header, in the records a worksheet uses.
    parts.parts["xl/chartsheets/sheet1.bin"] =
        record(129) + record(rt::Margins, f64(0.5) + f64(0.5) + f64(1.5) + f64(1) + f64(0.4) + f64(0.3))
        + record(rt::BeginHeaderFooter, u16(0) + wide("&A") + u32(0xFFFFFFFF) + u32(0xFFFFFFFF) + u32(0xFFFFFFFF)
                                            + u32(0xFFFFFFFF) + u32(0xFFFFFFFF))
        + record(480) + record(130);
    parts.parts["xl/externalLinks/externalLink1.bin"] =
        record(rt::BeginSupBook, u16(0) + wide("rId1")) + record(rt::SupTabs, u32(2) + wide("Jan") + wide("Feb"));
    parts.parts["xl/externalLinks/_rels/externalLink1.bin.rels"] =
        "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
        "<Relationship Id='rId1' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLinkPath' "
        "Target='file:///C:/Data/Prices%202024.xlsx' TargetMode='External'/></Relationships>";
    // Sheet3 refers to the other workbook.
    parts.sheets[2] = rowHeader(0) + record(rt::FmlaNum, cell(0) + f64(3) + u16(0)
                                                           + formula(u8(0x3A) + u16(1) + u32(4) + u16(0x0002)));

    const auto book = read(parts);
    // The chart sheet is a sheet in its place.
    ASSERT_EQ(sheetList(*book), "Sheet1, Sheet2 (hidden), Chart (chart), Sheet3");
    EXPECT_DOUBLE_EQ(book->sheets[2].page.marginTop, 1.5);
    ASSERT_EQ(book->sheets[2].page.oddHeader.center.size(), 1u);
    EXPECT_EQ(book->sheets[2].page.oddHeader.center[0].field, PageField::SheetName);
    EXPECT_TRUE(book->date1904);
    EXPECT_EQ(book->activeSheet, 3); // the fourth tab

    ASSERT_EQ(book->externalBooks.size(), 1u);
    EXPECT_EQ(book->externalBooks[0].target, "file:///C:/Data/Prices%202024.xlsx");
    EXPECT_EQ(book->externalBooks[0].sheetNames, (std::vector<std::string>{"Jan", "Feb"}));
    EXPECT_EQ(formulaText(*book, book->sheets[3], "A1"), "[1]Feb!$C$5");

    // The macro is left out; the chart sheet's name and a name without a definition are kept.
    ASSERT_EQ(book->names.size(), 5u);
    EXPECT_EQ(book->names[0].name, "Prices");
    EXPECT_EQ(book->names[0].sheet, -1);
    EXPECT_EQ(book->names[0].formula, "Sheet1!$A$1:$B$10");
    EXPECT_EQ(book->names[1].name, "_xlnm.Print_Area");
    EXPECT_TRUE(book->names[1].builtIn);
    EXPECT_EQ(book->names[1].sheet, 0);
    EXPECT_EQ(book->names[2].name, "Local");
    EXPECT_EQ(book->names[2].sheet, 3);
    EXPECT_EQ(book->names[2].formula, "[1]Feb!A1");
    EXPECT_EQ(book->names[3].name, "OnChart");
    EXPECT_EQ(book->names[3].sheet, 2);
    EXPECT_EQ(book->names[4].name, "Blank");
    EXPECT_TRUE(book->names[4].formula.empty());
    EXPECT_TRUE(book->names[4].hidden);
}

TEST(XlsbWorkbook, TablesAndStructuredReferences)
{
    const std::string null = u32(0xFFFFFFFF);
    const auto column = [&](uint32_t id, const char* caption) {
        return record(rt::BeginListCol, u32(id) + u32(0) + u32(0xFFFFFFFF) + u32(0xFFFFFFFF) + u32(0xFFFFFFFF) + u32(0)
                                            + null + wide(caption) + null + null + null + null)
               + record(348);
    };
    XlsbParts parts;
    // Sheet2 sums a column of the table on Sheet1 (A1:B4, id 3, a header row).
    parts.sheets = {"", rowHeader(0) + record(rt::FmlaNum, cell(0) + f64(30) + u16(0)
                                                               + formula(u8(0x18) + u8(0x19) + u16(0) + u16(1) + u32(3)
                                                                         + u16(1) + u16(1) + u8(0x42) + u8(1) + u16(4)))};
    parts.parts["xl/tables/table1.bin"] =
        record(rt::BeginList, range(0, 3, 0, 1) + u32(0) + u32(3) + u32(1) + u32(0) + u32(0) + std::string(24, '\xFF')
                                  + u32(0) + wide("Table1") + wide("Costs") + null + null + null + null + null)
        + record(345, u32(2)) + column(1, "Item") + column(2, "Price") + record(346) + record(344);
    parts.parts["xl/worksheets/_rels/sheet1.bin.rels"] =
        "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
        "<Relationship Id='rId1' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/table' "
        "Target='../tables/table1.bin'/></Relationships>";
    const auto book = read(parts);
    ASSERT_EQ(book->tables.size(), 1u);
    const Table& t = book->tables[0];
    EXPECT_EQ(t.name, "Table1");
    EXPECT_EQ(t.displayName, "Costs");
    EXPECT_EQ(t.sheet, 0u);
    EXPECT_EQ(t.range, (CellRange{0, 0, 3, 1}));
    EXPECT_EQ(t.headerRows, 1u);
    ASSERT_EQ(t.columns.size(), 2u);
    EXPECT_EQ(t.columns[1].name, "Price");
    EXPECT_EQ(formulaText(*book, book->sheets[1], "A1"), "SUM(Costs[Price])");
}

TEST(XlsbWorkbook, SheetLayoutViewAndLinks)
{
    XlsbParts parts;
    parts.sheets = {rowHeader(0, 300) + record(rt::CellRk, cell(0) + u32(6)) + rowHeader(2, 600, 0x20)
                    + rowHeader(3, 300, 0x10) + rowHeader(4, 400)};
    const std::string view = record(133) + record(rt::BeginWsView, u16(0x0020) + std::string(28, '\0'))
                             + record(rt::Pane, f64(1) + f64(2) + u32(2) + u32(1) + u32(0) + u8(0x01))
                             + record(rt::EndWsView) + record(rt::BeginWsView, u16(0x0004) + std::string(28, '\0'))
                             + record(rt::EndWsView) + record(134);
    parts.sheetHead[0] = record(rt::WsProp, u16(0) + u8(0) + u8(0x05) + u8(0) + u16(0) + u8(0xFF) + u8(0x00) + u8(0x00)
                                                + u8(0xFF) + u32(0xFFFFFFFF) + u32(0xFFFFFFFF) + wide(""))
                         + view + record(rt::WsFmtInfo, u32(0xFFFFFFFF) + u16(10) + u16(300) + u16(0) + u16(0))
                         + record(390) + record(rt::ColInfo, u32(1) + u32(2) + u32(20 * 256) + u32(0) + u16(0x0002))
                         + record(rt::ColInfo, u32(4) + u32(4) + u32(0) + u32(0) + u16(0x0001))
                         + record(rt::ColInfo, u32(2) + u32(3) + u32(5 * 256) + u32(0) + u16(0)) + record(391);
    parts.sheetTail[0] = record(177, u32(2)) + record(rt::MergeCell, range(0, 1, 0, 2))
                         + record(rt::MergeCell, range(5, 5, 5, 5)) + record(178)
                         + record(rt::HLink, range(0, 0, 0, 0) + wide("rId9") + wide("") + wide("tip") + wide(""))
                         + record(rt::HLink, range(1, 1, 0, 0) + u32(0xFFFFFFFF) + wide("Sheet1!A1") + wide("") + wide(""));
    parts.parts["xl/worksheets/_rels/sheet1.bin.rels"] =
        "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
        "<Relationship Id='rId9' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink' "
        "Target='https://example.com/a?b=1' TargetMode='External'/></Relationships>";
    const auto book = read(parts);
    const Sheet& s = book->sheets[0];
    // Calibri 11, the default font without a styles part: a digit is 7 pixels wide.
    EXPECT_DOUBLE_EQ(s.defaultColWidthPt, 60); // 10 characters and padding, rounded up to 8 pixels
    EXPECT_DOUBLE_EQ(s.defaultRowHeightPt, 15);
    ASSERT_EQ(s.columns.size(), 3u);
    EXPECT_EQ(s.columns[0].first, 1u);
    EXPECT_EQ(s.columns[0].last, 2u);
    EXPECT_DOUBLE_EQ(s.columns[0].widthPt, 105); // 20 characters: 140 pixels
    EXPECT_EQ(s.columns[1].first, 3u); // the overlapping range keeps what the earlier left
    EXPECT_EQ(s.columns[1].last, 3u);
    EXPECT_TRUE(s.columns[2].hidden);
    ASSERT_EQ(s.rows.size(), 3u);
    EXPECT_EQ(s.rows[0].row, 2u);
    EXPECT_DOUBLE_EQ(s.rows[0].heightPt, 30);
    EXPECT_TRUE(s.rows[0].customHeight);
    EXPECT_TRUE(s.rows[1].hidden);
    EXPECT_DOUBLE_EQ(s.rows[2].heightPt, 20);
    EXPECT_FALSE(s.rows[2].customHeight);
    ASSERT_EQ(s.merges.size(), 1u);
    EXPECT_EQ(s.merges[0], (CellRange{0, 0, 1, 2}));
    ASSERT_EQ(s.hyperlinks.size(), 2u);
    EXPECT_EQ(s.hyperlinks[0].target, "https://example.com/a?b=1");
    EXPECT_EQ(s.hyperlinks[0].tooltip, "tip");
    EXPECT_EQ(s.hyperlinks[1].location, "Sheet1!A1");
    EXPECT_EQ(s.hyperlinks[1].range, (CellRange{1, 0, 1, 0}));
    EXPECT_TRUE(s.rightToLeft);
    EXPECT_FALSE(s.showGrid);
    EXPECT_EQ(s.frozenRows, 2u);
    EXPECT_EQ(s.frozenCols, 1u);
    EXPECT_EQ(s.tabColor, "FF0000");
}

// The first view: zoom, the first row and column shown, headings, a split (not frozen) window and
// the active pane's selection, which wins over the selection of another pane.
TEST(XlsbWorkbook, ViewZoomSplitAndSelection)
{
    XlsbParts parts;
    parts.sheets = {""};
    const auto selection = [](uint32_t pane, uint32_t row, uint32_t col) {
        return record(rt::Sel, u32(pane) + u32(row) + u32(col) + u32(0) + u32(1) + range(row, row, col, col));
    };
    parts.sheetHead[0] =
        record(133)
        + record(rt::BeginWsView, u16(0x0004) + u32(0) + u32(9) + u32(3) + u8(0) + u8(0) + u16(150) + std::string(10, '\0'))
        + record(rt::Pane, f64(2400) + f64(0) + u32(0) + u32(7) + u32(1) + u8(0x00)) + selection(3, 0, 0)
        + selection(1, 12, 8) + selection(3, 1, 1) + record(rt::EndWsView)
        + record(rt::BeginWsView, u16(0x000C) + u32(0) + u32(0) + u32(0) + u8(0) + u8(0) + u16(50) + std::string(10, '\0'))
        + selection(3, 4, 4) + record(rt::EndWsView) + record(134);
    const auto book = read(parts);
    const SheetView& v = book->sheets[0].view;
    EXPECT_EQ(v.zoom, 150u);
    EXPECT_EQ(v.topRow, 9u);
    EXPECT_EQ(v.leftCol, 3u);
    EXPECT_FALSE(v.showHeadings);
    EXPECT_DOUBLE_EQ(v.splitXPt, 120);
    EXPECT_DOUBLE_EQ(v.splitYPt, 0);
    EXPECT_EQ(v.paneLeftCol, 7u);
    EXPECT_EQ(v.activePane, ViewPane::TopRight);
    EXPECT_EQ(v.cursorRow, 12u);
    EXPECT_EQ(v.cursorCol, 8u);
    EXPECT_EQ(book->sheets[0].frozenCols, 0u);
}

// Outline levels and folds on rows and columns, where summaries stand, sheet protection with
// what it allows and its password hash, the workbook's structure protection and manual breaks.
TEST(XlsbWorkbook, OutlineProtectionAndPageBreaks)
{
    XlsbParts parts;
    parts.sheets = {rowHeader(0, 300, 0x01) + rowHeader(1, 300, 0x12) + rowHeader(2, 300, 0x08) + rowHeader(3)};
    parts.sheetHead[0] = record(rt::WsProp, u8(0x40) + std::string(18, '\0') + wide(""))
                         + record(390) + record(rt::ColInfo, u32(2) + u32(3) + u32(0) + u32(0) + u16(0x0201))
                         + record(rt::ColInfo, u32(4) + u32(4) + u32(0) + u32(0) + u16(0x1000)) + record(391);
    std::string protection = u16(0xDAA7) + u32(1) + u32(1) + u32(0); // protected, objects locked, scenarios open
    for (const bool allowed : {false, false, false, false, true, false, false, true, false, false, false, false, true})
        protection += u32(allowed ? 1 : 0); // format cells ... select unlocked cells
    const std::string brk = u32(0) + u32(16383) + u32(1) + u32(0);
    parts.sheetTail[0] = record(535, protection) + record(392, u32(2) + u32(2)) + record(396, u32(5) + brk)
                         + record(396, u32(0) + brk) + record(393) + record(394, u32(1) + u32(1))
                         + record(396, u32(3) + u32(0) + u32(1048575) + u32(0) + u32(0)) + record(395);
    parts.workbookExtra = record(534, u16(0x1234) + u16(0) + u16(0x0001));
    const auto book = read(parts);
    const Sheet& s = book->sheets[0];
    EXPECT_EQ(outlineText(s), "rows 1, 2 hidden, 0 collapsed; columns 2 hidden, 0 collapsed");
    EXPECT_TRUE(s.page.summaryBelow);
    EXPECT_FALSE(s.page.summaryRight);

    EXPECT_EQ(protectionText(s.page.protection), "on, hash DAA7: select unlocked, insert rows, delete rows, edit scenarios");
    EXPECT_TRUE(book->protection.structure);
    EXPECT_EQ(book->protection.legacyHash, 0x1234);

    // A break at row 0 starts no page; an automatic break is no manual one.
    EXPECT_EQ(s.page.rowBreaks, std::vector<uint32_t>{5});
    EXPECT_TRUE(s.page.columnBreaks.empty());
}

// A salted password (the records that come before the protection's own) cannot be kept: the sheet
// and the workbook stay protected without one, each with a note. A salted record without a hash
// sets no password.
TEST(XlsbWorkbook, SaltedPasswordProtection)
{
    const auto iso = [](uint32_t hashSize) {
        return u32(hashSize) + std::string(hashSize, '\x5A') + u32(16) + std::string(16, '\x11') + wide("SHA-512");
    };
    std::string flags = u32(1) + u32(0); // protected, objects open
    for (int i = 0; i < 14; ++i)
        flags += u32(0); // scenarios open, every action not allowed
    XlsbParts parts;
    parts.sheets = {"", ""};
    parts.sheetTail[0] = record(678, u32(100000) + flags + iso(64)) + record(535, u16(0) + flags);
    parts.sheetTail[1] = record(678, u32(100000) + flags + iso(0)) + record(535, u16(0) + flags);
    parts.workbookExtra = record(677, u32(100000) + u32(0) + u16(0x0001) + iso(64) + iso(0))
                          + record(534, u16(0) + u16(0) + u16(0x0001));
    const auto book = read(parts);
    const SheetProtection& salted = book->sheets[0].page.protection;
    EXPECT_TRUE(salted.on);
    EXPECT_TRUE(salted.saltedHash);
    EXPECT_EQ(salted.legacyHash, 0);
    EXPECT_TRUE(salted.editObjects);
    EXPECT_FALSE(salted.formatCells);
    const SheetProtection& open = book->sheets[1].page.protection;
    EXPECT_TRUE(open.on);
    EXPECT_FALSE(open.saltedHash);
    EXPECT_TRUE(book->protection.structure);
    EXPECT_TRUE(book->protection.saltedHash);

    std::vector<std::string> where;
    for (const Note& n : book->notes) {
        if (n.what.find("password") != std::string::npos)
            where.push_back(n.where);
    }
    EXPECT_EQ(where, (std::vector<std::string>{"", "sheet \"Sheet1\""}));
}

// Page setup records: margins, print options, paper, scale and fitting, first page number, and
// headers and footers through the same code reader as the other formats. Nonsense is clamped or
// left at its default with a note; a damaged record costs its setting, not the sheet.
TEST(XlsbWorkbook, PageSetupHeadersAndFooters)
{
    const auto nullable = [](const char* text) { return text ? wide(text) : u32(0xFFFFFFFF); };
    const auto setup = [](uint32_t paper, uint32_t scale, int32_t firstPage, uint32_t fitW, uint32_t fitH, uint16_t flags) {
        return record(rt::PageSetup, u32(paper) + u32(scale) + u32(600) + u32(600) + u32(1) + u32(static_cast<uint32_t>(firstPage))
                                         + u32(fitW) + u32(fitH) + u16(flags) + u32(0xFFFFFFFF));
    };
    XlsbParts parts;
    parts.sheets = {rowHeader(0) + record(rt::CellRk, cell(0) + u32(6)), rowHeader(0) + record(rt::CellRk, cell(0) + u32(6)),
                    rowHeader(0) + record(rt::CellRk, cell(0) + u32(6))};
    // Sheet1: A4 landscape at 80%, numbered from 5, pages across first; every margin; centred
    // across with gridlines and headings; odd and first-page headers and footers.
    parts.sheetTail[0] = record(rt::PrintOptions, u16(0x000D))
                         + record(rt::Margins, f64(0.5) + f64(0.6) + f64(1.2) + f64(1.1) + f64(0.4) + f64(0.35))
                         + setup(9, 80, 5, 1, 1, 0x0083)
                         + record(rt::BeginHeaderFooter, u16(0x0002) + nullable("&L&\"Arial,Bold\"&14Report&RPage &P of &N")
                                                             + nullable("&C&A") + nullable(nullptr) + nullable(nullptr)
                                                             + nullable("&CFirst") + nullable(nullptr))
                         + record(480);
    // Sheet2: fitted to 1 x 2 pages (the sheet's properties say so), orientation unset.
    parts.sheetHead[1] = record(rt::WsProp, u16(0x0100) + u8(0) + std::string(8, '\0') + u32(0xFFFFFFFF)
                                                + u32(0xFFFFFFFF) + wide(""));
    parts.sheetTail[1] = setup(5, 100, 1, 1, 2, 0x0040);
    // Sheet3: a scale of 10,000, a negative margin, and a header record cut short.
    parts.sheetTail[2] = record(rt::Margins, f64(-1) + f64(0.6) + f64(1) + f64(1) + f64(0.3) + f64(0.3))
                         + setup(1, 10000, 1, 1, 1, 0) + record(rt::BeginHeaderFooter, u16(0) + u32(500) + u16('x'));
    const auto book = read(parts);
    ASSERT_EQ(book->sheets.size(), 3u);

    const SheetPage& report = book->sheets[0].page;
    EXPECT_TRUE(report.hasSetup);
    EXPECT_EQ(report.paperSize, 9u);
    EXPECT_EQ(report.orientation, PageOrientation::Landscape);
    EXPECT_EQ(report.scale, 80u);
    EXPECT_FALSE(report.fitToPages);
    EXPECT_TRUE(report.useFirstPageNumber);
    EXPECT_EQ(report.firstPageNumber, 5u);
    EXPECT_TRUE(report.overThenDown);
    EXPECT_TRUE(report.centerHorizontally);
    EXPECT_FALSE(report.centerVertically);
    EXPECT_TRUE(report.printHeadings);
    EXPECT_TRUE(report.printGridlines);
    const double margins[] = {report.marginLeft, report.marginRight, report.marginTop,
                              report.marginBottom, report.marginHeader, report.marginFooter};
    const double expected[] = {0.5, 0.6, 1.2, 1.1, 0.4, 0.35};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(margins[i], expected[i]) << "margin " << i;
    EXPECT_FALSE(report.differentOddEven);
    EXPECT_TRUE(report.differentFirst);
    ASSERT_EQ(report.oddHeader.left.size(), 1u);
    EXPECT_EQ(report.oddHeader.left[0].text, "Report");
    EXPECT_TRUE(report.oddHeader.left[0].bold);
    EXPECT_DOUBLE_EQ(report.oddHeader.left[0].sizePt, 14);
    ASSERT_EQ(report.oddHeader.right.size(), 4u);
    EXPECT_EQ(report.oddHeader.right[1].field, PageField::Page);
    EXPECT_EQ(report.oddHeader.right[3].field, PageField::Pages);
    ASSERT_EQ(report.oddFooter.center.size(), 1u);
    EXPECT_EQ(report.oddFooter.center[0].field, PageField::SheetName);
    EXPECT_TRUE(report.evenHeader.empty());
    ASSERT_EQ(report.firstHeader.center.size(), 1u);
    EXPECT_EQ(report.firstHeader.center[0].text, "First");

    const SheetPage& fit = book->sheets[1].page;
    EXPECT_TRUE(fit.fitToPages);
    EXPECT_EQ(fit.fitWidth, 1u);
    EXPECT_EQ(fit.fitHeight, 2u);
    EXPECT_EQ(fit.paperSize, 5u);
    EXPECT_EQ(fit.orientation, PageOrientation::Default);
    EXPECT_FALSE(fit.useFirstPageNumber);
    EXPECT_DOUBLE_EQ(fit.marginLeft, 0.7); // no margins record: Excel's defaults

    const Sheet& odd = book->sheets[2];
    EXPECT_EQ(odd.page.scale, 400u);
    EXPECT_DOUBLE_EQ(odd.page.marginLeft, 0.7);
    EXPECT_DOUBLE_EQ(odd.page.marginRight, 0.6);
    EXPECT_TRUE(odd.page.oddHeader.empty());
    ASSERT_EQ(odd.cells.size(), 1u);
    std::string notes;
    for (const Note& n : book->notes)
        notes += n.what + " (" + n.where + ")\n";
    EXPECT_NE(notes.find("print scale of 10000%"), std::string::npos) << notes;
    EXPECT_NE(notes.find("page margin outside 0 to 50 inches"), std::string::npos) << notes;
    EXPECT_NE(notes.find("damaged page setup record"), std::string::npos) << notes;
    EXPECT_NE(notes.find("Sheet3"), std::string::npos) << notes;
}

TEST(XlsbWorkbook, StylesAndComments)
{
    const auto color = [](uint8_t kind, uint8_t index, int16_t tint, uint32_t rgb) {
        return u8(static_cast<uint8_t>(kind << 1 | 1)) + u8(index) + u16(static_cast<uint16_t>(tint))
               + u8(static_cast<uint8_t>(rgb >> 16)) + u8(static_cast<uint8_t>(rgb >> 8)) + u8(static_cast<uint8_t>(rgb))
               + u8(0xFF);
    };
    const auto font = [&](uint16_t twips, uint16_t weight, const std::string& colour, const char* name) {
        return record(rt::Font, u16(twips) + u16(0x02) + u16(weight) + u16(0) + u8(1) + u8(2) + u8(0) + u8(0) + colour
                                    + u8(0) + wide(name));
    };
    const auto fill = [&](uint32_t pattern, const std::string& fg, const std::string& bg) {
        return record(rt::Fill, u32(pattern) + fg + bg + u32(0) + std::string(40, '\0') + u32(0));
    };
    const auto xf = [](uint16_t numFmt, uint16_t font, uint16_t fillId, uint16_t border, uint16_t flags) {
        return record(rt::Xf, u16(0xFFFF) + u16(numFmt) + u16(font) + u16(fillId) + u16(border) + u8(45) + u8(2)
                                  + u16(flags) + u16(0));
    };
    std::string blxf = u8(0) + u8(0) + color(0, 0, 0, 0);
    XlsbParts parts;
    parts.styles = record(278) + record(rt::BeginFmts, u32(1)) + record(rt::Fmt, u16(164) + wide("0.000\\ \"kg\""))
                   + record(616) + record(rt::BeginFonts, u32(2))
                   + font(200, 400, color(3, 1, 0, 0), "Arial") + font(280, 700, color(2, 0, 0, 0x336699), "Verdana")
                   + record(612) + record(rt::BeginFills, u32(3)) + fill(0, color(0, 0, 0, 0), color(0, 0, 0, 0))
                   + fill(1, color(3, 4, 0, 0), color(1, 64, 0, 0)) + fill(2, color(2, 0, 0, 0xFF0000), color(1, 65, 0, 0))
                   + record(604) + record(rt::BeginBorders, u32(2)) + record(rt::Border, u8(0) + blxf + blxf + blxf + blxf + blxf)
                   + record(rt::Border, u8(0x02) + u8(2) + u8(0) + color(2, 0, 0, 0x00FF00) + blxf + u8(1) + u8(0)
                                            + color(1, 2, 0, 0) + blxf + u8(6) + u8(0) + color(0, 0, 0, 0))
                   + record(614) + record(rt::BeginCellStyleXfs, u32(1)) + xf(0, 0, 0, 0, 0x1010)
                   + record(rt::EndCellStyleXfs) + record(rt::BeginCellXfs, u32(4)) + xf(0, 0, 0, 0, 0x1010)
                   + xf(14, 1, 1, 1, 0x0042 | 0x2000) + xf(164, 0, 2, 0, 0x1010) + xf(0, 7, 9, 9, 0x1010)
                   + record(rt::EndCellXfs) + record(279);
    parts.sheets = {rowHeader(0) + record(rt::CellRk, cell(0, 1) + u32(0x40E5F5C0)) + record(rt::CellReal, cell(1, 2) + f64(1.5))
                    + record(rt::CellBlank, cell(2, 3)) + record(rt::CellRk, cell(3, 50) + u32(6))
                    + rowHeader(1) + record(rt::CellIsst, cell(0) + u32(0)) + record(rt::CellIsst, cell(1) + u32(1))
                    + record(rt::CellRString, cell(2) + u8(1) + wide("in line") + u32(1) + u16(3) + u16(1))};
    // Formatted runs in shared strings: "plain " then "bold" in font 1; the second string's only
    // run names no font of the list, so it is plain text.
    parts.sharedStrings = {"-"};
    parts.parts["xl/sharedStrings.bin"] = record(rt::BeginSst, u32(2) + u32(2))
                                          + record(rt::SstItem, u8(1) + wide("plain bold") + u32(2) + u16(0) + u16(0)
                                                                    + u16(6) + u16(1))
                                          + record(rt::SstItem, u8(1) + wide("lost") + u32(1) + u16(0) + u16(40))
                                          + record(160);
    parts.sheetTail[0] = record(rt::LegacyDrawing, wide("rIdVml"));
    parts.parts["xl/comments1.bin"] =
        record(628) + record(630) + record(rt::CommentAuthor, wide("Ann")) + record(631) + record(633)
        + record(rt::BeginComment, u32(0) + range(0, 0, 1, 1) + std::string(16, '\0'))
        // "Ann:" in the bold font, the rest in the first; a run naming a font past the list keeps the note's.
        + record(rt::CommentText, u8(1) + wide("Ann:\r\nchecked") + u32(3) + u16(0) + u16(1) + u16(4) + u16(0)
                                      + u16(9) + u16(77))
        + record(rt::EndComment)
        + record(rt::BeginComment, u32(5) + range(2, 2, 0, 0) + std::string(16, '\0'))
        + record(rt::CommentText, u8(0) + wide("anonymous")) + record(rt::EndComment) + record(634) + record(629);
    parts.parts["xl/drawings/vmlDrawing1.vml"] =
        "<xml><v:shape><x:ClientData ObjectType=\"Note\"><x:Visible/><x:Row>2</x:Row><x:Column>0</x:Column>"
        "</x:ClientData></v:shape></xml>";
    parts.parts["xl/worksheets/_rels/sheet1.bin.rels"] =
        "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
        "<Relationship Id='rIdC' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments' Target='../comments1.bin'/>"
        "<Relationship Id='rIdVml' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing' Target='../drawings/vmlDrawing1.vml'/>"
        "</Relationships>";
    const auto book = read(parts);
    const Styles& st = book->styles;
    const Sheet& s = book->sheets[0];

    // The default font sets the digit width: Arial 10.
    EXPECT_EQ(st.fonts[0].name, "Arial");
    EXPECT_DOUBLE_EQ(st.fonts[0].sizePt, 10);
    EXPECT_TRUE(st.fonts[0].italic);
    EXPECT_EQ(st.fonts[0].color, Color::fromRgb(0x000000)); // theme colour 1, the dark text colour
    EXPECT_TRUE(st.fonts[1].bold);
    EXPECT_EQ(st.fonts[1].color, Color::fromRgb(0x336699));
    EXPECT_EQ(st.fonts[1].underline, Underline::Single);

    const CellStyle& date = st.cellStyles[cellAt(s, "A1")->style];
    EXPECT_EQ(st.numberFormats[date.numFmt], builtinNumberFormat(14));
    EXPECT_EQ(date.font, 1u);
    EXPECT_EQ(st.fills[date.fill].background, Color::fromRgb(0x4F81BD)); // theme colour 4, accent 1
    EXPECT_EQ(st.borders[date.border].diagonalUp.style, BorderStyle::Double);
    EXPECT_EQ(st.borders[date.border].top.style, BorderStyle::Medium);
    EXPECT_EQ(st.borders[date.border].top.color, Color::fromRgb(0x00FF00));
    EXPECT_EQ(st.borders[date.border].left.style, BorderStyle::Thin);
    EXPECT_EQ(st.borders[date.border].left.color, Color::fromRgb(0xFF0000)); // palette colour 2
    EXPECT_EQ(date.hAlign, HAlign::Center);
    EXPECT_TRUE(date.wrap);
    EXPECT_FALSE(date.locked);
    EXPECT_TRUE(date.formulaHidden);
    EXPECT_EQ(date.rotation, 45);
    EXPECT_EQ(date.indent, 2);
    EXPECT_EQ(date.vAlign, VAlign::Top);

    const CellStyle& kg = st.cellStyles[cellAt(s, "B1")->style];
    EXPECT_EQ(st.numberFormats[kg.numFmt], "0.000\\ \"kg\"");
    EXPECT_EQ(st.fills[kg.fill].background, Color::fromRgb(0xFF8080)); // half red on white
    // Indexes past the lists fall back to the defaults; a style past the list too.
    const CellStyle& wild = st.cellStyles[cellAt(s, "C1")->style];
    EXPECT_EQ(wild.font, 0u);
    EXPECT_EQ(wild.fill, 0u);
    EXPECT_EQ(cellAt(s, "D1")->style, 0u);

    ASSERT_EQ(s.comments.size(), 2u);
    EXPECT_EQ(s.comments[0].row, 0u);
    EXPECT_EQ(s.comments[0].col, 1u);
    EXPECT_EQ(s.comments[0].author, "Ann");
    EXPECT_EQ(s.comments[0].text, "Ann:\nchecked");
    const std::vector<TextRun> noteRuns = {{"Ann:", 1, true}, {"\nche", 0, true}, {"cked", 0, false}};
    EXPECT_EQ(s.comments[0].runs, noteRuns);
    EXPECT_TRUE(s.comments[1].runs.empty());
    EXPECT_FALSE(s.comments[0].visible);

    const auto runsOf = [&](const char* name) {
        const Cell* c = cellAt(s, name);
        const auto it = c ? book->richTexts.find(c->text) : book->richTexts.end();
        return it == book->richTexts.end() ? std::vector<TextRun>{} : it->second;
    };
    EXPECT_EQ(shown(*book, s, "A2"), "'plain bold'");
    EXPECT_EQ(runsOf("A2"), (std::vector<TextRun>{{"plain ", 0, true}, {"bold", 1, true}}));
    EXPECT_EQ(shown(*book, s, "B2"), "'lost'");
    EXPECT_TRUE(runsOf("B2").empty());
    EXPECT_EQ(shown(*book, s, "C2"), "'in line'");
    EXPECT_EQ(runsOf("C2"), (std::vector<TextRun>{{"in ", 0, false}, {"line", 1, true}}));
    EXPECT_EQ(s.comments[1].author, "");
    EXPECT_TRUE(s.comments[1].visible);
}

TEST(XlsbWorkbook, DamagedWorkbooksFailWithAReason)
{
    const auto sheetWith = [](const std::string& records) {
        XlsbParts parts;
        parts.sheets = {records};
        return parts;
    };
    XlsbParts cutWorkbook;
    cutWorkbook.sheets = {""};
    cutWorkbook.parts["xl/workbook.bin"] = record(131) + record(143) + std::string("\x9C\x01\x24\x00", 4);
    XlsbParts shortSheetList;
    shortSheetList.sheets = {""};
    shortSheetList.parts["xl/workbook.bin"] = record(131) + record(rt::BundleSh, u32(0) + u32(1) + u32(50) + "rI");
    XlsbParts badStrings;
    badStrings.sheets = {""};
    badStrings.sharedStrings = {"x"};
    badStrings.parts["xl/sharedStrings.bin"] = record(159, u32(1) + u32(1)) + record(rt::SstItem, u8(0) + u32(1000) + "ab");
    XlsbParts badStyles;
    badStyles.sheets = {""};
    badStyles.styles = record(rt::BeginFonts, u32(1)) + record(rt::Font, u16(220));

    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* message;
    } cases[] = {
        {"a workbook part cut short", cutWorkbook.build(), "xl/workbook.bin ends inside record 156"},
        {"a sheet entry shorter than its strings", shortSheetList.build(), "record 156 at offset"},
        {"a shared string longer than its record", badStrings.build(), "of xl/sharedStrings.bin is shorter than its contents"},
        {"a font record cut short", badStyles.build(), "of xl/styles.bin is shorter than its contents"},
        {"a number cell without its number", sheetWith(rowHeader(0) + record(rt::CellReal, cell(0) + "1234")).build(),
         "record 5 at offset"},
        {"a cell past the last column", sheetWith(rowHeader(0) + record(rt::CellRk, cell(16384) + u32(2))).build(),
         "has a cell at row 1, column 16385, outside the grid"},
        {"a row past the last", sheetWith(rowHeader(1048576)).build(), "has a row at row 1048577"},
        {"a formula longer than its record", sheetWith(record(rt::FmlaNum, cell(0) + f64(1) + u16(0) + u32(500) + "ab")).build(),
         "is shorter than its contents"},
        {"a malformed record header", sheetWith(std::string("\x81\x81\x01", 3)).build(),
         "xl/worksheets/sheet1.bin has a malformed record header"},
    };
    for (const auto& c : cases) {
        try {
            readOoxmlPackage(c.bytes);
            ADD_FAILURE() << c.what << ": read without complaint";
        } catch (const ReadError& e) {
            const std::string message = e.what();
            EXPECT_EQ(e.reason(), FailureReason::Damaged) << c.what << ": " << message;
            if (std::string_view(c.what) == "a malformed record header") {
                EXPECT_EQ(e.part(), "xl/worksheets/sheet1.bin");
                EXPECT_GE(e.offset(), 0);
            }
            EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        }
    }
}

TEST(XlsbWorkbook, EncryptedWorkbooksOpenWithTheDefaultPasswordOnly)
{
    const std::string dir = std::string(CW_SOURCE_DIR) + "/tests/read_xlsb/data/";
    std::shared_ptr<Workbook> book;
    ASSERT_NO_THROW(book = readWorkbook(dir + "agile-default.xlsb"));
    ASSERT_EQ(book->sheets.size(), 2u);
    EXPECT_EQ(book->sheets[0].name, "Accounts");
    EXPECT_EQ(shown(*book, book->sheets[0], "B2"), "1200.5");
    EXPECT_EQ(shown(*book, book->sheets[0], "A2"), "'Rent'");
    EXPECT_EQ(formulaText(*book, book->sheets[0], "B3"), "B2*2");
    try {
        readWorkbook(dir + "agile-secret.xlsb");
        ADD_FAILURE() << "opened without the password";
    } catch (const ReadError& e) {
        EXPECT_EQ(e.reason(), FailureReason::PasswordProtected) << e.what();
    }
}

TEST(XlsbWorkbook, SheetAutofilterCriteria)
{
    // A1:D8: column A shows 1, 3 and blanks; B at least 2 and below "x*" (both); C the bottom 5
    // percent; D's comparison is cut short and costs D alone. Sheet2's filter runs past the grid.
    const auto column = [](uint32_t col, const std::string& body) {
        return record(rt::BeginFilterColumn, u32(col) + u16(0)) + body + record(rt::EndFilterColumn);
    };
    const std::string filter =
        record(rt::BeginAFilter, range(0, 7, 0, 3))
        + column(0, record(rt::BeginFilters, u32(1) + u32(0)) + record(rt::Filter, wide("1")) + record(rt::Filter, wide("3"))
                        + record(166))
        + column(1, record(rt::BeginCustomFilters, u32(1)) + record(rt::CustomFilter, u8(4) + u8(6) + f64(2))
                        + record(rt::CustomFilter, u8(6) + u8(1) + std::string(8, '\0') + wide("x*")) + record(173))
        + column(2, record(rt::Top10Filter, u8(0x02) + f64(5) + f64(0)))
        + column(3, record(rt::BeginCustomFilters, u32(0)) + record(rt::CustomFilter, u8(4) + u8(6) + "ab"))
        + record(rt::EndAFilter);
    XlsbParts parts;
    parts.sheets = {rowHeader(0), rowHeader(0)};
    parts.sheetTail[0] = filter;
    parts.sheetTail[1] = record(rt::BeginAFilter, range(0, 7, 0, 16384)) + record(rt::EndAFilter);
    const auto book = read(parts);

    const auto& f = book->sheets[0].rules.autoFilter;
    ASSERT_TRUE(f);
    EXPECT_EQ(f->range, (CellRange{0, 0, 7, 3}));
    ASSERT_EQ(f->columns.size(), 3u);
    EXPECT_EQ(f->columns[0].kind, FilterKind::Values);
    EXPECT_EQ(f->columns[0].values, (std::vector<std::string>{"1", "3"}));
    EXPECT_TRUE(f->columns[0].blank);
    const FilterColumn& b = f->columns[1];
    EXPECT_EQ(b.kind, FilterKind::Custom);
    EXPECT_TRUE(b.all);
    ASSERT_EQ(b.conditions.size(), 2u);
    EXPECT_EQ(b.conditions[0].op, RuleOperator::GreaterEqual);
    EXPECT_EQ(b.conditions[0].value, "2");
    EXPECT_EQ(b.conditions[1].op, RuleOperator::Less);
    EXPECT_EQ(b.conditions[1].value, "x*");
    EXPECT_EQ(f->columns[2].kind, FilterKind::Top10);
    EXPECT_FALSE(f->columns[2].top);
    EXPECT_TRUE(f->columns[2].percent);
    EXPECT_EQ(f->columns[2].count, 5);

    EXPECT_FALSE(book->sheets[1].rules.autoFilter);
    ASSERT_EQ(book->notes.size(), 1u);
    EXPECT_EQ(book->notes[0].what, "1 autofilter with a damaged range or formula left out");
}

TEST(XlsbWorkbook, DataValidations)
{
    // A2:A9 a typed list with its messages; B2:B9 whole numbers between 1 and B1 (relative to the
    // first cell); then a kind that does not exist, and one whose formula is cut short.
    const auto ranges = [](uint32_t col) { return u32(1) + range(1, 8, col, col); };
    const auto noText = u32(0xFFFFFFFF);
    const std::string list = record(rt::DVal, u32(3 | (1u << 7) | (1u << 8) | (1u << 19)) + ranges(0) + wide("No")
                                                  + wide("Not a fruit") + noText + wide("Pick one")
                                                  + formula(u8(0x17) + shortWide(std::string("apple\0pear", 10)))
                                                  + formula(""));
    const std::string whole = record(rt::DVal, u32(1 | (1u << 4) | (0u << 20)) + ranges(1) + noText + noText + noText
                                                   + noText + formula(u8(0x1E) + u16(1)) + formula(refNToken(-1, 0)));
    const std::string unknown = record(rt::DVal, u32(9) + ranges(2) + noText + noText + noText + noText + formula("")
                                                     + formula(""));
    const std::string cut = record(rt::DVal, u32(1) + ranges(3) + noText + noText + noText + noText + u32(40) + "ab");
    XlsbParts parts;
    parts.sheets = {rowHeader(0)};
    parts.sheetTail[0] = record(573, std::string(18, '\0')) + list + whole + unknown + cut + record(574);
    const auto book = read(parts);

    const auto& v = book->sheets[0].rules.validations;
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].kind, ValidationKind::List);
    EXPECT_EQ(v[0].formula1, "\"apple,pear\"");
    EXPECT_TRUE(v[0].allowBlank);
    EXPECT_TRUE(v[0].showError);
    EXPECT_FALSE(v[0].showInput);
    EXPECT_EQ(v[0].errorTitle, "No");
    EXPECT_EQ(v[0].error, "Not a fruit");
    EXPECT_EQ(v[0].promptTitle, "");
    EXPECT_EQ(v[0].prompt, "Pick one");
    EXPECT_EQ(v[0].ranges, (std::vector<CellRange>{{1, 0, 8, 0}}));
    EXPECT_EQ(v[1].kind, ValidationKind::Whole);
    EXPECT_EQ(v[1].op, RuleOperator::Between);
    EXPECT_EQ(v[1].alert, ValidationAlert::Warning);
    EXPECT_EQ(v[1].formula1, "1");
    EXPECT_EQ(v[1].formula2, "B1");

    ASSERT_EQ(book->notes.size(), 1u);
    EXPECT_EQ(book->notes[0].what, "2 data validations with a damaged range or formula left out");
}
