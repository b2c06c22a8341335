// What the parts of the .xls reader share: the record numbers, the raw records of the globals and
// the reader itself. Private to read/xls.
#pragma once

#include "convert/model/Palette.h"
#include "convert/model/Workbook.h"
#include "convert/read/biff/FormatRuns.h"
#include "convert/read/biff/SharedFormulas.h"
#include "convert/read/excel/CellFormats.h"
#include "convert/read/xls/CodePage.h"
#include "convert/read/xls/FormulaDecoder.h"
#include "convert/read/xls/OfficeArt.h"
#include "convert/read/xls/RecordReader.h"
#include "convert/read/xls/XlsChart.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace cw::xls {

// Record numbers.
namespace rt {
constexpr uint16_t Formula2 = 0x0006, Eof = 0x000A, Note = 0x001C, Format2 = 0x001E, DateMode = 0x0022,
                   ExternName = 0x0023, FilePass = 0x002F, Font = 0x0031, Font3 = 0x0231,
                   Window1 = 0x003D, Pane = 0x0041, CodePage = 0x0042, Xf2 = 0x0043, ExternSheet = 0x0017,
                   Name = 0x0018, DefColWidth = 0x0055, Obj = 0x005D, ColInfo = 0x007D, ImData = 0x007F,
                   WsBool = 0x0081, BoundSheet = 0x0085, BundleSheet4 = 0x008F, Palette = 0x0092,
                   StandardWidth = 0x0099, MulRk = 0x00BD, MulBlank = 0x00BE, RString = 0x00D6, Xf = 0x00E0,
                   MergedCells = 0x00E5, Sst = 0x00FC, LabelSst = 0x00FD, SupBook = 0x01AE, Txo = 0x01B6,
                   HLink = 0x01B8, Blank2 = 0x0001, Integer2 = 0x0002, Number2 = 0x0003, Label2 = 0x0004,
                   BoolErr2 = 0x0005, String2 = 0x0007, Row2 = 0x0008, Bof2 = 0x0009, Blank = 0x0201,
                   Number = 0x0203, Label = 0x0204, BoolErr = 0x0205, Formula3 = 0x0206, String = 0x0207,
                   Row = 0x0208, Bof3 = 0x0209, Name3 = 0x0218, Array = 0x0221, DefaultRowHeight = 0x0225,
                   Window2 = 0x023E, Xf3 = 0x0243, Rk = 0x027E, Formula4 = 0x0406, Bof4 = 0x0409,
                   Format = 0x041E, Xf4 = 0x0443, ShrFmla = 0x04BC, HLinkTooltip = 0x0800, Bof = 0x0809,
                   SheetExt = 0x0862, AutoFilterInfo = 0x009D, AutoFilter = 0x009E, CondFmt = 0x01B0,
                   Cf = 0x01B1, DVal = 0x01B2, Dv = 0x01BE, MsoDrawingGroup = 0x00EB, MsoDrawing = 0x00EC,
                   Scl = 0x00A0, Selection = 0x001D, CondFmt12 = 0x0879, Cf12 = 0x087A, CfEx = 0x087B,
                   AutoFilter12 = 0x087E;
} // namespace rt

// The header the records Excel 2007 added begin with: their type, flags and a range.
constexpr size_t kFrtHeaderBytes = 12;

// Sheet defaults and units the records use.
constexpr double kDefaultRowHeightPt = 12.75; // Excel's row height for its default font
constexpr double kTwipsPerPoint = 20.0;
constexpr uint16_t kRowHeightMask = 0x7FFF; // the top bit of a row height says it is the default
// ROW option bits, and the row's XF in the word after them.
constexpr uint16_t kRowHidden = 0x0020, kRowCustomHeight = 0x0040, kRowHasStyle = 0x0080, kRowXfMask = 0x0FFF;
// WSBOOL and WINDOW2 option bits.
constexpr uint16_t kWsBoolDialog = 0x0010;
constexpr uint16_t kWsBoolFitToPage = 0x0100;
constexpr uint16_t kWsBoolRowSumsBelow = 0x0040, kWsBoolColumnSumsRight = 0x0080;
// Outline bits of ROW and COLINFO.
constexpr uint16_t kRowOutlineMask = 0x0007, kRowCollapsed = 0x0010;
constexpr uint16_t kColumnOutlineShift = 8, kColumnOutlineMask = 0x0700, kColumnCollapsed = 0x1000;
constexpr uint16_t kWindowFrozen = 0x0008, kWindowGridlines = 0x0002, kWindowRightToLeft = 0x0040,
                   kWindowHeadings = 0x0004;

