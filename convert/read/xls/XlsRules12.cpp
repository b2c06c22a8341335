// The conditional formats Excel 2007 added to BIFF8: a CONDFMT12 record with its ranges, then one
// CF12 record a rule (colour scales, data bars, icon sets, top 10 and the templated rules: text,
// dates, averages, duplicates, blanks and errors), and the CFEX records that give an older CF
// rule its priority, stop-if-true and template. They fill the same model as the .xlsx reader.
#include "convert/read/biff/FormulaText.h"
#include "convert/read/excel/RuleTemplates.h"
#include "convert/read/excel/SheetRuleNames.h"
#include "convert/read/xls/BookReader.h"

#include <algorithm>
#include <optional>
#include <string>

namespace cw::xls {

namespace {

constexpr uint8_t kStopIfTrue = 0x02;
constexpr size_t kTemplateBytes = 16;
// A rule's kinds (ct).
constexpr uint8_t kCellIs = 1, kFormula = 2, kGradient = 3, kDataBar = 4, kFilter = 5, kIconSet = 6;
// A colour's kinds.
constexpr uint32_t kIndexedColor = 1, kRgbColor = 2;

uint16_t templateParam(std::span<const uint8_t> params)
{
    return static_cast<uint16_t>(params[0] | (params[1] << 8));
}

// The first text constant of a formula ("abc" in NOT(ISERROR(SEARCH("abc",A1)))), its doubled
// quotes made single; nothing when there is none.
std::optional<std::string> firstTextConstant(const std::string& formula)
{
    const size_t open = formula.find('"');
    if (open == std::string::npos)
        return std::nullopt;
    std::string text;
    for (size_t i = open + 1; i < formula.size(); ++i) {
        if (formula[i] != '"') {
            text += formula[i];
        } else if (i + 1 < formula.size() && formula[i + 1] == '"') {
            text += '"';
            ++i;
        } else {
            return text;
        }
    }
    return std::nullopt;
}

// What a formula rule's template says it stands for. A text rule takes its text from the first
// text constant of its formula and stays a formula rule without one; templates that add nothing
// (a plain comparison or formula, the scales) and codes past the list leave the rule as it is.
// Top 10 only sets the kind: its rank and direction are stored apart.
void applyTemplate(uint32_t code, uint32_t param, ConditionalRule& rule)
{
    constexpr uint32_t kLastPlain = 0x04;
    ConditionalRule t = rule;
    if (code <= kLastPlain || !excel::conditionFromTemplate(code, param, t))
        return;
    const bool textRule = t.kind == ConditionKind::ContainsText || t.kind == ConditionKind::NotContainsText
                          || t.kind == ConditionKind::BeginsWith || t.kind == ConditionKind::EndsWith;
    if (textRule) {
        const auto text = rule.formulas.empty() ? std::nullopt : firstTextConstant(rule.formulas.front());
        if (!text)
            return;
        t.text = *text;
    }
    rule = std::move(t);
}

} // namespace

// A colour of a scale or bar: its kind, value and tint (left as it is).
Color BookReader::readRuleColor(Cursor& c)
{
    const uint32_t kind = c.u32();
    const auto value = c.bytes(4);
    c.f64();
    if (kind == kIndexedColor)
        return color(static_cast<uint16_t>(value[0] | (value[1] << 8)), false);
    if (kind == kRgbColor)
        return Color::fromRgb((uint32_t{value[0]} << 16) | (uint32_t{value[1]} << 8) | value[2]);
    return {};
}

// A stop: its type, then a formula or, without one, a number.
bool BookReader::readScaleStop(Cursor& c, const CellRange& at, ScaleStop& stop)
{
    const auto type = excel::scaleStopCode(c.u8());
    const uint16_t size = c.u16();
    if (!type)
        return false;
    stop.type = *type;
    if (size > 0)
        return readRuleFormula(c, size, at, stop.value);
    const double number = c.f64();
    if (stop.type != ScaleStop::Type::Min && stop.type != ScaleStop::Type::Max)
        biff::appendFormulaNumber(stop.value, number);
    return true;
}

void BookReader::readCf12(Sheet& sheet, Cursor& c)
{
    ConditionalFormat* open = openConditionalFormat(sheet);
    if (!open)
        return;
    ConditionalFormat& cf = *open;
    const CellRange& at = cf.ranges.front();
    const auto lose = [&] { ++m_sheetState.lostConditions; };
    c.skip(kFrtHeaderBytes);
    const uint8_t type = c.u8(), comparison = c.u8();
    const uint16_t size1 = c.u16(), size2 = c.u16();
    ConditionalRule rule;
    // The differential format, with its size; none is two empty bytes.
    const uint32_t formatBytes = c.u32();
    if (formatBytes == 0) {
        c.skip(2);
    } else {
        const size_t start = c.position();
        c.need(formatBytes);
        rule.format = readDifferentialFormat(c);
        if (c.position() > start + formatBytes)
            return lose();
        c.seek(start + formatBytes);
    }
    std::string formula1, formula2;
    if (!readRuleFormula(c, size1, at, formula1) || !readRuleFormula(c, size2, at, formula2))
        return lose();
    c.skip(c.u16()); // a formula that says whether the rule is active
    rule.stopIfTrue = c.u8() & kStopIfTrue;
    rule.priority = c.u16();
    const uint16_t templateCode = c.u16();
    c.u8(); // the size of the template's parameters
    const auto params = c.bytes(kTemplateBytes);

    switch (type) {
    case kCellIs: {
        const auto op = excel::conditionOperatorCode(comparison);
        if (!op || formula1.empty())
            return lose();
        rule.kind = ConditionKind::CellIs;
        rule.op = *op;
        rule.formulas.push_back(formula1);
        if (rule.op == RuleOperator::Between || rule.op == RuleOperator::NotBetween) {
            if (formula2.empty())
                return lose();
            rule.formulas.push_back(formula2);
        }
        break;
    }
    case kFormula:
        if (formula1.empty())
            return lose();
        rule.kind = ConditionKind::Expression;
        rule.formulas.push_back(formula1);
        applyTemplate(templateCode, templateParam(params), rule);
        break;
    case kGradient: {
        rule.kind = ConditionKind::ColorScale;
        c.skip(4); // unused, reserved and the clamp and background bits
        const uint8_t stops = c.u8(), colors = c.u8();
        if (stops < 2 || stops > 3 || colors != stops)
            return lose();
        rule.stops.resize(stops);
        for (ScaleStop& s : rule.stops) {
            if (!readScaleStop(c, at, s))
                return lose();
            c.f64(); // its place from 0 to 1
        }
        for (ScaleStop& s : rule.stops) {
            c.f64();
            s.color = readRuleColor(c);
        }
        break;
    }
    case kDataBar: {
        rule.kind = ConditionKind::DataBar;
        c.skip(3);
        rule.showValue = c.u8() & 0x02; // above the right-to-left bit
        const uint8_t shortest = c.u8(), longest = c.u8();
        if (shortest <= longest && longest <= 100) {
            rule.minLength = shortest;
            rule.maxLength = longest;
        }
        rule.barColor = readRuleColor(c);
        rule.stops.resize(2);
        for (ScaleStop& s : rule.stops) {
            if (!readScaleStop(c, at, s))
                return lose();
        }
        break;
    }
    case kFilter: {
        rule.kind = ConditionKind::Top10;
        c.skip(3); // the filter's size and a reserved byte
        const uint8_t flags = c.u8();
        rule.bottom = !(flags & 0x01);
        rule.percent = flags & 0x02;
        rule.rank = c.u16();
        break;
    }
    case kIconSet: {
        rule.kind = ConditionKind::IconSet;
        c.skip(3);
        const uint8_t states = c.u8();
        const std::string_view set = excel::iconSetName(c.u8());
        const uint8_t flags = c.u8();
        if (set.empty() || states < 3 || states > 5 || set.front() - '0' != states)
            return lose();
        rule.iconSet = std::string(set);
        rule.showValue = !(flags & 0x01);
        rule.reverse = flags & 0x04;
        rule.stops.resize(states);
        for (ScaleStop& s : rule.stops) {
            if (!readScaleStop(c, at, s))
                return lose();
            c.skip(5); // whether the value itself belongs to the icon, unused
        }
        break;
    }
    default: return lose();
    }
    cf.rules.push_back(std::move(rule));
}

// Extends an older CF rule with what Excel 2007 adds to it: its priority, stop-if-true and
// template. A CFEX for a CF12 rule carries nothing the CF12 record does not.
void BookReader::readCfEx(Sheet& sheet, Cursor& c, size_t size)
{
    c.skip(kFrtHeaderBytes);
    const uint32_t forCf12 = c.u32();
    const uint16_t id = c.u16();
    if (forCf12 != 0)
        return;
    const uint16_t index = c.u16();
    c.u8(); // the comparison, as the CF record has it
    const uint16_t templateCode = c.u16();
    const uint16_t priority = c.u16();
    const bool stop = c.u8() & kStopIfTrue;
    const auto& blocks = m_sheetState.conditionBlocks;
    const auto block = std::find_if(blocks.rbegin(), blocks.rend(), [&](const auto& b) { return b.id == id; });
    if (block == blocks.rend() || index >= block->rules.size() || block->rules[index] < 0)
        return;
    auto& rules = sheet.rules.conditionalFormats.at(block->format).rules;
    ConditionalRule& rule = rules.at(static_cast<size_t>(block->rules[index]));
    rule.priority = priority;
    rule.stopIfTrue = stop;
    // The template's parameters end the record, after a differential format of no stated size.
    if (size >= c.position() + 1 + kTemplateBytes) {
        c.seek(size - kTemplateBytes);
        applyTemplate(templateCode, templateParam(c.bytes(kTemplateBytes)), rule);
    }
}

} // namespace cw::xls
