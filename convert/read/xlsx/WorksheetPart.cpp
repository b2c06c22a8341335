/*
 * Reads one worksheet part into the workbook's sheet in one streaming pass, then reads the parts
 * the sheet's relationships point to. Inside sheetData, WorksheetHandler reads rows at depth 3,
 * cells at depth 4, and their v, f and is children at depth 5. Per-cell state is reset at each <c>
 * and turned into a Cell and optional Formula at </c>. Outside sheetData, each depth-2 element
 * picks a Section that steers its descendants: rule elements go to SheetRulesReader, page setup
 * goes to PageSetupElements, and the rest is read here. readWorksheet parses under salvage, drops
 * the rows from the one under way if damage struck inside the cells, and calls finish. It then
 * runs Workbook::finishSheet, reads comments, threaded comments, the note drawing and tables, and
 * ends with drawings and rule checks.
 */
#include "convert/model/NumberFormat.h"
#include "convert/read/base/ReadError.h"
#include "convert/read/excel/ColumnWidths.h"
#include "convert/read/excel/RowSettings.h"
#include "convert/read/excel/SheetRuleNames.h"
#include "convert/read/excel/SheetShape.h"
#include "convert/read/excel/SheetViews.h"
#include "convert/read/xlsx/CellReferences.h"
#include "convert/read/xlsx/SheetRulesPart.h"
#include "convert/read/xlsx/XlsxParts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace cw::xlsx {

namespace {

// Any other name, including the "topLeft" default given for an absent attribute, maps to TopLeft.
ViewPane paneNamed(std::string_view name)
{
    return name == "bottomRight" ? ViewPane::BottomRight
           : name == "topRight"  ? ViewPane::TopRight
           : name == "bottomLeft" ? ViewPane::BottomLeft
                                  : ViewPane::TopLeft;
}

enum class ValueType : uint8_t { Number, Shared, Str, Inline, Bool, Error, Date };

// Switches on the length first, so most types cost one character test; any unknown value, such as
// "n" or "x", falls back to Number.
ValueType valueTypeOf(std::string_view t)
{
    switch (t.size()) {
    case 1:
        switch (t[0]) {
        case 's': return ValueType::Shared;
        case 'b': return ValueType::Bool;
        case 'e': return ValueType::Error;
        case 'd': return ValueType::Date;
        default: return ValueType::Number;
        }
    case 3:
        return t == "str" ? ValueType::Str : ValueType::Number;
    case 9:
        return t == "inlineStr" ? ValueType::Inline : ValueType::Number;
    default:
        return ValueType::Number;
    }
}

enum class FormulaType : uint8_t { Normal, Shared, Array, DataTable };

// The master of a shared formula group: text indexes formulaTexts, row and col are the master's
// origin, and valid tells a stored master from an empty slot made by resize.
struct SharedFormula {
    uint32_t text = 0;
    uint32_t row = 0;
    uint16_t col = 0;
    bool valid = false;
};

// Shared formula group numbers past this are not followed.
constexpr uint32_t kMaxSharedIndex = UINT32_MAX - 1;

// Cells may appear with or without r attributes. Without one, they continue from the previous cell
// in the row; rows without r continue from the previous row.
class WorksheetHandler final : public xml::Handler {
public:
    WorksheetHandler(SheetContext& context, const Relationships& rels, uint64_t partBytes, uint64_t compressedBytes)
        : m_context(context), m_book(*context.book), m_sheet(context.book->sheets[context.sheetIndex]), m_rels(rels),
          m_rules(m_sheet, *context.colors, context.book->styles.differentialFormats), m_partBytes(partBytes),
          m_compressedBytes(compressedBytes), m_page(m_sheet, m_book.notes)
    {
        // Taken once: the styles dateStyle appends during the pass do not raise this bound for
        // cell, row or column style indexes.
        m_styleCount = static_cast<uint32_t>(m_book.styles.cellStyles.size());
        m_value.reserve(64);
        m_formula.reserve(256);
        m_text.reserve(256);
    }

    std::string legacyDrawingId;
    std::vector<std::string> tablePartIds;
    bool badFilter() const { return m_rules.badFilter(); }

    xml::Want startElement(const xml::StartTag& tag) override
    {
        // Depths inside the cells: worksheet 1, sheetData 2, row 3, c 4, v, f and is 5, then
        // inline runs deeper.
        if (m_inSheetData) {
            if (tag.ns != xml::Ns::Spreadsheet)
                return xml::Want::Skip;
            const std::string_view l = tag.local;
            switch (tag.depth) {
            case 4:
                if (l == "c") {
                    startCell(tag);
                    return xml::Want::Children;
                }
                return xml::Want::Skip;
            case 5:
                if (l == "v")
                    return xml::Want::Text;
                if (l == "f") {
                    startFormula(tag);
                    return xml::Want::Text;
                }
                if (l == "is") {
                    m_hasInline = true;
                    m_text.clear();
                    return xml::Want::Children;
                }
                return xml::Want::Skip;
            case 3:
                if (l == "row") {
                    startRow(tag);
                    return xml::Want::Children;
                }
                return xml::Want::Skip;
            default:
                // Inline text is the t directly under is (depth 6) or under an r run (depth 7);
                // only r and t are entered, so rPh and rPr are skipped.
                if (m_hasInline) {
                    if (l == "t")
                        return xml::Want::Text;
                    if (l == "r")
                        return xml::Want::Children;
                }
                return xml::Want::Skip;
            }
        }
        return startOther(tag);
    }

