/*
 * Streaming readers for a worksheet's conditional formats, data validations and autofilter, and
 * for an autofilter on its own through AutoFilterReader. The worksheet's handler passes each start
 * and end tag to SheetRulesReader::start and end, and flags such as m_inFilter, m_inFormat,
 * m_inRule, m_inValidation and m_inStop record which element is open. Each format, rule and
 * validation is built in a member and moved into the sheet's rules when its end tag arrives.
 * Text-bearing elements (sqref, formulas, stop values) are requested as text in start and decoded
 * in end.
 */
#include "convert/read/xlsx/SheetRulesPart.h"

#include "convert/read/excel/SheetRuleNames.h"
#include "convert/read/excel/XmlValues.h"

#include <algorithm>

namespace cw::xlsx {

using excel::appendDecoded;
using excel::parseBool;
using excel::parseColorSpec;
using excel::parseDouble;
using excel::parseInt;
using excel::parseUint;

namespace {

// Decoded value of the attribute, or an empty string when the attribute is absent.
std::string attrText(const xml::StartTag& tag, std::string_view name)
{
    std::string out;
    if (const auto v = tag.attr(name))
        appendDecoded(out, *v);
    return out;
}

} // namespace

// ---- autofilter ----

bool AutoFilterReader::begin(const xml::StartTag& tag, const ColorResolver* colors,
                             const std::vector<DifferentialFormat>* formats)
{
    // Reset so a reused reader does not carry columns over from an earlier filter.
    m_filter = {};
    m_colors = colors;
    m_formats = formats;
    // False when the ref cannot be parsed; the caller then skips the element.
    return parseRangeName(tag.attr("ref").value_or(""), m_filter.range);
}

xml::Want AutoFilterReader::start(const xml::StartTag& tag)
{
    if (tag.ns != xml::Ns::Spreadsheet)
        return xml::Want::Skip;
    const std::string_view l = tag.local;
    auto& columns = m_filter.columns;
    if (l == "filterColumn") {
        uint32_t id = 0;
        // colId counts from the range's first column: for B2:D9 (firstCol 1, lastCol 3) ids 0 to 2
        // are accepted and 3 skips the column with its children.
        if (!parseUint(tag.attr("colId").value_or(""), id) || id > m_filter.range.lastCol - m_filter.range.firstCol)
            return xml::Want::Skip;
        FilterColumn c;
        c.column = id;
        columns.push_back(std::move(c));
        return xml::Want::Children;
    }
    // Filter details only mean something inside a column; before any accepted column they are
    // skipped.
    if (columns.empty())
        return xml::Want::Skip;
    FilterColumn& c = columns.back();
    if (l == "filters") {
        c.kind = FilterKind::Values;
        c.blank = parseBool(tag.attr("blank").value_or("0"), false);
        return xml::Want::Children;
    }
    if (l == "filter") {
        c.values.push_back(attrText(tag, "val"));
    } else if (l == "customFilters") {
        c.kind = FilterKind::Custom;
        c.all = parseBool(tag.attr("and").value_or("0"), false);
        return xml::Want::Children;
    } else if (l == "customFilter") {
        FilterCondition f;
        // An absent or unknown operator falls back to Equal.
        f.op = excel::ruleOperator(tag.attr("operator").value_or("equal")).value_or(RuleOperator::Equal);
        f.value = attrText(tag, "val");
        // At most two conditions are kept; later ones are dropped.
        if (c.conditions.size() < 2)
            c.conditions.push_back(std::move(f));
    } else if (l == "top10") {
        c.kind = FilterKind::Top10;
        c.top = parseBool(tag.attr("top").value_or("1"), true);
        c.percent = parseBool(tag.attr("percent").value_or("0"), false);
        double v = 10;
        // The count changes only when val parses and is not negative; otherwise the column keeps
        // its earlier count.
        if (parseDouble(tag.attr("val").value_or("10"), v) && v >= 0)
            c.count = v;
    } else if (l == "colorFilter") {
        c.kind = FilterKind::Color;
        // cellColor defaults to true, meaning the fill colour; set to 0 it selects the font
        // colour.
        c.fontColor = !parseBool(tag.attr("cellColor").value_or("1"), true);
        uint32_t dxf = 0;
        // The colour comes from the differential format the dxfId names, and only when that id
        // indexes the list; otherwise the column's colour is left alone.
        if (m_formats && parseUint(tag.attr("dxfId").value_or(""), dxf) && dxf < m_formats->size())
            c.color = c.fontColor ? (*m_formats)[dxf].fontColor : (*m_formats)[dxf].fill;
    } else if (l == "dynamicFilter") {
        c.kind = FilterKind::Dynamic;
    }
    // Leaf elements return Skip, so their children are not visited.
    return xml::Want::Skip;
}

// ---- the worksheet's rules ----

bool SheetRulesReader::owns(const xml::StartTag& tag)
{
    // extLst is included so conditional formats in the extension list reach start as well.
    if (tag.ns != xml::Ns::Spreadsheet)
        return false;
    return tag.local == "conditionalFormatting" || tag.local == "dataValidations" || tag.local == "autoFilter"
           || tag.local == "extLst";
}

xml::Want SheetRulesReader::start(const xml::StartTag& tag)
{
    // While an autofilter is open every tag goes to the filter reader until end sees the tag at
    // m_filterDepth.
    if (m_inFilter)
        return m_filter.start(tag);
    const std::string_view l = tag.local;
    // Only an autoFilter that is a direct child of the root (depth 2) is read as the sheet's
    // filter.
    if (tag.depth == 2 && l == "autoFilter") {
        m_inFilter = m_filter.begin(tag, &m_colors, &m_formats);
        m_filterDepth = tag.depth;
        // An unreadable range skips the whole element and is remembered for badFilter.
        if (!m_inFilter)
            m_badFilter = true;
        return m_inFilter ? xml::Want::Children : xml::Want::Skip;
    }
    // Wrapper elements whose attributes are not read; opening them lets their children through.
    if (l == "extLst" || l == "ext" || l == "conditionalFormattings" || l == "dataValidations")
        return xml::Want::Children;
    if (l == "conditionalFormatting") {
        m_inFormat = true;
        m_format = {};
        // Ranges can come as this attribute or as a <sqref> child's text (see end); both append to
        // the same list.
        if (const auto sqref = tag.attr("sqref"))
            excel::parseRangeList(*sqref, m_format.ranges);
        return xml::Want::Children;
    }
    if (l == "dataValidation") {
        startValidation(tag);
        return xml::Want::Children;
    }
    if (l == "sqref" && (m_inFormat || m_inValidation))
        return xml::Want::Text;
    // Inside a validation only the two formulas are wanted as text.
    if (m_inValidation)
        return l == "formula1" || l == "formula2" ? xml::Want::Text : xml::Want::Skip;
    if (m_inFormat)
        return ruleElement(tag);
    return xml::Want::Skip;
}

xml::Want SheetRulesReader::ruleElement(const xml::StartTag& tag)
{
    const std::string_view l = tag.local;
    // A skipped rule's children are not visited, and m_inRule stays false so nothing is added for
    // it.
    if (l == "cfRule") {
        startRule(tag);
        return m_skipRule ? xml::Want::Skip : xml::Want::Children;
    }
    if (!m_inRule)
        return xml::Want::Skip;
    // A <formula>, or an <f> outside a cfvo, is one of the rule's formulas; an <f> inside a cfvo
    // is the stop's value (see end).
    if (l == "formula" || (l == "f" && !m_inStop))
        return xml::Want::Text;
    if (l == "colorScale" || l == "dataBar" || l == "iconSet") {
        if (const auto v = tag.attr("iconSet"))
            m_rule.iconSet = std::string(*v);
        m_rule.showValue = parseBool(tag.attr("showValue").value_or("1"), true);
        m_rule.reverse = parseBool(tag.attr("reverse").value_or("0"), false);
        uint32_t v = 0;
        // Bar lengths are taken only up to 100; larger or unreadable values leave the rule's
        // default.
        if (parseUint(tag.attr("minLength").value_or(""), v) && v <= 100)
            m_rule.minLength = v;
        if (parseUint(tag.attr("maxLength").value_or(""), v) && v <= 100)
            m_rule.maxLength = v;
        return xml::Want::Children;
    }
    if (l == "cfvo") {
        addStop(tag);
        return xml::Want::Children;
    }
    if (l == "f" && m_inStop)
        return xml::Want::Text;
    if (l == "color") {
        // Colour-scale colours go to the stops in order: three cfvo then three colours fill stops
        // 0, 1 and 2, and colours beyond the stop count are dropped. For a data bar the last
        // colour wins; other kinds ignore colours.
        const Color c = m_colors.resolve(parseColorSpec(tag));
        if (m_rule.kind == ConditionKind::ColorScale) {
            if (m_colorIndex < m_rule.stops.size())
                m_rule.stops[m_colorIndex++].color = c;
        } else if (m_rule.kind == ConditionKind::DataBar) {
            m_rule.barColor = c;
        }
    }
    return xml::Want::Skip;
}

void SheetRulesReader::startRule(const xml::StartTag& tag)
{
    // Cleared per rule, so stops, formulas and the colour index do not carry over from the
    // previous cfRule.
    m_rule = {};
    m_colorIndex = 0;
    m_inStop = false;
    const auto kind = excel::conditionKind(tag.attr("type").value_or(""));
    // The extension list repeats each data bar of the main list with its extras.
    m_skipRule = !kind || (tag.ns == xml::Ns::Excel2009 && *kind == ConditionKind::DataBar);
    m_inRule = !m_skipRule;
    if (m_skipRule)
        return;
    ConditionalRule& r = m_rule;
    r.kind = *kind;
    r.op = excel::ruleOperator(tag.attr("operator").value_or("equal")).value_or(RuleOperator::Equal);
    int64_t v = 0;
    // Priority is clamped into int32: 5000000000 becomes 2147483647.
    if (parseInt(tag.attr("priority").value_or(""), v))
        r.priority = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    uint32_t u = 0;
    // The format is set only when dxfId indexes the differential formats; otherwise the rule keeps
    // its default.
    if (parseUint(tag.attr("dxfId").value_or(""), u) && u < m_formats.size())
        r.format = static_cast<int32_t>(u);
    r.stopIfTrue = parseBool(tag.attr("stopIfTrue").value_or("0"), false);
    r.text = attrText(tag, "text");
    r.timePeriod = std::string(tag.attr("timePeriod").value_or(""));
    if (parseUint(tag.attr("rank").value_or(""), u))
        r.rank = u;
    r.bottom = parseBool(tag.attr("bottom").value_or("0"), false);
    r.percent = parseBool(tag.attr("percent").value_or("0"), false);
    // aboveAverage defaults to true, so below is set only by an explicit false value.
    r.below = !parseBool(tag.attr("aboveAverage").value_or("1"), true);
    r.orEqual = parseBool(tag.attr("equalAverage").value_or("0"), false);
    // Only 0 to 3 standard deviations are taken; other values leave the default.
    if (parseInt(tag.attr("stdDev").value_or(""), v) && v >= 0 && v <= 3)
        r.stdDev = static_cast<int32_t>(v);
}

void SheetRulesReader::addStop(const xml::StartTag& tag)
{
    ScaleStop s;
    // An absent or unknown stop type falls back to Number.
    s.type = excel::scaleStopType(tag.attr("type").value_or("")).value_or(ScaleStop::Type::Number);
    s.value = attrText(tag, "val");
    // At most five stops are kept.
    if (m_rule.stops.size() < 5)
        m_rule.stops.push_back(std::move(s));
    // Set even when the stop is dropped, so a following <f> is read as a stop value and not as a
    // rule formula.
    m_inStop = true;
}

void SheetRulesReader::startValidation(const xml::StartTag& tag)
{
    m_inValidation = true;
    DataValidation& v = m_validation;
    v = {};
    // With no type attribute the kind is looked up as "none"; anything unknown becomes Any.
    v.kind = excel::validationKind(tag.attr("type").value_or("none")).value_or(ValidationKind::Any);
    v.op = excel::ruleOperator(tag.attr("operator").value_or("between")).value_or(RuleOperator::Between);
    v.allowBlank = parseBool(tag.attr("allowBlank").value_or("0"), false);
    // The attribute says the opposite of its name: set, the drop-down is hidden.
    v.showDropDown = !parseBool(tag.attr("showDropDown").value_or("0"), false);
    v.showInput = parseBool(tag.attr("showInputMessage").value_or("0"), false);
    v.showError = parseBool(tag.attr("showErrorMessage").value_or("0"), false);
    v.alert = excel::validationAlert(tag.attr("errorStyle").value_or("stop"));
    v.promptTitle = attrText(tag, "promptTitle");
    v.prompt = attrText(tag, "prompt");
    v.errorTitle = attrText(tag, "errorTitle");
    v.error = attrText(tag, "error");
    if (const auto sqref = tag.attr("sqref"))
        excel::parseRangeList(*sqref, v.ranges);
}

void SheetRulesReader::end(const xml::EndTag& tag)
{
    const std::string_view l = tag.local;
    SheetRules& rules = m_sheet.rules;
    if (m_inFilter) {
        // Only the end tag at the depth recorded in start closes the filter; inner end tags are
        // ignored.
        if (tag.depth == m_filterDepth) {
            m_inFilter = false;
            rules.autoFilter = m_filter.take();
        }
        return;
    }
    if (l == "sqref") {
        // start asks for sqref text only inside a validation or a conditional format, so the open
        // one receives the ranges.
        std::vector<CellRange>& ranges = m_inValidation ? m_validation.ranges : m_format.ranges;
        std::string text;
        appendDecoded(text, tag.text);
        excel::parseRangeList(text, ranges);
        return;
    }
    if (m_inValidation) {
        if (l == "formula1" || l == "formula2") {
            std::string text;
            appendDecoded(text, tag.text);
            (l == "formula1" ? m_validation.formula1 : m_validation.formula2) = std::move(text);
        } else if (l == "dataValidation") {
            m_inValidation = false;
            // Validations are added only while the list holds no more than
            // excel::kMaxRulesPerSheet entries.
            if (rules.validations.size() <= excel::kMaxRulesPerSheet)
                rules.validations.push_back(std::move(m_validation));
        }
        return;
    }
    if (!m_inFormat)
        return;
    if (l == "conditionalFormatting") {
        m_inFormat = false;
        // A conditional format with no kept rules, such as one holding only skipped extension data
        // bars, is dropped.
        if (!m_format.rules.empty() && rules.conditionalFormats.size() <= excel::kMaxRulesPerSheet)
            rules.conditionalFormats.push_back(std::move(m_format));
        return;
    }
    if (!m_inRule)
        return;
    if (l == "cfvo") {
        // Closing the cfvo makes a later <f> count as a rule formula again.
        m_inStop = false;
    } else if (l == "f" && m_inStop) {
        // Appended after whatever the val attribute already put in the stop's value.
        if (!m_rule.stops.empty())
            appendDecoded(m_rule.stops.back().value, tag.text);
    } else if (l == "formula" || l == "f") {
        std::string text;
        appendDecoded(text, tag.text);
        // At most two formulas per rule are kept.
        if (m_rule.formulas.size() < 2)
            m_rule.formulas.push_back(std::move(text));
    } else if (l == "cfRule") {
        m_inRule = false;
        if (m_format.rules.size() <= excel::kMaxRulesPerSheet)
            m_format.rules.push_back(std::move(m_rule));
    }
}

} // namespace cw::xlsx
