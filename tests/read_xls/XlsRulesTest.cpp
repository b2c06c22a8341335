// The conditional formats Excel 2007 added to .xls, from hand-built record streams: CONDFMT12 with
// its CF12 rules (scales, bars, icon sets, top 10 and templated rules) and the CFEX records that
// extend an older CF rule, into the model the .xlsx reader fills; damaged ones leave a note.
#include "convert/read/xls/XlsReader.h"
#include "tests/read_xls/RecordStream.h"

#include <gtest/gtest.h>

using namespace cw;
using namespace cw::test::biff;

namespace {

Bytes u8(uint8_t v) { return {v}; }
Bytes frtHeader(uint16_t type) { return cat({u16(type), u16(0), Bytes(8, 0)}); }

// A conditional format (CONDFMT12, or CONDFMT when old) of number id over rows first..last of column col.
Bytes condFmt(uint16_t id, uint16_t first, uint16_t last, uint16_t col, bool old = false)
{
    const Bytes range = cat({u16(first), u16(last), u16(col), u16(col)});
    return cat({old ? Bytes{} : frtHeader(0x0879), u16(1), u16(static_cast<uint16_t>(id << 1)), range, u16(1), range});
}

struct Cf12 {
    uint8_t type = 2, comparison = 0;
    Bytes format = cat({u32(0), u16(0)}); // none
    Bytes formula1, formula2;
    uint8_t flags = 0;
    uint16_t priority = 1, templateCode = 1, param = 0;
    Bytes extra; // the scale, bar, filter or icon set
    Bytes bytes() const
    {
        Bytes params = cat({u16(param), Bytes(14, 0)});
        return cat({frtHeader(0x087A), u8(type), u8(comparison), u16(static_cast<uint16_t>(formula1.size())),
                    u16(static_cast<uint16_t>(formula2.size())), format, formula1, formula2, u16(0), u8(flags),
                    u16(priority), u16(templateCode), u8(16), params, extra});
    }
};

Bytes number(double v) { return cat({u8(0x1F), f64(v)}); }
// A stop: a number, or a formula's tokens.
Bytes stop(uint8_t type, double v = 0) { return cat({u8(type), u16(0), f64(v)}); }
Bytes formulaStop(uint8_t type, const Bytes& tokens)
{
    return cat({u8(type), u16(static_cast<uint16_t>(tokens.size())), tokens});
}
Bytes rgb(uint8_t r, uint8_t g, uint8_t b) { return cat({u32(2), Bytes{r, g, b, 0xFF}, f64(0)}); }

// NOT(ISERROR(SEARCH("ab",$B$1))), as Excel stores a "contains" rule.
const Bytes kContains = {0x17, 2, 0, 'a', 'b', 0x24, 0, 0, 1, 0, 0x22, 2, 82, 0, 0x21, 3, 0, 0x21, 38, 0};

const Workbook& read(std::unique_ptr<Workbook>& holder, const std::function<void(Stream&)>& sheet)
{
    holder = xls::readBiffStream(workbook([](Stream&) {}, sheet));
    return *holder;
}

} // namespace

