// What every Excel format shares about the rules that act on cells: the names SpreadsheetML gives
// rule kinds and operators, the range lists rules cover, and the checks that drop a damaged or
// absurd rule with a note while the rest of the sheet converts.
#pragma once

#include "convert/model/Workbook.h"

#include <optional>
#include <string_view>
#include <vector>

namespace cw::excel {

std::optional<RuleOperator> ruleOperator(std::string_view name);      // "greaterThan", "between", ...
std::optional<ConditionKind> conditionKind(std::string_view name);    // "cellIs", "iconSet", ...
std::optional<ValidationKind> validationKind(std::string_view name);  // "whole", "list", ...
ValidationAlert validationAlert(std::string_view name);               // "stop", "warning", "information"
std::optional<ScaleStop::Type> scaleStopType(std::string_view name);  // "min", "percentile", ...

// "A1:B4 D2" (a space between ranges); false when any piece is no range inside the grid.
bool parseRangeList(std::string_view text, std::vector<CellRange>& ranges);

// The most rules, validations and ranges one sheet keeps; past these a workbook is taken as damaged
// and the rest left out with a note.
inline constexpr size_t kMaxRulesPerSheet = 100000;
inline constexpr size_t kMaxRangesPerRule = 10000;
inline constexpr size_t kMaxRuleFormulaLength = 8192;

// The range of a sheet's autofilter from its filter database name (the binary formats keep it
// there); false when the sheet has none or it is no plain range.
bool filterRangeFromName(const Workbook& book, uint32_t sheet, CellRange& range);

// Drops what cannot be written sensibly (no range, a formula of absurd length, more rules than
// kMaxRulesPerSheet, a filter beyond the grid), with a note per kind in book.notes.
void checkSheetRules(Workbook& book, Sheet& sheet);

} // namespace cw::excel
