// The BIFF record stream: synthetic workbook streams built here read into the copy model
// (shared strings split across CONTINUE records, RK numbers, formulas with their cached results,
// shared formulas, dates), and damaged or protected streams refused with ReadError.
#include "convert/model/NumberFormat.h"
#include "convert/read/WorkbookReader.h"
#include "convert/read/xls/CodePage.h"
#include "convert/read/xls/XlsReader.h"
#include "tests/read_xls/RecordStream.h"
#include "tests/support/DataFiles.h"
#include "tests/support/ModelText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include <zlib.h>

using namespace cw;
using namespace std::string_literals;

using namespace cw::test::biff;

namespace {

std::string text(const Workbook& book, const Cell& c) { return std::string(book.strings.get(c.text)); }

// The cell at (row, col); an empty cell, and a failure, when there is none.
const Cell& at(const Sheet& sheet, uint32_t row, uint32_t col)
{
    for (const Cell& c : sheet.cells) {
        if (c.row == row && c.col == col)
            return c;
    }
    ADD_FAILURE() << "no cell " << cellName(row, col);
    static const Cell none;
    return none;
}

// Why the stream cannot be read and the message, or nothing when it reads.
std::optional<std::pair<FailureReason, std::string>> readError(const Bytes& stream)
{
    try {
        xls::readBiffStream(stream);
    } catch (const ReadError& e) {
        return std::make_pair(e.reason(), std::string(e.what()));
    }
    return std::nullopt;
}

} // namespace

