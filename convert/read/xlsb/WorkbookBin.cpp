#include "convert/read/base/ReadError.h"
#include "convert/read/xlsb/XlsbParts.h"

#include <algorithm>

namespace cw::xlsb {

void shortRecord(const RecordStream& stream, const Record& record)
{
    throw ReadError(FailureReason::Damaged, "record " + std::to_string(record.type) + " at offset "
                    + std::to_string(record.offset) + " of " + stream.partName() + " is shorter than its contents",
                    stream.partName(), static_cast<int64_t>(record.offset));
}

namespace {

void readName(Cursor& c, WorkbookInfo& info)
{
    RawName raw;
    const uint32_t flags = c.u32();
    raw.name.hidden = (flags & 0x01) != 0;
    raw.function = (flags & 0x0A) != 0; // macro functions and commands
    raw.name.builtIn = (flags & 0x20) != 0;
    c.skip(1); // the keyboard shortcut of a command
    const uint32_t itab = c.u32();
    if (itab != 0xFFFFFFFFu)
        raw.localSheet = itab;
    std::string name;
    c.wideString(name);
    // Built-in names are stored without their prefix.
    raw.name.name = raw.name.builtIn && name.rfind("_xlnm.", 0) != 0 ? "_xlnm." + name : name;
    const uint32_t size = c.u32();
    const auto tokens = c.bytes(size);
    raw.tokens.assign(tokens.begin(), tokens.end());
    const uint32_t extraSize = c.u32();
    const auto extra = c.bytes(extraSize);
    raw.extra.assign(extra.begin(), extra.end());
    info.names.push_back(std::move(raw));
}

// The relationship id and the name of a sheet, when they fill the rest of the record exactly.
bool sheetStrings(Cursor c, SheetEntry& e)
{
    try {
        e.relId.clear();
        e.name.clear();
        c.nullableWideString(e.relId);
        c.wideString(e.name);
        return c.atEnd();
    } catch (const ShortRecord&) {
        return false;
    }
}

} // namespace

WorkbookInfo readWorkbookRecords(RecordStream& stream)
{
    WorkbookInfo info;
    bool viewSeen = false;
    std::string text;
    Record record;
    while (stream.next(record)) {
        try {
            Cursor c(record.data);
            switch (record.type) {
            case rt::WbProp:
                info.date1904 = (c.u32() & 0x01) != 0;
                break;
            case rt::BookView:
                if (!viewSeen) {
                    c.skip(24);
                    info.activeTab = c.u32();
                    viewSeen = true;
                }
                break;
            case rt::BundleSh: {
                SheetEntry e;
                const uint32_t state = c.u32();
                e.visibility = state == 1 ? SheetVisibility::Hidden
                               : state == 2 ? SheetVisibility::VeryHidden
                                            : SheetVisibility::Visible;
                // The sheet's id; files from the first version of the format have 4 more bytes
                // there. The relationship and the name end the record either way.
                c.need(4);
                if (!sheetStrings(Cursor(record.data.subspan(8)), e)
                    && !(record.data.size() > 12 && sheetStrings(Cursor(record.data.subspan(12)), e)))
                    shortRecord(stream, record);
                info.sheets.push_back(std::move(e));
                break;
            }
            case rt::Name:
                readName(c, info);
                break;
            case rt::SupSelf:
                info.links.push_back({FormulaLinks::BookKind::Self, {}, {}});
                break;
            case rt::SupSame:
                // References to "the same sheet": formulas name the sheet they are on.
                info.links.push_back({FormulaLinks::BookKind::Self, {}, {}});
                break;
            case rt::SupAddin:
                info.links.push_back({FormulaLinks::BookKind::AddIn, {}, {}});
                break;
            case rt::PlaceholderName:
                if (!info.links.empty()) {
                    text.clear();
                    c.wideString(text);
                    info.links.back().names.push_back(text);
                }
                break;
            case rt::SupBookSrc: {
                SupportingLink link;
                link.kind = FormulaLinks::BookKind::External;
                c.nullableWideString(link.relId);
                info.links.push_back(std::move(link));
                break;
            }
            case rt::ExternSheet: {
                const uint32_t count = c.u32();
                const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(c.remaining() / 12));
                info.ranges.clear();
                info.ranges.reserve(n);
                for (uint32_t i = 0; i < n; ++i) {
                    FormulaLinks::SheetRange r;
                    r.book = c.u32();
                    r.first = c.i32();
                    r.last = c.i32();
                    info.ranges.push_back(r);
                }
                if (n != count)
                    shortRecord(stream, record);
                break;
            }
            default:
                readBookProtection(record.type, c, info.protection);
                break;
            }
        } catch (const ShortRecord&) {
            shortRecord(stream, record);
        }
    }
    return info;
}

void readExternalLinkRecords(RecordStream& stream, ExternalBook& book)
{
    Record record;
    while (stream.next(record)) {
        if (record.type != rt::SupTabs)
            continue;
        try {
            Cursor c(record.data);
            const uint32_t count = c.u32();
            // Every name takes at least its 4-byte count.
            if (count > c.remaining() / 4)
                shortRecord(stream, record);
            for (uint32_t i = 0; i < count; ++i) {
                std::string name;
                c.wideString(name);
                book.sheetNames.push_back(std::move(name));
            }
        } catch (const ShortRecord&) {
            shortRecord(stream, record);
        }
    }
}

} // namespace cw::xlsb
