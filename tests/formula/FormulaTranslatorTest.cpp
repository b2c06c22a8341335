#include "convert/formula/FormulaTranslator.h"
#include "convert/formula/FunctionNames.h"
#include "tests/formula/FormulaFixture.h"

#include <gtest/gtest.h>

using namespace cw;
using namespace cw::test;

namespace {

TranslatedFormula translateAt(const Workbook& book, std::string_view formula, uint32_t sheet = 0, uint32_t row = 9,
                              uint32_t col = 10, const std::vector<std::string>* documentNames = nullptr)
{
    const FormulaContext context{&book, sheet, documentNames};
    return translateFormula(formula, context, row, col, row, col);
}

} // namespace

TEST(FormulaTranslator, TranslatesEachConstruct)
{
    const Workbook book = formulaFixtureBook();
    const auto& cases = formulaCases();
    // One translator for all (it indexes the workbook), and one call each (which searches it).
    FormulaTranslator translator(book);
    for (size_t i = 0; i < cases.size(); ++i) {
        const CasePlace place = casePlace(book, i);
        const FormulaContext context{&book, place.sheet, nullptr};
        const TranslatedFormula result =
            translateFormula(cases[i].formula, context, place.originRow, place.originCol, place.row, place.col);
        EXPECT_TRUE(result.ok) << cases[i].formula << ": " << result.problem;
        EXPECT_EQ(result.text, cases[i].expected) << cases[i].formula;
        EXPECT_TRUE(translator.translate(cases[i].formula, place.sheet, place.originRow, place.originCol, place.row,
                                         place.col))
            << cases[i].formula << ": " << translator.problem();
        EXPECT_EQ(translator.text(), cases[i].expected) << cases[i].formula;
    }
}

TEST(FormulaTranslator, WritesOtherWorkbooksAsAddresses)
{
    Workbook book = formulaFixtureBook();
    book.externalBooks.push_back(ExternalBook{"file:///home/ann/It's.xlsx", {"Data"}});
    book.externalBooks.push_back(ExternalBook{"\\\\server\\share\\b.xlsx", {"S"}});
    const struct {
        const char* formula;
        const char* expected;
    } cases[] = {
        // A relative path stays relative: LibreOffice finds it beside the document, as the
        // workbook found it beside itself.
        {"[1]Sheet1!A1", "of:=['Book2.xlsx'#$Sheet1.A1]"},
        {"SUM('[2]Q1 Data'!$B$2:B3)", "of:=SUM(['file:///C:/Data/Prices.xlsx'#$'Q1 Data'.$B$2:.B3])"},
        {"[3]Data!A1", "of:=['file:///home/ann/It''s.xlsx'#$Data.A1]"},
        {"[4]S!A:A", "of:=['file://server/share/b.xlsx'#$S.A:.A]"},
        {"[0]!Rate", "of:=Rate"},
    };
    for (const auto& c : cases) {
        const TranslatedFormula result = translateAt(book, c.formula);
        EXPECT_TRUE(result.ok) << c.formula << ": " << result.problem;
        EXPECT_EQ(result.text, c.expected) << c.formula;
    }
}

TEST(FormulaTranslator, RefusesWhatLibreOfficeCannotCompute)
{
    const Workbook book = formulaFixtureBook();
    const struct {
        const char* formula;
        const char* problem; // a part of the problem text
    } cases[] = {
        {"_xlfn.XLOOKUP(1,A1:A2,B1:B2)", "XLOOKUP, which LibreOffice does not have"},
        {"_xlfn._xlws.SORT(A1:A4)", "SORT, which LibreOffice does not have"},
        {"CUBEVALUE(\"x\")", "CUBEVALUE"},
        {"_xludf.MYFUNC(1)", "macro function"},
        {"GETPIVOTDATA(\"Sales\",A1)", "pivot table"},
        {"Undefined+1", "Undefined, which is not defined"},
        {"Udf*2", "Udf, which cannot be written"},
        {"Q?x", "cannot be written"},
        {"#SPILL!", "#SPILL!"},
        {"A1#", "spilled"},
        {"_xlfn.ANCHORARRAY(A1)", "ANCHORARRAY"},
        {"Chart1!A1", "Chart1"},
        {"[3]Sheet1!A1", "not recorded"},
        {"[1]!Name", "another workbook"},
        {"Table9[Col]", "Table9"},
        {"Table1[Nope]", "no column Nope"},
        {"[@Amount]", "outside of any table"},
        {"{1,A1}", "array"},
        {"SUM({1,#N/A})", "error value in an array"},
        {"SUM(A1", "not closed"},
        {"1+", "value is expected"},
        {"A1)", "\")\""},
        {"\"abc", "not closed"},
        {"", "empty"},
        {"1 2", "position 3"},
        {"@A1", "implicit intersection"},
    };
    for (const auto& c : cases) {
        const TranslatedFormula result = translateAt(book, c.formula);
        EXPECT_FALSE(result.ok) << c.formula << " gave " << result.text;
        EXPECT_TRUE(result.text.empty()) << c.formula;
        EXPECT_NE(result.problem.find(c.problem), std::string::npos) << c.formula << ": " << result.problem;
    }
}

