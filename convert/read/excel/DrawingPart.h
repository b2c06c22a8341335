// Drawing parts (xdr:wsDr), as .xlsx and .xlsb packages hold them: the pictures, shapes, groups
// and chart frames over a sheet, with the media they show.
#pragma once

#include "convert/model/Workbook.h"
#include "convert/read/excel/Colors.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace cw {
class OpcPackage;
class Relationships;
struct Relationship;
}

namespace cw::excel {

// What the drawings of one workbook share while it is read: the package, the theme that scheme
// colours name, and the pictures already read (a picture two drawings show is kept once).
struct DrawingSources {
    OpcPackage& package;
    Workbook& book;
    ThemeColors theme;
    std::unordered_map<std::string, uint32_t> mediaByPart;
};

// Reads a drawing part into the sheet's drawings (book.sheets[sheetIndex]). A damaged part, a
// picture or chart that cannot be read, or an object past the limits is left out with a note;
// the rest of the drawing is kept.
void readDrawingPart(DrawingSources& sources, const std::string& part, uint32_t sheetIndex);

// The drawing a worksheet's relationships name, if any.
void readSheetDrawing(DrawingSources& sources, const Relationships& sheetRels, uint32_t sheetIndex);

// Adds a sheet of the workbook's list to book when its relationship names a chart sheet: a sheet
// without cells holding its chart, and the page setup readPage reads from the chart sheet's part
// (a part that cannot be read costs the page setup, with a note). False for other kinds.
using ChartSheetPageReader = std::function<void(const std::string& part, Sheet& sheet)>;
bool addChartSheet(const std::string& name, SheetVisibility visibility, const Relationship* relationship,
                   DrawingSources& sources, const ChartSheetPageReader& readPage = {});

} // namespace cw::excel