TEST(XlsRecords, SharedStringsSurviveContinueBoundaries)
{
    // SST: "plain"; "abcdef" whose last three characters move to a CONTINUE record that switches
    // to UTF-16; a rich string (two runs) and a phonetic string whose extra data must be
    // skipped; "x" starting a CONTINUE of its own; a string whose characters all start in a
    // CONTINUE record.
    const Bytes part1 = cat({u32(6), u32(6), str("plain"), u16(6), {0x00}, {'a', 'b', 'c'}});
    const Bytes part2 = cat({{0x01}, {'d', 0, 'e', 0, 0xA9, 0x03}, u16(4), {0x08}, u16(2), {'r', 'i', 'c', 'h'},
                             u32(0), u32(0), u16(3), {0x04}, u32(6), {'p', 'h', 'o'}, {1, 2, 3, 4, 5, 6}});
    const Bytes part3 = cat({str("x"), u16(2), {0x01}});
    const Bytes part4 = cat({{0x00}, {'y', 'z'}});
    const Bytes stream = workbook(
        [&](Stream& s) {
            s.rec(0x00FC, part1);
            s.rec(0x003C, part2);
            s.rec(0x003C, part3);
            s.rec(0x003C, part4);
        },
        [](Stream& s) {
            for (uint16_t i = 0; i < 6; ++i)
                s.rec(0x00FD, cat({cell(i, 0), u32(i)}));
        });
    const auto book = xls::readBiffStream(stream);
    ASSERT_EQ(book->sheets.size(), 1u);
    const Sheet& sheet = book->sheets[0];
    const char* expected[] = {"plain", "abcde\xCE\xA9", "rich", "pho", "x", "yz"};
    ASSERT_EQ(sheet.cells.size(), 6u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(text(*book, sheet.cells[i]), expected[i]);
}

// The pages kept as another page with a few bytes changed: the changed bytes and the ones they
// share with the page they are built from.
TEST(XlsRecords, CodePagesBuiltFromAnotherDecodeBothTheirOwnAndItsBytes)
{
    struct Case {
        uint16_t page;
        uint8_t byte;
        const char* utf8;
    };
    const Case cases[] = {
        {10079, 0xA0, "\u00DD"}, {10079, 0xDE, "\u00DE"}, {10079, 0xE0, "\u00FD"}, {10079, 0xA1, "\u00B0"},
        {10081, 0xDA, "\u011E"}, {10081, 0xF5, "\uF8A0"}, {10081, 0xF6, "\u02C6"}, {10081, 0x80, "\u00C4"},
        {1254, 0xD0, "\u011E"},  {1254, 0xFE, "\u015F"},  {1254, 0x8E, "\u008E"},  {1254, 0x80, "\u20AC"},
        {1258, 0xFE, "\u20AB"},  {1258, 0xCC, "\u0300"},  {1258, 0x8A, "\u008A"},  {1258, 0xD1, "\u00D1"},
    };
    for (const Case& c : cases) {
        xls::CodePage page;
        page.set(c.page);
        std::string out;
        page.decode(&c.byte, 1, out);
        EXPECT_EQ(out, c.utf8) << "page " << c.page << " byte " << int(c.byte);
    }
}

TEST(XlsRecords, CellRecordsKeepTheirValuesAndTypes)
{
    const Bytes stream = workbook(
        [](Stream& s) {
            s.rec(0x0022, u16(1)); // 1904 date system
            s.rec(0x041E, cat({u16(164), str("yyyy-mm-dd")}));
            const Bytes plain = cat({u16(0), u16(0), u16(0x0001), Bytes(14, 0)});
            for (int i = 0; i < 16; ++i)
                s.rec(0x00E0, plain);
            s.rec(0x00E0, cat({u16(0), u16(164), u16(0x0001), Bytes(14, 0)})); // XF 16: a custom date
            s.rec(0x00E0, cat({u16(0), u16(14), u16(0x0001), Bytes(14, 0)}));  // XF 17: built-in date
        },
        [](Stream& s) {
            // RK numbers: integers, integers in hundredths, and the high bits of doubles.
            s.rec(0x027E, cat({cell(0, 0), u32((1u << 2) | 2)}));
            s.rec(0x027E, cat({cell(0, 1), u32(static_cast<uint32_t>(-5 << 2) | 2)}));
            s.rec(0x027E, cat({cell(0, 2), u32((12345u << 2) | 3)}));
            s.rec(0x027E, cat({cell(0, 3), u32(0x3FF80000)}));
            s.rec(0x027E, cat({cell(0, 4), u32(0x3FF80001)}));
            s.rec(0x00BD, cat({u16(1), u16(0), u16(16), u32(0x40590000), u16(17), u32((7u << 2) | 2), u16(1)}));
            s.rec(0x0203, cat({cell(2, 0), f64(-0.25)}));
            s.rec(0x0204, cat({cell(2, 1), str("label")}));
            s.rec(0x0205, cat({cell(2, 2), {0x01, 0x00}}));
            s.rec(0x0205, cat({cell(2, 3), {0x2A, 0x01}}));
            s.rec(0x00BE, cat({u16(3), u16(0), u16(15), u16(15), u16(1)}));
        });
    const auto book = xls::readBiffStream(stream);
    const Sheet& sheet = book->sheets[0];
    EXPECT_EQ(sheet.name, "Data");
    EXPECT_TRUE(book->date1904);
    const std::pair<std::pair<uint32_t, uint32_t>, double> numbers[] = {
        {{0, 0}, 1}, {{0, 1}, -5}, {{0, 2}, 123.45}, {{0, 3}, 1.5}, {{0, 4}, 0.015}, {{1, 0}, 100}, {{1, 1}, 7}, {{2, 0}, -0.25},
    };
    for (const auto& [pos, value] : numbers) {
        const Cell& c = at(sheet, pos.first, pos.second);
        EXPECT_EQ(c.type, CellType::Number);
        EXPECT_DOUBLE_EQ(c.number, value) << cellName(pos.first, pos.second);
    }
    const auto formatOf = [&](const Cell& c) { return book->styles.numberFormats[book->styles.cellStyles[c.style].numFmt]; };
    EXPECT_EQ(formatOf(at(sheet, 1, 0)), "yyyy-mm-dd");
    EXPECT_TRUE(isDateOrTimeKind(classifyNumberFormat(formatOf(at(sheet, 1, 1)))));
    EXPECT_EQ(formatOf(at(sheet, 0, 0)), "General");
    EXPECT_EQ(text(*book, at(sheet, 2, 1)), "label");
    EXPECT_EQ(at(sheet, 2, 2).type, CellType::Boolean);
    EXPECT_TRUE(at(sheet, 2, 2).boolean);
    EXPECT_EQ(at(sheet, 2, 3).type, CellType::Error);
    EXPECT_EQ(at(sheet, 2, 3).error, ErrorCode::NA);
    EXPECT_EQ(at(sheet, 3, 1).type, CellType::Empty);
}

TEST(XlsRecords, FormulasKeepTheirCachedResultsAndSharedFormulasTheirOrigin)
{
    auto formula = [](uint16_t row, uint16_t col, const Bytes& value, const Bytes& tokens) {
        return cat({cell(row, col), value, u16(0), u32(0), u16(static_cast<uint16_t>(tokens.size())), tokens});
    };
    auto special = [](uint8_t type, uint8_t v) { return Bytes{type, 0, v, 0, 0, 0, 0xFF, 0xFF}; };
    const Bytes refA1 = {0x44, 0x00, 0x00, 0x00, 0xC0};
    const Bytes stream = workbook([](Stream&) {},
                                  [&](Stream& s) {
                                      s.rec(0x0006, formula(0, 1, special(0, 0), cat({refA1, {0x1E, 0x01, 0x00, 0x08}})));
                                      s.rec(0x0207, str("cached text"));
                                      s.rec(0x0006, formula(1, 1, special(1, 1), {0x1D, 0x01}));
                                      s.rec(0x0006, formula(2, 1, special(2, 0x07), {0x1C, 0x07}));
                                      s.rec(0x0006, formula(3, 1, special(3, 0), {0x17, 0x00, 0x00}));
                                      // A shared formula over C1:C3 whose master is C2, "=B(row)*2".
                                      s.rec(0x0006, formula(1, 2, f64(4), {0x01, 0x01, 0x00, 0x02, 0x00}));
                                      s.rec(0x04BC, cat({u16(0), u16(2), {0x02, 0x02, 0x00, 0x03}, u16(9),
                                                         {0x4C, 0x00, 0x00, 0xFF, 0xC0, 0x1E, 0x02, 0x00, 0x05}}));
                                      s.rec(0x0006, formula(0, 2, f64(2), {0x01, 0x01, 0x00, 0x02, 0x00}));
                                      s.rec(0x0006, formula(2, 2, f64(6), {0x01, 0x01, 0x00, 0x02, 0x00}));
                                      // Cells may name any cell of the range as their master: C3 here.
                                      s.rec(0x0006, formula(3, 2, f64(8), {0x01, 0x02, 0x00, 0x02, 0x00}));
                                      // A tall range, E101:E2000, named by a cell in its middle.
                                      s.rec(0x0006, formula(100, 4, f64(1), {0x01, 0x64, 0x00, 0x04, 0x00}));
                                      s.rec(0x04BC, cat({u16(100), u16(1999), {0x04, 0x04, 0x00, 0x03}, u16(9),
                                                         {0x4C, 0x00, 0x00, 0xFF, 0xC0, 0x1E, 0x02, 0x00, 0x05}}));
                                      s.rec(0x0006, formula(2500, 4, f64(1), {0x01, 0xDC, 0x05, 0x04, 0x00}));
                                  });
    const auto book = xls::readBiffStream(stream);
    const Sheet& sheet = book->sheets[0];
    EXPECT_EQ(text(*book, at(sheet, 0, 1)), "cached text");
    EXPECT_TRUE(at(sheet, 1, 1).boolean);
    EXPECT_EQ(at(sheet, 2, 1).error, ErrorCode::Div0);
    EXPECT_EQ(text(*book, at(sheet, 3, 1)), "");
    EXPECT_DOUBLE_EQ(at(sheet, 2, 2).number, 6);
    std::map<std::string, std::string> formulas;
    for (const Formula& f : sheet.formulas) {
        const Cell& c = sheet.cells[f.cell];
        EXPECT_TRUE(c.hasFormula());
        formulas[cellName(c.row, c.col)] = std::string(book->formulaTexts.get(f.text)) + " @" + cellName(f.originRow, f.originCol);
    }
    EXPECT_EQ(formulas["B1"], "A1&1 @B1");
    EXPECT_EQ(formulas["B2"], "TRUE @B2");
    EXPECT_EQ(formulas["C1"], "B2*2 @C2");
    EXPECT_EQ(formulas["C2"], "B2*2 @C2");
    EXPECT_EQ(formulas["C3"], "B2*2 @C2");
    EXPECT_EQ(formulas["C4"], "B2*2 @C2");
    EXPECT_EQ(formulas["E101"], "D101*2 @E101");
    EXPECT_EQ(formulas["E2501"], "D101*2 @E101");
}

TEST(XlsRecords, DamagedOrProtectedStreamsFailClearly)
{
    const Bytes good = workbook([](Stream&) {}, [](Stream& s) { s.rec(0x0203, cat({cell(0, 0), f64(1)})); });
    struct Case {
        const char* what;
        Bytes stream;
        FailureReason reason;
        const char* expected; // where the message says the fault is
    };
    Bytes lying = good;
    lying[lying.size() - 4 - 14 - 2] = 0xFF; // the NUMBER record claims more bytes than follow
    Bytes shortCell = workbook([](Stream&) {}, [](Stream& s) { s.rec(0x0203, cat({cell(0, 0), u16(1)})); });
    const Case cases[] = {
        {"password", workbook([](Stream& s) { s.rec(0x002F, cat({u16(1), u16(1), u16(1), Bytes(48, 0)})); }, [](Stream&) {}),
         FailureReason::PasswordProtected, ""},
        {"cut in the globals", Bytes(good.begin(), good.begin() + 24), FailureReason::Damaged, "truncated"},
        {"a length that runs past the end", lying, FailureReason::Damaged, "runs past the end"},
        {"a cell record shorter than its fields", shortCell, FailureReason::Damaged, "shorter than its contents"},
        {"a string index past the table", workbook([](Stream&) {}, [](Stream& s) { s.rec(0x00FD, cat({cell(0, 0), u32(3)})); }),
         FailureReason::Damaged, "shared string"},
        {"no beginning-of-file record", cat({u16(0x0203), u16(0)}), FailureReason::Damaged, "beginning-of-file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto error = readError(c.stream);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->first, c.reason) << error->second;
        EXPECT_NE(error->second.find(c.expected), std::string::npos) << error->second;
    }
    EXPECT_FALSE(readError(good).has_value());
}

TEST(XlsRecords, BareOldFilesAreRecognised)
{
    // An Excel 4 worksheet: BOF, one NUMBER, EOF.
    Stream s;
    s.rec(0x0409, cat({u16(0), u16(0x0010), u16(0)}));
    s.rec(0x0203, cat({cell(1, 1), f64(42)}));
    s.rec(0x000A, {});
    EXPECT_TRUE(xls::isBareBiffStream(s.bytes));
    EXPECT_TRUE(xls::isBareWorksheet(s.bytes));
    const auto book = readWorkbookFromMemory(s.bytes);
    ASSERT_EQ(book->sheets.size(), 1u);
    ASSERT_EQ(book->sheets[0].cells.size(), 1u);
    EXPECT_DOUBLE_EQ(book->sheets[0].cells[0].number, 42);
    EXPECT_FALSE(xls::isBareBiffStream(Bytes{'P', 'K', 3, 4, 0, 0, 0, 0}));
}

// Names of an Excel 4 worksheet (their own NAME record, references without a sheet): the user's
// are the workbook's, the built-in ones the sheet's, one without a definition kept empty. In a
// later workbook the markers of newer functions stay as names without a definition, and a macro
// procedure's name (no definition) is left out.
TEST(XlsRecords, NamesOfOldFilesAndFunctionMarkers)
{
    const auto oldName = [](uint16_t flags, const Bytes& name, const Bytes& tokens) {
        return cat({u16(flags), {0, static_cast<uint8_t>(name.size())}, u16(static_cast<uint16_t>(tokens.size())), name, tokens});
    };
    Stream s;
    s.rec(0x0409, cat({u16(0), u16(0x0010), u16(0)}));
    s.rec(0x0218, oldName(0, {'H', 'e', 'r', 'e'}, {0x2C, 0x9B, 0x00, 0x00}));
    s.rec(0x0218, oldName(0x20, {0x06}, {0x2D, 0x00, 0x00, 0xA2, 0x00, 0x00, 0x0B}));
    s.rec(0x0218, oldName(0x20, {0x04}, {}));
    s.rec(0x0203, cat({cell(0, 0), f64(1)}));
    s.rec(0x000A, {});
    const auto old = xls::readBiffStream(s.bytes);
    ASSERT_EQ(old->names.size(), 3u);
    EXPECT_EQ(old->names[0].name, "Here");
    EXPECT_EQ(old->names[0].sheet, -1);
    EXPECT_EQ(old->names[0].formula, "$A$156");
    EXPECT_EQ(old->names[1].name, "_xlnm.Print_Area");
    EXPECT_EQ(old->names[1].sheet, 0);
    EXPECT_EQ(old->names[1].formula, "$A$1:$L$163");
    EXPECT_EQ(old->names[2].name, "_xlnm.Database");
    EXPECT_EQ(old->names[2].sheet, 0);
    EXPECT_TRUE(old->names[2].formula.empty());

    const auto name = [](uint16_t flags, const std::string& text, const Bytes& tokens) {
        return cat({u16(flags), {0, static_cast<uint8_t>(text.size())}, u16(static_cast<uint16_t>(tokens.size())),
                    u16(0), u16(0), u32(0), {0x00}, Bytes(text.begin(), text.end()), tokens});
    };
    const Bytes nameError = {0x1C, 0x1D};
    const auto book = xls::readBiffStream(workbook(
        [&](Stream& g) {
            g.rec(0x0018, name(0x038B, "_xlfn.CONCAT", nameError));
            g.rec(0x0018, name(0, "_xlpm.x", nameError));
            g.rec(0x0018, name(0, "Button1_Click", {}));
            g.rec(0x0018, name(0, "Seven", {0x1E, 0x07, 0x00}));
        },
        [](Stream&) {}));
    std::vector<std::pair<std::string, std::string>> names;
    for (const DefinedName& n : book->names)
        names.emplace_back(n.name, n.formula);
    EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{{"_xlfn_CONCAT", ""}, {"_xlpm_x", ""}, {"Seven", "7"}}));
}

