#include "convert/read/package/XmlScanner.h"

#include "convert/read/base/Utf8.h"
#include "core/base/AsciiCase.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

namespace cw::xml {

namespace {

// Byte classes.
enum : uint8_t {
    kSpace = 1,     // XML white space
    kName = 2,      // may stand in a name
    kTextStop = 4,  // ends a plain run of text: < & \r ]
    kValueStop = 8, // ends a plain run of an attribute value: < & " ' and white space but the blank
    kNameStart = 16, // may start a name
};

constexpr std::array<uint8_t, 256> makeClasses()
{
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        uint8_t k = 0;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            k |= kSpace;
        // Names: ASCII letters, digits and "_:-." as XML allows them; any other character beyond
        // ASCII (checked as UTF-8 elsewhere) is taken as it stands.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80)
            k |= kName | kNameStart;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            k |= kName;
        if (c == '<' || c == '&' || c == '\r' || c == ']')
            k |= kTextStop;
        if (c == '<' || c == '&' || c == '"' || c == '\'' || c == '\t' || c == '\n' || c == '\r')
            k |= kValueStop;
        t[static_cast<size_t>(c)] = k;
    }
    return t;
}

constexpr std::array<uint8_t, 256> kClass = makeClasses();

inline uint8_t classOf(char c) { return kClass[static_cast<unsigned char>(c)]; }
inline bool isSpace(char c) { return (classOf(c) & kSpace) != 0; }

// Past the name characters from p.
inline const char* skipName(const char* p, const char* end)
{
    while (p < end && (classOf(*p) & kName))
        ++p;
    return p;
}

// Whether a run of name characters is a name: it must start with a letter, '_', ':' or a
// character beyond ASCII.
inline bool isName(std::string_view run) { return !run.empty() && (classOf(run[0]) & kNameStart) != 0; }

bool startsWith(const char* p, const char* end, std::string_view prefix)
{
    return static_cast<size_t>(end - p) >= prefix.size() && std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

// Whether [p, end) is a proper beginning of prefix: more bytes could still complete it.
bool couldStart(const char* p, const char* end, std::string_view prefix)
{
    const auto n = static_cast<size_t>(end - p);
    return n < prefix.size() && std::memcmp(p, prefix.data(), n) == 0;
}

bool isXmlChar(uint32_t c)
{
    if (c < 0x20)
        return c == 0x9 || c == 0xA || c == 0xD;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// Checks UTF-8 from p; returns how many bytes hold whole, valid characters. An incomplete character
// at the end is left for more data; *bad is set to the offset of an invalid one.
size_t validateUtf8(const unsigned char* p, size_t n, size_t* bad)
{
    size_t i = 0;
    for (;;) {
        // Eight plain characters at a time: no byte with the top bit set and none below the blank.
        while (i + 8 <= n) {
            uint64_t v;
            std::memcpy(&v, p + i, sizeof v);
            constexpr uint64_t high = 0x8080808080808080ull, blanks = 0x2020202020202020ull;
            if (((v & high) | ((v - blanks) & ~v & high)) != 0)
                break;
            i += 8;
        }
        if (i >= n)
            return n;
        const unsigned c = p[i];
        if (c < 0x80) {
            if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) {
                *bad = i;
                return i;
            }
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned low = 0x80, high = 0xBF;
        if (c < 0xC2) {
            *bad = i;
            return i;
        } else if (c < 0xE0) {
            length = 2;
        } else if (c < 0xF0) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F; // no surrogates
        } else if (c < 0xF5) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            *bad = i;
            return i;
        }
        for (size_t k = 1; k < length; ++k) {
            if (i + k >= n)
                return i; // the rest of this character has not arrived yet
            const unsigned b = p[i + k];
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) {
                *bad = i;
                return i;
            }
        }
        if (c == 0xEF && p[i + 1] == 0xBF && (p[i + 2] == 0xBE || p[i + 2] == 0xBF)) {
            *bad = i; // U+FFFE and U+FFFF are no characters
            return i;
        }
        i += length;
    }
}

} // namespace


