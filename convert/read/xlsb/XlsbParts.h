// The readers of the parts of a binary workbook package (.xlsb), used by readXlsbPackage. Each
// reads one part's record stream; the fuzz target and the tests feed them bytes directly.
#pragma once

#include "convert/model/Workbook.h"
#include "convert/read/package/OpcPackage.h"
#include "convert/read/xlsb/FormulaDecoder.h"
#include "convert/read/xlsb/RecordStream.h"
#include "convert/read/excel/BookContext.h"
#include "convert/read/excel/CellFormats.h"
#include "convert/read/excel/Colors.h"
#include "convert/read/excel/DifferentialColors.h"
#include "convert/read/excel/PackageParts.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace cw::xlsb {

// Record numbers.
namespace rt {
constexpr uint16_t RowHdr = 0, CellBlank = 1, CellRk = 2, CellError = 3, CellBool = 4, CellReal = 5, CellSt = 6,
                   CellIsst = 7, FmlaString = 8, FmlaNum = 9, FmlaBool = 10, FmlaError = 11, ShortBlank = 12,
                   ShortRk = 13, ShortError = 14, ShortBool = 15, ShortReal = 16, ShortSt = 17, ShortIsst = 18,
                   SstItem = 19, Name = 39, Font = 43, Fmt = 44, Fill = 45, Border = 46, Xf = 47, ColInfo = 60,
                   CellRString = 62, BeginSheet = 129, BeginWsView = 137, EndWsView = 138, WsProp = 147,
                   WsDim = 148, Pane = 151, Sel = 152, WbProp = 153, BundleSh = 156, BookView = 158, BeginSst = 159,
                   MergeCell = 176, BeginList = 343, BeginListCol = 347, SupBookSrc = 355, SupSelf = 357,
                   SupSame = 358, SupTabs = 359, BeginSupBook = 360, PlaceholderName = 361, ExternSheet = 362,
                   ArrFmla = 426, ShrFmla = 427, IndexedColor = 475, HLink = 494, WsFmtInfo = 485, LegacyDrawing = 551,
                   BeginFills = 603, BeginFonts = 611, BeginBorders = 613, BeginFmts = 615, BeginCellXfs = 617,
                   EndCellXfs = 618, BeginCellStyleXfs = 626, EndCellStyleXfs = 627, BeginComment = 635,
                   CommentAuthor = 632, CommentText = 637, EndComment = 636, SupAddin = 667, BeginAFilter = 161,
                   EndAFilter = 162, BeginFilterColumn = 163, EndFilterColumn = 164, BeginFilters = 165,
                   Filter = 167, Top10Filter = 170, BeginCustomFilters = 172, CustomFilter = 174, DVal = 64,
                   BeginDxfs = 505, EndDxfs = 506, Dxf = 507, BeginConditionalFormatting = 461,
                   EndConditionalFormatting = 462, BeginCfRule = 463, EndCfRule = 464, BeginIconSet = 465,
                   EndIconSet = 466, BeginDatabar = 467, EndDatabar = 468, BeginColorScale = 469,
                   EndColorScale = 470, Cfvo = 471, Color = 564, Margins = 476, PrintOptions = 477, PageSetup = 478, BeginHeaderFooter = 479;
} // namespace rt

// "the file is damaged: record 9 at offset 1234 of xl/worksheets/sheet1.bin is shorter than its contents"
[[noreturn]] void shortRecord(const RecordStream& stream, const Record& record);

// ---- workbook ----

using excel::SheetEntry;

struct RawName {
    DefinedName name;
    int64_t localSheet = -1; // index into the workbook's sheet list (all kinds of sheet)
    bool function = false;   // a macro function or command
    std::vector<uint8_t> tokens;
    std::vector<uint8_t> extra;
};

struct SupportingLink {
    FormulaLinks::BookKind kind = FormulaLinks::BookKind::Other;
    std::string relId;              // an external workbook's link part
    std::vector<std::string> names; // add-in functions
};

struct WorkbookInfo : excel::WorkbookSettings {
    std::vector<RawName> names;
    std::vector<SupportingLink> links;
    std::vector<FormulaLinks::SheetRange> ranges;
};
WorkbookInfo readWorkbookRecords(RecordStream& stream);

// ---- styles ----

using excel::StylesInfo;
StylesInfo readStylesRecords(RecordStream& stream, Styles& styles, ColorResolver& colors);

// A colour as the format stores it (8 bytes: kind, index, tint, red, green, blue, alpha).
ColorSpec readColor(Cursor& c);

// One differential format (DifferentialFormatsBin.cpp), its colours to be resolved once the
// palette is known; formatCodes are the part's number formats read so far.
excel::RawDifferentialFormat readDifferentialFormat(Cursor& c, const std::unordered_map<uint32_t, std::string>& formatCodes);

// ---- shared strings ----

// Adds every shared string to book.strings in order, and the formatted runs of rich ones to
// book.richTexts; returns how many were read.
uint32_t readSharedStringsRecords(RecordStream& stream, Workbook& book);

// A rich string's formatting runs as its text's runs; font numbers index the workbook's fonts.
std::vector<TextRun> textRuns(std::string_view text, const biff::FormatRunList& runs, const Styles& styles);

// ---- worksheets ----

