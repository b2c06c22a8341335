#include "convert/read/excel/PackageParts.h"

#include "convert/read/excel/XmlValues.h"
#include "convert/read/package/OpcPackage.h"
#include "convert/read/package/XmlStream.h"

#include <algorithm>

namespace cw::excel {

namespace {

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

void finishNoteText(Comment& comment)
{
    const auto dropCr = [](std::string& text) { text.erase(std::remove(text.begin(), text.end(), '\r'), text.end()); };
    dropCr(comment.text);
    for (TextRun& run : comment.runs)
        dropCr(run.text);
    std::erase_if(comment.runs, [](const TextRun& run) { return run.text.empty(); });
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
        auto it = std::find_if(sheet.comments.begin(), sheet.comments.end(),
                               [&](const Comment& c) { return c.row == r.firstRow && c.col == r.firstCol; });
        if (it == sheet.comments.end()) {
            Comment c;
            c.row = r.firstRow;
            c.col = r.firstCol;
            sheet.comments.push_back(std::move(c));
            it = sheet.comments.end() - 1;
        }
        // The thread's text has one format throughout: the note's runs go with its old text.
        it->text = std::move(text);
        it->runs.clear();
        finishNoteText(*it);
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

} // namespace cw::excel
