// Translating formulas from the workbook's A1 grammar (see Formula in Workbook.h) to OpenFormula,
// the formula language of OpenDocument spreadsheets.
#pragma once

#include "convert/model/Workbook.h"

#include <string>
#include <string_view>

namespace cw {

struct FormulaContext {
    const Workbook* book = nullptr;
    uint32_t sheet = 0; // the sheet that holds the formula, an index into book->sheets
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

} // namespace cw
