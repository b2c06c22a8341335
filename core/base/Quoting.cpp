/*
 * Writes quoted text with each inner quote doubled, and reads it back.
 */
#include "core/base/Quoting.h"

namespace cw {

void appendQuoted(std::string& out, std::string_view text, char quote)
{
    out.reserve(out.size() + text.size() + 2);
    out += quote;
    for (char c : text) {
        if (c == quote)
            out += quote;
        out += c;
    }
    out += quote;
}

size_t closingQuote(std::string_view text, size_t open, std::string* content)
{
    const char quote = text[open];
    size_t p = open + 1;
    for (;;) {
        const size_t q = text.find(quote, p);
        if (q == std::string_view::npos)
            return q;
        if (content)
            content->append(text.substr(p, q - p));
        // A quote followed by another quote is an escaped quote; any other quote closes. Example:
        // for 'it''s' from 0, q=3 and text[4] is a quote, so content is "it'" and p=5; q=6 closes,
        // giving "it's".
        if (q + 1 >= text.size() || text[q + 1] != quote)
            return q;
        if (content)
            *content += quote;
        p = q + 2;
    }
}

} // namespace cw
