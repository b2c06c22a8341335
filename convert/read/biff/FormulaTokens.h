// What the .xls and .xlsb formula decoders share: the token numbers, and a stack of operand texts
// that decodes the tokens both formats write alike (operators, constants, functions, tAttr). Each
// decoder reads the tokens whose fields differ (references, names, strings, arrays) itself. The
// stack holds the guards that keep a damaged token array from costing more than a formula can.
#pragma once

#include "convert/read/biff/ByteCursor.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cw::biff {

// Token numbers with the class bits (reference, value, array) removed.
enum : uint8_t {
    tExp = 0x01, tTbl = 0x02, tAdd = 0x03, tIsect = 0x0F, tUnion = 0x10, tRange = 0x11, tUplus = 0x12,
    tUminus = 0x13, tPercent = 0x14, tParen = 0x15, tMissArg = 0x16, tStr = 0x17, tNlr = 0x18, tExtended = 0x18,
    tAttr = 0x19, tSheet = 0x1A, tEndSheet = 0x1B, tErr = 0x1C, tBool = 0x1D, tInt = 0x1E, tNum = 0x1F,
    tArray = 0x20, tFunc = 0x21, tFuncVar = 0x22, tName = 0x23, tRef = 0x24, tArea = 0x25, tMemArea = 0x26,
    tMemErr = 0x27, tMemNoMem = 0x28, tMemFunc = 0x29, tRefErr = 0x2A, tAreaErr = 0x2B, tRefN = 0x2C,
    tAreaN = 0x2D, tMemAreaN = 0x2E, tMemNoMemN = 0x2F, tNameX = 0x39, tRef3d = 0x3A, tArea3d = 0x3B,
    tRefErr3d = 0x3C, tAreaErr3d = 0x3D,
};

// A workbook that formulas refer to: this one, an add-in's functions, or another workbook.
enum class BookKind : uint8_t { Self, AddIn, External, Other };
struct LinkedBook {
    BookKind kind = BookKind::Other;
    uint32_t externalIndex = 0;          // n of [n] for an external workbook
    std::vector<std::string> sheetNames; // an external workbook's sheets
    std::vector<std::string> names;      // add-in functions, an external workbook's names
};

// A defined name of a linked book by its 1-based index, as formulas write it: this workbook's own
// names, an add-in's functions, "[n]!Name" for another workbook's; false past the lists.
bool appendLinkedName(std::string& s, const LinkedBook* book, uint32_t index, const std::vector<std::string>& ownNames);

// A cell of a reference with its relative flags.
struct CellRef {
    uint32_t row = 0;
    uint32_t col = 0;
    bool rowRel = false;
    bool colRel = false;
};

// "$A$1", "B$2"...
void appendCell(std::string& out, const CellRef& r);
// An area: whole columns ("A:B") when it spans rows 0 to lastRow, whole rows ("1:2") when it spans
// columns 0 to lastCol; a one-cell area is written as its cell when collapse is set.
void appendArea(std::string& s, const CellRef& a, const CellRef& b, uint32_t lastRow, uint32_t lastCol, bool collapse);

// A token's number without its class bits.
inline uint8_t baseToken(uint8_t ptg)
{
    return ptg >= 0x20 ? static_cast<uint8_t>((ptg & 0x1F) | 0x20) : ptg;
}

// The fields of the shared tokens whose widths differ between format versions.
struct TokenWidths {
    size_t functionIndex = 2; // bytes of a function's number: one up to Excel 3
    bool shortAttr = false;   // Excel 2: tAttr carries one byte of data, CHOOSE a table of bytes
};

class FormulaStack {
public:
    // Excel's formulas hold at most 8192 characters; a text or token array far longer is damage, and
    // refusing it keeps a damaged formula from costing quadratic time.
    static constexpr size_t kMaxTokens = 1u << 16;
    static constexpr size_t kMaxText = 1u << 15;

    enum class Step : uint8_t { Done, NotShared, Damaged };

    // Starts a formula; false when its token array is longer than any formula.
    bool start(std::span<const uint8_t> tokens);
    // A new empty operand on top.
    std::string& push();
    size_t depth() const { return m_depth; }
    // False once the top operand grew past what a formula can hold.
    bool withinLimits() const { return m_depth == 0 || m_stack[m_depth - 1].size() <= kMaxText; }
    // Decodes a token both formats write alike from in (its number already read).
    Step shared(uint8_t base, ByteCursor& in, const TokenWidths& widths);
    // The formula: exactly one operand, within the limits.
    bool finish(std::string& out);

    // Decodes a whole token array into out: the shared tokens here, the others by
    // own(base, in, extra), which returns false for damaged or unknown ones. Cursor is the
    // format's cursor over the tokens and over the data after them.
    template <typename Cursor, typename Own>
    bool decode(std::span<const uint8_t> tokens, std::span<const uint8_t> extraBytes, const TokenWidths& widths,
                std::string& out, Own&& own)
    {
        if (!start(tokens))
            return false;
        Cursor in(tokens);
        Cursor extra(extraBytes);
        try {
            while (!in.atEnd()) {
                if (!withinLimits())
                    return false;
                const uint8_t base = baseToken(in.u8());
                const Step step = shared(base, in, widths);
                if (step == Step::Damaged || (step == Step::NotShared && !own(base, in, extra)))
                    return false;
            }
        } catch (const ShortRead&) {
            return false;
        }
        return finish(out);
    }

private:
    bool binary(uint8_t base);
    bool function(uint8_t base, ByteCursor& in, const TokenWidths& widths);
    bool attribute(ByteCursor& in, const TokenWidths& widths);
    void wrapTop(std::string_view before, std::string_view after);

    std::vector<std::string> m_stack; // reused between formulas
    size_t m_depth = 0;
    std::string m_scratch;
};

// An array constant ("{1,2;3,4}") of rows by cols values, each written by value(s), which returns
// false for one it cannot read; false then, or when the text grows past what a formula holds.
template <typename Value>
bool appendArrayConstant(std::string& s, uint32_t rows, uint32_t cols, Value&& value)
{
    s += '{';
    for (uint32_t r = 0; r < rows; ++r) {
        if (r > 0)
            s += ';';
        for (uint32_t c = 0; c < cols; ++c) {
            if (s.size() > FormulaStack::kMaxText)
                return false;
            if (c > 0)
                s += ',';
            if (!value(s))
                return false;
        }
    }
    s += '}';
    return true;
}

} // namespace cw::biff
