// Decodes the token arrays of .xlsb formulas into the workbook's A1 grammar (see Formula in
// convert/model/Workbook.h). The tokens are those of .xls formulas made wider: rows take 4 bytes,
// columns 2 bytes with the relative flags in their top bits, strings 16-bit characters; the data
// some tokens need (array constants, the column of a shared formula's cell) follows the tokens.
#pragma once

#include "convert/read/biff/FormulaTokens.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cw::xlsb {

class Cursor;

// What formulas refer to outside themselves: sheets, other workbooks, defined names and tables.
// Filled from the workbook part (sheet list, supporting links, the list of sheet ranges, names)
// and the table parts.
struct FormulaLinks {
    using BookKind = biff::BookKind;
    using Book = biff::LinkedBook;
    struct SheetRange { // one entry of the workbook's list that 3-D references index
        uint32_t book = 0;
        int32_t first = 0; // -1: a deleted sheet; -2: the workbook itself
        int32_t last = 0;
    };
    struct Table {
        uint32_t id = 0;
        std::string name;                 // as formulas write it
        std::vector<std::string> columns; // in order
    };
    std::vector<std::string> sheetNames; // every sheet of this workbook, in workbook order
    std::vector<Book> books;
    std::vector<SheetRange> ranges;
    std::vector<std::string> names; // defined names in order (a name token's 1-based index), as written in formulas
    std::vector<Table> tables;
};

class FormulaDecoder {
public:
    explicit FormulaDecoder(const FormulaLinks& links) : m_links(links) {}

    // Decodes the tokens of a formula written for cell (row, col); extra holds the data that follows
    // the tokens. References relative to the cell (shared formulas) are resolved against
    // (row, col). Returns false, with out unspecified, when the tokens are damaged or use something
    // this decoder does not know.
    bool decode(std::span<const uint8_t> tokens, std::span<const uint8_t> extra, uint32_t row, uint32_t col,
                std::string& out);

    // The cell holding a shared or array formula when the tokens only point to it; false otherwise.
    static bool masterCell(std::span<const uint8_t> tokens, std::span<const uint8_t> extra, uint32_t& row,
                           uint32_t& col);

private:
    bool decodeToken(uint8_t base, Cursor& in, Cursor& extra);
    bool decode3d(uint8_t base, Cursor& in);
    bool decodeArray(Cursor& extra, std::string& s);
    bool decodeExternalName(Cursor& in);
    biff::CellRef readCell(Cursor& in, bool offsets) const;
    void readArea(Cursor& in, bool offsets, biff::CellRef& a, biff::CellRef& b) const;
    bool appendSheetPrefix(std::string& s, uint16_t ixti) const;
    bool appendTableReference(std::string& s, uint16_t flags, uint32_t listIndex, uint16_t colFirst,
                              uint16_t colLast) const;

    const FormulaLinks& m_links;
    biff::FormulaStack m_stack; // reused between formulas
    std::string m_scratch;
    uint32_t m_row = 0; // the cell the formula is decoded for
    uint32_t m_col = 0;
};

} // namespace cw::xlsb
