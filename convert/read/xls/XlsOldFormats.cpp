#include "convert/read/xls/BookReader.h"

#include "convert/read/base/ReadError.h"
#include "convert/read/biff/RkNumber.h"

#include <algorithm>

namespace cw::xls {

void BookReader::readOldStream(uint16_t bofType)
{
    (void)bofType;
    // A BIFF4 workbook holds its sheets one after another after the workbook globals; other
    // files are a single sheet.
    m_codePage.set(1252);
    Record record;
    m_records.seek(0);
    m_records.next(record);
    Cursor bof(record);
    bof.skip(2);
    const uint16_t dt = bof.u16();
    std::vector<std::string> names;
    m_oldWorkbook = dt == 0x0100;
    if (m_oldWorkbook) {
        while (m_records.next(record) && record.type != rt::Eof) {
            try {
                Cursor c(record);
                if (record.type == rt::FilePass)
                    throw ReadError(FailureReason::PasswordProtected, "");
                if (record.type == rt::BundleSheet4) {
                    c.skip(4);
                    names.push_back(readString(c, true));
                } else if (record.type == rt::CodePage) {
                    m_codePage.set(c.u16());
                }
            } catch (const ShortRecord&) {
                damaged("record " + hex4(record.type) + " is shorter than its contents", static_cast<int64_t>(record.offset));
            }
        }
        size_t index = 0;
        while (m_records.next(record)) {
            if (record.type != rt::Bof4)
                continue;
            Sheet sheet;
            sheet.name = index < names.size() ? names[index] : "Sheet" + std::to_string(index + 1);
            ++index;
            m_fonts.clear();
            m_formats.clear();
            m_xfs.clear();
            m_numberFormats.clear();
            readOldSheet(sheet);
            Workbook::finishSheet(sheet);
            m_book.sheets.push_back(std::move(sheet));
        }
        if (m_book.sheets.empty())
            damaged("the workbook holds no sheets");
        return;
    }
    Sheet sheet;
    sheet.name = "Sheet1";
    readOldSheet(sheet);
    Workbook::finishSheet(sheet);
    m_book.sheets.push_back(std::move(sheet));
}

void BookReader::readOldSheet(Sheet& sheet)
{
    m_oldSheet = OldSheetState{};
    sheet.defaultRowHeightPt = kDefaultRowHeightPt;
    startPageSetup(sheet);
    Record record;
    while (m_records.next(record)) {
        if (record.type == rt::Eof)
            break;
        try {
            readOldSheetRecord(sheet, record);
        } catch (const ShortRecord&) {
            damaged("record " + hex4(record.type) + " is shorter than its contents", static_cast<int64_t>(record.offset));
        }
    }
    ensureOldStyles();
    std::stable_sort(sheet.rows.begin(), sheet.rows.end(), [](const RowInfo& a, const RowInfo& b) { return a.row < b.row; });
}

void BookReader::readOldSheetRecord(Sheet& sheet, const Record& record)
{
    Cursor c(record);
    switch (record.type) {
    case rt::FilePass: throw ReadError(FailureReason::PasswordProtected, "");
    case rt::CodePage: m_codePage.set(c.u16()); break;
    case rt::DateMode: m_book.date1904 = c.u16() != 0; break;
    case rt::Font:
    case rt::Font3: readFont(c); break;
    case rt::Format2:
    case rt::Format: readFormat(c, record.type); break;
    case rt::Xf2:
    case rt::Xf3:
    case rt::Xf4: readXf(c, record.type); break;
    case rt::Blank2:
    case rt::Integer2:
    case rt::Number2:
    case rt::Label2:
    case rt::BoolErr2: readBiff2Cell(sheet, c, record.type); break;
    case rt::Formula2: readBiff2Formula(sheet, c, record); break;
    case rt::String2: readFormulaString(sheet, c, true); break;
    case rt::Number:
    case rt::Rk:
    case rt::Label:
    case rt::BoolErr:
    case rt::Blank: readOldCell(sheet, c, record.type); break;
    case rt::Formula3:
    case rt::Formula4:
        ensureOldStyles();
        readFormula(sheet, c, record);
        break;
    case rt::String: readFormulaString(sheet, c, false); break;
    case rt::Name3:
        readName(c);
        m_names.back().oldSheet = static_cast<int32_t>(m_book.sheets.size());
        break;
    case rt::ColInfo:
        ensureOldStyles();
        readColInfo(sheet, c);
        break;
    case rt::Row:
    case rt::Row2:
        ensureOldStyles();
        readRow(sheet, c);
        break;
    case rt::DefaultRowHeight: {
        if (m_biff >= 3)
            c.skip(2);
        const uint16_t height = c.u16() & kRowHeightMask;
        if (height > 0)
            sheet.defaultRowHeightPt = height / kTwipsPerPoint;
        break;
    }
    default: readPageRecord(sheet, c, record.type); break;
    }
}

void BookReader::ensureOldStyles()
{
    // Formats and fonts come before the cells; styles are built once the first cell arrives.
    if (m_oldSheet.stylesBuilt)
        return;
    m_book.styles = Styles{};
    buildStyles();
    m_oldSheet.stylesBuilt = true;
}

uint32_t BookReader::biff2Style(std::span<const uint8_t> attr)
{
    // BIFF2 cells carry their format in their attribute bytes rather than through an XF: the
    // number format in the low six bits of the second byte, the font in its top two.
    const uint32_t key = static_cast<uint32_t>(attr[1]);
    const auto it = m_oldSheet.biff2Styles.find(key);
    if (it != m_oldSheet.biff2Styles.end())
        return it->second;
    CellStyle s;
    s.numFmt = numberFormatIndex(attr[1] & 0x3F);
    const uint32_t font = attr[1] >> 6;
    s.font = excel::indexOrFirst(font, m_book.styles.fonts.size());
    uint32_t index = 0;
    const auto found = std::find(m_book.styles.cellStyles.begin(), m_book.styles.cellStyles.end(), s);
    if (found != m_book.styles.cellStyles.end()) {
        index = static_cast<uint32_t>(found - m_book.styles.cellStyles.begin());
    } else {
        index = static_cast<uint32_t>(m_book.styles.cellStyles.size());
        m_book.styles.cellStyles.push_back(s);
    }
    m_oldSheet.biff2Styles.emplace(key, index);
    return index;
}

void BookReader::readBiff2Cell(Sheet& sheet, Cursor& c, uint16_t type)
{
    ensureOldStyles();
    const uint32_t row = c.u16(), col = c.u16();
    const uint32_t style = biff2Style(c.bytes(3));
    if (type == rt::BoolErr2) {
        addBoolErr(sheet, row, col, 0, c);
    } else if (type == rt::Blank2) {
        addCell(sheet, row, col, 0, CellType::Empty, 0);
    } else if (type == rt::Integer2) {
        addCell(sheet, row, col, 0, CellType::Number, c.u16());
    } else if (type == rt::Number2) {
        addCell(sheet, row, col, 0, CellType::Number, c.f64());
    } else {
        addCell(sheet, row, col, 0, CellType::Text, 0, m_book.strings.add(readString(c, true)));
    }
    if (row < kMaxRows && col < kMaxColumns)
        sheet.cells.back().style = style;
}

void BookReader::readBiff2Formula(Sheet& sheet, Cursor& c, const Record& record)
{
    ensureOldStyles();
    const uint32_t row = c.u16(), col = c.u16();
    const auto attr = c.bytes(3);
    c.seek(0);
    readFormula(sheet, c, record);
    if (row < kMaxRows && col < kMaxColumns && !sheet.cells.empty())
        sheet.cells.back().style = biff2Style(attr);
}

void BookReader::readOldCell(Sheet& sheet, Cursor& c, uint16_t type)
{
    ensureOldStyles();
    const uint32_t row = c.u16(), col = c.u16();
    const uint16_t xf = c.u16();
    if (type == rt::Number) {
        addCell(sheet, row, col, xf, CellType::Number, c.f64());
    } else if (type == rt::Rk) {
        addCell(sheet, row, col, xf, CellType::Number, biff::decodeRk(c.u32()));
    } else if (type == rt::Label) {
        readString(c, false);
        addCell(sheet, row, col, xf, CellType::Text, 0, m_book.strings.add(m_text));
    } else if (type == rt::Blank) {
        addCell(sheet, row, col, xf, CellType::Empty, 0);
    } else {
        addBoolErr(sheet, row, col, xf, c);
    }
}

} // namespace cw::xls
