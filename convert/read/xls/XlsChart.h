// Charts of .xls workbooks: the chart sub-stream an embedded chart or a chart sheet holds, read
// into the same chart model the workbook-package readers fill. Private to read/xls.
#pragma once

#include "convert/model/Workbook.h"
#include "convert/read/xls/CodePage.h"
#include "convert/read/xls/FormulaDecoder.h"
#include "convert/read/xls/RecordReader.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace cw::xls {

// What a chart sub-stream needs from the workbook around it.
struct ChartStreamContext {
    RecordReader& records;  // just past the sub-stream's beginning-of-file record
    FormulaDecoder& decoder;
    int biff = 8;
    const CodePage& codePage;
    const std::array<uint32_t, 64>& palette;
    Workbook& book;
    std::string where; // where notes say the chart was
    // A chart sheet's page setup records (its sub-stream holds them before the chart); unset for
    // an embedded chart, whose own copies of them are the sheet's business.
    std::function<void(const Record&)> pageRecord = {};
    // The code of a number format by its id (IFMT, BRAI), and the look of the font a FONTX names
    // as a text run without text (nothing for a font the workbook does not hold).
    std::function<std::string(uint16_t)> numberFormat = {};
    std::function<std::optional<ChartTextRun>(uint16_t)> font = {};
};

// What a sub-stream gave: the chart's index in Workbook::charts, or nothing when the chart could
// not be read (book.notes says why), and the size the chart declares, in points.
struct ChartStreamResult {
    std::optional<uint32_t> chart;
    double widthPt = 0;
    double heightPt = 0;
};

// Reads the records up to the sub-stream's end-of-file record (the stream stops there even when
// the chart is dropped). A damaged record drops the chart, never the sheet around it; a record
// that runs past the end of the stream throws ReadError as everywhere else.
ChartStreamResult readChartStream(const ChartStreamContext& context);

} // namespace cw::xls
