#include "convert/read/xls/BookReader.h"

#include "convert/read/base/ReadError.h"
#include "convert/read/base/Salvage.h"
#include "convert/read/biff/RkNumber.h"
#include "convert/read/excel/ColumnWidths.h"

#include <algorithm>
#include <cmath>

namespace cw::xls {

CellRange readCellRange(Cursor& c)
{
    CellRange r;
    r.firstRow = c.u16();
    r.lastRow = c.u16();
    r.firstCol = c.u16();
    r.lastCol = c.u16();
    return r;
}

void BookReader::addCell(Sheet& sheet, uint32_t row, uint32_t col, uint16_t xf, CellType type, double number,
                         uint32_t text)
{
    if (row >= kMaxRows || col >= kMaxColumns)
        return;
    beforeAddingCell(m_book, sheet);
    Cell& cell = sheet.cells.emplace_back();
    cell.row = row;
    cell.col = static_cast<uint16_t>(col);
    cell.type = type;
    cell.style = styleOf(xf);
    if (type == CellType::Text)
        cell.text = text;
    else
        cell.number = number;
}

int BookReader::digitWidth() const
{
    // Column widths count digits of the default font (the first), by the rule every format shares.
    const Font& f = m_book.styles.fonts.empty() ? Font{} : m_book.styles.fonts[0];
    return maximumDigitWidth(f.name, f.sizePt);
}

double BookReader::columnWidthPt(uint32_t width256) const
{
    return columnWidthToPoints(width256 / 256.0, digitWidth());
}

void BookReader::readRow(Sheet& sheet, Cursor& c)
{
    RowInfo row;
    row.row = c.u16();
    c.skip(4);
    const uint16_t height = c.u16();
    if (m_biff <= 2) {
        sheet.rows.push_back(row);
        return;
    }
    c.skip(4);
    const uint16_t flags = c.u16();
    row.hidden = (flags & kRowHidden) != 0;
    row.outlineLevel = static_cast<uint8_t>(flags & kRowOutlineMask);
    row.collapsed = (flags & kRowCollapsed) != 0;
    row.customHeight = (flags & kRowCustomHeight) != 0;
    row.heightPt = (height & kRowHeightMask) / kTwipsPerPoint;
    if ((flags & kRowHasStyle) && m_biff >= 5 && c.remaining() >= 2) {
        const uint16_t xf = c.u16() & kRowXfMask;
        row.style = styleOf(xf);
        row.hasStyle = true;
    }
    if (row.row < kMaxRows)
        sheet.rows.push_back(row);
}

void BookReader::readColInfo(Sheet& sheet, Cursor& c)
{
    ColumnInfo info;
    info.first = c.u16();
    info.last = c.u16();
    const uint16_t width = c.u16();
    const uint16_t xf = c.u16();
    const uint16_t flags = c.u16();
    if (info.first > info.last || info.first > 255)
        return;
    info.last = std::min<uint32_t>(info.last, 255);
    info.widthPt = columnWidthPt(width);
    info.hidden = (flags & 0x01) != 0;
    info.outlineLevel = static_cast<uint8_t>((flags & kColumnOutlineMask) >> kColumnOutlineShift);
    info.collapsed = (flags & kColumnCollapsed) != 0;
    info.style = styleOf(xf);
    info.hasStyle = xf != 15 && xf < m_xfStyle.size();
    if (!sheet.columns.empty() && sheet.columns.back().last >= info.first)
        return; // overlapping: the first one wins, as Excel reads it
    sheet.columns.push_back(info);
}

void BookReader::readHyperlink(Sheet& sheet, Cursor& c)
{
    Hyperlink link;
    link.range = readCellRange(c);
    c.skip(16 + 4);
    const uint32_t flags = c.u32();
    auto hyperlinkString = [&](std::string& out) {
        const uint32_t chars = c.u32();
        if (chars > c.remaining() / 2)
            throw ShortRecord{};
        const auto b = c.bytes(2 * static_cast<size_t>(chars));
        size_t n = chars;
        while (n > 0 && b[2 * (n - 1)] == 0 && b[2 * (n - 1) + 1] == 0)
            --n;
        appendUtf16le(out, b.data(), n);
    };
    if (flags & 0x14)
        hyperlinkString(link.display);
    if (flags & 0x80) {
        std::string frame;
        hyperlinkString(frame);
    }
    if (flags & 0x01) {
        if (flags & 0x100) {
            hyperlinkString(link.target);
        } else {
            static constexpr uint8_t kUrlMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                                        0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
            static constexpr uint8_t kFileMoniker[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                         0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
            const auto clsid = c.bytes(16);
            if (std::memcmp(clsid.data(), kUrlMoniker, 16) == 0) {
                const uint32_t bytes = c.u32();
                const auto b = c.bytes(std::min<size_t>(bytes, c.remaining()));
                size_t n = b.size() / 2;
                for (size_t i = 0; i < n; ++i) {
                    if (b[2 * i] == 0 && b[2 * i + 1] == 0) {
                        n = i;
                        break;
                    }
                }
                appendUtf16le(link.target, b.data(), n);
            } else if (std::memcmp(clsid.data(), kFileMoniker, 16) == 0) {
                const uint16_t up = c.u16();
                const uint32_t ansiLength = c.u32();
                const auto ansi = c.bytes(std::min<size_t>(ansiLength, c.remaining()));
                c.skip(2 + 2 + 20);
                const uint32_t unicodeSize = c.u32();
                std::string path;
                if (unicodeSize > 0) {
                    const uint32_t bytes = c.u32();
                    c.skip(2);
                    const auto b = c.bytes(std::min<size_t>(bytes, c.remaining()));
                    appendUtf16le(path, b.data(), b.size() / 2);
                } else {
                    size_t n = ansi.size();
                    while (n > 0 && ansi[n - 1] == 0)
                        --n;
                    m_codePage.decode(ansi.data(), n, path);
                }
                for (uint16_t i = 0; i < up; ++i)
                    link.target += "../";
                link.target += path;
            } else {
                return; // another kind of moniker: the link is left out
            }
        }
    }
    if (flags & 0x08)
        hyperlinkString(link.location);
    if (link.range.firstRow > link.range.lastRow || link.range.firstCol > link.range.lastCol)
        return;
    if (!link.target.empty() || !link.location.empty())
        sheet.hyperlinks.push_back(std::move(link));
}

void BookReader::readSheetRecords(Sheet& sheet, bool& isDialog)
{
    m_sharedFormulas.clear();
    m_stringCell = -1;
    m_noteTexts.clear();
    m_noteObject = -1;
    m_notes.clear();
    m_drawing = SheetDrawing{};
    m_sheetCharts.clear();
    m_sheetState = SheetState{};
    startPageSetup(sheet);
    sheet.defaultRowHeightPt = kDefaultRowHeightPt;
    sheet.defaultColWidthPt = baseColumnWidthToPoints(8, digitWidth());
    SubstreamNesting nesting; // embedded charts are read, other nested substreams skipped
    Record record;
    while (m_records.next(record)) {
        if (nesting.atTop() && isBofRecord(record.type) && isChartBof(record)) {
            // An embedded chart: read up to its own EOF. One that cannot be read keeps its
            // place, so the sheet's chart objects still find theirs.
            const ChartStreamResult chart = readChartSubstream("sheet \"" + sheet.name + "\"");
            m_sheetCharts.push_back(chart.chart ? *chart.chart : UINT32_MAX);
            continue;
        }
        const SubstreamNesting::Step step = nesting.step(record.type);
        if (step == SubstreamNesting::Step::End)
            break;
        if (step == SubstreamNesting::Step::Nested)
            continue;
        try {
            readSheetRecord(sheet, record);
        } catch (const ShortRecord&) {
            damaged("record " + hex4(record.type) + " in sheet \"" + sheet.name + "\" is shorter than its contents",
                    static_cast<int64_t>(record.offset));
        }
    }
    isDialog = m_sheetState.isDialog;
    finishNotes(sheet);
    finishRules(sheet);
    std::stable_sort(sheet.rows.begin(), sheet.rows.end(), [](const RowInfo& a, const RowInfo& b) { return a.row < b.row; });
    finishDrawing(sheet);
}

void BookReader::readSheetRecord(Sheet& sheet, const Record& record)
{
    Cursor c(record);
    switch (record.type) {
    case rt::Number: readNumber(sheet, c); break;
    case rt::Rk: readRk(sheet, c); break;
    case rt::MulRk: readMulRk(sheet, c); break;
    case rt::LabelSst: readLabelSst(sheet, c); break;
    case rt::Label: readLabel(sheet, c, false); break;
    case rt::RString: readLabel(sheet, c, true); break;
    case rt::BoolErr: readBoolErr(sheet, c); break;
    case rt::Blank: readBlank(sheet, c); break;
    case rt::MulBlank: readMulBlank(sheet, c); break;
    case rt::Formula2:
    case rt::Formula3:
    case rt::Formula4: readFormula(sheet, c, record); break;
    case rt::String: readFormulaString(sheet, c, false); break;
    case rt::ShrFmla: readSharedFormula(sheet, c); break;
    case rt::Array: readArrayFormula(sheet, c); break;
    case rt::MergedCells: readMergedCells(sheet, c); break;
    case rt::ColInfo: readColInfo(sheet, c); break;
    case rt::DefColWidth: readDefColWidth(sheet, c); break;
    case rt::StandardWidth: readStandardWidth(sheet, c); break;
    case rt::Row: readRow(sheet, c); break;
    case rt::DefaultRowHeight: readDefaultRowHeight(sheet, c); break;
    case rt::WsBool: readWsBool(sheet, c); break;
    case rt::Window2: readWindow2(sheet, c); break;
    case rt::Pane: readPane(sheet, c); break;
    case rt::Scl: readScl(sheet, c); break;
    case rt::Selection: readSelection(sheet, c); break;
    case rt::SheetExt: readSheetExt(sheet, c); break;
    case rt::Obj:
        if (m_biff == 5)
            readOldObj(c);
        else
            readObj(c, record);
        break;
    case rt::ImData:
        if (m_biff == 5)
            readImageData(c);
        break;
    case rt::MsoDrawing:
        if (m_biff >= 8)
            readSheetDrawing(record);
        break;
    case rt::Txo: readTxo(c, record); break;
    case rt::Note: readNote(sheet, c); break;
    case rt::HLink: readHyperlink(sheet, c); break;
    case rt::HLinkTooltip: readHyperlinkTooltip(sheet, c); break;
    case rt::AutoFilterInfo:
    case rt::AutoFilter:
    case rt::CondFmt:
    case rt::Cf:
    case rt::CondFmt12:
    case rt::Cf12:
    case rt::CfEx:
    case rt::Dv: readRuleRecord(sheet, record); break;
    default: readPageRecord(sheet, c, record.type); break;
    }
}

void BookReader::readNumber(Sheet& sheet, Cursor& c)
{
    const uint32_t row = c.u16(), col = c.u16();
    const uint16_t xf = c.u16();
    addCell(sheet, row, col, xf, CellType::Number, c.f64());
}

void BookReader::readRk(Sheet& sheet, Cursor& c)
{
    const uint32_t row = c.u16(), col = c.u16();
    const uint16_t xf = c.u16();
    addCell(sheet, row, col, xf, CellType::Number, biff::decodeRk(c.u32()));
}

void BookReader::readMulRk(Sheet& sheet, Cursor& c)
{
    const uint32_t row = c.u16();
    const uint32_t first = c.u16();
    const size_t count = (c.remaining() >= 2 ? c.remaining() - 2 : 0) / 6;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t xf = c.u16();
        addCell(sheet, row, first + static_cast<uint32_t>(i), xf, CellType::Number, biff::decodeRk(c.u32()));
    }
}

void BookReader::readLabelSst(Sheet& sheet, Cursor& c)
{
    const uint32_t row = c.u16(), col = c.u16();
    const uint16_t xf = c.u16();
    const uint32_t isst = c.u32();
    if (isst >= m_sstCount) {
        if (!salvage::active())
            damaged("a cell refers to a shared string that does not exist");
        // Salvaging a file whose string table was lost: the cell stays, as empty text.
        ++m_missingStrings;
        addCell(sheet, row, col, xf, CellType::Text, 0, m_book.strings.add({}));
        return;
    }
    addCell(sheet, row, col, xf, CellType::Text, 0, m_sstBase + isst);
}

void BookReader::readLabel(Sheet& sheet, Cursor& c, bool rich)
{
    const uint32_t row = c.u16(), col = c.u16();
    const uint16_t xf = c.u16();
    readString(c, false);
    const uint32_t text = m_book.strings.add(m_text);
    addCell(sheet, row, col, xf, CellType::Text, 0, text);
    if (!rich)
        return;
    // The formatting runs after the text: a count, then (character, font) pairs; the fields are
    // 8 bits wide before BIFF8. Runs cut short are read as far as they go.
    const size_t field = m_biff >= 8 ? 2 : 1;
    if (c.remaining() < field)
        return;
    const size_t stored = field == 2 ? c.u16() : c.u8();
    const auto count = static_cast<uint32_t>(std::min(stored, c.remaining() / (2 * field)));
    m_runs.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t at = field == 2 ? c.u16() : c.u8();
        m_runs.emplace_back(at, field == 2 ? c.u16() : c.u8());
    }
    if (!m_runs.empty())
        addFormatRuns(text);
}