TEST(XlsRecords, PageSetupRecordsAndFormattedRuns)
{
    // SETUP: A4 at 10000% (clamped), first page 3, fit 2 x 0, landscape, over then down, used
    // first page number; then the header and footer margins.
    const Bytes setup = cat({u16(9), u16(10000), u16(3), u16(2), u16(0), u16(0x0081), u16(600), u16(600), f64(0.2),
                             f64(0.1), u16(1)});
    // SST: "ab cd" with "cd" in font 5 (the sixth record, number 4 never being written).
    const Bytes sst = cat({u32(1), u32(1), u16(5), {0x08}, u16(1), {'a', 'b', ' ', 'c', 'd'}, u16(3), u16(5)});
    const Bytes stream = workbook([&](Stream& s) { s.rec(0x00FC, sst); },
                                  [&](Stream& s) {
                                      s.rec(0x00FD, cat({cell(0, 0), u32(0)}));
                                      // RSTRING: "xy z" with "z" in font 6; the runs follow the text.
                                      s.rec(0x00D6, cat({cell(1, 0), str("xy z"), u16(1), u16(3), u16(6)}));
                                      s.rec(0x0081, u16(0x0100)); // fit to pages
                                      s.rec(0x0014, str("&LLeft&RPage &P"));
                                      s.rec(0x0015, {}); // no footer
                                      s.rec(0x0026, f64(0.4));
                                      s.rec(0x0029, f64(-3)); // absurd: left at Excel's default
                                      s.rec(0x0083, u16(1));
                                      s.rec(0x002B, u16(1));
                                      s.rec(0x001B, cat({u16(2), u16(20), u16(0), u16(255), u16(10), u16(0), u16(255)}));
                                      s.rec(0x00A1, setup);
                                  });
    const auto book = xls::readBiffStream(stream);
    const SheetPage& p = book->sheets.at(0).page;
    EXPECT_TRUE(p.hasSetup);
    EXPECT_EQ(p.paperSize, 9u);
    EXPECT_EQ(p.scale, 400u);
    EXPECT_EQ(p.orientation, PageOrientation::Landscape);
    EXPECT_TRUE(p.overThenDown);
    EXPECT_TRUE(p.useFirstPageNumber);
    EXPECT_EQ(p.firstPageNumber, 3u);
    EXPECT_TRUE(p.fitToPages);
    EXPECT_EQ(p.fitWidth, 2u);
    EXPECT_EQ(p.fitHeight, 0u);
    EXPECT_DOUBLE_EQ(p.marginLeft, 0.4);
    EXPECT_DOUBLE_EQ(p.marginBottom, 1.0);
    EXPECT_DOUBLE_EQ(p.marginHeader, 0.2);
    EXPECT_DOUBLE_EQ(p.marginFooter, 0.1);
    EXPECT_TRUE(p.centerHorizontally);
    EXPECT_TRUE(p.printGridlines);
    EXPECT_EQ(p.rowBreaks, (std::vector<uint32_t>{10, 20}));
    ASSERT_EQ(p.oddHeader.left.size(), 1u);
    EXPECT_EQ(p.oddHeader.left[0].text, "Left");
    ASSERT_EQ(p.oddHeader.right.size(), 2u);
    EXPECT_EQ(p.oddHeader.right[1].field, PageField::Page);
    EXPECT_TRUE(p.oddFooter.empty());
    ASSERT_EQ(book->notes.size(), 2u);

    ASSERT_EQ(book->richTexts.count(0), 1u);
    const std::vector<TextRun>& runs = book->richTexts.at(0);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "ab ");
    EXPECT_FALSE(runs[0].hasFont);
    EXPECT_EQ(runs[1].text, "cd");
    EXPECT_TRUE(runs[1].hasFont);
    EXPECT_EQ(runs[1].font, 4u);

    const Sheet& sheet = book->sheets.at(0);
    ASSERT_EQ(sheet.cells.size(), 2u);
    ASSERT_EQ(book->richTexts.count(sheet.cells[1].text), 1u);
    EXPECT_EQ(book->richTexts.at(sheet.cells[1].text), (std::vector<TextRun>{{"xy ", 0, false}, {"z", 5, true}}));
}

