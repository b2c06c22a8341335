// The workbook's list of sheets as the .xlsx and .xlsb packages keep it: which are worksheets and
// chart sheets, in order, and where a worksheet's part is.
#pragma once

#include "convert/read/excel/DrawingPart.h"
#include "convert/read/excel/PackageParts.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cw::excel {

// Adds the listed worksheets (empty) and chart sheets to the book in the list's order, and calls
// worksheet(listIndex, sheetIndex, part) for each worksheet with a part in the package, right
// after adding it; a worksheet whose part is missing stays empty, as Excel shows it. A chart
// sheet's page setup comes from chartPage. Returns what maps the list (sheets of every kind) to
// the book's sheets, -1 for those the copy does not carry.
std::vector<int32_t> listSheets(const std::vector<SheetEntry>& entries, const Relationships& rels,
                                DrawingSources& drawings,
                                const std::function<void(size_t, uint32_t, const std::string&)>& worksheet,
                                const ChartSheetPageReader& chartPage);

} // namespace cw::excel