struct SheetContext : excel::BookContext {
    explicit SheetContext(const excel::BookContext& around) : excel::BookContext(around) {}
    FormulaDecoder* decoder = nullptr;     // null: formulas are not read
    const Relationships* rels = nullptr;   // the sheet's relationships (hyperlink targets)
    uint64_t partBytes = 0;                // the part's declared size, to bound guesses
    uint64_t compressedBytes = UINT64_MAX; // the part's size in the zip
};

// The records of a sheet's shape and protection (SheetShapeBin.cpp): summary positions, sheet
// protection, manual page breaks; outline levels are clamped at the end.
class SheetShapeRecords {
public:
    explicit SheetShapeRecords(Sheet& sheet) : m_sheet(sheet) {}
    // False when the record is none of these.
    bool handle(uint16_t type, Cursor& c);
    // BrtWsProp's first flag bits.
    void summaries(uint32_t wsPropFlags);
    void finish(std::vector<Note>& notes);

private:
    Sheet& m_sheet;
    std::vector<uint32_t>* m_breaks = nullptr; // the breaks being read
    uint32_t m_limit = 0;
    bool m_saltedHash = false; // the protection that follows has a salted password
};
// The workbook's structure protection (BrtBookProtection, and BrtBookProtectionIso before it
// when the password is a salted hash); false when the record is another.
bool readBookProtection(uint16_t type, Cursor& c, WorkbookProtection& protection);

struct SheetExtras {
    std::string legacyDrawingId; // the drawing that places the sheet's notes
};
// One of a sheet's page setup records (margins, print options, paper and scale, headers and
// footers) into sheet.page; false when the record is none of them. Damage or nonsense in one
// costs that setting with a note, never the sheet.
bool readPageSetupRecord(const Record& record, Sheet& sheet, std::vector<Note>& notes);
// A chart sheet part's margins and headers and footers into sheet.page.
void readChartSheetPageRecords(RecordStream& stream, Sheet& sheet, std::vector<Note>& notes);

// Reads a worksheet part's records into context.book->sheets[context.sheetIndex] and finishes the
// sheet (cells sorted, formulas in cell order).
SheetExtras readWorksheetRecords(RecordStream& stream, SheetContext& context);

// ---- the sheet's autofilter ----

// Reads the records of a sheet's autofilter, from its range to its end, one at a time into
// rules.autoFilter: each column's values shown, custom comparisons or top 10. A record that is
// short or out of place costs its column's criteria, never the sheet.
class FilterRecords {
public:
    // False when the record is none of the filter's.
    bool read(uint16_t type, Cursor& c, SheetRules& rules);

private:
    void readRecord(uint16_t type, Cursor& c, AutoFilter& filter);
    int64_t m_column = -1; // the column under way: an index into the filter's columns
};

// A list of ranges the rules cover: a count by 32 bits, then each range's rows and columns (first
// and last) by 32 bits; false for none or more than a rule keeps. The grid is checked later.
bool readRangeList(Cursor& c, std::vector<CellRange>& ranges);

// Reads a sheet's conditional formats, one record at a time: each format's ranges, its rules (kind,
// priority, stop-if-true, differential format, formulas and text) and the stops and colours of
// colour scales, data bars and icon sets, into sheet.rules. A rule that is short, of an unknown
// kind, with a formula the decoder cannot read or without the stops its kind needs is left out and
// counted; a damaged format costs its rules.
class ConditionalRecords {
public:
    ConditionalRecords(Sheet& sheet, FormulaDecoder* decoder, const ColorResolver* colors)
        : m_sheet(sheet), m_decoder(decoder), m_colors(colors)
    {
    }
    // False when the record is none of the conditional formats'.
    bool read(uint16_t type, Cursor& c);
    // Rules left out so far.
    uint32_t lost() const { return m_lost; }

private:
    enum class Part : uint8_t { None, ColorScale, DataBar, IconSet };
    void beginFormat(Cursor& c);
    void beginRule(Cursor& c);
    void endRule();
    void beginPart(uint16_t type, Cursor& c);
    void readStop(Cursor& c);
    void readPartColor(Cursor& c);
    void dropRule();
    bool decodeFormula(std::span<const uint8_t> data, std::string& out);
    ConditionalRule* rule();

    Sheet& m_sheet;
    FormulaDecoder* m_decoder;
    const ColorResolver* m_colors;
    bool m_inFormat = false; // a format whose ranges were read is open
    bool m_inRule = false;   // its last rule is under way
    Part m_part = Part::None;
    size_t m_colorIndex = 0; // the colour scale's next stop to colour
    uint32_t m_lost = 0;
};

// Reads one data validation record into sheet.rules; false when it is damaged (short, of an unknown
// kind, or with a formula the decoder cannot read), for the caller to count. Without a decoder
// only validations without formulas are kept.
bool readValidationRecord(Cursor& c, FormulaDecoder* decoder, Sheet& sheet);

// ---- comments, tables, external links ----

// The notes of a sheet's comments part; their formatting runs name the workbook's fonts.
void readCommentsRecords(RecordStream& stream, Sheet& sheet, const Styles& styles);

// Reads a table part; returns false when it holds no table.
bool readTableRecords(RecordStream& stream, Table& table, uint32_t& id);

// The sheet names of an external workbook's link part.
void readExternalLinkRecords(RecordStream& stream, ExternalBook& book);

} // namespace cw::xlsb