// XF option bits, and the parent style's index above them.
constexpr uint16_t kXfLocked = 0x0001, kXfHidden = 0x0002, kXfStyle = 0x0004;
constexpr int kXfParentShift = 4;

// The width bits of value from bit shift up.
constexpr uint32_t field(uint32_t value, int shift, int width)
{
    return (value >> shift) & ((1u << width) - 1);
}

// "0x00FC": a record type as messages name it.
std::string hex4(uint16_t v);

// A cell range as the sheet records store it: first and last row, then first and last column,
// 16 bits each. Not checked: each caller decides what an inverted range costs.
CellRange readCellRange(Cursor& c);

// Throws ReadError: the file is damaged (what says how), at a byte offset of the record stream
// when it is known.
[[noreturn]] void damaged(const std::string& what, int64_t offset = -1);

// A sheet's drawing records as they arrive: their data joined, and the object and text records
// that follow them, each at the length the joined data had then.
struct Obj {
    size_t at = 0;
    uint16_t type = 0;
    uint16_t id = 0;
};
struct ShapeText {
    size_t at = 0;
    std::vector<ShapeParagraph> paragraphs;
};
// A picture of a BIFF5 sheet: its anchor as stored (column, offset, row, offset for each corner)
// and its image once read.
struct OldPicture {
    uint16_t id = 0;
    uint16_t anchor[8] = {};
    uint16_t format = 0;
    std::string name;
    bool read = false;
    uint32_t media = 0;
    std::string why; // why it was not read
};

struct SheetDrawing {
    std::vector<uint8_t> bytes;
    std::vector<Obj> objects;
    std::vector<ShapeText> texts;
    // BIFF5
    std::vector<OldPicture> oldPictures;
    bool awaitingImage = false; // a picture's object record was the last one
    size_t oldObjectsLeft = 0;
};

struct RawFont {
    Font font;
    uint16_t color = 0x7FFF;
};

// An extended format as stored; attributes a cell format does not use come from its parent style.
struct RawXf {
    uint16_t font = 0;
    uint16_t format = 0;
    bool isStyle = false;
    uint16_t parent = 0xFFF;
    uint8_t used = 0x3F; // bits: number, font, alignment, border, fill, protection
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    bool wrap = false;
    bool shrink = false;
    uint8_t indent = 0;
    int16_t rotation = 0;
    bool locked = true;
    bool hidden = false;
    std::array<uint8_t, 5> line{};   // left, right, top, bottom, diagonal
    std::array<uint16_t, 5> lineColor{};
    uint8_t diagonals = 0;           // 1: top-left to bottom-right, 2: bottom-left to top-right
    uint8_t pattern = 0;
    uint16_t fore = 64;
    uint16_t back = 65;
};

enum Used : uint8_t { kUsedNumber = 1, kUsedFont = 2, kUsedAlign = 4, kUsedBorder = 8, kUsedFill = 16, kUsedProt = 32,
                     kUsedAll = 0x3F };

struct SheetEntry {
    std::string name;
    uint32_t offset = 0;
    SheetVisibility visibility = SheetVisibility::Visible;
    uint8_t type = 0;       // 0 worksheet, 1 macro sheet, 2 chart, 6 module
    int32_t modelIndex = -1; // index into Workbook::sheets
};