void BookReader::readBoolErr(Sheet& sheet, Cursor& c)
{
    const uint32_t row = c.u16(), col = c.u16();
    const uint16_t xf = c.u16();
    addBoolErr(sheet, row, col, xf, c);
}

void BookReader::addBoolErr(Sheet& sheet, uint32_t row, uint32_t col, uint16_t xf, Cursor& c)
{
    const uint8_t value = c.u8();
    const bool isError = c.u8() != 0;
    addCell(sheet, row, col, xf, isError ? CellType::Error : CellType::Boolean, 0);
    if (row < kMaxRows && col < kMaxColumns) {
        if (isError)
            sheet.cells.back().error = errorFromBiffCode(value).value_or(ErrorCode::NA);
        else
            sheet.cells.back().boolean = value != 0;
    }
}

void BookReader::readBlank(Sheet& sheet, Cursor& c)
{
    const uint32_t row = c.u16(), col = c.u16();
    addCell(sheet, row, col, c.u16(), CellType::Empty, 0);
}

void BookReader::readMulBlank(Sheet& sheet, Cursor& c)
{
    const uint32_t row = c.u16();
    const uint32_t first = c.u16();
    const size_t count = (c.remaining() >= 2 ? c.remaining() - 2 : 0) / 2;
    for (size_t i = 0; i < count; ++i)
        addCell(sheet, row, first + static_cast<uint32_t>(i), c.u16(), CellType::Empty, 0);
}