// A sheet's view: WINDOW2 (no gridlines or headings, frozen, shown from row 5 and column C), SCL
// (the zoom, which wins over WINDOW2's), PANE and the active pane's SELECTION; a split window's
// PANE gives distances instead of counts.
TEST(XlsRecords, ViewRecords)
{
    const auto window2 = [](uint16_t flags) { return cat({u16(flags), u16(4), u16(2), u32(0), u16(0), u16(80), u32(0)}); };
    const auto selection = [](uint8_t pane, uint16_t row, uint16_t col) {
        return cat({{pane}, u16(row), u16(col), u16(0), u16(1), u16(row), u16(row), {static_cast<uint8_t>(col)},
                    {static_cast<uint8_t>(col)}});
    };
    const Bytes frozen = workbook([](Stream&) {},
                                  [&](Stream& s) {
                                      s.rec(0x023E, window2(0x0008));
                                      s.rec(0x00A0, cat({u16(3), u16(2)}));
                                      s.rec(0x0041, cat({u16(1), u16(2), u16(6), u16(3), {0x00}}));
                                      s.rec(0x001D, selection(3, 0, 0));
                                      s.rec(0x001D, selection(0, 9, 4));
                                      s.rec(0x001D, selection(2, 1, 1));
                                  });
    const auto book = xls::readBiffStream(frozen);
    const Sheet& sheet = book->sheets.at(0);
    EXPECT_FALSE(sheet.showGrid);
    EXPECT_FALSE(sheet.view.showHeadings);
    EXPECT_EQ(sheet.view.zoom, 150u);
    EXPECT_EQ(sheet.view.topRow, 4u);
    EXPECT_EQ(sheet.view.leftCol, 2u);
    EXPECT_EQ(sheet.frozenCols, 1u);
    EXPECT_EQ(sheet.frozenRows, 2u);
    EXPECT_EQ(sheet.view.paneTopRow, 6u);
    EXPECT_EQ(sheet.view.paneLeftCol, 3u);
    EXPECT_EQ(sheet.view.activePane, ViewPane::BottomRight);
    EXPECT_EQ(sheet.view.cursorRow, 9u);
    EXPECT_EQ(sheet.view.cursorCol, 4u);

    const Bytes split = workbook([](Stream&) {},
                                 [&](Stream& s) {
                                     s.rec(0x023E, window2(0x0006));
                                     s.rec(0x0041, cat({u16(2400), u16(0), u16(0), u16(5), {0x01}}));
                                 });
    const auto splitBook = xls::readBiffStream(split);
    const Sheet& divided = splitBook->sheets.at(0);
    EXPECT_EQ(divided.view.zoom, 80u); // WINDOW2's, without SCL
    EXPECT_EQ(divided.frozenCols, 0u);
    EXPECT_DOUBLE_EQ(divided.view.splitXPt, 120);
    EXPECT_DOUBLE_EQ(divided.view.splitYPt, 0);
    EXPECT_EQ(divided.view.activePane, ViewPane::TopRight);
}