    void endElement(const xml::EndTag& tag) override
    {
        // The rules reader sees every end tag while its section is current, including those of
        // other namespaces, before the namespace filter below.
        if (!m_inSheetData && m_section == Section::Rules) {
            m_rules.end(tag);
            return;
        }
        if (tag.ns != xml::Ns::Spreadsheet)
            return;
        if (!m_inSheetData) {
            m_page.end(tag);
            return;
        }
        switch (tag.depth) {
        case 4:
            // The end of <c> is where the collected value, type and formula become a cell.
            finishCell();
            return;
        case 5:
            if (tag.local == "v") {
                // Kept raw; each value type decides in finishCell whether to decode it.
                m_value.assign(tag.text);
                m_hasValue = true;
            } else if (tag.local == "f") {
                m_formula.clear();
                appendDecoded(m_formula, tag.text);
            }
            return;
        // Only sheetData ends at depth 2 while inside the cells, so this returns the handler to
        // section reading.
        case 2:
            m_inSheetData = false;
            return;
        default:
            // Appending joins the t of every run, so <r><t>ab</t></r><r><t>c</t></r> gives "abc".
            if (tag.depth > 5 && tag.local == "t")
                appendDecoded(m_text, tag.text);
            return;
        }
    }

    // Where the reading is: in the cells, and the row under way (0-based).
    bool inCells() const { return m_inSheetData; }
    // Before any row has started this answers 0, so salvage would drop from the first row.
    uint32_t rowUnderWay() const { return m_rowSeen ? m_row : 0; }
    // Cells that name a shared string the workbook does not have (they are read as empty text).
    uint64_t missingStrings() const { return m_missingStrings; }

    void finish()
    {
        // Columns are tidied and page setup is finished before the outline is finished.
        excel::tidyColumns(m_sheet);
        m_page.finish();
        excel::finishOutline(m_sheet, m_book.notes);
        // Trims only large slack: with 10000 cells, capacity above 16024 is shrunk.
        if (m_sheet.cells.capacity() > m_sheet.cells.size() + m_sheet.cells.size() / 2 + 1024)
            m_sheet.cells.shrink_to_fit();
    }

private:
    // ---- everything outside sheetData ----