void BookReader::readFormulaString(Sheet& sheet, Cursor& c, bool shortCount)
{
    if (m_stringCell >= 0 && static_cast<size_t>(m_stringCell) < sheet.cells.size()) {
        readString(c, shortCount);
        sheet.cells[static_cast<size_t>(m_stringCell)].text = m_book.strings.add(m_text);
    }
    m_stringCell = -1;
}

void BookReader::readMergedCells(Sheet& sheet, Cursor& c)
{
    const uint16_t count = c.u16();
    const size_t n = std::min<size_t>(count, c.remaining() / 8);
    for (size_t i = 0; i < n; ++i) {
        const CellRange r = readCellRange(c);
        if (r.firstRow <= r.lastRow && r.firstCol <= r.lastCol && (r.firstRow != r.lastRow || r.firstCol != r.lastCol))
            sheet.merges.push_back(r);
    }
}

void BookReader::readDefColWidth(Sheet& sheet, Cursor& c)
{
    // STANDARDWIDTH, when present, gives the default width exactly.
    if (!m_sheetState.sawStandardWidth)
        sheet.defaultColWidthPt = baseColumnWidthToPoints(c.u16(), digitWidth());
}

void BookReader::readStandardWidth(Sheet& sheet, Cursor& c)
{
    sheet.defaultColWidthPt = columnWidthPt(c.u16());
    m_sheetState.sawStandardWidth = true;
}

