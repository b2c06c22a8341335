#include "convert/formula/FormulaParser.h"

#include "convert/formula/FunctionNames.h"

#include <algorithm>

namespace cw {

using namespace formula;

// sheet < 0: a workbook-scope name's definition. nameMode: a defined name (no cell).
bool FormulaTranslator::Parser::run(std::string_view text, int64_t sheet, int64_t rowShift, int64_t colShift,
                                    int64_t row, int64_t col, bool nameMode)
{
    m_text = text;
    m_pos = 0;
    m_sheet = sheet;
    m_rowShift = rowShift;
    m_colShift = colShift;
    m_row = row;
    m_col = col;
    m_nameMode = nameMode;
    m_refStart = std::string::npos;
    m_refEnd = std::string::npos;
    m_outStart = m_out.size();
    skipSpace();
    if (m_pos < m_text.size() && m_text[m_pos] == '=')
        ++m_pos;
    skipSpace();
    if (m_pos >= m_text.size())
        return fail("the formula is empty");
    return expression(Context::Top);
}

// Whether the whole output is one reference to cells of this workbook with a sheet name, and
// where it lies in the output.
bool FormulaTranslator::Parser::singleSheetReference(size_t& start, size_t& end) const
{
    if (m_refStart != m_outStart || m_refEnd != m_out.size() || !m_refHasSheet)
        return false;
    start = m_refStart;
    end = m_refEnd;
    return true;
}

bool FormulaTranslator::Parser::fail(std::string message)
{
    if (m_problem.empty())
        m_problem = std::move(message);
    return false;
}

bool FormulaTranslator::Parser::failAt(std::string_view what)
{
    std::string message(what);
    message += " at position ";
    appendNumber(message, m_pos + 1);
    return fail(std::move(message));
}

bool FormulaTranslator::Parser::skipSpace()
{
    const size_t start = m_pos;
    while (m_pos < m_text.size() && isSpace(m_text[m_pos]))
        ++m_pos;
    return m_pos > start;
}

size_t FormulaTranslator::Parser::wordEnd(size_t p) const
{
    while (p < m_text.size() && isWordChar(m_text[p]))
        ++p;
    return p;
}

// After a space: whether a reference follows, which makes the space the intersection.
bool FormulaTranslator::Parser::referenceFollows() const
{
    const char c = peek();
    if (isDigit(c)) {
        Shape shape;
        Address a, b;
        return scanReference(m_text, m_pos, shape, a, b) != std::string_view::npos;
    }
    return isWordStart(c) || c == '$' || c == '\'' || c == '(' || c == '[';
}

// expression := prefix* operand (postfix | binary-operator expression)*
bool FormulaTranslator::Parser::expression(Context context)
{
    // Excel nests 64 levels at most; a deeper text is no workbook's formula.
    if (++m_depth > kMaxDepth)
        return fail("the formula nests too deeply");
    const bool ok = expressionAtDepth(context);
    --m_depth;
    return ok;
}

bool FormulaTranslator::Parser::expressionAtDepth(Context context)
{
    for (;;) {
        skipSpace();
        while (peek() == '+' || peek() == '-') {
            m_out += m_text[m_pos++];
            skipSpace();
        }
        if (!operand())
            return false;
        for (;;) {
            const bool spaced = skipSpace();
            if (m_pos >= m_text.size()) {
                if (context == Context::Top)
                    return true;
                return fail("a parenthesis is not closed");
            }
            const char c = m_text[m_pos];
            if (c == '%') {
                m_out += '%';
                ++m_pos;
                m_referenceLike = false;
                continue;
            }
            if (c == ')') {
                if (context == Context::Top)
                    return failAt("an unexpected \")\"");
                return true;
            }
            if (c == ',') {
                if (context == Context::Argument)
                    return true;
                m_out += '~'; // the union of references
                ++m_pos;
                break;
            }
            if (spaced && m_referenceLike && referenceFollows()) {
                m_out += '!'; // the intersection of references
                break;
            }
            if (binaryOperator())
                break;
            if (c == '#')
                return fail("a reference to a spilled range has no OpenFormula form");
            if (c == '@')
                return fail("the implicit intersection operator has no OpenFormula form");
            return failAt("an unexpected character");
        }
    }
}

bool FormulaTranslator::Parser::binaryOperator()
{
    const char c = m_text[m_pos];
    switch (c) {
    case '+': case '-': case '*': case '/': case '^': case '&': case '=': case ':':
        m_out += c;
        ++m_pos;
        return true;
    case '<':
        m_out += c;
        ++m_pos;
        if (peek() == '=' || peek() == '>')
            m_out += m_text[m_pos++];
        return true;
    case '>':
        m_out += c;
        ++m_pos;
        if (peek() == '=')
            m_out += m_text[m_pos++];
        return true;
    default:
        return false;
    }
}

// Leaves m_referenceLike telling whether the operand may be a reference.
bool FormulaTranslator::Parser::operand()
{
    m_referenceLike = false;
    if (m_pos >= m_text.size())
        return fail("the formula ends where a value is expected");
    const char c = m_text[m_pos];
    if (c == '"')
        return stringLiteral();
    if (c == '#')
        return errorLiteral();
    if (c == '{')
        return arrayConstant();
    if (c == '(') {
        m_out += '(';
        ++m_pos;
        if (!expression(Context::Parenthesis))
            return false;
        m_out += ')';
        ++m_pos;
        m_referenceLike = true;
        return true;
    }
    if (c == '\'')
        return quotedPrefix();
    if (c == '[')
        return bracket();
    if (c == '$')
        return plainReference();
    if (isDigit(c) || c == '.') {
        Shape shape;
        Address a, b;
        if (isDigit(c) && scanReference(m_text, m_pos, shape, a, b) != std::string_view::npos)
            return plainReference();
        return number();
    }
    if (isWordStart(c))
        return word();
    if (c == '@')
        return fail("the implicit intersection operator has no OpenFormula form");
    return failAt("an unexpected character");
}

bool FormulaTranslator::Parser::stringLiteral()
{
    const size_t p = closingQuote(m_text, m_pos);
    if (p == std::string_view::npos)
        return fail("a text in quotes is not closed");
    m_out.append(m_text.substr(m_pos, p + 1 - m_pos));
    m_pos = p + 1;
    return true;
}

// An error value; its length, or 0 when text[p] starts none.
size_t FormulaTranslator::Parser::errorAt(size_t p, std::string_view& literal) const
{
    for (std::string_view e : kErrorLiterals) {
        if (startsWithNoCase(m_text.substr(p), e)) {
            literal = e;
            return e.size();
        }
    }
    return 0;
}

bool FormulaTranslator::Parser::errorLiteral()
{
    std::string_view literal;
    const size_t n = errorAt(m_pos, literal);
    if (n == 0) {
        size_t e = m_pos + 1;
        while (e < m_text.size() && (isWordChar(m_text[e]) || m_text[e] == '/' || m_text[e] == '!'))
            ++e;
        std::string message = "the error value ";
        message += m_text.substr(m_pos, e - m_pos);
        message += " has no OpenFormula form";
        return fail(std::move(message));
    }
    m_pos += n;
    // "#REF!A1": a reference to a deleted sheet.
    if (literal == "#REF!") {
        Shape shape;
        Address a, b;
        const size_t e = scanReference(m_text, m_pos, shape, a, b);
        if (e != std::string_view::npos)
            m_pos = e;
    }
    m_out += literal;
    return true;
}

bool FormulaTranslator::Parser::number()
{
    size_t p = m_pos;
    const size_t intStart = p;
    while (p < m_text.size() && isDigit(m_text[p]))
        ++p;
    const size_t intDigits = p - intStart;
    size_t fracDigits = 0;
    size_t fracStart = p;
    if (peekAt(p) == '.') {
        fracStart = ++p;
        while (p < m_text.size() && isDigit(m_text[p]))
            ++p;
        fracDigits = p - fracStart;
    }
    if (intDigits + fracDigits == 0)
        return failAt("an unexpected character");
    size_t expEnd = p;
    if (peekAt(p) == 'e' || peekAt(p) == 'E') {
        size_t q = p + 1;
        if (peekAt(q) == '+' || peekAt(q) == '-')
            ++q;
        const size_t digits = q;
        while (q < m_text.size() && isDigit(m_text[q]))
            ++q;
        if (q == digits)
            return failAt("a number without its exponent");
        expEnd = q;
    }
    if (isWordChar(peekAt(expEnd)))
        return failAt("an unexpected character");
    if (intDigits == 0)
        m_out += '0';
    m_out.append(m_text.substr(intStart, intDigits));
    if (fracDigits > 0) {
        m_out += '.';
        m_out.append(m_text.substr(fracStart, fracDigits));
    }
    m_out.append(m_text.substr(p, expEnd - p));
    m_pos = expEnd;
    return true;
}

// {1,2;3,4} becomes {1;2|3;4}.
bool FormulaTranslator::Parser::arrayConstant()
{
    m_out += '{';
    ++m_pos;
    for (;;) {
        skipSpace();
        const char c = peek();
        if (c == '-' || c == '+') {
            m_out += c;
            ++m_pos;
            if (!isDigit(peek()) && peek() != '.')
                return failAt("an unexpected character in an array");
            if (!number())
                return false;
        } else if (isDigit(c) || c == '.') {
            if (!number())
                return false;
        } else if (c == '"') {
            if (!stringLiteral())
                return false;
        } else if (c == '#') {
            // LibreOffice keeps such an array but computes only an error from it.
            return fail("an error value in an array has no form LibreOffice computes");
        } else if (isLetter(c)) {
            const size_t e = wordEnd(m_pos);
            const std::string_view word = m_text.substr(m_pos, e - m_pos);
            if (equalsIgnoringAsciiCase(word, "TRUE"))
                m_out += "TRUE";
            else if (equalsIgnoringAsciiCase(word, "FALSE"))
                m_out += "FALSE";
            else
                return failAt("an unexpected word in an array");
            m_pos = e;
        } else {
            return failAt("an unexpected character in an array");
        }
        skipSpace();
        const char sep = peek();
        if (sep == ',') {
            m_out += ';';
        } else if (sep == ';') {
            m_out += '|';
        } else if (sep == '}') {
            m_out += '}';
            ++m_pos;
            return true;
        } else {
            return sep == '\0' ? fail("an array is not closed") : failAt("an unexpected character in an array");
        }
        ++m_pos;
    }
}

// A word: a function call, a sheet name before "!", a table, a reference, TRUE or FALSE, or a
// defined name.
bool FormulaTranslator::Parser::word()
{
    const size_t start = m_pos;
    const size_t e = wordEnd(start);
    const std::string_view word = m_text.substr(start, e - start);
    const char next = peekAt(e);
    if (next == '(') {
        m_pos = e + 1;
        return functionCall(word);
    }
    if (next == '!') {
        SheetPrefix prefix;
        prefix.present = true;
        prefix.firstName.assign(word);
        m_pos = e + 1;
        return afterPrefix(prefix);
    }
    if (next == ':') {
        const size_t e2 = wordEnd(e + 1);
        if (e2 > e + 1 && peekAt(e2) == '!' && isWordStart(m_text[e + 1])) {
            SheetPrefix prefix;
            prefix.present = true;
            prefix.threeD = true;
            prefix.firstName.assign(word);
            prefix.lastName.assign(m_text.substr(e + 1, e2 - e - 1));
            m_pos = e2 + 1;
            return afterPrefix(prefix);
        }
    }
    if (next == '[') {
        m_pos = e;
        return tableReference(word);
    }
    Shape shape;
    Address a, b;
    if (scanReference(m_text, start, shape, a, b) != std::string_view::npos)
        return plainReference();
    if (equalsIgnoringAsciiCase(word, "TRUE") || equalsIgnoringAsciiCase(word, "FALSE")) {
        m_out += toUpper(word[0]) == 'T' ? "TRUE()" : "FALSE()";
        m_pos = e;
        return true;
    }
    m_pos = e;
    return definedName(word, -1);
}

bool FormulaTranslator::Parser::functionCall(std::string_view name)
{
    std::string& upper = m_tables.key;
    appendUpper(upper, name);
    std::string_view bare = upper;
    for (;;) {
        if (bare.substr(0, 6) == "_XLFN." || bare.substr(0, 6) == "_XLWS.")
            bare.remove_prefix(6);
        else
            break;
    }
    if (bare.substr(0, 7) == "_XLUDF." || bare.substr(0, 5) == "_XLL.")
        return fail("the formula uses the add-in or macro function " + std::string(name));
    // Its result comes from a pivot table, which the document does not hold.
    if (bare == "GETPIVOTDATA")
        return fail("the formula reads a pivot table, which the document does not hold");
    const std::string_view odf = openFormulaFunctionName(bare);
    if (odf.empty())
        return fail("the formula uses the function " + std::string(bare) + ", which LibreOffice does not have");
    const bool weekNumber = bare == "WEEKNUM";
    m_out += odf;
    m_out += '(';
    skipSpace();
    if (peek() == ')') {
        ++m_pos;
        m_out += ')';
        m_referenceLike = true;
        return true;
    }
    int arguments = 0;
    for (;;) {
        skipSpace();
        if (peek() != ',' && peek() != ')') {
            if (!expression(Context::Argument))
                return false;
        }
        ++arguments;
        const char c = peek();
        if (c == ',') {
            m_out += ';';
            ++m_pos;
            continue;
        }
        if (c == ')') {
            ++m_pos;
            break;
        }
        return fail("a function's parentheses are not closed");
    }
    // LibreOffice always writes WEEKNUM's second argument; 1 is the workbook's default.
    if (weekNumber && arguments == 1)
        m_out += ";1";
    m_out += ')';
    m_referenceLike = true;
    return true;
}

} // namespace cw
