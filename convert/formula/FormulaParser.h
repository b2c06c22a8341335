// The formula translator's parts, shared by the files that implement it: the character and
// reference helpers, the look-up tables of one workbook and the parser. Only the translator's own
// files include this header.
#pragma once

#include "core/base/AsciiCase.h"
#include "core/base/Quoting.h"
#include "convert/formula/FormulaTranslator.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cw {

namespace formula {

// ---- characters ----

inline bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline char toUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool isHigh(char c)
{
    return static_cast<unsigned char>(c) >= 0x80;
}

// The first character of a name, a function or an unquoted sheet name.
inline bool isWordStart(char c)
{
    return isLetter(c) || c == '_' || c == '\\' || isHigh(c);
}

inline bool isWordChar(char c)
{
    return isWordStart(c) || isDigit(c) || c == '.' || c == '?';
}

inline bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool startsWithNoCase(std::string_view text, std::string_view prefix);

void appendUpper(std::string& out, std::string_view text);

// The index of the first item one of whose names (keys(item): a list of names) is name, in any
// case; -1 when none is. Searched in order, or, when indexed, through index, built on first use
// (built says whether it is); key is scratch space.
template <typename Items, typename Keys>
int64_t findByName(const Items& items, std::string_view name, bool indexed, bool& built,
                   std::unordered_map<std::string, uint32_t>& index, std::string& key, Keys keys)
{
    if (!indexed) {
        for (uint32_t i = 0; i < items.size(); ++i) {
            for (std::string_view k : keys(items[i])) {
                if (equalsIgnoringAsciiCase(k, name))
                    return i;
            }
        }
        return -1;
    }
    if (!built) {
        for (uint32_t i = 0; i < items.size(); ++i) {
            for (std::string_view k : keys(items[i])) {
                appendUpper(key, k);
                index.emplace(key, i);
            }
        }
        built = true;
    }
    appendUpper(key, name);
    const auto it = index.find(key);
    return it == index.end() ? -1 : static_cast<int64_t>(it->second);
}

// Decodes one UTF-8 sequence at text[i]; returns its length (1 for a stray byte).
size_t decodeUtf8(std::string_view text, size_t i, uint32_t& cp);

// Letters beyond ASCII that LibreOffice reads inside an unquoted sheet name. Anything else is
// quoted, which it always reads.
bool isLetterBeyondAscii(uint32_t cp);

// LibreOffice writes a sheet name bare when it is a word of letters, digits and underscores that
// does not read as a number, and quoted otherwise.
bool sheetNameNeedsQuotes(std::string_view name);


void appendSheetName(std::string& out, std::string_view name);

// Names LibreOffice accepts for a named range or expression: a letter or underscore, then
// letters, digits, underscores and points.
bool validDocumentName(std::string_view name);

void appendNumber(std::string& out, uint64_t value);

void appendColumn(std::string& out, uint64_t col);

// ---- references ----

struct Address {
    int64_t row = 0;
    int64_t col = 0;
    bool rowAbs = false;
    bool colAbs = false;
};

enum class Shape : uint8_t { Cell, Area, Columns, Rows };

// A column of up to three letters within the grid at text[p]; returns the end or npos.
size_t scanColumn(std::string_view text, size_t p, Address& a);

size_t scanRow(std::string_view text, size_t p, Address& a);

size_t scanCell(std::string_view text, size_t p, Address& a);

// Whether a reference may end before text[p]: a reference is not the start of a longer word.
bool referenceEndsAt(std::string_view text, size_t p);

// A cell, an area, whole columns or whole rows at text[p] ("B3", "$A$1:B$4", "E:F", "5:6");
// returns the end or npos.
size_t scanReference(std::string_view text, size_t p, Shape& shape, Address& a, Address& b);

// The address of an external workbook as LibreOffice reads it: a URL; a relative path stays
// relative (LibreOffice resolves it against the document's own folder).
void appendExternalAddress(std::string& out, std::string_view target);

struct SpecialItem {
    std::string_view text;
    uint8_t flag;
};

inline constexpr uint8_t kAll = 1, kData = 2, kHeaders = 4, kTotals = 8, kThisRow = 16;

inline constexpr SpecialItem kSpecialItems[] = {
    {"#All", kAll}, {"#Data", kData}, {"#Headers", kHeaders}, {"#Totals", kTotals}, {"#This Row", kThisRow},
};

inline constexpr std::string_view kErrorLiterals[] = {
    "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};

} // namespace formula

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


// ---- the parser ----

// Reads a formula of the workbook's grammar and writes its OpenFormula form as it goes: both
// languages give their operators the same precedence, so the tokens keep their order and the
// parentheses stay as written. Its parts live in FormulaParser.cpp (expressions, operands and
// functions), FormulaReferences.cpp (cell references and sheet names), FormulaNames.cpp (defined
// names) and FormulaStructuredReferences.cpp (tables).
class FormulaTranslator::Parser {
public:
    Parser(FormulaTranslator& owner, std::string& out, std::string& problem)
        : m_owner(owner), m_book(owner.m_book), m_tables(*owner.m_tables), m_out(out), m_problem(problem)
    {
    }

