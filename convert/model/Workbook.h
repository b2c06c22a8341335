// The copy model: everything a worksheet's "copy all cells" carries from the workbook source to the
// spreadsheet sink. Every reader fills it and the .ods writer reads it. Standard library only.
//
// Memory: a cell is 24 bytes; text lives once in the workbook's string pool, formula text once per
// distinct formula (shared formulas keep one text and their origin), styles once per distinct style.
#pragma once

#include "convert/model/Chart.h"
#include "convert/model/Drawing.h"
#include "convert/model/BigArray.h"
#include "convert/model/CellRange.h"
#include "convert/model/Notes.h"
#include "convert/model/PageSetup.h"
#include "convert/model/RichText.h"
#include "convert/model/Rules.h"
#include "convert/model/SheetView.h"
#include "convert/model/StringPool.h"
#include "convert/model/Styles.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cw {

// The grid limits of the largest workbook format (rows and columns are 0-based in the model).
inline constexpr uint32_t kMaxRows = 1048576;
inline constexpr uint32_t kMaxColumns = 16384;

enum class CellType : uint8_t {
    Empty,   // a cell that carries only a style (formatted blank)
    Number,  // number; a date or time when its style's number format says so
    Text,    // index into Workbook::strings
    Boolean, // 0 or 1
    Error,   // one of ErrorCode
};

// Error values as the workbook formats know them.
enum class ErrorCode : uint8_t {
    Null,        // #NULL!
    Div0,        // #DIV/0!
    Value,       // #VALUE!
    Ref,         // #REF!
    Name,        // #NAME?
    Num,         // #NUM!
    NA,          // #N/A
    GettingData, // #GETTING_DATA
    Spill,       // #SPILL!
    Calc,        // #CALC!
    Field,       // #FIELD!
    Blocked,     // #BLOCKED!
    Unknown,     // #UNKNOWN!
};

std::string_view errorText(ErrorCode code);
std::optional<ErrorCode> errorFromText(std::string_view text);
// The BIFF/XLSB error byte (0x00 #NULL!, 0x07 #DIV/0!, ...).
std::optional<ErrorCode> errorFromBiffCode(uint8_t code);

struct Cell {
    uint32_t row = 0;
    uint16_t col = 0;
    CellType type = CellType::Empty;
    uint8_t flags = 0; // kHasFormula
    uint32_t style = 0; // index into Workbook::styles.cellStyles (0: the default style)
    union {
        double number;
        uint32_t text; // string pool index
        bool boolean;
        ErrorCode error;
    };

    static constexpr uint8_t kHasFormula = 1;

    Cell() : number(0) {}
    bool hasFormula() const { return (flags & kHasFormula) != 0; }
};
static_assert(sizeof(Cell) == 24, "keep the cell compact");

enum class FormulaKind : uint8_t {
    Normal,       // one cell
    Array,        // a legacy array (CSE) formula entered over rows x cols cells
    DynamicArray, // a dynamic-array formula whose result spills over rows x cols cells
};

// A formula as the workbook wrote it, in the workbook's A1 grammar without the leading "=":
// English function names, "," between arguments, ";" between array-constant rows, "_xlfn."
// prefixes, 'Sheet Name'!A1 references, [n]Sheet!A1 external references, Table[Column]
// structured references. The text was written for the cell (originRow, originCol); a cell that
// shares it (a shared formula) shifts its relative references by its distance from the origin.
struct Formula {
    uint32_t cell = 0;     // index into Sheet::cells of the cell that holds the formula
    uint32_t text = 0;     // index into Workbook::formulaTexts
    uint32_t originRow = 0;
    uint16_t originCol = 0;
    FormulaKind kind = FormulaKind::Normal;
    uint32_t rows = 1;     // extent of an array formula, from the formula's own cell
    uint32_t cols = 1;
};

struct ColumnInfo {
    uint32_t first = 0; // inclusive, 0-based
    uint32_t last = 0;  // inclusive
    double widthPt = -1; // < 0: the sheet's default width
    bool hidden = false;
    uint32_t style = 0; // default style of the column's empty cells
    bool hasStyle = false;
    uint8_t outlineLevel = 0; // 0: in no group; 1..kMaxOutlineLevel
    bool collapsed = false;   // the summary column of a collapsed group
};

struct RowInfo {
    uint32_t row = 0;
    double heightPt = -1; // < 0: the sheet's default height
    bool customHeight = false;
    bool hidden = false;
    uint32_t style = 0;
    bool hasStyle = false;
    uint8_t outlineLevel = 0; // 0: in no group; 1..kMaxOutlineLevel
    bool collapsed = false;   // the summary row of a collapsed group
};
static_assert(sizeof(RowInfo) <= 32, "RowInfo is per row: keep it small");

// The deepest outline group Excel makes.
inline constexpr uint8_t kMaxOutlineLevel = 7;

struct Comment {
    uint32_t row = 0;
    uint32_t col = 0;
    std::string author;
    std::string text; // plain text, "\n" between lines
    bool visible = false;
    // The text in formatted runs, their texts joined making text; empty when the note has one
    // format throughout. Fonts index Styles::fonts. Every reader that meets a note's runs fills it.
    std::vector<TextRun> runs;
};

