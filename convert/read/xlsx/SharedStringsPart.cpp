/*
 * Reads a workbook's shared-strings part in one streaming pass. Each <si> item's text goes into
 * the workbook's string pool, and the index the pool returns keys the item's formatted runs in the
 * workbook's richTexts. The handler routes tags by depth: depth 1 is <sst>, depth 2 is <si>, and
 * anything deeper goes to a TextRunElements that collects the item's text and runs.
 * readSharedStrings opens the part, runs the parse, keeps whatever was read if the part is
 * damaged, and returns how many items were finished.
 */
#include "convert/read/xlsx/TextRunElements.h"
#include "convert/read/xlsx/XlsxParts.h"

#include <algorithm>

namespace cw::xlsx {

namespace {

// <sst><si> holds either one <t> or formatted runs; runs with a font of their own are kept as the
// text's formatted runs.
class SharedStringsHandler final : public xml::Handler {
public:
    SharedStringsHandler(Workbook& book, const ColorResolver& colors)
        : m_book(book), m_pool(book.strings), m_fonts(book.styles), m_item(m_fonts, colors)
    {
    }

    xml::Want startElement(const xml::StartTag& tag) override
    {
        // Tags below an <si> belong to the item reader, which does its own namespace check.
        if (tag.depth > 2)
            return m_item.start(tag);
        if (tag.ns != xml::Ns::Spreadsheet)
            return xml::Want::Skip;
        if (tag.depth == 1) {
            if (tag.local != "sst")
                return xml::Want::Skip;
            uint32_t count = 0;
            // uniqueCount is only a hint for reserving room, so it is capped at 1 << 20
            // (1,048,576) extra slots; a missing or unreadable count reserves nothing.
            if (parseUint(tag.attr("uniqueCount").value_or(""), count))
                m_pool.reserve(m_pool.size() + std::min<uint32_t>(count, 1u << 20), 0);
            return xml::Want::Children;
        }
        if (tag.local != "si")
            return xml::Want::Skip;
        m_item.begin(tag.depth);
        return xml::Want::Children;
    }

    void endElement(const xml::EndTag& tag) override
    {
        if (tag.depth > 2) {
            m_item.end(tag);
        } else if (tag.depth == 2 && tag.local == "si" && tag.ns == xml::Ns::Spreadsheet) {
            // The item's text is added even when it is empty, so each finished <si> gets a pool
            // entry.
            const uint32_t index = m_pool.add(m_item.text());
            // takeRuns is empty unless at least one run received a font, so plain items add
            // nothing to richTexts.
            if (auto runs = m_item.takeRuns(); !runs.empty())
                m_book.richTexts[index] = std::move(runs);
            // Counted only at the item's end tag, so after a failed parse this is the number of
            // complete items.
            ++m_count;
        }
    }

    uint32_t count() const { return m_count; }

private:
    Workbook& m_book;
    StringPool& m_pool;
    RunFonts m_fonts;
    TextRunElements m_item;
    uint32_t m_count = 0;
};

} // namespace

uint32_t readSharedStrings(OpcPackage& package, const std::string& part, Workbook& book, const ColorResolver& colors)
{
    auto stream = package.zip().open(part);
    SharedStringsHandler handler(book, colors);
    // When the parse fails, the strings read before the damage stay in the pool and the loss is
    // reported with their count.
    if (!salvage::tolerate([&] { xml::parsePart(*stream, handler); }, "the shared strings part " + part + " is damaged"))
        salvage::lost("only the first " + std::to_string(handler.count()) + " shared strings were read");
    return handler.count();
}

} // namespace cw::xlsx
