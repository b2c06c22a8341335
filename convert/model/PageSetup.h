// How a sheet prints and shows: page setup, headers and footers, print areas and titles, page
// breaks, outline groups, protection and the view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cw {

// What a piece of header or footer text stands for.
enum class PageField : uint8_t {
    None,     // plain text
    Page,     // the page number
    Pages,    // the number of pages
    Date,     // the date of printing
    Time,     // the time of printing
    FilePath, // the workbook's folder and name
    FileName, // the workbook's name
    SheetName,
};

// A run of header or footer text with its formatting; a font, size or colour left empty takes
// the page's default.
struct PageTextRun {
    std::string text; // for a field, what it showed when saved (usually empty); "\n" between lines
    PageField field = PageField::None;
    std::string fontName;
    double sizePt = 0; // 0: the default size
    std::string color; // "RRGGBB" or empty
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool doubleUnderline = false;
    bool strike = false;
    bool superscript = false;
    bool subscript = false;
    bool operator==(const PageTextRun&) const = default;
};

// One header or footer: its left, centre and right parts.
struct PageText {
    std::vector<PageTextRun> left, center, right;
    bool empty() const { return left.empty() && center.empty() && right.empty(); }
    bool operator==(const PageText&) const = default;
};

// A protected sheet and what its protection still lets the user do.
struct SheetProtection {
    bool on = false;
    bool selectLocked = true, selectUnlocked = true;
    bool formatCells = false, formatColumns = false, formatRows = false;
    bool insertColumns = false, insertRows = false, insertHyperlinks = false;
    bool deleteColumns = false, deleteRows = false;
    bool sort = false, autoFilter = false, pivotTables = false;
    bool editObjects = true, editScenarios = true;
    // Excel's legacy 16-bit password hash; 0: no password, or one that cannot be carried.
    uint16_t legacyHash = 0;
    // The password was given as a salted hash (SHA-512 and friends) that the sheet cannot keep.
    bool saltedHash = false;
    bool operator==(const SheetProtection&) const = default;
};

enum class PageOrientation : uint8_t { Default, Portrait, Landscape };

struct SheetPage {
    // The paper as Excel numbers it (1 Letter, 9 A4, ...); 0: the default paper.
    uint32_t paperSize = 0;
    PageOrientation orientation = PageOrientation::Default;
    // Margins in inches; the header and footer ones are their distance from the paper's edge.
    double marginLeft = 0.7, marginRight = 0.7, marginTop = 0.75, marginBottom = 0.75;
    double marginHeader = 0.3, marginFooter = 0.3;
    // Scale in percent, or fit to so many pages wide and tall (0: as many as needed).
    uint32_t scale = 100;
    bool fitToPages = false;
    uint32_t fitWidth = 1, fitHeight = 1;
    bool centerHorizontally = false, centerVertically = false;
    bool printGridlines = false, printHeadings = false;
    bool overThenDown = false; // page order: across first, then down
    uint32_t firstPageNumber = 1;
    bool useFirstPageNumber = false;

    // Headers and footers: the odd ones serve every page unless even or first pages differ.
    PageText oddHeader, oddFooter, evenHeader, evenFooter, firstHeader, firstFooter;
    bool differentOddEven = false;
    bool differentFirst = false;

    // Manual page breaks: a new page starts at each of these 0-based rows and columns, ascending.
    std::vector<uint32_t> rowBreaks, columnBreaks;

    bool hasSetup = false; // the workbook gave any of the above for this sheet

    // Outline groups: where a group's summary row and column stand (rows' and columns' levels are
    // on RowInfo and ColumnInfo).
    bool summaryBelow = true, summaryRight = true;

    SheetProtection protection;
    bool operator==(const SheetPage&) const = default;
};

} // namespace cw
