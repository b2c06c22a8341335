// Chart parts (c:chartSpace), as .xlsx and .xlsb packages hold them.
#pragma once

#include "convert/model/Workbook.h"

#include <cstdint>
#include <optional>
#include <string>

namespace cw {
class OpcPackage;
}

namespace cw::excel {

// Reads the chart part into book.charts and gives its index; nothing when the part cannot be read
// (what was left out is said in book.notes, under where).
std::optional<uint32_t> readChartPart(OpcPackage& package, const std::string& part, Workbook& book,
                                      const std::string& where);

} // namespace cw::excel
