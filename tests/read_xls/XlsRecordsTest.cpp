// The BIFF record stream: synthetic workbook streams built here read into the copy model
// (shared strings split across CONTINUE records, RK numbers, formulas with their cached results,
// shared formulas, dates), and damaged or protected streams refused with ReadError.
#include "convert/model/NumberFormat.h"
#include "convert/read/WorkbookReader.h"
#include "convert/read/xls/XlsReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <utility>

using namespace cw;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes u16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes u32(uint32_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)}; }
Bytes f64(double v)
{
    Bytes b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
}
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A compressed (Latin-1) string with a 16-bit count.
Bytes str(const std::string& s) { return cat({u16(static_cast<uint16_t>(s.size())), {0x00}, Bytes(s.begin(), s.end())}); }
Bytes cell(uint16_t row, uint16_t col, uint16_t xf = 0) { return cat({u16(row), u16(col), u16(xf)}); }

struct Stream {
    Bytes bytes;
    void rec(uint16_t type, const Bytes& data)
    {
        const Bytes header = cat({u16(type), u16(static_cast<uint16_t>(data.size()))});
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
};

Bytes bof(uint16_t type) { return cat({u16(0x0600), u16(type), u16(0), u16(0), u32(0), u32(0)}); }

// A BIFF8 workbook stream: globals (with `globals` records added), one sheet "Data" holding the
// `sheet` records.
Bytes workbook(const std::function<void(Stream&)>& globals, const std::function<void(Stream&)>& sheet)
{
    Stream s;
    s.rec(0x0809, bof(0x0005));
    globals(s);
    const size_t boundSheet = s.bytes.size() + 4;
    s.rec(0x0085, cat({u32(0), {0x00, 0x00}, {0x04, 0x00}, {'D', 'a', 't', 'a'}}));
    s.rec(0x000A, {});
    const auto offset = static_cast<uint32_t>(s.bytes.size());
    std::memcpy(s.bytes.data() + boundSheet, &offset, 4);
    s.rec(0x0809, bof(0x0010));
    sheet(s);
    s.rec(0x000A, {});
    return s.bytes;
}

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
