#include "convert/ods/OdsContent.h"

#include "convert/formula/FormulaTranslator.h"
#include "convert/ods/RowSweep.h"
#include "convert/ods/SheetElements.h"
#include "convert/ods/SheetOutline.h"
#include "core/base/AsciiCase.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace cw {

namespace {

// The names a document keeps. Built-in names (print areas and titles, a sheet's title, macros
// that run on opening) stay under their "_xlnm." names, as LibreOffice keeps them, beside the
// print ranges written from them. Two kinds are left to other parts of the document: the range of
// a sheet's autofilter, which is its database range, and the "_xlfn." markers the workbook
// application keeps for functions newer than the format, which are no names of the user's.
bool keptName(const DefinedName& name)
{
    if (name.name.rfind("_xlfn.", 0) == 0)
        return false;
    return !equalsIgnoringAsciiCase(name.name, "_xlnm._FilterDatabase");
}

void writeName(XmlWriter& xml, const DefinedName& name, FormulaTranslator& translator, ContentProblems& problems)
{
    if (!keptName(name))
        return;
    const TranslatedName t = translator.translateName(name);
    if (!t.ok) {
        if (problems.names++ == 0)
            problems.firstNameProblem = t.problem;
        return;
    }
    if (t.isRange) {
        xml.start("table:named-range");
        xml.attr("table:name", name.name);
        xml.attr("table:base-cell-address", t.baseCell);
        xml.attr("table:cell-range-address", t.expression);
    } else {
        xml.start("table:named-expression");
        xml.attr("table:name", name.name);
        xml.attr("table:base-cell-address", t.baseCell);
        xml.attr("table:expression", t.expression.empty() ? std::string() : "of:=" + t.expression);
    }
    xml.end();
}

} // namespace

