// A streaming XML reader for the XML parts of OOXML packages. UTF-8 parts, nearly all, go through
// our own scanner (XmlScanner.h); parts in other encodings through expat. Parts are fed to the
// parser in chunks straight from their zip stream, so a part of any size costs a fixed amount of
// memory. Element and attribute names arrive as a namespace and a local name: any prefix works,
// and the transitional and strict forms of each OOXML namespace are the same namespace here.
// Markup-compatibility wrappers are resolved (mc:Choice is skipped, mc:Fallback read in place).
// Document type declarations are refused, which rules out entity expansion tricks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cw {

class PartStream;

namespace xml {

enum class Ns : uint8_t {
    None,          // no namespace (most attributes)
    Unknown,       // a namespace this reader does not know
    Xml,           // xml:space
    Spreadsheet,   // SpreadsheetML main
    OfficeRels,    // relationship ids in parts (r:id)
    PackageRels,   // .rels parts
    ContentTypes,  // [Content_Types].xml
    Drawing,       // DrawingML main (themes)
    Chart,         // DrawingML charts (c:)
    MarkupCompat,  // mc:
    Excel2009,     // x14:
    Excel2010,     // x15:
    ExcelMain2006, // xm:
    Threaded,      // threaded comments (2018)
    DynamicArray,  // xda: (dynamic-array properties)
    Vml,           // urn:schemas-microsoft-com:vml
    VmlExcel,      // urn:schemas-microsoft-com:office:excel
    SheetDrawing,  // xdr: (drawings over a sheet)
};

// The namespace a URI names.
Ns namespaceOf(std::string_view uri);

struct Attribute {
    Ns ns = Ns::None;
    std::string_view local;
    std::string_view value;
};

// A start tag. Views stay valid during the startElement call only.
class StartTag {
public:
    Ns ns = Ns::None;
    std::string_view local;
    int depth = 0; // 1 for the root element

    // The value of an attribute without namespace, or of one in ns.
    std::optional<std::string_view> attr(std::string_view name) const { return attr(Ns::None, name); }
    std::optional<std::string_view> attr(Ns attrNs, std::string_view name) const;
    std::span<const Attribute> attributes() const { return {m_attributes, m_attributeCount}; }
    bool is(Ns n, std::string_view l) const { return ns == n && local == l; }

private:
    friend class Parser;
    const Attribute* m_attributes = nullptr;
    size_t m_attributeCount = 0;
};

struct EndTag {
    Ns ns = Ns::None;
    std::string_view local;
    int depth = 0;
    std::string_view text; // the element's text, when its start asked for it
    bool is(Ns n, std::string_view l) const { return ns == n && local == l; }
};

// What a handler wants of the element that just started.
enum class Want : uint8_t {
    Children, // go on into the element
    Text,     // also collect all text inside it (of nested elements too) for its end tag
    Skip,     // ignore everything inside it; its end tag is still reported
};

class Handler {
public:
    virtual ~Handler() = default;
    virtual Want startElement(const StartTag& tag) = 0;
    virtual void endElement(const EndTag& tag) = 0;
};

// Parses one part. Throws ReadError when the part is not well-formed XML, declares a document type,
// or when a handler throws (the handler's exception is passed on).
void parsePart(PartStream& stream, Handler& handler);
// Parses XML held in memory (tests, small parts). partName names it in messages.
void parseText(std::string_view text, const std::string& partName, Handler& handler);
// The same with expat alone, whatever the encoding: the reference the fast scanner is checked
// against.
void parseTextWithExpat(std::string_view text, const std::string& partName, Handler& handler);

} // namespace xml
} // namespace cw
