#include "convert/read/excel/RuleTemplates.h"

#include <iterator>

namespace cw::excel {

namespace {

// Templates 15 to 24: dates occurring.
constexpr std::string_view kPeriods[] = {"today",     "tomorrow", "yesterday", "last7Days", "lastMonth",
                                         "nextMonth", "thisWeek", "nextWeek",  "lastWeek",  "thisMonth"};

constexpr std::string_view kIconSets[] = {"3Arrows",    "3ArrowsGray",    "3Flags",     "3TrafficLights1",
                                          "3TrafficLights2", "3Signs",    "3Symbols",   "3Symbols2",
                                          "4Arrows",    "4ArrowsGray",    "4RedToBlack", "4Rating",
                                          "4TrafficLights", "5Arrows",    "5ArrowsGray", "5Rating",
                                          "5Quarters"};

constexpr uint32_t kFirstPeriod = 0x0F, kAboveAverage = 0x19, kBelowAverage = 0x1A, kDuplicates = 0x1B,
                   kEqualAboveAverage = 0x1D, kEqualBelowAverage = 0x1E;

} // namespace

bool conditionFromTemplate(uint32_t code, uint32_t param, ConditionalRule& r)
{
    constexpr ConditionKind kTexts[] = {ConditionKind::ContainsText, ConditionKind::NotContainsText,
                                        ConditionKind::BeginsWith, ConditionKind::EndsWith};
    switch (code) {
    case 0x00: r.kind = ConditionKind::CellIs; return true;
    case 0x01: r.kind = ConditionKind::Expression; return true;
    case 0x02: r.kind = ConditionKind::ColorScale; return true;
    case 0x03: r.kind = ConditionKind::DataBar; return true;
    case 0x04: r.kind = ConditionKind::IconSet; return true;
    case 0x05: r.kind = ConditionKind::Top10; return true;
    case 0x07: r.kind = ConditionKind::Unique; return true;
    case 0x08:
        if (param >= std::size(kTexts))
            return false;
        r.kind = kTexts[param];
        return true;
    case 0x09: r.kind = ConditionKind::Blanks; return true;
    case 0x0A: r.kind = ConditionKind::NoBlanks; return true;
    case 0x0B: r.kind = ConditionKind::Errors; return true;
    case 0x0C: r.kind = ConditionKind::NoErrors; return true;
    case kDuplicates: r.kind = ConditionKind::Duplicates; return true;
    case kAboveAverage:
    case kBelowAverage:
    case kEqualAboveAverage:
    case kEqualBelowAverage:
        if (param > 3)
            return false;
        r.kind = ConditionKind::AboveAverage;
        r.below = code == kBelowAverage || code == kEqualBelowAverage;
        r.orEqual = code == kEqualAboveAverage || code == kEqualBelowAverage;
        r.stdDev = static_cast<int32_t>(param);
        return true;
    default: break;
    }
    if (code >= kFirstPeriod && code < kFirstPeriod + std::size(kPeriods)) {
        r.kind = ConditionKind::TimePeriod;
        r.timePeriod = std::string(kPeriods[code - kFirstPeriod]);
        return true;
    }
    return false;
}

std::optional<ScaleStop::Type> scaleStopCode(uint32_t code)
{
    using T = ScaleStop::Type;
    switch (code) {
    case 1: return T::Number;
    case 2: return T::Min;
    case 3: return T::Max;
    case 4: return T::Percent;
    case 5: return T::Percentile;
    case 7: return T::Formula;
    case 8: return T::AutoMin;
    case 9: return T::AutoMax;
    default: return std::nullopt;
    }
}

std::string_view iconSetName(uint32_t code)
{
    return code < std::size(kIconSets) ? kIconSets[code] : std::string_view{};
}

} // namespace cw::excel
