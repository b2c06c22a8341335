// A small workbook with every kind of thing a formula refers to, and formulas of each construct
// with the OpenFormula text they translate to and the value LibreOffice computes from it.
#pragma once

#include "convert/model/Workbook.h"

#include <string>
#include <vector>

namespace cw::test {

// Sheets "Sheet1", "Sheet2", "My Sheet", "it's", "2020", "Données"; numbers in column A of each;
// the table Table1 (Sheet1!D1:G4: Name, Amount, Dbl, Calc), Sales (Sheet1!H1:I5, with a totals
// row) and Odd (Sheet2!E1:F3, columns "Price [€]" and "#it's"); names Rate, Loc (on Sheet1 and
// on Sheet2), Here (on My Sheet), Expr, Block, Both, Across, Const, Udf and Q?x; two external
// workbooks.
Workbook formulaFixtureBook();

struct FormulaCase {
    const char* formula;          // the workbook's text
    const char* expected;         // the translation
    const char* value = nullptr;  // what LibreOffice computes (a number, a text, "true"/"false" or an
                                  // error such as "#N/A"); nullptr: not compared
    const char* cell = nullptr;   // where the formula stands ("Sheet1!G3"); nullptr: Sheet1!K10 and below
    const char* origin = nullptr; // the cell the text was written for, for a shared formula
    const char* savedAs = nullptr; // the text LibreOffice writes back when it differs from expected
};

// Cases that translate, each in a cell of its own.
const std::vector<FormulaCase>& formulaCases();

// The position of a case in the fixture: sheet, row and column of its cell and origin.
struct CasePlace {
    uint32_t sheet = 0;
    uint32_t row = 0;
    uint32_t col = 0;
    uint32_t originRow = 0;
    uint32_t originCol = 0;
};
CasePlace casePlace(const Workbook& book, size_t index);

} // namespace cw::test
