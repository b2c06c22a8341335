// The formula tokens of .xlsb files decoded into the workbook's A1 grammar.
#include "convert/read/xlsb/FormulaDecoder.h"
#include "tests/read_xlsb/XlsbFixture.h"

#include <gtest/gtest.h>

using namespace cw;
using namespace cw::xlsb;
using namespace cw::test::xlsb;

namespace {

std::string b(uint8_t v)
{
    return u8(v);
}

// A cell reference's column field: 14 bits of column, then the column's and the row's relative flags.
std::string col(uint16_t c, bool colRel, bool rowRel)
{
    return u16(static_cast<uint16_t>(c | (colRel ? 0x4000 : 0) | (rowRel ? 0x8000 : 0)));
}
std::string ref(uint32_t row, uint16_t c, bool colRel = true, bool rowRel = true)
{
    return b(0x24) + u32(row) + col(c, colRel, rowRel);
}
std::string area(uint32_t r1, uint32_t r2, uint16_t c1, uint16_t c2, bool rel = true)
{
    return b(0x25) + u32(r1) + u32(r2) + col(c1, rel, rel) + col(c2, rel, rel);
}
std::string num(double v)
{
    return b(0x1F) + f64(v);
}
std::string integer(uint16_t v)
{
    return b(0x1E) + u16(v);
}
std::string str(std::string_view s)
{
    return b(0x17) + shortWide(s);
}
std::string func(uint16_t index)
{
    return b(0x41) + u16(index);
}
std::string funcVar(uint8_t argc, uint16_t index)
{
    return b(0x42) + u8(argc) + u16(index);
}

FormulaLinks links()
{
    FormulaLinks l;
    l.sheetNames = {"Data", "My Sheet", "Chart", "It's"};
    FormulaLinks::Book self;
    self.kind = FormulaLinks::BookKind::Self;
    FormulaLinks::Book external;
    external.kind = FormulaLinks::BookKind::External;
    external.externalIndex = 1;
    external.sheetNames = {"Prices", "Old Prices"};
    external.names = {"Rate"};
    FormulaLinks::Book addIn;
    addIn.kind = FormulaLinks::BookKind::AddIn;
    addIn.names = {"EUROCONVERT"};
    l.books = {self, external, addIn};
    l.ranges = {{0, 0, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 0}, {1, 1, 1}, {0, -1, -1}, {2, -2, -2}, {0, 3, 3}};
    l.names = {"Total", "_xlfn.IFS", "_xlnm.Print_Area"};
    l.tables = {{7, "Sales", {"Region", "Amount [EUR]"}}};
    return l;
}

struct Case {
    const char* what;
    std::string tokens;
    std::string extra;
    const char* text; // nullptr: the decoder refuses the tokens
};

} // namespace

