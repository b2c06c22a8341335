// Formula tokens decoded into the workbook's A1 grammar: a table of token bytes and the text
// expected, and damaged token arrays refused.
#include "convert/read/xls/FormulaDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace cw::xls;

namespace {

FormulaLinks links()
{
    FormulaLinks l;
    l.sheetNames = {"Sheet1", "My Sheet", "Data"};
    FormulaLinks::Book self;
    self.kind = FormulaLinks::BookKind::Self;
    FormulaLinks::Book external;
    external.kind = FormulaLinks::BookKind::External;
    external.externalIndex = 1;
    external.sheetNames = {"Ext"};
    external.names = {"Rate"};
    FormulaLinks::Book addIn;
    addIn.kind = FormulaLinks::BookKind::AddIn;
    addIn.names = {"EOMONTH"};
    l.books = {self, external, addIn};
    auto ref = [](uint16_t book, uint16_t first, uint16_t last) {
        FormulaLinks::SheetRef r;
        r.book = book;
        r.first = first;
        r.last = last;
        return r;
    };
    l.refs = {ref(0, 0, 0), ref(0, 1, 2), ref(1, 0, 0), ref(0, 0xFFFF, 0xFFFF), ref(2, 0, 0)};
    l.names = {"Total", "_xlfn.IFERROR"};
    return l;
}

std::vector<uint8_t> f64(double v)
{
    std::vector<uint8_t> b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
}

std::vector<uint8_t> num(double v)
{
    std::vector<uint8_t> b(9);
    b[0] = 0x1F;
    std::memcpy(b.data() + 1, &v, 8);
    return b;
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<uint8_t> A1 = {0x44, 0x00, 0x00, 0x00, 0xC0}; // relative A1, value class
const std::vector<uint8_t> B1 = {0x44, 0x00, 0x00, 0x01, 0xC0};

} // namespace

TEST(FormulaDecoder, DecodesTokensIntoTheWorkbookGrammar)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> tokens;
        std::vector<uint8_t> extra;
        const char* expected;
    };
    const Case cases[] = {
        {"relative cell", A1, {}, "A1"},
        {"absolute cell", {0x24, 0x02, 0x00, 0x01, 0x00}, {}, "$B$3"},
        {"mixed cell", {0x24, 0x02, 0x00, 0x01, 0x40}, {}, "B$3"},
        {"area", {0x25, 0x00, 0x00, 0x01, 0x00, 0x00, 0xC0, 0x01, 0xC0}, {}, "A1:B2"},
        {"whole columns", {0x25, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}, {}, "$A:$B"},
        {"whole rows", {0x25, 0x00, 0x00, 0x02, 0x00, 0x00, 0x80, 0xFF, 0x80}, {}, "1:3"},
        {"operators", {0x1E, 0x01, 0x00, 0x1E, 0x02, 0x00, 0x03, 0x1E, 0x03, 0x00, 0x0A}, {}, "1+2<=3"},
        {"unary, parentheses, percent", {0x1E, 0x01, 0x00, 0x13, 0x15, 0x1E, 0x02, 0x00, 0x05, 0x14}, {}, "(-1)*2%"},
        {"text with a quote", {0x17, 0x03, 0x00, 'a', '"', 'b'}, {}, "\"a\"\"b\""},
        {"UTF-16 text", {0x17, 0x01, 0x01, 0xA9, 0x03}, {}, "\"\xCE\xA9\""},
        {"decimal number", num(0.5), {}, "0.5"},
        {"large number", num(1e20), {}, "1E+20"},
        {"small number", num(1.5e-7), {}, "1.5E-07"},
        {"a double one step from what Excel shows", num(std::nextafter(0.284, 1.0)), {}, "0.284"},
        {"15 significant digits", num(123456.789012345), {}, "123456.789012345"},
        {"boolean and error", {0x1D, 0x01, 0x1C, 0x07, 0x08}, {}, "TRUE&#DIV/0!"},
        {"fixed-argument function", cat({num(1.5), {0x1E, 0x00, 0x00, 0x41, 0x1B, 0x00}}), {}, "ROUND(1.5,0)"},
        {"variable-argument function", cat({A1, B1, {0x42, 0x02, 0x04, 0x00}}), {}, "SUM(A1,B1)"},
        {"SUM of one argument", cat({A1, {0x19, 0x10, 0x00, 0x00}}), {}, "SUM(A1)"},
        {"spaces and volatile marks are dropped", cat({{0x19, 0x01, 0x00, 0x00, 0x19, 0x40, 0x00, 0x02}, A1}), {}, "A1"},
        {"missing argument", cat({A1, {0x16, 0x1E, 0x01, 0x00, 0x42, 0x03, 0x01, 0x00}}), {}, "IF(A1,,1)"},
        {"CHOOSE with its jump table",
         {0x1E, 0x01, 0x00, 0x19, 0x04, 0x02, 0x00, 0x06, 0x00, 0x0E, 0x00, 0x16, 0x00, 0x17, 0x01, 0x00, 'a', 0x19,
          0x08, 0x09, 0x00, 0x17, 0x01, 0x00, 'b', 0x19, 0x08, 0x03, 0x00, 0x42, 0x03, 0x64, 0x00},
         {},
         "CHOOSE(1,\"a\",\"b\")"},
        {"sheet range reference", {0x3A, 0x01, 0x00, 0x00, 0x00, 0x00, 0xC0}, {}, "'My Sheet:Data'!A1"},
        {"same-workbook sheet", {0x3B, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, {}, "Sheet1!$A$1:$A$2"},
        {"external workbook", {0x3A, 0x02, 0x00, 0x00, 0x00, 0x00, 0xC0}, {}, "[1]Ext!A1"},
        {"deleted sheet", {0x3A, 0x03, 0x00, 0x00, 0x00, 0x00, 0xC0}, {}, "#REF!"},
        {"defined name", {0x23, 0x01, 0x00, 0x00, 0x00}, {}, "Total"},
        {"external name", {0x39, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00}, {}, "[1]!Rate"},
        {"newer function through a name", cat({{0x23, 0x02, 0x00, 0x00, 0x00}, A1, {0x1E, 0x00, 0x00, 0x42, 0x03, 0xFF, 0x00}}), {},
         "_xlfn.IFERROR(A1,0)"},
        {"add-in function", cat({{0x39, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00}, A1, {0x1E, 0x01, 0x00, 0x42, 0x03, 0xFF, 0x00}}), {},
         "EOMONTH(A1,1)"},
        {"array constant", {0x60, 0, 0, 0, 0, 0, 0, 0},
         cat({{0x01, 0x01, 0x00}, {0x01}, f64(1), {0x01}, f64(2), {0x02, 0x01, 0x00, 0x00, 'x'},
              {0x04, 0x01, 0, 0, 0, 0, 0, 0, 0}}),
         "{1,2;\"x\",TRUE}"},
        {"relative offsets of a shared formula", {0x4C, 0xFF, 0xFF, 0xFF, 0xC0}, {}, "C5"},
        {"memory-function wrapper", cat({{0x29, 0x05, 0x00}, A1}), {}, "A1"},
    };
    const FormulaLinks l = links();
    FormulaDecoder decoder(l, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        ASSERT_TRUE(decoder.decode(c.tokens, c.extra, 5, 3, out));
        EXPECT_EQ(out, c.expected);
    }
}

