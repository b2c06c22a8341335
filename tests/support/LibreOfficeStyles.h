// Style and layout facts of an OpenDocument spreadsheet as LibreOffice wrote it (a .fods file or
// the content.xml of an .ods): cell styles with their fonts, fills and data styles, column widths,
// row heights, hidden rows and columns, sheet properties, comments and hyperlinks. Cell values
// come from readFods (LibreOffice.h), which reads the same files.
#pragma once

#include <QString>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cw::test {

struct LoCellStyle {
    std::string parent;
    std::string dataStyle;   // style:data-style-name
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    double fontSizePt = 0;   // 0: not set
    std::string fontName;
    std::string color;       // fo:color
    bool windowFontColor = false; // style:use-window-font-color: the automatic font colour
    std::string background;  // fo:background-color
    std::string textAlign;   // fo:text-align
    std::string verticalAlign;
    bool wrap = false;
    std::string borderLeft, borderRight, borderTop, borderBottom; // fo:border-* (fo:border fills all four)
    int rotation = 0;
};

struct LoSheetLayout {
    std::string name;
    std::string tableStyle;
    std::vector<double> columnWidthsIn;  // the first columns (up to 256)
    std::set<int> hiddenColumns;         // among them
    std::map<int, double> rowHeightsIn;  // the first rows (up to 1000)
    std::set<int> hiddenRows;
    std::map<std::pair<int, int>, std::string> comments;   // (row, col) -> text, lines joined with "\n"
    std::map<std::pair<int, int>, std::string> hyperlinks; // (row, col) -> href
};

struct LoTableStyle {
    bool display = true;
    std::string writingMode;
    std::string tabColor;
};

struct LoStyles {
    std::map<std::string, LoCellStyle> cellStyles;
    std::map<std::string, std::string> dataStyleKinds; // name -> "number-style", "date-style", ...
    std::map<std::string, LoTableStyle> tableStyles;
    std::vector<LoSheetLayout> sheets;
};

// A length ("0.889in", "2.258cm", "12pt", "20mm") in inches.
double odfLengthInches(const QString& text);

// Reads the styles and layout. Throws std::runtime_error when it cannot.
LoStyles readOdfStyles(const QString& path);

} // namespace cw::test