    xml::Want startOther(const xml::StartTag& tag)
    {
        // The root is <worksheet>, or <xm:macrosheet> for an Excel 4 macro sheet.
        if (tag.depth == 1)
            return xml::Want::Children;
        // owns is asked before the namespace filter, so rule elements of other namespaces reach
        // the rules reader; deeper tags keep the section their depth-2 ancestor chose.
        if (tag.depth == 2 && SheetRulesReader::owns(tag))
            m_section = Section::Rules;
        else if (tag.depth == 2)
            m_section = Section::Other;
        if (m_section == Section::Rules)
            return m_rules.start(tag);
        if (tag.ns != xml::Ns::Spreadsheet)
            return xml::Want::Skip;
        if (tag.depth == 2) {
            const std::string_view l = tag.local;
            if (l == "sheetData") {
                m_inSheetData = true;
                reserveCells();
                return xml::Want::Children;
            }
            if (l == "dimension") {
                CellRange r;
                if (parseRange(tag.attr("ref").value_or(""), r))
                    m_dimensionCells = (uint64_t(r.lastRow) - r.firstRow + 1) * (uint64_t(r.lastCol) - r.firstCol + 1);
                return xml::Want::Skip;
            }
            if (l == "sheetFormatPr") {
                sheetFormat(tag);
                return xml::Want::Skip;
            }
            // The page setup reader is asked before the elements below; an empty answer means the
            // element is not its own.
            if (const auto want = m_page.start(tag))
                return *want;
            if (l == "legacyDrawing") {
                legacyDrawingId = std::string(tag.attr(xml::Ns::OfficeRels, "id").value_or(""));
                return xml::Want::Skip;
            }
            if (l == "cols")
                m_section = Section::Cols;
            else if (l == "mergeCells")
                m_section = Section::Merges;
            else if (l == "hyperlinks")
                m_section = Section::Hyperlinks;
            else if (l == "sheetViews")
                m_section = Section::Views;
            else if (l == "sheetPr")
                m_section = Section::Properties;
            else if (l == "tableParts")
                m_section = Section::Tables;
            // A named section is entered so its children arrive with the section set; others are
            // skipped whole.
            return m_section == Section::Other ? xml::Want::Skip : xml::Want::Children;
        }
        // Page setup also gets first look at deeper tags, before the section switch.
        if (const auto want = m_page.start(tag))
            return *want;
        switch (m_section) {
        case Section::Cols:
            if (tag.local == "col")
                column(tag);
            break;
        case Section::Merges:
            if (tag.local == "mergeCell") {
                CellRange r;
                // A one-cell range such as B2:B2 is no merge and is dropped.
                if (parseRange(tag.attr("ref").value_or(""), r) && (r.firstRow != r.lastRow || r.firstCol != r.lastCol))
                    m_sheet.merges.push_back(r);
            }
            break;
        case Section::Hyperlinks:
            if (tag.local == "hyperlink")
                hyperlink(tag);
            break;
        case Section::Views:
            // Only the first sheetView is read; any later depth-3 tag clears m_inFirstView, so its
            // pane and selection are ignored.
            if (tag.depth == 3 && tag.local == "sheetView" && !m_viewSeen) {
                m_viewSeen = true;
                m_inFirstView = true;
                m_sheet.rightToLeft = parseBool(tag.attr("rightToLeft").value_or("0"), false);
                m_sheet.showGrid = parseBool(tag.attr("showGridLines").value_or("1"), true);
                sheetView(tag);
                return xml::Want::Children;
            }
            if (tag.depth == 3)
                m_inFirstView = false;
            if (tag.depth == 4 && m_inFirstView && tag.local == "pane")
                pane(tag);
            if (tag.depth == 4 && m_inFirstView && tag.local == "selection")
                selection(tag);
            break;
        case Section::Properties:
            if (tag.local == "pageSetUpPr")
                m_page.fitToPage(tag);
            if (tag.local == "outlinePr") {
                m_sheet.page.summaryBelow = parseBool(tag.attr("summaryBelow").value_or("1"), true);
                m_sheet.page.summaryRight = parseBool(tag.attr("summaryRight").value_or("1"), true);
            }
            if (tag.local == "tabColor") {
                const Color c = m_context.colors->resolve(parseColorSpec(tag));
                if (c.set) {
                    static constexpr char kHex[] = "0123456789ABCDEF";
                    std::string text(6, '0');
                    for (int i = 0; i < 6; ++i)
                        text[static_cast<size_t>(i)] = kHex[(c.rgb >> (20 - 4 * i)) & 0xF];
                    m_sheet.tabColor = text;
                }
            }
            break;
        case Section::Tables:
            if (tag.local == "tablePart")
                tablePartIds.emplace_back(tag.attr(xml::Ns::OfficeRels, "id").value_or(""));
            break;
        case Section::Rules:
        case Section::Other:
            break;
        }
        return xml::Want::Skip;
    }

    void reserveCells()
    {
        // The dimension is only a hint: a sheet that claims a million rows may hold three cells, so
        // the part's size bounds the guess.
        // A cell takes at least 20 bytes of XML (<c r="A1"><v>1</v></c>), typically 30 to 50, and
        // sheet XML deflates about tenfold; the declared size is not trusted beyond what the
        // compressed size makes plausible.
        const uint64_t bySize = std::min(m_partBytes / 40, m_compressedBytes * 2);
        // Worked example: 4,000,000 declared bytes and 300,000 compressed give bySize =
        // min(100000, 600000) = 100000. A dimension of 1,000,000 cells is then cut to 200,000, and
        // a dimension of 30 gives 30. The result is capped at kMaxWorkbookCells.
        const uint64_t guess = std::min<uint64_t>(m_dimensionCells ? std::min(m_dimensionCells, bySize * 2) : bySize,
                                                  kMaxWorkbookCells);
        if (guess > 0)
            m_sheet.cells.reserve(static_cast<size_t>(guess));
    }

    // A default row height is kept only in [0, 1000). Column width comes from defaultColWidth
    // first, then baseColWidth, and otherwise from a base of 8 digit widths.
    void sheetFormat(const xml::StartTag& tag)
    {
        double v = 0;
        if (parseDouble(tag.attr("defaultRowHeight").value_or(""), v) && v >= 0 && v < 1000)
            m_sheet.defaultRowHeightPt = v;
        if (parseDouble(tag.attr("defaultColWidth").value_or(""), v) && v >= 0)
            m_sheet.defaultColWidthPt = columnWidthToPoints(v, m_context.digitWidth);
        else if (parseDouble(tag.attr("baseColWidth").value_or(""), v))
            m_sheet.defaultColWidthPt = baseColumnWidthToPoints(v, m_context.digitWidth);
        else
            m_sheet.defaultColWidthPt = baseColumnWidthToPoints(8, m_context.digitWidth);
    }

