// Translating formulas from the workbook's A1 grammar (see Formula in Workbook.h) to OpenFormula,
// the formula language of OpenDocument spreadsheets, written the way LibreOffice writes it:
// "of:=SUM([.A1:.B3];[$'Other sheet'.C1])".
#pragma once

#include "convert/model/Workbook.h"

#include <cstdint>
#include <memory>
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
// relative references move by the distance between the two, and a reference moved off the grid
// becomes #REF!. A formula that cannot be written so that LibreOffice computes it (a function
// LibreOffice lacks, a name that is not defined, text that is no formula) is not translated.
// For many formulas of one workbook, FormulaTranslator is faster.
TranslatedFormula translateFormula(std::string_view formula, const FormulaContext& context, uint32_t originRow,
                                   uint32_t originCol, uint32_t row, uint32_t col);

// A defined name as the document's named range or named expression.
struct TranslatedName {
    bool ok = false;
    bool isRange = false;   // a plain cell range: a table:named-range, else a table:named-expression
    // For a range, table:cell-range-address, e.g. "$Sheet1.$A$1:.$B$4"; for an expression,
    // table:expression, e.g. "[$Sheet1.$A$1]*2" (LibreOffice writes both without "of:="); empty
    // for a name the workbook gives no definition.
    std::string expression;
    std::string baseCell;   // table:base-cell-address, e.g. "$Sheet1.$A$1"
    std::string problem;    // why not, when !ok
};
// Relative references in a name are relative to its base cell, A1 of its sheet (of the first
// sheet for a workbook-scope name). A sheet-scope name belongs in its sheet's table element.
TranslatedName translateDefinedName(const DefinedName& name, const FormulaContext& context);

// The table:calculation-settings under which LibreOffice computes translated formulas as the
// workbook's application does: text comparisons ignore case, criteria (COUNTIF, MATCH, VLOOKUP...)
// read wildcards rather than regular expressions, and no formula looks up labels. OpenDocument's
// defaults are the opposite, so a document with formulas needs these attributes.
struct CalculationSetting {
    std::string_view attribute;
    std::string_view value;
};
inline constexpr CalculationSetting kCalculationSettings[] = {
    {"table:case-sensitive", "false"},
    {"table:search-criteria-must-apply-to-whole-cell", "true"},
    {"table:automatic-find-labels", "false"},
    {"table:use-regular-expressions", "false"},
    {"table:use-wildcards", "true"},
};

// The translator of one workbook: keeps its look-up tables and buffers from formula to formula.
// Not thread-safe; use one per thread.
class FormulaTranslator {
public:
    explicit FormulaTranslator(const Workbook& book, const std::vector<std::string>* documentSheetNames = nullptr);
    ~FormulaTranslator();
    FormulaTranslator(const FormulaTranslator&) = delete;
    FormulaTranslator& operator=(const FormulaTranslator&) = delete;

    // As translateFormula for a formula of the given sheet. On success text() holds "of:=...",
    // otherwise problem() says why; both stay valid until the next call.
    bool translate(std::string_view formula, uint32_t sheet, uint32_t originRow, uint32_t originCol, uint32_t row,
                   uint32_t col);
    const std::string& text() const;
    const std::string& problem() const;

    // As translateDefinedName.
    TranslatedName translateName(const DefinedName& name);

    // Whether book.names[index] can be written to the document: a formula that uses a name that
    // cannot is not translated either.
    bool nameUsable(uint32_t index);

private:
    friend TranslatedFormula translateFormula(std::string_view, const FormulaContext&, uint32_t, uint32_t, uint32_t,
                                              uint32_t);
    friend TranslatedName translateDefinedName(const DefinedName&, const FormulaContext&);
    FormulaTranslator(const Workbook& book, const std::vector<std::string>* documentSheetNames, bool indexed);

    class Parser;
    struct Tables;
    const Workbook& m_book;
    const std::vector<std::string>* m_documentSheetNames;
    std::unique_ptr<Tables> m_tables;
    std::string m_text;
    std::string m_problem;
    int m_nameDepth = 0;
};

} // namespace cw
