// A small streaming XML writer. Output collects in a buffer that is handed to a chunk sink whenever
// it passes the chunk size, so a document of any size is written with bounded memory. Texts are
// escaped only where they hold a character that needs it; numbers use the shortest text that reads
// back to the same double.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cw {

// Receives the writer's output in chunks. takeChunk may swap the full buffer for an empty one (a
// consumer on another thread keeps the full one) or consume it and clear it.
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
            m_buf.push_back('>');
            m_open = false;
        }
    }
    void raw(std::string_view text)
    {
        closeStartTag();
        m_buf.append(text);
    }
    void rawChar(char c) { m_buf.push_back(c); }
    // The output not yet handed to the sink (the last chunk of a stream).
    std::string& pending() { return m_buf; }
    void rawInt(int64_t value);
    void rawNumber(double value);
    void rawEscaped(std::string_view text, bool attribute);
    void maybeFlush()
    {
        if (m_buf.size() >= kChunkSize)
            flush();
    }
    size_t depth() const { return m_stack.size(); }

private:
    ChunkSink& m_sink;
    std::string m_buf;
    std::vector<std::string_view> m_stack;
    bool m_open = false;
};

// Appends text made valid for XML: escapes markup characters (and, in attributes, quotes and
// white space that attribute normalisation would change), drops control characters XML cannot
// carry and replaces malformed UTF-8 by U+FFFD.
void appendEscaped(std::string& out, std::string_view text, bool attribute);
// The shortest decimal text that reads back as value ("1", "0.1", "1e+300"); NaN and infinities,
// which spreadsheets cannot hold, become "0".
void appendNumber(std::string& out, double value);

} // namespace cw
