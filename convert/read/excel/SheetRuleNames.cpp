#include "convert/read/excel/SheetRuleNames.h"

#include <algorithm>
#include <string>

namespace cw::excel {

namespace {

template <typename T, size_t N>
std::optional<T> lookUp(std::string_view name, const std::pair<std::string_view, T> (&table)[N])
{
    for (const auto& [key, value] : table) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

constexpr std::pair<std::string_view, RuleOperator> kOperators[] = {
    {"between", RuleOperator::Between},         {"notBetween", RuleOperator::NotBetween},
    {"equal", RuleOperator::Equal},             {"notEqual", RuleOperator::NotEqual},
    {"greaterThan", RuleOperator::Greater},     {"lessThan", RuleOperator::Less},
    {"greaterThanOrEqual", RuleOperator::GreaterEqual}, {"lessThanOrEqual", RuleOperator::LessEqual},
};

constexpr std::pair<std::string_view, ConditionKind> kConditions[] = {
    {"cellIs", ConditionKind::CellIs},
    {"expression", ConditionKind::Expression},
    {"top10", ConditionKind::Top10},
    {"aboveAverage", ConditionKind::AboveAverage},
    {"duplicateValues", ConditionKind::Duplicates},
    {"uniqueValues", ConditionKind::Unique},
    {"containsText", ConditionKind::ContainsText},
    {"notContainsText", ConditionKind::NotContainsText},
    {"beginsWith", ConditionKind::BeginsWith},
    {"endsWith", ConditionKind::EndsWith},
    {"timePeriod", ConditionKind::TimePeriod},
    {"containsBlanks", ConditionKind::Blanks},
    {"notContainsBlanks", ConditionKind::NoBlanks},
    {"containsErrors", ConditionKind::Errors},
    {"notContainsErrors", ConditionKind::NoErrors},
    {"colorScale", ConditionKind::ColorScale},
    {"dataBar", ConditionKind::DataBar},
    {"iconSet", ConditionKind::IconSet},
};

constexpr std::pair<std::string_view, ValidationKind> kValidations[] = {
    {"none", ValidationKind::Any},   {"whole", ValidationKind::Whole}, {"decimal", ValidationKind::Decimal},
    {"list", ValidationKind::List},  {"date", ValidationKind::Date},   {"time", ValidationKind::Time},
    {"textLength", ValidationKind::TextLength}, {"custom", ValidationKind::Custom},
};

constexpr std::pair<std::string_view, ScaleStop::Type> kStops[] = {
    {"min", ScaleStop::Type::Min},         {"max", ScaleStop::Type::Max},
    {"num", ScaleStop::Type::Number},      {"percent", ScaleStop::Type::Percent},
    {"percentile", ScaleStop::Type::Percentile}, {"formula", ScaleStop::Type::Formula},
    {"autoMin", ScaleStop::Type::AutoMin}, {"autoMax", ScaleStop::Type::AutoMax},
};

bool insideGrid(const CellRange& r)
{
    return r.firstRow <= r.lastRow && r.firstCol <= r.lastCol && r.lastRow < kMaxRows && r.lastCol < kMaxColumns;
}

// Keeps the ranges inside the grid; false when none is left.
bool keepGridRanges(std::vector<CellRange>& ranges)
{
    if (ranges.size() > kMaxRangesPerRule)
        return false;
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(), [](const CellRange& r) { return !insideGrid(r); }),
                 ranges.end());
    return !ranges.empty();
}

bool formulaSane(const std::string& f)
{
    return f.size() <= kMaxRuleFormulaLength;
}

constexpr RuleOperator kOperatorOrder[] = {RuleOperator::Between, RuleOperator::NotBetween, RuleOperator::Equal,
                                           RuleOperator::NotEqual,  RuleOperator::Greater,    RuleOperator::Less,
                                           RuleOperator::GreaterEqual, RuleOperator::LessEqual};

} // namespace

std::optional<RuleOperator> conditionOperatorCode(uint32_t code)
{
    if (code < 1 || code > std::size(kOperatorOrder))
        return std::nullopt;
    return kOperatorOrder[code - 1];
}

std::optional<ValidationKind> validationKindCode(uint32_t code)
{
    if (code > static_cast<uint32_t>(ValidationKind::Custom))
        return std::nullopt;
    return static_cast<ValidationKind>(code);
}

std::optional<RuleOperator> validationOperatorCode(uint32_t code) { return conditionOperatorCode(code + 1); }

ValidationAlert validationAlertCode(uint32_t code)
{
    return code == 1 ? ValidationAlert::Warning : code == 2 ? ValidationAlert::Information : ValidationAlert::Stop;
}

std::optional<RuleOperator> filterOperatorCode(uint32_t code)
{
    constexpr RuleOperator kFilter[] = {RuleOperator::Less,    RuleOperator::Equal,    RuleOperator::LessEqual,
                                        RuleOperator::Greater, RuleOperator::NotEqual, RuleOperator::GreaterEqual};
    if (code < 1 || code > std::size(kFilter))
        return std::nullopt;
    return kFilter[code - 1];
}