TEST(FormulaDecoder, Biff5ReferencesCarryTheirFlagsInTheRow)
{
    const FormulaLinks l = links();
    FormulaDecoder decoder(l, 5);
    std::string out;
    // tRef: row 2 with both relative bits, column 1; tArea with absolute corners.
    ASSERT_TRUE(decoder.decode(std::vector<uint8_t>{0x44, 0x02, 0xC0, 0x01}, {}, 0, 0, out));
    EXPECT_EQ(out, "B3");
    ASSERT_TRUE(decoder.decode(std::vector<uint8_t>{0x25, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01}, {}, 0, 0, out));
    EXPECT_EQ(out, "$A$1:$B$2");
}

TEST(FormulaDecoder, RefusesDamagedTokens)
{
    const std::vector<std::vector<uint8_t>> cases = {
        {0x03},                         // an operator without operands
        {0x1E, 0x01, 0x00, 0x1E, 0x02}, // cut inside a number
        {0xFF},                         // no such token
        cat({A1, B1}),                  // two values left over
        {0x41, 0xFF, 0x7F},             // no such function
        {0x23, 0x09, 0x00, 0x00, 0x00}, // no such name
        {0x60, 0, 0, 0, 0, 0, 0, 0},    // an array constant without its values
    };
    const FormulaLinks l = links();
    FormulaDecoder decoder(l, 8);
    for (const auto& tokens : cases) {
        std::string out;
        EXPECT_FALSE(decoder.decode(tokens, {}, 0, 0, out));
    }
}

TEST(FormulaDecoder, QuotesSheetNamesThatNeedIt)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Sheet1", "Sheet1"}, {"My Sheet", "'My Sheet'"}, {"It's", "'It''s'"}, {"2019", "'2019'"},
        {"A1", "'A1'"},       {"R1C1", "'R1C1'"},         {"Données", "Données"}, {"a-b", "'a-b'"},
    };
    for (const auto& [name, expected] : cases) {
        std::string out;
        appendSheetName(out, name);
        EXPECT_EQ(out, expected);
    }
}