    // min and max are 1-based and become 0-based. A missing or zero min or a reversed range drops
    // the column. max is clamped, so min=3 max=20000 covers 2 to kMaxColumns−1.
    void column(const xml::StartTag& tag)
    {
        uint32_t first = 0, last = 0;
        if (!parseUint(tag.attr("min").value_or(""), first) || !parseUint(tag.attr("max").value_or(""), last))
            return;
        if (first == 0 || first > kMaxColumns || last < first)
            return;
        last = std::min(last, kMaxColumns);
        ColumnInfo c;
        c.first = first - 1;
        c.last = last - 1;
        double width = 0;
        if (parseDouble(tag.attr("width").value_or(""), width) && width >= 0)
            c.widthPt = columnWidthToPoints(width, m_context.digitWidth);
        c.hidden = parseBool(tag.attr("hidden").value_or("0"), false);
        c.outlineLevel = outlineLevel(tag.attr("outlineLevel").value_or("0"));
        c.collapsed = parseBool(tag.attr("collapsed").value_or("0"), false);
        uint32_t style = 0;
        if (parseUint(tag.attr("style").value_or(""), style)) {
            // An out-of-range style falls back to 0 but still counts as given.
            c.style = style < m_styleCount ? style : 0;
            c.hasStyle = true;
        }
        m_sheet.columns.push_back(c);
    }

    // An outline level as given, up to 255; levels past 7 are clamped with a note when the sheet ends.
    static uint8_t outlineLevel(std::string_view text)
    {
        uint32_t level = 0;
        if (!parseUint(text, level))
            return 0;
        // Clamped to fit a byte here: 300 becomes 255.
        return static_cast<uint8_t>(std::min<uint32_t>(level, 255));
    }

    void hyperlink(const xml::StartTag& tag)
    {
        Hyperlink h;
        if (!parseRange(tag.attr("ref").value_or(""), h.range))
            return;
        // An r:id with no matching relationship leaves the target empty.
        if (const auto id = tag.attr(xml::Ns::OfficeRels, "id")) {
            if (const Relationship* r = m_rels.byId(*id))
                h.target = r->target;
        }
        h.location = std::string(tag.attr("location").value_or(""));
        h.tooltip = std::string(tag.attr("tooltip").value_or(""));
        h.display = std::string(tag.attr("display").value_or(""));
        // A link with neither an external target nor an in-book location leads nowhere and is
        // dropped.
        if (h.target.empty() && h.location.empty())
            return;
        m_sheet.hyperlinks.push_back(std::move(h));
    }

    void sheetView(const xml::StartTag& tag)
    {
        SheetView& view = m_sheet.view;
        double zoom = 100;
        // The absent case parses "100", so zoom is always set through viewZoom.
        if (parseDouble(tag.attr("zoomScale").value_or("100"), zoom))
            view.zoom = excel::viewZoom(zoom);
        view.showHeadings = parseBool(tag.attr("showRowColHeaders").value_or("1"), true);
        uint32_t row = 0, col = 0;
        // topLeftCell moves the view only when it parses as a cell inside the grid.
        if (parseCellRef(tag.attr("topLeftCell").value_or(""), row, col) == RefResult::Ok) {
            view.topRow = row;
            view.leftCol = col;
        }
    }

    void pane(const xml::StartTag& tag)
    {
        SheetView& view = m_sheet.view;
        view.activePane = paneNamed(tag.attr("activePane").value_or("topLeft"));
        uint32_t row = 0, col = 0;
        if (parseCellRef(tag.attr("topLeftCell").value_or(""), row, col) == RefResult::Ok) {
            view.paneTopRow = row;
            view.paneLeftCol = col;
        }
        const std::string_view state = tag.attr("state").value_or("split");
        double x = 0, y = 0;
        const bool hasX = parseDouble(tag.attr("xSplit").value_or("0"), x) && x > 0;
        const bool hasY = parseDouble(tag.attr("ySplit").value_or("0"), y) && y > 0;
        // Any state other than the two frozen ones, including an absent one, is a split measured
        // in points.
        if (state != "frozen" && state != "frozenSplit") {
            // A split lies so many twentieths of a point from the shown area's edge.
            view.splitXPt = hasX ? excel::splitPoints(x) : 0;
            view.splitYPt = hasY ? excel::splitPoints(y) : 0;
            return;
        }
        // Frozen splits count whole columns and rows and must lie inside the grid; 2.5 freezes 2,
        // and a split of 0 or less leaves the count unchanged.
        if (hasX && x < kMaxColumns)
            m_sheet.frozenCols = static_cast<uint32_t>(x);
        if (hasY && y < kMaxRows)
            m_sheet.frozenRows = static_cast<uint32_t>(y);
    }

    void selection(const xml::StartTag& tag)
    {
        uint32_t row = 0, col = 0;
        // A selection without a valid activeCell is ignored; m_selectionFound is passed along with
        // the pane.
        if (parseCellRef(tag.attr("activeCell").value_or(""), row, col) == RefResult::Ok)
            excel::takeSelection(m_sheet.view, paneNamed(tag.attr("pane").value_or("topLeft")), row, col, m_selectionFound);
    }

    // ---- sheetData: the hot path ----

