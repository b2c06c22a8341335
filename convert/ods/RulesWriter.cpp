#include "convert/ods/RulesWriter.h"

#include "convert/formula/FormulaParser.h"
#include "convert/formula/FormulaTranslator.h"
#include "convert/ods/DataStyles.h"
#include "convert/ods/OdsStyles.h"

#include <algorithm>
#include <cstdio>

namespace cw {

namespace {

// "Sheet.A1" or "'My sheet'.A1".
std::string cellAddress(const std::string& sheet, uint32_t row, uint32_t col)
{
    std::string out;
    formula::appendSheetName(out, sheet);
    out += '.';
    out += cellName(row, col);
    return out;
}

std::string rangeAddress(const std::string& sheet, const CellRange& r)
{
    return cellAddress(sheet, r.firstRow, r.firstCol) + ":" + cellAddress(sheet, r.lastRow, r.lastCol);
}

std::string rangeList(const std::string& sheet, const std::vector<CellRange>& ranges)
{
    std::string out;
    for (const CellRange& r : ranges) {
        if (!out.empty())
            out += ' ';
        out += rangeAddress(sheet, r);
    }
    return out;
}

// A rule's formula in OpenFormula without its "of:=" head; empty when it cannot be translated.
std::string expression(FormulaTranslator& translator, std::string_view formula, uint32_t sheet, uint32_t row,
                       uint32_t col)
{
    if (formula.empty() || !translator.translate(formula, sheet, row, col, row, col))
        return {};
    const std::string& t = translator.text();
    return t.rfind("of:=", 0) == 0 ? t.substr(4) : t;
}

const char* comparison(RuleOperator op)
{
    switch (op) {
    case RuleOperator::Equal: return "=";
    case RuleOperator::NotEqual: return "!=";
    case RuleOperator::Greater: return ">";
    case RuleOperator::Less: return "<";
    case RuleOperator::GreaterEqual: return ">=";
    case RuleOperator::LessEqual: return "<=";
    default: return nullptr;
    }
}

std::string quotedText(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + '"';
}

// ---- conditional formats ----

std::string conditionValue(const ConditionalRule& rule, FormulaTranslator& translator, uint32_t sheet, uint32_t row,
                           uint32_t col)
{
    const auto f = [&](size_t i) {
        return i < rule.formulas.size() ? expression(translator, rule.formulas[i], sheet, row, col) : std::string();
    };
    switch (rule.kind) {
    case ConditionKind::CellIs: {
        const std::string a = f(0);
        if (a.empty())
            return {};
        if (rule.op == RuleOperator::Between || rule.op == RuleOperator::NotBetween) {
            const std::string b = f(1);
            if (b.empty())
                return {};
            return std::string(rule.op == RuleOperator::Between ? "between(" : "not-between(") + a + "," + b + ")";
        }
        return comparison(rule.op) + a;
    }
    case ConditionKind::Expression:
    case ConditionKind::Blanks:
    case ConditionKind::NoBlanks: {
        const std::string a = f(0);
        return a.empty() ? std::string() : "formula-is(" + a + ")";
    }
    case ConditionKind::Top10:
        return std::string(rule.bottom ? "bottom-" : "top-") + (rule.percent ? "percent(" : "elements(")
               + std::to_string(rule.rank) + ")";
    case ConditionKind::AboveAverage:
        return std::string(rule.below ? "below-" : "above-") + (rule.orEqual ? "equal-average" : "average");
    case ConditionKind::Duplicates: return "duplicate";
    case ConditionKind::Unique: return "unique";
    case ConditionKind::ContainsText: return "contains-text(" + quotedText(rule.text) + ")";
    case ConditionKind::NotContainsText: return "not-contains-text(" + quotedText(rule.text) + ")";
    case ConditionKind::BeginsWith: return "begins-with(" + quotedText(rule.text) + ")";
    case ConditionKind::EndsWith: return "ends-with(" + quotedText(rule.text) + ")";
    case ConditionKind::Errors: return "is-error";
    case ConditionKind::NoErrors: return "is-no-error";
    default: return {};
    }
}

const char* datePeriod(const std::string& p)
{
    static constexpr std::pair<std::string_view, const char*> kPeriods[] = {
        {"today", "today"},         {"yesterday", "yesterday"},   {"tomorrow", "tomorrow"},
        {"last7Days", "last-7-days"}, {"thisWeek", "this-week"}, {"lastWeek", "last-week"},
        {"nextWeek", "next-week"},  {"thisMonth", "this-month"}, {"lastMonth", "last-month"},
        {"nextMonth", "next-month"},
    };
    for (const auto& [excel, odf] : kPeriods) {
        if (excel == p)
            return odf;
    }
    return nullptr;
}

const char* stopType(ScaleStop::Type t)
{
    switch (t) {
    case ScaleStop::Type::Min: return "minimum";
    case ScaleStop::Type::Max: return "maximum";
    case ScaleStop::Type::Number: return "number";
    case ScaleStop::Type::Percent: return "percent";
    case ScaleStop::Type::Percentile: return "percentile";
    case ScaleStop::Type::Formula: return "formula";
    case ScaleStop::Type::AutoMin: return "auto-minimum";
    case ScaleStop::Type::AutoMax: return "auto-maximum";
    }
    return "number";
}

// calcext:value of a scale's stop: a number, or "=formula".
std::string stopValue(const ScaleStop& s, FormulaTranslator& translator, uint32_t sheet, uint32_t row, uint32_t col)
{
    if (s.type == ScaleStop::Type::Min || s.type == ScaleStop::Type::Max || s.type == ScaleStop::Type::AutoMin
        || s.type == ScaleStop::Type::AutoMax || s.value.empty())
        return "0";
    const char* begin = s.value.c_str();
    char* end = nullptr;
    std::strtod(begin, &end);
    if (end == begin + s.value.size())
        return s.value;
    const std::string e = expression(translator, s.value, sheet, row, col);
    return e.empty() ? std::string("0") : "=" + e;
}

// The steps of a data bar or icon set.
void formattingEntries(XmlWriter& xml, const ConditionalRule& rule, FormulaTranslator& translator, uint32_t sheet,
                       uint32_t row, uint32_t col)
{
    for (const ScaleStop& s : rule.stops) {
        xml.start("calcext:formatting-entry");
        xml.attr("calcext:value", stopValue(s, translator, sheet, row, col));
        xml.attr("calcext:type", stopType(s.type));
        xml.end();
    }
}

bool writeScale(XmlWriter& xml, const ConditionalRule& rule, FormulaTranslator& translator, uint32_t sheet,
                uint32_t row, uint32_t col)
{
    if (rule.kind == ConditionKind::ColorScale) {
        if (rule.stops.size() < 2)
            return false;
        xml.start("calcext:color-scale");
        for (const ScaleStop& s : rule.stops) {
            xml.start("calcext:color-scale-entry");
            xml.attr("calcext:value", stopValue(s, translator, sheet, row, col));
            xml.attr("calcext:type", stopType(s.type));
            xml.attr("calcext:color", colorText(s.color.set ? s.color.rgb : 0));
            xml.end();
        }
        xml.end();
        return true;
    }
    if (rule.kind == ConditionKind::DataBar) {
        if (rule.stops.size() != 2)
            return false;
        xml.start("calcext:data-bar");
        if (!rule.showValue)
            xml.attr("calcext:show-value", "false");
        xml.attr("calcext:min-length", rule.minLength);
        xml.attr("calcext:max-length", rule.maxLength);
        xml.attr("calcext:negative-color", "#ff0000");
        xml.attr("calcext:positive-color", colorText(rule.barColor.set ? rule.barColor.rgb : 0x638ec6));
        xml.attr("calcext:axis-color", "#000000");
        formattingEntries(xml, rule, translator, sheet, row, col);
        xml.end();
        return true;
    }
    if (rule.kind == ConditionKind::IconSet) {
        if (rule.stops.empty())
            return false;
        xml.start("calcext:icon-set");
        xml.attr("calcext:icon-set-type", rule.iconSet.empty() ? std::string("3TrafficLights1") : rule.iconSet);
        if (!rule.showValue)
            xml.attr("calcext:show-value", "false");
        formattingEntries(xml, rule, translator, sheet, row, col);
        xml.end();
        return true;
    }
    return false;
}

// ---- validations ----

std::string listItems(const std::string& formula, FormulaTranslator& translator, uint32_t sheet, uint32_t row,
                      uint32_t col)
{
    // A literal list is stored as one quoted text: "a,b,c".
    if (formula.size() >= 2 && formula.front() == '"' && formula.back() == '"') {
        std::string out, item;
        const std::string_view body(formula.data() + 1, formula.size() - 2);
        for (size_t i = 0; i <= body.size(); ++i) {
            if (i == body.size() || body[i] == ',') {
                if (!out.empty())
                    out += ';';
                out += quotedText(item);
                item.clear();
            } else if (body[i] == '"' && i + 1 < body.size() && body[i + 1] == '"') {
                item += '"';
                ++i;
            } else {
                item += body[i];
            }
        }
        return out;
    }
    return expression(translator, formula, sheet, row, col);
}

std::string validationCondition(const DataValidation& v, FormulaTranslator& translator, uint32_t sheet, uint32_t row,
                                uint32_t col)
{
    const std::string a = expression(translator, v.formula1, sheet, row, col);
    const std::string b = expression(translator, v.formula2, sheet, row, col);
    const bool range = v.op == RuleOperator::Between || v.op == RuleOperator::NotBetween;
    if (v.kind == ValidationKind::List) {
        const std::string items = listItems(v.formula1, translator, sheet, row, col);
        return items.empty() ? std::string() : "of:cell-content-is-in-list(" + items + ")";
    }
    if (v.kind == ValidationKind::Custom)
        return a.empty() ? std::string() : "of:is-true-formula(" + a + ")";
    if (a.empty() || (range && b.empty()))
        return {};
    if (v.kind == ValidationKind::TextLength) {
        if (range)
            return std::string(v.op == RuleOperator::Between ? "of:cell-content-text-length-is-between("
                                                             : "of:cell-content-text-length-is-not-between(")
                   + a + "," + b + ")";
        return std::string("of:cell-content-text-length()") + comparison(v.op) + a;
    }
    const char* type = v.kind == ValidationKind::Whole     ? "cell-content-is-whole-number()"
                       : v.kind == ValidationKind::Decimal ? "cell-content-is-decimal-number()"
                       : v.kind == ValidationKind::Date    ? "cell-content-is-date()"
                       : v.kind == ValidationKind::Time    ? "cell-content-is-time()"
                                                           : nullptr;
    if (!type)
        return {};
    std::string out = std::string("of:") + type + " and ";
    if (range)
        return out + (v.op == RuleOperator::Between ? "cell-content-is-between(" : "cell-content-is-not-between(") + a
               + "," + b + ")";
    return out + "cell-content()" + comparison(v.op) + a;
}

void message(XmlWriter& xml, const char* element, const std::string& title, const std::string& text, bool display,
             const char* type)
{
    xml.start(element);
    if (!title.empty())
        xml.attr("table:title", title);
    if (type)
        xml.attr("table:message-type", type);
    xml.attr("table:display", display ? "true" : "false");
    size_t start = 0;
    while (!text.empty() && start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        xml.start("text:p");
        xml.text(std::string_view(text).substr(start, end - start));
        xml.end();
        start = end + 1;
    }
    xml.end();
}

// ---- autofilters ----

// LibreOffice compares a value that reads as a number as a number, whatever the data type says.
void filterCondition(XmlWriter& xml, uint32_t field, const char* op, const std::string& value)
{
    xml.start("table:filter-condition");
    xml.attr("table:field-number", field);
    xml.attr("table:value", value);
    xml.attr("table:operator", op);
    xml.end();
}

// An Excel criterion with wildcards: "abc*" begins with abc, "*abc" ends with it, "*abc*" contains it.
void customCondition(XmlWriter& xml, uint32_t field, const FilterCondition& c)
{
    const std::string& v = c.value;
    const bool equal = c.op == RuleOperator::Equal, notEqual = c.op == RuleOperator::NotEqual;
    if ((equal || notEqual) && v.size() > 1 && v.find_first_of("?") == std::string::npos) {
        const bool head = v.front() == '*', tail = v.back() == '*';
        const std::string inner = v.substr(head ? 1 : 0, v.size() - (head ? 1 : 0) - (tail ? 1 : 0));
        if (inner.find('*') == std::string::npos && (head || tail)) {
            const char* op = head && tail ? (equal ? "contains" : "!contains")
                             : tail       ? (equal ? "begins" : "!begins")
                                          : (equal ? "ends" : "!ends");
            filterCondition(xml, field, op, inner);
            return;
        }
    }
    filterCondition(xml, field, comparison(c.op) ? comparison(c.op) : "=", v);
}

// The filter of one column; false when it has nothing LibreOffice can hold.
bool filterColumn(XmlWriter& xml, uint32_t field, const FilterColumn& c)
{
    switch (c.kind) {
    case FilterKind::Values: {
        if (c.values.empty() && !c.blank)
            return false;
        if (c.values.size() == 1 && !c.blank) {
            filterCondition(xml, field, "=", c.values[0]);
            return true;
        }
        xml.start("table:filter-condition");
        xml.attr("table:field-number", field);
        xml.attr("table:value", c.values.empty() ? std::string() : c.values[0]);
        xml.attr("table:operator", "=");
        for (const std::string& v : c.values) {
            xml.start("table:filter-set-item");
            xml.attr("table:value", v);
            xml.end();
        }
        if (c.blank) {
            xml.start("table:filter-set-item");
            xml.attr("table:value", "");
            xml.end();
        }
        xml.end();
        return true;
    }
    case FilterKind::Custom: {
        if (c.conditions.empty())
            return false;
        if (c.conditions.size() == 1) {
            customCondition(xml, field, c.conditions[0]);
            return true;
        }
        xml.start(c.all ? "table:filter-and" : "table:filter-or");
        for (const FilterCondition& f : c.conditions)
            customCondition(xml, field, f);
        xml.end();
        return true;
    }
    case FilterKind::Top10: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", c.count);
        const char* op = c.top ? (c.percent ? "top percent" : "top values") : (c.percent ? "bottom percent" : "bottom values");
        filterCondition(xml, field, op, buf);
        return true;
    }
    case FilterKind::Color:
    case FilterKind::Dynamic:
        return false;
    }
    return false;
}

void databaseRange(XmlWriter& xml, const std::string& name, const std::string& sheet, const AutoFilter& f)
{
    xml.start("table:database-range");
    xml.attr("table:name", name);
    xml.attr("table:target-range-address", rangeAddress(sheet, f.range));
    if (f.buttons)
        xml.attr("table:display-filter-buttons", "true");
    // Count the columns LibreOffice can hold first: an empty filter element is not written.
    std::vector<const FilterColumn*> usable;
    for (const FilterColumn& c : f.columns) {
        if ((c.kind == FilterKind::Values && (!c.values.empty() || c.blank))
            || (c.kind == FilterKind::Custom && !c.conditions.empty()) || c.kind == FilterKind::Top10)
            usable.push_back(&c);
    }
    if (!usable.empty()) {
        xml.start("table:filter");
        const bool several = usable.size() > 1;
        if (several)
            xml.start("table:filter-and");
        for (const FilterColumn* c : usable)
            filterColumn(xml, c->column, *c);
        if (several)
            xml.end();
        xml.end();
    }
    xml.end();
}

} // namespace

