// Rules that act on a sheet's cells: conditional formats, data validation and the autofilter.
// Formulas are kept in the workbook's A1 grammar (see Formula in Workbook.h), written for the first
// cell of the rule's first range.
#pragma once

#include "convert/model/CellRange.h"
#include "convert/model/Styles.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cw {

enum class RuleOperator : uint8_t { Between, NotBetween, Equal, NotEqual, Greater, Less, GreaterEqual, LessEqual };

// ---- conditional formats ----

enum class ConditionKind : uint8_t {
    CellIs,       // the cell's value compared with formulas (operator, formulas)
    Expression,   // a formula that is true for the cells to format
    Top10,        // the top or bottom rank (or percent) of the range
    AboveAverage, // above or below the average (optionally by standard deviations)
    Duplicates,
    Unique,
    ContainsText,
    NotContainsText,
    BeginsWith,
    EndsWith,
    TimePeriod,   // dates occurring: today, last week...
    Blanks,
    NoBlanks,
    Errors,
    NoErrors,
    ColorScale,
    DataBar,
    IconSet,
};

// One end or step of a colour scale, data bar or icon set.
struct ScaleStop {
    enum class Type : uint8_t { Min, Max, Number, Percent, Percentile, Formula, AutoMin, AutoMax };
    Type type = Type::Number;
    std::string value; // a number, or a formula for Type::Formula
    Color color;       // colour scales
};

struct ConditionalRule {
    ConditionKind kind = ConditionKind::Expression;
    RuleOperator op = RuleOperator::Equal;
    int32_t priority = 0;   // lower first
    bool stopIfTrue = false;
    int32_t format = -1;    // index into Styles::differentialFormats, -1 none
    std::vector<std::string> formulas; // CellIs: one or two; Expression: one
    std::string text;       // text rules
    std::string timePeriod; // TimePeriod: Excel's name ("today", "last7Days", ...)
    uint32_t rank = 10;     // Top10
    bool bottom = false;    // Top10
    bool percent = false;   // Top10
    bool below = false;     // AboveAverage
    bool orEqual = false;   // AboveAverage
    int32_t stdDev = 0;     // AboveAverage: how many standard deviations away, 0 the average itself
    std::vector<ScaleStop> stops; // ColorScale, DataBar (two), IconSet
    std::string iconSet;    // IconSet: Excel's name ("3TrafficLights1", ...)
    bool reverse = false;   // IconSet
    bool showValue = true;  // DataBar, IconSet
    Color barColor;         // DataBar
    uint32_t minLength = 10, maxLength = 90; // DataBar, percent of the cell
};

struct ConditionalFormat {
    std::vector<CellRange> ranges;
    std::vector<ConditionalRule> rules;
};

// ---- data validation ----

enum class ValidationKind : uint8_t { Any, Whole, Decimal, List, Date, Time, TextLength, Custom };
enum class ValidationAlert : uint8_t { Stop, Warning, Information };

struct DataValidation {
    std::vector<CellRange> ranges;
    ValidationKind kind = ValidationKind::Any;
    RuleOperator op = RuleOperator::Between;
    std::string formula1, formula2; // List: a range or name formula, or a quoted "a,b,c" literal
    bool allowBlank = false;
    bool showDropDown = true; // List: the in-cell drop-down is shown
    bool showInput = false;
    bool showError = false;
    ValidationAlert alert = ValidationAlert::Stop;
    std::string promptTitle, prompt, errorTitle, error;
};

// ---- autofilter ----

enum class FilterKind : uint8_t { Values, Custom, Top10, Color, Dynamic };

struct FilterCondition {
    RuleOperator op = RuleOperator::Equal;
    std::string value; // as Excel stores it: a number, or text with * and ? wildcards
};

struct FilterColumn {
    uint32_t column = 0; // from the range's first column
    FilterKind kind = FilterKind::Values;
    std::vector<std::string> values; // Values: the values shown
    bool blank = false;              // Values: blanks shown too
    std::vector<FilterCondition> conditions; // Custom: one or two
    bool all = false;                // Custom: both conditions must hold
    bool top = true, percent = false; // Top10
    double count = 10;               // Top10
    Color color;                     // Color: cells of this fill (or font) colour shown
    bool fontColor = false;
};

struct AutoFilter {
    CellRange range;          // including the header row
    std::vector<FilterColumn> columns;
    std::string table;        // the table's name for a table's filter, empty for the sheet's
    bool buttons = true;
};

struct SheetRules {
    std::vector<ConditionalFormat> conditionalFormats;
    std::vector<DataValidation> validations;
    std::optional<AutoFilter> autoFilter; // the sheet's
    std::vector<AutoFilter> tableFilters; // one per table of the sheet (buttons off without a filter)
    bool empty() const
    {
        return conditionalFormats.empty() && validations.empty() && !autoFilter && tableFilters.empty();
    }
};

} // namespace cw
