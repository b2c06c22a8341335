#include "convert/read/base/ReadError.h"
#include "convert/read/base/Salvage.h"
#include "convert/read/biff/RkNumber.h"
#include "convert/read/biff/SharedFormulas.h"
#include "convert/read/xlsb/XlsbParts.h"
#include "convert/read/excel/ColumnWidths.h"
#include "convert/read/excel/RowSettings.h"
#include "convert/read/excel/SheetRuleNames.h"
#include "convert/read/excel/SheetShape.h"
#include "convert/read/excel/SheetViews.h"

#include <algorithm>
#include <cmath>

namespace cw::xlsb {

namespace {

class WorksheetReader {
public:
    WorksheetReader(RecordStream& stream, SheetContext& context)
        : m_stream(stream), m_context(context), m_book(*context.book), m_sheet(context.book->sheets[context.sheetIndex])
    {
        m_styleCount = static_cast<uint32_t>(m_book.styles.cellStyles.size());
    }

    SheetExtras read()
    {
        Record record;
        while (m_stream.next(record)) {
            try {
                Cursor c(record.data);
                handle(record, c);
            } catch (const ShortRecord&) {
                shortRecord(m_stream, record);
            }
        }
        finish();
        excel::noteDamagedRules(m_book, m_sheet, m_lostValidations, "data validation");
        excel::noteDamagedRules(m_book, m_sheet, m_conditions.lost(), "conditional format");
        if (m_missingStrings > 0)
            salvage::lost(std::to_string(m_missingStrings) + " cells name shared strings that could not be read; they "
                          "are left empty", "sheet \"" + m_sheet.name + "\"");
        return m_extras;
    }

private:
    [[noreturn]] void outsideGrid(const char* what, uint64_t row, uint64_t col)
    {
        throw ReadError(FailureReason::Damaged, "sheet \"" + m_sheet.name + "\" has a " + what + " at row "
                        + std::to_string(row + 1) + ", column " + std::to_string(col + 1)
                        + ", outside the grid of 1048576 rows and 16384 columns");
    }

