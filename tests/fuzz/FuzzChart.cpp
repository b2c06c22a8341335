// Any bytes as a chart part: the reader keeps a chart or notes why not, and the chart it keeps
// is written as an embedded chart object.
#include "convert/ods/ChartObject.h"
#include "convert/read/excel/ChartPart.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cw::Workbook book;
    book.sheets.emplace_back();
    book.sheets.back().name = "Sheet1";
    const auto index = cw::excel::readChartXml(std::string_view(reinterpret_cast<const char*>(data), size),
                                               cw::ThemeColors(), book, "fuzz");
    if (index)
        (void)cw::chartObjectEntries(book.charts[*index], book, "Object 1");
    return 0;
}
