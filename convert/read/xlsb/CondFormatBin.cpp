// A sheet's conditional formats as the binary workbook stores them: a format record with its
// ranges, then each rule between its own begin and end records, holding the records of its colour
// scale, data bar or icon set (their stops, then their colours). They fill the same model the
// .xlsx reader fills.
#include "convert/read/biff/FormulaText.h"
#include "convert/read/excel/RuleTemplates.h"
#include "convert/read/excel/SheetRuleNames.h"
#include "convert/read/xlsb/XlsbParts.h"

#include <algorithm>

namespace cw::xlsb {

namespace {

// Option bits of a rule.
constexpr uint16_t kStopIfTrue = 1u << 1, kBottom = 1u << 3, kPercent = 1u << 4;
// Option bits of an icon set.
constexpr uint16_t kIconOnly = 1u << 1, kReversed = 1u << 2;
constexpr size_t kMaxStops = 5;

bool scaleKind(ConditionKind k)
{
    return k == ConditionKind::ColorScale || k == ConditionKind::DataBar || k == ConditionKind::IconSet;
}

// What a rule of its kind needs to be drawn: formulas for comparisons and formula rules, stops for
// scales, bars and icon sets.
bool complete(const ConditionalRule& r)
{
    switch (r.kind) {
    case ConditionKind::CellIs:
        return r.formulas.size() == (r.op == RuleOperator::Between || r.op == RuleOperator::NotBetween ? 2u : 1u);
    case ConditionKind::Expression: return r.formulas.size() == 1;
    case ConditionKind::ColorScale: return r.stops.size() >= 2 && r.stops.size() <= 3;
    case ConditionKind::DataBar: return r.stops.size() == 2;
    case ConditionKind::IconSet: return r.stops.size() >= 3 && !r.iconSet.empty();
    default: return true;
    }
}

} // namespace

bool ConditionalRecords::read(uint16_t type, Cursor& c)
{
    try {
        switch (type) {
        case rt::BeginConditionalFormatting: beginFormat(c); return true;
        case rt::EndConditionalFormatting:
            if (m_inRule)
                endRule();
            m_inFormat = false;
            return true;
        case rt::BeginCfRule: beginRule(c); return true;
        case rt::EndCfRule: endRule(); return true;
        case rt::BeginColorScale:
        case rt::BeginDatabar:
        case rt::BeginIconSet: beginPart(type, c); return true;
        case rt::EndColorScale:
        case rt::EndDatabar:
        case rt::EndIconSet: m_part = Part::None; return true;
        case rt::Cfvo: readStop(c); return true;
        case rt::Color: readPartColor(c); return true;
        default: return false;
        }
    } catch (const ShortRecord&) {
        if (type == rt::BeginConditionalFormatting)
            m_inFormat = false;
        else if (type == rt::BeginCfRule)
            ++m_lost;
        else
            dropRule();
        return true;
    }
}

void ConditionalRecords::beginFormat(Cursor& c)
{
    m_inFormat = false;
    m_inRule = false;
    c.u32(); // the number of rules
    c.u32(); // only for a pivot table
    ConditionalFormat cf;
    if (!readRangeList(c, cf.ranges))
        return;
    m_sheet.rules.conditionalFormats.push_back(std::move(cf));
    m_inFormat = true;
}

void ConditionalRecords::beginRule(Cursor& c)
{
    m_inRule = false;
    m_part = Part::None;
    m_colorIndex = 0;
    if (!m_inFormat || m_sheet.rules.conditionalFormats.back().rules.size() >= excel::kMaxRulesPerSheet) {
        ++m_lost;
        return;
    }
    c.u32(); // how the rule shows: its template below says as much
    const uint32_t templateCode = c.u32();
    const uint32_t format = c.u32();
    const uint32_t priority = c.u32();
    const uint32_t param = c.u32();
    c.skip(8);
    const uint16_t flags = c.u16();
    uint32_t sizes[3];
    for (uint32_t& size : sizes)
        size = c.u32();
    ConditionalRule r;
    c.nullableWideString(r.text);
    if (!excel::conditionFromTemplate(templateCode, param, r)) {
        ++m_lost;
        return;
    }
    if (r.kind == ConditionKind::CellIs) {
        const auto op = excel::conditionOperatorCode(param);
        if (!op) {
            ++m_lost;
            return;
        }
        r.op = *op;
    } else if (r.kind == ConditionKind::Top10) {
        r.rank = param;
        r.bottom = flags & kBottom;
        r.percent = flags & kPercent;
    }
    r.priority = static_cast<int32_t>(std::min<uint32_t>(priority, INT32_MAX));
    r.stopIfTrue = flags & kStopIfTrue;
    r.format = scaleKind(r.kind) || format > INT32_MAX ? -1 : static_cast<int32_t>(format);
    for (const uint32_t size : sizes) {
        const auto data = c.bytes(size);
        if (size == 0)
            continue;
        std::string text;
        if (!decodeFormula(data, text)) {
            ++m_lost;
            return;
        }
        if (r.formulas.size() < 2)
            r.formulas.push_back(std::move(text));
    }
    if (r.kind == ConditionKind::CellIs && r.op != RuleOperator::Between && r.op != RuleOperator::NotBetween)
        r.formulas.resize(std::min<size_t>(r.formulas.size(), 1));
    m_sheet.rules.conditionalFormats.back().rules.push_back(std::move(r));
    m_inRule = true;
}

void ConditionalRecords::endRule()
{
    if (m_inRule && !complete(*rule()))
        dropRule();
    m_inRule = false;
    m_part = Part::None;
}

void ConditionalRecords::dropRule()
{
    if (!m_inRule)
        return;
    m_sheet.rules.conditionalFormats.back().rules.pop_back();
    m_inRule = false;
    m_part = Part::None;
    ++m_lost;
}

ConditionalRule* ConditionalRecords::rule()
{
    return m_inRule ? &m_sheet.rules.conditionalFormats.back().rules.back() : nullptr;
}

void ConditionalRecords::beginPart(uint16_t type, Cursor& c)
{
    ConditionalRule* r = rule();
    if (!r)
        return;
    if (type == rt::BeginColorScale && r->kind == ConditionKind::ColorScale) {
        m_part = Part::ColorScale;
    } else if (type == rt::BeginDatabar && r->kind == ConditionKind::DataBar) {
        m_part = Part::DataBar;
        const uint8_t shortest = c.u8(), longest = c.u8();
        r->showValue = c.u8() != 0;
        if (shortest <= longest && longest <= 100) {
            r->minLength = shortest;
            r->maxLength = longest;
        }
    } else if (type == rt::BeginIconSet && r->kind == ConditionKind::IconSet) {
        m_part = Part::IconSet;
        r->iconSet = std::string(excel::iconSetName(c.u32()));
        const uint16_t flags = c.u16();
        r->showValue = !(flags & kIconOnly);
        r->reverse = flags & kReversed;
    }
}

void ConditionalRecords::readStop(Cursor& c)
{
    ConditionalRule* r = rule();
    if (!r || m_part == Part::None)
        return;
    const auto type = excel::scaleStopCode(c.u32());
    const double number = c.f64();
    c.skip(8); // whether an icon's threshold counts values equal to it
    const uint32_t size = c.u32();
    const auto data = c.bytes(size);
    if (!type || r->stops.size() >= kMaxStops) {
        dropRule();
        return;
    }
    ScaleStop stop;
    stop.type = *type;
    if (size > 0) {
        if (!decodeFormula(data, stop.value)) {
            dropRule();
            return;
        }
    } else if (*type == ScaleStop::Type::Number || *type == ScaleStop::Type::Percent
               || *type == ScaleStop::Type::Percentile) {
        biff::appendFormulaNumber(stop.value, number);
    }
    r->stops.push_back(std::move(stop));
}

void ConditionalRecords::readPartColor(Cursor& c)
{
    ConditionalRule* r = rule();
    if (!r)
        return;
    const ColorSpec spec = xlsb::readColor(c);
    const Color color = m_colors ? m_colors->resolve(spec) : Color{};
    if (m_part == Part::ColorScale && m_colorIndex < r->stops.size())
        r->stops[m_colorIndex++].color = color;
    else if (m_part == Part::DataBar)
        r->barColor = color;
}

bool ConditionalRecords::decodeFormula(std::span<const uint8_t> data, std::string& out)
{
    // The tokens and the data after them, each counted by 32 bits; relative references count from
    // the first cell of the format's first range.
    Cursor f(data);
    const auto tokens = f.bytes(f.u32());
    const auto extra = f.bytes(f.u32());
    const CellRange& at = m_sheet.rules.conditionalFormats.back().ranges.front();
    out.clear();
    return m_decoder && !tokens.empty() && m_decoder->decode(tokens, extra, at.firstRow, at.firstCol, out);
}

} // namespace cw::xlsb
