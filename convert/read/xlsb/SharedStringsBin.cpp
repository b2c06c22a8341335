#include "convert/read/xlsb/XlsbParts.h"

#include <algorithm>

namespace cw::xlsb {

std::vector<TextRun> textRuns(std::string_view text, const biff::FormatRunList& runs, const Styles& styles)
{
    const size_t fonts = styles.fonts.size();
    return biff::formattedRuns(text, runs, [fonts](uint16_t font) -> std::optional<uint32_t> {
        if (font < fonts)
            return font;
        return std::nullopt;
    });
}

uint32_t readSharedStringsRecords(RecordStream& stream, Workbook& book)
{
    StringPool& pool = book.strings;
    uint32_t count = 0;
    std::string text;
    biff::FormatRunList runs;
    Record record;
    while (stream.next(record)) {
        try {
            Cursor c(record.data);
            if (record.type == rt::BeginSst) {
                c.skip(4); // references to the table
                // A hint only: a string takes at least 7 bytes of the part.
                const uint32_t unique = c.u32();
                pool.reserve(pool.size() + std::min<uint32_t>(unique, 1u << 20), 0);
            } else if (record.type == rt::SstItem) {
                // Phonetic guides are not part of the cell's text; formatting runs are kept.
                text.clear();
                c.richString(text, &runs);
                const uint32_t index = pool.add(text);
                if (auto formatted = textRuns(text, runs, book.styles); !formatted.empty())
                    book.richTexts[index] = std::move(formatted);
                ++count;
            }
        } catch (const ShortRecord&) {
            shortRecord(stream, record);
        }
    }
    return count;
}

} // namespace cw::xlsb
