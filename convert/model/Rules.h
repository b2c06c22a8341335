// Rules that act on a sheet's cells: conditional formats, data validation and the autofilter.
#pragma once

namespace cw {

struct SheetRules {
};

} // namespace cw
