// Decodes the token arrays of .xls formulas (BIFF5 and BIFF8) into the workbook's A1 grammar
// (see Formula in convert/model/Workbook.h): the shared token decoder, told the fields of the
// file's BIFF version and how .xls names sheets and external names.
#pragma once

#include "convert/read/biff/FormulaText.h"
#include "convert/read/biff/TokenDecoder.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cw::xls {

class Cursor;

// What formulas refer to outside themselves: sheets, other workbooks, defined names. Filled from
// the workbook globals (BOUNDSHEET, SUPBOOK, EXTERNSHEET, EXTERNNAME, NAME).
struct FormulaLinks : biff::LinkTables {
    struct SheetRef { // one EXTERNSHEET entry
        uint16_t book = 0; // BIFF8: index into books
        uint16_t first = 0;
        uint16_t last = 0;
        // BIFF5: the entry names one sheet of this or another workbook
        bool self = true;
        uint32_t externalIndex = 0;
        std::string sheetName;
    };
    std::vector<SheetRef> refs;
};

// What the token decoder asks of .xls.
class XlsTokens {
public:
    using Cursor = xls::Cursor;

    XlsTokens(const FormulaLinks& links, int biffVersion);

    const biff::TokenLayout& layout() const { return m_layout; }
    const biff::LinkTables& links() const { return m_links; }
    void string(Cursor& in, std::string& text) const;
    bool extended(Cursor&, std::string&) const { return false; } // tNlr is not read
    bool sheetPrefix(Cursor& in, std::string& out) const;
    bool externalName(Cursor& in, std::string& out) const;
    void arraySize(Cursor& extra, uint32_t& rows, uint32_t& cols) const;
    bool arrayValue(Cursor& extra, std::string& out);

private:
    bool sheetPrefix(std::string& s, uint16_t ixti, uint16_t itabFirst, uint16_t itabLast) const;

    const FormulaLinks& m_links;
    int m_biff;
    biff::TokenLayout m_layout;
    std::string m_scratch;
};

class FormulaDecoder : public biff::TokenDecoder<XlsTokens> {
public:
    FormulaDecoder(const FormulaLinks& links, int biffVersion) : TokenDecoder(XlsTokens(links, biffVersion)) {}

    // The master cell of a shared or array formula when the tokens are just a pointer to it (tExp);
    // false otherwise.
    static bool masterCell(std::span<const uint8_t> tokens, int biffVersion, uint32_t& row, uint32_t& col);
    // True when the tokens point to a data table (tTbl).
    static bool isTableReference(std::span<const uint8_t> tokens);
};

using biff::appendSheetName;

} // namespace cw::xls

namespace cw::biff {
extern template class TokenDecoder<xls::XlsTokens>;
}