void BookReader::readDefaultRowHeight(Sheet& sheet, Cursor& c)
{
    c.skip(2);
    const uint16_t height = c.u16();
    if (height > 0)
        sheet.defaultRowHeightPt = height / kTwipsPerPoint;
}

void BookReader::readWsBool(Sheet& sheet, Cursor& c)
{
    const uint16_t flags = c.u16();
    if (flags & kWsBoolDialog)
        m_sheetState.isDialog = true;
    sheet.page.fitToPages = (flags & kWsBoolFitToPage) != 0;
    sheet.page.summaryBelow = (flags & kWsBoolRowSumsBelow) != 0;
    sheet.page.summaryRight = (flags & kWsBoolColumnSumsRight) != 0;
}

void BookReader::readSheetExt(Sheet& sheet, Cursor& c)
{
    c.skip(12);
    c.u32(); // the size of the record's data
    const uint32_t icv = c.u32() & 0x7F;
    const Color tab = color(static_cast<uint16_t>(icv), false);
    if (tab.set && icv != 0x7F && icv < 64) {
        static const char* digits = "0123456789ABCDEF";
        std::string hex(6, '0');
        for (int i = 0; i < 6; ++i)
            hex[5 - static_cast<size_t>(i)] = digits[(tab.rgb >> (4 * i)) & 0xF];
        sheet.tabColor = hex;
    }
}

