// The shared and array formulas of one sheet of an .xls or .xlsb file. A cell that uses one holds
// only a pointer to a cell of it; the formula itself comes in its own record, after the first cell
// that points to it. The table records the formulas read so far, answers which one covers a
// cell, and keeps the cells whose pointer came before their formula until the formula arrives.
#pragma once

#include "convert/model/CellRange.h"
#include "convert/model/Workbook.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace cw::biff {

// Gives a cell of the sheet a formula: its text (an index into the workbook's formula texts),
// the cell the text is written for, and for an array formula its size.
void addFormula(Sheet& sheet, uint32_t cell, uint32_t text, uint32_t originRow, uint32_t originCol,
                FormulaKind kind = FormulaKind::Normal, uint32_t rows = 1, uint32_t cols = 1);

class SharedFormulas {
public:
    // Forgets everything, for the next sheet.
    void clear();

    // A formula cell whose tokens point to the shared or array formula at (row, col): it takes the
    // shared formula covering that cell when one was read; otherwise it waits for the formula's
    // record, unless it is a later cell of an array formula, which carries only its value.
    void pointer(Sheet& sheet, uint32_t cell, uint32_t row, uint32_t col);

    // The cell a shared formula over range is written for: the latest waiting cell that points
    // inside it (its first cell in the file), else the range's first cell.
    void origin(const CellRange& range, uint32_t& row, uint32_t& col) const;
    // Records a shared formula over range whose text was written for (originRow, originCol), and
    // gives it to the cells waiting inside the range.
    void addShared(Sheet& sheet, const CellRange& range, uint32_t originRow, uint32_t originCol, uint32_t text);

    // Records an array formula over range. The cell waiting at its first cell takes the formula
    // text decode() gives (std::nullopt when it cannot be read); the other cells keep their values.
    template <typename Decode>
    void addArray(Sheet& sheet, const CellRange& range, Decode&& decode)
    {
        const uint64_t key = cellKey(range.firstRow, range.firstCol);
        m_arrayMasters.insert(key);
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it->key != key || it->cell >= sheet.cells.size()) {
                ++it;
                continue;
            }
            const Cell& cell = sheet.cells[it->cell];
            if (cell.row == range.firstRow && cell.col == range.firstCol) {
                if (const std::optional<uint32_t> text = decode())
                    addFormula(sheet, it->cell, *text, range.firstRow, range.firstCol, FormulaKind::Array,
                               range.lastRow - range.firstRow + 1, range.lastCol - range.firstCol + 1);
            }
            it = m_pending.erase(it);
        }
    }

private:
    struct Shared {
        uint32_t text;
        uint32_t originRow;
        uint32_t originCol;
        CellRange range;
    };
    struct Pending {
        uint32_t cell;
        uint64_t key; // the cell it points to
    };

    static uint64_t cellKey(uint32_t row, uint32_t col) { return (uint64_t(row) << 32) | col; }
    static uint32_t keyRow(uint64_t key) { return static_cast<uint32_t>(key >> 32); }
    static uint32_t keyCol(uint64_t key) { return static_cast<uint32_t>(key); }
    const Shared* find(uint32_t row, uint32_t col) const;
    void index(uint32_t shared);

    std::vector<Shared> m_list;
    std::unordered_map<uint64_t, uint32_t> m_byCell; // by origin and first cell: index into m_list
    // The ranges of m_list by the rows they span, in bands of kBand rows, so a cell finds the
    // ranges around it without a walk through all of them; a range taller than kBands bands goes
    // to m_tall instead. Indices ascend in each list.
    static constexpr uint32_t kBand = 16;
    static constexpr uint32_t kBands = 64;
    std::vector<std::vector<uint32_t>> m_byBand;
    std::vector<uint32_t> m_tall;
    std::vector<Pending> m_pending;
    std::unordered_set<uint64_t> m_arrayMasters;
};

} // namespace cw::biff
