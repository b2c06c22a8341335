#include "tests/formula/FormulaFixture.h"

#include <stdexcept>

namespace cw::test {

namespace {

void addNumber(Sheet& sheet, uint32_t row, uint32_t col, double value)
{
    Cell cell;
    cell.row = row;
    cell.col = static_cast<uint16_t>(col);
    cell.type = CellType::Number;
    cell.number = value;
    sheet.cells.push_back(cell);
}

void addText(Workbook& book, Sheet& sheet, uint32_t row, uint32_t col, std::string_view text)
{
    Cell cell;
    cell.row = row;
    cell.col = static_cast<uint16_t>(col);
    cell.type = CellType::Text;
    cell.text = book.strings.add(text);
    sheet.cells.push_back(cell);
}

Table table(std::string name, uint32_t sheet, const char* range, uint32_t totalsRows, std::vector<std::string> columns)
{
    Table t;
    t.name = name;
    t.displayName = std::move(name);
    t.sheet = sheet;
    parseRangeName(range, t.range);
    t.totalsRows = totalsRows;
    for (auto& c : columns)
        t.columns.push_back(TableColumn{std::move(c)});
    return t;
}

} // namespace

Workbook formulaFixtureBook()
{
    Workbook book;
    for (const char* name : {"Sheet1", "Sheet2", "My Sheet", "it's", "2020", "Données"}) {
        book.sheets.emplace_back();
        book.sheets.back().name = name;
    }
    Sheet& s1 = book.sheets[0];
    const char* names[] = {"a", "b", "c"};
    const char* regions[] = {"N", "S", "E"};
    for (uint32_t r = 0; r < 5; ++r) {
        if (r < 4)
            addNumber(s1, r, 0, r + 1.0); // A1:A4 = 1..4
        if (r < 3)
            addNumber(s1, r, 1, (r + 1) * 10.0); // B1:B3 = 10, 20, 30
        if (r < 2)
            addText(book, s1, r, 2, r == 0 ? "x" : "y"); // C1:C2
        if (r == 0) {
            for (uint32_t c = 0; c < 4; ++c)
                addText(book, s1, 0, 3 + c, std::vector<const char*>{"Name", "Amount", "Dbl", "Calc"}[c]);
            addText(book, s1, 0, 7, "Region");
            addText(book, s1, 0, 8, "Sales");
        } else if (r < 4) {
            addText(book, s1, r, 3, names[r - 1]);     // D2:D4
            addNumber(s1, r, 4, 4.0 + r);              // E2:E4 = 5, 6, 7
            addNumber(s1, r, 5, 8.0 + 2 * r);          // F2:F4 = 10, 12, 14
            addText(book, s1, r, 7, regions[r - 1]);   // H2:H4
            addNumber(s1, r, 8, 100.0 * r);            // I2:I4 = 100, 200, 300
        } else {
            addText(book, s1, 4, 7, "Total");
            addNumber(s1, 4, 8, 600);
        }
    }
    Sheet& s2 = book.sheets[1];
    addNumber(s2, 0, 0, 5);
    addNumber(s2, 0, 2, 100);
    addText(book, s2, 0, 4, "Price [€]");
    addText(book, s2, 0, 5, "#it's");
    addNumber(s2, 1, 0, 6);
    addNumber(s2, 1, 4, 1);
    addNumber(s2, 1, 5, 10);
    addNumber(s2, 2, 4, 2);
    addNumber(s2, 2, 5, 20);
    addNumber(book.sheets[2], 0, 0, 7);
    addNumber(book.sheets[3], 0, 0, 8);
    addNumber(book.sheets[4], 0, 0, 9);
    addNumber(book.sheets[5], 0, 0, 11);

    book.tables.push_back(table("Table1", 0, "D1:G4", 0, {"Name", "Amount", "Dbl", "Calc"}));
    book.tables.push_back(table("Sales", 0, "H1:I5", 1, {"Region", "Sales"}));
    book.tables.push_back(table("Odd", 1, "E1:F3", 0, {"Price [€]", "#it's"}));

    const auto name = [&](const char* n, int32_t sheet, const char* formula) {
        DefinedName d;
        d.name = n;
        d.sheet = sheet;
        d.formula = formula;
        book.names.push_back(d);
    };
    name("Rate", -1, "Sheet1!$A$1");
    name("Loc", 0, "Sheet1!$A$2");
    name("Loc", 1, "Sheet2!$A$2");
    name("Expr", -1, "Sheet1!$A$1*2+1");
    name("Block", -1, "Sheet1!$A$1:$A$4");
    name("Both", -1, "Sheet1!$A$1,Sheet1!$A$3");
    name("Const", -1, "42");
    name("Udf", -1, "_xludf.FOO(1)");
    name("Q?x", -1, "Sheet1!$A$1");
    name("Across", -1, "Sheet1:Sheet2!$A$1");
    name("Here", 2, "'My Sheet'!$A$1");

    book.externalBooks.push_back(ExternalBook{"Book2.xlsx", {"Sheet1"}});
    book.externalBooks.push_back(ExternalBook{"C:\\Data\\Prices.xlsx", {"Q1 Data"}});
    return book;
}

const std::vector<FormulaCase>& formulaCases()
{
    static const std::vector<FormulaCase> cases = {
        // references: relative, absolute, mixed; areas, whole columns and rows
        {"A1", "of:=[.A1]", "1"},
        {"$A$1+A$2*$A3", "of:=[.$A$1]+[.A$2]*[.$A3]", "7"},
        {"SUM(A1:B3)", "of:=SUM([.A1:.B3])", "66"},
        {"SUM($A$1:B$3)", "of:=SUM([.$A$1:.B$3])", "66"},
        {"SUM(A:A)", "of:=SUM([.A:.A])", "10"},
        {"SUM($B:$B)", "of:=SUM([.$B:.$B])", "60"},
        {"sum(a1:a2)", "of:=SUM([.A1:.A2])", "3"},
        // other sheets, quoted names, whole columns and rows there, across sheets
        {"Sheet2!A1", "of:=[$Sheet2.A1]", "5"},
        {"SUM(Sheet2!A1:A2)", "of:=SUM([$Sheet2.A1:.A2])", "11"},
        {"'My Sheet'!A1", "of:=[$'My Sheet'.A1]", "7"},
        {"'it''s'!A1", "of:=[$'it''s'.A1]", "8"},
        {"'2020'!A1", "of:=[$'2020'.A1]", "9"},
        {"Données!A1", "of:=[$Données.A1]", "11"},
        {"SUM(Sheet2!C:C)", "of:=SUM([$Sheet2.C:.C])", "100"},
        {"SUM(Sheet2!1:1)", "of:=SUM([$Sheet2.1:.1])", "105"},
        {"SUM(Sheet1:Sheet2!A1)", "of:=SUM([$Sheet1.A1:$Sheet2.A1])", "6"},
        {"SUM('Sheet2:My Sheet'!A1)", "of:=SUM([$Sheet2.A1:$'My Sheet'.A1])", "12"},
        // reference operators: intersection, union, range
        {"SUM(A1:B3 B2:C3)", "of:=SUM([.A1:.B3]![.B2:.C3])", "50"},
        {"SUM((A1,B1))", "of:=SUM(([.A1]~[.B1]))", "11"},
        {"SUM((A1:A2,B1),A3)", "of:=SUM(([.A1:.A2]~[.B1]);[.A3])", "16"},
        {"SUM(A1:INDEX(A1:A4,3))", "of:=SUM([.A1]:INDEX([.A1:.A4];3))", "6"},
        // arithmetic, precedence, percent, comparison, text
        {"-A2^2", "of:=-[.A2]^2", "4"},
        {"2^3^2", "of:=2^3^2", "64"},
        {"1+2*3-4/2", "of:=1+2*3-4/2", "5"},
        {"(1+2)*3", "of:=(1+2)*3", "9"},
        {"A2%", "of:=[.A2]%", "0.02"},
        {"50%*A2", "of:=50%*[.A2]", "1"},
        {"+A1", "of:=+[.A1]", "1"},
        {"A1<>A2", "of:=[.A1]<>[.A2]", "true"},
        {"A1>=A2", "of:=[.A1]>=[.A2]", "false"},
        {"\"a\"\"b\"&C1", "of:=\"a\"\"b\"&[.C1]", "a\"bx"},
        {"SUM( A1 , A2 )\n+ 1", "of:=SUM([.A1];[.A2])+1", "4"},
        {"1E+3+.5", "of:=1E+3+0.5", "1000.5", nullptr, nullptr, "of:=1000+0.5"},
        // literals: errors, booleans, arrays, empty arguments
        {"ISERROR(#NULL!)", "of:=ISERROR(#NULL!)", "true"},
        {"ERROR.TYPE(#DIV/0!)", "of:=ERROR.TYPE(#DIV/0!)", "2"},
        {"ERROR.TYPE(#VALUE!)", "of:=ERROR.TYPE(#VALUE!)", "3"},
        {"ERROR.TYPE(#REF!)", "of:=ERROR.TYPE(#REF!)", "4"},
        {"ERROR.TYPE(#NAME?)", "of:=ERROR.TYPE(#NAME?)", "5"},
        {"ERROR.TYPE(#NUM!)", "of:=ERROR.TYPE(#NUM!)", "6"},
        {"#N/A", "of:=#N/A", "#N/A"},
        {"ISERROR(#REF!A1)", "of:=ISERROR(#REF!)", "true"},
        {"ISERROR(Sheet2!#REF!)", "of:=ISERROR(#REF!)", "true"},
        {"IF(FALSE,1,TRUE)", "of:=IF(FALSE();1;TRUE())", "true"},
        {"SUM({1,2;3,4})", "of:=SUM({1;2|3;4})", "10"},
        {"INDEX({1,2;3,4},2,1)", "of:=INDEX({1;2|3;4};2;1)", "3"},
        {"COUNTA({\"a\",TRUE,-1.5})", "of:=COUNTA({\"a\";TRUE;-1.5})", "3"},
        {"SUM({-1.5,.5})", "of:=SUM({-1.5;0.5})", "-1"},
        {"IF(A1,,1)", "of:=IF([.A1];;1)", "0"},
        // functions: prefixes, other names, names LibreOffice keeps for workbook functions
        {"_xlfn.STDEV.S(A1:A4)", "of:=COM.MICROSOFT.STDEV.S([.A1:.A4])", "1.29099444873581"},
        {"CEILING(2.5,1)", "of:=COM.MICROSOFT.CEILING(2.5;1)", "3"},
        {"CHIDIST(3,2)", "of:=LEGACY.CHIDIST(3;2)", "0.22313016014843"},
        {"_xlfn.IFS(A1>1,\"big\",TRUE,\"small\")", "of:=COM.MICROSOFT.IFS([.A1]>1;\"big\";TRUE();\"small\")", "small"},
        {"_xlfn.CONCAT(\"a\",C1)", "of:=COM.MICROSOFT.CONCAT(\"a\";[.C1])", "ax"},
        {"_xlfn.SKEW.P(A1:A4)", "of:=SKEWP([.A1:.A4])", "0"},
        {"WEEKNUM(45000)", "of:=WEEKNUM(45000;1)", "11"},
        {"IFERROR(1/0,\"x\")", "of:=IFERROR(1/0;\"x\")", "x"},
        {"TRUE()", "of:=TRUE()", "true"},
        // defined names of the workbook and of sheets
        {"Rate*2", "of:=Rate*2", "2"},
        {"Loc", "of:=Loc", "2"},
        {"Sheet2!Loc", "of:=Sheet2.Loc", "6"},
        {"'My Sheet'!Here*2", "of:='My Sheet'.Here*2", "14"},
        {"Loc", "of:=Loc", "6", "Sheet2!K10"},
        {"Expr", "of:=Expr", "3"},
        {"SUM(Block)", "of:=SUM(Block)", "10"},
        {"SUM(Both)", "of:=SUM(Both)", "4"},
        {"Const", "of:=Const", "42"},
        {"SUM(Across)", "of:=SUM(Across)", "6"},
        {"INDIRECT(\"Sheet2!A1\")+INDIRECT(\"'My Sheet'!A\"&1)", "of:=INDIRECT(\"Sheet2!A1\")+INDIRECT(\"'My Sheet'!A\"&1)", "12"},
        // tables
        {"SUM(Table1[Amount])", "of:=SUM([$Sheet1.$E$2:.$E$4])", "18"},
        {"Table1[[#Headers],[Amount]]", "of:=[$Sheet1.$E$1]", "Amount"},
        {"ROWS(Table1[#All])", "of:=ROWS([$Sheet1.$D$1:.$G$4])", "4"},
        {"ROWS(Table1)", "of:=ROWS([$Sheet1.$D$2:.$G$4])", "3"},
        {"COLUMNS(Table1[])", "of:=COLUMNS([$Sheet1.$D$2:.$G$4])", "4"},
        {"SUM(Table1[[Amount]:[Dbl]])", "of:=SUM([$Sheet1.$E$2:.$F$4])", "54"},
        {"Sales[[#Totals],[Sales]]", "of:=[$Sheet1.$I$5]", "600"},
        {"SUM(Sales[[#Data],[#Totals],[Sales]])", "of:=SUM([$Sheet1.$I$2:.$I$5])", "1200"},
        {"ROWS(Sales[[#Headers],[#Data]])", "of:=ROWS([$Sheet1.$H$1:.$I$4])", "4"},
        {"ISERROR(Table1[#Totals])", "of:=ISERROR(#REF!)", "true"},
        {"SUM(Odd['#it''s])", "of:=SUM([$Sheet2.$F$2:.$F$3])", "30"},
        {"SUM(Odd[[Price '[€']]])", "of:=SUM([$Sheet2.$E$2:.$E$3])", "3"},
        {"Table1[[#This Row],[Amount]]+1", "of:=[$Sheet1.$E2]+1", "6", "Sheet1!G2"},
        {"[@Amount]*2", "of:=[$Sheet1.$E3]*2", "12", "Sheet1!G3", "Sheet1!G2"},
        {"SUM(Table1[@[Amount]:[Dbl]])", "of:=SUM([$Sheet1.$E4:.$F4])", "21", "Sheet1!G4"},
        // shared formulas: relative references move, and leave the grid as #REF!
        {"A1*2", "of:=[.A3]*2", "6", "Sheet1!L12", "Sheet1!L10"},
        {"$A1+A$1", "of:=[.$A2]+[.B$1]", "12", "Sheet1!M11", "Sheet1!L10"},
        {"SUM(A:A)", "of:=SUM([.B:.B])", "60", "Sheet1!N10", "Sheet1!M10"},
        {"SUM($A1:B1)", "of:=SUM([.$A3:.C3])", "33", "Sheet1!M12", "Sheet1!L10"},
        {"ISERROR(A1)", "of:=ISERROR(#REF!)", "true", "Sheet1!L13", "Sheet1!L14"},
        {"ISERROR(SUM(A1:B2))", "of:=ISERROR(SUM(#REF!))", "true", "Sheet1!L15", "Sheet1!M15"},
        {"XFD2+A1048575", "of:=[.XFD3]+[.A1048576]", "0", "Sheet1!L17", "Sheet1!L16"},
        {"ISERROR(A1048576)", "of:=ISERROR(#REF!)", "true", "Sheet1!L18", "Sheet1!L17"},
        {"ISERROR(XFD1)", "of:=ISERROR(#REF!)", "true", "Sheet1!M18", "Sheet1!L18"},
    };
    return cases;
}

CasePlace casePlace(const Workbook& book, size_t index)
{
    const auto parse = [&](const char* text, uint32_t& sheet, uint32_t& row, uint32_t& col) {
        const std::string_view t(text);
        const size_t bang = t.find('!');
        sheet = UINT32_MAX;
        for (uint32_t i = 0; i < book.sheets.size(); ++i) {
            if (book.sheets[i].name == t.substr(0, bang))
                sheet = i;
        }
        if (sheet == UINT32_MAX || !parseCellName(t.substr(bang + 1), row, col))
            throw std::logic_error(std::string("bad cell in a case: ") + text);
    };
    const auto& cases = formulaCases();
    const FormulaCase& c = cases.at(index);
    CasePlace place;
    if (c.cell) {
        parse(c.cell, place.sheet, place.row, place.col);
    } else {
        uint32_t free = 0;
        for (size_t i = 0; i < index; ++i)
            free += cases[i].cell ? 0 : 1;
        place.row = 9 + free; // K10 and below
        place.col = 10;
    }
    place.originRow = place.row;
    place.originCol = place.col;
    if (c.origin) {
        uint32_t sheet = 0;
        parse(c.origin, sheet, place.originRow, place.originCol);
    }
    return place;
}

} // namespace cw::test
