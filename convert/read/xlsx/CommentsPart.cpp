#include "convert/read/xlsx/SheetRulesPart.h"
#include "convert/read/xlsx/TextRunElements.h"
#include "convert/read/xlsx/XlsxParts.h"

namespace cw::xlsx {

namespace {

// <comments><authors><author/></authors><commentList><comment ref authorId><text>..</text></comment>
// where the text is one <t> or formatted runs.
class CommentsHandler final : public xml::Handler {
public:
    CommentsHandler(Sheet& sheet, Styles& styles, const ColorResolver& colors)
        : m_sheet(sheet), m_fonts(styles), m_text(m_fonts, colors)
    {
    }

    xml::Want startElement(const xml::StartTag& tag) override
    {
        if (tag.depth > 4)
            return m_text.start(tag);
        if (tag.ns != xml::Ns::Spreadsheet)
            return xml::Want::Skip;
        const std::string_view l = tag.local;
        if (tag.depth <= 2)
            return (l == "comments" || l == "authors" || l == "commentList") ? xml::Want::Children : xml::Want::Skip;
        if (tag.depth == 3) {
            if (l == "author")
                return xml::Want::Text;
            if (l != "comment")
                return xml::Want::Skip;
            m_valid = parseRange(tag.attr("ref").value_or(""));
            m_author = UINT32_MAX;
            parseUint(tag.attr("authorId").value_or(""), m_author);
            m_text.begin(4);
            return xml::Want::Children;
        }
        if (l != "text")
            return xml::Want::Skip;
        m_text.begin(tag.depth);
        return xml::Want::Children;
    }

    void endElement(const xml::EndTag& tag) override
    {
        if (tag.depth > 4) {
            m_text.end(tag);
            return;
        }
        if (tag.ns != xml::Ns::Spreadsheet)
            return;
        if (tag.depth == 3 && tag.local == "author") {
            std::string name;
            appendDecoded(name, tag.text);
            m_authors.push_back(std::move(name));
        } else if (tag.depth == 3 && tag.local == "comment" && m_valid) {
            Comment c;
            c.row = m_row;
            c.col = m_col;
            if (m_author < m_authors.size())
                c.author = m_authors[m_author];
            c.text = std::move(m_text.text());
            c.runs = m_text.takeRuns();
            finishNoteText(c);
            m_sheet.comments.push_back(std::move(c));
        }
    }

private:
    bool parseRange(std::string_view ref)
    {
        CellRange r;
        if (!parseRangeName(ref, r))
            return false;
        m_row = r.firstRow;
        m_col = r.firstCol;
        return true;
    }

    Sheet& m_sheet;
    RunFonts m_fonts;
    TextRunElements m_text;
    std::vector<std::string> m_authors;
    uint32_t m_author = UINT32_MAX;
    uint32_t m_row = 0, m_col = 0;
    bool m_valid = false;
};

class TableHandler final : public xml::Handler {
public:
    explicit TableHandler(Table& table) : m_table(table) {}
    bool valid = false;
    std::optional<AutoFilter> filter;

    xml::Want startElement(const xml::StartTag& tag) override
    {
        if (m_inFilter && tag.depth > 2)
            return m_filter.start(tag);
        m_inFilter = false;
        if (tag.ns != xml::Ns::Spreadsheet)
            return xml::Want::Skip;
        if (tag.depth == 2 && tag.local == "autoFilter") {
            m_inFilter = m_filter.begin(tag, nullptr, nullptr);
            if (m_inFilter)
                filter.emplace();
            return m_inFilter ? xml::Want::Children : xml::Want::Skip;
        }
        if (tag.depth == 1) {
            if (tag.local != "table")
                return xml::Want::Skip;
            m_table.name = std::string(tag.attr("name").value_or(""));
            m_table.displayName = std::string(tag.attr("displayName").value_or(m_table.name));
            if (m_table.name.empty())
                m_table.name = m_table.displayName;
            valid = parseRangeName(tag.attr("ref").value_or(""), m_table.range);
            uint32_t v = 1;
            if (parseUint(tag.attr("headerRowCount").value_or("1"), v))
                m_table.headerRows = std::min<uint32_t>(v, 1);
            v = 0;
            if (parseUint(tag.attr("totalsRowCount").value_or("0"), v))
                m_table.totalsRows = std::min<uint32_t>(v, 1);
            return xml::Want::Children;
        }
        if (tag.depth == 2)
            return tag.local == "tableColumns" ? xml::Want::Children : xml::Want::Skip;
        if (tag.depth == 3 && tag.local == "tableColumn") {
            TableColumn c;
            appendDecoded(c.name, tag.attr("name").value_or(""));
            m_table.columns.push_back(std::move(c));
        }
        return xml::Want::Skip;
    }
    void endElement(const xml::EndTag& tag) override
    {
        if (m_inFilter && tag.depth == 2) {
            filter = m_filter.take();
            m_inFilter = false;
        }
    }

private:
    Table& m_table;
    AutoFilterReader m_filter;
    bool m_inFilter = false;
};

} // namespace

void readComments(OpcPackage& package, const std::string& part, Sheet& sheet, Styles& styles, const ColorResolver& colors)
{
    auto stream = package.zip().open(part);
    CommentsHandler handler(sheet, styles, colors);
    xml::parsePart(*stream, handler);
}

void readTable(OpcPackage& package, const std::string& part, uint32_t sheetIndex, Workbook& book)
{
    Table table;
    table.sheet = sheetIndex;
    TableHandler handler(table);
    auto stream = package.zip().open(part);
    xml::parsePart(*stream, handler);
    if (!handler.valid || table.name.empty())
        return;
    // Every table is a database range; one with an autofilter shows its buttons.
    if (sheetIndex < book.sheets.size()) {
        AutoFilter f = handler.filter ? std::move(*handler.filter) : AutoFilter{};
        f.buttons = handler.filter.has_value();
        f.range = table.range;
        f.table = table.displayName;
        book.sheets[sheetIndex].rules.tableFilters.push_back(std::move(f));
    }
    book.tables.push_back(std::move(table));
}

} // namespace cw::xlsx
