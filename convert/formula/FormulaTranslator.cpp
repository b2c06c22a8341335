#include "convert/formula/FormulaTranslator.h"

#include "convert/formula/FunctionNames.h"

#include <algorithm>
#include <unordered_map>

namespace cw {

namespace {

// ---- characters -------------------------------------------------------------------------------

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char toUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isHigh(char c)
{
    return static_cast<unsigned char>(c) >= 0x80;
}

// The first character of a name, a function or an unquoted sheet name.
bool isWordStart(char c)
{
    return isLetter(c) || c == '_' || c == '\\' || isHigh(c);
}

bool isWordChar(char c)
{
    return isWordStart(c) || isDigit(c) || c == '.' || c == '?';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (toUpper(a[i]) != toUpper(b[i]))
            return false;
    }
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

void appendUpper(std::string& out, std::string_view text)
{
    out.clear();
    for (char c : text)
        out += toUpper(c);
}

// Decodes one UTF-8 sequence at text[i]; returns its length (1 for a stray byte).
size_t decodeUtf8(std::string_view text, size_t i, uint32_t& cp)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    if (len == 1 || i + len > text.size()) {
        cp = b0;
        return 1;
    }
    cp = b0 & (0xFFu >> (len + 1));
    for (size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    return len;
}

// Letters beyond ASCII that LibreOffice reads inside an unquoted sheet name. Anything else is
// quoted, which it always reads.
bool isLetterBeyondAscii(uint32_t cp)
{
    return cp == 0xAA || cp == 0xB5 || cp == 0xBA || (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7)
        || (cp >= 0x370 && cp <= 0x3FF && cp != 0x37E && cp != 0x387) || (cp >= 0x400 && cp <= 0x481)
        || (cp >= 0x48A && cp <= 0x52F) || (cp >= 0x5D0 && cp <= 0x5EA) || (cp >= 0x620 && cp <= 0x64A)
        || (cp >= 0xE01 && cp <= 0xE30) || (cp >= 0x3041 && cp <= 0x3096) || (cp >= 0x30A1 && cp <= 0x30FA)
        || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7A3)
        || (cp >= 0xF900 && cp <= 0xFAFF);
}

// LibreOffice writes a sheet name bare when it is a word of letters, digits and underscores that
// does not read as a number, and quoted otherwise.
bool sheetNameNeedsQuotes(std::string_view name)
{
    if (name.empty())
        return true;
    bool allDigits = true;
    for (size_t i = 0; i < name.size();) {
        const char c = name[i];
        if (isHigh(c)) {
            uint32_t cp = 0;
            i += decodeUtf8(name, i, cp);
            if (!isLetterBeyondAscii(cp))
                return true;
            allDigits = false;
            continue;
        }
        if (!isLetter(c) && !isDigit(c) && c != '_')
            return true;
        allDigits = allDigits && isDigit(c);
        ++i;
    }
    if (allDigits)
        return true;
    // "1E5" reads as a number.
    if (isDigit(name[0])) {
        size_t i = 0;
        while (i < name.size() && isDigit(name[i]))
            ++i;
        if (i + 1 < name.size() && (name[i] == 'e' || name[i] == 'E')) {
            size_t j = i + 1;
            while (j < name.size() && isDigit(name[j]))
                ++j;
            if (j == name.size())
                return true;
        }
    }
    return false;
}

void appendQuoted(std::string& out, std::string_view text)
{
    out += '\'';
    for (char c : text) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    out += '\'';
}

void appendSheetName(std::string& out, std::string_view name)
{
    if (sheetNameNeedsQuotes(name))
        appendQuoted(out, name);
    else
        out += name;
}

// Names LibreOffice accepts for a named range or expression: a letter or underscore, then
// letters, digits, underscores and points.
bool validDocumentName(std::string_view name)
{
    if (name.empty() || !(isLetter(name[0]) || name[0] == '_' || isHigh(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '.' || isHigh(c); });
}

void appendNumber(std::string& out, uint64_t value)
{
    char buffer[24];
    size_t n = 0;
    do {
        buffer[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0)
        out += buffer[--n];
}

void appendColumn(std::string& out, uint64_t col)
{
    char buffer[8];
    size_t n = 0;
    uint64_t v = col + 1;
    while (v > 0 && n < sizeof buffer) {
        buffer[n++] = static_cast<char>('A' + (v - 1) % 26);
        v = (v - 1) / 26;
    }
    while (n > 0)
        out += buffer[--n];
}

// ---- references -------------------------------------------------------------------------------

struct Address {
    int64_t row = 0;
    int64_t col = 0;
    bool rowAbs = false;
    bool colAbs = false;
};

enum class Shape : uint8_t { Cell, Area, Columns, Rows };

// A column of up to three letters within the grid at text[p]; returns the end or npos.
size_t scanColumn(std::string_view text, size_t p, Address& a)
{
    if (p < text.size() && text[p] == '$') {
        a.colAbs = true;
        ++p;
    }
    int64_t col = 0;
    size_t n = 0;
    while (p < text.size() && isLetter(text[p])) {
        if (++n > 3)
            return std::string_view::npos;
        col = col * 26 + (toUpper(text[p]) - 'A' + 1);
        ++p;
    }
    if (n == 0 || col > kMaxColumns)
        return std::string_view::npos;
    a.col = col - 1;
    return p;
}

size_t scanRow(std::string_view text, size_t p, Address& a)
{
    if (p < text.size() && text[p] == '$') {
        a.rowAbs = true;
        ++p;
    }
    int64_t row = 0;
    size_t n = 0;
    while (p < text.size() && isDigit(text[p])) {
        if (++n > 7)
            return std::string_view::npos;
        row = row * 10 + (text[p] - '0');
        ++p;
    }
    if (n == 0 || row < 1 || row > kMaxRows)
        return std::string_view::npos;
    a.row = row - 1;
    return p;
}

size_t scanCell(std::string_view text, size_t p, Address& a)
{
    p = scanColumn(text, p, a);
    return p == std::string_view::npos ? p : scanRow(text, p, a);
}

// Whether a reference may end before text[p]: a reference is not the start of a longer word.
bool referenceEndsAt(std::string_view text, size_t p)
{
    return p >= text.size() || !(isWordChar(text[p]) || text[p] == '(' || text[p] == '[' || text[p] == '!');
}

// A cell, an area, whole columns or whole rows at text[p] ("B3", "$A$1:B$4", "E:F", "5:6");
// returns the end or npos.
size_t scanReference(std::string_view text, size_t p, Shape& shape, Address& a, Address& b)
{
    a = Address{};
    b = Address{};
    size_t e = scanCell(text, p, a);
    if (e != std::string_view::npos) {
        if (e < text.size() && text[e] == ':') {
            const size_t e2 = scanCell(text, e + 1, b);
            if (e2 != std::string_view::npos && referenceEndsAt(text, e2)) {
                shape = Shape::Area;
                return e2;
            }
        }
        if (!referenceEndsAt(text, e))
            return std::string_view::npos;
        shape = Shape::Cell;
        return e;
    }
    a = Address{};
    e = scanColumn(text, p, a);
    if (e != std::string_view::npos && e < text.size() && text[e] == ':') {
        const size_t e2 = scanColumn(text, e + 1, b);
        if (e2 != std::string_view::npos && referenceEndsAt(text, e2)) {
            shape = Shape::Columns;
            return e2;
        }
    }
    a = Address{};
    e = scanRow(text, p, a);
    if (e != std::string_view::npos && e < text.size() && text[e] == ':') {
        const size_t e2 = scanRow(text, e + 1, b);
        if (e2 != std::string_view::npos && referenceEndsAt(text, e2)) {
            shape = Shape::Rows;
            return e2;
        }
    }
    return std::string_view::npos;
}

// The address of an external workbook as LibreOffice reads it: a URL; a relative path stays
// relative (LibreOffice resolves it against the document's own folder).
void appendExternalAddress(std::string& out, std::string_view target)
{
    std::string url;
    const auto slashes = [](std::string_view t) {
        std::string s(t);
        std::replace(s.begin(), s.end(), '\\', '/');
        return s;
    };
    if (startsWithNoCase(target, "file:") || startsWithNoCase(target, "http:") || startsWithNoCase(target, "https:")
        || startsWithNoCase(target, "ftp:")) {
        url = slashes(target);
    } else if (target.size() >= 2 && (target[0] == '\\' || target[0] == '/') && (target[1] == '\\' || target[1] == '/')) {
        url = "file:" + slashes(target); // a network path
    } else if (target.size() >= 3 && isLetter(target[0]) && target[1] == ':' && (target[2] == '\\' || target[2] == '/')) {
        url = "file:///" + slashes(target);
    } else if (!target.empty() && target[0] == '/') {
        url = "file://" + std::string(target);
    } else {
        url = slashes(target);
    }
    appendQuoted(out, url);
}

struct SpecialItem {
    std::string_view text;
    uint8_t flag;
};

constexpr uint8_t kAll = 1, kData = 2, kHeaders = 4, kTotals = 8, kThisRow = 16;
constexpr SpecialItem kSpecialItems[] = {
    {"#All", kAll}, {"#Data", kData}, {"#Headers", kHeaders}, {"#Totals", kTotals}, {"#This Row", kThisRow},
};

constexpr std::string_view kErrorLiterals[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};

} // namespace

// ---- look-up tables of one workbook -----------------------------------------------------------

// Indexed for a translator that serves many formulas; searched in order for one formula, where
// building an index would cost more than it saves.
struct FormulaTranslator::Tables {
    bool indexed = true;
    bool sheetsBuilt = false;
    bool namesBuilt = false;
    bool tablesBuilt = false;
    std::unordered_map<std::string, uint32_t> sheets;               // upper-case name -> index
    std::unordered_map<std::string, std::vector<uint32_t>> names;   // upper-case name -> indexes
    std::unordered_map<std::string, uint32_t> tables;               // upper-case name -> index
    std::vector<uint8_t> nameState;                                 // 0 unknown, 1 checking, 2 usable, 3 not
    std::vector<uint32_t> found;
    std::string key;
};

// ---- the parser -------------------------------------------------------------------------------

// Reads a formula of the workbook's grammar and writes its OpenFormula form as it goes: both
// languages give their operators the same precedence, so the tokens keep their order and the
// parentheses stay as written.
class FormulaTranslator::Parser {
public:
    Parser(FormulaTranslator& owner, std::string& out, std::string& problem)
        : m_owner(owner), m_book(owner.m_book), m_tables(*owner.m_tables), m_out(out), m_problem(problem)
    {
    }

    // sheet < 0: a workbook-scope name's definition. nameMode: a defined name (no cell).
    bool run(std::string_view text, int64_t sheet, int64_t rowShift, int64_t colShift, int64_t row, int64_t col,
             bool nameMode)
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
    bool singleSheetReference(size_t& start, size_t& end) const
    {
        if (m_refStart != m_outStart || m_refEnd != m_out.size() || !m_refHasSheet)
            return false;
        start = m_refStart;
        end = m_refEnd;
        return true;
    }

private:
    enum class Context : uint8_t { Top, Parenthesis, Argument };

    struct SheetPrefix {
        bool present = false;
        int32_t book = -1;     // external workbook index into Workbook::externalBooks, -1: this one
        int64_t first = -1;    // sheet indexes for this workbook
        int64_t last = -1;
        std::string firstName; // as written, for another workbook
        std::string lastName;
        bool threeD = false;
    };

    bool fail(std::string message)
    {
        if (m_problem.empty())
            m_problem = std::move(message);
        return false;
    }

    bool failAt(std::string_view what)
    {
        std::string message(what);
        message += " at position ";
        appendNumber(message, m_pos + 1);
        return fail(std::move(message));
    }

    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    char peekAt(size_t p) const { return p < m_text.size() ? m_text[p] : '\0'; }

    bool skipSpace()
    {
        const size_t start = m_pos;
        while (m_pos < m_text.size() && isSpace(m_text[m_pos]))
            ++m_pos;
        return m_pos > start;
    }

    size_t wordEnd(size_t p) const
    {
        while (p < m_text.size() && isWordChar(m_text[p]))
            ++p;
        return p;
    }

    // After a space: whether a reference follows, which makes the space the intersection.
    bool referenceFollows() const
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
    bool expression(Context context)
    {
        // Excel nests 64 levels at most; a deeper text is no workbook's formula.
        if (++m_depth > kMaxDepth)
            return fail("the formula nests too deeply");
        const bool ok = expressionAtDepth(context);
        --m_depth;
        return ok;
    }

    bool expressionAtDepth(Context context)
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

    bool binaryOperator()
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
    bool operand()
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

    bool stringLiteral()
    {
        size_t p = m_pos + 1;
        for (;;) {
            if (p >= m_text.size())
                return fail("a text in quotes is not closed");
            if (m_text[p] == '"') {
                if (peekAt(p + 1) == '"') {
                    p += 2;
                    continue;
                }
                break;
            }
            ++p;
        }
        m_out.append(m_text.substr(m_pos, p + 1 - m_pos));
        m_pos = p + 1;
        return true;
    }

    // An error value; its length, or 0 when text[p] starts none.
    size_t errorAt(size_t p, std::string_view& literal) const
    {
        for (std::string_view e : kErrorLiterals) {
            if (startsWithNoCase(m_text.substr(p), e)) {
                literal = e;
                return e.size();
            }
        }
        return 0;
    }

    bool errorLiteral()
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

    bool number()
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
    bool arrayConstant()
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
                if (equalsNoCase(word, "TRUE"))
                    m_out += "TRUE";
                else if (equalsNoCase(word, "FALSE"))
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
    bool word()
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
        if (equalsNoCase(word, "TRUE") || equalsNoCase(word, "FALSE")) {
            m_out += toUpper(word[0]) == 'T' ? "TRUE()" : "FALSE()";
            m_pos = e;
            return true;
        }
        m_pos = e;
        return definedName(word, -1);
    }

    // ---- references ----

    bool plainReference()
    {
        SheetPrefix none;
        return referenceAfter(none);
    }

    bool referenceAfter(const SheetPrefix& prefix)
    {
        Shape shape;
        Address a, b;
        const size_t e = scanReference(m_text, m_pos, shape, a, b);
        if (e == std::string_view::npos)
            return failAt("an unreadable reference");
        m_pos = e;
        if (peek() == '#')
            return fail("a reference to a spilled range has no OpenFormula form");
        emitReference(prefix, shape, a, b);
        return true;
    }

    bool shift(Address& a, bool rows, bool cols) const
    {
        if (rows && !a.rowAbs)
            a.row += m_rowShift;
        if (cols && !a.colAbs)
            a.col += m_colShift;
        return (!rows || (a.row >= 0 && a.row < kMaxRows)) && (!cols || (a.col >= 0 && a.col < kMaxColumns));
    }

    void emitPart(Shape shape, const Address& a)
    {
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

    void emitReference(const SheetPrefix& prefix, Shape shape, Address a, Address b)
    {
        m_referenceLike = true;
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
        if (!inside) {
            m_out += "#REF!";
            return;
        }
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
        m_refHasSheet = prefix.present && prefix.book < 0;
    }

    std::string_view documentSheetName(int64_t index) const
    {
        const auto i = static_cast<size_t>(index);
        const auto* names = m_owner.m_documentSheetNames;
        if (names && i < names->size() && !(*names)[i].empty())
            return (*names)[i];
        return m_book.sheets[i].name;
    }

    int64_t findSheet(std::string_view name)
    {
        if (!m_tables.indexed) {
            for (uint32_t i = 0; i < m_book.sheets.size(); ++i) {
                if (equalsNoCase(m_book.sheets[i].name, name))
                    return i;
            }
            return -1;
        }
        if (!m_tables.sheetsBuilt) {
            for (uint32_t i = 0; i < m_book.sheets.size(); ++i) {
                appendUpper(m_tables.key, m_book.sheets[i].name);
                m_tables.sheets.emplace(m_tables.key, i);
            }
            m_tables.sheetsBuilt = true;
        }
        appendUpper(m_tables.key, name);
        const auto it = m_tables.sheets.find(m_tables.key);
        return it == m_tables.sheets.end() ? -1 : static_cast<int64_t>(it->second);
    }

    bool resolveSheets(SheetPrefix& prefix)
    {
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
    bool afterPrefix(SheetPrefix& prefix)
    {
        if (peek() == '#') {
            std::string_view literal;
            if (errorAt(m_pos, literal) > 0 && literal == "#REF!")
                return errorLiteral();
            return failAt("an unreadable reference");
        }
        Shape shape;
        Address a, b;
        if (scanReference(m_text, m_pos, shape, a, b) != std::string_view::npos) {
            if (!resolveSheets(prefix))
                return false;
            return referenceAfter(prefix);
        }
        if (isWordStart(peek())) {
            const size_t e = wordEnd(m_pos);
            const std::string_view name = m_text.substr(m_pos, e - m_pos);
            m_pos = e;
            if (prefix.book >= 0 || prefix.threeD)
                return fail("a name in another workbook or across sheets has no OpenFormula form");
            if (!resolveSheets(prefix))
                return false;
            return definedName(name, prefix.first);
        }
        return failAt("an unreadable reference");
    }

    bool quotedPrefix()
    {
        std::string content;
        size_t p = m_pos + 1;
        for (;;) {
            if (p >= m_text.size())
                return fail("a sheet name in quotes is not closed");
            if (m_text[p] == '\'') {
                if (peekAt(p + 1) == '\'') {
                    content += '\'';
                    p += 2;
                    continue;
                }
                break;
            }
            content += m_text[p++];
        }
        if (peekAt(p + 1) != '!') {
            m_pos = p + 1;
            return failAt("a quoted name without \"!\"");
        }
        m_pos = p + 2;
        SheetPrefix prefix;
        prefix.present = true;
        std::string_view sheets = content;
        if (!sheets.empty() && sheets[0] == '[') {
            const size_t close = sheets.find(']');
            if (close == std::string_view::npos || !externalBook(sheets.substr(1, close - 1), prefix))
                return fail("a reference to another workbook in an unknown form");
            sheets.remove_prefix(close + 1);
        }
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
    bool externalBook(std::string_view digits, SheetPrefix& prefix)
    {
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
    bool bracket()
    {
        size_t p = m_pos + 1;
        while (p < m_text.size() && isDigit(m_text[p]))
            ++p;
        if (p > m_pos + 1 && peekAt(p) == ']' && (isWordStart(peekAt(p + 1)) || peekAt(p + 1) == '!')) {
            SheetPrefix prefix;
            prefix.present = true;
            if (!externalBook(m_text.substr(m_pos + 1, p - m_pos - 1), prefix))
                return fail(m_problem.empty() ? "a reference to another workbook in an unknown form" : m_problem);
            m_pos = p + 1;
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

    // ---- names ----

    const std::vector<uint32_t>* namesCalled(std::string_view name)
    {
        if (!m_tables.indexed) {
            m_tables.found.clear();
            for (uint32_t i = 0; i < m_book.names.size(); ++i) {
                if (equalsNoCase(m_book.names[i].name, name))
                    m_tables.found.push_back(i);
            }
            return m_tables.found.empty() ? nullptr : &m_tables.found;
        }
        if (!m_tables.namesBuilt) {
            for (uint32_t i = 0; i < m_book.names.size(); ++i) {
                appendUpper(m_tables.key, m_book.names[i].name);
                m_tables.names[m_tables.key].push_back(i);
            }
            m_tables.nameState.assign(m_book.names.size(), 0);
            m_tables.namesBuilt = true;
        }
        appendUpper(m_tables.key, name);
        const auto it = m_tables.names.find(m_tables.key);
        return it == m_tables.names.end() ? nullptr : &it->second;
    }

    // A defined name; scope: the sheet named before it ("Sheet1!Name"), or -1. global: "[0]!Name".
    bool definedName(std::string_view name, int64_t scope, bool global = false)
    {
        int64_t found = -1;
        bool localHere = false;
        if (const auto* candidates = namesCalled(name)) {
            const int64_t wanted = scope >= 0 ? scope : m_sheet;
            for (uint32_t i : *candidates) {
                const int64_t s = m_book.names[i].sheet;
                if (s >= 0 && s == m_sheet)
                    localHere = true;
                if (!global && s >= 0 && s == wanted)
                    found = i;
            }
            if (found < 0) {
                for (uint32_t i : *candidates) {
                    if (m_book.names[i].sheet < 0) {
                        found = i;
                        break;
                    }
                }
                // The workbook's name would be hidden in the document by the sheet's own.
                if (found >= 0 && localHere)
                    return fail("the name " + std::string(name) + " of the workbook is hidden by a sheet's name");
            }
        }
        if (found < 0) {
            if (scope < 0 && !global) {
                const int64_t table = findTable(name);
                if (table >= 0)
                    return emitTableRange(m_book.tables[static_cast<size_t>(table)], kData, 0, UINT32_MAX);
            }
            return fail("the formula uses the name " + std::string(name) + ", which is not defined");
        }
        const DefinedName& defined = m_book.names[static_cast<size_t>(found)];
        if (!m_owner.nameUsable(static_cast<uint32_t>(found)))
            return fail("the formula uses the name " + defined.name + ", which cannot be written to the document");
        if (defined.sheet >= 0 && defined.sheet != m_sheet) {
            appendSheetName(m_out, documentSheetName(defined.sheet));
            m_out += '.';
        }
        m_out += defined.name;
        m_referenceLike = true;
        return true;
    }

    // ---- functions ----

    bool functionCall(std::string_view name)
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

    // ---- tables ----

    int64_t findTable(std::string_view name)
    {
        if (!m_tables.indexed) {
            for (uint32_t i = 0; i < m_book.tables.size(); ++i) {
                if (equalsNoCase(m_book.tables[i].displayName, name) || equalsNoCase(m_book.tables[i].name, name))
                    return i;
            }
            return -1;
        }
        if (!m_tables.tablesBuilt) {
            for (uint32_t i = 0; i < m_book.tables.size(); ++i) {
                appendUpper(m_tables.key, m_book.tables[i].displayName);
                m_tables.tables.emplace(m_tables.key, i);
                appendUpper(m_tables.key, m_book.tables[i].name);
                m_tables.tables.emplace(m_tables.key, i);
            }
            m_tables.tablesBuilt = true;
        }
        appendUpper(m_tables.key, name);
        const auto it = m_tables.tables.find(m_tables.key);
        return it == m_tables.tables.end() ? -1 : static_cast<int64_t>(it->second);
    }

    // A column name up to its closing "]"; "'" takes the next character as it is.
    bool columnName(std::string& name)
    {
        name.clear();
        for (;;) {
            if (m_pos >= m_text.size())
                return fail("a table reference is not closed");
            const char c = m_text[m_pos];
            if (c == '\'') {
                if (m_pos + 1 >= m_text.size())
                    return fail("a table reference is not closed");
                name += m_text[m_pos + 1];
                m_pos += 2;
                continue;
            }
            if (c == ']')
                return true;
            if (c == '[')
                return failAt("an unexpected \"[\" in a table reference");
            name += c;
            ++m_pos;
        }
    }

    bool specialItem(uint8_t& flags)
    {
        const size_t close = m_text.find(']', m_pos);
        if (close == std::string_view::npos)
            return fail("a table reference is not closed");
        const std::string_view item = m_text.substr(m_pos, close - m_pos);
        for (const SpecialItem& special : kSpecialItems) {
            if (equalsNoCase(item, special.text)) {
                flags |= special.flag;
                m_pos = close;
                return true;
            }
        }
        return fail("the table reference item " + std::string(item) + " is unknown");
    }

    bool columnIndex(const Table& table, const std::string& name, uint32_t& index)
    {
        for (uint32_t i = 0; i < table.columns.size(); ++i) {
            if (equalsNoCase(table.columns[i].name, name)) {
                index = i;
                return true;
            }
        }
        return fail("the table " + table.displayName + " has no column " + name);
    }

    // Columns after "[" of an item: "Col]" or "Col]:[Col2]"; leaves m_pos after the last "]".
    bool columnItem(const Table& table, uint32_t& first, uint32_t& last)
    {
        std::string name;
        if (!columnName(name) || !columnIndex(table, name, first))
            return false;
        ++m_pos;
        last = first;
        if (peek() == ':' && peekAt(m_pos + 1) == '[') {
            m_pos += 2;
            if (!columnName(name) || !columnIndex(table, name, last))
                return false;
            ++m_pos;
        }
        if (last < first)
            std::swap(first, last);
        return true;
    }

    // "Table1[...]" or, unqualified, "[...]" within the formula's own table.
    bool tableReference(std::string_view tableName)
    {
        const Table* table = nullptr;
        if (!tableName.empty()) {
            const int64_t index = findTable(tableName);
            if (index < 0)
                return fail("the formula refers to the table " + std::string(tableName) + ", which is not defined");
            table = &m_book.tables[static_cast<size_t>(index)];
        } else {
            if (m_nameMode)
                return fail("a table reference without its table");
            for (const Table& t : m_book.tables) {
                if (static_cast<int64_t>(t.sheet) == m_sheet && m_row >= t.range.firstRow && m_row <= t.range.lastRow
                    && m_col >= t.range.firstCol && m_col <= t.range.lastCol) {
                    table = &t;
                    break;
                }
            }
            if (!table)
                return fail("a table reference outside of any table");
        }
        if (table->columns.empty() || table->range.lastCol - table->range.firstCol + 1 < table->columns.size())
            return fail("the table " + table->displayName + " is not recorded completely");

        uint8_t flags = 0;
        uint32_t first = 0;
        uint32_t last = UINT32_MAX;
        bool columns = false;
        ++m_pos; // "["
        // Spaces may stand around the items of a list; within a column name they count.
        size_t q = m_pos;
        while (q < m_text.size() && isSpace(m_text[q]))
            ++q;
        if (peekAt(q) == '@' || peekAt(q) == '[')
            m_pos = q;
        if (peek() == '@') {
            flags |= kThisRow;
            ++m_pos;
        }
        if (peek() == ']') {
            // Table1[] or Table1[@]
        } else if (peek() == '#') {
            if (!specialItem(flags))
                return false;
        } else if (peek() == '[') {
            // A list of items: [#Headers],[Col] or, after "@", [Col] or [Col1]:[Col2].
            for (;;) {
                skipSpace();
                if (peek() != '[')
                    return failAt("an unreadable table reference");
                ++m_pos;
                if (peek() == '#') {
                    if (!specialItem(flags))
                        return false;
                    ++m_pos;
                } else {
                    if (columns)
                        return failAt("a second column in a table reference");
                    if (!columnItem(*table, first, last))
                        return false;
                    columns = true;
                }
                skipSpace();
                if (peek() == ',') {
                    ++m_pos;
                    continue;
                }
                break;
            }
        } else {
            std::string name;
            if (!columnName(name) || !columnIndex(*table, name, first))
                return false;
            last = first;
            columns = true;
        }
        if (columns || flags != 0)
            skipSpace();
        if (peek() != ']')
            return failAt("an unreadable table reference");
        ++m_pos;
        return emitTableRange(*table, flags, first, last);
    }

    bool emitTableRange(const Table& table, uint8_t flags, uint32_t first, uint32_t last)
    {
        m_referenceLike = true;
        const CellRange& range = table.range;
        const uint32_t firstCol = range.firstCol + first;
        const uint32_t lastCol = last == UINT32_MAX ? range.lastCol : range.firstCol + last;
        const int64_t dataFirst = static_cast<int64_t>(range.firstRow) + table.headerRows;
        const int64_t dataLast = static_cast<int64_t>(range.lastRow) - table.totalsRows;
        int64_t top = 0;
        int64_t bottom = 0;
        bool rowRelative = false;
        if ((flags & kAll) || flags == 0 || flags == kData) {
            top = (flags & kAll) ? range.firstRow : dataFirst;
            bottom = (flags & kAll) ? range.lastRow : dataLast;
        } else if (flags == kThisRow) {
            if (m_nameMode)
                return fail("a table reference to the row of a cell, in a name");
            if (m_row < dataFirst || m_row > dataLast) {
                m_out += "#VALUE!";
                return true;
            }
            top = bottom = m_row;
            rowRelative = true;
        } else if (flags == kHeaders || flags == (kHeaders | kData)) {
            if (table.headerRows == 0) {
                m_out += "#REF!";
                return true;
            }
            top = range.firstRow;
            bottom = flags == kHeaders ? range.firstRow : dataLast;
        } else if (flags == kTotals || flags == (kData | kTotals)) {
            if (table.totalsRows == 0) {
                m_out += "#REF!";
                return true;
            }
            top = flags == kTotals ? range.lastRow : dataFirst;
            bottom = range.lastRow;
        } else {
            return fail("a table reference to rows that do not join");
        }
        if (top > bottom) {
            m_out += "#REF!";
            return true;
        }
        const size_t start = m_out.size();
        m_out += "[$";
        appendSheetName(m_out, documentSheetName(table.sheet));
        m_out += ".$";
        appendColumn(m_out, firstCol);
        if (!rowRelative)
            m_out += '$';
        appendNumber(m_out, static_cast<uint64_t>(top + 1));
        if (lastCol != firstCol || bottom != top) {
            m_out += ":.$";
            appendColumn(m_out, lastCol);
            if (!rowRelative)
                m_out += '$';
            appendNumber(m_out, static_cast<uint64_t>(bottom + 1));
        }
        m_out += ']';
        m_refStart = start;
        m_refEnd = m_out.size();
        m_refHasSheet = !rowRelative;
        return true;
    }

    FormulaTranslator& m_owner;
    const Workbook& m_book;
    Tables& m_tables;
    std::string& m_out;
    std::string& m_problem;
    std::string_view m_text;
    size_t m_pos = 0;
    int64_t m_sheet = -1;
    int64_t m_rowShift = 0;
    int64_t m_colShift = 0;
    int64_t m_row = 0;
    int64_t m_col = 0;
    bool m_nameMode = false;
    size_t m_outStart = 0;
    size_t m_refStart = std::string::npos;
    size_t m_refEnd = std::string::npos;
    bool m_refHasSheet = false;
    bool m_referenceLike = false;
    int m_depth = 0;
    static constexpr int kMaxDepth = 256;
};

// ---- the translator ---------------------------------------------------------------------------

FormulaTranslator::FormulaTranslator(const Workbook& book, const std::vector<std::string>* documentSheetNames)
    : FormulaTranslator(book, documentSheetNames, true)
{
}

FormulaTranslator::FormulaTranslator(const Workbook& book, const std::vector<std::string>* documentSheetNames,
                                     bool indexed)
    : m_book(book), m_documentSheetNames(documentSheetNames), m_tables(std::make_unique<Tables>())
{
    m_tables->indexed = indexed;
}

FormulaTranslator::~FormulaTranslator() = default;

bool FormulaTranslator::translate(std::string_view formula, uint32_t sheet, uint32_t originRow, uint32_t originCol,
                                  uint32_t row, uint32_t col)
{
    m_text.clear();
    m_problem.clear();
    if (sheet >= m_book.sheets.size()) {
        m_problem = "the formula's sheet is not in the workbook";
        return false;
    }
    m_text += "of:=";
    Parser parser(*this, m_text, m_problem);
    const bool ok = parser.run(formula, sheet, static_cast<int64_t>(row) - originRow,
                               static_cast<int64_t>(col) - originCol, row, col, false);
    if (!ok)
        m_text.clear();
    return ok;
}

const std::string& FormulaTranslator::text() const
{
    return m_text;
}

const std::string& FormulaTranslator::problem() const
{
    return m_problem;
}

bool FormulaTranslator::nameUsable(uint32_t index)
{
    if (index >= m_book.names.size())
        return false;
    if (m_tables->nameState.size() != m_book.names.size())
        m_tables->nameState.assign(m_book.names.size(), 0);
    uint8_t& state = m_tables->nameState[index];
    if (state == 2 || state == 3)
        return state == 2;
    if (state == 1 || m_nameDepth >= 64)
        return false; // a name defined through itself, or through a long chain of names
    state = 1;
    ++m_nameDepth;
    const DefinedName& name = m_book.names[index];
    bool usable = validDocumentName(name.name);
    if (usable) {
        std::string out;
        std::string problem;
        Parser parser(*this, out, problem);
        usable = parser.run(name.formula, name.sheet, 0, 0, 0, 0, true);
    }
    --m_nameDepth;
    m_tables->nameState[index] = usable ? 2 : 3;
    return usable;
}

TranslatedName FormulaTranslator::translateName(const DefinedName& name)
{
    TranslatedName result;
    if (m_book.sheets.empty()) {
        result.problem = "the workbook has no sheets";
        return result;
    }
    if (!validDocumentName(name.name)) {
        result.problem = "the name " + name.name + " is not a valid name in OpenDocument";
        return result;
    }
    const size_t baseSheet = name.sheet >= 0 && static_cast<size_t>(name.sheet) < m_book.sheets.size()
        ? static_cast<size_t>(name.sheet)
        : 0;
    if (name.sheet >= 0 && static_cast<size_t>(name.sheet) >= m_book.sheets.size()) {
        result.problem = "the name " + name.name + " belongs to a sheet that is not in the workbook";
        return result;
    }
    std::string out;
    Parser parser(*this, out, result.problem);
    if (!parser.run(name.formula, name.sheet, 0, 0, 0, 0, true))
        return result;
    size_t start = 0;
    size_t end = 0;
    if (parser.singleSheetReference(start, end)) {
        result.isRange = true;
        result.expression = out.substr(start + 1, end - start - 2);
    } else {
        result.expression = std::move(out);
    }
    result.baseCell = "$";
    const auto* names = m_documentSheetNames;
    appendSheetName(result.baseCell, names && baseSheet < names->size() && !(*names)[baseSheet].empty()
                                         ? std::string_view((*names)[baseSheet])
                                         : std::string_view(m_book.sheets[baseSheet].name));
    result.baseCell += ".$A$1";
    result.ok = true;
    return result;
}

TranslatedFormula translateFormula(std::string_view formula, const FormulaContext& context, uint32_t originRow,
                                   uint32_t originCol, uint32_t row, uint32_t col)
{
    TranslatedFormula result;
    if (!context.book) {
        result.problem = "no workbook for the formula";
        return result;
    }
    FormulaTranslator translator(*context.book, context.documentSheetNames, false);
    result.ok = translator.translate(formula, context.sheet, originRow, originCol, row, col);
    if (result.ok)
        result.text = translator.text();
    else
        result.problem = translator.problem();
    return result;
}

TranslatedName translateDefinedName(const DefinedName& name, const FormulaContext& context)
{
    if (!context.book) {
        TranslatedName result;
        result.problem = "no workbook for the name";
        return result;
    }
    FormulaTranslator translator(*context.book, context.documentSheetNames, false);
    return translator.translateName(name);
}

} // namespace cw
