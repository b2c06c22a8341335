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

ChartStreamResult BookReader::readChartSubstream(const std::string& where)
{
    const ChartStreamContext context{m_records, *m_decoder, m_biff, m_codePage, m_palette, m_book, where};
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
    ChartStreamResult chart;
    salvage::tolerate([&] { chart = readChartSubstream(where); }, "the chart sheet's records are damaged", where);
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