    // sheet < 0: a workbook-scope name's definition. nameMode: a defined name (no cell).
    bool run(std::string_view text, int64_t sheet, int64_t rowShift, int64_t colShift, int64_t row, int64_t col,
             bool nameMode);

    // Whether the whole output is one reference to cells of this workbook with a sheet name, and
    // where it lies in the output.
    bool singleSheetReference(size_t& start, size_t& end) const;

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

    bool fail(std::string message);

    bool failAt(std::string_view what);

    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    char peekAt(size_t p) const { return p < m_text.size() ? m_text[p] : '\0'; }

    bool skipSpace();

    size_t wordEnd(size_t p) const;

    // After a space: whether a reference follows, which makes the space the intersection.
    bool referenceFollows() const;

    // expression := prefix* operand (postfix | binary-operator expression)*
    bool expression(Context context);

    bool expressionAtDepth(Context context);

    bool binaryOperator();

    // Leaves m_referenceLike telling whether the operand may be a reference.
    bool operand();

    bool stringLiteral();

    // An error value; its length, or 0 when text[p] starts none.
    size_t errorAt(size_t p, std::string_view& literal) const;

    bool errorLiteral();

    bool number();

    // {1,2;3,4} becomes {1;2|3;4}.
    bool arrayConstant();

    // A word: a function call, a sheet name before "!", a table, a reference, TRUE or FALSE, or a
    // defined name.
    bool word();

    bool plainReference();

    bool referenceAfter(const SheetPrefix& prefix);

    bool shift(formula::Address& a, bool rows, bool cols) const;

    void emitPart(formula::Shape shape, const formula::Address& a);

    void emitReference(const SheetPrefix& prefix, formula::Shape shape, formula::Address a, formula::Address b);

    std::string_view documentSheetName(int64_t index) const;

    int64_t findSheet(std::string_view name);

    bool resolveSheets(SheetPrefix& prefix);

    // After "Sheet!", "'Sheet name'!", "Sheet1:Sheet3!" or "[1]Sheet!".
    bool afterPrefix(SheetPrefix& prefix);

    bool quotedPrefix();

    // "[n]": the external workbook n (1-based); 0 is this workbook.
    bool externalBook(std::string_view digits, SheetPrefix& prefix);

    // "[1]Sheet!A1", "[1]!Name" or a structured reference within the formula's own table.
    bool bracket();

    const std::vector<uint32_t>* namesCalled(std::string_view name);

    // A defined name; scope: the sheet named before it ("Sheet1!Name"), or -1. global: "[0]!Name".
    bool definedName(std::string_view name, int64_t scope, bool global = false);

    bool functionCall(std::string_view name);

    int64_t findTable(std::string_view name);

    // A column name up to its closing "]"; "'" takes the next character as it is.
    bool columnName(std::string& name);

    bool specialItem(uint8_t& flags);

    bool columnIndex(const Table& table, const std::string& name, uint32_t& index);

    // Columns after "[" of an item: "Col]" or "Col]:[Col2]"; leaves m_pos after the last "]".
    bool columnItem(const Table& table, uint32_t& first, uint32_t& last);

    // "Table1[...]" or, unqualified, "[...]" within the formula's own table.
    bool tableReference(std::string_view tableName);

    bool emitTableRange(const Table& table, uint8_t flags, uint32_t first, uint32_t last);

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

} // namespace cw