    [[noreturn]] void badReference(std::string_view what, std::string_view ref, RefResult result)
    {
        // OutOfGrid gets its own message; every other result is reported as malformed.
        if (result == RefResult::OutOfGrid)
            throw ReadError(FailureReason::Damaged, "sheet \"" + m_sheet.name + "\" has a " + std::string(what) + " at \""
                            + std::string(ref) + "\", outside the grid of 1048576 rows and 16384 columns");
        throw ReadError(FailureReason::Damaged, "sheet \"" + m_sheet.name + "\" has a " + std::string(what)
                        + " with the malformed reference \"" + std::string(ref) + "\"");
    }

    // Reads the row's attributes and records its settings. It moves m_row and restarts the column
    // count for cells without r.
    void startRow(const xml::StartTag& tag)
    {
        uint32_t r = 0;
        bool hasR = false;
        double height = -1;
        bool customHeight = false, hidden = false, customFormat = false, collapsed = false;
        uint32_t style = 0;
        bool hasStyle = false;
        uint8_t level = 0;
        for (const xml::Attribute& a : tag.attributes()) {
            if (a.ns != xml::Ns::None)
                continue;
            const std::string_view l = a.local;
            if (l == "r") {
                if (!parseUint(a.value, r) || r == 0 || r > kMaxRows)
                    badReference("row", a.value, parseUint(a.value, r) ? RefResult::OutOfGrid : RefResult::Invalid);
                hasR = true;
            } else if (l == "ht") {
                // −1 means no height; an unparsable value or one outside 0 to 1000 points also
                // becomes −1.
                if (!parseDouble(a.value, height) || height < 0 || height > 1000)
                    height = -1;
            } else if (l == "customHeight") {
                customHeight = parseBool(a.value, false);
            } else if (l == "hidden") {
                hidden = parseBool(a.value, false);
            } else if (l == "s") {
                hasStyle = parseUint(a.value, style);
            } else if (l == "customFormat") {
                customFormat = parseBool(a.value, false);
            } else if (l == "outlineLevel") {
                level = outlineLevel(a.value);
            } else if (l == "collapsed") {
                collapsed = parseBool(a.value, false);
            }
        }
        // Without r, a row follows the previous one, holding at the last grid row; a first row
        // without r is row 0.
        if (hasR)
            m_row = r - 1;
        else if (m_rowSeen)
            m_row = m_row + 1 < kMaxRows ? m_row + 1 : m_row;
        else
            m_row = 0;
        m_rowSeen = true;
        m_nextCol = 0;
        RowInfo info;
        info.row = m_row;
        info.heightPt = height;
        info.customHeight = customHeight;
        info.hidden = hidden;
        info.outlineLevel = level;
        info.collapsed = collapsed;
        info.style = style;
        // A row style is applied only together with customFormat.
        info.hasStyle = customFormat && hasStyle;
        excel::keepRowSettings(m_sheet, info, m_styleCount);
    }

    // Resets the per-cell state left by the previous cell, except m_value and m_text, which are
    // cleared where they are used.
    void startCell(const xml::StartTag& tag)
    {
        m_hasValue = false;
        m_hasInline = false;
        m_hasFormula = false;
        m_valueType = ValueType::Number;
        m_style = 0;
        m_cm = 0;
        bool hasRef = false;
        for (const xml::Attribute& a : tag.attributes()) {
            if (a.ns != xml::Ns::None)
                continue;
            const std::string_view l = a.local;
            if (l.size() == 1) {
                switch (l[0]) {
                case 'r': {
                    const RefResult result = parseCellRef(a.value, m_cellRow, m_cellCol);
                    // A bad reference fails the whole part: badReference throws ReadError.
                    if (result != RefResult::Ok)
                        badReference("cell", a.value, result);
                    hasRef = true;
                    break;
                }
                case 's': {
                    uint32_t s = 0;
                    if (parseUint(a.value, s) && s < m_styleCount)
                        m_style = s; // an absurd index falls back to the default style
                    break;
                }
                case 't':
                    m_valueType = valueTypeOf(a.value);
                    break;
                default:
                    break;
                }
            } else if (l == "cm") {
                // cm stays 0 when absent; 0 means no cell metadata in addFormula.
                parseUint(a.value, m_cm);
            }
        }
        if (!hasRef) {
            // A cell without r takes the next column of the current row; after 16384 of them the
            // sheet is reported damaged.
            if (m_nextCol >= kMaxColumns)
                throw ReadError(FailureReason::Damaged, "sheet \"" + m_sheet.name + "\" has more than 16384 cells in row "
                                + std::to_string(m_row + 1));
            m_cellRow = m_rowSeen ? m_row : 0;
            m_cellCol = m_nextCol;
        }
        // Follows the last placed cell, so a cell without r after r="C5" goes to D.
        m_nextCol = m_cellCol + 1;
    }