bool scannerReads(std::string_view head, bool wholePart)
{
    size_t i = 0;
    if (head.size() >= 3 && head.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    // Sixteen-bit encodings start with a byte order mark or with a zero byte next to the first '<'.
    if (head.size() >= i + 2 && (head[i] == '\0' || head[i + 1] == '\0'))
        return false;
    if (i < head.size() && (static_cast<unsigned char>(head[i]) == 0xFE || static_cast<unsigned char>(head[i]) == 0xFF))
        return false;
    if (head.size() < i + 6) {
        // Too short to hold a declaration: the part is short or has not arrived yet.
        return wholePart && head.substr(i).find("<?") == std::string_view::npos;
    }
    if (head.substr(i, 5) != "<?xml" || !isSpace(head[i + 5]))
        return true; // no declaration: UTF-8 by default
    const size_t close = head.find("?>", i + 5);
    if (close == std::string_view::npos)
        return false;
    // version="1.0" encoding="..." standalone="...": pseudo-attributes, each quoted.
    std::string_view rest = head.substr(i + 5, close - (i + 5));
    bool sawVersion = false;
    for (;;) {
        size_t k = 0;
        while (k < rest.size() && isSpace(rest[k]))
            ++k;
        rest.remove_prefix(k);
        if (rest.empty())
            break;
        if (k == 0)
            return false;
        const size_t eq = rest.find('=');
        if (eq == std::string_view::npos)
            return false;
        std::string_view name = rest.substr(0, eq);
        while (!name.empty() && isSpace(name.back()))
            name.remove_suffix(1);
        size_t q = eq + 1;
        while (q < rest.size() && isSpace(rest[q]))
            ++q;
        if (q >= rest.size() || (rest[q] != '"' && rest[q] != '\''))
            return false;
        const size_t endQuote = rest.find(rest[q], q + 1);
        if (endQuote == std::string_view::npos)
            return false;
        const std::string_view value = rest.substr(q + 1, endQuote - q - 1);
        if (name == "version") {
            if (sawVersion || value != "1.0")
                return false;
            sawVersion = true;
        } else if (name == "encoding") {
            if (!sawVersion || !equalsIgnoringAsciiCase(value, "utf-8"))
                return false;
        } else if (name == "standalone") {
            if (!sawVersion || (value != "yes" && value != "no"))
                return false;
        } else {
            return false;
        }
        rest.remove_prefix(endQuote + 1);
    }
    return sawVersion;
}

class Scanner::Impl {
public:
    explicit Impl(ScanSink& sink) : m_sink(sink)
    {
        m_atts.resize(32);
        m_names.reserve(256);
        m_nameEnds.reserve(32);
    }

    char* buffer(size_t size)
    {
        if (m_begin > 0) {
            account(m_begin);
            std::memmove(m_data.data(), m_data.data() + m_begin, m_end - m_begin);
            m_end -= m_begin;
            m_valid -= m_begin;
            m_begin = 0;
        }
        if (m_data.size() < m_end + size)
            m_data.resize(std::max(m_end + size, m_data.size() * 2));
        return m_data.data() + m_end;
    }

    size_t pending() const { return m_end - m_begin; }

    void parse(size_t size, bool last)
    {
        m_end += size;
        size_t bad = SIZE_MAX;
        m_valid += validateUtf8(reinterpret_cast<const unsigned char*>(m_data.data()) + m_valid, m_end - m_valid, &bad);
        if (bad != SIZE_MAX) {
            // Scan up to the bad character first: an earlier error is the one to report.
            scan(false);
            fail(m_data.data() + m_valid, "not well-formed (invalid token)");
        }
        if (last && m_valid < m_end)
            fail(m_data.data() + m_valid, "partial character");
        scan(last);
        if (last) {
            const char* at = m_data.data() + m_begin;
            if (m_begin < m_end)
                fail(at, "unclosed token");
            if (!m_rootSeen || !m_nameEnds.empty())
                fail(at, "no element found");
        }
    }

private:
    enum class Where : uint8_t { Prolog, Content, Epilog };

    [[noreturn]] void fail(const char* at, const char* reason, bool doctype = false)
    {
        ScanError error;
        error.reason = reason;
        error.doctype = doctype;
        const char* const base = m_data.data();
        uint64_t line = m_line;
        uint64_t column = m_column;
        for (const char* p = base; p < at; ++p) {
            if (*p == '\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
        }
        error.line = line;
        error.column = column;
        throw error;
    }

    // The first n bytes of the buffer are dropped: keep the line count for messages.
    void account(size_t n)
    {
        const char* p = m_data.data();
        const char* const end = p + n;
        const char* lastLine = nullptr;
        for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\n', static_cast<size_t>(end - q))));
             ++q) {
            ++m_line;
            lastLine = q;
        }
        m_column = lastLine ? static_cast<uint64_t>(end - lastLine - 1) : m_column + n;
    }

    void scan(bool last)
    {
        const char* p = m_data.data() + m_begin;
        const char* const end = m_data.data() + m_valid;
        if (m_atStart && p < end) {
            // The byte order mark and the XML declaration, which only stand first.
            if (couldStart(p, end, "\xEF\xBB\xBF") && !last)
                return;
            if (startsWith(p, end, "\xEF\xBB\xBF"))
                p += 3;
            if (couldStart(p, end, "<?xml ") && !last)
                return;
            if (startsWith(p, end, "<?xml") && end - p > 5 && isSpace(p[5])) {
                const char* close = find(p + 5, end, "?>");
                if (!close) {
                    if (last)
                        fail(p, "unclosed token");
                    return;
                }
                p = close + 2;
            }
            m_atStart = false;
            m_begin = static_cast<size_t>(p - m_data.data());
        }
        while (p < end) {
            const char* next = *p == '<' ? markup(p, end) : text(p, end, last);
            if (!next) {
                if (last)
                    fail(p, "unclosed token");
                break; // the token continues in data yet to come
            }
            p = next;
            m_begin = static_cast<size_t>(p - m_data.data());
        }
    }

    static const char* find(const char* p, const char* end, std::string_view what)
    {
        if (end - p < static_cast<std::ptrdiff_t>(what.size()))
            return nullptr;
        const char* const lastStart = end - what.size();
        while (p <= lastStart) {
            p = static_cast<const char*>(std::memchr(p, what[0], static_cast<size_t>(lastStart - p) + 1));
            if (!p)
                return nullptr;
            if (std::memcmp(p, what.data(), what.size()) == 0)
                return p;
            ++p;
        }
        return nullptr;
    }

    // Text up to the next markup. Returns where it ends, or nullptr when more data is needed.
    const char* text(const char* p, const char* end, bool last)
    {
        const char* q = p;
        if (m_where != Where::Content) {
            while (q < end && isSpace(*q))
                ++q;
            if (q < end && *q != '<')
                fail(q, m_where == Where::Epilog ? "junk after document element" : "syntax error");
            return q;
        }
        // Short runs (cell values) end at markup after a few plain characters.
        if (m_searched == 0) {
            while (q < end && !(classOf(*q) & kTextStop))
                ++q;
            if (q < end && *q == '<') {
                m_sink.scanText(std::string_view(p, static_cast<size_t>(q - p)));
                return q;
            }
        }
        // Where the run ends; a long one may have been searched in part before.
        const char* const lt =
            static_cast<const char*>(std::memchr(p + m_searched, '<', static_cast<size_t>(end - p) - m_searched));
        if (!lt) {
            if (!last) {
                m_searched = static_cast<size_t>(end - p);
                return nullptr;
            }
            fail(end, "no element found");
        }
        m_searched = 0;
        q = p;
        while (q < lt && !(classOf(*q) & kTextStop))
            ++q;
        // Entities, carriage returns or brackets: decode the run.
        m_scratch.clear();
        m_scratch.append(p, q);
        while (q < lt) {
            const char c = *q;
            if (c == '&') {
                q = entity(q, lt, m_scratch);
            } else if (c == '\r') {
                m_scratch.push_back('\n');
                q += (q + 1 < lt && q[1] == '\n') ? 2 : 1;
            } else if (c == ']') {
                if (lt - q >= 3 && q[1] == ']' && q[2] == '>')
                    fail(q, "not well-formed (invalid token)"); // "]]>" may not stand in text
                m_scratch.push_back(c);
                ++q;
            } else {
                const char* r = q;
                while (r < lt && !(classOf(*r) & kTextStop))
                    ++r;
                m_scratch.append(q, r);
                q = r;
            }
        }
        m_sink.scanText(m_scratch);
        return lt;
    }

    // Decodes the reference at p (which is '&') into out; it must end before end.
    const char* entity(const char* p, const char* end, std::string& out)
    {
        const char* semi = p + 1;
        while (semi < end && *semi != ';' && semi - p < 16)
            ++semi;
        if (semi >= end || *semi != ';')
            fail(p, "not well-formed (invalid token)");
        const std::string_view name(p + 1, static_cast<size_t>(semi - p - 1));
        if (!name.empty() && name[0] == '#') {
            uint32_t value = 0;
            bool hex = name.size() > 1 && name[1] == 'x';
            const size_t from = hex ? 2 : 1;
            if (name.size() <= from)
                fail(p, "not well-formed (invalid token)");
            for (size_t i = from; i < name.size(); ++i) {
                const char c = name[i];
                uint32_t digit;
                if (c >= '0' && c <= '9')
                    digit = static_cast<uint32_t>(c - '0');
                else if (hex && c >= 'a' && c <= 'f')
                    digit = static_cast<uint32_t>(c - 'a' + 10);
                else if (hex && c >= 'A' && c <= 'F')
                    digit = static_cast<uint32_t>(c - 'A' + 10);
                else
                    fail(p, "not well-formed (invalid token)");
                value = value * (hex ? 16 : 10) + digit;
                if (value > 0x10FFFF)
                    fail(p, "reference to invalid character number");
            }
            if (!isXmlChar(value))
                fail(p, "reference to invalid character number");
            appendUtf8(out, value);
        } else if (name == "lt") {
            out.push_back('<');
        } else if (name == "gt") {
            out.push_back('>');
        } else if (name == "amp") {
            out.push_back('&');
        } else if (name == "quot") {
            out.push_back('"');
        } else if (name == "apos") {
            out.push_back('\'');
        } else {
            fail(p, "undefined entity");
        }
        return semi + 1;
    }

    // Markup at p (which is '<'). Returns where it ends, or nullptr when more data is needed.
    const char* markup(const char* p, const char* end)
    {
        if (end - p < 2)
            return nullptr;
        switch (p[1]) {
        case '/':
            return endTag(p, end);
        case '?':
            return instruction(p, end);
        case '!':
            return declaration(p, end);
        default:
            return startTag(p, end);
        }
    }

    const char* startTag(const char* p, const char* end)
    {
        if (m_where == Where::Epilog)
            fail(p, "junk after document element");
        const char* q = p + 1;
        const char* const nameStart = q;
        q = skipName(q, end);
        if (q == end)
            return nullptr;
        const std::string_view name(nameStart, static_cast<size_t>(q - nameStart));
        if (!isName(name))
            fail(nameStart, "not well-formed (invalid token)");

        // Decoded values never outgrow their source, so views into the scratch stay valid.
        m_scratch.clear();
        m_scratch.reserve(static_cast<size_t>(end - p));
        m_attCount = 0;
        for (;;) {
            const char* const beforeSpace = q;
            while (q < end && isSpace(*q))
                ++q;
            if (q == end)
                return nullptr;
            if (*q == '>') {
                ++q;
                open(name);
                m_sink.scanStart(name, std::span<const std::string_view>(m_atts.data(), m_attCount));
                return q;
            }
            if (*q == '/') {
                if (q + 1 == end)
                    return nullptr;
                if (q[1] != '>')
                    fail(q, "not well-formed (invalid token)");
                if (m_where == Where::Prolog) {
                    m_where = Where::Epilog;
                    m_rootSeen = true;
                }
                m_sink.scanStart(name, std::span<const std::string_view>(m_atts.data(), m_attCount));
                m_sink.scanEnd(name);
                return q + 2;
            }
            if (q == beforeSpace)
                fail(q, "not well-formed (invalid token)");
            const char* const attStart = q;
            q = skipName(q, end);
            if (q == end)
                return nullptr;
            const std::string_view attName(attStart, static_cast<size_t>(q - attStart));
            if (!isName(attName))
                fail(q, "not well-formed (invalid token)");
            while (q < end && isSpace(*q))
                ++q;
            if (q == end)
                return nullptr;
            if (*q != '=')
                fail(q, "not well-formed (invalid token)");
            ++q;
            while (q < end && isSpace(*q))
                ++q;
            if (q == end)
                return nullptr;
            const char quote = *q;
            if (quote != '"' && quote != '\'')
                fail(q, "not well-formed (invalid token)");
            ++q;
            const char* const valueStart = q;
            while (q < end && !(classOf(*q) & kValueStop))
                ++q;
            if (q == end)
                return nullptr;
            std::string_view value;
            if (*q == quote) {
                value = std::string_view(valueStart, static_cast<size_t>(q - valueStart));
                ++q;
            } else {
                q = attributeValue(valueStart, q, end, quote, value);
                if (!q)
                    return nullptr;
            }
            if (m_attCount < 2 * kFewAttributes) {
                for (size_t i = 0; i < m_attCount; i += 2) {
                    if (m_atts[i] == attName)
                        fail(attStart, "duplicate attribute");
                }
            } else {
                // A tag with very many attributes: a set keeps the check linear.
                if (m_attCount == 2 * kFewAttributes) {
                    m_attNames.clear();
                    for (size_t i = 0; i < m_attCount; i += 2)
                        m_attNames.insert(m_atts[i]);
                }
                if (!m_attNames.insert(attName).second)
                    fail(attStart, "duplicate attribute");
            }
            if (m_attCount + 2 > m_atts.size())
                m_atts.resize(m_atts.size() * 2);
            m_atts[m_attCount++] = attName;
            m_atts[m_attCount++] = value;
        }
    }

    // The value from start, whose plain run ends at q, up to its closing quote: references decoded,
    // white space characters made blanks. Returns past the quote, or nullptr when more is needed.
    const char* attributeValue(const char* start, const char* q, const char* end, char quote, std::string_view& value)
    {
        const size_t at = m_scratch.size();
        m_scratch.append(start, q);
        while (q < end && *q != quote) {
            const char c = *q;
            if (c == '<') {
                fail(q, "not well-formed (invalid token)");
            } else if (c == '&') {
                const char* semi = static_cast<const char*>(std::memchr(q, ';', static_cast<size_t>(end - q)));
                if (!semi)
                    return nullptr;
                q = entity(q, semi + 1, m_scratch);
            } else if (c == '\r') {
                if (q + 1 == end)
                    return nullptr;
                m_scratch.push_back(' ');
                q += q[1] == '\n' ? 2 : 1;
            } else if (c == '\t' || c == '\n') {
                m_scratch.push_back(' ');
                ++q;
            } else {
                m_scratch.push_back(c);
                ++q;
            }
        }
        if (q == end)
            return nullptr;
        value = std::string_view(m_scratch).substr(at);
        return q + 1;
    }

    void open(std::string_view name)
    {
        if (m_where == Where::Prolog) {
            m_where = Where::Content;
            m_rootSeen = true;
        }
        m_names.append(name);
        m_nameEnds.push_back(m_names.size());
    }

    static bool sameBytes(const char* a, const char* b, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            if (a[i] != b[i])
                return false;
        }
        return true;
    }

    const char* endTag(const char* p, const char* end)
    {
        // The usual case first: the name of the element open, then '>'.
        if (!m_nameEnds.empty()) {
            const size_t top = m_nameEnds.size() > 1 ? m_nameEnds[m_nameEnds.size() - 2] : 0;
            const size_t length = m_nameEnds.back() - top;
            const char* const q = p + 2;
            if (static_cast<size_t>(end - q) > length && q[length] == '>' && sameBytes(q, m_names.data() + top, length)) {
                m_sink.scanEnd(std::string_view(q, length));
                m_names.resize(top);
                m_nameEnds.pop_back();
                if (m_nameEnds.empty())
                    m_where = Where::Epilog;
                return q + length + 1;
            }
        }
        const char* q = p + 2;
        const char* const nameStart = q;
        q = skipName(q, end);
        const std::string_view name(nameStart, static_cast<size_t>(q - nameStart));
        while (q < end && isSpace(*q))
            ++q;
        if (q == end)
            return nullptr;
        if (*q != '>' || !isName(name))
            fail(q, "not well-formed (invalid token)");
        if (m_nameEnds.empty())
            fail(p, m_where == Where::Epilog ? "junk after document element" : "syntax error");
        const size_t top = m_nameEnds.size() > 1 ? m_nameEnds[m_nameEnds.size() - 2] : 0;
        if (std::string_view(m_names).substr(top) != name)
            fail(nameStart, "mismatched tag");
        m_sink.scanEnd(name);
        m_names.resize(top);
        m_nameEnds.pop_back();
        if (m_nameEnds.empty())
            m_where = Where::Epilog;
        return q + 1;
    }

    // A processing instruction: skipped. Its target may not be "xml" (the declaration stands first).
    const char* instruction(const char* p, const char* end)
    {
        const char* close = find(p + 2, end, "?>");
        if (!close)
            return nullptr;
        const char* q = p + 2;
        q = skipName(q, close);
        const std::string_view target(p + 2, static_cast<size_t>(q - p - 2));
        if (!isName(target) || (q < close && !isSpace(*q)))
            fail(p, "not well-formed (invalid token)");
        if (equalsIgnoringAsciiCase(target, "xml"))
            fail(p, "XML or text declaration not at start of entity");
        return close + 2;
    }

    // Comments, character data sections and document type declarations.
    const char* declaration(const char* p, const char* end)
    {
        if (couldStart(p, end, "<!--") || couldStart(p, end, "<![CDATA[") || couldStart(p, end, "<!DOCTYPE"))
            return nullptr;
        if (startsWith(p, end, "<!--")) {
            const char* dashes = find(p + 4, end, "--");
            if (!dashes)
                return nullptr;
            if (dashes + 2 == end)
                return nullptr;
            if (dashes[2] != '>')
                fail(dashes, "not well-formed (invalid token)");
            return dashes + 3;
        }
        if (startsWith(p, end, "<![CDATA[")) {
            if (m_where != Where::Content)
                fail(p, "not well-formed (invalid token)");
            const char* close = find(p + 9, end, "]]>");
            if (!close)
                return nullptr;
            const std::string_view data(p + 9, static_cast<size_t>(close - p - 9));
            if (data.find('\r') == std::string_view::npos) {
                m_sink.scanText(data);
            } else {
                m_scratch.clear();
                for (size_t i = 0; i < data.size(); ++i) {
                    if (data[i] != '\r')
                        m_scratch.push_back(data[i]);
                    else if (i + 1 >= data.size() || data[i + 1] != '\n')
                        m_scratch.push_back('\n');
                }
                m_sink.scanText(m_scratch);
            }
            return close + 3;
        }
        if (startsWith(p, end, "<!DOCTYPE") && m_where == Where::Prolog)
            fail(p, "document type declaration", true);
        fail(p, "not well-formed (invalid token)");
    }

    ScanSink& m_sink;
    std::vector<char> m_data;
    size_t m_begin = 0; // scanned up to here
    size_t m_valid = 0; // UTF-8 checked up to here
    size_t m_end = 0;   // data up to here
    size_t m_searched = 0; // how much of the text run at m_begin is known to hold no markup
    uint64_t m_line = 1;  // of m_data[0]
    uint64_t m_column = 0;
    bool m_atStart = true;
    bool m_rootSeen = false;
    Where m_where = Where::Prolog;
    std::string m_names; // the names of the open elements, one after the other
    std::vector<size_t> m_nameEnds;
    std::vector<std::string_view> m_atts; // name, value, name, value... of the tag being read
    size_t m_attCount = 0;
    static constexpr size_t kFewAttributes = 16;
    std::unordered_set<std::string_view> m_attNames; // for tags with more than a few
    std::string m_scratch;
};

Scanner::Scanner(ScanSink& sink) : m_impl(std::make_unique<Impl>(sink)) {}
Scanner::~Scanner() = default;

char* Scanner::buffer(size_t size) { return m_impl->buffer(size); }
void Scanner::parse(size_t size, bool last) { m_impl->parse(size, last); }
size_t Scanner::pending() const { return m_impl->pending(); }

} // namespace cw::xml
