#include "convert/read/xlsb/XlsbParts.h"

#include <algorithm>

namespace cw::xlsb {

uint32_t readSharedStringsRecords(RecordStream& stream, StringPool& pool)
{
    uint32_t count = 0;
    std::string text;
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
                // Rich text keeps its characters; its formatting runs and phonetic guides are not
                // part of the cell's text.
                text.clear();
                c.richString(text);
                pool.add(text);
                ++count;
            }
        } catch (const ShortRecord&) {
            shortRecord(stream, record);
        }
    }
    return count;
}

} // namespace cw::xlsb