TEST(FormulaTranslator, UsesTheDocumentsSheetNames)
{
    const Workbook book = formulaFixtureBook();
    const std::vector<std::string> documentNames = {"First", "Sheet2", "Mine's", "", "2020", "Données"};
    const struct {
        const char* formula;
        uint32_t sheet;
        const char* expected;
    } cases[] = {
        {"Sheet1!A1+'My Sheet'!A1+'it''s'!A1", 1, "of:=[$First.A1]+[$'Mine''s'.A1]+[$'it''s'.A1]"},
        {"SUM(Sheet1:Sheet2!A1)", 1, "of:=SUM([$First.A1:$Sheet2.A1])"},
        {"Table1[[#Headers],[Name]]", 1, "of:=[$First.$D$1]"},
        {"Sheet1!Loc", 1, "of:=First.Loc"},
    };
    for (const auto& c : cases) {
        const TranslatedFormula result = translateAt(book, c.formula, c.sheet, 9, 10, &documentNames);
        EXPECT_TRUE(result.ok) << c.formula << ": " << result.problem;
        EXPECT_EQ(result.text, c.expected) << c.formula;
    }
    const FormulaContext context{&book, 0, &documentNames};
    const TranslatedName loc = translateDefinedName(book.names[1], context);
    EXPECT_EQ(loc.baseCell, "$First.$A$1");
    EXPECT_EQ(loc.expression, "$First.$A$2");
}

TEST(FormulaTranslator, TranslatesDefinedNames)
{
    Workbook book = formulaFixtureBook();
    const auto add = [&](const char* name, int32_t sheet, const char* formula) {
        book.names.push_back(DefinedName{name, sheet, formula, false, false});
        return book.names.back();
    };
    const struct {
        DefinedName name;
        bool isRange;
        const char* expression;
        const char* baseCell;
    } cases[] = {
        {book.names[0], true, "$Sheet1.$A$1", "$Sheet1.$A$1"},                       // Rate
        {book.names[2], true, "$Sheet2.$A$2", "$Sheet2.$A$1"},                       // Loc of Sheet2
        {book.names[3], false, "[$Sheet1.$A$1]*2+1", "$Sheet1.$A$1"},                // Expr
        {book.names[4], true, "$Sheet1.$A$1:.$A$4", "$Sheet1.$A$1"},                 // Block
        {book.names[5], false, "[$Sheet1.$A$1]~[$Sheet1.$A$3]", "$Sheet1.$A$1"},     // Both
        {book.names[6], false, "42", "$Sheet1.$A$1"},                                // Const
        {add("Rows", -1, "'My Sheet'!$3:$5"), true, "$'My Sheet'.$3:.$5", "$Sheet1.$A$1"},
        {add("Down", 3, "'it''s'!B2"), true, "$'it''s'.B2", "$'it''s'.$A$1"},
        {add("Amounts", -1, "Table1[Amount]"), true, "$Sheet1.$E$2:.$E$4", "$Sheet1.$A$1"},
        {add("Gone", -1, "Sheet1!#REF!"), false, "#REF!", "$Sheet1.$A$1"},
        {add("Twice", -1, "Expr*2"), false, "Expr*2", "$Sheet1.$A$1"},
        {add("Across", -1, "Sheet1:Sheet2!$A$1"), true, "$Sheet1.$A$1:$Sheet2.$A$1", "$Sheet1.$A$1"},
        // A name the workbook lacks stays as written; Loc has no workbook-wide definition.
        {add("Later", -1, "DATE(2020,1,Missing)+Loc"), false, "DATE(2020;1;Missing)+Loc", "$Sheet1.$A$1"},
        {add("Blank", -1, ""), false, "", "$Sheet1.$A$1"}, // no definition at all
    };
    const FormulaContext context{&book, 0, nullptr};
    for (const auto& c : cases) {
        const TranslatedName result = translateDefinedName(c.name, context);
        EXPECT_TRUE(result.ok) << c.name.name << ": " << result.problem;
        EXPECT_EQ(result.isRange, c.isRange) << c.name.name;
        EXPECT_EQ(result.expression, c.expression) << c.name.name;
        EXPECT_EQ(result.baseCell, c.baseCell) << c.name.name;
    }

    // A cell may use such a name, but not the missing name itself.
    EXPECT_EQ(translateAt(book, "Later+1").text, "of:=Later+1");
    EXPECT_FALSE(translateAt(book, "Missing+1").ok);
    EXPECT_NE(translateAt(book, "Blank+1").problem.find("Blank, which has no definition"), std::string::npos);

    for (const DefinedName& bad : {book.names[7], book.names[8], add("Self", -1, "Self+1"), add("Ext", -1, "[1]!X"),
                                   add("Odd", -1, "Sheet1!Nowhere")}) {
        const TranslatedName result = translateDefinedName(bad, context);
        EXPECT_FALSE(result.ok) << bad.name;
        EXPECT_FALSE(result.problem.empty()) << bad.name;
    }
}

