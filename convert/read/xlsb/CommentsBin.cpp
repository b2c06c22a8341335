#include "convert/read/excel/PackageParts.h"
#include "convert/read/xlsb/XlsbParts.h"

#include <algorithm>

namespace cw::xlsb {

void readCommentsRecords(RecordStream& stream, Sheet& sheet, const Styles& styles)
{
    biff::FormatRunList runs;
    std::vector<std::string> authors;
    Comment comment;
    bool inComment = false;
    bool valid = false;
    Record record;
    while (stream.next(record)) {
        try {
            Cursor c(record.data);
            switch (record.type) {
            case rt::CommentAuthor: {
                std::string name;
                c.wideString(name);
                authors.push_back(std::move(name));
                break;
            }
            case rt::BeginComment: {
                comment = Comment();
                const uint32_t author = c.u32();
                const uint32_t firstRow = c.u32(), lastRow = c.u32(), firstCol = c.u32(), lastCol = c.u32();
                valid = firstRow <= lastRow && firstCol <= lastCol && firstRow < kMaxRows && firstCol < kMaxColumns;
                comment.row = firstRow;
                comment.col = firstCol;
                if (author < authors.size())
                    comment.author = authors[author];
                inComment = true;
                break;
            }
            case rt::CommentText:
                if (inComment) {
                    comment.text.clear();
                    c.richString(comment.text, &runs);
                    comment.runs = textRuns(comment.text, runs, styles);
                    excel::finishNoteText(comment);
                }
                break;
            case rt::EndComment:
                if (inComment && valid)
                    sheet.comments.push_back(std::move(comment));
                inComment = false;
                break;
            default:
                break;
            }
        } catch (const ShortRecord&) {
            shortRecord(stream, record);
        }
    }
}

bool readTableRecords(RecordStream& stream, Table& table, uint32_t& id)
{
    bool found = false;
    Record record;
    while (stream.next(record)) {
        try {
            Cursor c(record.data);
            if (record.type == rt::BeginList && !found) {
                const uint32_t firstRow = c.u32(), lastRow = c.u32(), firstCol = c.u32(), lastCol = c.u32();
                if (firstRow > lastRow || firstCol > lastCol || lastRow >= kMaxRows || lastCol >= kMaxColumns)
                    return false;
                table.range = {firstRow, firstCol, lastRow, lastCol};
                c.skip(4); // the kind of table
                id = c.u32();
                table.headerRows = c.u32() != 0 ? 1 : 0;
                table.totalsRows = c.u32() != 0 ? 1 : 0;
                c.skip(4 + 7 * 4); // flags, formats, connection
                c.nullableWideString(table.name);
                c.nullableWideString(table.displayName);
                if (table.displayName.empty())
                    table.displayName = table.name;
                found = true;
            } else if (record.type == rt::BeginListCol && found) {
                c.skip(6 * 4); // id, totals function, formats, query field
                std::string name, caption;
                c.nullableWideString(name);
                c.nullableWideString(caption);
                table.columns.push_back({caption.empty() ? name : caption});
            }
        } catch (const ShortRecord&) {
            shortRecord(stream, record);
        }
    }
    return found;
}

} // namespace cw::xlsb