    void startFormula(const xml::StartTag& tag)
    {
        m_hasFormula = true;
        m_formulaType = FormulaType::Normal;
        m_formula.clear();
        // UINT32_MAX marks a missing si; addFormula then refuses the shared formula.
        m_sharedIndex = UINT32_MAX;
        m_formulaRef = {};
        m_hasFormulaRef = false;
        for (const xml::Attribute& a : tag.attributes()) {
            if (a.ns != xml::Ns::None)
                continue;
            if (a.local == "t") {
                m_formulaType = a.value == "shared"      ? FormulaType::Shared
                                : a.value == "array"     ? FormulaType::Array
                                : a.value == "dataTable" ? FormulaType::DataTable
                                                         : FormulaType::Normal;
            } else if (a.local == "si") {
                parseUint(a.value, m_sharedIndex);
            } else if (a.local == "ref") {
                // An unparsable ref leaves m_hasFormulaRef false, so the array keeps its default
                // size.
                m_hasFormulaRef = parseRange(a.value, m_formulaRef);
            }
        }
    }

    uint32_t addText(std::string_view decodedText) { return m_book.strings.add(decodedText); }

    // Gives a t="d" cell a style that shows a date. A style whose number format is already a date
    // or time kind is kept. Otherwise a copy with an ISO format is appended once per source style
    // and cached in the context. Example: style 5 with a general format gets a new style N on
    // first use, and later date cells with style 5 reuse N.
    uint32_t dateStyle(uint32_t style, bool withTime)
    {
        const CellStyle& current = m_book.styles.cellStyles[style];
        if (isDateOrTimeKind(classifyNumberFormat(m_book.styles.numberFormats[current.numFmt])))
            return style;
        auto& cache = withTime ? *m_context.dateTimeStyles : *m_context.dateStyles;
        if (const auto it = cache.find(style); it != cache.end())
            return it->second;
        CellStyle copy = current;
        m_book.styles.numberFormats.emplace_back(withTime ? "yyyy\\-mm\\-dd\\ hh:mm:ss" : "yyyy\\-mm\\-dd");
        copy.numFmt = static_cast<uint32_t>(m_book.styles.numberFormats.size() - 1);
        m_book.styles.cellStyles.push_back(copy);
        const auto index = static_cast<uint32_t>(m_book.styles.cellStyles.size() - 1);
        cache.emplace(style, index);
        return index;
    }

    void finishCell()
    {
        Cell cell;
        cell.row = m_cellRow;
        cell.col = static_cast<uint16_t>(m_cellCol);
        cell.style = m_style;
        bool hasContent = true;
        switch (m_valueType) {
        case ValueType::Number:
            // A value that parses is a number; any other non-empty value is kept as text; no value
            // leaves the cell empty.
            if (m_hasValue && parseDouble(m_value, cell.number)) {
                cell.type = CellType::Number;
            } else if (m_hasValue && !m_value.empty()) {
                // Not a number after all: keep what the cell shows.
                std::string decoded;
                appendDecoded(decoded, m_value);
                cell.type = CellType::Text;
                cell.text = addText(decoded);
            } else {
                hasContent = false;
            }
            break;
        case ValueType::Shared: {
            uint32_t index = 0;
            if (m_hasValue && parseUint(m_value, index)) {
                cell.type = CellType::Text;
                // Indexes past the shared string count are counted and pointed at one empty text,
                // added at most once per sheet.
                if (index < m_context.sharedStringCount) {
                    cell.text = index;
                } else {
                    ++m_missingStrings;
                    if (m_emptyText == UINT32_MAX)
                        m_emptyText = addText({});
                    cell.text = m_emptyText;
                }
            } else {
                hasContent = false;
            }
            break;
        }
        case ValueType::Str:
            // A formula string result. m_value may still hold an earlier cell's value, so it is
            // cleared when this cell had no v, giving empty text.
            if (m_hasValue || m_hasFormula) {
                m_text.clear();
                appendDecoded(m_text, m_value);
                if (!m_hasValue)
                    m_text.clear();
                cell.type = CellType::Text;
                cell.text = addText(m_text);
            } else {
                hasContent = false;
            }
            break;
        case ValueType::Inline:
            // Runs collected under is win; a v in an inline cell is the fallback.
            if (m_hasInline) {
                cell.type = CellType::Text;
                cell.text = addText(m_text);
            } else if (m_hasValue) {
                m_text.clear();
                appendDecoded(m_text, m_value);
                cell.type = CellType::Text;
                cell.text = addText(m_text);
            } else {
                hasContent = false;
            }
            break;
        case ValueType::Bool:
            if (m_hasValue) {
                cell.type = CellType::Boolean;
                double v = 0;
                // "true" or any non-zero number is true: "1" and "-2" are true, and "0" and
                // "false" are false.
                cell.boolean = m_value == "true" || (parseDouble(m_value, v) && v != 0);
            } else {
                hasContent = false;
            }
            break;
        case ValueType::Error:
            if (m_hasValue) {
                // An unknown error code is kept as text exactly as written.
                if (const auto code = errorFromText(m_value)) {
                    cell.type = CellType::Error;
                    cell.error = *code;
                } else {
                    cell.type = CellType::Text;
                    cell.text = addText(m_value);
                }
            } else {
                hasContent = false;
            }
            break;
        case ValueType::Date: {
            double serial = 0;
            if (m_hasValue && isoToSerial(m_value, m_book.date1904, serial)) {
                cell.type = CellType::Number;
                cell.number = serial;
                // A fractional serial carries a time of day: 45000.5 picks the date-time format,
                // and 45000 the date format.
                cell.style = dateStyle(m_style, serial != std::floor(serial));
            } else if (m_hasValue && !m_value.empty()) {
                cell.type = CellType::Text;
                cell.text = addText(m_value);
            } else {
                hasContent = false;
            }
            break;
        }
        }

        // addFormula runs before the push, so the formula can record the index the cell is about
        // to take.
        const bool formula = m_hasFormula && addFormula();
        if (formula)
            cell.flags |= Cell::kHasFormula;
        // Tested against m_style, not cell.style; a cell with no content, no formula and style 0
        // is not kept.
        if (!hasContent && !formula && m_style == 0)
            return; // <c r="A1"/>: nothing to keep
        beforeAddingCell(m_book, m_sheet);
        m_sheet.cells.push_back(cell);
    }