    void handle(const Record& record, Cursor& c)
    {
        switch (record.type) {
        case rt::RowHdr: rowHeader(c); break;
        case rt::CellBlank: case rt::ShortBlank:
            cellStart(c, record.type == rt::ShortBlank);
            addCell(CellType::Empty);
            break;
        case rt::CellRk: case rt::ShortRk: {
            cellStart(c, record.type == rt::ShortRk);
            m_cell.number = biff::decodeRk(c.u32());
            addCell(CellType::Number);
            break;
        }
        case rt::CellReal: case rt::ShortReal:
            cellStart(c, record.type == rt::ShortReal);
            m_cell.number = c.f64();
            addCell(CellType::Number);
            break;
        case rt::CellError: case rt::ShortError:
            cellStart(c, record.type == rt::ShortError);
            m_cell.error = errorFromBiffCode(c.u8()).value_or(ErrorCode::NA);
            addCell(CellType::Error);
            break;
        case rt::CellBool: case rt::ShortBool:
            cellStart(c, record.type == rt::ShortBool);
            m_cell.boolean = c.u8() != 0;
            addCell(CellType::Boolean);
            break;
        case rt::CellIsst: case rt::ShortIsst: {
            cellStart(c, record.type == rt::ShortIsst);
            const uint32_t index = c.u32();
            if (index < m_context.sharedStringCount) {
                m_cell.text = index;
            } else {
                ++m_missingStrings;
                if (m_emptyText == UINT32_MAX)
                    m_emptyText = m_book.strings.add({});
                m_cell.text = m_emptyText;
            }
            addCell(CellType::Text);
            break;
        }
        case rt::CellSt: case rt::ShortSt:
            cellStart(c, record.type == rt::ShortSt);
            m_text.clear();
            c.wideString(m_text);
            m_cell.text = m_book.strings.add(m_text);
            addCell(CellType::Text);
            break;
        case rt::CellRString:
            cellStart(c, false);
            m_text.clear();
            c.richString(m_text, &m_runs);
            m_cell.text = m_book.strings.add(m_text);
            if (auto runs = textRuns(m_text, m_runs, m_book.styles); !runs.empty())
                m_book.richTexts[m_cell.text] = std::move(runs);
            addCell(CellType::Text);
            break;
        case rt::FmlaNum:
            cellStart(c, false);
            m_cell.number = c.f64();
            formulaCell(c, CellType::Number);
            break;
        case rt::FmlaString:
            cellStart(c, false);
            m_text.clear();
            c.wideString(m_text);
            m_cell.text = m_book.strings.add(m_text);
            formulaCell(c, CellType::Text);
            break;
        case rt::FmlaBool:
            cellStart(c, false);
            m_cell.boolean = c.u8() != 0;
            formulaCell(c, CellType::Boolean);
            break;
        case rt::FmlaError:
            cellStart(c, false);
            m_cell.error = errorFromBiffCode(c.u8()).value_or(ErrorCode::NA);
            formulaCell(c, CellType::Error);
            break;
        case rt::ShrFmla: sharedFormula(c); break;
        case rt::ArrFmla: arrayFormula(c); break;
        case rt::WsDim: dimension(c); break;
        case rt::WsFmtInfo: sheetFormat(c); break;
        case rt::ColInfo: column(c); break;
        case rt::MergeCell: {
            CellRange r;
            if (readRange(c, r) && (r.firstRow != r.lastRow || r.firstCol != r.lastCol))
                m_sheet.merges.push_back(r);
            break;
        }
        case rt::HLink: hyperlink(c); break;
        case rt::WsProp:
            m_shape.summaries(record.data.empty() ? 0xC0u : record.data[0]);
            tabColor(c);
            break;
        case rt::BeginWsView:
            m_inFirstView = !m_viewSeen;
            if (!m_viewSeen) {
                m_viewSeen = true;
                const uint16_t flags = c.u16();
                m_sheet.showGrid = (flags & 0x0004) != 0;
                m_sheet.rightToLeft = (flags & 0x0020) != 0;
                wsView(c, flags);
            }
            break;
        case rt::EndWsView: m_inFirstView = false; break;
        case rt::Pane:
            if (m_inFirstView)
                pane(c);
            break;
        case rt::Sel:
            if (m_inFirstView)
                selection(c);
            break;
        case rt::LegacyDrawing:
            m_extras.legacyDrawingId.clear();
            c.nullableWideString(m_extras.legacyDrawingId);
            break;
        case rt::DVal:
            try {
                m_lostValidations += !readValidationRecord(c, m_context.decoder, m_sheet);
            } catch (const ShortRecord&) {
                ++m_lostValidations;
            }
            break;
        default:
            if (m_conditions.read(record.type, c))
                break;
            m_filter.read(record.type, c, m_sheet.rules);
            m_shape.handle(record.type, c);
            readPageSetupRecord(record, m_sheet, m_book.notes);
            break;
        }
    }

    // ---- rows, columns and the sheet's defaults ----

    void dimension(Cursor& c)
    {
        CellRange r;
        if (!readRange(c, r))
            return;
        // Only a hint: a sheet that claims a million rows may hold three cells, so the part's size
        // bounds the guess (a cell record takes 10 to 20 bytes, and cell records deflate about
        // fivefold: the declared size is not trusted beyond what the compressed size makes plausible).
        const uint64_t cells = (uint64_t(r.lastRow) - r.firstRow + 1) * (uint64_t(r.lastCol) - r.firstCol + 1);
        const uint64_t bySize = std::min(m_context.partBytes / 12, m_context.compressedBytes / 2);
        const uint64_t guess = std::min<uint64_t>({cells, bySize, uint64_t(1) << 24});
        if (guess > m_sheet.cells.capacity())
            m_sheet.cells.reserve(static_cast<size_t>(guess));
    }

