// Conditional formats of binary workbooks built in the tests, read into the same model the .xlsx
// reader fills: the styles part's differential formats, and a sheet with a rule of each family
// (comparisons, formulas, text, top 10, averages, duplicates, dates, errors, colour scales, data
// bars, icon sets) beside damaged ones, which are left out with a note.
#include "convert/read/WorkbookReader.h"
#include "convert/read/xlsb/XlsbParts.h"
#include "tests/read_xlsb/XlsbFixture.h"

#include <gtest/gtest.h>

using namespace cw;
using namespace cw::test::xlsb;
namespace rt = cw::xlsb::rt;

namespace {

std::string rgb(uint32_t v)
{
    return u8(2 << 1 | 1) + u8(0) + u16(0) + u8(static_cast<uint8_t>(v >> 16)) + u8(static_cast<uint8_t>(v >> 8))
           + u8(static_cast<uint8_t>(v)) + u8(0xFF);
}

std::string theme(uint8_t index)
{
    return u8(3 << 1) + u8(index) + u16(0) + u32(0);
}

// One formatting property: its type, its size with this header, its data.
std::string prop(uint16_t type, const std::string& data)
{
    return u16(type) + u16(static_cast<uint16_t>(data.size() + 4)) + data;
}

std::string dxf(const std::vector<std::string>& props)
{
    std::string data = u16(0) + u16(0) + u16(static_cast<uint16_t>(props.size()));
    for (const std::string& p : props)
        data += p;
    return record(rt::Dxf, data);
}

// A format over rows 1-4 of one column, holding the given rule records.
std::string format(uint32_t col, const std::string& rules)
{
    return record(rt::BeginConditionalFormatting, u32(1) + u32(0) + u32(1) + range(0, 3, col, col)) + rules
           + record(rt::EndConditionalFormatting);
}

// A rule: type, template, differential format, priority, parameter, option bits, text, formulas;
// body holds the records of its scale, bar or icon set.
std::string rule(uint32_t type, uint32_t templ, uint32_t dxfId, uint32_t priority, uint32_t param, uint16_t flags,
                 const std::string& text, const std::vector<std::string>& formulas, const std::string& body = {})
{
    std::string data = u32(type) + u32(templ) + u32(dxfId) + u32(priority) + u32(param) + u32(0) + u32(0) + u16(flags);
    for (size_t i = 0; i < 3; ++i)
        data += u32(i < formulas.size() ? static_cast<uint32_t>(formulas[i].size()) : 0);
    data += text.empty() ? u32(0xFFFFFFFF) : wide(text);
    for (const std::string& f : formulas)
        data += f;
    return record(rt::BeginCfRule, data) + body + record(rt::EndCfRule);
}

std::string cfvo(uint32_t type, double number, const std::string& f = {})
{
    return record(rt::Cfvo, u32(type) + f64(number) + u32(0) + u32(1) + u32(static_cast<uint32_t>(f.size())) + f);
}

std::string integer(uint16_t v) { return u8(0x1E) + u16(v); }
std::string ref(uint32_t row, uint16_t col, bool relative = true)
{
    return u8(0x24) + u32(row) + u16(static_cast<uint16_t>(col | (relative ? 0xC000 : 0)));
}

std::unique_ptr<Workbook> read(const XlsbParts& parts)
{
    return readOoxmlPackage(parts.build());
}

} // namespace

TEST(XlsbRules, DifferentialFormatsKeepWhatTheySet)
{
    // The first: dark red bold text on a solid light red fill (its background colour shows), a thin
    // bottom border and the built-in percent format. The second: italic, struck, double underline,
    // a pattern (its foreground shows) in the theme's first accent and its own format code. The
    // third is cut short and stays in its place, empty.
    XlsbParts parts;
    parts.styles = record(rt::BeginDxfs, u32(3))
                   + dxf({prop(0x05, rgb(0x9C0006)), prop(0x19, u16(700)), prop(0x00, u8(1)), prop(0x01, rgb(0x00FF00)),
                          prop(0x02, rgb(0xFFC7CE)), prop(0x07, rgb(0x9C0006) + u16(1)), prop(0x29, u16(10))})
                   + dxf({prop(0x1C, u8(1)), prop(0x1D, u8(1)), prop(0x1A, u16(2)), prop(0x19, u16(400)),
                          prop(0x00, u8(3)), prop(0x01, theme(4)), prop(0x26, wide("0.0\"kg\""))})
                   + record(rt::Dxf, u16(0) + u16(0) + u16(2) + u16(0x05) + u16(12) + "ab")
                   + record(rt::EndDxfs);
    parts.sheets = {rowHeader(0)};
    const auto book = read(parts);

    const auto& f = book->styles.differentialFormats;
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].fontColor, Color::fromRgb(0x9C0006));
    EXPECT_EQ(f[0].bold, true);
    EXPECT_EQ(f[0].fill, Color::fromRgb(0xFFC7CE));
    ASSERT_TRUE(f[0].bottom);
    EXPECT_EQ(f[0].bottom->style, BorderStyle::Thin);
    EXPECT_EQ(f[0].bottom->color, Color::fromRgb(0x9C0006));
    EXPECT_FALSE(f[0].top);
    EXPECT_FALSE(f[0].italic);
    EXPECT_EQ(f[0].numberFormat, "0.00%");

    EXPECT_EQ(f[1].italic, true);
    EXPECT_EQ(f[1].strike, true);
    EXPECT_EQ(f[1].underline, Underline::Double);
    EXPECT_EQ(f[1].bold, false);
    EXPECT_EQ(f[1].fill, Color::fromRgb(0x4F81BD));
    EXPECT_FALSE(f[1].fontColor.set);
    EXPECT_EQ(f[1].numberFormat, "0.0\"kg\"");

    EXPECT_EQ(f[2], DifferentialFormat{});
}

