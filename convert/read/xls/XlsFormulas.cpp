#include "convert/read/xls/BookReader.h"

#include "convert/read/base/ReadError.h"

#include <algorithm>

namespace cw::xls {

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
        m_sharedFormulas.pointer(sheet, index, masterRow, masterCol);
        return;
    }
    if (FormulaDecoder::isTableReference(tokens))
        return; // cells of a data table keep their values
    if (m_decoder->decode(tokens, extra, row, col, m_formula))
        biff::addFormula(sheet, index, m_book.formulaTexts.add(m_formula), row, col);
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
    uint32_t originRow = 0, originCol = 0;
    m_sharedFormulas.origin(range, originRow, originCol);
    if (!m_decoder->decode(tokens, extra, originRow, originCol, m_formula))
        return;
    m_sharedFormulas.addShared(sheet, range, originRow, originCol, m_book.formulaTexts.add(m_formula));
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
    const CellRange range{firstRow, firstCol, lastRow, lastCol};
    m_sharedFormulas.addArray(sheet, range, [&]() -> std::optional<uint32_t> {
        if (!m_decoder->decode(tokens, extra, firstRow, firstCol, m_formula))
            return std::nullopt;
        return m_book.formulaTexts.add(m_formula);
    });
}

} // namespace cw::xls