    void sheetFormat(Cursor& c)
    {
        const uint32_t width256 = c.u32();
        const uint16_t baseWidth = c.u16();
        const uint16_t height = c.u16();
        if (height > 0 && height < 20000)
            m_sheet.defaultRowHeightPt = height / 20.0;
        if (width256 != 0xFFFFFFFFu)
            m_sheet.defaultColWidthPt = columnWidthToPoints(width256 / 256.0, m_context.digitWidth);
        else
            m_sheet.defaultColWidthPt = baseColumnWidthToPoints(baseWidth, m_context.digitWidth);
    }

    void column(Cursor& c)
    {
        const uint32_t first = c.u32();
        uint32_t last = c.u32();
        const uint32_t width256 = c.u32();
        const uint32_t style = c.u32();
        const uint16_t flags = c.u16();
        if (first >= kMaxColumns || last < first)
            return;
        last = std::min(last, kMaxColumns - 1);
        ColumnInfo info;
        info.first = first;
        info.last = last;
        info.widthPt = columnWidthToPoints(width256 / 256.0, m_context.digitWidth);
        info.hidden = (flags & 0x0001) != 0;
        info.outlineLevel = static_cast<uint8_t>((flags >> 8) & 0x07);
        info.collapsed = (flags & 0x1000) != 0;
        if (style != 0) {
            info.style = style < m_styleCount ? style : 0;
            info.hasStyle = true;
        }
        m_sheet.columns.push_back(info);
    }

    void rowHeader(Cursor& c)
    {
        const uint32_t row = c.u32();
        const uint32_t style = c.u32();
        const uint16_t twips = c.u16();
        c.skip(1);
        const uint8_t flags = c.u8();
        if (row >= kMaxRows)
            outsideGrid("row", row, 0);
        m_row = row;
        m_nextCol = 0;
        RowInfo info;
        info.row = row;
        info.heightPt = twips < 20000 ? twips / 20.0 : -1;
        info.customHeight = (flags & 0x20) != 0;
        info.hidden = (flags & 0x10) != 0;
        info.outlineLevel = static_cast<uint8_t>(flags & 0x07);
        info.collapsed = (flags & 0x08) != 0;
        info.style = style;
        info.hasStyle = (flags & 0x40) != 0;
        excel::keepRowSettings(m_sheet, info, m_styleCount);
    }

    bool readRange(Cursor& c, CellRange& r)
    {
        r.firstRow = c.u32();
        r.lastRow = c.u32();
        r.firstCol = c.u32();
        r.lastCol = c.u32();
        return r.firstRow <= r.lastRow && r.firstCol <= r.lastCol && r.lastRow < kMaxRows && r.lastCol < kMaxColumns;
    }

    // ---- the sheet's view and properties ----

    void tabColor(Cursor& c)
    {
        const uint16_t flags = c.u16();
        c.skip(1);
        m_sheet.page.fitToPages = (flags & 0x0100) != 0; // scaled to fit so many pages
        const Color color = m_context.colors ? m_context.colors->resolve(readColor(c)) : Color{};
        if (!color.set)
            return;
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string text(6, '0');
        for (int i = 0; i < 6; ++i)
            text[static_cast<size_t>(i)] = kHex[(color.rgb >> (20 - 4 * i)) & 0xF];
        m_sheet.tabColor = text;
    }

    // After the flags: the view's kind, the first row and column shown, the headings' colour
    // and the zooms, the current one first.
    void wsView(Cursor& c, uint16_t flags)
    {
        SheetView& view = m_sheet.view;
        view.showHeadings = (flags & 0x0008) != 0;
        if (c.remaining() < 16)
            return;
        c.skip(4);
        view.topRow = std::min(c.u32(), kMaxRows - 1);
        view.leftCol = std::min(c.u32(), kMaxColumns - 1);
        c.skip(2);
        if (const uint16_t zoom = c.u16(); zoom != 0)
            view.zoom = excel::viewZoom(zoom);
    }