struct RawName {
    std::string name;
    int32_t itab = 0; // 1-based sheet of a sheet-scoped name, 0 for the workbook
    // BIFF3/4: the model index of the sheet whose records hold the name, whose cells its
    // references name; -1 in later files.
    int32_t oldSheet = -1;
    bool hidden = false;
    bool builtIn = false;
    std::vector<uint8_t> tokens;
    std::vector<uint8_t> extra;
};

// Reads one BIFF record stream into a workbook: the globals first, then each sheet. Its parts are
// written in one file per family of records: XlsReader.cpp (the run), XlsGlobals.cpp, XlsStyles.cpp,
// XlsCells.cpp, XlsFormulas.cpp and XlsOldFormats.cpp (the BIFF2-4 files).
class BookReader {
public:
    // A writable stream, when given, is decrypted in place; otherwise an encrypted stream is copied.
    BookReader(std::span<const uint8_t> stream, std::span<uint8_t> writable, Workbook& book)
        : m_stream(stream), m_writable(writable), m_records(stream), m_book(book)
    {
    }
    void read();

private:
    // Globals.
    void readGlobals();
    void readBiff8Or5Globals(Record& record);
    void decrypt(const Record& filePass);
    void readFont(Cursor& c);
    void readFormat(Cursor& c, uint16_t type);
    void readXf(Cursor& c, uint16_t type);
    void readOldAlignment(Cursor& c, uint16_t type, RawXf& xf);
    uint8_t readXf8(Cursor& c, RawXf& xf);
    uint8_t readXf5(Cursor& c, RawXf& xf);
    bool readListRecord(Cursor& c, uint16_t type); // false when the record is no list record
    void readSupBook(Cursor& c);
    void readExternSheet(Cursor& c);
    void readExternName(Cursor& c);
    void readName(Cursor& c);
    void readNameText(Cursor& c, uint8_t length);
    void readSst(const Record& record);
    void addFormatRuns(uint32_t text);
    void readBoundSheet(Cursor& c);
    void finishGlobals();
    void buildStyles();
    Color color(uint16_t icv, bool forFont) const;
    uint32_t numberFormatIndex(uint16_t ifmt);
    std::string numberFormatCode(uint16_t ifmt) const;
    std::string decodePath(std::string_view encoded) const;