TEST(XlsbFormula, TokensBecomeWorkbookGrammar)
{
    const Case cases[] = {
        {"relative and absolute references", ref(0, 0) + ref(9, 27, false, false) + b(0x03), "", "A1+$AB$10"},
        {"mixed references", ref(4, 2, false, true) + ref(4, 2, true, false) + b(0x05), "", "$C5*C$5"},
        {"an area", area(1, 9, 0, 3), "", "A2:D10"},
        {"whole columns and rows", area(0, 1048575, 1, 2, false) + area(4, 6, 0, 16383, false) + b(0x0F), "",
         "$B:$C $5:$7"},
        {"the last cell of the grid", ref(1048575, 16383, false, false), "", "$XFD$1048576"},
        {"numbers, strings, booleans, errors", num(0.5) + str("say \"hi\"") + b(0x1D) + b(1) + b(0x1C) + b(0x07)
                                                   + funcVar(4, 100),
         "", "CHOOSE(0.5,\"say \"\"hi\"\"\",TRUE,#DIV/0!)"},
        {"operators", integer(1) + b(0x13) + integer(2) + b(0x14) + b(0x07) + b(0x15) + integer(3) + b(0x08), "",
         "(-1^2%)&3"},
        {"comparison and missing arguments", ref(0, 0) + integer(0) + b(0x0C) + b(0x16) + integer(1) + funcVar(3, 1), "",
         "IF(A1>=0,,1)"},
        {"a fixed-argument function", num(2) + func(20), "", "SQRT(2)"},
        {"a function of Excel 2007", ref(0, 0) + integer(0) + func(480), "", "IFERROR(A1,0)"},
        {"an Analysis ToolPak function", ref(0, 0) + integer(3) + funcVar(2, 449), "", "EDATE(A1,3)"},
        {"a newer function by name", b(0x23) + u32(2) + ref(0, 0) + integer(1) + funcVar(3, 255), "",
         "_xlfn.IFS(A1,1)"},
        {"a sum of one argument", area(0, 2, 0, 0) + b(0x19) + b(0x10) + u16(0), "", "SUM(A1:A3)"},
        {"a choose jump table and spaces", integer(1) + b(0x19) + b(0x04) + u16(1) + u16(4) + u16(8) + b(0x19)
                                               + b(0x40) + u16(0x0100) + integer(5) + funcVar(2, 100),
         "", "CHOOSE(1,5)"},
        {"a defined name", b(0x43) + u32(1), "", "Total"},
        {"references to other sheets", b(0x3A) + u16(0) + u32(0) + col(0, false, false) + b(0x3B) + u16(1) + u32(0)
                                           + u32(1) + col(0, true, true) + col(1, true, true) + b(0x10),
         "", "Data!$A$1,'My Sheet'!A1:B2"},
        {"a range of sheets", b(0x3A) + u16(2) + u32(0) + col(0, true, true), "", "'Data:My Sheet'!A1"},
        {"an apostrophe in a sheet name", b(0x3A) + u16(7) + u32(0) + col(0, true, true), "", "'It''s'!A1"},
        {"another workbook", b(0x3A) + u16(3) + u32(2) + col(1, false, false) + b(0x3A) + u16(4) + u32(0)
                                 + col(0, true, true) + b(0x03),
         "", "[1]Prices!$B$3+'[1]Old Prices'!A1"},
        {"a deleted sheet", b(0x3A) + u16(5) + u32(0) + col(0, true, true), "", "#REF!"},
        {"deleted references", b(0x2A) + std::string(6, '\0') + b(0x2B) + std::string(12, '\0') + b(0x3C) + u16(0)
                                   + std::string(6, '\0') + b(0x03) + b(0x03),
         "", "#REF!+#REF!+#REF!"},
        {"names of other workbooks and add-ins", b(0x39) + u16(3) + u32(1) + b(0x39) + u16(6) + u32(1) + b(0x05), "",
         "[1]!Rate*EUROCONVERT"},
        {"an array constant", b(0x40) + std::string(14, '\0'),
         u32(2) + u32(2) + b(0) + f64(1.5) + b(1) + shortWide("x") + b(2) + b(1) + b(4) + b(0x2A) + std::string(3, '\0'),
         "{1.5,\"x\";TRUE,#N/A}"},
        {"a reference computed by tokens that follow", b(0x29) + u16(11) + ref(0, 0) + ref(1, 1) + b(0x11) + funcVar(1, 4),
         "", "SUM(A1:B2)"},
        {"table references", b(0x18) + b(0x19) + u16(0) + u16(1) + u32(7) + u16(1) + u16(1) + b(0x18) + b(0x19) + u16(0)
                                 + u16(0x10 << 2 | 1) + u32(7) + u16(0) + u16(0) + b(0x18) + b(0x19) + u16(0)
                                 + u16(0x01 << 2) + u32(7) + u16(0) + u16(0) + funcVar(3, 4),
         "", "SUM(Sales[Amount '[EUR']],Sales[[#This Row],[Region]],Sales[#All])"},
        // Refused: the decoder never guesses.
        {"a pointer to a shared formula", b(0x01) + u32(0), u32(0), nullptr},
        {"an unknown table", b(0x18) + b(0x19) + u16(0) + u16(0) + u32(99) + u16(0) + u16(0), "", nullptr},
        {"a macro command", funcVar(0, 0x8001), "", nullptr},
        {"an unknown function", func(900), "", nullptr},
        {"too few arguments", integer(1) + b(0x03), "", nullptr},
        {"two results", integer(1) + integer(2), "", nullptr},
        {"a token cut short", b(0x24) + u32(0), "", nullptr},
        {"an array larger than its data", b(0x40) + std::string(14, '\0'), u32(100000) + u32(100000) + b(0), nullptr},
        {"a name past the list", b(0x43) + u32(9), "", nullptr},
        {"a text far longer than Excel allows", integer(1) + std::string(20000, '\x15'), "", nullptr},
        {"nothing", "", "", nullptr},
    };
    const FormulaLinks l = links();
    FormulaDecoder decoder(l);
    for (const Case& c : cases) {
        const std::vector<uint8_t> tokens(c.tokens.begin(), c.tokens.end());
        const std::vector<uint8_t> extra(c.extra.begin(), c.extra.end());
        std::string out;
        const bool ok = decoder.decode(tokens, extra, 0, 0, out);
        if (c.text) {
            EXPECT_TRUE(ok) << c.what;
            EXPECT_EQ(out, c.text) << c.what;
        } else {
            EXPECT_FALSE(ok) << c.what << " gave " << out;
        }
    }
}

