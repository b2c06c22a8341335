/*
 * Escapes text and formats numbers straight into room the caller has obtained, and implements
 * XmlWriter's element and attribute methods on top of room() and commit(). putEscaped copies runs
 * of bytes that need nothing and handles each other byte on its own. appendEscaped and rawEscaped
 * cut long texts into slices, so each request for room stays near kMaxEscapedGrowth times one
 * slice. start leaves its tag open so attributes can follow, and the next start, text or raw
 * closes it. end writes "/>" when nothing came inside, otherwise a closing tag, and then hands the
 * buffer to the sink once it has passed kChunkSize.
 */
#include "convert/ods/XmlWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace cw {

namespace {

// Characters that need attention: markup, quotes, control characters and bytes above ASCII.
constexpr bool needsCare(unsigned char c, bool attribute)
{
    // Tab, newline and carriage return fall in the c < 0x20 range too; the switch below decides
    // how each is written.
    return c == '<' || c == '>' || c == '&' || c >= 0x80 || c < 0x20 || (attribute && c == '"');
}

// Length of a well-formed UTF-8 sequence at text[i] that XML allows, or 0.
size_t validUtf8(std::string_view text, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    const size_t left = text.size() - i;
    const auto cont = [&](size_t k) { return (b(i + k) & 0xC0) == 0x80; };
    // Starting at 0xC2 rejects the overlong two-byte forms led by 0xC0 and 0xC1.
    if (c >= 0xC2 && c <= 0xDF)
        return left >= 2 && cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !cont(1) || !cont(2))
            return 0;
        const unsigned cp = (c & 0x0Fu) << 12 | (b(i + 1) & 0x3Fu) << 6 | (b(i + 2) & 0x3Fu);
        // Rejects overlong three-byte forms, UTF-16 surrogates, and U+FFFE and U+FFFF, which XML
        // does not allow.
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !cont(1) || !cont(2) || !cont(3))
            return 0;
        const unsigned cp = (c & 0x07u) << 18 | (b(i + 1) & 0x3Fu) << 12 | (b(i + 2) & 0x3Fu) << 6 | (b(i + 3) & 0x3Fu);
        // The bounds reject overlong four-byte forms and anything above U+10FFFF.
        return cp >= 0x10000 && cp <= 0x10FFFF ? 4 : 0;
    }
    return 0;
}

} // namespace

char* putEscaped(char* out, std::string_view text, bool attribute)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        size_t j = i;
        while (j < n && !needsCare(static_cast<unsigned char>(text[j]), attribute))
            ++j;
        std::memcpy(out, text.data() + i, j - i);
        out += j - i;
        if (j == n)
            break;
        const unsigned char c = static_cast<unsigned char>(text[j]);
        if (c >= 0x80) {
            const size_t len = validUtf8(text, j);
            if (len > 0) {
                std::memcpy(out, text.data() + j, len);
                out += len;
                i = j + len;
            } else {
                // Only the one offending byte is replaced, and the scan resumes at the next byte,
                // so a malformed sequence of n bytes yields up to n replacement characters.
                out = putText(out, "\xEF\xBF\xBD");
                i = j + 1;
            }
            continue;
        }
        switch (c) {
        // "&quot;" is the longest output for one input byte, at six bytes, which is the growth
        // kMaxEscapedGrowth allows for.
        case '<': out = putText(out, "&lt;"); break;
        case '>': out = putText(out, "&gt;"); break;
        case '&': out = putText(out, "&amp;"); break;
        case '"': out = putText(out, "&quot;"); break;
        // Inside an attribute, a parser's normalisation would turn a literal tab or newline into a
        // space, so they go out as character references; in text they stay as they are.
        case '\t': out = attribute ? putText(out, "&#9;") : putText(out, "\t"); break;
        case '\n': out = attribute ? putText(out, "&#10;") : putText(out, "\n"); break;
        // A carriage return is always escaped, because a parser turns a literal one into a
        // newline.
        case '\r': out = putText(out, "&#13;"); break;
        default: break; // other control characters cannot appear in XML 1.0
        }
        i = j + 1;
    }
    return out;
}

