#include "convert/read/package/XmlStream.h"

#include "convert/read/WorkbookReader.h"
#include "convert/read/package/ZipPackage.h"

#include <expat.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace cw::xml {

namespace {

struct KnownNamespace {
    std::string_view uri;
    Ns ns;
};

constexpr std::array<KnownNamespace, 22> kNamespaces = {{
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", Ns::Spreadsheet},
    {"http://purl.oclc.org/ooxml/spreadsheetml/main", Ns::Spreadsheet},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", Ns::OfficeRels},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", Ns::OfficeRels},
    {"http://schemas.openxmlformats.org/package/2006/relationships", Ns::PackageRels},
    {"http://schemas.openxmlformats.org/package/2006/content-types", Ns::ContentTypes},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", Ns::Drawing},
    {"http://purl.oclc.org/ooxml/drawingml/main", Ns::Drawing},
    {"http://schemas.openxmlformats.org/markup-compatibility/2006", Ns::MarkupCompat},
    {"http://www.w3.org/XML/1998/namespace", Ns::Xml},
    {"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main", Ns::Excel2009},
    {"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main", Ns::Excel2010},
    {"http://schemas.microsoft.com/office/excel/2006/main", Ns::ExcelMain2006},
    {"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments", Ns::Threaded},
    {"http://schemas.microsoft.com/office/spreadsheetml/2017/richdata", Ns::Unknown},
    {"http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray", Ns::DynamicArray},
    {"urn:schemas-microsoft-com:vml", Ns::Vml},
    {"urn:schemas-microsoft-com:office:excel", Ns::VmlExcel},
    // Strict documents name a few namespaces the transitional way too; these are their strict-only
    // spellings of the relationship and content-type namespaces, should a writer use them.
    {"http://purl.oclc.org/ooxml/officeDocument/relationships/", Ns::OfficeRels},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/", Ns::OfficeRels},
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main/", Ns::Spreadsheet},
    {"http://purl.oclc.org/ooxml/spreadsheetml/main/", Ns::Spreadsheet},
}};

constexpr size_t kChunk = 256 * 1024;

// windows-1252, the one single-byte encoding beyond expat's own that older writers declare.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

int XMLCALL unknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
{
    const std::string_view n(name);
    if (!equalsNoCase(n, "windows-1252") && !equalsNoCase(n, "cp1252") && !equalsNoCase(n, "x-cp1252"))
        return XML_STATUS_ERROR;
    for (int i = 0; i < 256; ++i)
        info->map[i] = (i >= 0x80 && i < 0xA0) ? kCp1252High[static_cast<size_t>(i - 0x80)] : i;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

} // namespace

Ns namespaceOf(std::string_view uri)
{
    for (const auto& known : kNamespaces) {
        if (known.uri == uri)
            return known.ns;
    }
    return Ns::Unknown;
}

std::optional<std::string_view> StartTag::attr(Ns attrNs, std::string_view name) const
{
    for (const Attribute& a : *m_attributes) {
        if (a.ns == attrNs && a.local == name)
            return a.value;
    }
    return std::nullopt;
}

// Parts from this size on are parsed on a second thread: expat runs there and records what it
// reports as events, which the reader's thread replays to the handler in the same order. The
// handler sees exactly what a parse on its own thread would show it, errors included.
constexpr uint64_t kRecordFrom = 4u << 20;
constexpr size_t kRecordDepth = 4;

XML_Parser createExpat(const std::string& partName)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        throw ReadError("out of memory while reading " + partName);
    XML_SetUnknownEncodingHandler(parser, &unknownEncoding, nullptr);
    return parser;
}

// Why expat stopped: a refusal of this reader, or the part is not well-formed.
std::exception_ptr parseFailure(XML_Parser parser, const std::string& partName, const std::string& refusal)
{
    if (!refusal.empty())
        return std::make_exception_ptr(ReadError("the file is refused: its part " + partName + " " + refusal));
    const auto line = XML_GetCurrentLineNumber(parser);
    const auto column = XML_GetCurrentColumnNumber(parser);
    return std::make_exception_ptr(ReadError("the file is damaged: its part " + partName
                                             + " is not well-formed XML (line " + std::to_string(line) + ", column "
                                             + std::to_string(column) + ": "
                                             + XML_ErrorString(XML_GetErrorCode(parser)) + ")"));
}