TEST(FormulaTranslator, RefusesTextNestedTooDeeply)
{
    Workbook book = formulaFixtureBook();
    const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    EXPECT_FALSE(translateAt(book, deep).ok);
    EXPECT_TRUE(translateAt(book, std::string(64, '(') + "1" + std::string(64, ')')).ok);
    // A chain of names, each defined through the next.
    for (int i = 0; i < 1000; ++i)
        book.names.push_back(DefinedName{"N_" + std::to_string(i), -1, "N_" + std::to_string(i + 1) + "+1", false, false});
    book.names.push_back(DefinedName{"N_1000", -1, "1", false, false});
    FormulaTranslator translator(book);
    EXPECT_FALSE(translator.translate("N_0", 0, 0, 0, 0, 0));
    EXPECT_TRUE(translator.translate("N_990", 0, 0, 0, 0, 0)) << translator.problem();
}

TEST(FormulaTranslator, KeepsNoTraceOfTheLastFormula)
{
    const Workbook book = formulaFixtureBook();
    FormulaTranslator translator(book);
    ASSERT_TRUE(translator.translate("SUM(A1:A2)", 0, 0, 0, 0, 0));
    EXPECT_EQ(translator.text(), "of:=SUM([.A1:.A2])");
    ASSERT_FALSE(translator.translate("SUM(A1:A2", 0, 0, 0, 0, 0));
    EXPECT_TRUE(translator.text().empty());
    EXPECT_FALSE(translator.problem().empty());
    ASSERT_TRUE(translator.translate("A1", 0, 0, 0, 1, 1));
    EXPECT_EQ(translator.text(), "of:=[.B2]");
    EXPECT_TRUE(translator.problem().empty());
    EXPECT_FALSE(translator.translate("A1", 99, 0, 0, 0, 0));
}

TEST(FormulaTranslator, FunctionTableIsSortedAndPrefixesAreStripped)
{
    EXPECT_EQ(openFormulaFunctionName("STDEV.S"), "COM.MICROSOFT.STDEV.S");
    EXPECT_EQ(openFormulaFunctionName("SUM"), "SUM");
    EXPECT_TRUE(openFormulaFunctionName("XLOOKUP").empty());
    EXPECT_TRUE(openFormulaFunctionName("").empty());
    for (const FunctionName& f : functionNames())
        EXPECT_EQ(openFormulaFunctionName(f.workbook), f.openFormula);
    const Workbook book = formulaFixtureBook();
    for (const char* f : {"_xlfn.STDEV.S(A1:A4)", "_xlfn._xlws.STDEV.S(A1:A4)", "stdev.s(A1:A4)"})
        EXPECT_EQ(translateAt(book, f).text, "of:=COM.MICROSOFT.STDEV.S([.A1:.A4])") << f;
}
