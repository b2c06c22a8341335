/*
 * Builds the look-up that gives a difference its reason: the first table entry whose file, sheet
 * and cell spec all cover it.
 */
#include "tests/support/ExplainedDifferences.h"

namespace cw::test {
namespace {

bool covers(std::string_view spec, const std::string& cell)
{
    if (spec == cell)
        return true;
    // The sheet-level keys match only by exact name, so neither "*" nor a range excuses a missing,
    // extra or renamed sheet.
    const bool sheetKey = cell == "sheet" || cell == "extra sheet" || cell == "name";
    if (sheetKey)
        return false;
    if (spec == "*")
        return true;
    CellRange range, at;
    // Example: "B32:P45" covers D40 because D40's row and column both fall inside the range's
    // bounds.
    return spec.find(':') != std::string_view::npos && parseRangeName(spec, range) && parseRangeName(cell, at)
           && at.firstRow >= range.firstRow && at.firstRow <= range.lastRow && at.firstCol >= range.firstCol
           && at.firstCol <= range.lastCol;
}

} // namespace

Explainer explainedBy(std::span<const ExplainedDifference> table)
{
    return [table](const std::string& file, const std::string& sheet, const std::string& cell) -> const char* {
        for (const ExplainedDifference& e : table) {
            if (file == e.file && (std::string_view(e.sheet) == "*" || sheet == e.sheet) && covers(e.cell, cell))
                return e.reason;
        }
        return nullptr;
    };
}

} // namespace cw::test