    void pane(Cursor& c)
    {
        const double x = c.f64();
        const double y = c.f64();
        SheetView& view = m_sheet.view;
        view.paneTopRow = std::min(c.u32(), kMaxRows - 1);
        view.paneLeftCol = std::min(c.u32(), kMaxColumns - 1);
        view.activePane = excel::paneFromNumber(c.u32());
        const uint8_t flags = c.u8();
        if (!(flags & 0x01)) {
            // Split, not frozen: so far from the shown area's edge.
            view.splitXPt = excel::splitPoints(x);
            view.splitYPt = excel::splitPoints(y);
            return;
        }
        if (x > 0 && x < kMaxColumns)
            m_sheet.frozenCols = static_cast<uint32_t>(x);
        if (y > 0 && y < kMaxRows)
            m_sheet.frozenRows = static_cast<uint32_t>(y);
    }

    void selection(Cursor& c)
    {
        const ViewPane pane = excel::paneFromNumber(c.u32());
        const uint32_t row = std::min(c.u32(), kMaxRows - 1);
        const uint32_t col = std::min(c.u32(), kMaxColumns - 1);
        excel::takeSelection(m_sheet.view, pane, row, col, m_selectionFound);
    }

    void hyperlink(Cursor& c)
    {
        Hyperlink h;
        const bool valid = readRange(c, h.range);
        std::string relId;
        c.nullableWideString(relId);
        c.wideString(h.location);
        c.wideString(h.tooltip);
        c.wideString(h.display);
        if (!valid)
            return;
        if (!relId.empty() && m_context.rels) {
            if (const Relationship* r = m_context.rels->byId(relId))
                h.target = r->target;
        }
        if (h.target.empty() && h.location.empty())
            return;
        m_sheet.hyperlinks.push_back(std::move(h));
    }

    // ---- cells ----

    // The cell's position and style: a column and a style, or only a style for the short records,
    // whose column follows the previous cell's.
    void cellStart(Cursor& c, bool shortForm)
    {
        uint32_t col;
        if (shortForm) {
            col = m_nextCol;
        } else {
            col = c.u32();
        }
        const uint32_t style = c.u32() & 0xFFFFFF;
        if (col >= kMaxColumns)
            outsideGrid("cell", m_row, col);
        m_cell = Cell();
        m_cell.row = m_row;
        m_cell.col = static_cast<uint16_t>(col);
        m_cell.style = style < m_styleCount ? style : 0; // an absurd index falls back to the default style
        m_nextCol = col + 1;
    }

    void addCell(CellType type)
    {
        m_cell.type = type;
        if (type == CellType::Empty && m_cell.style == 0 && !m_cell.hasFormula())
            return; // a blank without a style: nothing to keep
        beforeAddingCell(m_book, m_sheet);
        m_sheet.cells.push_back(m_cell);
    }

    void formulaCell(Cursor& c, CellType type)
    {
        c.skip(2); // flags: calculate on open
        const uint32_t size = c.u32();
        const auto tokens = c.bytes(size);
        const uint32_t extraSize = c.u32();
        const auto extra = c.bytes(extraSize);
        m_cell.type = type;
        const auto index = static_cast<uint32_t>(m_sheet.cells.size());
        beforeAddingCell(m_book, m_sheet);
        m_sheet.cells.push_back(m_cell);
        FormulaDecoder* decoder = m_context.decoder;
        if (!decoder)
            return;
        uint32_t masterRow = 0, masterCol = 0;
        if (FormulaDecoder::masterCell(tokens, extra, masterRow, masterCol)) {
            // Cells of an array formula other than its first, and cells of a data table, carry
            // only their values; a shared formula's first cell learns its formula next.
            m_sharedFormulas.pointer(m_sheet, index, masterRow, masterCol);
            return;
        }
        if (decoder->decode(tokens, extra, m_cell.row, m_cell.col, m_formula))
            biff::addFormula(m_sheet, index, m_book.formulaTexts.add(m_formula), m_cell.row, m_cell.col);
    }

