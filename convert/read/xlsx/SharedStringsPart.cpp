#include "convert/read/xlsx/XlsxParts.h"

namespace cw::xlsx {

namespace {

// <sst><si> holds either one <t> or rich-text runs <r><rPr/><t/></r>; phonetic runs <rPh> are
// guide text for East Asian readings and not part of the cell's text.
class SharedStringsHandler final : public xml::Handler {
public:
    explicit SharedStringsHandler(StringPool& pool) : m_pool(pool) {}

    xml::Want startElement(const xml::StartTag& tag) override
    {
        if (tag.ns != xml::Ns::Spreadsheet)
            return xml::Want::Skip;
        switch (tag.depth) {
        case 1:
            if (tag.local == "sst") {
                uint32_t count = 0;
                if (parseUint(tag.attr("uniqueCount").value_or(""), count))
                    m_pool.reserve(m_pool.size() + std::min<uint32_t>(count, 1u << 20), 0);
                return xml::Want::Children;
            }
            return xml::Want::Skip;
        case 2:
            if (tag.local != "si")
                return xml::Want::Skip;
            m_text.clear();
            return xml::Want::Children;
        case 3:
            if (tag.local == "t")
                return xml::Want::Text;
            return tag.local == "r" ? xml::Want::Children : xml::Want::Skip;
        case 4:
            return tag.local == "t" ? xml::Want::Text : xml::Want::Skip;
        default:
            return xml::Want::Skip;
        }
    }

    void endElement(const xml::EndTag& tag) override
    {
        if (tag.ns != xml::Ns::Spreadsheet)
            return;
        if (tag.local == "t") {
            appendDecoded(m_text, tag.text);
        } else if (tag.depth == 2 && tag.local == "si") {
            m_pool.add(m_text);
            ++m_count;
        }
    }

    uint32_t count() const { return m_count; }

private:
    StringPool& m_pool;
    std::string m_text;
    uint32_t m_count = 0;
};

} // namespace

uint32_t readSharedStrings(OpcPackage& package, const std::string& part, StringPool& pool)
{
    auto stream = package.zip().open(part);
    SharedStringsHandler handler(pool);
    if (!salvage::tolerate([&] { xml::parsePart(*stream, handler); }, "the shared strings part " + part + " is damaged"))
        salvage::lost("only the first " + std::to_string(handler.count()) + " shared strings were read");
    return handler.count();
}

} // namespace cw::xlsx