TEST(XlsRules, NewerRulesFillTheModel)
{
    Cf12 scale;
    scale.type = 3;
    scale.templateCode = 2;
    scale.extra = cat({u16(0), u8(0), u8(0), u8(3), u8(3), stop(2), f64(0), formulaStop(7, number(50)), f64(0.5),
                       stop(3), f64(1), f64(0), rgb(0xF8, 0x69, 0x6B), f64(0.5), cat({u32(1), u32(10), f64(0)}),
                       f64(1), rgb(0x63, 0xBE, 0x7B)});
    Cf12 bar;
    bar.type = 4;
    bar.templateCode = 3;
    bar.priority = 2;
    bar.extra = cat({u16(0), u8(0), u8(0), u8(5), u8(80), rgb(0x63, 0x8E, 0xC6), stop(2), stop(4, 90)});
    Cf12 icons;
    icons.type = 6;
    icons.templateCode = 4;
    icons.priority = 3;
    icons.extra = cat({u16(0), u8(0), u8(3), u8(3), u8(0x04), stop(4, 0), u8(1), u32(0), stop(4, 33), u8(1), u32(0),
                       stop(5, 67), u8(1), u32(0)});
    Cf12 bottom;
    bottom.type = 5;
    bottom.templateCode = 5;
    bottom.priority = 4;
    bottom.extra = cat({u16(0), u8(0), u8(0x02), u16(5), Bytes(10, 0)});
    Cf12 contains;
    contains.formula1 = kContains;
    contains.templateCode = 8;
    contains.priority = 5;
    contains.flags = 0x02;
    // A solid red fill.
    contains.format = cat({u32(14), u32(0x2000'03FF), u16(0), u16(1 << 10), u16(8 | (10 << 7)), Bytes(4, 0)});
    Cf12 average;
    average.formula1 = {0x1D, 1};
    average.templateCode = 0x1E; // below or equal to the average
    average.param = 1;
    average.priority = 6;
    Cf12 week;
    week.formula1 = {0x1D, 1};
    week.templateCode = 0x12;
    week.priority = 7;

    std::unique_ptr<Workbook> holder;
    const Workbook& book = read(holder, [&](Stream& s) {
        s.rec(0x0879, condFmt(1, 0, 9, 1));
        for (const Cf12* r : {&scale, &bar, &icons, &bottom, &contains, &average, &week})
            s.rec(0x087A, r->bytes());
    });
    const auto& formats = book.sheets.at(0).rules.conditionalFormats;
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].ranges, (std::vector<CellRange>{{0, 1, 9, 1}}));
    const auto& rules = formats[0].rules;
    ASSERT_EQ(rules.size(), 7u);
    for (size_t i = 0; i < rules.size(); ++i)
        EXPECT_EQ(rules[i].priority, static_cast<int32_t>(i + 1));

    using T = ScaleStop::Type;
    const ConditionalRule& s = rules[0];
    EXPECT_EQ(s.kind, ConditionKind::ColorScale);
    ASSERT_EQ(s.stops.size(), 3u);
    EXPECT_EQ(s.stops[0].type, T::Min);
    EXPECT_EQ(s.stops[1].type, T::Formula);
    EXPECT_EQ(s.stops[1].value, "50");
    EXPECT_EQ(s.stops[2].type, T::Max);
    EXPECT_EQ(s.stops[0].color, Color::fromRgb(0xF8696B));
    EXPECT_EQ(s.stops[1].color, Color::fromRgb(0xFF0000)); // palette colour 10
    EXPECT_EQ(s.stops[2].color, Color::fromRgb(0x63BE7B));

    const ConditionalRule& b = rules[1];
    EXPECT_EQ(b.kind, ConditionKind::DataBar);
    EXPECT_FALSE(b.showValue);
    EXPECT_EQ(b.minLength, 5u);
    EXPECT_EQ(b.maxLength, 80u);
    EXPECT_EQ(b.barColor, Color::fromRgb(0x638EC6));
    ASSERT_EQ(b.stops.size(), 2u);
    EXPECT_EQ(b.stops[1].type, T::Percent);
    EXPECT_EQ(b.stops[1].value, "90");

    const ConditionalRule& i = rules[2];
    EXPECT_EQ(i.kind, ConditionKind::IconSet);
    EXPECT_EQ(i.iconSet, "3TrafficLights1");
    EXPECT_TRUE(i.reverse);
    EXPECT_TRUE(i.showValue);
    ASSERT_EQ(i.stops.size(), 3u);
    EXPECT_EQ(i.stops[2].type, T::Percentile);
    EXPECT_EQ(i.stops[2].value, "67");

    EXPECT_EQ(rules[3].kind, ConditionKind::Top10);
    EXPECT_TRUE(rules[3].bottom);
    EXPECT_TRUE(rules[3].percent);
    EXPECT_EQ(rules[3].rank, 5u);

    const ConditionalRule& c = rules[4];
    EXPECT_EQ(c.kind, ConditionKind::ContainsText);
    EXPECT_EQ(c.text, "ab");
    EXPECT_TRUE(c.stopIfTrue);
    ASSERT_GE(c.format, 0);
    EXPECT_EQ(book.styles.differentialFormats.at(static_cast<size_t>(c.format)).fill, Color::fromRgb(0xFF0000));

    EXPECT_EQ(rules[5].kind, ConditionKind::AboveAverage);
    EXPECT_TRUE(rules[5].below);
    EXPECT_TRUE(rules[5].orEqual);
    EXPECT_EQ(rules[5].stdDev, 1);
    EXPECT_EQ(rules[6].kind, ConditionKind::TimePeriod);
    EXPECT_EQ(rules[6].timePeriod, "last7Days");
    EXPECT_TRUE(book.notes.empty());
}

TEST(XlsRules, CfExGivesAnOlderRuleItsPriorityStopAndTemplate)
{
    // CFEX: the header, not for a CF12, the format's number, then the rule's index, comparison,
    // template, priority and flags, no differential format, and the template's parameters.
    const auto cfEx = [](uint16_t id, uint16_t index, uint16_t templateCode, uint16_t priority, uint16_t param) {
        return cat({frtHeader(0x087B), u32(0), u16(id), u16(index), u8(0), u16(templateCode), u16(priority), u8(0x02),
                    u8(0), u8(16), u16(param), Bytes(14, 0)});
    };
    const Bytes noFormat = cat({u32(0), u16(0)});
    const auto cf = [&](const Bytes& tokens) {
        return cat({u8(2), u8(0), u16(static_cast<uint16_t>(tokens.size())), u16(0), noFormat, tokens});
    };
    std::unique_ptr<Workbook> holder;
    const Workbook& book = read(holder, [&](Stream& s) {
        s.rec(0x01B0, condFmt(4, 0, 3, 0, true));
        s.rec(0x01B1, cf({0x1D, 1}));
        s.rec(0x01B1, cf(kContains));
        s.rec(0x087B, cfEx(4, 1, 8, 1, 3));  // the second rule: ends with "ab"
        s.rec(0x087B, cfEx(9, 0, 7, 2, 0));  // no such format: nothing changes
        s.rec(0x087B, cfEx(4, 5, 7, 2, 0));  // no such rule
    });
    const auto& rules = book.sheets.at(0).rules.conditionalFormats.at(0).rules;
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].kind, ConditionKind::Expression);
    EXPECT_EQ(rules[0].priority, 1);
    EXPECT_FALSE(rules[0].stopIfTrue);
    EXPECT_EQ(rules[1].kind, ConditionKind::EndsWith);
    EXPECT_EQ(rules[1].text, "ab");
    EXPECT_EQ(rules[1].priority, 1);
    EXPECT_TRUE(rules[1].stopIfTrue);
    EXPECT_EQ(rules[1].formulas, std::vector<std::string>{"NOT(ISERROR(SEARCH(\"ab\",$B$1)))"});
}

