#include "convert/read/biff/FormulaText.h"
#include "convert/read/excel/SheetRuleNames.h"
#include "convert/read/xlsb/XlsbParts.h"

namespace cw::xlsb {

bool FilterRecords::read(uint16_t type, Cursor& c, SheetRules& rules)
{
    switch (type) {
    case rt::BeginAFilter: {
        AutoFilter filter;
        filter.range.firstRow = c.u32();
        filter.range.lastRow = c.u32();
        filter.range.firstCol = c.u32();
        filter.range.lastCol = c.u32();
        rules.autoFilter = std::move(filter); // checked against the grid with the sheet's other rules
        m_column = -1;
        return true;
    }
    case rt::EndAFilter:
    case rt::EndFilterColumn: m_column = -1; return true;
    case rt::BeginFilterColumn:
    case rt::BeginFilters:
    case rt::Filter:
    case rt::Top10Filter:
    case rt::BeginCustomFilters:
    case rt::CustomFilter:
        if (!rules.autoFilter)
            return true;
        try {
            readRecord(type, c, *rules.autoFilter);
        } catch (const ShortRecord&) {
            if (m_column >= 0)
                rules.autoFilter->columns.erase(rules.autoFilter->columns.begin() + m_column);
            m_column = -1;
        }
        return true;
    default: return false;
    }
}

void FilterRecords::readRecord(uint16_t type, Cursor& c, AutoFilter& filter)
{
    if (type == rt::BeginFilterColumn) {
        FilterColumn column;
        column.column = c.u32();
        filter.columns.push_back(std::move(column));
        m_column = static_cast<int64_t>(filter.columns.size() - 1);
        return;
    }
    if (m_column < 0)
        return;
    FilterColumn& column = filter.columns[static_cast<size_t>(m_column)];
    switch (type) {
    case rt::BeginFilters:
        column.kind = FilterKind::Values;
        column.blank = c.u32() != 0;
        break;
    case rt::Filter: {
        std::string value;
        c.wideString(value);
        if (column.kind == FilterKind::Values && column.values.size() < excel::kMaxRulesPerSheet)
            column.values.push_back(std::move(value));
        break;
    }
    case rt::Top10Filter: {
        const uint8_t flags = c.u8();
        column.kind = FilterKind::Top10;
        column.top = flags & 1;
        column.percent = flags & 2;
        column.count = c.f64();
        break;
    }
    case rt::BeginCustomFilters:
        column.kind = FilterKind::Custom;
        column.all = c.u32() != 0; // what the files hold: one for both comparisons at once
        break;
    case rt::CustomFilter: {
        if (column.kind != FilterKind::Custom || column.conditions.size() >= 2)
            break;
        const uint8_t vts = c.u8(), sign = c.u8();
        const auto value = c.bytes(8);
        FilterCondition condition;
        constexpr uint8_t kNumber = 4, kText = 6, kBool = 8, kBlanks = 0x0C, kNonBlanks = 0x0E;
        if (vts == kNumber) {
            biff::appendFormulaNumber(condition.value, biff::ByteCursor(value).f64());
        } else if (vts == kText) {
            c.wideString(condition.value);
        } else if (vts == kBool) {
            condition.value = value[0] ? "TRUE" : "FALSE";
        } else if (vts == kBlanks || vts == kNonBlanks) {
            column.conditions.push_back({vts == kBlanks ? RuleOperator::Equal : RuleOperator::NotEqual, ""});
            break;
        } else {
            break;
        }
        if (const auto op = excel::filterOperatorCode(sign)) {
            condition.op = *op;
            column.conditions.push_back(std::move(condition));
        }
        break;
    }
    default: break;
    }
}

} // namespace cw::xlsb
