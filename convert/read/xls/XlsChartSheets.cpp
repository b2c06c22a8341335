#include "convert/read/xls/BookReader.h"

#include "convert/read/base/Salvage.h"

#include <algorithm>

namespace cw::xls {

namespace {

// The size a chart sheet's chart takes when its CHART record gives none: Excel's page-sized
// chart, in points.
constexpr double kChartSheetWidthPt = 680;
constexpr double kChartSheetHeightPt = 495;

} // namespace

bool BookReader::isChartBof(const Record& bof)
{
    if (bof.type != rt::Bof || bof.data.size() < 4)
        return false;
    Cursor c(bof);
    c.skip(2);
    return c.u16() == 0x0020;
}

ChartStreamResult BookReader::readChartSubstream(const std::string& where, Sheet* chartSheet)
{
    ChartStreamContext context{m_records, *m_decoder, m_biff, m_codePage, m_palette, m_book, where};
    context.numberFormat = [this](uint16_t ifmt) { return numberFormatCode(ifmt); };
    context.font = [this](uint16_t ifnt) -> std::optional<ChartTextRun> {
        // Font number 4 was never written: later fonts are one lower in the list.
        const size_t i = ifnt >= 4 && m_biff >= 3 ? ifnt - 1u : ifnt;
        if ((ifnt == 4 && m_biff >= 3) || i >= m_fonts.size())
            return std::nullopt;
        const RawFont& raw = m_fonts[i];
        ChartTextRun look;
        look.sizePt = raw.font.sizePt;
        look.bold = raw.font.bold;
        look.italic = raw.font.italic;
        look.color = color(raw.color, true);
        return look;
    };
    if (chartSheet) {
        context.pageRecord = [this, chartSheet](const Record& r) {
            if (!isPageRecord(r.type))
                return;
            Cursor c(r);
            readPageRecord(*chartSheet, c, r.type);
        };
    }
    return readChartStream(context);
}

void BookReader::readChartSheet(SheetEntry& entry)
{
    const std::string where = "sheet \"" + entry.name + "\"";
    m_records.seek(entry.offset);
    Record bof;
    if (!m_records.next(bof) || !isChartBof(bof)) {
        m_book.notes.push_back({"the chart sheet's records could not be found: the sheet was left out", where});
        return;
    }
    Sheet sheet;
    sheet.name = entry.name;
    sheet.visibility = entry.visibility;
    sheet.kind = SheetKind::ChartSheet;
    startPageSetup(sheet);
    ChartStreamResult chart;
    salvage::tolerate([&] { chart = readChartSubstream(where, &sheet); }, "the chart sheet's records are damaged", where);
    // A chart sheet prints across the page unless its setup says otherwise.
    if (sheet.page.orientation == PageOrientation::Default)
        sheet.page.orientation = PageOrientation::Landscape;
    if (chart.chart) {
        // The chart covers the sheet, as a chart sheet shows it.
        DrawingObject o;
        o.kind = DrawingObject::Kind::Chart;
        o.id = 1;
        o.name = "Chart 1";
        o.chart = *chart.chart;
        o.anchor.kind = AnchorKind::Absolute;
        const double width = chart.widthPt > 0 ? chart.widthPt : kChartSheetWidthPt;
        const double height = chart.heightPt > 0 ? chart.heightPt : kChartSheetHeightPt;
        o.anchor.cx = static_cast<int64_t>(std::min(width, 10000.0) * kEmuPerPoint);
        o.anchor.cy = static_cast<int64_t>(std::min(height, 10000.0) * kEmuPerPoint);
        o.frame = {0, 0, o.anchor.cx, o.anchor.cy};
        sheet.drawings.push_back(std::move(o));
    }
    entry.modelIndex = static_cast<int32_t>(m_book.sheets.size());
    m_book.sheets.push_back(std::move(sheet));
}

} // namespace cw::xls
