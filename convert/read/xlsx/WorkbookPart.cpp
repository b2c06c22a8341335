/*
 * Reads the workbook part and the external link parts with streaming XML handlers that decide what
 * to read by element depth. WorkbookHandler reads the root at depth 1. At depth 2 it either reads
 * a section from its attributes or descends into it. At depth 3 it appends each entry to the
 * WorkbookInfo, and a defined name asks for its text, which endElement stores into the name just
 * pushed. readWorkbookPart wraps the parse in salvage::tolerate, so entries read before any damage
 * are kept. readExternalLink collects the sheet names first, then resolves the external book's
 * relationship id through the part's relationships to set the target.
 */
#include "convert/read/excel/SheetShape.h"
#include "convert/read/xlsx/XlsxParts.h"

namespace cw::xlsx {

namespace {

// Expects the spreadsheet root at depth 1, its sections at depth 2 and their entries at depth 3;
// anything at another depth or in another namespace is skipped with its children.
class WorkbookHandler final : public xml::Handler {
public:
    explicit WorkbookHandler(WorkbookInfo& info) : m_info(info) {}

    xml::Want startElement(const xml::StartTag& tag) override
    {
        if (tag.ns != xml::Ns::Spreadsheet)
            return xml::Want::Skip;
        if (tag.depth == 1)
            return xml::Want::Children;
        if (tag.depth == 2) {
            if (tag.local == "workbookPr") {
                // An absent attribute reads as "0", so the 1900 date system is the default.
                m_info.date1904 = parseBool(tag.attr("date1904").value_or("0"), false);
                return xml::Want::Skip;
            }
            if (tag.local == "workbookProtection") {
                protection(tag);
                return xml::Want::Skip;
            }
            if (tag.local == "sheets" || tag.local == "definedNames" || tag.local == "bookViews"
                || tag.local == "externalReferences")
                return xml::Want::Children;
            return xml::Want::Skip;
        }
        if (tag.depth != 3)
            return xml::Want::Skip;
        if (tag.local == "sheet") {
            SheetEntry e;
            e.name = std::string(tag.attr("name").value_or(""));
            const std::string_view state = tag.attr("state").value_or("visible");
            e.visibility = state == "hidden"       ? SheetVisibility::Hidden
                           : state == "veryHidden" ? SheetVisibility::VeryHidden
                                                   : SheetVisibility::Visible;
            e.relId = std::string(tag.attr(xml::Ns::OfficeRels, "id").value_or(""));
            m_info.sheets.push_back(std::move(e));
        } else if (tag.local == "workbookView") {
            // Only the first workbookView counts; it is marked seen even when activeTab is absent
            // or unparsable, so a later view cannot supply the tab.
            if (!m_viewSeen) {
                uint32_t tab = 0;
                if (parseUint(tag.attr("activeTab").value_or(""), tab))
                    m_info.activeTab = tab;
                m_viewSeen = true;
            }
        } else if (tag.local == "externalReference") {
            m_info.externalReferenceIds.emplace_back(tag.attr(xml::Ns::OfficeRels, "id").value_or(""));
        } else if (tag.local == "definedName") {
            RawDefinedName n;
            n.name.name = std::string(tag.attr("name").value_or(""));
            n.name.hidden = parseBool(tag.attr("hidden").value_or("0"), false);
            // rfind at position 0 is a prefix test: "_xlnm.Print_Area" is built in, "My_xlnm." is
            // not.
            n.name.builtIn = n.name.name.rfind("_xlnm.", 0) == 0;
            int64_t local = -1;
            // localSheetId is set only when the attribute parses; otherwise it keeps its default.
            if (parseInt(tag.attr("localSheetId").value_or(""), local))
                n.localSheetId = local;
            m_info.names.push_back(std::move(n));
            // Text makes the parser collect the element's text and hand it to endElement with the
            // matching end tag.
            return xml::Want::Text;
        }
        return xml::Want::Skip;
    }

    void endElement(const xml::EndTag& tag) override
    {
        // names.back() is the definedName pushed at the matching start tag, because definedName
        // elements carry no children that push names.
        if (tag.ns == xml::Ns::Spreadsheet && tag.depth == 3 && tag.local == "definedName")
            m_info.names.back().name.formula = std::string(tag.text);
    }

private:
    void protection(const xml::StartTag& tag)
    {
        WorkbookProtection& p = m_info.protection;
        p.structure = parseBool(tag.attr("lockStructure").value_or("0"), false);
        // The password hashes are read only when the structure is locked; otherwise they keep
        // their defaults.
        if (!p.structure)
            return;
        p.legacyHash = excel::parseLegacyHash(tag.attr("workbookPassword").value_or(""));
        // Set only when no legacy hash parsed and workbookHashValue is non-empty, so the two flags
        // never both hold.
        p.saltedHash = !p.legacyHash && !tag.attr("workbookHashValue").value_or("").empty();
    }

    WorkbookInfo& m_info;
    bool m_viewSeen = false;
};

// Matches by local name at any depth under the descended elements: externalLink, externalBook and
// sheetNames are entered, and each sheetName adds one name in document order.
class ExternalLinkHandler final : public xml::Handler {
public:
    explicit ExternalLinkHandler(ExternalBook& book) : m_book(book) {}
    std::string relId;

    xml::Want startElement(const xml::StartTag& tag) override
    {
        if (tag.ns != xml::Ns::Spreadsheet)
            return xml::Want::Skip;
        if (tag.local == "externalBook") {
            relId = std::string(tag.attr(xml::Ns::OfficeRels, "id").value_or(""));
            return xml::Want::Children;
        }
        if (tag.local == "sheetName") {
            m_book.sheetNames.emplace_back(tag.attr("val").value_or(""));
            return xml::Want::Skip;
        }
        if (tag.local == "externalLink" || tag.local == "sheetNames")
            return xml::Want::Children;
        return xml::Want::Skip;
    }
    void endElement(const xml::EndTag&) override {}

private:
    ExternalBook& m_book;
};

} // namespace

// Even after damage, the WorkbookInfo is returned with whatever the handler had appended by then.
WorkbookInfo readWorkbookPart(OpcPackage& package, const std::string& part)
{
    WorkbookInfo info;
    auto stream = package.zip().open(part);
    WorkbookHandler handler(info);
    salvage::tolerate([&] { xml::parsePart(*stream, handler); },
                      "the workbook part " + part + " is damaged: the sheets and names listed after the damage were not read");
    return info;
}

void readExternalLink(OpcPackage& package, const std::string& part, ExternalBook& book)
{
    ExternalLinkHandler handler(book);
    {
        auto stream = package.zip().open(part);
        xml::parsePart(*stream, handler);
    }
    // Without an r:id on externalBook, book.target is left as the caller set it; an id with no
    // matching relationship also leaves it.
    if (handler.relId.empty())
        return;
    const Relationships rels = package.relationships(part);
    if (const Relationship* r = rels.byId(handler.relId))
        book.target = r->target;
}

} // namespace cw::xlsx
