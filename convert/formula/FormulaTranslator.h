// Translating formulas from the workbook's A1 grammar (see Formula in Workbook.h) to OpenFormula,
// the formula language of OpenDocument spreadsheets.
#pragma once

#include "convert/model/Workbook.h"

#include <string>
#include <string_view>
#include <vector>

namespace cw {

struct FormulaContext {
    const Workbook* book = nullptr;
    uint32_t sheet = 0; // the sheet that holds the formula, an index into book->sheets
    // The name each of the book's sheets bears in the document being written, by sheet index, when
    // it differs from the workbook's (the document renamed a sheet); nullptr: the workbook's names.
    const std::vector<std::string>* documentSheetNames = nullptr;
};

struct TranslatedFormula {
    bool ok = false;
    std::string text;    // "of:=..." when ok
    std::string problem; // why not, when !ok
};

// Translates the formula text written for (originRow, originCol) as it applies to (row, col):
// relative references move by the distance between the two.
TranslatedFormula translateFormula(std::string_view formula, const FormulaContext& context, uint32_t originRow,
                                   uint32_t originCol, uint32_t row, uint32_t col);

// A defined name as the document's named range or named expression.
struct TranslatedName {
    bool ok = false;
    bool isRange = false;      // a plain cell range: a table:named-range, else a table:named-expression
    std::string expression;    // OpenFormula text without "of:=", e.g. "$Sheet1.$A$1:$B$4"
    std::string baseCell;      // the base cell address, e.g. "$Sheet1.$A$1"
    std::string problem;       // why not, when !ok
};
TranslatedName translateDefinedName(const DefinedName& name, const FormulaContext& context);

} // namespace cw
