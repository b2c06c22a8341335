#include "convert/read/xlsx/XlsxParts.h"

namespace cw::xlsx {

namespace {

// The parts of the metadata part that mark dynamic-array formulas: the type named "XLDAPR", its
// future-metadata blocks (dynamicArrayProperties fDynamic), and the cell metadata blocks that cells
// point to with their cm attribute.
class MetadataHandler final : public xml::Handler {
public:
    std::vector<std::string> typeNames;
    std::vector<bool> dynamicBlocks;                       // of futureMetadata name="XLDAPR"
    std::vector<std::pair<uint32_t, uint32_t>> cellBlocks; // (type, value) of each cellMetadata bk

    xml::Want startElement(const xml::StartTag& tag) override
    {
        if (tag.ns == xml::Ns::DynamicArray && tag.local == "dynamicArrayProperties") {
            if (m_in == In::Future && !dynamicBlocks.empty())
                dynamicBlocks.back() = parseBool(tag.attr("fDynamic").value_or("0"), false);
            return xml::Want::Skip;
        }
        if (tag.ns != xml::Ns::Spreadsheet)
            return tag.depth <= 1 ? xml::Want::Skip : xml::Want::Children;
        if (tag.depth == 2) {
            m_in = In::None;
            if (tag.local == "metadataTypes")
                m_in = In::Types;
            else if (tag.local == "futureMetadata" && tag.attr("name").value_or("") == "XLDAPR")
                m_in = In::Future;
            else if (tag.local == "cellMetadata")
                m_in = In::Cells;
            return m_in == In::None ? xml::Want::Skip : xml::Want::Children;
        }
        if (tag.depth == 1)
            return xml::Want::Children;
        switch (m_in) {
        case In::Types:
            if (tag.local == "metadataType")
                typeNames.emplace_back(tag.attr("name").value_or(""));
            return xml::Want::Skip;
        case In::Future:
            if (tag.depth == 3 && tag.local == "bk")
                dynamicBlocks.push_back(false);
            return xml::Want::Children;
        case In::Cells:
            if (tag.depth == 3 && tag.local == "bk") {
                cellBlocks.emplace_back(0, 0);
                return xml::Want::Children;
            }
            if (tag.local == "rc" && !cellBlocks.empty()) {
                uint32_t t = 0, v = 0;
                parseUint(tag.attr("t").value_or(""), t);
                parseUint(tag.attr("v").value_or(""), v);
                cellBlocks.back() = {t, v};
            }
            return xml::Want::Skip;
        case In::None:
            break;
        }
        return xml::Want::Skip;
    }
    void endElement(const xml::EndTag&) override {}

private:
    enum class In : uint8_t { None, Types, Future, Cells };
    In m_in = In::None;
};

} // namespace

std::vector<bool> readDynamicArrayMetadata(OpcPackage& package, const std::string& part)
{
    MetadataHandler handler;
    auto stream = package.zip().open(part);
    xml::parsePart(*stream, handler);
    std::vector<bool> result(handler.cellBlocks.size() + 1, false);
    for (size_t i = 0; i < handler.cellBlocks.size(); ++i) {
        const auto [type, value] = handler.cellBlocks[i];
        if (type >= 1 && type <= handler.typeNames.size() && handler.typeNames[type - 1] == "XLDAPR")
            result[i + 1] = value < handler.dynamicBlocks.size() ? handler.dynamicBlocks[value] : true;
    }
    return result;
}

} // namespace cw::xlsx