// ---- styles ----

std::string RuleStyles::nameFor(const Workbook& book, int32_t format)
{
    if (format < 0 || static_cast<size_t>(format) >= book.styles.differentialFormats.size())
        return "Default";
    const auto key = std::make_pair(&book, format);
    if (const auto it = m_names.find(key); it != m_names.end())
        return it->second;
    const DifferentialFormat& f = book.styles.differentialFormats[static_cast<size_t>(format)];
    for (const auto& [name, existing] : m_styles) {
        if (existing == f) {
            m_names.emplace(key, name);
            return name;
        }
    }
    std::string name = "ConditionalStyle_" + std::to_string(m_styles.size() + 1);
    m_styles.emplace_back(name, f);
    m_names.emplace(key, name);
    return name;
}

void RuleStyles::write(XmlWriter& xml) const
{
    for (const auto& [name, f] : m_styles) {
        // A number format the rule applies: its data style goes before the cell style naming it.
        const std::string dataStyle = name + "N";
        const bool numbered = !f.numberFormat.empty() && writeDataStyle(xml, f.numberFormat, dataStyle).written;
        xml.start("style:style");
        xml.attr("style:name", name);
        xml.attr("style:family", "table-cell");
        xml.attr("style:parent-style-name", "Default");
        if (numbered)
            xml.attr("style:data-style-name", dataStyle);
        const std::optional<BorderLine>* lines[] = {&f.left, &f.right, &f.top, &f.bottom};
        static const char* const sides[] = {"fo:border-left", "fo:border-right", "fo:border-top", "fo:border-bottom"};
        bool cellProperties = f.fill.set;
        for (const auto* l : lines)
            cellProperties = cellProperties || l->has_value();
        if (cellProperties) {
            xml.start("style:table-cell-properties");
            if (f.fill.set)
                xml.attr("fo:background-color", colorText(f.fill.rgb));
            for (size_t i = 0; i < 4; ++i) {
                if (*lines[i])
                    xml.attr(sides[i], (*lines[i])->style == BorderStyle::None ? std::string("none")
                                                                             : borderText(**lines[i], nullptr));
            }
            xml.end();
        }
        if (f.fontColor.set || f.bold || f.italic || f.strike || f.underline) {
            xml.start("style:text-properties");
            if (f.fontColor.set)
                xml.attr("fo:color", colorText(f.fontColor.rgb));
            if (f.bold) {
                xml.attr("fo:font-weight", *f.bold ? "bold" : "normal");
                xml.attr("style:font-weight-asian", *f.bold ? "bold" : "normal");
                xml.attr("style:font-weight-complex", *f.bold ? "bold" : "normal");
            }
            if (f.italic) {
                xml.attr("fo:font-style", *f.italic ? "italic" : "normal");
                xml.attr("style:font-style-asian", *f.italic ? "italic" : "normal");
                xml.attr("style:font-style-complex", *f.italic ? "italic" : "normal");
            }
            if (f.strike)
                xml.attr("style:text-line-through-style", *f.strike ? "solid" : "none");
            if (f.underline) {
                const bool none = *f.underline == Underline::None;
                xml.attr("style:text-underline-style", none ? "none" : "solid");
                if (!none) {
                    xml.attr("style:text-underline-width", "auto");
                    xml.attr("style:text-underline-color", "font-color");
                    if (*f.underline == Underline::Double)
                        xml.attr("style:text-underline-type", "double");
                }
            }
            xml.end();
        }
        xml.end();
    }
}

