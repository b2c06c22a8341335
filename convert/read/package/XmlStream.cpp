/*
 * Turns one package part into a stream of namespace-resolved start and end tags for a Handler.
 * Parser reads up to kHead bytes into the Scanner's buffer, and readsWithXmlScanner on that head
 * picks either the Scanner or expat; expat is then fed the head followed by the rest of the
 * stream. Both backends call the same start, end and text methods. These keep a stack of prefix
 * bindings, treat markup-compatibility elements as transparent or hidden, and track skipped and
 * text-collecting subtrees by depth. Expat callbacks catch what start and end throw, keep it and
 * stop expat, and fail rethrows it once XML_Parse returns; every error leaves as ReadError.
 */
#include "convert/read/package/XmlStream.h"

#include "convert/read/base/ReadError.h"
#include "convert/read/package/FastPaths.h"
#include "convert/read/package/XmlScanner.h"
#include "convert/read/package/ZipPackage.h"
#include "core/base/AsciiCase.h"
#include "core/base/Windows1252.h"

#include <expat.h>

#include <array>
#include <cstring>
#include <exception>

namespace cw::xml {

namespace {

// Pairs a namespace URI, compared byte for byte, with the Ns it stands for.
struct KnownNamespace {
    std::string_view uri;
    Ns ns;
};

// Several URIs map to one Ns, so handlers see the transitional and strict spellings of a namespace
// as equal; a URI not listed yields Ns::Unknown from namespaceOf.
constexpr KnownNamespace kNamespaces[] = {
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", Ns::Spreadsheet},
    {"http://purl.oclc.org/ooxml/spreadsheetml/main", Ns::Spreadsheet},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", Ns::OfficeRels},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", Ns::OfficeRels},
    {"http://schemas.openxmlformats.org/package/2006/relationships", Ns::PackageRels},
    {"http://schemas.openxmlformats.org/package/2006/content-types", Ns::ContentTypes},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", Ns::Drawing},
    {"http://purl.oclc.org/ooxml/drawingml/main", Ns::Drawing},
    {"http://schemas.openxmlformats.org/drawingml/2006/chart", Ns::Chart},
    {"http://purl.oclc.org/ooxml/drawingml/chart", Ns::Chart},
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
    {"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing", Ns::SheetDrawing},
    {"http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing", Ns::SheetDrawing},
    // Strict documents name a few namespaces the transitional way too; these are their strict-only
    // spellings of the relationship and content-type namespaces, should a writer use them.
    {"http://purl.oclc.org/ooxml/officeDocument/relationships/", Ns::OfficeRels},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/", Ns::OfficeRels},
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main/", Ns::Spreadsheet},
    {"http://purl.oclc.org/ooxml/spreadsheetml/main/", Ns::Spreadsheet},
};

// 256 KiB: the size of each later read from the part, and the room asked of the scanner's buffer
// for the head.
constexpr size_t kChunk = 256 * 1024;
// How much of a part is read before choosing its parser: enough for any XML declaration.
constexpr size_t kHead = 4096;


// Expat calls this for an encoding it does not know itself. Only the three spellings of
// Windows-1252 below are accepted, compared ignoring ASCII case; for any other name an error is
// returned and expat fails the parse.
int XMLCALL unknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
{
    const std::string_view n(name);
    if (!equalsIgnoringAsciiCase(n, "windows-1252") && !equalsIgnoringAsciiCase(n, "cp1252") && !equalsIgnoringAsciiCase(n, "x-cp1252"))
        return XML_STATUS_ERROR;
    // Each of the 256 bytes maps to one code point, so the encoding is single-byte and no convert
    // callback is needed. Bytes that Windows-1252 leaves unassigned become the replacement
    // character U+FFFD instead of failing.
    for (int i = 0; i < 256; ++i)
        info->map[i] = isUnassignedWindows1252(static_cast<uint8_t>(i)) ? 0xFFFD
                                                                      : windows1252ToUnicode(static_cast<uint8_t>(i));
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

} // namespace

// A linear, case-sensitive search of kNamespaces in which the first entry with that URI wins.
Ns namespaceOf(std::string_view uri)
{
    for (const auto& known : kNamespaces) {
        if (known.uri == uri)
            return known.ns;
    }
    return Ns::Unknown;
}

// A linear search over the tag's attributes. The namespace must match exactly, so an unprefixed
// attribute matches only Ns::None, never the element's default namespace.
std::optional<std::string_view> StartTag::attr(Ns attrNs, std::string_view name) const
{
    for (const Attribute& a : attributes()) {
        if (a.ns == attrNs && a.local == name)
            return a.value;
    }
    return std::nullopt;
}

// With no encoding passed, expat takes the encoding from the byte order mark or the XML
// declaration. A null parser is treated as out of memory. The unknown-encoding handler adds
// Windows-1252 to what expat reads.
XML_Parser createExpat(const std::string& partName)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        throw ReadError(FailureReason::TooLarge, "out of memory while reading " + partName);
    XML_SetUnknownEncodingHandler(parser, &unknownEncoding, nullptr);
    return parser;
}