TEST(XlsRules, DamagedNewerRulesAreLeftOutWithANote)
{
    Cf12 good;
    good.formula1 = {0x1D, 1};
    Cf12 unknownSet = good;
    unknownSet.type = 6;
    unknownSet.extra = cat({u16(0), u8(0), u8(3), u8(40), u8(0)});
    Cf12 wrongCount = unknownSet;
    wrongCount.extra = cat({u16(0), u8(0), u8(4), u8(3), u8(0)}); // four states of a three-icon set
    Cf12 unknownKind = good;
    unknownKind.type = 9;
    Bytes cut = good.bytes();
    cut.resize(cut.size() - 10);
    std::unique_ptr<Workbook> holder;
    const Workbook& book = read(holder, [&](Stream& s) {
        s.rec(0x087A, good.bytes()); // before any CONDFMT12
        s.rec(0x0879, condFmt(1, 0, 3, 0));
        for (const Cf12* r : {&good, &unknownSet, &wrongCount, &unknownKind})
            s.rec(0x087A, r->bytes());
        s.rec(0x087A, cut);
    });
    const auto& formats = book.sheets.at(0).rules.conditionalFormats;
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].rules.size(), 1u);
    ASSERT_EQ(book.notes.size(), 1u);
    EXPECT_EQ(book.notes[0].what, "5 conditional formats with a damaged range or formula left out");
}