bool validationFromFlags(uint32_t flags, DataValidation& v, bool& typedList)
{
    const auto kind = validationKindCode(flags & 0x0F);
    const auto op = validationOperatorCode((flags >> 20) & 0x0F);
    if (!kind || !op)
        return false;
    v.kind = *kind;
    v.op = *op;
    v.alert = validationAlertCode((flags >> 4) & 0x07);
    typedList = flags & (1u << 7);
    v.allowBlank = flags & (1u << 8);
    v.showDropDown = !(flags & (1u << 9));
    v.showInput = flags & (1u << 18);
    v.showError = flags & (1u << 19);
    return true;
}

void finishValidationFormulas(DataValidation& v, bool typedList)
{
    if (v.op != RuleOperator::Between && v.op != RuleOperator::NotBetween)
        v.formula2.clear();
    if (v.kind == ValidationKind::List && typedList)
        std::replace(v.formula1.begin(), v.formula1.end(), '\0', ',');
}

void noteDamagedRules(Workbook& book, const Sheet& sheet, size_t count, std::string_view kind)
{
    if (count == 0)
        return;
    book.notes.push_back(Note{std::to_string(count) + " " + std::string(kind) + (count == 1 ? "" : "s")
                                  + " with a damaged range or formula left out",
                              "sheet \"" + sheet.name + "\""});
}

std::optional<RuleOperator> ruleOperator(std::string_view name) { return lookUp(name, kOperators); }
std::optional<ConditionKind> conditionKind(std::string_view name) { return lookUp(name, kConditions); }
std::optional<ValidationKind> validationKind(std::string_view name) { return lookUp(name, kValidations); }
std::optional<ScaleStop::Type> scaleStopType(std::string_view name) { return lookUp(name, kStops); }

ValidationAlert validationAlert(std::string_view name)
{
    if (name == "warning")
        return ValidationAlert::Warning;
    if (name == "information")
        return ValidationAlert::Information;
    return ValidationAlert::Stop;
}

bool parseRangeList(std::string_view text, std::vector<CellRange>& ranges)
{
    size_t i = 0;
    bool any = false;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        size_t end = text.find(' ', i);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > i) {
            CellRange r;
            if (!parseRangeName(text.substr(i, end - i), r))
                return false;
            if (ranges.size() >= kMaxRangesPerRule)
                return false;
            ranges.push_back(r);
            any = true;
        }
        i = end;
    }
    return any;
}

bool filterRangeFromName(const Workbook& book, uint32_t sheet, CellRange& range)
{
    for (const DefinedName& n : book.names) {
        if (n.sheet != static_cast<int32_t>(sheet) || n.name != "_xlnm._FilterDatabase")
            continue;
        const size_t bang = n.formula.rfind('!');
        std::string text = n.formula.substr(bang == std::string::npos ? 0 : bang + 1);
        text.erase(std::remove(text.begin(), text.end(), '$'), text.end());
        return parseRangeName(text, range);
    }
    return false;
}

void checkSheetRules(Workbook& book, Sheet& sheet)
{
    SheetRules& rules = sheet.rules;
    const int32_t formats = static_cast<int32_t>(book.styles.differentialFormats.size());

    size_t dropped = 0;
    auto& cfs = rules.conditionalFormats;
    for (ConditionalFormat& cf : cfs) {
        const size_t before = cf.rules.size();
        cf.rules.erase(std::remove_if(cf.rules.begin(), cf.rules.end(),
                                      [](const ConditionalRule& r) {
                                          return !std::all_of(r.formulas.begin(), r.formulas.end(), formulaSane)
                                                 || r.text.size() > kMaxRuleFormulaLength;
                                      }),
                       cf.rules.end());
        dropped += before - cf.rules.size();
        for (ConditionalRule& r : cf.rules) {
            if (r.format >= formats)
                r.format = -1;
        }
        if (!keepGridRanges(cf.ranges)) {
            dropped += cf.rules.size();
            cf.rules.clear();
        }
    }
    cfs.erase(std::remove_if(cfs.begin(), cfs.end(), [](const ConditionalFormat& cf) { return cf.rules.empty(); }),
              cfs.end());
    if (cfs.size() > kMaxRulesPerSheet) {
        dropped += cfs.size() - kMaxRulesPerSheet;
        cfs.resize(kMaxRulesPerSheet);
    }
    noteDamagedRules(book, sheet, dropped, "conditional format");

    auto& dvs = rules.validations;
    const size_t dvBefore = dvs.size();
    dvs.erase(std::remove_if(dvs.begin(), dvs.end(),
                             [](DataValidation& v) {
                                 return !keepGridRanges(v.ranges) || !formulaSane(v.formula1) || !formulaSane(v.formula2);
                             }),
              dvs.end());
    size_t dvDropped = dvBefore - dvs.size();
    if (dvs.size() > kMaxRulesPerSheet) {
        dvDropped += dvs.size() - kMaxRulesPerSheet;
        dvs.resize(kMaxRulesPerSheet);
    }
    noteDamagedRules(book, sheet, dvDropped, "data validation");

    size_t filters = 0;
    const auto badFilter = [](const AutoFilter& f) { return !insideGrid(f.range); };
    if (rules.autoFilter && badFilter(*rules.autoFilter)) {
        rules.autoFilter.reset();
        ++filters;
    }
    const size_t tablesBefore = rules.tableFilters.size();
    rules.tableFilters.erase(std::remove_if(rules.tableFilters.begin(), rules.tableFilters.end(), badFilter),
                             rules.tableFilters.end());
    filters += tablesBefore - rules.tableFilters.size();
    noteDamagedRules(book, sheet, filters, "autofilter");
}

} // namespace cw::excel
