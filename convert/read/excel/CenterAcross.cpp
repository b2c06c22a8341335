#include "convert/read/excel/CenterAcross.h"

#include <algorithm>

namespace cw::excel {

namespace {

bool centeredAcross(const Cell& cell, const Styles& styles)
{
    return cell.style < styles.cellStyles.size() && styles.cellStyles[cell.style].hAlign == HAlign::CenterContinuous;
}

bool overlaps(const CellRange& a, const CellRange& b)
{
    return a.firstRow <= b.lastRow && b.firstRow <= a.lastRow && a.firstCol <= b.lastCol && b.firstCol <= a.lastCol;
}

} // namespace

void mergeCenteredAcross(Sheet& sheet, const Styles& styles)
{
    const auto& cells = sheet.cells;
    const size_t existing = sheet.merges.size();
    const size_t n = cells.size();
    for (size_t i = 0; i < n; ++i) {
        const Cell& first = cells[i];
        if (first.type == CellType::Empty || !centeredAcross(first, styles))
            continue;
        size_t j = i + 1;
        while (j < n && cells[j].row == first.row && cells[j].col == cells[j - 1].col + 1u
               && cells[j].type == CellType::Empty && !cells[j].hasFormula() && centeredAcross(cells[j], styles))
            ++j;
        if (j == i + 1)
            continue;
        const CellRange run{first.row, first.col, first.row, cells[j - 1].col};
        const auto end = sheet.merges.begin() + static_cast<std::ptrdiff_t>(existing);
        if (std::none_of(sheet.merges.begin(), end, [&](const CellRange& m) { return overlaps(m, run); }))
            sheet.merges.push_back(run);
        i = j - 1;
    }
}

} // namespace cw::excel
