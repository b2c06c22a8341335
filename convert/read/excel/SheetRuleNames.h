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

// The binary formats number the same things: a conditional format's comparison (1 between ... 8
// less or equal), a validation's kind (0 any ... 7 custom), comparison (0 between ... 7 less or
// equal) and alert (0 stop, 1 warning, 2 information), and a filter's comparison (1 less, 2 equal,
// 3 less or equal, 4 greater, 5 not equal, 6 greater or equal). Nothing past each list.
std::optional<RuleOperator> conditionOperatorCode(uint32_t code);
std::optional<ValidationKind> validationKindCode(uint32_t code);
std::optional<RuleOperator> validationOperatorCode(uint32_t code);
ValidationAlert validationAlertCode(uint32_t code);
std::optional<RuleOperator> filterOperatorCode(uint32_t code);

// The option word of a binary validation record into v: kind, alert, blanks allowed, drop-down,
// messages shown and comparison; false for a kind or comparison that does not exist. typedList
// says the list is one text constant typed in the dialog.
bool validationFromFlags(uint32_t flags, DataValidation& v, bool& typedList);
// Once the formulas are read: the second kept only for a range comparison, and a typed list's
// items (apart by zero characters) written as the quoted list the other formats give.
void finishValidationFormulas(DataValidation& v, bool typedList);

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

// The note for count rules of one kind ("conditional format", "data validation", "autofilter") a
// reader left out because their range or formula was damaged; nothing for none.
void noteDamagedRules(Workbook& book, const Sheet& sheet, size_t count, std::string_view kind);

// Drops what cannot be written sensibly (no range, a formula of absurd length, more rules than
// kMaxRulesPerSheet, a filter beyond the grid), with a note per kind in book.notes.
void checkSheetRules(Workbook& book, Sheet& sheet);

} // namespace cw::excel