struct Hyperlink {
    CellRange range;
    std::string target;   // an external address (URL, file, mailto:) or empty
    std::string location; // a place in this workbook ("Sheet2!A1", a defined name) or empty
    std::string tooltip;
    std::string display;
};

enum class SheetVisibility : uint8_t { Visible, Hidden, VeryHidden };

// What a sheet of the workbook is. A chart sheet holds one chart over its area and no cells.
enum class SheetKind : uint8_t { Worksheet, ChartSheet, MacroSheet, DialogSheet };

struct Sheet {
    std::string name;
    SheetVisibility visibility = SheetVisibility::Visible;
    SheetKind kind = SheetKind::Worksheet;

    // Non-empty cells (and styled blanks) in row-major order: by row, then by column. Readers that
    // meet cells out of order call Workbook::finishSheet(), which sorts.
    BigVector<Cell> cells;
    BigVector<Formula> formulas; // ordered by Formula::cell
    std::vector<CellRange> merges;
    std::vector<ColumnInfo> columns; // ordered, not overlapping
    BigVector<RowInfo> rows; // ordered by row
    double defaultColWidthPt = 48;   // Excel's default: 8.43 characters of Calibri 11 (64 px)
    double defaultRowHeightPt = 15;
    std::vector<Comment> comments;
    std::vector<Hyperlink> hyperlinks;

    bool rightToLeft = false;
    bool showGrid = true;
    uint32_t frozenRows = 0; // panes frozen above this row / left of this column
    uint32_t frozenCols = 0;
    std::string tabColor;    // "RRGGBB" or empty
    SheetView view;          // zoom, selection, scrolling and split panes

    std::vector<DrawingObject> drawings; // pictures, shapes, groups and charts over the cells, in z-order
    SheetRules rules;                    // conditional formats, validation, autofilter
    SheetPage page;                      // page setup, outline, protection, view
};

// ---- workbook-level objects ----------------------------------------------------------------

struct DefinedName {
    std::string name;
    int32_t sheet = -1;      // index into Workbook::sheets for a sheet-scoped name, -1 workbook scope
    std::string formula;     // in the workbook grammar, without "="
    bool hidden = false;
    bool builtIn = false;    // _xlnm.Print_Area and friends
};

struct TableColumn {
    std::string name;
};

// A table (list object): structured references Name[Column] resolve against it.
struct Table {
    std::string name;
    std::string displayName;
    uint32_t sheet = 0;
    CellRange range;          // including header and totals rows
    uint32_t headerRows = 1;  // 0 or 1
    uint32_t totalsRows = 0;  // 0 or 1
    std::vector<TableColumn> columns;
};

// A workbook that formulas reference as [n] (n = index + 1).
struct ExternalBook {
    std::string target;                  // the path or address as the workbook stored it
    std::vector<std::string> sheetNames;
};

// The workbook's structure protection: sheets cannot be added, removed, moved or renamed.
struct WorkbookProtection {
    bool structure = false;
    uint16_t legacyHash = 0; // Excel's legacy 16-bit password hash; 0: none
    bool saltedHash = false; // a salted hash was given that the document cannot keep
};

struct Workbook {
    std::vector<Sheet> sheets; // worksheets and chart sheets in workbook order (no dialog sheets)
    StringPool strings;        // cell texts
    StringPool formulaTexts;   // formula texts
    Styles styles;
    bool date1904 = false;
    std::vector<DefinedName> names;
    std::vector<Table> tables;
    std::vector<ExternalBook> externalBooks;
    int32_t activeSheet = 0;
    WorkbookProtection protection;
    std::vector<MediaItem> media; // pictures that sheets' drawings show
    std::vector<Chart> charts;    // charts that sheets' drawings show
    std::vector<Note> notes; // what the reader left out or approximated, in reading order
    // The file was damaged and read as far as it could be: the notes marked lost say what is missing.
    bool recovered = false;
    // Cell texts with formatted runs, by their index into strings: the runs' texts joined make the
    // pooled text. A text without an entry has one format throughout.
    std::unordered_map<uint32_t, std::vector<TextRun>> richTexts;

    // Sorts cells that were added out of order, re-points formulas, and drops duplicate cells
    // (the last one written wins). Readers call it once after reading a sheet.
    static void finishSheet(Sheet& sheet);
};

// ---- cell references ------------------------------------------------------------------------

// "A" for 0, "Z" for 25, "AA" for 26, ...
std::string columnName(uint32_t col);
// "B3" for (2, 1).
std::string cellName(uint32_t row, uint32_t col);
// Parses "B3" or "$B$3" into a 0-based row and column; false when the text is no cell reference
// or lies outside the grid.
bool parseCellName(std::string_view text, uint32_t& row, uint32_t& col);
// Parses "A1:C3" or a single cell "B2" into a range.
bool parseRangeName(std::string_view text, CellRange& range);

} // namespace cw