constexpr const char* kDoctypeRefusal = "declares a document type (DTD), which workbook parts never do";
constexpr const char* kEntityRefusal = "declares an entity, which workbook parts never do";

// A run of recorded events: 'S' name count (name value)*count, 'E' name, 'T' text; each string as
// a 32-bit length and its bytes.
struct EventBatch {
    std::string events;
    std::exception_ptr error; // the parse ended here with this error
    bool last = false;
};

class Recorder {
public:
    Recorder(PartStream& stream, const std::string& partName)
        : m_stream(stream), m_partName(partName), m_parser(createExpat(partName))
    {
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &Recorder::onStart, &Recorder::onEnd);
        XML_SetCharacterDataHandler(m_parser, &Recorder::onText);
        XML_SetStartDoctypeDeclHandler(m_parser, &Recorder::onDoctype);
        XML_SetEntityDeclHandler(m_parser, &Recorder::onEntity);
        try {
            m_thread = std::thread([this] { run(); });
        } catch (...) {
            XML_ParserFree(m_parser);
            throw;
        }
    }
    ~Recorder()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
        XML_ParserFree(m_parser);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // The next batch, in order; the one with last set ends the part.
    std::unique_ptr<EventBatch> next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_full.empty(); });
        std::unique_ptr<EventBatch> batch = std::move(m_full.front());
        m_full.pop_front();
        m_changed.notify_all();
        return batch;
    }

    void recycle(std::unique_ptr<EventBatch> batch)
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(batch));
    }

