// The readers of the parts of a SpreadsheetML package, used by readXlsxPackage.
#pragma once

#include "convert/model/Workbook.h"
#include "convert/read/package/OpcPackage.h"
#include "convert/read/package/XmlStream.h"
#include "convert/read/base/Salvage.h"
#include "convert/read/excel/BookContext.h"
#include "convert/read/excel/CellFormats.h"
#include "convert/read/excel/Colors.h"
#include "convert/read/excel/DrawingPart.h"
#include "convert/read/excel/PackageParts.h"
#include "convert/read/excel/XmlValues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cw::xlsx {

// The value parsers and shared parts both zipped formats use.
using excel::appendDecoded;
using excel::finishNoteText;
using excel::isoToSerial;
using excel::parseBool;
using excel::parseColorSpec;
using excel::parseDouble;
using excel::parseInt;
using excel::parseUint;
using excel::readNoteVisibility;
using excel::readPersons;
using excel::readThreadedComments;

// ---- styles ----

using excel::StylesInfo;
StylesInfo readStyles(OpcPackage& package, const std::string& part, Styles& styles, ColorResolver& colors);
// One child of a <font> (or of a rich text run's <rPr>): name or rFont, sz, b, i, strike, u,
// vertAlign, color.
void readFontProperty(const xml::StartTag& tag, Font& f, ColorSpec& color);

// ---- shared strings ----

// Adds every shared string to the workbook's pool in order, and the formatted runs of those that
// have them to its richTexts; returns how many were read.
uint32_t readSharedStrings(OpcPackage& package, const std::string& part, Workbook& book, const ColorResolver& colors);

// ---- workbook ----

using excel::SheetEntry;

struct RawDefinedName {
    DefinedName name;
    int64_t localSheetId = -1; // index into the workbook's sheet list (all kinds of sheet)
};

struct WorkbookInfo : excel::WorkbookSettings {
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

struct SheetContext : excel::BookContext {
    explicit SheetContext(const excel::BookContext& around) : excel::BookContext(around) {}
    const std::vector<bool>* dynamicArrayMetadata = nullptr;
    // Cell styles with a date format made for cells stored as ISO dates under a non-date style.
    std::unordered_map<uint32_t, uint32_t>* dateStyles = nullptr;
    std::unordered_map<uint32_t, uint32_t>* dateTimeStyles = nullptr;
    // Authors of threaded comments by person id.
    const std::unordered_map<std::string, std::string>* persons = nullptr;
    // Where the sheet's drawing finds its pictures and charts; none: drawings are not read.
    excel::DrawingSources* drawings = nullptr;
};

// Reads a worksheet part and everything it refers to (comments, hyperlink targets, tables).
void readWorksheet(OpcPackage& package, const std::string& part, SheetContext& context);

// Comments (notes) of a sheet; the fonts of their formatted runs join styles' fonts.
void readComments(OpcPackage& package, const std::string& part, Sheet& sheet, Styles& styles, const ColorResolver& colors);
// A table part.
void readTable(OpcPackage& package, const std::string& part, uint32_t sheetIndex, Workbook& book);

} // namespace cw::xlsx

namespace cw::xlsx {

// A worksheet's page setup elements (margins, paper, print options, headers and footers, page
// breaks), fed to it by the worksheet's reader.
class PageSetupElements {
public:
    PageSetupElements(Sheet& sheet, std::vector<Note>& notes);
    // An element below <worksheet>, or below one of its own; nullopt when it is none of these.
    std::optional<xml::Want> start(const xml::StartTag& tag);
    void end(const xml::EndTag& tag);
    // <sheetPr><pageSetUpPr fitToPage="1"/>.
    void fitToPage(const xml::StartTag& tag);
    // Orders the page breaks.
    void finish();

private:
    void note(const std::string& what);
    void margins(const xml::StartTag& tag);
    void setup(const xml::StartTag& tag);
    void pageBreak(const xml::StartTag& tag, std::vector<uint32_t>& breaks, uint32_t limit);
    void protection(const xml::StartTag& tag);

    Sheet& m_sheet;
    std::vector<Note>& m_notes;
    bool m_inHeaderFooter = false;
    bool m_inRowBreaks = false;
    bool m_inColumnBreaks = false;
};

// The page setup of a chart sheet's part into the chart sheet (its margins, paper, orientation,
// headers and footers). Throws ReadError when the part cannot be read.
void readChartSheetPage(OpcPackage& package, const std::string& part, Sheet& sheet, std::vector<Note>& notes);

} // namespace cw::xlsx