void writeNamespaces(XmlWriter& xml)
{
    xml.attr("xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0");
    xml.attr("xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0");
    xml.attr("xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0");
    xml.attr("xmlns:table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0");
    xml.attr("xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
    xml.attr("xmlns:xlink", "http://www.w3.org/1999/xlink");
    xml.attr("xmlns:dc", "http://purl.org/dc/elements/1.1/");
    xml.attr("xmlns:meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0");
    xml.attr("xmlns:number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");
    xml.attr("xmlns:svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0");
    xml.attr("xmlns:draw", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
    xml.attr("xmlns:of", "urn:oasis:names:tc:opendocument:xmlns:of:1.2");
    xml.attr("xmlns:calcext", "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0");
    xml.attr("xmlns:loext", "urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0");
    xml.attr("office:version", "1.3");
}

OdsContent::OdsContent(const OdsDocument& document) : m_document(document) {}

void OdsContent::prepare()
{
    std::unordered_map<const Workbook*, std::vector<bool>> used;
    std::vector<const Workbook*> order;
    for (const OdsSheet& s : m_document.sheets) {
        if (!s.book || s.sheetIndex >= s.book->sheets.size())
            continue;
        const Workbook& book = *s.book;
        auto [it, inserted] = used.try_emplace(&book);
        if (inserted) {
            order.push_back(&book);
            it->second.assign(book.styles.cellStyles.size(), false);
            if (!it->second.empty())
                it->second[0] = true;
        }
        auto& marks = it->second;
        const auto mark = [&](uint32_t style) {
            if (style < marks.size())
                marks[style] = true;
        };
        const Sheet& sheet = book.sheets[s.sheetIndex];
        uint32_t last = kNone;
        for (const Cell& c : sheet.cells) {
            if (c.style != last) {
                mark(c.style);
                last = c.style;
            }
        }
        for (const ColumnInfo& c : sheet.columns)
            if (c.hasStyle)
                mark(c.style);
        for (const RowInfo& r : sheet.rows)
            if (r.hasStyle)
                mark(r.style);
    }
    Font defaultFont;
    if (!order.empty() && !order.front()->styles.fonts.empty())
        defaultFont = order.front()->styles.fonts.front();
    m_styles.setDefaultFont(defaultFont);
    for (const Workbook* book : order) {
        m_styles.addBook(*book, used[book]);
        m_styles.addTextStyles(*book);
    }

    m_drawings.prepare(m_document);
    m_plans.clear();
    for (const OdsSheet& s : m_document.sheets) {
        SheetPlan plan;
        const Sheet* sheet = s.book && s.sheetIndex < s.book->sheets.size() ? &s.book->sheets[s.sheetIndex] : nullptr;
        if (sheet) {
            plan.defaultColumn = m_styles.columnStyle(sheet->defaultColWidthPt);
            plan.defaultRow = m_styles.rowStyle(sheet->defaultRowHeightPt, true);
            plan.defaultFitRow = m_styles.rowStyle(sheet->defaultRowHeightPt, false);
            plan.columnStyles.reserve(sheet->columns.size());
            for (const ColumnInfo& c : sheet->columns)
                plan.columnStyles.push_back(c.widthPt < 0 ? plan.defaultColumn : m_styles.columnStyle(c.widthPt));
            // A row whose height the workbook stores shows at that height (Excel does not fit rows
            // to their content when it opens a workbook): the height is fixed. Rows without one
            // fit their content, as Excel's default rows do.
            plan.rowStyles.reserve(sheet->rows.size());
            for (const RowInfo& r : sheet->rows)
                plan.rowStyles.push_back(r.heightPt < 0 ? plan.defaultRow : m_styles.rowStyle(r.heightPt, true));
            addPageBreakStyles(*sheet, plan);
            plan.tableStyle = m_styles.tableStyle(sheet->visibility == SheetVisibility::Visible, sheet->rightToLeft,
                                                  sheet->tabColor, m_pages.masterPageFor(sheet->page));
        } else {
            plan.defaultColumn = m_styles.columnStyle(48);
            plan.defaultRow = m_styles.rowStyle(15, true);
            plan.defaultFitRow = plan.defaultRow;
            plan.tableStyle = m_styles.tableStyle(true, false, std::string());
        }
        m_plans.push_back(std::move(plan));
    }
}

// The page-break variants of the row and column styles that rows and columns at a manual page
// break may take.
void OdsContent::addPageBreakStyles(const Sheet& sheet, const SheetPlan& plan)
{
    for (const uint32_t r : sheet.page.rowBreaks) {
        m_styles.addRowBreakStyle(plan.defaultRow);
        m_styles.addRowBreakStyle(plan.defaultFitRow);
        const auto it = std::lower_bound(sheet.rows.begin(), sheet.rows.end(), r,
                                         [](const RowInfo& info, uint32_t row) { return info.row < row; });
        if (it != sheet.rows.end() && it->row == r)
            m_styles.addRowBreakStyle(plan.rowStyles[static_cast<size_t>(it - sheet.rows.begin())]);
    }
    for (const uint32_t c : sheet.page.columnBreaks) {
        uint32_t style = plan.defaultColumn;
        for (size_t i = 0; i < sheet.columns.size(); ++i) {
            if (sheet.columns[i].first <= c && c <= sheet.columns[i].last)
                style = plan.columnStyles[i];
        }
        m_styles.addColumnBreakStyle(style);
    }
}

void OdsContent::write(XmlWriter& xml, ContentProblems& problems)
{
    xml.declaration();
    xml.start("office:document-content");
    writeNamespaces(xml);
    xml.start("office:scripts");
    xml.end();
    m_styles.writeFontFaces(xml);
    xml.start("office:automatic-styles");
    m_styles.writeAutomaticStyles(xml);
    m_drawings.writeStyles(xml);
    xml.end();
    xml.start("office:body");
    xml.start("office:spreadsheet");

    const Workbook* firstBook = nullptr;
    for (const OdsSheet& s : m_document.sheets) {
        if (s.book) {
            firstBook = s.book.get();
            break;
        }
    }
    if (firstBook)
        writeStructureProtection(xml, firstBook->protection);
    // Calculate as the workbook did: comparisons without regard to case, wildcards in criteria.
    xml.start("table:calculation-settings");
    for (const CalculationSetting& setting : kCalculationSettings)
        xml.attr(setting.attribute, setting.value);
    if (firstBook && firstBook->date1904) {
        xml.start("table:null-date");
        xml.attr("table:date-value", "1904-01-01");
        xml.end();
    }
    xml.end();

    // The names the document gives each pasted worksheet, for references between sheets.
    std::unordered_map<const Workbook*, std::vector<std::string>> documentNames;
    for (const OdsSheet& s : m_document.sheets) {
        if (!s.book || s.sheetIndex >= s.book->sheets.size())
            continue;
        auto [it, inserted] = documentNames.try_emplace(s.book.get());
        if (inserted) {
            for (const Sheet& sh : s.book->sheets)
                it->second.push_back(sh.name);
        }
        it->second[s.sheetIndex] = s.name;
    }
    // One translator per workbook: it indexes sheets, names and tables once.
    std::unordered_map<const Workbook*, std::unique_ptr<FormulaTranslator>> translators;
    const auto translatorFor = [&](const Workbook* book) -> FormulaTranslator& {
        auto& t = translators[book];
        if (!t)
            t = std::make_unique<FormulaTranslator>(*book, &documentNames[book]);
        return *t;
    };
    const std::vector<uint32_t> firstValidation = writeContentValidations(xml, m_document, translatorFor);

    for (size_t i = 0; i < m_document.sheets.size(); ++i) {
        const OdsSheet& s = m_document.sheets[i];
        const SheetPlan& plan = m_plans[i];
        xml.start("table:table");
        xml.attr("table:name", s.name);
        xml.attr("table:style-name", "ta" + std::to_string(plan.tableStyle));
        const Workbook* book = s.book.get();
        if (book && s.sheetIndex < book->sheets.size()) {
            if (const std::string ranges = printRanges(*book, s.sheetIndex, translatorFor(book)); !ranges.empty())
                xml.attr("table:print-ranges", ranges);
            writeTableProtectionAttributes(xml, book->sheets[s.sheetIndex].page.protection);
        }
        xml.closeStartTag();
        if (book && s.sheetIndex < book->sheets.size())
            writeTableProtectionSettings(xml, book->sheets[s.sheetIndex].page.protection);
        m_drawings.writeShapes(xml, i);
        if (!book || s.sheetIndex >= book->sheets.size()) {
            xml.raw("<table:table-column table:style-name=\"co");
            xml.rawInt(plan.defaultColumn);
            xml.raw("\" table:number-columns-repeated=\"16384\" table:default-cell-style-name=\"Default\"/>");
            xml.raw("<table:table-row table:style-name=\"ro");
            xml.rawInt(plan.defaultRow);
            xml.raw("\" table:number-rows-repeated=\"1048576\"><table:table-cell/></table:table-row>");
            xml.end();
            continue;
        }
        FormulaTranslator& translator = translatorFor(book);
        const std::vector<CellStyleRef>* refs = m_styles.bookStyles(book);
        static const std::vector<CellStyleRef> kNoRefs;
        const Sheet& sheet = book->sheets[s.sheetIndex];
        SheetElements elements(xml, sheet, *book, refs ? *refs : kNoRefs, m_styles, translator, s.sheetIndex, problems);
        elements.setDrawings(&m_drawings, i);
        elements.setFirstValidationNumber(firstValidation[i]);
        const PrintTitles titles = printTitles(*book, s.sheetIndex);
        ShapeNesting columnNesting(xml, columnGroups(sheet), titles.columns, "column");
        elements.columns(plan.columnStyles, plan.defaultColumn, &columnNesting);
        std::vector<OutlineGroup> groups = rowGroups(sheet);
        uint32_t shapedRowsEnd = titles.rows.any() ? titles.rows.last + 1 : 0;
        for (const OutlineGroup& g : groups)
            shapedRowsEnd = std::max(shapedRowsEnd, g.last + 1);
        ShapeNesting rowNesting(xml, std::move(groups), titles.rows, "row");
        RowSweep sweep(sheet, elements);
        sweep.setNesting(&rowNesting, shapedRowsEnd);
        sweep.run(plan.rowStyles, plan.defaultRow, plan.defaultFitRow);
        writeConditionalFormats(xml, s, translator, m_ruleStyles);

        bool anyLocal = false;
        for (const DefinedName& n : book->names)
            anyLocal = anyLocal || (n.sheet == static_cast<int32_t>(s.sheetIndex) && keptName(n));
        if (anyLocal) {
            xml.start("table:named-expressions");
            std::unordered_set<std::string> local; // a name given twice is the first one
            for (const DefinedName& n : book->names) {
                if (n.sheet == static_cast<int32_t>(s.sheetIndex) && local.insert(n.name).second)
                    writeName(xml, n, translator, problems);
            }
            xml.end();
        }
        xml.end();
    }

    // Workbook-wide names, once per name.
    std::unordered_set<std::string> seen;
    bool open = false;
    std::unordered_set<const Workbook*> booksDone;
    for (const OdsSheet& s : m_document.sheets) {
        if (!s.book || !booksDone.insert(s.book.get()).second)
            continue;
        FormulaTranslator& translator = translatorFor(s.book.get());
        for (const DefinedName& n : s.book->names) {
            if (n.sheet >= 0 || !keptName(n) || !seen.insert(n.name).second)
                continue;
            if (!open) {
                xml.start("table:named-expressions");
                open = true;
            }
            writeName(xml, n, translator, problems);
        }
    }
    if (open)
        xml.end();
    writeDatabaseRanges(xml, m_document);

    xml.end(); // office:spreadsheet
    xml.end(); // office:body
    xml.end(); // office:document-content
}

} // namespace cw
