#include "convert/formula/FormulaParser.h"

namespace cw::formula {

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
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

} // namespace cw::formula
