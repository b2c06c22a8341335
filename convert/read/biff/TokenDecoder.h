// The one decoder of formula token arrays for .xls (BIFF5, BIFF8) and .xlsb. Both formats write
// the same tokens with fields of different widths, so the decoder walks the tokens once with one
// set of guards and reads the fields through a TokenLayout; what a token means beyond its fields
// (the sheets of a 3-D reference, external names, strings, array values, tables) is asked of a
// small format class given as the template argument:
//
//   struct Format {
//       using Cursor = ...;                                      // the format's record cursor
//       const TokenLayout& layout() const;
//       const LinkTables& links() const;
//       void string(Cursor& in, std::string& text);              // a string constant's text
//       bool extended(Cursor& in, std::string& out);             // tExtended (tNlr in .xls)
//       bool sheetPrefix(Cursor& in, std::string& out);          // the head of a 3-D reference
//       bool externalName(Cursor& in, std::string& out);         // tNameX
//       void arraySize(Cursor& extra, uint32_t& rows, uint32_t& cols);
//       bool arrayValue(Cursor& extra, std::string& out);        // one value of an array constant
//   };
//
// The format's calls are resolved at compile time: no virtual call per token.
#pragma once

#include "convert/read/biff/FormulaText.h"
#include "convert/read/biff/FormulaTokens.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cw::biff {

// What formulas refer to outside themselves, alike in both formats: this workbook's sheets, the
// linked workbooks, the defined names. Each format adds its own list of sheet ranges.
struct LinkTables {
    using BookKind = biff::BookKind;
    using Book = biff::LinkedBook;
    std::vector<std::string> sheetNames; // every sheet of this workbook, in workbook order
    std::vector<Book> books;
    std::vector<std::string> names; // defined names in order (a name token's 1-based index), as written in formulas
};

// The widths and positions of the token fields that differ between formats.
struct TokenLayout {
    TokenWidths widths;
    // A cell reference: the row field, then the column field. The relative flags are the top two
    // bits (row, column) of the column field, or of the row field when flagsInRow is set.
    uint8_t rowBytes = 2;
    uint8_t colBytes = 2;
    bool flagsInRow = false;
    uint32_t colMask = 0x3FFF;
    // In references relative to the formula's cell, the signed width of a row and a column offset.
    uint8_t rowOffsetBits = 16;
    uint8_t colOffsetBits = 8;
    uint32_t lastRow = 0xFFFF;
    uint32_t lastCol = 0xFF;
    bool collapseArea = true; // a one-cell area is written as its cell
    uint8_t nameIndexBytes = 2; // 0: the format has no name tokens
    uint8_t nameSkip = 2;       // bytes after a name's index
    uint8_t arraySkip = 7;      // bytes of tArray after its number
    uint8_t memAreaCountBytes = 2;
    uint8_t memAreaEntryBytes = 8; // one area of tMemArea's data after the tokens
    bool relativeMemTokens = true; // tMemAreaN and tMemNoMemN are read
    uint8_t minArrayValueBytes = 1;
    std::array<uint8_t, 4> errorReferenceBytes{4, 8, 6, 10}; // tRefErr, tAreaErr, tRefErr3d, tAreaErr3d
};

// Reads a cell reference's fields; a reference relative to the formula's cell (row, col) holds
// offsets when offsets is set.
inline CellRef readCellRef(ByteCursor& in, const TokenLayout& l, bool offsets, uint32_t row, uint32_t col);
// An area's fields: both rows, then both columns.
inline void readAreaRef(ByteCursor& in, const TokenLayout& l, bool offsets, uint32_t row, uint32_t col, CellRef& a,
                        CellRef& b);

template <typename Format>
class TokenDecoder {
public:
    using Cursor = typename Format::Cursor;

    explicit TokenDecoder(Format format) : m_format(std::move(format)) {}

    // Decodes the tokens of a formula written for cell (row, col); extra holds the data that follows
    // the tokens (array constants, the areas of tMemArea). References relative to the cell (shared
    // formulas) are resolved against (row, col). Returns false, with out unspecified, when the
    // tokens are damaged or use something this decoder does not know.
    bool decode(std::span<const uint8_t> tokens, std::span<const uint8_t> extra, uint32_t row, uint32_t col,
                std::string& out);

    const Format& format() const { return m_format; }

private:
    bool token(uint8_t base, Cursor& in, Cursor& extra);
    bool reference3d(uint8_t base, Cursor& in);
    bool arrayConstant(Cursor& extra);

    Format m_format;
    FormulaStack m_stack; // reused between formulas
    std::string m_scratch;
    uint32_t m_row = 0; // the cell the formula is decoded for
    uint32_t m_col = 0;
};

namespace detail {

inline uint32_t fieldOfWidth(ByteCursor& in, uint8_t bytes)
{
    return bytes == 1 ? in.u8() : bytes == 2 ? in.u16() : in.u32();
}

// The low bits of a field as a signed number, widened.
inline uint32_t signExtend(uint32_t field, uint8_t bits)
{
    const int shift = 32 - bits;
    return static_cast<uint32_t>(static_cast<int32_t>(field << shift) >> shift);
}

inline CellRef makeCellRef(const TokenLayout& l, uint32_t rowField, uint32_t colField, bool offsets, uint32_t row,
                           uint32_t col)
{
    const uint32_t flags = l.flagsInRow ? rowField : colField;
    CellRef r{rowField & l.lastRow, colField & l.colMask, (flags & 0x8000) != 0, (flags & 0x4000) != 0};
    if (offsets) {
        if (r.rowRel)
            r.row = (row + signExtend(rowField, l.rowOffsetBits)) & l.lastRow;
        if (r.colRel)
            r.col = (col + signExtend(colField, l.colOffsetBits)) & l.lastCol;
    }
    return r;
}

} // namespace detail

