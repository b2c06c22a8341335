#include "convert/read/xls/XlsReader.h"

#include "convert/read/base/ReadError.h"
#include "convert/read/base/Salvage.h"
#include "convert/read/excel/SheetShape.h"
#include "convert/read/xls/BookReader.h"
#include "convert/read/excel/SheetRuleNames.h"

#include <algorithm>

namespace cw::xls {

std::string hex4(uint16_t v)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s = "0x0000";
    for (int i = 0; i < 4; ++i)
        s[5 - static_cast<size_t>(i)] = digits[(v >> (4 * i)) & 0xF];
    return s;
}

void damaged(const std::string& what, int64_t offset)
{
    throw ReadError(FailureReason::Damaged, what, {}, offset);
}

std::string BookReader::readString(Cursor& c, bool shortCount)
{
    m_text.clear();
    if (m_biff >= 8)
        c.unicodeString(m_text, shortCount);
    else
        c.byteString(m_text, shortCount, m_codePage);
    return m_text;
}

void BookReader::read()
{
    Record record;
    if (!m_records.next(record))
        damaged("the workbook stream is empty");
    const uint16_t type = record.type;
    if (!isBofRecord(type))
        damaged("the workbook stream does not begin with a beginning-of-file record");
    Cursor c(record);
    if (type == rt::Bof) {
        const uint16_t version = c.remaining() >= 2 ? c.u16() : 0;
        m_biff = version >= 0x0600 ? 8 : 5;
        // Some writers leave the version at zero: the stream's name then decides, and BIFF8
        // files always hold their globals' BOF at least 16 bytes long.
        if (version == 0 && record.data.size() >= 16)
            m_biff = 8;
        m_codePage.set(m_biff >= 8 ? 1200 : 1252);
        m_decoder = std::make_unique<FormulaDecoder>(m_links, m_biff);
        readBiff8Or5Globals(record);
        finishGlobals();
        for (SheetEntry& entry : m_sheets) {
            // Worksheets and Excel 4 macro sheets, as Excel's Worksheets collection holds them (a
            // macro sheet's cells are cells), and chart sheets, in their place: no modules or
            // dialog sheets.
            if (entry.type == 2) {
                readChartSheet(entry);
                continue;
            }
            if (entry.type != 0 && entry.type != 1)
                continue;
            Sheet sheet;
            sheet.name = entry.name;
            sheet.visibility = entry.visibility;
            sheet.kind = entry.type == 1 ? SheetKind::MacroSheet : SheetKind::Worksheet;
            // Room for the cells the sheet's bytes can hold (a cell record takes 14 bytes or
            // more, six in a run of numbers), so that the list grows rarely.
            size_t end = m_stream.size();
            for (const SheetEntry& other : m_sheets) {
                if (other.offset > entry.offset && other.offset < end)
                    end = other.offset;
            }
            if (entry.offset < end)
                sheet.cells.reserve(std::min<size_t>((end - entry.offset) / 14, kMaxWorkbookCells));
            bool isDialog = false;
            const std::string where = "sheet \"" + entry.name + "\"";
            m_records.seek(entry.offset);
            Record bof;
            if (!m_records.next(bof) || (bof.type != rt::Bof && bof.type != rt::Bof4 && bof.type != rt::Bof3)) {
                if (!salvage::active())
                    damaged(where + " does not start where the workbook says");
                salvage::lost("the sheet's records could not be found: the sheet is lost", where);
                continue;
            }
            Cursor bc(bof);
            bc.skip(std::min<size_t>(2, bc.remaining()));
            const uint16_t dt = bc.remaining() >= 2 ? bc.u16() : 0x10;
            if (dt == 0x20) {
                readChartSheet(entry); // a chart sheet after all
                continue;
            }
            if (dt == 0x06 || (dt == 0x40) != (entry.type == 1))
                continue; // a module after all, or a sheet whose two kinds disagree
            m_missingStrings = 0;
            const uint32_t breaks = m_records.breaks();
            const bool whole = salvage::tolerate([&] { readSheetRecords(sheet, isDialog); }, "the sheet's records are damaged", where);
            if (isDialog)
                continue;
            if (!whole || m_records.breaks() != breaks) {
                // What was read before the damage stays, but the row under way may be incomplete.
                const uint32_t lastRow = sheet.cells.empty() ? 0 : std::max_element(sheet.cells.begin(), sheet.cells.end(),
                    [](const Cell& a, const Cell& b) { return a.row < b.row; })->row;
                salvage::dropRowsFrom(sheet, lastRow);
                salvage::lost("rows from " + std::to_string(lastRow + 1) + " on are lost", where);
            }
            if (m_missingStrings > 0)
                salvage::lost(std::to_string(m_missingStrings) + " cells name shared strings that were lost; they are "
                              "left empty", where);
            entry.modelIndex = static_cast<int32_t>(m_book.sheets.size());
            excel::finishOutline(sheet, m_book.notes);
            Workbook::finishSheet(sheet);
            m_book.sheets.push_back(std::move(sheet));
        }
    } else {
        m_biff = type == rt::Bof4 ? 4 : type == rt::Bof3 ? 3 : 2;
        m_decoder = std::make_unique<FormulaDecoder>(m_links, m_biff);
        readOldStream(type);
    }

    // Active sheet and defined names need the model's sheet indexes.
    m_book.activeSheet = 0;
    if (m_activeTab < m_sheets.size() && m_sheets[m_activeTab].modelIndex >= 0)
        m_book.activeSheet = m_sheets[m_activeTab].modelIndex;
    for (const RawName& raw : m_names) {
        // Names of macros (functions and commands on macro sheets) are names like any other:
        // they refer to the macro's first cell.
        if (raw.name.empty())
            continue;
        DefinedName name;
        name.name = raw.builtIn ? "_xlnm." + raw.name : raw.name;
        name.hidden = raw.hidden;
        name.builtIn = raw.builtIn;
        if (raw.itab > 0) {
            const auto at = static_cast<size_t>(raw.itab - 1);
            if (at >= m_sheets.size() || m_sheets[at].modelIndex < 0)
                continue;
            name.sheet = m_sheets[at].modelIndex;
        }
        // An old file's names refer to cells without naming a sheet: those of the sheet that uses
        // them. A single sheet's own names are the workbook's; built-in ones (the print area) and
        // those of a workbook's sheets stay their sheet's.
        if (raw.oldSheet >= 0 && (raw.builtIn || m_oldWorkbook))
            name.sheet = raw.oldSheet;
        // The markers of functions newer than the format and of LAMBDA's parameters ("_xlfn.",
        // "_xlpm.") stay as names without a definition, their dot made an underscore, as
        // LibreOffice keeps them from these files; formulas call the functions by their own names.
        if (raw.name.rfind("_xlfn.", 0) == 0 || raw.name.rfind("_xlpm.", 0) == 0) {
            std::replace(name.name.begin(), name.name.end(), '.', '_');
            m_book.names.push_back(std::move(name));
            continue;
        }
        // A user's name without a definition names a procedure of the workbook's macros (a
        // control's event handler): it is left out. A built-in one stays, empty.
        if (raw.tokens.empty() && !raw.builtIn)
            continue;
        if (!raw.tokens.empty() && (!m_decoder || !m_decoder->decode(raw.tokens, raw.extra, 0, 0, m_formula)))
            continue;
        name.formula = raw.tokens.empty() ? std::string() : m_formula;
        m_book.names.push_back(std::move(name));
    }
    for (uint32_t i = 0; i < m_book.sheets.size(); ++i) {
        Sheet& sheet = m_book.sheets[i];
        if (sheet.rules.autoFilter && !excel::filterRangeFromName(m_book, i, sheet.rules.autoFilter->range))
            sheet.rules.autoFilter.reset();
        excel::checkSheetRules(m_book, sheet);
    }
}

