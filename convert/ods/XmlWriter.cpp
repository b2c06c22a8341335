#include "convert/ods/XmlWriter.h"

#include <charconv>
#include <cmath>

namespace cw {

namespace {

// Characters that need attention: markup, quotes, control characters and bytes above ASCII.
constexpr bool needsCare(unsigned char c, bool attribute)
{
    return c == '<' || c == '>' || c == '&' || c >= 0x80 || c < 0x20 || (attribute && c == '"');
}

// Length of a well-formed UTF-8 sequence at text[i] that XML allows, or 0.
size_t validUtf8(std::string_view text, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    const size_t left = text.size() - i;
    const auto cont = [&](size_t k) { return (b(i + k) & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF)
        return left >= 2 && cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !cont(1) || !cont(2))
            return 0;
        const unsigned cp = (c & 0x0Fu) << 12 | (b(i + 1) & 0x3Fu) << 6 | (b(i + 2) & 0x3Fu);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !cont(1) || !cont(2) || !cont(3))
            return 0;
        const unsigned cp = (c & 0x07u) << 18 | (b(i + 1) & 0x3Fu) << 12 | (b(i + 2) & 0x3Fu) << 6 | (b(i + 3) & 0x3Fu);
        return cp >= 0x10000 && cp <= 0x10FFFF ? 4 : 0;
    }
    return 0;
}

} // namespace

void appendEscaped(std::string& out, std::string_view text, bool attribute)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        size_t j = i;
        while (j < n && !needsCare(static_cast<unsigned char>(text[j]), attribute))
            ++j;
        out.append(text.data() + i, j - i);
        if (j == n)
            return;
        const unsigned char c = static_cast<unsigned char>(text[j]);
        if (c >= 0x80) {
            const size_t len = validUtf8(text, j);
            if (len > 0) {
                out.append(text.data() + j, len);
                i = j + len;
            } else {
                out.append("\xEF\xBF\xBD");
                i = j + 1;
            }
            continue;
        }
        switch (c) {
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '&': out.append("&amp;"); break;
        case '"': out.append("&quot;"); break;
        case '\t': out.append(attribute ? "&#9;" : "\t"); break;
        case '\n': out.append(attribute ? "&#10;" : "\n"); break;
        case '\r': out.append("&#13;"); break;
        default: break; // other control characters cannot appear in XML 1.0
        }
        i = j + 1;
    }
}

void appendNumber(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        out.push_back('0');
        return;
    }
    if (value == 0) { // also -0
        out.push_back('0');
        return;
    }
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr);
}

XmlWriter::XmlWriter(ChunkSink& sink) : XmlWriter(sink, kChunkSize + kChunkSize / 4) {}

XmlWriter::XmlWriter(ChunkSink& sink, size_t reserve) : m_sink(sink)
{
    m_buf.reserve(reserve);
}

void XmlWriter::declaration()
{
    m_buf.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

void XmlWriter::start(std::string_view name)
{
    closeStartTag();
    m_buf.push_back('<');
    m_buf.append(name);
    m_stack.push_back(name);
    m_open = true;
}

void XmlWriter::attr(std::string_view name, std::string_view value)
{
    m_buf.push_back(' ');
    m_buf.append(name);
    m_buf.append("=\"");
    appendEscaped(m_buf, value, true);
    m_buf.push_back('"');
}

void XmlWriter::attr(std::string_view name, int64_t value)
{
    m_buf.push_back(' ');
    m_buf.append(name);
    m_buf.append("=\"");
    rawInt(value);
    m_buf.push_back('"');
}

void XmlWriter::attrNumber(std::string_view name, double value)
{
    m_buf.push_back(' ');
    m_buf.append(name);
    m_buf.append("=\"");
    appendNumber(m_buf, value);
    m_buf.push_back('"');
}

void XmlWriter::attrLength(std::string_view name, double value, std::string_view unit)
{
    m_buf.push_back(' ');
    m_buf.append(name);
    m_buf.append("=\"");
    if (!std::isfinite(value))
        value = 0;
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
    char* endp = result.ptr;
    while (endp > buf && endp[-1] == '0')
        --endp;
    if (endp > buf && endp[-1] == '.')
        --endp;
    if (endp == buf + 2 && buf[0] == '-' && buf[1] == '0')
        m_buf.push_back('0');
    else
        m_buf.append(buf, endp);
    m_buf.append(unit);
    m_buf.push_back('"');
}

void XmlWriter::text(std::string_view text)
{
    closeStartTag();
    appendEscaped(m_buf, text, false);
}

void XmlWriter::end()
{
    const std::string_view name = m_stack.back();
    m_stack.pop_back();
    if (m_open) {
        m_buf.append("/>");
        m_open = false;
    } else {
        m_buf.append("</");
        m_buf.append(name);
        m_buf.push_back('>');
    }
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
    if (!m_buf.empty())
        m_sink.takeChunk(m_buf);
}

void XmlWriter::rawInt(int64_t value)
{
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    m_buf.append(buf, result.ptr);
}

void XmlWriter::rawNumber(double value)
{
    appendNumber(m_buf, value);
}

void XmlWriter::rawEscaped(std::string_view text, bool attribute)
{
    appendEscaped(m_buf, text, attribute);
}

} // namespace cw
