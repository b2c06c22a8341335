#include "convert/read/biff/SharedFormulas.h"

namespace cw::biff {

namespace {

bool holds(const CellRange& r, uint32_t row, uint32_t col)
{
    return row >= r.firstRow && row <= r.lastRow && col >= r.firstCol && col <= r.lastCol;
}

} // namespace

void addFormula(Sheet& sheet, uint32_t cell, uint32_t text, uint32_t originRow, uint32_t originCol, FormulaKind kind,
                uint32_t rows, uint32_t cols)
{
    Formula f;
    f.cell = cell;
    f.text = text;
    f.originRow = originRow;
    f.originCol = static_cast<uint16_t>(originCol);
    f.kind = kind;
    f.rows = rows;
    f.cols = cols;
    sheet.cells[cell].flags |= Cell::kHasFormula;
    sheet.formulas.push_back(f);
}

void SharedFormulas::clear()
{
    m_list.clear();
    m_byCell.clear();
    m_byBand.clear();
    m_tall.clear();
    m_pending.clear();
    m_arrayMasters.clear();
}

void SharedFormulas::pointer(Sheet& sheet, uint32_t cell, uint32_t row, uint32_t col)
{
    const uint64_t key = cellKey(row, col);
    if (const Shared* shared = find(row, col))
        addFormula(sheet, cell, shared->text, shared->originRow, shared->originCol);
    else if (!m_arrayMasters.count(key))
        m_pending.push_back({cell, key});
}

const SharedFormulas::Shared* SharedFormulas::find(uint32_t row, uint32_t col) const
{
    if (const auto it = m_byCell.find(cellKey(row, col)); it != m_byCell.end())
        return &m_list[it->second];
    // The cell named by a pointer need not be the range's first cell: the latest range that holds it.
    int64_t best = -1;
    if (const uint32_t band = row / kBand; band < m_byBand.size()) {
        const auto& list = m_byBand[band];
        for (auto i = list.rbegin(); i != list.rend(); ++i) {
            if (holds(m_list[*i].range, row, col)) {
                best = *i;
                break;
            }
        }
    }
    for (auto i = m_tall.rbegin(); i != m_tall.rend() && int64_t(*i) > best; ++i) {
        if (holds(m_list[*i].range, row, col)) {
            best = *i;
            break;
        }
    }
    return best >= 0 ? &m_list[static_cast<size_t>(best)] : nullptr;
}

void SharedFormulas::index(uint32_t shared)
{
    const CellRange& range = m_list[shared].range;
    const uint32_t first = range.firstRow / kBand, last = range.lastRow / kBand;
    if (last - first >= kBands) {
        m_tall.push_back(shared);
        return;
    }
    if (m_byBand.size() <= last)
        m_byBand.resize(last + 1);
    for (uint32_t band = first; band <= last; ++band)
        m_byBand[band].push_back(shared);
}

void SharedFormulas::origin(const CellRange& range, uint32_t& row, uint32_t& col) const
{
    row = range.firstRow;
    col = range.firstCol;
    for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it) {
        if (holds(range, keyRow(it->key), keyCol(it->key))) {
            row = keyRow(it->key);
            col = keyCol(it->key);
            return;
        }
    }
}

void SharedFormulas::addShared(Sheet& sheet, const CellRange& range, uint32_t originRow, uint32_t originCol,
                               uint32_t text)
{
    const auto shared = static_cast<uint32_t>(m_list.size());
    m_list.push_back(Shared{text, originRow, originCol, range});
    index(shared);
    m_byCell[cellKey(originRow, originCol)] = shared;
    m_byCell.emplace(cellKey(range.firstRow, range.firstCol), shared);
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (holds(range, keyRow(it->key), keyCol(it->key)) && it->cell < sheet.cells.size()) {
            addFormula(sheet, it->cell, text, originRow, originCol);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace cw::biff