// ---- the document's parts ----

std::vector<uint32_t> writeContentValidations(XmlWriter& xml, const OdsDocument& document, const TranslatorFor& translatorFor)
{
    std::vector<uint32_t> first(document.sheets.size(), 1);
    uint32_t next = 1;
    bool open = false;
    for (size_t i = 0; i < document.sheets.size(); ++i) {
        const OdsSheet& s = document.sheets[i];
        first[i] = next;
        if (!s.book || s.sheetIndex >= s.book->sheets.size())
            continue;
        const Sheet& sheet = s.book->sheets[s.sheetIndex];
        FormulaTranslator* translator = sheet.rules.validations.empty() ? nullptr : &translatorFor(s.book.get());
        for (const DataValidation& v : sheet.rules.validations) {
            const uint32_t number = next++;
            if (v.ranges.empty())
                continue;
            if (!open) {
                xml.start("table:content-validations");
                open = true;
            }
            const CellRange& base = v.ranges.front();
            xml.start("table:content-validation");
            xml.attr("table:name", "val" + std::to_string(number));
            const std::string condition = validationCondition(v, *translator, s.sheetIndex, base.firstRow, base.firstCol);
            if (!condition.empty())
                xml.attr("table:condition", condition);
            xml.attr("table:allow-empty-cell", v.allowBlank ? "true" : "false");
            if (v.kind == ValidationKind::List)
                xml.attr("table:display-list", v.showDropDown ? "unsorted" : "none");
            xml.attr("table:base-cell-address", cellAddress(s.name, base.firstRow, base.firstCol));
            message(xml, "table:help-message", v.promptTitle, v.prompt, v.showInput, nullptr);
            const char* type = v.alert == ValidationAlert::Warning ? "warning"
                               : v.alert == ValidationAlert::Information ? "information"
                                                                        : "stop";
            message(xml, "table:error-message", v.errorTitle, v.error, v.showError, type);
            xml.end();
        }
    }
    if (open)
        xml.end();
    return first;
}