TEST(XlsbFormula, SharedFormulasResolveAgainstTheirCell)
{
    // References relative to the formula's cell: a signed row offset in 32 bits, a signed column
    // offset in 14 bits; they wrap around the grid as in Excel.
    const auto refN = [](int32_t row, int16_t c, bool colRel, bool rowRel) {
        return b(0x2C) + u32(static_cast<uint32_t>(row)) + col(static_cast<uint16_t>(c & 0x3FFF), colRel, rowRel);
    };
    const FormulaLinks l = links();
    FormulaDecoder decoder(l);
    const struct {
        std::string tokens;
        uint32_t row, col;
        const char* text;
    } cases[] = {
        {refN(-1, 0, true, true), 4, 2, "C4"},
        {refN(2, -2, true, true), 4, 2, "A7"},
        {refN(7, 3, false, true), 4, 2, "$D12"},
        {refN(-1, 0, true, true), 0, 0, "A1048576"},
        {refN(0, -1, true, true), 0, 0, "XFD1"},
        {b(0x2D) + u32(0) + u32(1) + col(0x3FFF, true, true) + col(0, true, true), 9, 5, "E10:F11"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> tokens(c.tokens.begin(), c.tokens.end());
        std::string out;
        EXPECT_TRUE(decoder.decode(tokens, {}, c.row, c.col, out)) << c.text;
        EXPECT_EQ(out, c.text);
    }

    // A cell that only points to its shared or array formula names the cell holding it: the row
    // in the token, the column in the data after the tokens.
    const std::string pointer = b(0x01) + u32(41);
    const std::string column = u32(3);
    uint32_t row = 0, c = 0;
    EXPECT_TRUE(FormulaDecoder::masterCell(std::vector<uint8_t>(pointer.begin(), pointer.end()),
                                           std::vector<uint8_t>(column.begin(), column.end()), row, c));
    EXPECT_EQ(row, 41u);
    EXPECT_EQ(c, 3u);
    EXPECT_FALSE(FormulaDecoder::masterCell(std::vector<uint8_t>(pointer.begin(), pointer.end()), {}, row, c));
    const std::string notPointer = ref(0, 0);
    EXPECT_FALSE(FormulaDecoder::masterCell(std::vector<uint8_t>(notPointer.begin(), notPointer.end()),
                                            std::vector<uint8_t>(column.begin(), column.end()), row, c));
}
