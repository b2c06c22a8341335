// Decodes the token arrays of .xlsb formulas into the workbook's A1 grammar (see Formula in
// convert/model/Workbook.h). The tokens are those of .xls formulas made wider: rows take 4 bytes,
// columns 2 bytes with the relative flags in their top bits, strings 16-bit characters; the data
// some tokens need (array constants, the column of a shared formula's cell) follows the tokens.
#pragma once

#include "convert/read/biff/TokenDecoder.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cw::xlsb {

class Cursor;

// What formulas refer to outside themselves: sheets, other workbooks, defined names and tables.
// Filled from the workbook part (sheet list, supporting links, the list of sheet ranges, names)
// and the table parts.
struct FormulaLinks : biff::LinkTables {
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
    std::vector<SheetRange> ranges;
    std::vector<Table> tables;
};

// What the token decoder asks of .xlsb.
class XlsbTokens {
public:
    using Cursor = xlsb::Cursor;

    explicit XlsbTokens(const FormulaLinks& links) : m_links(links) {}

    const biff::TokenLayout& layout() const;
    const biff::LinkTables& links() const { return m_links; }
    void string(Cursor& in, std::string& text) const;
    bool extended(Cursor& in, std::string& out) const;
    bool sheetPrefix(Cursor& in, std::string& out) const;
    bool externalName(Cursor& in, std::string& out) const;
    void arraySize(Cursor& extra, uint32_t& rows, uint32_t& cols) const;
    bool arrayValue(Cursor& extra, std::string& out);

private:
    bool appendTableReference(std::string& s, uint16_t flags, uint32_t listIndex, uint16_t colFirst,
                              uint16_t colLast) const;

    const FormulaLinks& m_links;
    std::string m_scratch;
};

class FormulaDecoder : public biff::TokenDecoder<XlsbTokens> {
public:
    explicit FormulaDecoder(const FormulaLinks& links) : TokenDecoder(XlsbTokens(links)) {}

    // The cell holding a shared or array formula when the tokens only point to it; false otherwise.
    static bool masterCell(std::span<const uint8_t> tokens, std::span<const uint8_t> extra, uint32_t& row,
                           uint32_t& col);
};

} // namespace cw::xlsb

namespace cw::biff {
extern template class TokenDecoder<xlsb::XlsbTokens>;
}