void writeConditionalFormats(XmlWriter& xml, const OdsSheet& s, FormulaTranslator& translator, RuleStyles& styles)
{
    const Sheet& sheet = s.book->sheets[s.sheetIndex];
    const auto& formats = sheet.rules.conditionalFormats;
    if (formats.empty())
        return;
    // Formats by their first rule's priority, rules by theirs: LibreOffice applies them in order.
    std::vector<const ConditionalFormat*> order;
    for (const ConditionalFormat& cf : formats)
        order.push_back(&cf);
    const auto top = [](const ConditionalFormat* cf) {
        int32_t p = INT32_MAX;
        for (const ConditionalRule& r : cf->rules)
            p = std::min(p, r.priority);
        return p;
    };
    std::stable_sort(order.begin(), order.end(), [&](auto* a, auto* b) { return top(a) < top(b); });
    bool open = false;
    for (const ConditionalFormat* cf : order) {
        if (cf->ranges.empty())
            continue;
        std::vector<const ConditionalRule*> rules;
        for (const ConditionalRule& r : cf->rules)
            rules.push_back(&r);
        std::stable_sort(rules.begin(), rules.end(), [](auto* a, auto* b) { return a->priority < b->priority; });
        const CellRange& base = cf->ranges.front();
        bool started = false;
        for (const ConditionalRule* r : rules) {
            const auto startFormat = [&] {
                if (!open) {
                    xml.start("calcext:conditional-formats");
                    open = true;
                }
                if (!started) {
                    xml.start("calcext:conditional-format");
                    xml.attr("calcext:target-range-address", rangeList(s.name, cf->ranges));
                    started = true;
                }
            };
            if (r->kind == ConditionKind::ColorScale || r->kind == ConditionKind::DataBar
                || r->kind == ConditionKind::IconSet) {
                if ((r->kind == ConditionKind::ColorScale && r->stops.size() >= 2)
                    || (r->kind == ConditionKind::DataBar && r->stops.size() == 2)
                    || (r->kind == ConditionKind::IconSet && !r->stops.empty())) {
                    startFormat();
                    writeScale(xml, *r, translator, s.sheetIndex, base.firstRow, base.firstCol);
                }
                continue;
            }
            if (r->kind == ConditionKind::TimePeriod) {
                const char* period = datePeriod(r->timePeriod);
                if (!period)
                    continue;
                startFormat();
                xml.start("calcext:date-is");
                xml.attr("calcext:style", styles.nameFor(*s.book, r->format));
                xml.attr("calcext:date", period);
                xml.end();
                continue;
            }
            const std::string value = conditionValue(*r, translator, s.sheetIndex, base.firstRow, base.firstCol);
            if (value.empty())
                continue;
            startFormat();
            xml.start("calcext:condition");
            xml.attr("calcext:apply-style-name", styles.nameFor(*s.book, r->format));
            xml.attr("calcext:value", value);
            xml.attr("calcext:base-cell-address", cellAddress(s.name, base.firstRow, base.firstCol));
            xml.end();
        }
        if (started)
            xml.end();
    }
    if (open)
        xml.end();
}

