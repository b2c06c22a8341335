// What a worksheet reader of the .xlsx and .xlsb packages needs of the workbook around the sheet.
#pragma once

#include "convert/model/Workbook.h"
#include "convert/read/excel/CellFormats.h"
#include "convert/read/excel/Colors.h"
#include "convert/read/excel/ColumnWidths.h"

#include <cstdint>

namespace cw::excel {

struct BookContext {
    Workbook* book = nullptr;
    uint32_t sheetIndex = 0;        // the sheet being read, in book->sheets
    uint32_t sharedStringCount = 0; // how many shared strings the workbook lists
    int digitWidth = 7;             // of the normal style's font, in pixels: column widths count in it
    const ColorResolver* colors = nullptr;
};

// The context for the sheets of book, their column widths measured in the normal style's font.
inline BookContext bookContext(Workbook& book, uint32_t sharedStringCount, const StylesInfo& styles,
                               const ColorResolver& colors)
{
    BookContext context;
    context.book = &book;
    context.sharedStringCount = sharedStringCount;
    context.digitWidth = maximumDigitWidth(styles.defaultFontName, styles.defaultFontSize);
    context.colors = &colors;
    return context;
}

} // namespace cw::excel
