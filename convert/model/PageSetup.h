// How a sheet prints and shows: page setup, headers and footers, print areas and titles, page
// breaks, outline groups, protection and the view.
#pragma once

namespace cw {

struct SheetPage {
};

} // namespace cw