namespace {

// The length of the first slice of a long text to escape: about kSlice bytes, never ending within
// a character, so that the room asked for stays small.
constexpr size_t kSlice = 64 * 1024;
size_t sliceLength(std::string_view text)
{
    if (text.size() <= kSlice)
        return text.size();
    size_t cut = kSlice;
    // text[cut] is the first byte after the slice; stepping back over up to three continuation
    // bytes keeps a character whole. For example, if bytes 65536 and 65535 are continuation bytes,
    // the cut moves to 65534.
    for (int back = 0; back < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    return cut;
}

} // namespace

void appendEscaped(std::string& out, std::string_view text, bool attribute)
{
    do {
        const size_t n = sliceLength(text);
        const size_t old = out.size();
        // Grows to the worst case first, then shrinks to the end that putEscaped actually reached.
        out.resize(old + n * kMaxEscapedGrowth);
        char* end = putEscaped(out.data() + old, text.substr(0, n), attribute);
        out.resize(static_cast<size_t>(end - out.data()));
        text.remove_prefix(n);
    } while (!text.empty());
}

char* putNumber(char* out, double value)
{
    // value == 0 also matches -0, so "-0" is never written.
    if (!std::isfinite(value) || value == 0) { // NaN, infinities, and -0
        *out = '0';
        return out + 1;
    }
    return std::to_chars(out, out + kMaxNumberText, value).ptr;
}

void appendNumber(std::string& out, double value)
{
    char buf[kMaxNumberText];
    out.append(buf, putNumber(buf, value));
}

char* putInt(char* out, int64_t value)
{
    return std::to_chars(out, out + kMaxIntText, value).ptr;
}

// A quarter of a chunk more than kChunkSize leaves room for what the last element writes past the
// threshold before maybeFlush hands the buffer on.
XmlWriter::XmlWriter(ChunkSink& sink) : XmlWriter(sink, kChunkSize + kChunkSize / 4) {}

XmlWriter::XmlWriter(ChunkSink& sink, size_t reserve) : m_sink(sink)
{
    m_buf.reserve(reserve);
}

void XmlWriter::grow(size_t size)
{
    // The room doubles, within the allocation there is as long as it is large enough (the pages
    // are touched only as the output reaches them).
    const size_t needed = m_used + size;
    // Example: with size 4096, m_used 4000 and size 200, the target is 8192; if the capacity is
    // 5120, which covers the 4200 needed, the buffer is resized only to 5120.
    size_t target = std::max<size_t>(m_buf.size() * 2, 4096);
    if (m_buf.capacity() >= needed)
        target = std::min(target, m_buf.capacity());
    m_buf.resize(std::max(target, needed));
}

namespace {

// Writes ' name="' at out, the start of an attribute; returns the end.
inline char* putAttributeStart(char* out, std::string_view name)
{
    *out++ = ' ';
    out = putText(out, name);
    return putText(out, "=\"");
}

} // namespace

void XmlWriter::declaration()
{
    raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

void XmlWriter::start(std::string_view name)
{
    closeStartTag();
    char* p = room(name.size() + 1);
    *p++ = '<';
    commit(putText(p, name));
    m_stack.push_back(name);
    m_open = true;
}

void XmlWriter::attr(std::string_view name, std::string_view value)
{
    // Writes directly after the tag name without closing it, so attributes must come right after
    // start, before any text or child.
    commit(putAttributeStart(room(name.size() + 3), name));
    rawEscaped(value, true);
    rawChar('"');
}

void XmlWriter::attr(std::string_view name, int64_t value)
{
    char* p = putAttributeStart(room(name.size() + kMaxIntText + 4), name);
    p = putInt(p, value);
    *p++ = '"';
    commit(p);
}

void XmlWriter::attrNumber(std::string_view name, double value)
{
    char* p = putAttributeStart(room(name.size() + kMaxNumberText + 4), name);
    p = putNumber(p, value);
    *p++ = '"';
    commit(p);
}

void XmlWriter::attrLength(std::string_view name, double value, std::string_view unit)
{
    if (!std::isfinite(value))
        value = 0;
    char buf[400];
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
    char* endp = result.ptr;
    // Fixed notation with four decimals, trimmed: 1.5 becomes "1.5000" and then "1.5", and 2
    // becomes "2".
    while (endp > buf && endp[-1] == '0')
        --endp;
    if (endp > buf && endp[-1] == '.')
        --endp;
    // A small negative value such as -0.00001 prints as "-0.0000", trims to "-0", and is written
    // as "0".
    if (endp == buf + 2 && buf[0] == '-' && buf[1] == '0')
        endp = putText(buf, "0");
    char* p = putAttributeStart(room(name.size() + static_cast<size_t>(endp - buf) + unit.size() + 4), name);
    p = putText(p, std::string_view(buf, static_cast<size_t>(endp - buf)));
    p = putText(p, unit);
    *p++ = '"';
    commit(p);
}

void XmlWriter::text(std::string_view text)
{
    closeStartTag();
    rawEscaped(text, false);
}

void XmlWriter::end()
{
    // Requires a matching start; the stack holds views, which is why the names must outlive their
    // elements.
    const std::string_view name = m_stack.back();
    m_stack.pop_back();
    if (m_open) {
        m_open = false;
        raw("/>");
    } else {
        char* p = room(name.size() + 3);
        p = putText(p, "</");
        p = putText(p, name);
        *p++ = '>';
        commit(p);
    }
    // Flushing happens only when an element ends, so the buffer can pass kChunkSize by up to one
    // element's output.
    maybeFlush();
}

void XmlWriter::element(std::string_view name, std::string_view content)
{
    start(name);
    text(content);
    end();
}

void XmlWriter::flush()
{
    if (m_used == 0)
        return;
    // Trimming to m_used lets the sink see exactly the output; whatever buffer the sink leaves
    // behind is all treated as room, since m_used becomes 0.
    m_buf.resize(m_used);
    m_sink.takeChunk(m_buf);
    // What the sink handed back is room to write into.
    m_used = 0;
}

void XmlWriter::rawInt(int64_t value)
{
    commit(putInt(room(kMaxIntText), value));
}

void XmlWriter::rawEscaped(std::string_view text, bool attribute)
{
    do {
        const size_t n = sliceLength(text);
        commit(putEscaped(room(n * kMaxEscapedGrowth), text.substr(0, n), attribute));
        text.remove_prefix(n);
    } while (!text.empty());
}

} // namespace cw