void writeDatabaseRanges(XmlWriter& xml, const OdsDocument& document)
{
    bool open = false;
    const auto begin = [&] {
        if (!open) {
            xml.start("table:database-ranges");
            open = true;
        }
    };
    for (size_t i = 0; i < document.sheets.size(); ++i) {
        const OdsSheet& s = document.sheets[i];
        if (!s.book || s.sheetIndex >= s.book->sheets.size())
            continue;
        const SheetRules& rules = s.book->sheets[s.sheetIndex].rules;
        if (rules.autoFilter) {
            begin();
            databaseRange(xml, "__Anonymous_Sheet_DB__" + std::to_string(i), s.name, *rules.autoFilter);
        }
        for (const AutoFilter& f : rules.tableFilters) {
            begin();
            databaseRange(xml, f.table, s.name, f);
        }
    }
    if (open)
        xml.end();
}

bool rowFiltered(const Sheet& sheet, uint32_t row)
{
    const auto within = [&](const AutoFilter& f) {
        return !f.columns.empty() && row > f.range.firstRow && row <= f.range.lastRow;
    };
    if (sheet.rules.autoFilter && within(*sheet.rules.autoFilter))
        return true;
    return std::any_of(sheet.rules.tableFilters.begin(), sheet.rules.tableFilters.end(), within);
}

} // namespace cw