TEST(XlsRecords, OldCellFormatsKeepTheirAlignment)
{
    // An Excel 4 worksheet with a plain cell format and one centred across the selection,
    // vertically centred and wrapped; a value and an empty cell use the second.
    Stream s;
    s.rec(0x0409, cat({u16(0), u16(0x0010), u16(0)}));
    s.rec(0x0443, Bytes(16, 0));
    s.rec(0x0443, cat({{0, 0}, u16(0), {0x06 | 0x08 | 0x10, 0}, Bytes(10, 0)}));
    s.rec(0x0203, cat({cell(0, 0, 1), f64(7)}));
    s.rec(0x0201, cell(0, 1, 1));
    s.rec(0x0203, cat({cell(0, 2, 0), f64(8)}));
    s.rec(0x000A, {});
    const auto book = readWorkbookFromMemory(s.bytes);
    const Sheet& sheet = book->sheets.at(0);
    ASSERT_EQ(sheet.cells.size(), 3u);
    const CellStyle& style = book->styles.cellStyles.at(sheet.cells[0].style);
    EXPECT_EQ(style.hAlign, HAlign::CenterContinuous);
    EXPECT_EQ(style.vAlign, VAlign::Center);
    EXPECT_TRUE(style.wrap);
    EXPECT_EQ(book->styles.cellStyles.at(sheet.cells[2].style).hAlign, HAlign::General);
    EXPECT_EQ(sheet.merges, (std::vector<CellRange>{{0, 0, 0, 1}}));
}

