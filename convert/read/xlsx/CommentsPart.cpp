#include "convert/read/xlsx/XlsxParts.h"

#include <algorithm>

namespace cw::xlsx {

namespace {

// <comments><authors><author/></authors><commentList><comment ref authorId><text>..</text></comment>
class CommentsHandler final : public xml::Handler {
public:
    explicit CommentsHandler(Sheet& sheet) : m_sheet(sheet) {}

    xml::Want startElement(const xml::StartTag& tag) override
    {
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
            m_text.clear();
            return xml::Want::Children;
        }
        if (tag.depth == 4)
            return l == "text" ? xml::Want::Children : xml::Want::Skip;
        if (tag.depth == 5) {
            if (l == "t")
                return xml::Want::Text;
            return l == "r" ? xml::Want::Children : xml::Want::Skip;
        }
        return (tag.depth == 6 && l == "t") ? xml::Want::Text : xml::Want::Skip;
    }

    void endElement(const xml::EndTag& tag) override
    {
        if (tag.ns != xml::Ns::Spreadsheet)
            return;
        if (tag.depth == 3 && tag.local == "author") {
            std::string name;
            appendDecoded(name, tag.text);
            m_authors.push_back(std::move(name));
        } else if (tag.depth >= 5 && tag.local == "t") {
            appendDecoded(m_text, tag.text);
        } else if (tag.depth == 3 && tag.local == "comment" && m_valid) {
            Comment c;
            c.row = m_row;
            c.col = m_col;
            if (m_author < m_authors.size())
                c.author = m_authors[m_author];
            c.text = m_text;
            // Excel ends lines with CR LF in some notes; the model's lines end with LF.
            c.text.erase(std::remove(c.text.begin(), c.text.end(), '\r'), c.text.end());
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
    std::vector<std::string> m_authors;
    std::string m_text;
    uint32_t m_author = UINT32_MAX;
    uint32_t m_row = 0, m_col = 0;
    bool m_valid = false;
};

struct ThreadEntry {
    std::string ref, id, parentId, personId, text;
};

class ThreadedHandler final : public xml::Handler {
public:
    std::vector<ThreadEntry> entries;

    xml::Want startElement(const xml::StartTag& tag) override
    {
        if (tag.ns != xml::Ns::Threaded)
            return xml::Want::Skip;
        if (tag.depth == 1)
            return xml::Want::Children;
        if (tag.depth == 2) {
            if (tag.local != "threadedComment")
                return xml::Want::Skip;
            ThreadEntry e;
            e.ref = std::string(tag.attr("ref").value_or(""));
            e.id = std::string(tag.attr("id").value_or(""));
            e.parentId = std::string(tag.attr("parentId").value_or(""));
            e.personId = std::string(tag.attr("personId").value_or(""));
            entries.push_back(std::move(e));
            return xml::Want::Children;
        }
        return (tag.depth == 3 && tag.local == "text") ? xml::Want::Text : xml::Want::Skip;
    }
    void endElement(const xml::EndTag& tag) override
    {
        if (tag.depth == 3 && tag.local == "text" && !entries.empty())
            appendDecoded(entries.back().text, tag.text);
    }
};

class PersonsHandler final : public xml::Handler {
public:
    std::unordered_map<std::string, std::string> persons;
    xml::Want startElement(const xml::StartTag& tag) override
    {
        if (tag.depth == 1)
            return xml::Want::Children;
        if (tag.local == "person")
            persons.emplace(std::string(tag.attr("id").value_or("")), std::string(tag.attr("displayName").value_or("")));
        return xml::Want::Skip;
    }
    void endElement(const xml::EndTag&) override {}
};

class TableHandler final : public xml::Handler {
public:
    explicit TableHandler(Table& table) : m_table(table) {}
    bool valid = false;

    xml::Want startElement(const xml::StartTag& tag) override
    {
        if (tag.ns != xml::Ns::Spreadsheet)
            return xml::Want::Skip;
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
    void endElement(const xml::EndTag&) override {}

private:
    Table& m_table;
};

// The text between "<prefix:Name" (any prefix) at or after pos and its end tag, as a view.
size_t findTag(std::string_view text, std::string_view name, size_t pos, bool closing)
{
    for (;;) {
        pos = text.find(name, pos);
        if (pos == std::string_view::npos)
            return pos;
        // Walk back over a prefix to the "<" (or "</").
        size_t p = pos;
        while (p > 0 && text[p - 1] != '<' && text[p - 1] != '/' && text[p - 1] != ' ' && text[p - 1] != '>')
            --p;
        const bool isClosing = p >= 2 && text[p - 1] == '/' && text[p - 2] == '<';
        const bool isOpening = p >= 1 && text[p - 1] == '<';
        const size_t after = pos + name.size();
        const bool ends = after < text.size() && (text[after] == '>' || text[after] == ' ' || text[after] == '/'
                                                  || text[after] == '\n' || text[after] == '\r' || text[after] == '\t');
        if (ends && (closing ? isClosing : isOpening))
            return closing ? p - 2 : p - 1;
        pos = after;
    }
}

bool elementNumber(std::string_view block, std::string_view name, uint32_t& value)
{
    const size_t open = findTag(block, name, 0, false);
    if (open == std::string_view::npos)
        return false;
    const size_t gt = block.find('>', open);
    if (gt == std::string_view::npos)
        return false;
    const size_t lt = block.find('<', gt);
    if (lt == std::string_view::npos)
        return false;
    return parseUint(block.substr(gt + 1, lt - gt - 1), value);
}

} // namespace

void readComments(OpcPackage& package, const std::string& part, Sheet& sheet)
{
    auto stream = package.zip().open(part);
    CommentsHandler handler(sheet);
    xml::parsePart(*stream, handler);
}

std::unordered_map<std::string, std::string> readPersons(OpcPackage& package, const std::string& part)
{
    auto stream = package.zip().open(part);
    PersonsHandler handler;
    xml::parsePart(*stream, handler);
    return std::move(handler.persons);
}

void readThreadedComments(OpcPackage& package, const std::string& part,
                          const std::unordered_map<std::string, std::string>& persons, Sheet& sheet)
{
    ThreadedHandler handler;
    {
        auto stream = package.zip().open(part);
        xml::parsePart(*stream, handler);
    }
    // Each thread becomes the text of the note at its cell: the first comment, then the replies,
    // each on its own lines after its author's name.
    const auto authorOf = [&](const ThreadEntry& e) {
        const auto it = persons.find(e.personId);
        return it == persons.end() ? std::string() : it->second;
    };
    for (const ThreadEntry& top : handler.entries) {
        if (!top.parentId.empty())
            continue;
        CellRange r;
        if (!parseRangeName(top.ref, r))
            continue;
        std::string text = top.text;
        for (const ThreadEntry& reply : handler.entries) {
            if (reply.parentId == top.id && !top.id.empty()) {
                const std::string author = authorOf(reply);
                text += "\n" + (author.empty() ? std::string() : author + ": ") + reply.text;
            }
        }
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        auto it = std::find_if(sheet.comments.begin(), sheet.comments.end(),
                               [&](const Comment& c) { return c.row == r.firstRow && c.col == r.firstCol; });
        if (it == sheet.comments.end()) {
            Comment c;
            c.row = r.firstRow;
            c.col = r.firstCol;
            sheet.comments.push_back(std::move(c));
            it = sheet.comments.end() - 1;
        }
        it->text = std::move(text);
        it->author = authorOf(top);
    }
}

void readNoteVisibility(OpcPackage& package, const std::string& part, Sheet& sheet)
{
    // Legacy drawings are VML, often not well-formed XML: the few facts needed are found by text.
    std::string vml;
    try {
        vml = package.zip().readAll(part, 64u << 20);
    } catch (const std::exception&) {
        return; // visibility is not worth failing the workbook over
    }
    const std::string_view text(vml);
    size_t pos = 0;
    for (;;) {
        const size_t open = findTag(text, "ClientData", pos, false);
        if (open == std::string_view::npos)
            break;
        const size_t close = findTag(text, "ClientData", open + 1, true);
        const std::string_view block = text.substr(open, close == std::string_view::npos ? std::string_view::npos : close - open);
        pos = close == std::string_view::npos ? text.size() : close + 1;
        const size_t headEnd = block.find('>');
        const std::string_view head = block.substr(0, headEnd);
        if (head.find("\"Note\"") == std::string_view::npos && head.find("'Note'") == std::string_view::npos)
            continue;
        uint32_t row = 0, col = 0;
        if (!elementNumber(block, "Row", row) || !elementNumber(block, "Column", col))
            continue;
        if (findTag(block, "Visible", 0, false) == std::string_view::npos)
            continue;
        for (Comment& c : sheet.comments) {
            if (c.row == row && c.col == col)
                c.visible = true;
        }
    }
}

void readTable(OpcPackage& package, const std::string& part, uint32_t sheetIndex, Workbook& book)
{
    Table table;
    table.sheet = sheetIndex;
    TableHandler handler(table);
    auto stream = package.zip().open(part);
    xml::parsePart(*stream, handler);
    if (handler.valid && !table.name.empty())
        book.tables.push_back(std::move(table));
}

} // namespace cw::xlsx