private:
    void run()
    {
        std::unique_ptr<EventBatch> batch = freshBatch();
        begin(*batch);
        try {
            for (;;) {
                void* buffer = XML_GetBuffer(m_parser, static_cast<int>(kChunk));
                if (!buffer)
                    throw ReadError("out of memory while reading " + m_partName);
                const size_t n = m_stream.read(static_cast<char*>(buffer), kChunk);
                if (XML_ParseBuffer(m_parser, static_cast<int>(n), n == 0) != XML_STATUS_OK) {
                    if (m_exception)
                        std::rethrow_exception(m_exception);
                    std::rethrow_exception(parseFailure(m_parser, m_partName, m_refusal));
                }
                if (n == 0)
                    break;
                std::unique_ptr<EventBatch> next = freshBatch();
                if (!push(std::move(batch)))
                    return;
                batch = std::move(next);
                begin(*batch);
            }
        } catch (...) {
            batch->error = std::current_exception();
        }
        batch->last = true;
        push(std::move(batch));
    }

    std::unique_ptr<EventBatch> freshBatch()
    {
        std::unique_ptr<EventBatch> batch;
        {
            std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                batch = std::move(m_free.back());
                m_free.pop_back();
            }
        }
        if (!batch)
            batch = std::make_unique<EventBatch>();
        batch->events.clear();
        return batch;
    }

    // Callbacks record into batch from now on.
    void begin(EventBatch& batch)
    {
        m_batch = &batch;
        m_textAt = std::string::npos;
    }

    // False when the reader stopped listening.
    bool push(std::unique_ptr<EventBatch> batch)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_full.size() < kRecordDepth || m_stop; });
        if (m_stop)
            return false;
        m_full.push_back(std::move(batch));
        m_changed.notify_all();
        return true;
    }

    void putLength(size_t n)
    {
        const auto v = static_cast<uint32_t>(n);
        m_batch->events.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void putString(const char* text, size_t n)
    {
        putLength(n);
        m_batch->events.append(text, n);
    }

    // Recording can only fail for lack of memory; the parse then stops with that error.
    template <typename Record> void guarded(Record record)
    {
        try {
            record();
        } catch (...) {
            m_exception = std::current_exception();
            XML_StopParser(m_parser, XML_FALSE);
        }
    }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** atts)
    {
        auto* self = static_cast<Recorder*>(data);
        self->guarded([&] { self->recordStart(name, atts); });
    }

    void recordStart(const XML_Char* name, const XML_Char** atts)
    {
        m_textAt = std::string::npos;
        std::string& out = m_batch->events;
        out.push_back('S');
        putString(name, std::strlen(name));
        size_t count = 0;
        while (atts[2 * count])
            ++count;
        putLength(count);
        for (const XML_Char** a = atts; *a; ++a)
            putString(*a, std::strlen(*a));
    }

    static void XMLCALL onEnd(void* data, const XML_Char* name)
    {
        auto* self = static_cast<Recorder*>(data);
        self->guarded([&] {
            self->m_textAt = std::string::npos;
            self->m_batch->events.push_back('E');
            self->putString(name, std::strlen(name));
        });
    }

    static void XMLCALL onText(void* data, const XML_Char* s, int len)
    {
        auto* self = static_cast<Recorder*>(data);
        self->guarded([&] { self->recordText(s, len); });
    }

    void recordText(const XML_Char* s, int len)
    {
        std::string& out = m_batch->events;
        const auto n = static_cast<size_t>(len);
        if (m_textAt != std::string::npos) {
            // Text right after text: one event.
            uint32_t length = 0;
            std::memcpy(&length, out.data() + m_textAt, sizeof length);
            length += static_cast<uint32_t>(n);
            std::memcpy(out.data() + m_textAt, &length, sizeof length);
            out.append(s, n);
            return;
        }
        out.push_back('T');
        m_textAt = out.size();
        putString(s, n);
    }

    static void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        auto* self = static_cast<Recorder*>(data);
        self->m_refusal = kDoctypeRefusal;
        XML_StopParser(self->m_parser, XML_FALSE);
    }

    static void XMLCALL onEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*)
    {
        auto* self = static_cast<Recorder*>(data);
        self->m_refusal = kEntityRefusal;
        XML_StopParser(self->m_parser, XML_FALSE);
    }

    PartStream& m_stream;
    std::string m_partName;
    XML_Parser m_parser;
    std::string m_refusal;
    std::exception_ptr m_exception;
    EventBatch* m_batch = nullptr;
    size_t m_textAt = std::string::npos; // where the length of the text event now open is

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<EventBatch>> m_full;
    std::vector<std::unique_ptr<EventBatch>> m_free;
    bool m_stop = false;
    std::thread m_thread;
};

