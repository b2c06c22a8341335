#include "convert/read/biff/FormulaTokens.h"

#include "convert/model/Workbook.h"
#include "convert/read/biff/FormulaText.h"
#include "convert/read/biff/FunctionTable.h"

#include <charconv>

namespace cw::biff {

namespace {

constexpr const char* kBinaryOps[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>", " ", ",", ":"};

// tAttr option bits.
constexpr uint8_t kAttrChoose = 0x04, kAttrSum = 0x10;

} // namespace

bool appendLinkedName(std::string& s, const LinkedBook* book, uint32_t index, const std::vector<std::string>& ownNames)
{
    if (index == 0)
        return false;
    if (!book || book->kind == BookKind::Self) {
        if (index > ownNames.size())
            return false;
        s += ownNames[index - 1];
        return true;
    }
    if (index > book->names.size())
        return false;
    if (book->kind == BookKind::External) {
        s += '[';
        s += std::to_string(book->externalIndex);
        s += "]!";
    }
    s += book->names[index - 1];
    return true;
}

void appendCell(std::string& out, const CellRef& r)
{
    if (!r.colRel)
        out += '$';
    out += columnName(r.col);
    if (!r.rowRel)
        out += '$';
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof(buf), r.row + 1);
    out.append(buf, res.ptr);
}

void appendArea(std::string& s, const CellRef& a, const CellRef& b, uint32_t lastRow, uint32_t lastCol, bool collapse)
{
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
        appendCell(s, a);
        if (!collapse || a.row != b.row || a.col != b.col || a.rowRel != b.rowRel || a.colRel != b.colRel) {
            s += ':';
            appendCell(s, b);
        }
    }
}

bool FormulaStack::start(std::span<const uint8_t> tokens)
{
    m_depth = 0;
    return tokens.size() <= kMaxTokens;
}

std::string& FormulaStack::push()
{
    if (m_depth == m_stack.size())
        m_stack.emplace_back();
    std::string& s = m_stack[m_depth++];
    s.clear();
    return s;
}

bool FormulaStack::finish(std::string& out)
{
    if (m_depth != 1 || m_stack[0].size() > kMaxText)
        return false;
    out.swap(m_stack[0]);
    return true;
}

void FormulaStack::wrapTop(std::string_view before, std::string_view after)
{
    std::string& top = m_stack[m_depth - 1];
    top.insert(0, before);
    top += after;
}

FormulaStack::Step FormulaStack::shared(uint8_t base, ByteCursor& in, const TokenWidths& widths)
{
    const auto done = [](bool ok) { return ok ? Step::Done : Step::Damaged; };
    switch (base) {
    case tAdd: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A:
    case 0x0B: case 0x0C: case 0x0D: case 0x0E: case tIsect: case tUnion: case tRange:
        return done(binary(base));
    case tUplus:
    case tUminus:
    case tPercent:
    case tParen:
        if (m_depth < 1)
            return Step::Damaged;
        wrapTop(base == tUplus ? "+" : base == tUminus ? "-" : base == tParen ? "(" : "",
                base == tPercent ? "%" : base == tParen ? ")" : "");
        return Step::Done;
    case tMissArg: push(); return Step::Done;
    case tAttr: return done(attribute(in, widths));
    case tErr: push() += errorText(errorFromBiffCode(in.u8()).value_or(ErrorCode::NA)); return Step::Done;
    case tBool: push() += in.u8() ? "TRUE" : "FALSE"; return Step::Done;
    case tInt: push() += std::to_string(in.u16()); return Step::Done;
    case tNum: appendFormulaNumber(push(), in.f64()); return Step::Done;
    case tFunc:
    case tFuncVar: return done(function(base, in, widths));
    default: return Step::NotShared;
    }
}

bool FormulaStack::binary(uint8_t base)
{
    if (m_depth < 2)
        return false;
    std::string& a = m_stack[m_depth - 2];
    a += kBinaryOps[base - tAdd];
    a += m_stack[m_depth - 1];
    --m_depth;
    return true;
}

bool FormulaStack::attribute(ByteCursor& in, const TokenWidths& widths)
{
    const uint8_t flags = in.u8();
    if (widths.shortAttr) {
        const uint8_t data = in.u8();
        if (flags & kAttrChoose)
            in.skip(static_cast<size_t>(data) + 1);
    } else if (flags & kAttrChoose) { // a jump table
        const uint16_t cases = in.u16();
        in.skip(2 * (static_cast<size_t>(cases) + 1));
        return true;
    } else {
        in.skip(2); // volatile, if, skip, spaces, iferror: nothing to write
    }
    if (flags & kAttrSum) { // SUM of one argument
        if (m_depth < 1)
            return false;
        wrapTop("SUM(", ")");
    }
    return true;
}

bool FormulaStack::function(uint8_t base, ByteCursor& in, const TokenWidths& widths)
{
    const auto readIndex = [&]() -> uint16_t { return widths.functionIndex == 1 ? in.u8() : in.u16(); };
    int argc;
    uint16_t index;
    if (base == tFunc) {
        index = readIndex();
        argc = builtinFunction(index).fixedArgs;
        if (argc < 0)
            return false;
    } else {
        argc = in.u8() & 0x7F;
        index = readIndex();
        if (index & 0x8000)
            return false; // a macro command
    }
    if (m_depth < static_cast<size_t>(argc))
        return false;
    const size_t first = m_depth - static_cast<size_t>(argc);
    m_scratch.clear();
    size_t argStart = first;
    if (index == kExternalFunction) {
        if (argc < 1)
            return false;
        m_scratch += m_stack[first];
        argStart = first + 1;
    } else {
        const auto fn = builtinFunction(index);
        if (fn.name.empty())
            return false;
        m_scratch += fn.name;
    }
    m_scratch += '(';
    for (size_t i = argStart; i < m_depth; ++i) {
        if (i > argStart)
            m_scratch += ',';
        m_scratch += m_stack[i];
    }
    m_scratch += ')';
    m_depth = first;
    push().swap(m_scratch);
    return true;
}

} // namespace cw::biff
