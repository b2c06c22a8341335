// A small streaming XML writer. Output collects in a buffer that is handed to a chunk sink whenever
// it passes the chunk size, so a document of any size is written with bounded memory. Texts are
// escaped only where they hold a character that needs it; numbers use the shortest text that reads
// back to the same double.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace cw {

// Receives the writer's output in chunks. takeChunk may swap the full buffer for another one (a
// consumer on another thread keeps the full one) or consume it and leave it as it likes: the
// writer only writes over what the buffer it gets back holds.
class ChunkSink {
public:
    virtual ~ChunkSink() = default;
    virtual void takeChunk(std::string& chunk) = 0;
};

// Collects the output in one string (for small parts and for tests).
class StringSink final : public ChunkSink {
public:
    void takeChunk(std::string& chunk) override
    {
        text.append(chunk);
        chunk.clear();
    }
    std::string text;
};

class XmlWriter {
public:
    static constexpr size_t kChunkSize = 256 * 1024;

    explicit XmlWriter(ChunkSink& sink);
    // For small documents: starts with room for only reserve bytes (the buffer grows as needed).
    XmlWriter(ChunkSink& sink, size_t reserve);
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;

    void declaration();
    // Names must outlive the element (string literals, or strings the caller keeps).
    void start(std::string_view name);
    void attr(std::string_view name, std::string_view value);
    void attr(std::string_view name, const char* value) { attr(name, std::string_view(value)); }
    void attr(std::string_view name, int64_t value);
    void attr(std::string_view name, uint32_t value) { attr(name, static_cast<int64_t>(value)); }
    void attr(std::string_view name, int value) { attr(name, static_cast<int64_t>(value)); }
    void attrNumber(std::string_view name, double value);
    // A length such as "1.2345in": the value with at most four decimals, then the unit.
    void attrLength(std::string_view name, double value, std::string_view unit);
    void text(std::string_view text);
    void end();
    // An element with text content and no attributes.
    void element(std::string_view name, std::string_view content);
    // Hands everything written so far to the sink.
    void flush();

    // Raw access for hot paths: the caller writes well-formed markup itself.
    void closeStartTag()
    {
        if (m_open) {
            *room(1) = '>';
            ++m_used;
            m_open = false;
        }
    }
    void raw(std::string_view text)
    {
        closeStartTag();
        std::memcpy(room(text.size()), text.data(), text.size());
        m_used += text.size();
    }
    void rawChar(char c)
    {
        *room(1) = c;
        ++m_used;
    }
    void rawInt(int64_t value);
    void rawEscaped(std::string_view text, bool attribute);

    // The fastest path: room() gives space for at least size bytes at the end of the output, the
    // caller writes there and commit() takes the output up to end. An open start tag must be
    // closed first.
    char* room(size_t size)
    {
        if (m_buf.size() - m_used < size)
            grow(size);
        return m_buf.data() + m_used;
    }
    void commit(char* end) { m_used = static_cast<size_t>(end - m_buf.data()); }

    // The output not yet handed to the sink (the last chunk of a stream).
    std::string& pending()
    {
        m_buf.resize(m_used);
        return m_buf;
    }
    void maybeFlush()
    {
        if (m_used >= kChunkSize)
            flush();
    }
    size_t depth() const { return m_stack.size(); }

private:
    void grow(size_t size);

    ChunkSink& m_sink;
    // The output is m_buf's first m_used bytes; the rest of it is room to write into.
    std::string m_buf;
    size_t m_used = 0;
    std::vector<std::string_view> m_stack;
    bool m_open = false;
};

// A small document made whole in memory (the package's styles, meta, settings and manifest): it
// starts with the declaration and the root element; text() closes what is open and gives it.
class XmlDocument {
public:
    explicit XmlDocument(std::string_view root) : m_xml(m_sink)
    {
        m_xml.declaration();
        m_xml.start(root);
    }
    XmlWriter& xml() { return m_xml; }
    std::string text()
    {
        while (m_xml.depth() > 0)
            m_xml.end();
        m_xml.flush();
        return std::move(m_sink.text);
    }

private:
    StringSink m_sink;
    XmlWriter m_xml;
};

// Writers for XmlWriter::room(): each writes at out and returns the end of what it wrote.
template <size_t N>
inline char* putText(char* out, const char (&text)[N])
{
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}
inline char* putText(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}
// At most kMaxIntText bytes.
char* putInt(char* out, int64_t value);
inline constexpr size_t kMaxIntText = 20;
// As appendNumber; at most kMaxNumberText bytes.
char* putNumber(char* out, double value);
inline constexpr size_t kMaxNumberText = 32;
// As appendEscaped; at most kMaxEscapedGrowth times the text's length.
char* putEscaped(char* out, std::string_view text, bool attribute);
inline constexpr size_t kMaxEscapedGrowth = 6;

// Appends text made valid for XML: escapes markup characters (and, in attributes, quotes and
// white space that attribute normalisation would change), drops control characters XML cannot
// carry and replaces malformed UTF-8 by U+FFFD.
void appendEscaped(std::string& out, std::string_view text, bool attribute);
// The shortest decimal text that reads back as value ("1", "0.1", "1e+300"); NaN and infinities,
// which spreadsheets cannot hold, become "0".
void appendNumber(std::string& out, double value);

} // namespace cw