class Parser {
public:
    Parser(const std::string& partName, Handler& handler) : m_partName(partName), m_handler(handler)
    {
        m_parser = createExpat(partName);
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &Parser::onStart, &Parser::onEnd);
        XML_SetCharacterDataHandler(m_parser, &Parser::onText);
        XML_SetStartDoctypeDeclHandler(m_parser, &Parser::onDoctype);
        XML_SetEntityDeclHandler(m_parser, &Parser::onEntity);
        m_tag.m_attributes = &m_attributes;
        m_bindings.reserve(32);
        m_attributes.reserve(16);
        m_attViews.reserve(32);
        m_kinds.reserve(64);
    }
    ~Parser() { XML_ParserFree(m_parser); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    void parse(PartStream& stream)
    {
        if (stream.declaredSize() >= kRecordFrom) {
            parseRecorded(stream);
            return;
        }
        for (;;) {
            void* buffer = XML_GetBuffer(m_parser, static_cast<int>(kChunk));
            if (!buffer)
                throw ReadError("out of memory while reading " + m_partName);
            const size_t n = stream.read(static_cast<char*>(buffer), kChunk);
            if (XML_ParseBuffer(m_parser, static_cast<int>(n), n == 0) != XML_STATUS_OK)
                fail();
            if (n == 0)
                break;
        }
    }

    void parse(std::string_view text)
    {
        if (XML_Parse(m_parser, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK)
            fail();
    }

private:
    void parseRecorded(PartStream& stream)
    {
        Recorder recorder(stream, m_partName);
        for (;;) {
            std::unique_ptr<EventBatch> batch = recorder.next();
            replay(batch->events);
            if (batch->error)
                std::rethrow_exception(batch->error);
            if (batch->last)
                break;
            recorder.recycle(std::move(batch));
        }
    }

    void replay(const std::string& events)
    {
        const char* p = events.data();
        const char* const limit = p + events.size();
        const auto length = [&p] {
            uint32_t n = 0;
            std::memcpy(&n, p, sizeof n);
            p += sizeof n;
            return static_cast<size_t>(n);
        };
        const auto string = [&p, &length] {
            const size_t n = length();
            const std::string_view v(p, n);
            p += n;
            return v;
        };
        while (p < limit) {
            const char kind = *p++;
            if (kind == 'S') {
                const std::string_view name = string();
                const size_t count = length();
                m_attViews.clear();
                for (size_t i = 0; i < 2 * count; ++i)
                    m_attViews.push_back(string());
                start(name, m_attViews);
            } else if (kind == 'E') {
                end(string());
            } else {
                text(string());
            }
        }
    }

    // How an element open on the stack is treated: reported, a transparent compatibility wrapper,
    // or a compatibility element that is skipped without being reported.
    enum Kind : uint8_t { Normal, Transparent, Hidden };

    struct Binding {
        std::string prefix; // "" for the default namespace
        Ns ns;
        int depth;
    };

    [[noreturn]] void fail()
    {
        if (m_exception)
            std::rethrow_exception(m_exception);
        std::rethrow_exception(parseFailure(m_parser, m_partName, m_refusal));
    }

    void stop() { XML_StopParser(m_parser, XML_FALSE); }

    Ns resolve(std::string_view prefix) const
    {
        for (size_t i = m_bindings.size(); i-- > 0;) {
            if (m_bindings[i].prefix == prefix)
                return m_bindings[i].ns;
        }
        if (prefix.empty())
            return Ns::None;
        if (prefix == "xml")
            return Ns::Xml;
        return Ns::Unknown;
    }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** atts)
    {
        auto* self = static_cast<Parser*>(data);
        try {
            std::vector<std::string_view>& views = self->m_attViews;
            views.clear();
            for (const XML_Char** a = atts; *a; ++a)
                views.emplace_back(*a);
            self->start(name, views);
        } catch (...) {
            self->m_exception = std::current_exception();
            self->stop();
        }
    }

    static void XMLCALL onEnd(void* data, const XML_Char* name)
    {
        auto* self = static_cast<Parser*>(data);
        try {
            self->end(name);
        } catch (...) {
            self->m_exception = std::current_exception();
            self->stop();
        }
    }

    static void XMLCALL onText(void* data, const XML_Char* s, int len)
    {
        static_cast<Parser*>(data)->text(std::string_view(s, static_cast<size_t>(len)));
    }

    static void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        auto* self = static_cast<Parser*>(data);
        self->m_refusal = kDoctypeRefusal;
        self->stop();
    }

    static void XMLCALL onEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*)
    {
        auto* self = static_cast<Parser*>(data);
        self->m_refusal = kEntityRefusal;
        self->stop();
    }

    void text(std::string_view s)
    {
        if (m_textDepth != 0 && m_skipDepth == 0)
            m_text.append(s);
    }

    // atts holds name, value, name, value...
    void start(std::string_view qname, const std::vector<std::string_view>& atts)
    {
        ++m_depth;
        if (m_skipDepth != 0)
            return;

        // Namespace declarations first: they apply to the element that declares them.
        for (size_t i = 0; i + 1 < atts.size(); i += 2) {
            const std::string_view n = atts[i];
            if (n.size() >= 5 && n[0] == 'x' && n.substr(0, 5) == "xmlns") {
                if (n.size() == 5) {
                    m_bindings.push_back({std::string(), namespaceOf(atts[i + 1]), m_depth});
                    m_defaultNs = m_bindings.back().ns;
                } else if (n[5] == ':')
                    m_bindings.push_back({std::string(n.substr(6)), namespaceOf(atts[i + 1]), m_depth});
            }
        }

        const size_t colon = qname.find(':');
        Ns ns;
        std::string_view local;
        if (colon == std::string_view::npos) {
            ns = m_defaultNs;
            local = qname;
        } else {
            ns = resolve(qname.substr(0, colon));
            local = qname.substr(colon + 1);
        }

        if (ns == Ns::MarkupCompat) {
            if (local == "AlternateContent" || local == "Fallback") {
                m_kinds.push_back(Transparent);
                ++m_transparent;
                return;
            }
            // mc:Choice and anything else of the compatibility namespace: its content needs
            // something this reader does not promise to understand; the fallback follows.
            m_kinds.push_back(Hidden);
            m_skipDepth = m_depth;
            return;
        }
        m_kinds.push_back(Normal);

        m_attributes.clear();
        for (size_t i = 0; i + 1 < atts.size(); i += 2) {
            const std::string_view an = atts[i];
            if (an.size() >= 5 && an[0] == 'x' && an.substr(0, 5) == "xmlns" && (an.size() == 5 || an[5] == ':'))
                continue;
            const size_t c = an.find(':');
            if (c == std::string_view::npos)
                m_attributes.push_back({Ns::None, an, atts[i + 1]});
            else
                m_attributes.push_back({resolve(an.substr(0, c)), an.substr(c + 1), atts[i + 1]});
        }

        m_tag.ns = ns;
        m_tag.local = local;
        m_tag.depth = m_depth - m_transparent;
        const Want want = m_handler.startElement(m_tag);
        if (want == Want::Skip) {
            m_skipDepth = m_depth;
        } else if (want == Want::Text && m_textDepth == 0) {
            m_textDepth = m_depth;
            m_text.clear();
        }
    }

    void end(std::string_view qname)
    {
        const int depth = m_depth--;
        if (m_skipDepth != 0 && depth > m_skipDepth)
            return;
        const Kind kind = static_cast<Kind>(m_kinds.back());
        m_kinds.pop_back();
        if (m_skipDepth == depth)
            m_skipDepth = 0;
        if (kind != Normal) {
            popBindings(depth);
            if (kind == Transparent)
                --m_transparent;
            return;
        }
        const size_t colon = qname.find(':');
        EndTag tag;
        if (colon == std::string_view::npos) {
            tag.ns = m_defaultNs;
            tag.local = qname;
        } else {
            tag.ns = resolve(qname.substr(0, colon));
            tag.local = qname.substr(colon + 1);
        }
        popBindings(depth);
        tag.depth = depth - m_transparent;
        if (m_textDepth == depth) {
            tag.text = m_text;
            m_textDepth = 0;
        }
        m_handler.endElement(tag);
    }

    void popBindings(int depth)
    {
        bool defaultChanged = false;
        while (!m_bindings.empty() && m_bindings.back().depth == depth) {
            defaultChanged = defaultChanged || m_bindings.back().prefix.empty();
            m_bindings.pop_back();
        }
        if (defaultChanged)
            m_defaultNs = resolve({});
    }

    std::string m_partName;
    Handler& m_handler;
    XML_Parser m_parser = nullptr;
    std::exception_ptr m_exception;
    std::string m_refusal;
    std::vector<Binding> m_bindings;
    std::vector<Attribute> m_attributes;
    std::vector<std::string_view> m_attViews;
    std::vector<uint8_t> m_kinds;
    StartTag m_tag;
    Ns m_defaultNs = Ns::None; // the namespace of unprefixed element names here
    int m_depth = 0;
    int m_transparent = 0;
    int m_skipDepth = 0;
    int m_textDepth = 0;
    std::string m_text;
};

} // namespace cw::xml

namespace cw::xml {

void parsePart(PartStream& stream, Handler& handler)
{
    Parser parser(stream.name(), handler);
    parser.parse(stream);
}

void parseText(std::string_view text, const std::string& partName, Handler& handler)
{
    Parser parser(partName, handler);
    parser.parse(text);
}

} // namespace cw::xml