    // Sheets.
    void readSheet(SheetEntry& entry, Sheet& sheet);
    void readSheetRecords(Sheet& sheet, bool& isDialog);
    void readSheetRecord(Sheet& sheet, const Record& record);
    // One function a record of a sheet.
    void readNumber(Sheet& sheet, Cursor& c);
    void readRk(Sheet& sheet, Cursor& c);
    void readMulRk(Sheet& sheet, Cursor& c);
    void readLabelSst(Sheet& sheet, Cursor& c);
    // LABEL, or RSTRING (rich: formatting runs follow the text).
    void readLabel(Sheet& sheet, Cursor& c, bool rich);
    void readBoolErr(Sheet& sheet, Cursor& c);
    void addBoolErr(Sheet& sheet, uint32_t row, uint32_t col, uint16_t xf, Cursor& c);
    void readBlank(Sheet& sheet, Cursor& c);
    void readMulBlank(Sheet& sheet, Cursor& c);
    void readFormulaString(Sheet& sheet, Cursor& c, bool shortCount);
    void readMergedCells(Sheet& sheet, Cursor& c);
    void readDefColWidth(Sheet& sheet, Cursor& c);
    void readStandardWidth(Sheet& sheet, Cursor& c);
    void readDefaultRowHeight(Sheet& sheet, Cursor& c);
    void readWsBool(Sheet& sheet, Cursor& c);
    // Charts (XlsChart.cpp holds the records): the sub-stream whose BOF was just read.
    // A chart sheet passes its sheet: the sub-stream's page setup records are the sheet's.
    ChartStreamResult readChartSubstream(const std::string& where, Sheet* chartSheet = nullptr);
    static bool isChartBof(const Record& bof);
    void readChartSheet(SheetEntry& entry);
    // Page setup (XlsPageSetup.cpp).
    void startPageSetup(Sheet& sheet);
    void readPageRecord(Sheet& sheet, Cursor& c, uint16_t type);
    // Whether a record is one of the page setup's own (margins, paper, headers and footers, breaks).
    static bool isPageRecord(uint16_t type);
    // Protection records (XlsProtection.cpp); false when the record is none of them.
    bool readSheetProtection(Sheet& sheet, Cursor& c, uint16_t type);
    bool readBookProtection(Cursor& c, uint16_t type);
    void readPageSetting(Sheet& sheet, Cursor& c, uint16_t type);
    void readSetup(Sheet& sheet, Cursor& c);
    void readWindow2(Sheet& sheet, Cursor& c);
    void readPane(Sheet& sheet, Cursor& c);
    void readScl(Sheet& sheet, Cursor& c);
    void readSelection(Sheet& sheet, Cursor& c);
    void readSheetExt(Sheet& sheet, Cursor& c);
    void readObj(Cursor& c, const Record& record);
    void readTxo(Cursor& c, const Record& record);
    // Drawings (XlsDrawing.cpp).
    void readDrawingGroup(const Record& record);
    void readSheetDrawing(const Record& record);
    void addDrawingObject(uint16_t type, uint16_t id);
    biff::FormatRunList readTextObject(Cursor& c, const Record& record, uint16_t chars, uint16_t runBytes);
    void readShapeText(Cursor& c, const Record& record);
    void finishDrawing(Sheet& sheet);
    // BIFF5 pictures (XlsOldDrawing.cpp).
    void readOldObj(Cursor& c);
    void readImageData(Cursor& c);
    void finishOldPictures(Sheet& sheet);
    void bindSheetCharts(Sheet& sheet);
    void readNote(Sheet& sheet, Cursor& c);
    void readHyperlinkTooltip(Sheet& sheet, Cursor& c);
    // Conditional formats, validation and autofilter criteria (XlsRules.cpp).
    void readRuleRecord(Sheet& sheet, const Record& record);
    void readCondFmt(Sheet& sheet, Cursor& c);
    void readCf(Sheet& sheet, Cursor& c);
    // The conditional format CF and CF12 records add to; none (a rule lost) when none is open.
    ConditionalFormat* openConditionalFormat(Sheet& sheet);
    // The rules Excel 2007 added (XlsRules12.cpp).
    void readCf12(Sheet& sheet, Cursor& c);
    void readCfEx(Sheet& sheet, Cursor& c, size_t size);
    bool readScaleStop(Cursor& c, const CellRange& at, ScaleStop& stop);
    Color readRuleColor(Cursor& c);
    int32_t readDifferentialFormat(Cursor& c);
    void readDv(Sheet& sheet, Cursor& c);
    void readAutoFilter(Sheet& sheet, Cursor& c);
    bool readRuleFormula(Cursor& c, uint16_t size, const CellRange& at, std::string& out);
    void finishRules(Sheet& sheet);
    void finishNotes(Sheet& sheet);
    uint32_t styleOf(uint16_t xf) const { return xf < m_xfStyle.size() ? m_xfStyle[xf] : 0; }
    void addCell(Sheet& sheet, uint32_t row, uint32_t col, uint16_t xf, CellType type, double number,
                 uint32_t text = 0);
    void readFormula(Sheet& sheet, Cursor& c, const Record& record);
    void readSharedFormula(Sheet& sheet, Cursor& c);
    void readArrayFormula(Sheet& sheet, Cursor& c);
    void readHyperlink(Sheet& sheet, Cursor& c);
    void readRow(Sheet& sheet, Cursor& c);
    void readColInfo(Sheet& sheet, Cursor& c);
    double columnWidthPt(uint32_t width256) const;
    int digitWidth() const;
    std::string readString(Cursor& c, bool shortCount);

    // Bare BIFF2-4 streams.
    void readOldStream(uint16_t bofType);
    void readOldSheet(Sheet& sheet);
    void readOldSheetRecord(Sheet& sheet, const Record& record);
    void ensureOldStyles();
    uint32_t biff2Style(std::span<const uint8_t> attr);
    void readBiff2Cell(Sheet& sheet, Cursor& c, uint16_t type);
    void readBiff2Formula(Sheet& sheet, Cursor& c, const Record& record);
    void readOldCell(Sheet& sheet, Cursor& c, uint16_t type);