// Why expat stopped: a refusal of this reader, or the part is not well-formed.
std::exception_ptr parseFailure(XML_Parser parser, const std::string& partName, const std::string& refusal)
{
    // A refusal recorded by onDoctype or onEntity comes first, because it was stopping the parser
    // that made XML_Parse fail.
    if (!refusal.empty())
        return std::make_exception_ptr(ReadError(FailureReason::Unsupported, "the file is refused: its part " + partName + " " + refusal, partName));
    const auto line = XML_GetCurrentLineNumber(parser);
    const auto column = XML_GetCurrentColumnNumber(parser);
    return std::make_exception_ptr(ReadError(FailureReason::Damaged, "its part " + partName
                                             + " is not well-formed XML (line " + std::to_string(line) + ", column "
                                             + std::to_string(column) + ": "
                                             + XML_ErrorString(XML_GetErrorCode(parser)) + ")",
                                             partName));
}

// These refusal texts complete the message "the file is refused: its part NAME ...". The doctype
// text is also used when the scanner reports a document type.
constexpr const char* kDoctypeRefusal = "declares a document type (DTD), which workbook parts never do";
constexpr const char* kEntityRefusal = "declares an entity, which workbook parts never do";

// Acts as the Scanner's sink, and expat's static callbacks forward to the same start, end and
// text, so the handler sees the same events from either backend. One Parser serves one part.
class Parser final : public ScanSink {
public:
    // m_attributes is resized rather than reserved, because start writes through a raw pointer
    // into its elements.
    Parser(const std::string& partName, Handler& handler) : m_partName(partName), m_handler(handler)
    {
        m_bindings.reserve(32);
        m_attributes.resize(16);
        m_attViews.reserve(32);
        m_kinds.reserve(64);
    }
    ~Parser() override
    {
        // m_parser is non-null only when expat was used.
        if (m_parser)
            XML_ParserFree(m_parser);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    void parse(PartStream& stream)
    {
        // The first bytes decide between the scanner and expat.
        Scanner scanner(*this);
        char* head = scanner.buffer(kChunk);
        // Fewer than kHead bytes means the part ended within the head, so the head is the whole
        // part.
        const size_t got = fill(stream, head, kHead);
        if (!readsWithXmlScanner(std::string_view(head, got), got < kHead)) {
            parseWithExpat(stream, std::string_view(head, got));
            return;
        }
        try {
            // The head already sits in the scanner's buffer, so only its length is passed. An
            // empty part is passed as last at once.
            scanner.parse(got, got == 0);
            if (got == 0)
                return;
            for (;;) {
                // At least as much again as a token still open holds, so that a long one is not
                // scanned over and over.
                const size_t want = std::max(kChunk, scanner.pending());
                // fill, not a single read, so the scanner gets want bytes unless the part ends; a
                // zero count marks the end and is passed as last.
                const size_t n = fill(stream, scanner.buffer(want), want);
                scanner.parse(n, n == 0);
                if (n == 0)
                    break;
            }
        } catch (const ScanError& error) {
            // Only ScanError is caught here, so an exception thrown by the handler passes through
            // unchanged.
            scanFailed(error);
        }
    }

    void parse(std::string_view text, bool expatOnly = false)
    {
        // Text in memory is whole, so wholePart is true; expatOnly bypasses the choice entirely.
        if (expatOnly || !readsWithXmlScanner(text, true)) {
            // The whole text goes to expat at once, marked final.
            if (XML_Parse(expat(), text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK)
                fail();
            return;
        }
        try {
            Scanner scanner(*this);
            // The scanner reads from its own buffer, so the text is copied into it; an empty text
            // skips the copy and is parsed as an empty final chunk.
            if (!text.empty())
                std::memcpy(scanner.buffer(text.size()), text.data(), text.size());
            scanner.parse(text.size(), true);
        } catch (const ScanError& error) {
            scanFailed(error);
        }
    }

    // Scanner events go to the same methods that expat's callbacks reach.
    void scanStart(std::string_view qname, std::span<const std::string_view> atts) override { start(qname, atts); }
    void scanEnd(std::string_view qname) override { end(qname); }
    void scanText(std::string_view s) override { text(s); }

private:
    // Reads until size bytes arrived or the part ended.
    static size_t fill(PartStream& stream, char* buffer, size_t size)
    {
        // Loops because one read may return fewer bytes than asked; the prefetcher, for one,
        // returns at most what remains of its current chunk. A zero read ends the part.
        size_t got = 0;
        while (got < size) {
            const size_t n = stream.read(buffer + got, size - got);
            if (n == 0)
                break;
            got += n;
        }
        return got;
    }

    // A document type becomes the same Unsupported refusal that expat's onDoctype produces; any
    // other scan error is Damaged, with the scanner's line and column.
    [[noreturn]] void scanFailed(const ScanError& error)
    {
        if (error.doctype)
            throw ReadError(FailureReason::Unsupported, "the file is refused: its part " + m_partName + " " + kDoctypeRefusal,
                            m_partName);
        throw ReadError(FailureReason::Damaged, "its part " + m_partName + " is not well-formed XML (line "
                        + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": "
                        + error.reason + ")", m_partName);
    }

    // Parts the scanner leaves alone (other encodings): expat, fed the bytes already read first.
    void parseWithExpat(PartStream& stream, std::string_view head)
    {
        XML_Parser parser = expat();
        // The head goes first and is final only when empty, which means the part held nothing.
        if (XML_Parse(parser, head.data(), static_cast<int>(head.size()), head.empty()) != XML_STATUS_OK)
            fail();
        if (head.empty())
            return;
        for (;;) {
            // XML_GetBuffer hands out expat's own buffer, so stream reads land in it without a
            // copy; a null buffer means expat could not allocate.
            void* buffer = XML_GetBuffer(parser, static_cast<int>(kChunk));
            if (!buffer)
                throw ReadError(FailureReason::TooLarge, "out of memory while reading " + m_partName);
            const size_t n = stream.read(static_cast<char*>(buffer), kChunk);
            // A zero count tells expat the document ends here, so it can report elements left
            // open.
            if (XML_ParseBuffer(parser, static_cast<int>(n), n == 0) != XML_STATUS_OK)
                fail();
            if (n == 0)
                break;
        }
    }

    XML_Parser expat()
    {
        // Created on first need, so parts that the scanner reads never allocate expat. The user
        // data is this, which the static callbacks cast back.
        if (!m_parser) {
            m_parser = createExpat(m_partName);
            XML_SetUserData(m_parser, this);
            XML_SetElementHandler(m_parser, &Parser::onStart, &Parser::onEnd);
            XML_SetCharacterDataHandler(m_parser, &Parser::onText);
            XML_SetStartDoctypeDeclHandler(m_parser, &Parser::onDoctype);
            XML_SetEntityDeclHandler(m_parser, &Parser::onEntity);
        }
        return m_parser;
    }

    // How an element open on the stack is treated: reported, a transparent compatibility wrapper,
    // or a compatibility element that is skipped without being reported.
    enum Kind : uint8_t { Normal, Transparent, Hidden };

    // A prefix bound by an xmlns attribute. depth is that of the element carrying it, so
    // popBindings removes the binding when that element ends.
    struct Binding {
        std::string prefix; // "" for the default namespace
        Ns ns;
        int depth;
    };

    // The handler's exception comes first, because its callback's stop() is what made XML_Parse
    // fail. Otherwise parseFailure supplies the refusal or the well-formedness message.
    [[noreturn]] void fail()
    {
        if (m_exception)
            std::rethrow_exception(m_exception);
        std::rethrow_exception(parseFailure(m_parser, m_partName, m_refusal));
    }

    // Stops for good rather than suspending, so the pending XML_Parse or XML_ParseBuffer returns
    // an error status and the caller goes on to fail.
    void stop() { XML_StopParser(m_parser, XML_FALSE); }

    // Searches from the innermost binding outward, so a redeclared prefix hides the outer one.
    // Without a binding, the empty prefix means no namespace and xml is predeclared; any other
    // unbound prefix gives Unknown rather than an error.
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

    // Expat passes atts as a null-terminated array of name, value, name, value... They are viewed
    // through m_attViews, which is reused and cleared each time, so start gets the same span shape
    // as from the scanner.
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

    // Expat may split one run of text over several calls; text appends each piece.
    static void XMLCALL onText(void* data, const XML_Char* s, int len)
    {
        static_cast<Parser*>(data)->text(std::string_view(s, static_cast<size_t>(len)));
    }

    // Any document type declaration records the refusal and stops expat; fail then reports it as
    // Unsupported.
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

    // Collects only inside an element that asked for Want::Text and outside any skipped subtree.
    // The pieces, including the text of nested elements, concatenate in m_text.
    void text(std::string_view s)
    {
        if (m_textDepth != 0 && m_skipDepth == 0)
            m_text.append(s);
    }

    // Names are short: a plain loop beats a call to find.
    static size_t colonIn(std::string_view name)
    {
        for (size_t i = 0; i < name.size(); ++i) {
            if (name[i] == ':')
                return i;
        }
        return std::string_view::npos;
    }

    // True for "xmlns", the default namespace, and for "xmlns:prefix"; "xmlnsx" is an ordinary
    // attribute name.
    static bool declaresNamespace(std::string_view name)
    {
        return name.size() >= 5 && name[0] == 'x' && name[1] == 'm' && name[2] == 'l' && name[3] == 'n'
               && name[4] == 's' && (name.size() == 5 || name[5] == ':');
    }

    // atts holds name, value, name, value...
    void start(std::string_view qname, std::span<const std::string_view> atts)
    {
        // Every element is counted, skipped ones too, so end can tell when the skipped subtree
        // closes.
        ++m_depth;
        // Inside a skipped subtree nothing is pushed on m_kinds or m_bindings, and end returns
        // early for the same elements.
        if (m_skipDepth != 0)
            return;

        // Namespace declarations first: they apply to the element that declares them.
        for (size_t i = 0; i + 1 < atts.size(); i += 2) {
            const std::string_view n = atts[i];
            if (declaresNamespace(n)) {
                if (n.size() == 5) {
                    // The default binding is also cached in m_defaultNs, so unprefixed names need
                    // no search.
                    m_bindings.push_back({std::string(), namespaceOf(atts[i + 1]), m_depth});
                    m_defaultNs = m_bindings.back().ns;
                } else {
                    // substr(6) drops "xmlns:" and keeps the prefix.
                    m_bindings.push_back({std::string(n.substr(6)), namespaceOf(atts[i + 1]), m_depth});
                }
            }
        }

        const size_t colon = colonIn(qname);
        Ns ns;
        std::string_view local;
        if (colon == std::string_view::npos) {
            ns = m_defaultNs;
            local = qname;
        } else {
            ns = resolve(qname.substr(0, colon));
            local = qname.substr(colon + 1);
        }

        // AlternateContent and Fallback are not reported, and m_transparent lowers the depth of
        // everything inside them, so Fallback's content appears where AlternateContent stood.
        if (ns == Ns::MarkupCompat) {
            if (local == "AlternateContent" || local == "Fallback") {
                m_kinds.push_back(Transparent);
                ++m_transparent;
                return;
            }
            // mc:Choice and anything else of the compatibility namespace: its content needs
            // something this reader does not promise to understand; the fallback follows.
            m_kinds.push_back(Hidden);
            // The skip depth is this element's own depth, so end clears it when this element
            // closes.
            m_skipDepth = m_depth;
            return;
        }
        m_kinds.push_back(Normal);

        // One Attribute is needed per name/value pair. When there are too few, the vector grows to
        // atts.size(), twice the pair count: 20 pairs against 16 entries grows it to 40.
        if (m_attributes.size() < atts.size() / 2)
            m_attributes.resize(atts.size());
        Attribute* out = m_attributes.data();
        // xmlns attributes are left out. Unprefixed attributes get Ns::None, not the default
        // namespace.
        for (size_t i = 0; i + 1 < atts.size(); i += 2) {
            const std::string_view an = atts[i];
            if (declaresNamespace(an))
                continue;
            const size_t c = colonIn(an);
            if (c == std::string_view::npos)
                *out++ = {Ns::None, an, atts[i + 1]};
            else
                *out++ = {resolve(an.substr(0, c)), an.substr(c + 1), atts[i + 1]};
        }
        // m_tag is reused for every element; its attributes point into m_attributes, which the
        // next start overwrites.
        m_tag.m_attributes = m_attributes.data();
        m_tag.m_attributeCount = static_cast<size_t>(out - m_attributes.data());

        m_tag.ns = ns;
        m_tag.local = local;
        // Example: root(1) > mc:AlternateContent(2) > mc:Fallback(3) > c(4) has m_transparent 2 at
        // c, so c is reported at depth 2, as a child of root.
        m_tag.depth = m_depth - m_transparent;
        const Want want = m_handler.startElement(m_tag);
        if (want == Want::Skip) {
            // The children are ignored, but the element itself was pushed as Normal, so its end
            // tag is still reported.
            m_skipDepth = m_depth;
        } else if (want == Want::Text && m_textDepth == 0) {
            m_textDepth = m_depth;
            m_text.clear();
        }
    }

    void end(std::string_view qname)
    {
        // The closing element's depth before the decrement, matching what start saw.
        const int depth = m_depth--;
        // Elements strictly inside a skipped subtree pushed nothing, so nothing is popped or
        // reported for them.
        if (m_skipDepth != 0 && depth > m_skipDepth)
            return;
        const Kind kind = static_cast<Kind>(m_kinds.back());
        m_kinds.pop_back();
        // Closing the element that began the skip ends it. If that element was Normal, one the
        // handler skipped, its end tag is still reported below.
        if (m_skipDepth == depth)
            m_skipDepth = 0;
        // A transparent or hidden element only drops its bindings and, if transparent, undoes its
        // depth adjustment.
        if (kind != Normal) {
            popBindings(depth);
            if (kind == Transparent)
                --m_transparent;
            return;
        }
        // The name is resolved before popBindings, because the element's own declarations still
        // apply to its end tag.
        const size_t colon = colonIn(qname);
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
            // tag.text views m_text and stays valid during endElement; clearing m_textDepth lets a
            // later element collect.
            tag.text = m_text;
            m_textDepth = 0;
        }
        m_handler.endElement(tag);
    }

    // The bindings of the closing element sit on top, because inner ones were popped when their
    // own elements ended. If one of them was a default binding, m_defaultNs is recomputed from
    // what remains, which is None when nothing remains.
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
    // Null until expat() creates it; freed by the destructor.
    XML_Parser m_parser = nullptr;
    // A handler's exception kept by an expat callback until fail rethrows it.
    std::exception_ptr m_exception;
    // Empty unless onDoctype or onEntity refused the part.
    std::string m_refusal;
    std::vector<Binding> m_bindings;
    std::vector<Attribute> m_attributes;
    std::vector<std::string_view> m_attViews;
    // One Kind per open element outside skipped subtrees, pushed by start and popped by end.
    std::vector<uint8_t> m_kinds;
    StartTag m_tag;
    Ns m_defaultNs = Ns::None; // the namespace of unprefixed element names here
    // Depth of the current element, 0 outside the root.
    int m_depth = 0;
    // The number of open transparent wrappers, subtracted from reported depths.
    int m_transparent = 0;
    // Depth of the element whose content is being skipped, or 0 when none is.
    int m_skipDepth = 0;
    // Depth of the element collecting text, or 0 when none is.
    int m_textDepth = 0;
    std::string m_text;
};

} // namespace cw::xml

namespace cw::xml {

void parsePart(PartStream& stream, Handler& handler)
{
    // Each part gets its own Parser, so no bindings or state carry over between parts.
    Parser parser(stream.name(), handler);
    parser.parse(stream);
}

void parseText(std::string_view text, const std::string& partName, Handler& handler)
{
    Parser parser(partName, handler);
    parser.parse(text);
}

void parseTextWithExpat(std::string_view text, const std::string& partName, Handler& handler)
{
    Parser parser(partName, handler);
    // expatOnly bypasses readsWithXmlScanner, so expat reads the text whatever its encoding.
    parser.parse(text, true);
}

} // namespace cw::xml
