// A chart as the workbook describes it: its type groups, series (with their cell ranges and
// cached values), axes, title and legend. The chart helper fills in the model.
#pragma once

namespace cw {

struct Chart {
};

} // namespace cw
