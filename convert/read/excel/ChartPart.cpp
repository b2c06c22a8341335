#include "convert/read/excel/ChartPart.h"

namespace cw::excel {

std::optional<uint32_t> readChartPart(OpcPackage&, const std::string&, Workbook& book, const std::string& where)
{
    book.notes.push_back({"a chart was left out", where});
    return std::nullopt;
}

} // namespace cw::excel
