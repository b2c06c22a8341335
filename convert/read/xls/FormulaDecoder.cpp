#include "convert/read/xls/FormulaDecoder.h"

#include "convert/model/Workbook.h"
#include "convert/read/base/Utf8.h"
#include "convert/read/biff/FormulaText.h"
#include "convert/read/biff/FunctionTable.h"
#include "convert/read/xls/RecordReader.h"

#include <charconv>
#include <cmath>

namespace cw::xls {

using biff::appendFormulaNumber;
using biff::appendQuoted;
using biff::appendStringLiteral;
using biff::sheetNeedsQuotes;

namespace {

// Token numbers with the class bits (reference, value, array) removed.
enum : uint8_t {
    tExp = 0x01, tTbl = 0x02, tAdd = 0x03, tIsect = 0x0F, tUnion = 0x10, tRange = 0x11,
    tUplus = 0x12, tUminus = 0x13, tPercent = 0x14, tParen = 0x15, tMissArg = 0x16, tStr = 0x17,
    tNlr = 0x18, tAttr = 0x19, tSheet = 0x1A, tEndSheet = 0x1B, tErr = 0x1C, tBool = 0x1D, tInt = 0x1E,
    tNum = 0x1F, tArray = 0x20, tFunc = 0x21, tFuncVar = 0x22, tName = 0x23, tRef = 0x24, tArea = 0x25,
    tMemArea = 0x26, tMemErr = 0x27, tMemNoMem = 0x28, tMemFunc = 0x29, tRefErr = 0x2A, tAreaErr = 0x2B,
    tRefN = 0x2C, tAreaN = 0x2D, tMemAreaN = 0x2E, tMemNoMemN = 0x2F, tNameX = 0x39, tRef3d = 0x3A,
    tArea3d = 0x3B, tRefErr3d = 0x3C, tAreaErr3d = 0x3D,
};

constexpr const char* kBinaryOps[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>", " ", ",", ":"};

void appendCell(std::string& out, uint32_t row, uint32_t col, bool rowRel, bool colRel)
{
    if (!colRel)
        out += '$';
    out += columnName(col);
    if (!rowRel)
        out += '$';
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof(buf), row + 1);
    out.append(buf, res.ptr);
}

struct CellRef {
    uint32_t row = 0;
    uint32_t col = 0;
    bool rowRel = false;
    bool colRel = false;
};

} // namespace

bool FormulaDecoder::masterCell(std::span<const uint8_t> tokens, int biffVersion, uint32_t& row, uint32_t& col)
{
    if (tokens.size() < 5 || tokens[0] != tExp)
        return false;
    row = static_cast<uint32_t>(tokens[1] | (tokens[2] << 8));
    col = biffVersion >= 5 ? static_cast<uint32_t>(tokens[3] | (tokens[4] << 8)) : tokens[3];
    return true;
}

bool FormulaDecoder::isTableReference(std::span<const uint8_t> tokens)
{
    return !tokens.empty() && tokens[0] == tTbl;
}

bool FormulaDecoder::decode(std::span<const uint8_t> tokens, std::span<const uint8_t> extraBytes, uint32_t row,
                            uint32_t col, std::string& out)
{
    const bool biff8 = m_biff >= 8;
    const uint32_t rowMask = biff8 ? 0xFFFF : 0x3FFF;
    const uint32_t lastRow = rowMask;
    const uint32_t lastCol = 0xFF;
    size_t depth = 0;
    auto push = [&]() -> std::string& {
        if (depth == m_stack.size())
            m_stack.emplace_back();
        std::string& s = m_stack[depth++];
        s.clear();
        return s;
    };
    Cursor in(tokens);
    Cursor extra(extraBytes);

    try {
        // A cell reference, absolute or (for relative-offset tokens) resolved against the cell.
        auto readCell = [&](bool offsets) {
            CellRef r;
            if (biff8) {
                const uint32_t rw = in.u16();
                const uint16_t c = in.u16();
                r.rowRel = (c & 0x8000) != 0;
                r.colRel = (c & 0x4000) != 0;
                r.row = rw;
                r.col = c & 0x3FFF;
                if (offsets) {
                    if (r.rowRel)
                        r.row = (row + static_cast<uint32_t>(static_cast<int16_t>(rw))) & 0xFFFF;
                    if (r.colRel)
                        r.col = (col + static_cast<uint32_t>(static_cast<int8_t>(c & 0xFF))) & 0xFF;
                }
            } else {
                const uint16_t rw = in.u16();
                const uint8_t c = in.u8();
                r.rowRel = (rw & 0x8000) != 0;
                r.colRel = (rw & 0x4000) != 0;
                r.row = rw & 0x3FFF;
                r.col = c;
                if (offsets) {
                    if (r.rowRel) {
                        const int32_t off = static_cast<int16_t>(static_cast<uint16_t>(rw << 2)) >> 2;
                        r.row = (row + static_cast<uint32_t>(off)) & 0x3FFF;
                    }
                    if (r.colRel)
                        r.col = (col + static_cast<uint32_t>(static_cast<int8_t>(c))) & 0xFF;
                }
            }
            return r;
        };
        auto readArea = [&](bool offsets, CellRef& a, CellRef& b) {
            if (biff8) {
                const uint32_t r1 = in.u16(), r2 = in.u16();
                const uint16_t c1 = in.u16(), c2 = in.u16();
                a = {r1, static_cast<uint32_t>(c1 & 0x3FFF), (c1 & 0x8000) != 0, (c1 & 0x4000) != 0};
                b = {r2, static_cast<uint32_t>(c2 & 0x3FFF), (c2 & 0x8000) != 0, (c2 & 0x4000) != 0};
                if (offsets) {
                    for (auto [ref, c] : {std::pair<CellRef*, uint16_t>{&a, c1}, {&b, c2}}) {
                        if (ref->rowRel)
                            ref->row = (row + static_cast<uint32_t>(static_cast<int16_t>(ref->row))) & 0xFFFF;
                        if (ref->colRel)
                            ref->col = (col + static_cast<uint32_t>(static_cast<int8_t>(c & 0xFF))) & 0xFF;
                    }
                }
            } else {
                const uint16_t r1 = in.u16(), r2 = in.u16();
                const uint8_t c1 = in.u8(), c2 = in.u8();
                a = {static_cast<uint32_t>(r1 & 0x3FFF), c1, (r1 & 0x8000) != 0, (r1 & 0x4000) != 0};
                b = {static_cast<uint32_t>(r2 & 0x3FFF), c2, (r2 & 0x8000) != 0, (r2 & 0x4000) != 0};
                if (offsets) {
                    for (auto [ref, rw, c] : {std::tuple<CellRef*, uint16_t, uint8_t>{&a, r1, c1}, {&b, r2, c2}}) {
                        if (ref->rowRel) {
                            const int32_t off = static_cast<int16_t>(static_cast<uint16_t>(rw << 2)) >> 2;
                            ref->row = (row + static_cast<uint32_t>(off)) & 0x3FFF;
                        }
                        if (ref->colRel)
                            ref->col = (col + static_cast<uint32_t>(static_cast<int8_t>(c))) & 0xFF;
                    }
                }
            }
        };
        auto appendArea = [&](std::string& s, const CellRef& a, const CellRef& b) {
            if (a.row == 0 && b.row == lastRow && !a.rowRel && !b.rowRel) {
                // Whole columns.
                if (!a.colRel)
                    s += '$';
                s += columnName(a.col);
                s += ':';
                if (!b.colRel)
                    s += '$';
                s += columnName(b.col);
            } else if (a.col == 0 && b.col == lastCol && !a.colRel && !b.colRel) {
                // Whole rows.
                if (!a.rowRel)
                    s += '$';
                s += std::to_string(a.row + 1);
                s += ':';
                if (!b.rowRel)
                    s += '$';
                s += std::to_string(b.row + 1);
            } else {
                appendCell(s, a.row, a.col, a.rowRel, a.colRel);
                if (a.row != b.row || a.col != b.col || a.rowRel != b.rowRel || a.colRel != b.colRel) {
                    s += ':';
                    appendCell(s, b.row, b.col, b.rowRel, b.colRel);
                }
            }
        };
        // The sheet prefix of a 3-D reference ("Sheet1!", "'A b:C d'!", "[1]Data!"), or false
        // for a reference to a deleted sheet.
        auto appendSheetPrefix = [&](std::string& s, uint16_t ixti, uint16_t itabFirst, uint16_t itabLast) -> bool {
            std::string_view first, last;
            std::string external;
            bool hasExternal = false;
            if (biff8) {
                if (ixti >= m_links.refs.size())
                    return false;
                const auto& ref = m_links.refs[ixti];
                if (ref.book >= m_links.books.size())
                    return false;
                const auto& book = m_links.books[ref.book];
                if (book.kind == FormulaLinks::BookKind::Self) {
                    if (ref.first >= m_links.sheetNames.size() || ref.last >= m_links.sheetNames.size())
                        return false;
                    first = m_links.sheetNames[ref.first];
                    last = m_links.sheetNames[ref.last];
                } else if (book.kind == FormulaLinks::BookKind::External) {
                    hasExternal = true;
                    external = "[" + std::to_string(book.externalIndex) + "]";
                    if (ref.first < book.sheetNames.size())
                        first = book.sheetNames[ref.first];
                    if (ref.last < book.sheetNames.size())
                        last = book.sheetNames[ref.last];
                    if (first.empty())
                        return false;
                } else {
                    return false;
                }
            } else {
                const auto ixals = static_cast<int16_t>(ixti);
                const FormulaLinks::SheetRef* ref = nullptr;
                if (ixals < 0 && static_cast<size_t>(-ixals - 1) < m_links.refs.size())
                    ref = &m_links.refs[static_cast<size_t>(-ixals - 1)];
                if (ref && !ref->self) {
                    hasExternal = true;
                    external = "[" + std::to_string(ref->externalIndex) + "]";
                    first = last = ref->sheetName;
                    if (first.empty())
                        return false;
                } else {
                    if (itabFirst >= m_links.sheetNames.size() || itabLast >= m_links.sheetNames.size())
                        return false;
                    first = m_links.sheetNames[itabFirst];
                    last = m_links.sheetNames[itabLast];
                }
            }
            std::string plain = external;
            plain += first;
            if (last != first) {
                plain += ':';
                plain += last;
            }
            const bool quote = sheetNeedsQuotes(first) || (last != first && sheetNeedsQuotes(last));
            if (quote)
                appendQuoted(s, plain);
            else
                s += plain;
            (void)hasExternal;
            s += '!';
            return true;
        };
        auto readConstantString = [&](Cursor& c, std::string& s) {
            if (biff8)
                c.unicodeString(s, false);
            else {
                const auto b = c.bytes(c.u8());
                for (uint8_t ch : b)
                    appendUtf8(s, ch);
            }
        };

        while (!in.atEnd()) {
            const uint8_t ptg = in.u8();
            const uint8_t base = ptg >= 0x20 ? static_cast<uint8_t>((ptg & 0x1F) | 0x20) : ptg;
            switch (base) {
            case tExp:
            case tTbl:
                return false; // pointers to shared formulas and tables are resolved by the caller
            case tAdd: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A:
            case 0x0B: case 0x0C: case 0x0D: case 0x0E: case tIsect: case tUnion: case tRange: {
                if (depth < 2)
                    return false;
                std::string& a = m_stack[depth - 2];
                a += kBinaryOps[base - tAdd];
                a += m_stack[depth - 1];
                --depth;
                break;
            }
            case tUplus:
            case tUminus:
                if (depth < 1)
                    return false;
                m_stack[depth - 1].insert(0, 1, base == tUplus ? '+' : '-');
                break;
            case tPercent:
                if (depth < 1)
                    return false;
                m_stack[depth - 1] += '%';
                break;
            case tParen:
                if (depth < 1)
                    return false;
                m_stack[depth - 1].insert(0, 1, '(');
                m_stack[depth - 1] += ')';
                break;
            case tMissArg:
                push();
                break;
            case tStr: {
                std::string& s = push();
                m_scratch.clear();
                if (biff8)
                    in.unicodeString(m_scratch, true);
                else {
                    const auto b = in.bytes(in.u8());
                    for (uint8_t ch : b)
                        appendUtf8(m_scratch, ch);
                }
                appendStringLiteral(s, m_scratch);
                break;
            }
            case tNlr:
            case tSheet:
            case tEndSheet:
                return false;
            case tAttr: {
                const uint8_t flags = in.u8();
                if (m_biff <= 2) {
                    // Excel 2: one byte of data, a jump table of bytes for CHOOSE.
                    const uint8_t data = in.u8();
                    if (flags & 0x04)
                        in.skip(static_cast<size_t>(data) + 1);
                    if (flags & 0x10) {
                        if (depth < 1)
                            return false;
                        m_stack[depth - 1].insert(0, "SUM(");
                        m_stack[depth - 1] += ')';
                    }
                    break;
                }
                if (flags & 0x04) { // choose: a jump table
                    const uint16_t cases = in.u16();
                    in.skip(2 * (static_cast<size_t>(cases) + 1));
                } else if (flags & 0x10) { // SUM of one argument
                    in.skip(2);
                    if (depth < 1)
                        return false;
                    m_stack[depth - 1].insert(0, "SUM(");
                    m_stack[depth - 1] += ')';
                } else {
                    in.skip(2); // volatile, if, skip, spaces: nothing to write
                }
                break;
            }
            case tErr: {
                const auto code = errorFromBiffCode(in.u8());
                push() += errorText(code.value_or(ErrorCode::NA));
                break;
            }
            case tBool:
                push() += in.u8() ? "TRUE" : "FALSE";
                break;
            case tInt:
                push() += std::to_string(in.u16());
                break;
            case tNum:
                appendFormulaNumber(push(), in.f64());
                break;
            case tArray: {
                in.skip(7);
                std::string& s = push();
                // BIFF8 stores the counts minus one; BIFF5 the counts themselves, 0 columns meaning 256.
                const uint32_t colByte = extra.u8();
                const uint32_t rowWord = extra.u16();
                const uint32_t cols = biff8 ? colByte + 1 : (colByte == 0 ? 256 : colByte);
                const uint32_t rows = biff8 ? rowWord + 1 : rowWord;
                if (rows == 0)
                    return false;
                if (static_cast<uint64_t>(cols) * rows > extra.remaining())
                    return false;
                s += '{';
                for (uint32_t r = 0; r < rows; ++r) {
                    if (r > 0)
                        s += ';';
                    for (uint32_t c = 0; c < cols; ++c) {
                        if (c > 0)
                            s += ',';
                        const uint8_t type = extra.u8();
                        switch (type) {
                        case 0x00: extra.skip(8); break;
                        case 0x01: appendFormulaNumber(s, extra.f64()); break;
                        case 0x02:
                            m_scratch.clear();
                            readConstantString(extra, m_scratch);
                            appendStringLiteral(s, m_scratch);
                            break;
                        case 0x04:
                            s += extra.u8() ? "TRUE" : "FALSE";
                            extra.skip(7);
                            break;
                        case 0x10: {
                            const auto code = errorFromBiffCode(extra.u8());
                            s += errorText(code.value_or(ErrorCode::NA));
                            extra.skip(7);
                            break;
                        }
                        default: return false;
                        }
                    }
                }
                s += '}';
                break;
            }
            case tFunc:
            case tFuncVar: {
                int argc;
                uint16_t index;
                if (base == tFunc) {
                    index = m_biff <= 3 ? in.u8() : in.u16(); // one byte up to Excel 3
                    argc = biff::builtinFunction(index).fixedArgs;
                    if (argc < 0)
                        return false;
                } else {
                    argc = in.u8() & 0x7F;
                    index = m_biff <= 3 ? in.u8() : in.u16(); // one byte up to Excel 3
                    if (index & 0x8000)
                        return false; // a macro command
                }
                if (depth < static_cast<size_t>(argc))
                    return false;
                const size_t first = depth - static_cast<size_t>(argc);
                m_scratch.clear();
                size_t argStart = first;
                if (index == biff::kExternalFunction) {
                    if (argc < 1)
                        return false;
                    m_scratch += m_stack[first];
                    argStart = first + 1;
                } else {
                    const auto fn = biff::builtinFunction(index);
                    if (fn.name.empty())
                        return false;
                    m_scratch += fn.name;
                }
                m_scratch += '(';
                for (size_t i = argStart; i < depth; ++i) {
                    if (i > argStart)
                        m_scratch += ',';
                    m_scratch += m_stack[i];
                }
                m_scratch += ')';
                depth = first;
                push().swap(m_scratch);
                break;
            }
            case tName: {
                if (m_biff < 5)
                    return false;
                const uint16_t index = in.u16();
                in.skip(biff8 ? 2 : 12);
                if (index == 0 || index > m_links.names.size())
                    return false;
                push() += m_links.names[index - 1];
                break;
            }
            case tNameX: {
                uint16_t ixti, index;
                if (biff8) {
                    ixti = in.u16();
                    index = in.u16();
                    in.skip(2);
                } else {
                    const auto ixals = in.i16();
                    in.skip(8);
                    index = in.u16();
                    in.skip(12);
                    if (ixals >= 0)
                        return false;
                    ixti = static_cast<uint16_t>(-ixals - 1);
                }
                if (index == 0 || ixti >= m_links.refs.size())
                    return false;
                const auto& ref = m_links.refs[ixti];
                if (biff8 && ref.book >= m_links.books.size())
                    return false;
                const FormulaLinks::Book* book = biff8 ? &m_links.books[ref.book]
                                                       : (ref.book < m_links.books.size() ? &m_links.books[ref.book] : nullptr);
                std::string& s = push();
                if (!book || book->kind == FormulaLinks::BookKind::Self) {
                    if (index > m_links.names.size())
                        return false;
                    s += m_links.names[index - 1];
                } else {
                    if (index > book->names.size())
                        return false;
                    if (book->kind == FormulaLinks::BookKind::External) {
                        s += '[';
                        s += std::to_string(book->externalIndex);
                        s += "]!";
                    }
                    s += book->names[index - 1];
                }
                break;
            }
            case tRef:
            case tRefN: {
                const CellRef r = readCell(base == tRefN);
                std::string& s = push();
                appendCell(s, r.row, r.col, r.rowRel, r.colRel);
                break;
            }
            case tArea:
            case tAreaN: {
                CellRef a, b;
                readArea(base == tAreaN, a, b);
                appendArea(push(), a, b);
                break;
            }
            case tMemArea: {
                in.skip(4);
                in.skip(2); // the size of the tokens that follow and compute the area
                const uint16_t count = extra.u16();
                extra.skip(static_cast<size_t>(count) * (biff8 ? 8 : 6));
                break;
            }
            case tMemErr:
            case tMemNoMem:
                in.skip(6);
                break;
            case tMemFunc:
            case tMemAreaN:
            case tMemNoMemN:
                in.skip(2);
                break;
            case tRefErr:
                in.skip(biff8 ? 4 : 3);
                push() += "#REF!";
                break;
            case tAreaErr:
                in.skip(biff8 ? 8 : 6);
                push() += "#REF!";
                break;
            case tRef3d:
            case tArea3d: {
                uint16_t ixti = 0, itabFirst = 0, itabLast = 0;
                if (biff8) {
                    ixti = in.u16();
                } else {
                    ixti = in.u16();
                    in.skip(8);
                    itabFirst = in.u16();
                    itabLast = in.u16();
                }
                std::string& s = push();
                const bool ok = appendSheetPrefix(s, ixti, itabFirst, itabLast);
                if (base == tRef3d) {
                    const CellRef r = readCell(false);
                    if (ok)
                        appendCell(s, r.row, r.col, r.rowRel, r.colRel);
                } else {
                    CellRef a, b;
                    readArea(false, a, b);
                    if (ok)
                        appendArea(s, a, b);
                }
                if (!ok) {
                    s.clear();
                    s += "#REF!";
                }
                break;
            }
            case tRefErr3d:
            case tAreaErr3d:
                in.skip(biff8 ? (base == tRefErr3d ? 6 : 10) : (base == tRefErr3d ? 17 : 20));
                push() += "#REF!";
                break;
            default:
                return false;
            }
        }
    } catch (const ShortRecord&) {
        return false;
    }
    if (depth != 1)
        return false;
    out.swap(m_stack[0]);
    return true;
}

} // namespace cw::xls