    // The range and the formula of a shared or array formula record (an array formula's has a flag
    // byte before the formula); false when the range is damaged or formulas are not decoded.
    bool readFormulaRecord(Cursor& c, bool flagByte, CellRange& range, std::span<const uint8_t>& tokens,
                           std::span<const uint8_t>& extra)
    {
        const bool valid = readRange(c, range);
        if (flagByte)
            c.skip(1); // calculate on open
        tokens = c.bytes(c.u32());
        extra = c.bytes(c.u32());
        return valid && m_context.decoder;
    }

    void sharedFormula(Cursor& c)
    {
        CellRange range;
        std::span<const uint8_t> tokens, extra;
        if (!readFormulaRecord(c, false, range, tokens, extra))
            return;
        // The record follows the shared formula's first cell, which every cell of the range names
        // through its pointer; the text is written for that cell.
        uint32_t originRow = 0, originCol = 0;
        m_sharedFormulas.origin(range, originRow, originCol);
        if (!m_context.decoder->decode(tokens, extra, originRow, originCol, m_formula))
            return;
        m_sharedFormulas.addShared(m_sheet, range, originRow, originCol, m_book.formulaTexts.add(m_formula));
    }

    void arrayFormula(Cursor& c)
    {
        CellRange range;
        std::span<const uint8_t> tokens, extra;
        if (!readFormulaRecord(c, true, range, tokens, extra))
            return;
        // The formula belongs to the range's first cell; the others keep only their values.
        m_sharedFormulas.addArray(m_sheet, range, [&]() -> std::optional<uint32_t> {
            if (!m_context.decoder->decode(tokens, extra, range.firstRow, range.firstCol, m_formula))
                return std::nullopt;
            return m_book.formulaTexts.add(m_formula);
        });
    }

    void finish()
    {
        excel::tidyColumns(m_sheet);
        std::stable_sort(m_sheet.rows.begin(), m_sheet.rows.end(),
                         [](const RowInfo& a, const RowInfo& b) { return a.row < b.row; });
        std::stable_sort(m_sheet.formulas.begin(), m_sheet.formulas.end(),
                         [](const Formula& a, const Formula& b) { return a.cell < b.cell; });
        m_shape.finish(m_book.notes);
        Workbook::finishSheet(m_sheet);
        if (m_sheet.cells.capacity() > m_sheet.cells.size() + m_sheet.cells.size() / 2 + 1024)
            m_sheet.cells.shrink_to_fit();
    }

    RecordStream& m_stream;
    SheetContext& m_context;
    Workbook& m_book;
    Sheet& m_sheet;
    SheetShapeRecords m_shape{m_sheet};
    SheetExtras m_extras;
    FilterRecords m_filter;
    ConditionalRecords m_conditions{m_sheet, m_context.decoder, m_context.colors};
    uint32_t m_lostValidations = 0;
    uint32_t m_styleCount = 1;
    bool m_viewSeen = false;
    bool m_inFirstView = false;
    bool m_selectionFound = false; // the active pane's selection was read

    uint32_t m_row = 0;
    uint32_t m_nextCol = 0;
    Cell m_cell;
    std::string m_text;
    biff::FormatRunList m_runs; // of the rich string being read
    std::string m_formula;
    uint32_t m_emptyText = UINT32_MAX;
    uint64_t m_missingStrings = 0; // cells naming a shared string the workbook does not have

    biff::SharedFormulas m_sharedFormulas;
};

} // namespace

SheetExtras readWorksheetRecords(RecordStream& stream, SheetContext& context)
{
    WorksheetReader reader(stream, context);
    return reader.read();
}

} // namespace cw::xlsb