namespace {

// An embedded chart's sub-stream: one line series with a literal name and the cached values given,
// and `extra` records inside the chart's outer block.
void chartStream(Stream& s, const std::vector<double>& values, const std::function<void(Stream&)>& extra = {})
{
    s.rec(0x0809, bof(0x0020));
    s.rec(0x1002, Bytes(16, 0));                                                 // CHART
    s.rec(0x1033, {});                                                           // BEGIN
    s.rec(0x1003, cat({u16(1), u16(1), u16(0), u16(static_cast<uint16_t>(values.size())), u16(1), u16(0)})); // SERIES
    s.rec(0x1033, {});
    s.rec(0x1051, cat({{0x00, 0x01}, u16(0), u16(0), u16(0)}));                  // BRAI: the name, a literal
    s.rec(0x100D, cat({u16(0), {0x04, 0x00}, {'R', 'a', 'i', 'n'}}));            // SERIESTEXT
    s.rec(0x1051, cat({{0x01, 0x01}, u16(0), u16(0), u16(0)}));                  // BRAI: the values, cached
    s.rec(0x1034, {});
    s.rec(0x1041, cat({u16(0), Bytes(16, 0)}));                                  // AXISPARENT
    s.rec(0x1033, {});
    s.rec(0x1014, cat({Bytes(16, 0), u16(0), u16(0)}));                          // CHARTFORMAT
    s.rec(0x1033, {});
    s.rec(0x1018, u16(0));                                                       // LINE
    s.rec(0x1034, {});
    s.rec(0x1034, {});
    if (extra)
        extra(s);
    s.rec(0x1034, {});
    s.rec(0x1065, u16(1));                                                       // SIINDEX: values
    for (size_t i = 0; i < values.size(); ++i)
        s.rec(0x0203, cat({cell(static_cast<uint16_t>(i), 0), f64(values[i])}));
    s.rec(0x000A, {});
}

// Drawing records: a header (version and instance, type, length) and a body.
Bytes art(uint16_t type, uint16_t instance, const Bytes& body, bool container = false)
{
    return cat({u16(static_cast<uint16_t>(instance << 4 | (container ? 0xF : 0))), u16(type),
                u32(static_cast<uint32_t>(body.size())), body});
}
Bytes artContainer(uint16_t type, const Bytes& body) { return art(type, 0, body, true); }

// A shape: its type, its flags, properties (id, value), an anchor from (col, row) to (col, row) and
// its client data; or, inside a group, a child anchor.
Bytes shapeContainer(uint16_t type, uint32_t flags, const std::vector<std::pair<uint16_t, uint32_t>>& props,
                     bool child = false)
{
    Bytes opt;
    for (const auto& [id, value] : props)
        opt = cat({opt, u16(id), u32(value)});
    const Bytes anchor = child ? art(0xF00F, 0, cat({u32(0), u32(0), u32(100), u32(100)}))
                               : art(0xF010, 0, cat({u16(0), u16(1), u16(0), u16(1), u16(0), u16(3), u16(512), u16(4), u16(128)}));
    return artContainer(0xF004, cat({art(0xF00A, type, cat({u32(1025), u32(flags)})),
                                     art(0xF00B, static_cast<uint16_t>(props.size()), opt), anchor, art(0xF011, 0, {})}));
}

// The OBJ record of a shape: its type and id.
Bytes objRecord(uint16_t type, uint16_t id)
{
    return cat({u16(0x15), u16(0x12), u16(type), u16(id), u16(0), Bytes(12, 0), u16(0), u16(0)});
}

// A sheet drawing whose shapes each end one drawing record, followed by its OBJ record.
void sheetDrawing(Stream& s, const std::vector<std::pair<Bytes, uint16_t>>& shapes, const Bytes& extra = {})
{
    const Bytes patriarch = artContainer(0xF004, cat({art(0xF009, 0, Bytes(16, 0)), art(0xF00A, 0, cat({u32(1024), u32(5)}))}));
    size_t total = patriarch.size() + extra.size();
    for (const auto& shape : shapes)
        total += shape.first.size();
    const Bytes groupHeader = cat({u16(0x000F), u16(0xF003), u32(static_cast<uint32_t>(total))});
    const Bytes dg = art(0xF008, 1, cat({u32(static_cast<uint32_t>(shapes.size() + 1)), u32(1024)}));
    const Bytes head = cat({u16(0x000F), u16(0xF002), u32(static_cast<uint32_t>(dg.size() + groupHeader.size() + total)), dg,
                            groupHeader, patriarch, extra});
    for (size_t i = 0; i < shapes.size(); ++i) {
        s.rec(0x00EC, i == 0 ? cat({head, shapes[i].first}) : shapes[i].first);
        s.rec(0x005D, objRecord(shapes[i].second, static_cast<uint16_t>(i + 1)));
    }
}

// A drawing group whose picture store holds these picture records.
Bytes drawingGroup(const std::vector<Bytes>& pictures)
{
    Bytes entries;
    for (const Bytes& p : pictures)
        entries = cat({entries, art(0xF007, 6, cat({{6, 6}, Bytes(16, 0), u16(0), u32(static_cast<uint32_t>(p.size())), u32(1),
                                                    u32(0), {0, 0, 0, 0}, p}))});
    return artContainer(0xF000, cat({art(0xF006, 0, Bytes(16, 0)), art(0xF001, static_cast<uint16_t>(pictures.size()), entries, true)}));
}

// A metafile picture record: identifier, header (sizes, bounds, compression) and the data.
Bytes metafile(uint16_t type, uint16_t instance, const Bytes& data, bool compress)
{
    Bytes stored = data;
    if (compress) {
        uLongf size = compressBound(static_cast<uLong>(data.size()));
        stored.resize(size);
        compress2(stored.data(), &size, data.data(), static_cast<uLong>(data.size()), 9);
        stored.resize(size);
    }
    return art(type, instance, cat({Bytes(16, 0), u32(static_cast<uint32_t>(data.size())), u32(0), u32(0), u32(100), u32(100),
                                    u32(914400), u32(914400), u32(static_cast<uint32_t>(stored.size())), {compress ? uint8_t(0) : uint8_t(0xFE), 0xFE},
                                    stored}));
}

const Workbook& readStream(std::unique_ptr<Workbook>& holder, const Bytes& stream)
{
    holder = xls::readBiffStream(stream);
    return *holder;
}

bool hasNote(const Workbook& book, const std::string& part)
{
    for (const Note& n : book.notes) {
        if (n.what.find(part) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

TEST(XlsRecords, EmbeddedChartsAreReadOrDroppedWithANote)
{
    struct Case {
        const char* what;
        std::function<void(Stream&)> sheet;
        size_t charts;
        const char* note; // part of the note a dropped chart leaves, or "" for none
    };
    const Case cases[] = {
        {"a sound chart", [](Stream& s) { chartStream(s, {7, 8.5}); }, 1, ""},
        {"series that point nowhere", [](Stream& s) { chartStream(s, {}); }, 0, "point nowhere"},
        {"a record shorter than its fields",
         [](Stream& s) { chartStream(s, {7}, [](Stream& c) { c.rec(0x1003, Bytes(4, 0)); }); }, 0, "damaged"},
        {"blocks nested without end",
         [](Stream& s) {
             chartStream(s, {7}, [](Stream& c) {
                 for (int i = 0; i < 5000; ++i)
                     c.rec(0x1033, {});
             });
         },
         0, "damaged"},
        {"a series count past Excel's",
         [](Stream& s) {
             chartStream(s, {7}, [](Stream& c) {
                 for (int i = 0; i < 300; ++i)
                     c.rec(0x1003, cat({u16(1), u16(1), u16(0), u16(1), u16(1), u16(0)}));
             });
         },
         0, "more series"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto book = xls::readBiffStream(workbook([](Stream&) {}, [&](Stream& s) {
            c.sheet(s);
            s.rec(0x0203, cat({cell(2, 1), f64(42)})); // a cell after the chart
        }));
        ASSERT_EQ(book->sheets.size(), 1u);
        EXPECT_EQ(at(book->sheets[0], 2, 1).number, 42); // the sheet goes on after the chart
        ASSERT_EQ(book->charts.size(), c.charts);
        if (c.charts == 1) {
            const ChartSeries& s = book->charts[0].groups.at(0).series.at(0);
            EXPECT_EQ(book->charts[0].groups[0].kind, ChartKind::Line);
            EXPECT_EQ(s.name.texts, std::vector<std::string>{"Rain"});
            EXPECT_EQ(s.values.numbers, (std::vector<double>{7, 8.5}));
            EXPECT_TRUE(s.values.ref.empty());
            EXPECT_TRUE(book->notes.empty());
            continue;
        }
        ASSERT_EQ(book->notes.size(), 1u);
        EXPECT_NE(book->notes[0].what.find(c.note), std::string::npos) << book->notes[0].what;
        EXPECT_EQ(book->notes[0].where, "sheet \"Data\"");
    }
}

TEST(XlsRecords, RuleRecordsFillTheModelAndDamagedOnesLeaveANote)
{
    // The sheet's filter database A1:C8 (a built-in name for sheet 1).
    const Bytes name = cat({u16(0x0021), {0}, {1}, u16(9), u16(0), u16(1), u32(0), {0x00, 0x0D},
                            {0x25}, u16(0), u16(7), u16(0xC000), u16(0xC002)});
    // A differential format with a solid red fill (palette colour 10 behind the pattern).
    const Bytes redFill = cat({u32(0x2000'03FF), u16(0), u16(1 << 10), u16(8 | (10 << 7))});
    const Bytes int5 = {0x1E, 5, 0};
    const Bytes stream = workbook([&](Stream& s) { s.rec(0x0018, name); },
                                  [&](Stream& s) {
                                      // A1:A4: greater than 5 in red; a formula rule whose tokens are cut short.
                                      s.rec(0x01B0, cat({u16(2), u16(1), u16(0), u16(3), u16(0), u16(0), u16(1), u16(0), u16(3),
                                                         u16(0), u16(0)}));
                                      s.rec(0x01B1, cat({{1, 5}, u16(3), u16(0), redFill, int5}));
                                      s.rec(0x01B1, cat({{2, 0}, u16(10), u16(0), redFill, int5}));
                                      // Whole numbers of 18 or more in B2:B4, a warning; then a kind that does not exist.
                                      const auto dv = [&](uint32_t flags) {
                                          return cat({u32(flags), str("Age"), str("Too young"), str("\0"s), str("\0"s), u16(3),
                                                      u16(0), {0x1E, 18, 0}, u16(0), u16(0), u16(1), u16(1), u16(3), u16(1), u16(1)});
                                      };
                                      s.rec(0x01BE, dv(1 | (1 << 4) | (1 << 19) | (6 << 20)));
                                      s.rec(0x01BE, dv(9));
                                      // Column A greater than 2.5; column B the bottom 5 percent; column C blanks.
                                      const Bytes none(10, 0);
                                      s.rec(0x009D, u16(3));
                                      s.rec(0x009E, cat({u16(0), u16(0), {4, 4}, f64(2.5), none}));
                                      s.rec(0x009E, cat({u16(1), u16(0x10 | 0x40 | (5 << 7)), none, none}));
                                      s.rec(0x009E, cat({u16(2), u16(0), {0x0C, 0}, Bytes(8, 0), none}));
                                  });
    const auto book = xls::readBiffStream(stream);
    const SheetRules& rules = book->sheets.at(0).rules;

    ASSERT_EQ(rules.conditionalFormats.size(), 1u);
    const ConditionalFormat& cf = rules.conditionalFormats[0];
    EXPECT_EQ(cf.ranges, (std::vector<CellRange>{{0, 0, 3, 0}}));
    ASSERT_EQ(cf.rules.size(), 1u);
    EXPECT_EQ(cf.rules[0].kind, ConditionKind::CellIs);
    EXPECT_EQ(cf.rules[0].op, RuleOperator::Greater);
    EXPECT_EQ(cf.rules[0].formulas, std::vector<std::string>{"5"});
    ASSERT_GE(cf.rules[0].format, 0);
    EXPECT_EQ(book->styles.differentialFormats.at(static_cast<size_t>(cf.rules[0].format)).fill, Color::fromRgb(0xFF0000));

    ASSERT_EQ(rules.validations.size(), 1u);
    const DataValidation& v = rules.validations[0];
    EXPECT_EQ(v.kind, ValidationKind::Whole);
    EXPECT_EQ(v.op, RuleOperator::GreaterEqual);
    EXPECT_EQ(v.formula1, "18");
    EXPECT_EQ(v.alert, ValidationAlert::Warning);
    EXPECT_TRUE(v.showError);
    EXPECT_EQ(v.promptTitle, "Age");
    EXPECT_EQ(v.prompt, "");
    EXPECT_EQ(v.ranges, (std::vector<CellRange>{{1, 1, 3, 1}}));

    ASSERT_TRUE(rules.autoFilter);
    EXPECT_EQ(rules.autoFilter->range, (CellRange{0, 0, 7, 2}));
    const auto& columns = rules.autoFilter->columns;
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].kind, FilterKind::Custom);
    ASSERT_EQ(columns[0].conditions.size(), 1u);
    EXPECT_EQ(columns[0].conditions[0].op, RuleOperator::Greater);
    EXPECT_EQ(columns[0].conditions[0].value, "2.5");
    EXPECT_EQ(columns[1].kind, FilterKind::Top10);
    EXPECT_FALSE(columns[1].top);
    EXPECT_TRUE(columns[1].percent);
    EXPECT_EQ(columns[1].count, 5);
    EXPECT_EQ(columns[2].kind, FilterKind::Values);
    EXPECT_TRUE(columns[2].blank);

    std::vector<std::string> notes;
    for (const Note& n : book->notes)
        notes.push_back(n.what);
    EXPECT_EQ(notes, (std::vector<std::string>{"1 conditional format with a damaged range or formula left out",
                                                "1 data validation with a damaged range or formula left out"}));
}

TEST(XlsDrawing, LibreOfficeWorkbookKeepsItsObjects)
{
    const std::string path = test::testDataPath("xlsdraw/drawing.xls");
    std::shared_ptr<Workbook> book = readWorkbook(path);
    ASSERT_EQ(book->sheets.size(), 2u);
    const auto& drawings = book->sheets[0].drawings;
    struct Expected {
        const char* name;
        DrawingObject::Kind kind;
        uint32_t row, col;
        uint32_t fill, line; // 0xFFFFFFFF: not compared
    };
    constexpr uint32_t any = 0xFFFFFFFF;
    const Expected expected[] = {
        {"Blue box", DrawingObject::Kind::Shape, 1, 1, 0x4F81BD, 0x000000},
        {"Green oval", DrawingObject::Kind::Shape, 1, 4, 0x00B050, 0xFF0000},
        {"Arrow right", DrawingObject::Kind::Shape, 1, 7, 0xFFC000, 0x7030A0},
        {"Arrow line", DrawingObject::Kind::Shape, 8, 1, any, 0x0000FF},
        {"Red picture", DrawingObject::Kind::Picture, 8, 5, any, any},
        {"Pair", DrawingObject::Kind::Group, 15, 1, any, any},
    };
    ASSERT_EQ(drawings.size(), std::size(expected));
    for (size_t i = 0; i < drawings.size(); ++i) {
        const DrawingObject& o = drawings[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(o.name, e.name);
        EXPECT_EQ(o.kind, e.kind);
        EXPECT_EQ(o.anchor.from.row, e.row);
        EXPECT_EQ(o.anchor.from.col, e.col);
        if (e.fill != any) {
            EXPECT_EQ(o.fill.kind, ShapeFill::Kind::Solid);
            EXPECT_EQ(o.fill.color, Color::fromRgb(e.fill));
        }
        if (e.line != any) {
            EXPECT_TRUE(o.line.visible);
            EXPECT_EQ(o.line.color, Color::fromRgb(e.line));
        }
    }
    // The box's offsets into its first cell, and its text in formatted runs.
    const DrawingObject& box = drawings[0];
    EXPECT_GT(box.anchor.from.colOffset, 0);
    EXPECT_GT(box.anchor.from.rowOffset, 0);
    EXPECT_EQ(test::shapeText(box),
              "center: [Arial,14pt,#FF0000,b]Bold red|[Arial,10pt,i] italic / center: [Arial,10pt]second line");
    // The line is drawn corner to corner with an arrowhead at its end.
    EXPECT_TRUE(drawings[3].connector);
    EXPECT_EQ(drawings[3].line.tail, LineEnd::Triangle);
    // The picture's bytes are the PNG the workbook stores.
    ASSERT_LT(drawings[4].media, book->media.size());
    const MediaItem& media = book->media[drawings[4].media];
    EXPECT_EQ(media.extension, "png");
    ASSERT_GE(media.bytes.size(), 8u);
    EXPECT_EQ(std::string(media.bytes.begin() + 1, media.bytes.begin() + 4), "PNG");
    // The group's members lie in its own coordinates.
    const DrawingObject& group = drawings[5];
    ASSERT_EQ(group.children.size(), 2u);
    EXPECT_EQ(group.children[0].name, "Left member");
    EXPECT_EQ(group.children[1].name, "Right member");
    EXPECT_GT(group.childSpace.cx, 0);
    EXPECT_LT(group.children[0].frame.x, group.children[1].frame.x);
    EXPECT_EQ(group.children[1].kind, DrawingObject::Kind::Shape);
}

TEST(XlsDrawing, PicturesOfTheStoreBecomeFiles)
{
    // A bitmap without its file header, a compressed metafile and one stored plainly.
    const Bytes dib = cat({u32(40), u32(1), u32(1), u16(1), u16(24), u32(0), u32(4), u32(0), u32(0), u32(0), u32(0),
                           {0, 0, 255, 0}});
    const Bytes emf = cat({u32(1), u32(88), Bytes(80, 7)});
    const Bytes wmf = cat({u16(1), u16(9), u16(0x300), Bytes(12, 3)});
    const Bytes stream = workbook(
        [&](Stream& s) {
            s.rec(0x00EB, drawingGroup({art(0xF01F, 0x7A8, cat({Bytes(16, 0), {0xFF}, dib})),
                                        metafile(0xF01A, 0x3D4, emf, true), metafile(0xF01B, 0x216, wmf, false)}));
        },
        [&](Stream& s) {
            sheetDrawing(s, {{shapeContainer(75, 0xA00, {{0x4104, 1}}), 8},
                             {shapeContainer(75, 0xA00, {{0x4104, 2}}), 8},
                             {shapeContainer(75, 0xA00, {{0x4104, 3}}), 8},
                             {shapeContainer(75, 0xA00, {{0x4104, 1}}), 8}});
        });
    std::unique_ptr<Workbook> holder;
    const Workbook& book = readStream(holder, stream);
    ASSERT_EQ(book.sheets[0].drawings.size(), 4u);
    ASSERT_EQ(book.media.size(), 3u); // the first picture, shown twice, is kept once
    EXPECT_EQ(book.sheets[0].drawings[3].media, book.sheets[0].drawings[0].media);
    const MediaItem& bmp = book.media[0];
    EXPECT_EQ(bmp.extension, "bmp");
    ASSERT_EQ(bmp.bytes.size(), 14 + dib.size());
    EXPECT_EQ(bmp.bytes[0], 'B');
    EXPECT_EQ(bmp.bytes[10], 54); // the pixels follow the two headers
    EXPECT_EQ(book.media[1].extension, "emf");
    EXPECT_EQ(book.media[1].bytes, emf);
    EXPECT_EQ(book.media[2].extension, "wmf");
    ASSERT_EQ(book.media[2].bytes.size(), 22 + wmf.size()); // given its placeable header
    EXPECT_EQ(book.media[2].bytes[0], 0xD7);
    // The anchor: column 1 row 1 to column 3 (half way) row 4 (half way).
    const DrawingAnchor& a = book.sheets[0].drawings[0].anchor;
    EXPECT_EQ(a.from.col, 1u);
    EXPECT_EQ(a.to.col, 3u);
    EXPECT_EQ(a.to.row, 4u);
    EXPECT_NEAR(static_cast<double>(a.to.colOffset), book.sheets[0].defaultColWidthPt * kEmuPerPoint / 2, kEmuPerPoint);
    EXPECT_NEAR(static_cast<double>(a.to.rowOffset), book.sheets[0].defaultRowHeightPt * kEmuPerPoint / 2, kEmuPerPoint);
}

TEST(XlsDrawing, DamagedDrawingsLoseTheObjectNotTheSheet)
{
    const auto cellRecord = [](Stream& s) { s.rec(0x0203, cat({cell(0, 0), f64(42)})); };
    const Bytes picture = art(0xF01E, 0x6E0, cat({Bytes(16, 0), {0xFF}, Bytes(8, 1)}));
    // Groups inside groups far deeper than a drawing holds.
    Bytes nested = shapeContainer(1, 0xA02, {}, true);
    for (int i = 0; i < 200; ++i)
        nested = artContainer(0xF003, cat({artContainer(0xF004, art(0xF009, 0, Bytes(16, 0))), nested}));
    Bytes lyingOpt = shapeContainer(1, 0xA00, {{0xC380, 0x7FFFFFFF}}); // a name longer than the record
    Bytes lyingAtom = shapeContainer(1, 0xA00, {});
    lyingAtom[lyingAtom.size() - 34 + 4] = 0xFF; // the anchor record claims more than its container holds
    Bytes garbled = metafile(0xF01A, 0x3D4, Bytes(20, 0x55), false);
    garbled[garbled.size() - 20 - 2] = 0; // said to be compressed
    struct Case {
        const char* what;
        std::function<void(Stream&)> globals, sheet;
        const char* note;
        size_t objects;
    };
    const Case cases[] = {
        {"a picture number past the store", [&](Stream& s) { s.rec(0x00EB, drawingGroup({picture})); },
         [&](Stream& s) { sheetDrawing(s, {{shapeContainer(75, 0xA00, {{0x4104, 5}}), 8}, {shapeContainer(1, 0xA00, {}), 2}}); },
         "image is missing", 1},
        {"no drawing group at all", [](Stream&) {},
         [&](Stream& s) { sheetDrawing(s, {{shapeContainer(75, 0xA00, {{0x4104, 1}}), 8}}); }, "image is missing", 0},
        {"a metafile that does not inflate", [&](Stream& s) { s.rec(0x00EB, drawingGroup({garbled})); },
         [&](Stream& s) { sheetDrawing(s, {{shapeContainer(75, 0xA00, {{0x4104, 1}}), 8}}); }, "could not be read", 0},
        {"groups nested without end", [](Stream&) {},
         [&](Stream& s) { sheetDrawing(s, {{shapeContainer(1, 0xA00, {}), 2}}, nested); }, "could not be read", 1},
        {"a property longer than its table", [](Stream&) {},
         [&](Stream& s) { sheetDrawing(s, {{lyingOpt, 2}}); }, "", 1},
        {"an anchor longer than its shape", [](Stream&) {}, [&](Stream& s) { sheetDrawing(s, {{lyingAtom, 2}}); },
         "could not be read", 0},
        {"a drawing that is no drawing", [](Stream&) {}, [](Stream& s) { s.rec(0x00EC, Bytes(40, 0x33)); },
         "could not be read", 0},
        {"a chart frame whose chart was not read", [](Stream&) {},
         [&](Stream& s) { sheetDrawing(s, {{shapeContainer(1, 0xA00, {}), 5}}); }, "chart was not read", 0},
        {"a form control", [](Stream&) {}, [&](Stream& s) { sheetDrawing(s, {{shapeContainer(201, 0xA00, {}), 7}}); },
         "form control", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Workbook> holder;
        const Workbook& book = readStream(holder, workbook(c.globals, [&](Stream& s) {
            cellRecord(s);
            c.sheet(s);
        }));
        ASSERT_EQ(book.sheets.size(), 1u);
        EXPECT_EQ(book.sheets[0].cells.size(), 1u);
        EXPECT_EQ(book.sheets[0].drawings.size(), c.objects);
        if (*c.note) {
            EXPECT_TRUE(hasNote(book, c.note)) << (book.notes.empty() ? "no note" : book.notes[0].what);
        }
    }
}
