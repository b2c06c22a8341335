// A worksheet's page setup records: margins, print options, paper and scale, headers and footers.
#include "convert/read/excel/PageLimits.h"
#include "convert/read/excel/PageText.h"
#include "convert/read/xlsb/XlsbParts.h"

#include <algorithm>

namespace cw::xlsb {

namespace {

// The flags of the page setup, print options and header and footer records.
constexpr uint16_t kOverThenDown = 0x0001, kLandscape = 0x0002, kNoOrientation = 0x0040, kUseFirstPage = 0x0080;
constexpr uint16_t kCenterHorizontally = 0x0001, kCenterVertically = 0x0002, kPrintHeadings = 0x0004,
                   kPrintGridlines = 0x0008;
constexpr uint16_t kDifferentOddEven = 0x0001, kDifferentFirst = 0x0002;

class PageRecords {
public:
    PageRecords(Sheet& sheet, std::vector<Note>& notes) : m_sheet(sheet), m_page(sheet.page), m_notes(notes) {}

    void margins(Cursor& c)
    {
        double* const fields[] = {&m_page.marginLeft,   &m_page.marginRight,  &m_page.marginTop,
                                  &m_page.marginBottom, &m_page.marginHeader, &m_page.marginFooter};
        double values[6];
        for (double& v : values)
            v = c.f64(); // all six, or the record is damaged and sets none
        bool absurd = false;
        for (size_t i = 0; i < 6; ++i) {
            if (values[i] >= 0 && values[i] <= excel::kMaxMarginInches)
                *fields[i] = values[i];
            else
                absurd = true;
        }
        if (absurd)
            note("a page margin outside 0 to 50 inches was left at its default");
    }

    void printOptions(Cursor& c)
    {
        const uint16_t flags = c.u16();
        m_page.centerHorizontally = (flags & kCenterHorizontally) != 0;
        m_page.centerVertically = (flags & kCenterVertically) != 0;
        m_page.printHeadings = (flags & kPrintHeadings) != 0;
        m_page.printGridlines = (flags & kPrintGridlines) != 0;
    }

    void setup(Cursor& c)
    {
        const uint32_t paper = c.u32(), scale = c.u32();
        c.skip(3 * 4); // resolutions and copies
        const int32_t firstPage = c.i32();
        const uint32_t fitWidth = c.u32(), fitHeight = c.u32();
        const uint16_t flags = c.u16();
        m_page.paperSize = paper;
        if (scale >= excel::kMinPrintScale && scale <= excel::kMaxPrintScale) {
            m_page.scale = scale;
        } else if (scale != 0) {
            m_page.scale = std::clamp(scale, excel::kMinPrintScale, excel::kMaxPrintScale);
            note("a print scale of " + std::to_string(scale) + "% was brought within 10% to 400%");
        }
        m_page.fitWidth = std::min(fitWidth, excel::kMaxFitPages);
        m_page.fitHeight = std::min(fitHeight, excel::kMaxFitPages);
        m_page.overThenDown = (flags & kOverThenDown) != 0;
        if (!(flags & kNoOrientation))
            m_page.orientation = (flags & kLandscape) ? PageOrientation::Landscape : PageOrientation::Portrait;
        m_page.useFirstPageNumber = (flags & kUseFirstPage) != 0 && firstPage >= 0
                                    && firstPage <= static_cast<int32_t>(excel::kMaxFitPages);
        if (m_page.useFirstPageNumber)
            m_page.firstPageNumber = static_cast<uint32_t>(firstPage);
    }

    void headerFooter(Cursor& c)
    {
        const uint16_t flags = c.u16();
        m_page.differentOddEven = (flags & kDifferentOddEven) != 0;
        m_page.differentFirst = (flags & kDifferentFirst) != 0;
        PageText* const targets[] = {&m_page.oddHeader,  &m_page.oddFooter,   &m_page.evenHeader,
                                     &m_page.evenFooter, &m_page.firstHeader, &m_page.firstFooter};
        std::string text;
        for (PageText* target : targets) {
            text.clear();
            if (!c.nullableWideString(text))
                continue; // none
            bool clipped = false;
            *target = excel::parsePageText(text, &clipped);
            if (clipped)
                note("a header or footer of " + std::to_string(text.size()) + " characters was cut short");
        }
    }

    void note(const std::string& what) { m_notes.push_back({what, "sheet \"" + m_sheet.name + "\""}); }

private:
    Sheet& m_sheet;
    SheetPage& m_page;
    std::vector<Note>& m_notes;
};

} // namespace

bool readPageSetupRecord(const Record& record, Sheet& sheet, std::vector<Note>& notes)
{
    if (record.type < rt::Margins || record.type > rt::BeginHeaderFooter)
        return false;
    PageRecords page(sheet, notes);
    // A damaged page setup record costs its setting, never the sheet.
    try {
        Cursor c(record.data);
        switch (record.type) {
        case rt::Margins: page.margins(c); break;
        case rt::PrintOptions: page.printOptions(c); break;
        case rt::PageSetup: page.setup(c); break;
        case rt::BeginHeaderFooter: page.headerFooter(c); break;
        default: return false;
        }
    } catch (const ShortRecord&) {
        page.note("a damaged page setup record (" + std::to_string(record.type) + ") was left out");
    }
    sheet.page.hasSetup = true;
    return true;
}

void readChartSheetPageRecords(RecordStream& stream, Sheet& sheet, std::vector<Note>& notes)
{
    Record record;
    while (stream.next(record))
        readPageSetupRecord(record, sheet, notes);
}

} // namespace cw::xlsb