    // Records the formula of the cell about to be added; false when it has none after all.
    bool addFormula()
    {
        Formula f;
        // Equals the new cell's index because the cell is pushed right after this returns true.
        f.cell = static_cast<uint32_t>(m_sheet.cells.size());
        f.originRow = m_cellRow;
        f.originCol = static_cast<uint16_t>(m_cellCol);
        switch (m_formulaType) {
        case FormulaType::DataTable:
            // A what-if data table: its cells keep their values; the table is not a formula.
            return false;
        case FormulaType::Normal:
            if (m_formula.empty())
                return false;
            f.text = m_book.formulaTexts.add(m_formula);
            break;
        case FormulaType::Shared:
            // Both the missing-si marker and the value just below it are refused.
            if (m_sharedIndex >= kMaxSharedIndex)
                return false;
            if (!m_formula.empty()) {
                // The master cell: its text holds for every cell of the group.
                f.text = m_book.formulaTexts.add(m_formula);
                const SharedFormula master{f.text, m_cellRow, static_cast<uint16_t>(m_cellCol), true};
                // Excel numbers groups 0, 1, 2...: a list; far-off numbers go to a map.
                if (m_sharedIndex < m_shared.size() + 4096) {
                    if (m_shared.size() <= m_sharedIndex)
                        m_shared.resize(m_sharedIndex + 1);
                    m_shared[m_sharedIndex] = master;
                } else {
                    m_sharedFar[m_sharedIndex] = master;
                }
            } else {
                const SharedFormula* s = nullptr;
                if (m_sharedIndex < m_shared.size()) {
                    s = &m_shared[m_sharedIndex];
                } else if (const auto it = m_sharedFar.find(m_sharedIndex); it != m_sharedFar.end()) {
                    s = &it->second;
                }
                // A child whose master has not appeared earlier in the part gets no formula and
                // keeps its value.
                if (!s || !s->valid)
                    return false;
                f.text = s->text;
                f.originRow = s->row;
                // Children carry the master's origin rather than their own.
                f.originCol = s->col;
            }
            break;
        case FormulaType::Array: {
            if (m_formula.empty())
                return false;
            f.text = m_book.formulaTexts.add(m_formula);
            // A non-zero cm indexes the dynamic array metadata, bounds checked; a missing list or
            // an unmarked entry gives a plain array.
            const bool dynamic = m_cm != 0 && m_context.dynamicArrayMetadata
                                 && m_cm < m_context.dynamicArrayMetadata->size()
                                 && (*m_context.dynamicArrayMetadata)[m_cm];
            f.kind = dynamic ? FormulaKind::DynamicArray : FormulaKind::Array;
            if (m_hasFormulaRef) {
                // Size counts from the origin to the ref's far corner: ref A1:C3 on A1 gives 3 ×
                // 3. A corner before the origin gives 1.
                f.rows = m_formulaRef.lastRow >= m_cellRow ? m_formulaRef.lastRow - m_cellRow + 1 : 1;
                f.cols = m_formulaRef.lastCol >= m_cellCol ? m_formulaRef.lastCol - m_cellCol + 1 : 1;
            }
            break;
        }
        }
        m_sheet.formulas.push_back(f);
        return true;
    }

    // Picked at each depth-2 start and kept for its descendants until the next depth-2 element.
    enum class Section : uint8_t { Other, Cols, Merges, Hyperlinks, Views, Properties, Tables, Rules };

    SheetContext& m_context;
    Workbook& m_book;
    Sheet& m_sheet;
    const Relationships& m_rels;
    SheetRulesReader m_rules;
    uint64_t m_partBytes = 0;
    uint64_t m_compressedBytes = 0;
    // Cell count of the dimension element, or 0 when absent or unparsable; only reserveCells reads
    // it.
    uint64_t m_dimensionCells = 0;
    uint32_t m_styleCount = 1;
    Section m_section = Section::Other;
    bool m_inSheetData = false;
    bool m_viewSeen = false;
    bool m_inFirstView = false;
    // Passed to excel::takeSelection with every selection of the first view.
    bool m_selectionFound = false; // the active pane's selection was read

