// Decodes the token arrays of .xls formulas (BIFF5 and BIFF8) into the workbook's A1 grammar
// (see Formula in convert/model/Workbook.h).
#pragma once

#include "convert/read/biff/FormulaText.h"
#include "convert/read/biff/FormulaTokens.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cw::xls {

class Cursor;

// What formulas refer to outside themselves: sheets, other workbooks, defined names. Filled from
// the workbook globals (BOUNDSHEET, SUPBOOK, EXTERNSHEET, EXTERNNAME, NAME).
struct FormulaLinks {
    using BookKind = biff::BookKind;
    using Book = biff::LinkedBook;
    struct SheetRef { // one EXTERNSHEET entry
        uint16_t book = 0; // BIFF8: index into books
        uint16_t first = 0;
        uint16_t last = 0;
        // BIFF5: the entry names one sheet of this or another workbook
        bool self = true;
        uint32_t externalIndex = 0;
        std::string sheetName;
    };
    std::vector<std::string> sheetNames; // every sheet of this workbook (BOUNDSHEET order)
    std::vector<Book> books;
    std::vector<SheetRef> refs;
    std::vector<std::string> names;      // NAME records in order (tName's 1-based index), as written in formulas
};

class FormulaDecoder {
public:
    FormulaDecoder(const FormulaLinks& links, int biffVersion) : m_links(links), m_biff(biffVersion) {}

    // Decodes the tokens of a formula in cell (row, col); extra holds the data that follows the
    // tokens (array constants). Relative-offset references (shared formulas) are resolved
    // against (row, col). Returns false, with out unspecified, when the tokens are damaged or use
    // something this decoder does not know.
    bool decode(std::span<const uint8_t> tokens, std::span<const uint8_t> extra, uint32_t row, uint32_t col,
                std::string& out);

    // The master cell of a shared or array formula when the tokens are just a pointer to it (tExp);
    // false otherwise.
    static bool masterCell(std::span<const uint8_t> tokens, int biffVersion, uint32_t& row, uint32_t& col);
    // True when the tokens point to a data table (tTbl).
    static bool isTableReference(std::span<const uint8_t> tokens);

private:
    bool decodeToken(uint8_t base, Cursor& in, Cursor& extra);
    bool decode3d(uint8_t base, Cursor& in);
    bool decodeArray(Cursor& extra, std::string& s);
    bool decodeExternalName(Cursor& in);
    size_t errorReferenceSize(uint8_t base) const;
    uint32_t lastRow() const { return m_biff >= 8 ? 0xFFFF : 0x3FFF; }
    static void readByteString(Cursor& c, std::string& s);
    biff::CellRef readCell(Cursor& in, bool offsets) const;
    void readArea(Cursor& in, bool offsets, biff::CellRef& a, biff::CellRef& b) const;
    void offsetBiff8(biff::CellRef& r, uint32_t rowField, uint16_t colField) const;
    void offsetBiff5(biff::CellRef& r, uint16_t rowField, uint8_t colField) const;
    bool appendSheetPrefix(std::string& s, uint16_t ixti, uint16_t itabFirst, uint16_t itabLast) const;

    const FormulaLinks& m_links;
    int m_biff;
    biff::FormulaStack m_stack; // reused between formulas
    std::string m_scratch;
    uint32_t m_row = 0; // the cell the formula is decoded for
    uint32_t m_col = 0;
};

using biff::appendSheetName;

} // namespace cw::xls
