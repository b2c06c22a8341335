/*
 * Turns the workbook's cell references and sheet prefixes into OpenFormula references written to
 * m_out. A bracketed or quoted prefix is read into a SheetPrefix: the external book, the first and
 * last sheet names, and whether it spans sheets. afterPrefix then decides whether a reference,
 * "#REF!" or a sheet-scoped defined name follows, and resolveSheets maps the names to sheet
 * indexes. referenceAfter scans the reference and hands it to emitReference. emitReference moves
 * relative parts by the parser's shift, writes "#REF!" when they leave the grid, and otherwise
 * records where the written reference lies through m_refStart, m_refEnd and m_refHasSheet.
 */
#include "convert/formula/FormulaParser.h"

#include <algorithm>

namespace cw {

using namespace formula;

bool FormulaTranslator::Parser::plainReference()
{
    // An empty prefix makes emitReference write no sheet, as in "[.B3]".
    SheetPrefix none;
    return referenceAfter(none);
}

bool FormulaTranslator::Parser::referenceAfter(const SheetPrefix& prefix)
{
    Shape shape;
    Address a, b;
    const size_t e = scanReference(m_text, m_pos, shape, a, b);
    if (e == std::string_view::npos)
        return failAt("an unreadable reference");
    m_pos = e;
    // "A1#" is refused here rather than leaving the "#" to be read as an error literal after the
    // reference.
    if (peek() == '#')
        return fail("a reference to a spilled range has no OpenFormula form");
    emitReference(prefix, shape, a, b);
    return true;
}

// Absolute parts stay put. Only the dimensions in use are checked, so whole columns "E:F" never
// test a row. Example: a relative row 2 with m_rowShift -5 becomes -3, so the result is false.
bool FormulaTranslator::Parser::shift(Address& a, bool rows, bool cols) const
{
    if (rows && !a.rowAbs)
        a.row += m_rowShift;
    if (cols && !a.colAbs)
        a.col += m_colShift;
    return (!rows || (a.row >= 0 && a.row < kMaxRows)) && (!cols || (a.col >= 0 && a.col < kMaxColumns));
}

void FormulaTranslator::Parser::emitPart(Shape shape, const Address& a)
{
    // Whole rows have no column and whole columns have no row. Rows are written 1-based and
    // columns as letters: row 0, column 0 gives "A1".
    if (shape != Shape::Rows) {
        if (a.colAbs)
            m_out += '$';
        appendColumn(m_out, static_cast<uint64_t>(a.col));
    }
    if (shape != Shape::Columns) {
        if (a.rowAbs)
            m_out += '$';
        appendNumber(m_out, static_cast<uint64_t>(a.row + 1));
    }
}

void FormulaTranslator::Parser::emitReference(const SheetPrefix& prefix, Shape shape, Address a, Address b)
{
    m_referenceLike = true;
    // "Sheet1:Sheet3!B2" becomes the area "[$Sheet1.B2:$Sheet3.B2]".
    if (prefix.threeD && shape == Shape::Cell) {
        shape = Shape::Area; // a cell on each sheet
        b = a;
    }
    const bool rows = shape != Shape::Columns;
    const bool cols = shape != Shape::Rows;
    bool inside = shift(a, rows, cols);
    if (shape != Shape::Cell)
        inside = shift(b, rows, cols) && inside;
    const size_t start = m_out.size();
    // When either end leaves the grid, the whole reference becomes "#REF!", and m_refStart and
    // m_refEnd keep their earlier values.
    if (!inside) {
        m_out += "#REF!";
        return;
    }
    // Form: "[", an optional sheet, ".", the first part, then optionally ":", a sheet for 3D only,
    // ".", and the second part, then "]". Example: Sheet2!A1:B4 gives "[$Sheet2.A1:.B4]".
    m_out += '[';
    if (prefix.present) {
        if (prefix.book >= 0) {
            appendExternalAddress(m_out, m_book.externalBooks[static_cast<size_t>(prefix.book)].target);
            m_out += "#$";
            appendSheetName(m_out, prefix.firstName);
        } else {
            m_out += '$';
            appendSheetName(m_out, documentSheetName(prefix.first));
        }
    }
    m_out += '.';
    emitPart(shape, a);
    if (shape != Shape::Cell) {
        m_out += ':';
        if (prefix.threeD) {
            m_out += '$';
            appendSheetName(m_out, documentSheetName(prefix.last));
        }
        m_out += '.';
        emitPart(shape, b);
    }
    m_out += ']';
    m_refStart = start;
    m_refEnd = m_out.size();
    // A reference with no prefix, or one into another workbook, leaves this false.
    m_refHasSheet = prefix.present && prefix.book < 0;
}

std::string_view FormulaTranslator::Parser::documentSheetName(int64_t index) const
{
    const auto i = static_cast<size_t>(index);
    // A non-empty name from the owner's document sheet names wins over the workbook's own. index
    // must be a valid sheet index, because m_book.sheets is not bounds-checked.
    const auto* names = m_owner.m_documentSheetNames;
    if (names && i < names->size() && !(*names)[i].empty())
        return (*names)[i];
    return m_book.sheets[i].name;
}

int64_t FormulaTranslator::Parser::findSheet(std::string_view name)
{
    return findByName(m_book.sheets, name, m_tables.indexed, m_tables.sheetsBuilt, m_tables.sheets, m_tables.key,
                      [](const Sheet& sheet) { return std::array<std::string_view, 1>{sheet.name}; });
}

bool FormulaTranslator::Parser::resolveSheets(SheetPrefix& prefix)
{
    // An external book's sheets are kept as written and are not looked up. Only the 3D form is
    // refused there.
    if (prefix.book >= 0)
        return !prefix.threeD || fail("a reference across the sheets of another workbook has no OpenFormula form");
    prefix.first = findSheet(prefix.firstName);
    if (prefix.first < 0)
        return fail("the formula refers to the sheet \"" + prefix.firstName + "\", which holds no cells here");
    if (prefix.threeD) {
        prefix.last = findSheet(prefix.lastName);
        if (prefix.last < 0)
            return fail("the formula refers to the sheet \"" + prefix.lastName + "\", which holds no cells here");
    }
    return true;
}

// After "Sheet!", "'Sheet name'!", "Sheet1:Sheet3!" or "[1]Sheet!".
bool FormulaTranslator::Parser::afterPrefix(SheetPrefix& prefix)
{
    // After a prefix, only the error "#REF!" is accepted. It is copied without resolving the
    // sheets, so an unknown sheet before "#REF!" does not fail.
    if (peek() == '#') {
        std::string_view literal;
        if (errorAt(m_pos, literal) > 0 && literal == "#REF!")
            return errorLiteral();
        return failAt("an unreadable reference");
    }
    Shape shape;
    Address a, b;
    // This scan only chooses the path; referenceAfter scans again from the same m_pos.
    if (scanReference(m_text, m_pos, shape, a, b) != std::string_view::npos) {
        if (!resolveSheets(prefix))
            return false;
        return referenceAfter(prefix);
    }
    if (isWordStart(peek())) {
        const size_t e = wordEnd(m_pos);
        const std::string_view name = m_text.substr(m_pos, e - m_pos);
        m_pos = e;
        // "Sheet1!Name" is a sheet-scoped name, and prefix.first becomes its scope.
        if (prefix.book >= 0 || prefix.threeD)
            return fail("a name in another workbook or across sheets has no OpenFormula form");
        if (!resolveSheets(prefix))
            return false;
        return definedName(name, prefix.first);
    }
    return failAt("an unreadable reference");
}

bool FormulaTranslator::Parser::quotedPrefix()
{
    std::string content;
    const size_t p = closingQuote(m_text, m_pos, &content);
    if (p == std::string_view::npos)
        return fail("a sheet name in quotes is not closed");
    if (peekAt(p + 1) != '!') {
        m_pos = p + 1;
        return failAt("a quoted name without \"!\"");
    }
    // Steps past the closing quote and the "!".
    m_pos = p + 2;
    SheetPrefix prefix;
    prefix.present = true;
    std::string_view sheets = content;
    // "'[1]Sheet 1'!A1" carries the book number inside the quotes; what follows "]" is the sheet
    // part.
    if (!sheets.empty() && sheets[0] == '[') {
        const size_t close = sheets.find(']');
        if (close == std::string_view::npos || !externalBook(sheets.substr(1, close - 1), prefix))
            return fail("a reference to another workbook in an unknown form");
        sheets.remove_prefix(close + 1);
    }
    // "'Sheet 1:Sheet 3'!A1" splits at the first colon into a span of sheets.
    const size_t colon = sheets.find(':');
    if (colon != std::string_view::npos) {
        prefix.threeD = true;
        prefix.firstName.assign(sheets.substr(0, colon));
        prefix.lastName.assign(sheets.substr(colon + 1));
    } else {
        prefix.firstName.assign(sheets);
    }
    return afterPrefix(prefix);
}

// "[n]": the external workbook n (1-based); 0 is this workbook.
bool FormulaTranslator::Parser::externalBook(std::string_view digits, SheetPrefix& prefix)
{
    // Six digits at most, so n cannot overflow. Example: "[2]" with three recorded books gives
    // prefix.book 1; "[4]" fails.
    if (digits.empty() || digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), isDigit))
        return false;
    size_t n = 0;
    for (char c : digits)
        n = n * 10 + static_cast<size_t>(c - '0');
    if (n == 0) {
        prefix.book = -1;
        return true;
    }
    if (n > m_book.externalBooks.size() || m_book.externalBooks[n - 1].target.empty())
        return fail("the formula refers to another workbook that is not recorded");
    prefix.book = static_cast<int32_t>(n - 1);
    return true;
}