bool isBareBiffStream(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 8)
        return false;
    const biff::ByteCursor header(bytes);
    const uint16_t type = header.u16At(0);
    const uint16_t length = header.u16At(2);
    if (!isBofRecord(type))
        return false;
    if (length < 4 || length > 32)
        return false;
    // The sheet type: worksheet, chart, macro sheet or workbook globals.
    const uint16_t dt = header.u16At(6);
    return dt == 0x0010 || dt == 0x0020 || dt == 0x0040 || dt == 0x0100 || dt == 0x0005;
}

bool isBareWorksheet(std::span<const uint8_t> bytes)
{
    return isBareBiffStream(bytes) && bytes[1] != 0x08 && bytes[6] == 0x10 && bytes[7] == 0x00;
}

namespace {

std::unique_ptr<Workbook> readStream(std::span<const uint8_t> stream, std::span<uint8_t> writable)
{
    auto book = std::make_unique<Workbook>();
    BookReader reader(stream, writable, *book);
    try {
        reader.read();
    } catch (const ShortRecord&) {
        // Records are read inside guards that name them; this catches the few read outside.
        damaged("a record is shorter than its contents");
    }
    return book;
}

} // namespace

std::unique_ptr<Workbook> readBiffStream(std::span<const uint8_t> stream) { return readStream(stream, {}); }

std::unique_ptr<Workbook> readBiffStream(std::vector<uint8_t>&& stream) { return readStream(stream, stream); }

} // namespace cw::xls