inline CellRef readCellRef(ByteCursor& in, const TokenLayout& l, bool offsets, uint32_t row, uint32_t col)
{
    const uint32_t rw = detail::fieldOfWidth(in, l.rowBytes);
    const uint32_t c = detail::fieldOfWidth(in, l.colBytes);
    return detail::makeCellRef(l, rw, c, offsets, row, col);
}

inline void readAreaRef(ByteCursor& in, const TokenLayout& l, bool offsets, uint32_t row, uint32_t col, CellRef& a,
                        CellRef& b)
{
    const uint32_t r1 = detail::fieldOfWidth(in, l.rowBytes);
    const uint32_t r2 = detail::fieldOfWidth(in, l.rowBytes);
    const uint32_t c1 = detail::fieldOfWidth(in, l.colBytes);
    const uint32_t c2 = detail::fieldOfWidth(in, l.colBytes);
    a = detail::makeCellRef(l, r1, c1, offsets, row, col);
    b = detail::makeCellRef(l, r2, c2, offsets, row, col);
}

template <typename Format>
bool TokenDecoder<Format>::decode(std::span<const uint8_t> tokens, std::span<const uint8_t> extra, uint32_t row,
                                  uint32_t col, std::string& out)
{
    m_row = row;
    m_col = col;
    return m_stack.template decode<Cursor>(tokens, extra, m_format.layout().widths, out,
                                           [this](uint8_t base, Cursor& in, Cursor& ex) { return token(base, in, ex); });
}

template <typename Format>
bool TokenDecoder<Format>::token(uint8_t base, Cursor& in, Cursor& extra)
{
    const TokenLayout& l = m_format.layout();
    switch (base) {
    case tStr:
        m_scratch.clear();
        m_format.string(in, m_scratch);
        appendStringLiteral(m_stack.push(), m_scratch);
        return true;
    case tExtended: return m_format.extended(in, m_stack.push());
    case tArray:
        in.skip(l.arraySkip);
        return arrayConstant(extra);
    case tName: {
        if (l.nameIndexBytes == 0)
            return false;
        const uint32_t index = detail::fieldOfWidth(in, l.nameIndexBytes);
        in.skip(l.nameSkip);
        const auto& names = m_format.links().names;
        if (index == 0 || index > names.size())
            return false;
        m_stack.push() += names[index - 1];
        return true;
    }
    case tNameX: return m_format.externalName(in, m_stack.push());
    case tRef:
    case tRefN: appendCell(m_stack.push(), readCellRef(in, l, base == tRefN, m_row, m_col)); return true;
    case tArea:
    case tAreaN: {
        CellRef a, b;
        readAreaRef(in, l, base == tAreaN, m_row, m_col, a, b);
        appendArea(m_stack.push(), a, b, l.lastRow, l.lastCol, l.collapseArea);
        return true;
    }
    case tMemArea: {
        in.skip(4);
        in.skip(2); // the size of the tokens that follow and compute the area
        const uint32_t count = detail::fieldOfWidth(extra, l.memAreaCountBytes);
        if (count > extra.remaining() / l.memAreaEntryBytes)
            return false;
        extra.skip(static_cast<size_t>(count) * l.memAreaEntryBytes);
        return true;
    }
    case tMemErr:
    case tMemNoMem: in.skip(6); return true;
    case tMemFunc: in.skip(2); return true;
    case tMemAreaN:
    case tMemNoMemN:
        if (!l.relativeMemTokens)
            return false;
        in.skip(2);
        return true;
    case tRefErr:
    case tAreaErr:
    case tRefErr3d:
    case tAreaErr3d: {
        const size_t which = base == tRefErr ? 0 : base == tAreaErr ? 1 : base == tRefErr3d ? 2 : 3;
        in.skip(l.errorReferenceBytes[which]);
        m_stack.push() += "#REF!";
        return true;
    }
    case tRef3d:
    case tArea3d: return reference3d(base, in);
    default:
        // tExp and tTbl point to shared formulas and tables, which the caller resolves; tSheet and
        // tEndSheet are not read.
        return false;
    }
}

template <typename Format>
bool TokenDecoder<Format>::reference3d(uint8_t base, Cursor& in)
{
    const TokenLayout& l = m_format.layout();
    std::string& s = m_stack.push();
    const bool ok = m_format.sheetPrefix(in, s);
    if (base == tRef3d) {
        const CellRef r = readCellRef(in, l, false, m_row, m_col);
        if (ok)
            appendCell(s, r);
    } else {
        CellRef a, b;
        readAreaRef(in, l, false, m_row, m_col, a, b);
        if (ok)
            appendArea(s, a, b, l.lastRow, l.lastCol, l.collapseArea);
    }
    if (!ok) {
        s.clear();
        s += "#REF!"; // a deleted sheet, or one the links do not know
    }
    return true;
}

template <typename Format>
bool TokenDecoder<Format>::arrayConstant(Cursor& extra)
{
    uint32_t rows = 0, cols = 0;
    m_format.arraySize(extra, rows, cols);
    // Never trust the counts beyond the bytes their values need.
    if (rows == 0 || cols == 0
        || static_cast<uint64_t>(rows) * cols > extra.remaining() / m_format.layout().minArrayValueBytes)
        return false;
    return appendArrayConstant(m_stack.push(), rows, cols, [&](std::string& v) { return m_format.arrayValue(extra, v); });
}

} // namespace cw::biff