void BookReader::readObj(Cursor& c, const Record& record)
{
    // Continuation records after an object record carry the drawing records of a shape too large
    // for one record: they join the sheet's drawing before the object takes its place there.
    if (!record.boundaries.empty() && m_biff >= 8) {
        const auto more = record.data.subspan(record.boundaries[0]);
        m_drawing.bytes.insert(m_drawing.bytes.end(), more.begin(), more.end());
        c = Cursor(record.data.first(record.boundaries[0]));
    }
    // The common object data: type 0x19 is a comment, whose text follows in a TXO.
    m_noteObject = -1;
    if (m_biff >= 8 && c.u16() == 0x15) {
        c.skip(2);
        const uint16_t type = c.u16();
        const uint16_t id = c.u16();
        if (type == 0x19)
            m_noteObject = id;
        addDrawingObject(type, id);
    }
}

void BookReader::readTxo(Cursor& c, const Record& record)
{
    if (m_noteObject < 0) {
        readShapeText(c, record);
        return;
    }
    if (record.boundaries.empty())
        return;
    c.skip(10);
    const uint16_t chars = c.u16();
    const uint16_t runBytes = c.u16();
    const biff::FormatRunList runs = readTextObject(c, record, chars, runBytes);
    NoteText& note = m_noteTexts[static_cast<uint16_t>(m_noteObject)];
    note.text = m_text;
    std::replace(note.text.begin(), note.text.end(), '\r', '\n');
    // Font number 4 was never written: later fonts are one lower in the list.
    const size_t fonts = m_fonts.size();
    note.runs = biff::formattedRuns(note.text, runs, [fonts](uint16_t font) -> std::optional<uint32_t> {
        const uint32_t index = font >= 4 ? font - 1u : font;
        return index < fonts ? std::optional<uint32_t>(index) : std::nullopt;
    });
    m_noteObject = -1;
}

void BookReader::readNote(Sheet& sheet, Cursor& c)
{
    NoteRef note;
    note.row = c.u16();
    note.col = c.u16();
    if (m_biff >= 8) {
        note.visible = (c.u16() & 0x02) != 0;
        note.object = c.u16();
        if (!c.atEnd()) {
            readString(c, false);
            note.author = m_text;
        }
        m_notes.push_back(std::move(note));
        return;
    }
    // BIFF5: the text itself, continued in further NOTE records with row 0xFFFF.
    const uint16_t length = c.u16();
    const auto b = c.bytes(std::min<size_t>(length, c.remaining()));
    m_text.clear();
    m_codePage.decode(b.data(), b.size(), m_text);
    if (note.row == 0xFFFF && !sheet.comments.empty()) {
        sheet.comments.back().text += m_text;
        return;
    }
    Comment comment;
    comment.row = note.row;
    comment.col = note.col;
    comment.text = m_text;
    sheet.comments.push_back(std::move(comment));
}

void BookReader::readHyperlinkTooltip(Sheet& sheet, Cursor& c)
{
    c.skip(10);
    if (sheet.hyperlinks.empty())
        return;
    const auto b = c.rest();
    size_t n = b.size() / 2;
    while (n > 0 && b[2 * (n - 1)] == 0 && b[2 * (n - 1) + 1] == 0)
        --n;
    sheet.hyperlinks.back().tooltip.clear();
    appendUtf16le(sheet.hyperlinks.back().tooltip, b.data(), n);
}

void BookReader::finishNotes(Sheet& sheet)
{
    // BIFF8 notes: the NOTE record places the note, the TXO of its drawing object holds the text.
    for (const NoteRef& note : m_notes) {
        Comment comment;
        comment.row = note.row;
        comment.col = note.col;
        comment.author = note.author;
        comment.visible = note.visible;
        const auto it = m_noteTexts.find(note.object);
        if (it != m_noteTexts.end()) {
            comment.text = it->second.text;
            comment.runs = it->second.runs;
        }
        sheet.comments.push_back(std::move(comment));
    }
    std::sort(sheet.comments.begin(), sheet.comments.end(),
              [](const Comment& a, const Comment& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
}

} // namespace cw::xls

