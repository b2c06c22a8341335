#include "convert/read/biff/FormulaText.h"

#include <charconv>

namespace cw::biff {

namespace {

// Upper-case ASCII letters followed by digits, or R1C1-like: names that would read as a reference.
bool looksLikeReference(std::string_view name)
{
    size_t i = 0;
    while (i < name.size() && ((name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= 'a' && name[i] <= 'z')))
        ++i;
    if (i == 0 || i > 3 || i == name.size())
        return false;
    size_t j = i;
    while (j < name.size() && name[j] >= '0' && name[j] <= '9')
        ++j;
    return j == name.size();
}

bool isR1C1Like(std::string_view name)
{
    if (name.empty() || (name[0] != 'R' && name[0] != 'r' && name[0] != 'C' && name[0] != 'c'))
        return false;
    for (char c : name) {
        if (!(c == 'R' || c == 'r' || c == 'C' || c == 'c' || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}


} // namespace

bool sheetNeedsQuotes(std::string_view name)
{
    if (name.empty())
        return true;
    if (name[0] >= '0' && name[0] <= '9')
        return true;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'
                           || c == '.' || c >= 0x80;
        if (!plain)
            return true;
    }
    if (looksLikeReference(name) || isR1C1Like(name))
        return true;
    return name == "TRUE" || name == "FALSE";
}

void appendStringLiteral(std::string& out, std::string_view text)
{
    appendQuoted(out, text, '"');
}

void appendSheetPrefix(std::string& out, std::string_view book, std::string_view first, std::string_view last)
{
    std::string plain(book);
    plain += first;
    if (last != first) {
        plain += ':';
        plain += last;
    }
    if (sheetNeedsQuotes(first) || (last != first && sheetNeedsQuotes(last)))
        appendQuoted(out, plain);
    else
        out += plain;
    out += '!';
}

void appendSheetName(std::string& out, std::string_view name)
{
    if (sheetNeedsQuotes(name))
        appendQuoted(out, name);
    else
        out += name;
}

// Excel shows a formula's constants with 15 significant digits, and that is the number its
// author typed: a file may hold the double next to it (0.284 stored one step above, which the
// shortest exact text spells 0.28400000000000003). Fewer digits when fewer read back the same.
void appendFormulaNumber(std::string& out, double value)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::general, 15);
    std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
    const size_t e = text.find('e');
    if (e == std::string_view::npos) {
        out += text;
        return;
    }
    out += text.substr(0, e);
    out += 'E';
    std::string_view exp = text.substr(e + 1);
    if (!exp.empty() && exp[0] != '-' && exp[0] != '+')
        out += '+';
    out += exp;
}

} // namespace cw::biff
