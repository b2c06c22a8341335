// The rules that act on a sheet's cells, as a BIFF8 sheet stores them: conditional formats (a
// CONDFMT record with its ranges, then one CF record a rule, each with its own differential
// format), data validation (DV records) and the criteria of the sheet's autofilter (AUTOFILTER, one
// a column). They fill the same model the .xlsx reader fills. A record that is short or names
// something absurd costs its rule, with a note, never the sheet.
#include "convert/model/NumberFormat.h"
#include "convert/read/biff/FormulaText.h"
#include "convert/read/biff/RkNumber.h"
#include "convert/read/excel/Fills.h"
#include "convert/read/excel/SheetRuleNames.h"
#include "convert/read/xls/BookReader.h"

#include <algorithm>

namespace cw::xls {

namespace {

// A list of ranges: a count, then rows and columns (first and last) of 16 bits each.
bool readRanges(Cursor& c, std::vector<CellRange>& ranges)
{
    const uint16_t count = c.u16();
    if (count == 0 || count > excel::kMaxRangesPerRule)
        return false;
    for (uint16_t i = 0; i < count; ++i) {
        const CellRange r = readCellRange(c);
        if (r.firstRow > r.lastRow || r.firstCol > r.lastCol)
            return false;
        ranges.push_back(r);
    }
    return true;
}

// A number compared with, as Excel shows it.
std::string numberText(double v)
{
    std::string out;
    biff::appendFormulaNumber(out, v);
    return out;
}

// Option bits of a differential format: which parts follow, and which of their fields are left
// as they are (a set "not changed" bit).
constexpr uint32_t kBorderSideKept = 1u << 10; // left; right, top and bottom follow
constexpr uint32_t kPatternKept = 1u << 16, kForeKept = 1u << 17, kBackKept = 1u << 18;
constexpr uint32_t kHasNumber = 1u << 25, kHasFont = 1u << 26, kHasAlignment = 1u << 27, kHasBorder = 1u << 28,
                   kHasPattern = 1u << 29, kHasProtection = 1u << 30;
constexpr uint16_t kUserNumberFormat = 0x0001;
constexpr size_t kFontNameBytes = 64, kAlignmentBytes = 8, kProtectionBytes = 2;
constexpr uint32_t kNoColor = 0xFFFFFFFF;

} // namespace

void BookReader::readRuleRecord(Sheet& sheet, const Record& record)
{
    // The rules came with Excel 97; an autofilter's range is the filter database name's (read once
    // the names are known).
    if (record.type == rt::AutoFilterInfo) {
        if (!sheet.rules.autoFilter)
            sheet.rules.autoFilter.emplace();
        return;
    }
    if (m_biff < 8 && record.type != rt::AutoFilter)
        return;
    Cursor c(record);
    const bool opens = record.type == rt::CondFmt || record.type == rt::CondFmt12;
    const bool condition = opens || record.type == rt::Cf || record.type == rt::Cf12;
    try {
        switch (record.type) {
        case rt::CondFmt12:
            c.skip(kFrtHeaderBytes);
            [[fallthrough]];
        case rt::CondFmt: readCondFmt(sheet, c); break;
        case rt::Cf: readCf(sheet, c); break;
        case rt::Cf12: readCf12(sheet, c); break;
        case rt::CfEx: readCfEx(sheet, c, record.data.size()); break;
        case rt::Dv: readDv(sheet, c); break;
        case rt::AutoFilter: readAutoFilter(sheet, c); break;
        default: break;
        }
    } catch (const ShortRecord&) {
        if (opens)
            m_sheetState.conditionOpen = false;
        if (condition)
            ++m_sheetState.lostConditions;
        else if (record.type == rt::Dv)
            ++m_sheetState.lostValidations;
    }
}

void BookReader::finishRules(Sheet& sheet)
{
    excel::noteDamagedRules(m_book, sheet, m_sheetState.lostConditions, "conditional format");
    excel::noteDamagedRules(m_book, sheet, m_sheetState.lostValidations, "data validation");
}

bool BookReader::readRuleFormula(Cursor& c, uint16_t size, const CellRange& at, std::string& out)
{
    out.clear();
    const auto tokens = c.bytes(size);
    if (size == 0)
        return true;
    // Relative references count from the first cell of the rule's first range.
    return m_decoder->decode(tokens, {}, at.firstRow, at.firstCol, out);
}

void BookReader::readCondFmt(Sheet& sheet, Cursor& c)
{
    m_sheetState.conditionOpen = false;
    c.u16(); // the number of CF records that follow
    const uint16_t id = c.u16() >> 1; // above the recalculation flag
    c.skip(8); // the ranges' bounds
    ConditionalFormat cf;
    if (!readRanges(c, cf.ranges)) {
        ++m_sheetState.lostConditions;
        return;
    }
    auto& formats = sheet.rules.conditionalFormats;
    formats.push_back(std::move(cf));
    m_sheetState.conditionBlocks.push_back({id, formats.size() - 1, {}});
    m_sheetState.conditionOpen = true;
}

ConditionalFormat* BookReader::openConditionalFormat(Sheet& sheet)
{
    auto& formats = sheet.rules.conditionalFormats;
    if (!m_sheetState.conditionOpen || formats.empty()) {
        ++m_sheetState.lostConditions;
        return nullptr;
    }
    return &formats.back();
}

void BookReader::readCf(Sheet& sheet, Cursor& c)
{
    ConditionalFormat* open = openConditionalFormat(sheet);
    if (!open)
        return;
    ConditionalFormat& cf = *open;
    // Left out until it is read whole.
    std::vector<int32_t>& slots = m_sheetState.conditionBlocks.back().rules;
    slots.push_back(-1);
    const uint8_t type = c.u8();
    const uint8_t comparison = c.u8();
    const uint16_t size1 = c.u16(), size2 = c.u16();
    ConditionalRule rule;
    if (type == 1) {
        const auto op = excel::conditionOperatorCode(comparison);
        if (!op) {
            ++m_sheetState.lostConditions;
            return;
        }
        rule.kind = ConditionKind::CellIs;
        rule.op = *op;
    } else if (type == 2) {
        rule.kind = ConditionKind::Expression;
    } else {
        ++m_sheetState.lostConditions;
        return;
    }
    const int32_t format = readDifferentialFormat(c);
    const bool two = rule.kind == ConditionKind::CellIs
                     && (rule.op == RuleOperator::Between || rule.op == RuleOperator::NotBetween);
    std::string formula;
    for (const uint16_t size : {size1, size2}) {
        if (!readRuleFormula(c, size, cf.ranges.front(), formula)) {
            ++m_sheetState.lostConditions;
            return;
        }
        if (!formula.empty() && (rule.formulas.empty() || two))
            rule.formulas.push_back(formula);
    }
    if (rule.formulas.size() != (two ? 2u : 1u)) {
        ++m_sheetState.lostConditions;
        return;
    }
    rule.format = format;
    // Rules come in the order Excel applies them.
    rule.priority = static_cast<int32_t>(++m_sheetState.conditionRules);
    slots.back() = static_cast<int32_t>(cf.rules.size());
    cf.rules.push_back(std::move(rule));
}

// A differential format: option bits, then the number format, font, alignment, border, pattern
// and protection each when the bits say it is there. Returns its index in the workbook's list.
int32_t BookReader::readDifferentialFormat(Cursor& c)
{
    const uint32_t flags = c.u32();
    const uint16_t more = c.u16();
    DifferentialFormat f;
    if (flags & kHasNumber) {
        if (more & kUserNumberFormat) {
            const size_t start = c.position();
            const uint16_t size = c.u16();
            f.numberFormat = readString(c, false);
            if (size >= 2 && c.position() < start + size)
                c.skip(start + size - c.position());
        } else {
            c.u8();
            const uint8_t ifmt = c.u8();
            const auto it = m_formats.find(ifmt);
            f.numberFormat = it != m_formats.end() ? it->second : std::string(builtinNumberFormat(ifmt));
        }
        if (f.numberFormat == "General")
            f.numberFormat.clear();
    }
    if (flags & kHasFont) {
        c.skip(kFontNameBytes);
        c.i32(); // height
        const uint32_t style = c.u32();
        const uint16_t weight = c.u16();
        c.u16(); // super- and subscript
        const uint8_t underline = c.u8();
        c.skip(3); // character set, unused
        const uint32_t color = c.u32();
        c.u32();
        const uint32_t styleKept = c.u32();
        c.u32(); // super- and subscript kept
        const uint32_t underlineKept = c.u32();
        const uint32_t weightKept = c.u32();
        c.skip(14); // unused, the first character and count of a run, the font's index
        constexpr uint32_t kItalic = 0x02, kStrike = 0x80;
        if (!(styleKept & kItalic))
            f.italic = (style & kItalic) != 0;
        if (!(styleKept & kStrike))
            f.strike = (style & kStrike) != 0;
        if (!weightKept && weight >= 100 && weight <= 1000)
            f.bold = weight >= 700;
        if (!underlineKept)
            f.underline = underline == 0 ? Underline::None : (underline & 0x0F) == 2 ? Underline::Double : Underline::Single;
        if (color != kNoColor && color <= 0xFFFF)
            f.fontColor = this->color(static_cast<uint16_t>(color), true);
    }
    if (flags & kHasAlignment)
        c.skip(kAlignmentBytes);
    if (flags & kHasBorder) {
        const uint32_t a = c.u32(), b = c.u32();
        const uint32_t styles[4] = {field(a, 0, 4), field(a, 4, 4), field(a, 8, 4), field(a, 12, 4)};
        const uint32_t colors[4] = {field(a, 16, 7), field(a, 23, 7), field(b, 0, 7), field(b, 7, 7)};
        std::optional<BorderLine>* lines[] = {&f.left, &f.right, &f.top, &f.bottom};
        for (size_t i = 0; i < 4; ++i) {
            if (flags & (kBorderSideKept << i))
                continue;
            BorderLine line;
            line.style = styles[i] == 0 ? BorderStyle::None : excel::borderStyle(styles[i]);
            line.color = color(static_cast<uint16_t>(colors[i]), false);
            *lines[i] = line;
        }
    }
    if (flags & kHasPattern) {
        const uint16_t a = c.u16(), b = c.u16();
        const uint32_t pattern = field(a, 10, 6);
        const uint16_t fore = static_cast<uint16_t>(field(b, 0, 7)), back = static_cast<uint16_t>(field(b, 7, 7));
        // A solid fill shows its background colour; a pattern its foreground, as in .xlsx.
        const bool solid = (flags & kPatternKept) || pattern == 1;
        if (solid && !(flags & kBackKept))
            f.fill = color(back, false);
        else if (!(flags & kForeKept) && pattern != 0)
            f.fill = color(fore, false);
    }
    if (flags & kHasProtection)
        c.skip(kProtectionBytes);
    auto& list = m_book.styles.differentialFormats;
    list.push_back(std::move(f));
    return static_cast<int32_t>(list.size() - 1);
}

void BookReader::readDv(Sheet& sheet, Cursor& c)
{
    DataValidation v;
    bool typedList = false;
    if (!excel::validationFromFlags(c.u32(), v, typedList)) {
        ++m_sheetState.lostValidations;
        return;
    }
    // An empty text is stored as one zero character.
    for (std::string* text : {&v.promptTitle, &v.errorTitle, &v.prompt, &v.error}) {
        *text = readString(c, false);
        if (*text == std::string(1, '\0'))
            text->clear();
    }
    uint16_t sizes[2];
    std::span<const uint8_t> tokens[2];
    for (size_t i = 0; i < 2; ++i) {
        sizes[i] = c.u16();
        c.u16();
        tokens[i] = c.bytes(sizes[i]);
    }
    if (!readRanges(c, v.ranges)) {
        ++m_sheetState.lostValidations;
        return;
    }
    std::string* formulas[] = {&v.formula1, &v.formula2};
    for (size_t i = 0; i < 2; ++i) {
        Cursor tc(tokens[i]);
        if (!readRuleFormula(tc, sizes[i], v.ranges.front(), *formulas[i])) {
            ++m_sheetState.lostValidations;
            return;
        }
    }
    excel::finishValidationFormulas(v, typedList);
    sheet.rules.validations.push_back(std::move(v));
}

void BookReader::readAutoFilter(Sheet& sheet, Cursor& c)
{
    if (!sheet.rules.autoFilter)
        sheet.rules.autoFilter.emplace();
    AutoFilter& filter = *sheet.rules.autoFilter;
    FilterColumn column;
    column.column = c.u16();
    const uint16_t flags = c.u16();
    if (std::any_of(filter.columns.begin(), filter.columns.end(),
                    [&](const FilterColumn& f) { return f.column == column.column; }))
        return;
    constexpr uint16_t kOr = 0x0001, kTopN = 0x0010, kTop = 0x0020, kPercent = 0x0040;
    if (flags & kTopN) {
        column.kind = FilterKind::Top10;
        column.top = flags & kTop;
        column.percent = flags & kPercent;
        column.count = field(flags, 7, 9);
        filter.columns.push_back(std::move(column));
        return;
    }
    column.kind = FilterKind::Custom;
    column.all = !(flags & kOr);
    // Two comparisons of ten bytes; the texts they compare with follow both.
    struct Operand {
        uint8_t type;
        uint8_t sign;
        std::string value;
        uint8_t chars = 0;
    } operands[2];
    constexpr uint8_t kRk = 2, kNumber = 4, kText = 6, kBoolErr = 8, kBlanks = 0x0C, kNonBlanks = 0x0E;
    for (Operand& o : operands) {
        o.type = c.u8();
        o.sign = c.u8();
        const auto value = c.bytes(8);
        Cursor v(value);
        if (o.type == kRk)
            o.value = numberText(biff::decodeRk(v.u32()));
        else if (o.type == kNumber)
            o.value = numberText(v.f64());
        else if (o.type == kText)
            o.chars = value[4];
        else if (o.type == kBoolErr && value[0] == 0)
            o.value = value[1] ? "TRUE" : "FALSE";
    }
    for (Operand& o : operands) {
        if (o.type != kText)
            continue;
        if (m_biff >= 8) {
            const uint8_t options = c.u8();
            c.unicodeChars(o.value, o.chars, options);
        } else {
            const auto bytes = c.bytes(o.chars);
            m_codePage.decode(bytes.data(), bytes.size(), o.value);
        }
    }
    if (operands[0].type == kBlanks && operands[1].type == 0) {
        column.kind = FilterKind::Values;
        column.blank = true;
        filter.columns.push_back(std::move(column));
        return;
    }
    for (const Operand& o : operands) {
        if (o.type == kBlanks) {
            column.conditions.push_back({RuleOperator::Equal, ""});
        } else if (o.type == kNonBlanks) {
            column.conditions.push_back({RuleOperator::NotEqual, ""});
        } else if (o.type == kRk || o.type == kNumber || o.type == kText || (o.type == kBoolErr && !o.value.empty())) {
            if (const auto op = excel::filterOperatorCode(o.sign))
                column.conditions.push_back({*op, o.value});
        }
    }
    if (column.conditions.empty())
        return;
    filter.columns.push_back(std::move(column));
}

} // namespace cw::xls