    std::span<const uint8_t> m_stream;
    std::span<uint8_t> m_writable;
    std::vector<uint8_t> m_decrypted; // an encrypted stream that could not be decrypted in place
    RecordReader m_records;
    Workbook& m_book;
    int m_biff = 8;
    CodePage m_codePage;
    std::vector<RawFont> m_fonts;
    excel::FormatCodes m_formats; // BIFF2-4 number their formats by position
    std::vector<RawXf> m_xfs;
    std::array<uint32_t, kDefaultPalette.size()> m_palette = kDefaultPalette;
    std::vector<uint32_t> m_xfStyle;
    excel::NumberFormatTable m_numberFormats;
    std::vector<SheetEntry> m_sheets;
    std::vector<RawName> m_names;
    FormulaLinks m_links;
    uint32_t m_sstBase = 0;
    uint32_t m_sstCount = 0;
    uint64_t m_missingStrings = 0; // salvaging: cells of the sheet under way whose string was lost
    uint16_t m_activeTab = 0;
    std::unique_ptr<FormulaDecoder> m_decoder;
    std::string m_text;    // reused text buffer
    std::string m_formula; // reused formula text buffer

    // Per sheet.
    biff::SharedFormulas m_sharedFormulas;
    int64_t m_stringCell = -1; // a formula cell waiting for its STRING record
    struct NoteText {
        std::string text;
        std::vector<TextRun> runs;
    };
    std::unordered_map<uint16_t, NoteText> m_noteTexts; // by drawing object id
    int32_t m_noteObject = -1;
    struct NoteRef {
        uint32_t row, col;
        uint16_t object;
        bool visible;
        std::string author;
    };
    std::vector<NoteRef> m_notes;
    SheetDrawing m_drawing;
    // Charts read from the current sheet's embedded chart sub-streams, in stream order: indexes
    // into Workbook::charts.
    std::vector<uint32_t> m_sheetCharts;
    // The workbook's drawing group, its picture store, and the picture each entry became (an
    // index into Workbook::media; -1 not read yet, -2 left out).
    std::vector<uint8_t> m_drawingGroup;
    std::vector<art::StoredPicture> m_pictureStore;
    std::vector<int64_t> m_pictureMedia;
    bool m_pictureStoreRead = false;
    bool m_sawFilePass = false;
    // What a sheet's records set for those that follow them.
    struct SheetState {
        bool isDialog = false;         // WSBOOL: a dialog sheet, which the copy leaves out
        bool frozen = false;           // WINDOW2: the PANE record gives frozen rows and columns
        bool selectionFound = false;   // the active pane's SELECTION was read
        bool sawStandardWidth = false; // STANDARDWIDTH overrides DEFCOLWIDTH
        bool conditionOpen = false;    // CF records go to the last conditional format
        uint32_t conditionRules = 0;   // conditional format rules read, in the order Excel applies them
        uint32_t lostConditions = 0, lostValidations = 0; // damaged rules left out
        // Each conditional format's number and, by its CF records in order, the rule each became
        // (an index into the format's rules, -1 left out): what CFEX records extend.
        struct ConditionBlock {
            uint16_t id = 0;
            size_t format = 0;
            std::vector<int32_t> rules;
        };
        std::vector<ConditionBlock> conditionBlocks;
    };
    SheetState m_sheetState;
    Cursor::FormatRuns m_runs; // of the string being read
    // A BIFF2-4 sheet, whose styles are built when its first cell arrives.
    struct OldSheetState {
        bool stylesBuilt = false;
        std::unordered_map<uint32_t, uint32_t> biff2Styles; // by attribute byte: cell style
    };
    OldSheetState m_oldSheet;
    bool m_oldWorkbook = false; // a BIFF4 workbook of several sheets
};

} // namespace cw::xls
