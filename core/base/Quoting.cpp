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

} // namespace cw
