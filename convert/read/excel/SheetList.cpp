#include "convert/read/excel/SheetList.h"

#include "convert/read/package/OpcPackage.h"

namespace cw::excel {

std::vector<int32_t> listSheets(const std::vector<SheetEntry>& entries, const Relationships& rels,
                                DrawingSources& drawings,
                                const std::function<void(size_t, uint32_t, const std::string&)>& worksheet,
                                const ChartSheetPageReader& chartPage)
{
    Workbook& book = drawings.book;
    std::vector<int32_t> sheetIndex(entries.size(), -1);
    for (size_t i = 0; i < entries.size(); ++i) {
        const SheetEntry& entry = entries[i];
        const Relationship* r = entry.relId.empty() ? nullptr : rels.byId(entry.relId);
        if (!addListedSheet(entry.name, entry.visibility, r, book)) {
            if (addChartSheet(entry.name, entry.visibility, r, drawings, chartPage))
                sheetIndex[i] = static_cast<int32_t>(book.sheets.size() - 1);
            continue;
        }
        sheetIndex[i] = static_cast<int32_t>(book.sheets.size() - 1);
        if (r && !r->external && !r->part.empty())
            worksheet(i, static_cast<uint32_t>(sheetIndex[i]), r->part);
    }
    return sheetIndex;
}

} // namespace cw::excel
