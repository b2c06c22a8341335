// Chart parts (c:chartSpace), as .xlsx and .xlsb packages hold them.
#pragma once

#include "convert/model/Workbook.h"
#include "convert/read/excel/Colors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cw {
class OpcPackage;
}

namespace cw::excel {

// Reads the chart part into book.charts and gives its index; nothing when the part cannot be read
// (what was left out is said in book.notes, under where).
std::optional<uint32_t> readChartPart(OpcPackage& package, const std::string& part, Workbook& book,
                                      const std::string& where);

// The same for a chart part's text, with the workbook theme's colours (the fuzz target's way in).
std::optional<uint32_t> readChartXml(std::string_view xml, const ThemeColors& theme, Workbook& book,
                                     const std::string& where);

} // namespace cw::excel
