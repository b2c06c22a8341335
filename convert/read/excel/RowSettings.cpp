#include "convert/read/excel/RowSettings.h"

#include "convert/read/excel/CellFormats.h"

#include <cmath>

namespace cw::excel {

void keepRowSettings(Sheet& sheet, RowInfo row, uint32_t styleCount)
{
    const bool styled = row.hasStyle && row.style != 0;
    const bool differentHeight = row.heightPt >= 0 && std::fabs(row.heightPt - sheet.defaultRowHeightPt) > 1e-9;
    if (!(row.hidden || row.customHeight || styled || differentHeight || row.outlineLevel || row.collapsed))
        return;
    row.customHeight = row.customHeight && row.heightPt >= 0;
    row.hasStyle = styled;
    row.style = styled ? indexOrFirst(row.style, styleCount) : 0;
    sheet.rows.push_back(row);
}

} // namespace cw::excel
