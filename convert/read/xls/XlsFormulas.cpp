#include "convert/read/xls/BookReader.h"

#include "convert/read/base/ReadError.h"

#include <algorithm>

namespace cw::xls {

void BookReader::addFormulaText(Sheet& sheet, uint32_t cell, uint32_t originRow, uint32_t originCol,
                                FormulaKind kind, uint32_t rows, uint32_t cols)
{
    Formula f;
    f.cell = cell;
    f.text = m_book.formulaTexts.add(m_formula);
    f.originRow = originRow;
    f.originCol = static_cast<uint16_t>(originCol);
    f.kind = kind;
    f.rows = rows;
    f.cols = cols;
    sheet.cells[cell].flags |= Cell::kHasFormula;
    sheet.formulas.push_back(f);
}

void BookReader::readFormula(Sheet& sheet, Cursor& c, const Record& record)
{
    const uint32_t row = c.u16();
    const uint32_t col = c.u16();
    uint16_t xf = 0;
    if (m_biff <= 2) {
        const auto attr = c.bytes(3);
        xf = static_cast<uint16_t>(attr[0] & 0x3F);
    } else {
        xf = c.u16();
    }
    const auto value = c.bytes(8);
    const bool special = value[6] == 0xFF && value[7] == 0xFF;
    CellType type = CellType::Number;
    double number = 0;
    if (!special) {
        std::memcpy(&number, value.data(), 8);
    } else {
        switch (value[0]) {
        case 0x00: type = CellType::Text; break;
        case 0x01: type = CellType::Boolean; number = value[2] ? 1 : 0; break;
        case 0x02: type = CellType::Error; break;
        case 0x03: type = CellType::Text; break;
        default: std::memcpy(&number, value.data(), 8); break;
        }
    }
    if (row >= kMaxRows || col >= kMaxColumns)
        return;
    const auto index = static_cast<uint32_t>(sheet.cells.size());
    addCell(sheet, row, col, xf, type, number, 0);
    Cell& cell = sheet.cells.back();
    if (type == CellType::Error)
        cell.error = errorFromBiffCode(value[2]).value_or(ErrorCode::NA);
    else if (type == CellType::Boolean)
        cell.boolean = value[2] != 0;
    else if (type == CellType::Text)
        cell.text = m_book.strings.add(""); // an empty text until its STRING record arrives
    m_stringCell = special && value[0] == 0x00 ? static_cast<int64_t>(index) : -1;
    uint16_t size;
    if (m_biff <= 2) {
        c.skip(1);
        size = c.u8();
    } else {
        c.skip(m_biff >= 5 ? 6 : 2);
        size = c.u16();
    }
    const auto tokens = c.bytes(std::min<size_t>(size, c.remaining()));
    const auto extra = c.rest();
    (void)record;
    uint32_t masterRow = 0, masterCol = 0;
    if (FormulaDecoder::masterCell(tokens, m_biff, masterRow, masterCol)) {
        const uint32_t key = (masterRow << 16) | masterCol;
        if (const Shared* shared = findShared(masterRow, masterCol)) {
            Formula f;
            f.cell = index;
            f.text = shared->text;
            f.originRow = shared->originRow;
            f.originCol = static_cast<uint16_t>(shared->originCol);
            sheet.cells[index].flags |= Cell::kHasFormula;
            sheet.formulas.push_back(f);
        } else if (!m_arrayMasters.count(key)) {
            // Cells of an array formula other than its first carry only their values.
            m_pendingExp.push_back({index, key});
        }
        return;
    }
    if (FormulaDecoder::isTableReference(tokens))
        return; // cells of a data table keep their values
    if (m_decoder->decode(tokens, extra, row, col, m_formula))
        addFormulaText(sheet, index, row, col, FormulaKind::Normal, 1, 1);
}

const BookReader::Shared* BookReader::findShared(uint32_t row, uint32_t col) const
{
    const auto it = m_shared.find((row << 16) | col);
    if (it != m_shared.end())
        return &m_sharedList[it->second];
    // The master cell named by a formula need not be the range's first cell: the latest range
    // that holds it.
    const auto holds = [&](uint32_t i) {
        const CellRange& r = m_sharedList[i].range;
        return row >= r.firstRow && row <= r.lastRow && col >= r.firstCol && col <= r.lastCol;
    };
    int64_t best = -1;
    if (const uint32_t band = row / kSharedBand; band < m_sharedByBand.size()) {
        const auto& list = m_sharedByBand[band];
        for (auto i = list.rbegin(); i != list.rend(); ++i) {
            if (holds(*i)) {
                best = *i;
                break;
            }
        }
    }
    for (auto i = m_sharedTall.rbegin(); i != m_sharedTall.rend() && int64_t(*i) > best; ++i) {
        if (holds(*i)) {
            best = *i;
            break;
        }
    }
    return best >= 0 ? &m_sharedList[static_cast<size_t>(best)] : nullptr;
}

void BookReader::indexShared(uint32_t index)
{
    const CellRange& range = m_sharedList[index].range;
    const uint32_t first = range.firstRow / kSharedBand, last = range.lastRow / kSharedBand;
    if (last - first >= kSharedBands) {
        m_sharedTall.push_back(index);
        return;
    }
    if (m_sharedByBand.size() <= last)
        m_sharedByBand.resize(last + 1);
    for (uint32_t band = first; band <= last; ++band)
        m_sharedByBand[band].push_back(index);
}

void BookReader::readSharedFormula(Sheet& sheet, Cursor& c)
{
    CellRange range;
    range.firstRow = c.u16();
    range.lastRow = c.u16();
    range.firstCol = c.u8();
    range.lastCol = c.u8();
    c.skip(1 + 1);
    const uint16_t size = c.u16();
    const auto tokens = c.bytes(std::min<size_t>(size, c.remaining()));
    const auto extra = c.rest();
    if (range.lastRow < range.firstRow || range.lastCol < range.firstCol)
        return;
    // The shared formula follows the first cell that uses it (its master), which formulas name
    // through their pointer; the text is written for that cell.
    uint32_t originRow = range.firstRow, originCol = range.firstCol;
    for (auto it = m_pendingExp.rbegin(); it != m_pendingExp.rend(); ++it) {
        const uint32_t r = it->key >> 16, col = it->key & 0xFFFF;
        if (r >= range.firstRow && r <= range.lastRow && col >= range.firstCol && col <= range.lastCol) {
            originRow = r;
            originCol = col;
            break;
        }
    }
    if (!m_decoder->decode(tokens, extra, originRow, originCol, m_formula))
        return;
    const uint32_t text = m_book.formulaTexts.add(m_formula);
    const auto index = static_cast<uint32_t>(m_sharedList.size());
    m_sharedList.push_back(Shared{text, originRow, originCol, range});
    indexShared(index);
    m_shared[(originRow << 16) | originCol] = index;
    m_shared.emplace((range.firstRow << 16) | range.firstCol, index);
    for (auto it = m_pendingExp.begin(); it != m_pendingExp.end();) {
        const uint32_t r = it->key >> 16, col = it->key & 0xFFFF;
        const bool inside = r >= range.firstRow && r <= range.lastRow && col >= range.firstCol && col <= range.lastCol;
        if (inside && it->cell < sheet.cells.size()) {
            Formula f;
            f.cell = it->cell;
            f.text = text;
            f.originRow = originRow;
            f.originCol = static_cast<uint16_t>(originCol);
            sheet.cells[it->cell].flags |= Cell::kHasFormula;
            sheet.formulas.push_back(f);
            it = m_pendingExp.erase(it);
        } else {
            ++it;
        }
    }
}

void BookReader::readArrayFormula(Sheet& sheet, Cursor& c)
{
    const uint32_t firstRow = c.u16();
    const uint32_t lastRow = c.u16();
    const uint32_t firstCol = c.u8();
    const uint32_t lastCol = c.u8();
    c.skip(m_biff >= 5 ? 6 : 2);
    const uint16_t size = c.u16();
    const auto tokens = c.bytes(std::min<size_t>(size, c.remaining()));
    const auto extra = c.rest();
    if (lastRow < firstRow || lastCol < firstCol)
        return;
    const uint32_t key = (firstRow << 16) | firstCol;
    m_arrayMasters.insert(key);
    for (auto it = m_pendingExp.begin(); it != m_pendingExp.end();) {
        if (it->key == key && it->cell < sheet.cells.size()) {
            const Cell& cell = sheet.cells[it->cell];
            if (cell.row == firstRow && cell.col == firstCol
                && m_decoder->decode(tokens, extra, firstRow, firstCol, m_formula))
                addFormulaText(sheet, it->cell, firstRow, firstCol, FormulaKind::Array, lastRow - firstRow + 1,
                               lastCol - firstCol + 1);
            it = m_pendingExp.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace cw::xls