    // The current row and cell.
    uint32_t m_row = 0;
    // False until the first row; cells before any row go to row 0.
    bool m_rowSeen = false;
    // Column for the next cell without r; reset to 0 at each row.
    uint32_t m_nextCol = 0;
    uint32_t m_cellRow = 0;
    uint32_t m_cellCol = 0;
    uint32_t m_style = 0;
    uint32_t m_cm = 0;
    ValueType m_valueType = ValueType::Number;
    bool m_hasValue = false;
    bool m_hasInline = false;
    bool m_hasFormula = false;
    std::string m_value;
    std::string m_text;
    std::string m_formula;
    FormulaType m_formulaType = FormulaType::Normal;
    uint32_t m_sharedIndex = UINT32_MAX;
    CellRange m_formulaRef;
    bool m_hasFormulaRef = false;
    // Masters indexed by si for the dense numbering; slots made by resize stay invalid.
    std::vector<SharedFormula> m_shared;
    std::unordered_map<uint32_t, SharedFormula> m_sharedFar;
    // Lazily added empty text shared by every cell with a missing shared string.
    uint32_t m_emptyText = UINT32_MAX;
    uint64_t m_missingStrings = 0;
    PageSetupElements m_page;
};

} // namespace

void readWorksheet(OpcPackage& package, const std::string& part, SheetContext& context)
{
    const Relationships rels = package.relationships(part);
    Sheet& sheet = context.book->sheets[context.sheetIndex];
    std::string legacyDrawingId;
    std::vector<std::string> tablePartIds;
    const std::string where = "sheet \"" + sheet.name + "\"";
    {
        auto stream = package.zip().open(part);
        WorksheetHandler handler(context, rels, stream->declaredSize(), stream->compressedSize());
        const bool whole = salvage::tolerate([&] { xml::parsePart(*stream, handler); },
                                             "the sheet's part " + part + " is damaged", where);
        // Damage inside the cells may leave the row under way partly read, so that row and all
        // later ones are dropped.
        if (!whole && handler.inCells()) {
            salvage::dropRowsFrom(sheet, handler.rowUnderWay());
            salvage::lost("rows from " + std::to_string(handler.rowUnderWay() + 1) + " on are lost", where);
        }
        if (handler.missingStrings() > 0)
            salvage::lost(std::to_string(handler.missingStrings()) + " cells name shared strings that could not be "
                          "read; they are left empty", where);
        // Runs whether or not the part was whole, so settings read before the damage are finished
        // too.
        handler.finish();
        if (handler.badFilter())
            context.book->notes.push_back(Note{"an autofilter with a damaged range left out", "sheet \"" + sheet.name + "\""});
        legacyDrawingId = std::move(handler.legacyDrawingId);
        tablePartIds = std::move(handler.tablePartIds);
    }
    Workbook::finishSheet(sheet);

    const auto readPart = [&](std::string_view kind, const std::string& from, auto&& read) {
        salvage::tolerate(read, "its " + std::string(kind) + " part " + from + " is damaged and was left out", where);
    };
    // Only the first comments relationship is read, and each related part is read under its own
    // salvage, so one damaged part leaves the rest.
    if (const Relationship* r = rels.firstOfKind("comments"); r && !r->part.empty())
        readPart("comments", r->part, [&] { readComments(package, r->part, sheet, context.book->styles, *context.colors); });
    // Threaded comments are read only when the context supplies the person list.
    if (const Relationship* r = rels.firstOfKind("threadedComment"); r && !r->part.empty() && context.persons)
        readPart("threaded comments", r->part, [&] { readThreadedComments(package, r->part, *context.persons, sheet); });
    // Note visibility needs comments. The drawing named by legacyDrawing is preferred, and the
    // first vmlDrawing relationship is the fallback.
    if (!sheet.comments.empty()) {
        const Relationship* drawing = legacyDrawingId.empty() ? nullptr : rels.byId(legacyDrawingId);
        if (!drawing)
            drawing = rels.firstOfKind("vmlDrawing");
        if (drawing && !drawing->part.empty())
            readPart("note drawing", drawing->part, [&] { readNoteVisibility(package, drawing->part, sheet); });
    }
    // Tables are read in tableParts order; ids with no relationship or no part are skipped.
    for (const std::string& id : tablePartIds) {
        const Relationship* r = rels.byId(id);
        if (r && !r->part.empty())
            readPart("table", r->part, [&] { readTable(package, r->part, context.sheetIndex, *context.book); });
    }
    if (context.drawings)
        excel::readSheetDrawing(*context.drawings, rels, context.sheetIndex);
    // Rule checks run last, after tables and drawings have been read.
    excel::checkSheetRules(*context.book, sheet);
}

} // namespace cw::xlsx