// "[1]Sheet!A1", "[1]!Name" or a structured reference within the formula's own table.
bool FormulaTranslator::Parser::bracket()
{
    // Digits count as a book number only when "]" and then a word or "!" follow. "[Col]",
    // "[#Data]" and "[@Col]" go to the unqualified table reference instead.
    size_t p = m_pos + 1;
    while (p < m_text.size() && isDigit(m_text[p]))
        ++p;
    if (p > m_pos + 1 && peekAt(p) == ']' && (isWordStart(peekAt(p + 1)) || peekAt(p + 1) == '!')) {
        SheetPrefix prefix;
        prefix.present = true;
        if (!externalBook(m_text.substr(m_pos + 1, p - m_pos - 1), prefix))
            return fail(m_problem.empty() ? "a reference to another workbook in an unknown form" : m_problem);
        m_pos = p + 1;
        // "[0]!Name" is a workbook-scope name; "[1]!Name" fails.
        if (peek() == '!') {
            ++m_pos;
            if (prefix.book >= 0)
                return fail("a name in another workbook has no OpenFormula form");
            const size_t e = wordEnd(m_pos);
            if (e == m_pos)
                return failAt("an unreadable reference");
            const std::string_view name = m_text.substr(m_pos, e - m_pos);
            m_pos = e;
            return definedName(name, -1, true);
        }
        const size_t e = wordEnd(m_pos);
        prefix.firstName.assign(m_text.substr(m_pos, e - m_pos));
        // "[1]Sheet1:Sheet3!A1" reads as a span of sheets.
        if (peekAt(e) == ':') {
            const size_t e2 = wordEnd(e + 1);
            prefix.threeD = true;
            prefix.lastName.assign(m_text.substr(e + 1, e2 - e - 1));
            if (peekAt(e2) != '!') {
                m_pos = e2;
                return failAt("an unreadable reference");
            }
            m_pos = e2 + 1;
        } else {
            if (peekAt(e) != '!') {
                m_pos = e;
                return failAt("an unreadable reference");
            }
            m_pos = e + 1;
        }
        return afterPrefix(prefix);
    }
    return tableReference({});
}

} // namespace cw
