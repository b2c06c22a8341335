// The readers of the parts of a SpreadsheetML package, used by readOoxmlPackage.
#pragma once

#include "convert/model/Workbook.h"
#include "convert/read/package/OpcPackage.h"
#include "convert/read/package/XmlStream.h"
#include "convert/read/xlsx/ExcelColors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cw::xlsx {

// ---- small helpers shared by the part readers ----

// Replaces the _xHHHH_ escapes of SpreadsheetML texts by their characters, in place.
void decodeEscapes(std::string& text);
// Appends the text, escapes decoded, to out.
void appendDecoded(std::string& out, std::string_view text);
bool parseBool(std::string_view text, bool fallback);
bool parseUint(std::string_view text, uint32_t& value);
bool parseInt(std::string_view text, int64_t& value);
bool parseDouble(std::string_view text, double& value);
// A colour element's attributes (rgb, indexed, theme, tint, auto).
ColorSpec parseColorSpec(const xml::StartTag& tag);
// ISO 8601 date and time ("2024-03-01", "2024-03-01T10:30:00Z", "T10:30") as a serial day number.
bool isoToSerial(std::string_view text, bool date1904, double& serial);

// ---- theme and styles ----

ThemeColors readTheme(OpcPackage& package, const std::string& part);

struct StylesInfo {
    // The font of the workbook's normal style: it sets the width of a character for column widths.
    std::string defaultFontName = "Calibri";
    double defaultFontSize = 11;
};
StylesInfo readStyles(OpcPackage& package, const std::string& part, Styles& styles, ColorResolver& colors);

// ---- shared strings ----

// Adds every shared string to pool in order; returns how many were read.
uint32_t readSharedStrings(OpcPackage& package, const std::string& part, StringPool& pool);

// ---- workbook ----

struct SheetEntry {
    std::string name;
    SheetVisibility visibility = SheetVisibility::Visible;
    std::string relId;
};

struct RawDefinedName {
    DefinedName name;
    int64_t localSheetId = -1; // index into the workbook's sheet list (all kinds of sheet)
};

struct WorkbookInfo {
    std::vector<SheetEntry> sheets; // every sheet listed, of every kind
    bool date1904 = false;
    uint32_t activeTab = 0;
    std::vector<RawDefinedName> names;
    std::vector<std::string> externalReferenceIds;
};
WorkbookInfo readWorkbookPart(OpcPackage& package, const std::string& part);

// Reads one external link part into book (its target and sheet names).
void readExternalLink(OpcPackage& package, const std::string& part, ExternalBook& book);

// ---- dynamic arrays ----

// The cell metadata records (1-based, as cells' cm attributes count them) that mark a dynamic
// array formula.
std::vector<bool> readDynamicArrayMetadata(OpcPackage& package, const std::string& part);

// ---- worksheets ----

struct SheetContext {
    Workbook* book = nullptr;
    uint32_t sheetIndex = 0;
    uint32_t sharedStringCount = 0;
    int digitWidth = 7;
    const ColorResolver* colors = nullptr;
    const std::vector<bool>* dynamicArrayMetadata = nullptr;
    // Cell styles with a date format made for cells stored as ISO dates under a non-date style.
    std::unordered_map<uint32_t, uint32_t>* dateStyles = nullptr;
    std::unordered_map<uint32_t, uint32_t>* dateTimeStyles = nullptr;
    // Authors of threaded comments by person id.
    const std::unordered_map<std::string, std::string>* persons = nullptr;
};

// Reads a worksheet part and everything it refers to (comments, hyperlink targets, tables).
void readWorksheet(OpcPackage& package, const std::string& part, SheetContext& context);

// Comments (notes) of a sheet.
void readComments(OpcPackage& package, const std::string& part, Sheet& sheet);
// Threaded comments replace the text of the notes Excel writes beside them.
void readThreadedComments(OpcPackage& package, const std::string& part,
                          const std::unordered_map<std::string, std::string>& persons, Sheet& sheet);
std::unordered_map<std::string, std::string> readPersons(OpcPackage& package, const std::string& part);
// Which notes are shown (from the legacy drawing that places them).
void readNoteVisibility(OpcPackage& package, const std::string& part, Sheet& sheet);
// A table part.
void readTable(OpcPackage& package, const std::string& part, uint32_t sheetIndex, Workbook& book);

} // namespace cw::xlsx