TEST(XlsbRules, ConditionalFormatsOfEveryFamily)
{
    const std::string modOdd = formula(ref(0, 1) + integer(2) + u8(0x21) + u16(39) + integer(1) + u8(0x0B));
    const std::string sheetRules =
        // A: between 5 and 10 first, then below 0 (stop if true).
        format(0, rule(1, 0, 1, 1, 1, 0, {}, {formula(integer(5)), formula(integer(10))})
                      + rule(1, 0, 0, 2, 6, 0x02, {}, {formula(integer(0))}))
        + format(1, rule(2, 1, 1, 3, 0, 0, {}, {modOdd}))
        + format(2, rule(2, 8, 0, 4, 2, 0, "apple", {}))
        + format(3, rule(5, 5, 1, 5, 2, 0x08 | 0x10, {}, {}))
        + format(4, rule(2, 0x1E, 0, 6, 1, 0, {}, {}))
        + format(5, rule(2, 0x1B, 0, 7, 0, 0, {}, {}))
        + format(6, rule(3, 2, 0, 8, 0, 0, {}, {},
                         record(rt::BeginColorScale, std::string(12, '\0')) + cfvo(2, 0) + cfvo(1, 50) + cfvo(3, 0)
                             + record(rt::Color, rgb(0xF8696B)) + record(rt::Color, rgb(0xFFEB84))
                             + record(rt::Color, rgb(0x63BE7B)) + record(rt::EndColorScale)))
        + format(7, rule(4, 3, 0, 9, 0, 0, {}, {},
                         record(rt::BeginDatabar, u8(5) + u8(80) + u8(0)) + cfvo(2, 0)
                             + cfvo(7, 0, formula(ref(0, 0, false))) + record(rt::Color, rgb(0x638EC6))
                             + record(rt::EndDatabar)))
        + format(8, rule(6, 4, 0, 10, 0, 0, {}, {},
                         record(rt::BeginIconSet, u32(3) + u16(0x06)) + cfvo(4, 0) + cfvo(4, 33) + cfvo(4, 67)
                             + record(rt::EndIconSet)))
        + format(9, rule(2, 0x18, 1, 11, 8, 0, {}, {}))
        + format(10, rule(2, 0x0B, 0, 12, 0, 0, {}, {}))
        // Damaged: an unknown template, a comparison that does not exist, an icon set of two stops,
        // a rule cut short, and a rule whose format has no range.
        + format(11, rule(2, 0x06, 0, 13, 0, 0, {}, {}) + rule(1, 0, 0, 14, 9, 0, {}, {formula(integer(1))})
                         + rule(6, 4, 0, 15, 0, 0, {}, {},
                                record(rt::BeginIconSet, u32(0) + u16(0)) + cfvo(4, 0) + cfvo(4, 50)
                                    + record(rt::EndIconSet))
                         + record(rt::BeginCfRule, u32(1) + u32(0)) + record(rt::EndCfRule))
        + record(rt::BeginConditionalFormatting, u32(1) + u32(0) + u32(0)) + rule(2, 1, 0, 16, 0, 0, {}, {modOdd})
        + record(rt::EndConditionalFormatting);
    XlsbParts parts;
    parts.sheets = {rowHeader(0)};
    parts.sheetTail[0] = sheetRules;
    const auto book = read(parts);

    const auto& formats = book->sheets[0].rules.conditionalFormats;
    ASSERT_EQ(formats.size(), 11u);
    struct Expected {
        ConditionKind kind;
        int32_t priority;
        std::vector<std::string> formulas;
    };
    const Expected expected[] = {
        {ConditionKind::CellIs, 1, {"5", "10"}},   {ConditionKind::Expression, 3, {"MOD(B1,2)=1"}},
        {ConditionKind::BeginsWith, 4, {}},        {ConditionKind::Top10, 5, {}},
        {ConditionKind::AboveAverage, 6, {}},      {ConditionKind::Duplicates, 7, {}},
        {ConditionKind::ColorScale, 8, {}},        {ConditionKind::DataBar, 9, {}},
        {ConditionKind::IconSet, 10, {}},          {ConditionKind::TimePeriod, 11, {}},
        {ConditionKind::Errors, 12, {}},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(formats[i].ranges, (std::vector<CellRange>{{0, static_cast<uint32_t>(i), 3, static_cast<uint32_t>(i)}}));
        ASSERT_FALSE(formats[i].rules.empty());
        const ConditionalRule& r = formats[i].rules.front();
        EXPECT_EQ(r.kind, expected[i].kind);
        EXPECT_EQ(r.priority, expected[i].priority);
        EXPECT_EQ(r.formulas, expected[i].formulas);
    }
    // No differential formats in this workbook: the rules that name one apply none.
    EXPECT_EQ(formats[0].rules[0].format, -1);
    EXPECT_EQ(formats[0].rules[0].op, RuleOperator::Between);
    ASSERT_EQ(formats[0].rules.size(), 2u);
    EXPECT_EQ(formats[0].rules[1].op, RuleOperator::Less);
    EXPECT_EQ(formats[0].rules[1].formulas, (std::vector<std::string>{"0"}));
    EXPECT_TRUE(formats[0].rules[1].stopIfTrue);
    EXPECT_FALSE(formats[0].rules[0].stopIfTrue);

    EXPECT_EQ(formats[2].rules[0].text, "apple");
    const ConditionalRule& top = formats[3].rules[0];
    EXPECT_EQ(top.rank, 2u);
    EXPECT_TRUE(top.bottom);
    EXPECT_TRUE(top.percent);
    const ConditionalRule& average = formats[4].rules[0];
    EXPECT_TRUE(average.below);
    EXPECT_TRUE(average.orEqual);
    EXPECT_EQ(average.stdDev, 1);

    const ConditionalRule& scale = formats[6].rules[0];
    ASSERT_EQ(scale.stops.size(), 3u);
    EXPECT_EQ(scale.stops[0].type, ScaleStop::Type::Min);
    EXPECT_EQ(scale.stops[1].type, ScaleStop::Type::Number);
    EXPECT_EQ(scale.stops[1].value, "50");
    EXPECT_EQ(scale.stops[2].type, ScaleStop::Type::Max);
    EXPECT_EQ(scale.stops[0].color, Color::fromRgb(0xF8696B));
    EXPECT_EQ(scale.stops[2].color, Color::fromRgb(0x63BE7B));

    const ConditionalRule& bar = formats[7].rules[0];
    ASSERT_EQ(bar.stops.size(), 2u);
    EXPECT_EQ(bar.stops[1].type, ScaleStop::Type::Formula);
    EXPECT_EQ(bar.stops[1].value, "$A$1");
    EXPECT_EQ(bar.barColor, Color::fromRgb(0x638EC6));
    EXPECT_EQ(bar.minLength, 5u);
    EXPECT_EQ(bar.maxLength, 80u);
    EXPECT_FALSE(bar.showValue);

    const ConditionalRule& icons = formats[8].rules[0];
    EXPECT_EQ(icons.iconSet, "3TrafficLights1");
    EXPECT_TRUE(icons.reverse);
    EXPECT_FALSE(icons.showValue);
    ASSERT_EQ(icons.stops.size(), 3u);
    EXPECT_EQ(icons.stops[2].type, ScaleStop::Type::Percent);
    EXPECT_EQ(icons.stops[2].value, "67");

    EXPECT_EQ(formats[9].rules[0].timePeriod, "thisMonth");

    ASSERT_EQ(book->notes.size(), 1u);
    EXPECT_EQ(book->notes[0].what, "5 conditional formats with a damaged range or formula left out");
}

TEST(XlsbRules, RulesApplyTheirDifferentialFormat)
{
    XlsbParts parts;
    parts.styles = record(rt::BeginDxfs, u32(2)) + dxf({prop(0x05, rgb(0xFF0000))}) + dxf({prop(0x1C, u8(1))})
                   + record(rt::EndDxfs);
    parts.sheets = {rowHeader(0)};
    parts.sheetTail[0] = format(0, rule(1, 0, 1, 1, 3, 0, {}, {formula(integer(1))}) + rule(2, 1, 7, 2, 0, 0, {}, {formula(ref(0, 0))}));
    const auto book = read(parts);
    const auto& rules = book->sheets[0].rules.conditionalFormats.at(0).rules;
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].format, 1);
    EXPECT_EQ(rules[0].op, RuleOperator::Equal);
    EXPECT_EQ(rules[1].formulas, (std::vector<std::string>{"A1"}));
    EXPECT_EQ(rules[1].format, -1); // past the list
}
