/*
 * Builds a Workbook from a SpreadsheetML package. It reads the workbook part's settings first,
 * then the theme, styles, shared strings, dynamic array metadata and person parts that the
 * workbook's relationships name, each through readOptionalPart. Their results go into one
 * SheetContext that every worksheet read shares. listSheets reads the sheets in workbook order and
 * returns a map from the workbook's sheet positions to the model's. Defined names and external
 * links come last, because scoped names need that map.
 */
#include "convert/read/xlsx/XlsxReader.h"

#include "convert/read/excel/PackageParts.h"
#include "convert/read/excel/SheetList.h"
#include "convert/read/excel/SheetShape.h"
#include "convert/read/package/OpcPackage.h"
#include "convert/read/xlsx/XlsxParts.h"

namespace cw::xlsx {

std::unique_ptr<Workbook> readXlsxPackage(OpcPackage& package, const std::string& workbookPart)
{
    auto book = std::make_unique<Workbook>();
    WorkbookInfo info = readWorkbookPart(package, workbookPart);
    excel::applyWorkbookSettings(info, *book);
    const Relationships rels = package.relationships(workbookPart);
    // partOf gives the internal part of the first relationship of a kind, or an empty string when
    // there is none; every optional part below is skipped on empty.
    const auto partOf = [&](std::string_view kind) { return excel::internalPart(rels.firstOfKind(kind)); };

    ColorResolver colors;
    // The theme goes into colors before styles and shared strings are read, since both of those
    // readers take colors.
    if (const std::string theme = partOf("theme"); !theme.empty())
        excel::readOptionalPart(theme, [&] { colors.setTheme(excel::readTheme(package, theme)); });
    StylesInfo stylesInfo;
    if (const std::string styles = partOf("styles"); !styles.empty())
        excel::readOptionalPart(styles, [&] { stylesInfo = readStyles(package, styles, book->styles, colors); });
    // Stays 0 when the package has no shared strings part.
    uint32_t sharedStrings = 0;
    if (const std::string sst = partOf("sharedStrings"); !sst.empty())
        excel::readOptionalPart(sst, [&] { sharedStrings = readSharedStrings(package, sst, *book, colors); });
    std::vector<bool> dynamicArrays;
    if (const std::string metadata = partOf("sheetMetadata"); !metadata.empty())
        excel::readOptionalPart(metadata, [&] { dynamicArrays = readDynamicArrayMetadata(package, metadata); });
    std::unordered_map<std::string, std::string> persons;
    if (const std::string personPart = partOf("person"); !personPart.empty())
        excel::readOptionalPart(personPart, [&] { persons = readPersons(package, personPart); });

    // These maps sit outside the context and are reached by pointer, so the date styles made while
    // reading one sheet are still there for every later sheet.
    std::unordered_map<uint32_t, uint32_t> dateStyles, dateTimeStyles;
    SheetContext context(excel::bookContext(*book, sharedStrings, stylesInfo, colors));
    context.dynamicArrayMetadata = &dynamicArrays;
    context.dateStyles = &dateStyles;
    context.dateTimeStyles = &dateTimeStyles;
    context.persons = &persons;
    // drawings refers to package and book; it has to live until listSheets returns.
    excel::DrawingSources drawings{package, *book, colors.theme(), {}};
    context.drawings = &drawings;

    // Sheets in workbook order; sheetIndex maps the workbook's list (all kinds) to ours.
    const auto readPage = [&](const std::string& part, Sheet& sheet) {
        readChartSheetPage(package, part, sheet, book->notes);
    };
    const std::vector<int32_t> sheetIndex = excel::listSheets(
        info.sheets, rels, drawings,
        [&](size_t i, uint32_t index, const std::string& part) {
            // The one context is reused for every sheet, so its sheet index is set anew before
            // each read.
            context.sheetIndex = index;
            // A worksheet that cannot be read leaves its sheet empty with a note, and the rest of
            // the workbook is still read.
            salvage::tolerate([&] { readWorksheet(package, part, context); },
                              "its part " + part + " could not be read: the sheet is empty",
                              "sheet \"" + info.sheets[i].name + "\"");
        },
        readPage);

    // A negative result means there is no worksheet to select, and activeSheet keeps its default.
    if (const int32_t active = excel::activeWorksheet(info.activeTab, sheetIndex); active >= 0)
        book->activeSheet = active;

    for (RawDefinedName& raw : info.names) {
        // -1 marks a workbook-wide name. Example: with sheetIndex [0, -1, 1], localSheetId 2
        // becomes sheet 1, while localSheetId 1 or 5 drops the name.
        if (raw.localSheetId >= 0) {
            if (static_cast<uint64_t>(raw.localSheetId) >= sheetIndex.size() || sheetIndex[static_cast<size_t>(raw.localSheetId)] < 0)
                continue; // scoped to a chart or dialog sheet, which the copy does not carry
            raw.name.sheet = sheetIndex[static_cast<size_t>(raw.localSheetId)];
        }
        book->names.push_back(std::move(raw.name));
    }

    // One ExternalBook is pushed for each id, even when its relationship is missing or external,
    // so externalBooks stays in the same order and count as the workbook's list.
    for (const std::string& id : info.externalReferenceIds) {
        ExternalBook external;
        const Relationship* r = rels.byId(id);
        if (r && !r->external && !r->part.empty())
            excel::readOptionalPart(r->part, [&] { readExternalLink(package, r->part, external); });
        book->externalBooks.push_back(std::move(external));
    }
    return book;
}

} // namespace cw::xlsx
