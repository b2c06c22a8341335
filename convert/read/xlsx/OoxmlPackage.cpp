// Reading a zipped SpreadsheetML workbook (.xlsx, .xlsm, .xltx, .xltm) into the copy model.
#include "convert/read/WorkbookReader.h"
#include "convert/read/package/OpcPackage.h"
#include "convert/read/xlsb/XlsbReader.h"
#include "convert/read/xlsx/ColumnWidths.h"
#include "convert/read/xlsx/XlsxParts.h"

namespace cw {

namespace {

bool contains(std::string_view text, std::string_view what)
{
    return text.find(what) != std::string_view::npos;
}

bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    return ZipPackage::partKey(text.substr(text.size() - suffix.size())) == suffix;
}

// The workbook part: the package's office-document relationship names it; packages written
// without relationships are tried at the usual place.
std::string findWorkbookPart(OpcPackage& package)
{
    const Relationships rels = package.relationships("");
    for (const Relationship* r : rels.allOfKind("officeDocument")) {
        if (!r->external && !r->part.empty())
            return r->part;
    }
    for (const char* fallback : {"xl/workbook.xml", "xl/workbook.bin"}) {
        if (const std::string part = package.findPart(fallback); !part.empty())
            return part;
    }
    if (!rels.empty())
        throw ReadError("the file is a zip package without a workbook: its main document is missing");
    throw ReadError("the file is a zip package without a workbook");
}

// The one place that recognises the binary workbook format.
bool isBinaryWorkbook(OpcPackage& package, const std::string& part)
{
    return contains(package.contentType(part), "sheet.binary") || endsWithNoCase(part, ".bin");
}

void checkIsSpreadsheet(OpcPackage& package, const std::string& part)
{
    const std::string type = package.contentType(part);
    if (type.empty() || contains(type, "spreadsheetml") || contains(type, "ms-excel"))
        return;
    if (contains(type, "wordprocessingml"))
        throw ReadError("the file is a Word document, not an Excel workbook");
    if (contains(type, "presentationml"))
        throw ReadError("the file is a PowerPoint presentation, not an Excel workbook");
    throw ReadError("the file is a zip package of another kind (" + type + "), not an Excel workbook");
}

bool isWorksheetKind(std::string_view kind)
{
    // Excel 4 macro sheets are worksheets to Excel (their cells hold macro formulas); chart and
    // dialog sheets are not.
    return kind == "worksheet" || kind == "xlMacrosheet" || kind == "xlIntlMacrosheet";
}

} // namespace

std::unique_ptr<Workbook> readOoxmlPackage(std::span<const unsigned char> bytes)
{
    OpcPackage package(bytes);
    const std::string workbookPart = findWorkbookPart(package);
    if (isBinaryWorkbook(package, workbookPart))
        return readXlsbPackage(package, workbookPart);
    checkIsSpreadsheet(package, workbookPart);

    auto book = std::make_unique<Workbook>();
    xlsx::WorkbookInfo info = xlsx::readWorkbookPart(package, workbookPart);
    book->date1904 = info.date1904;
    const Relationships rels = package.relationships(workbookPart);
    const auto partOf = [&](std::string_view kind) {
        const Relationship* r = rels.firstOfKind(kind);
        return r && !r->external ? r->part : std::string();
    };

    ColorResolver colors;
    if (const std::string theme = partOf("theme"); !theme.empty())
        colors.setTheme(xlsx::readTheme(package, theme));
    xlsx::StylesInfo stylesInfo;
    if (const std::string styles = partOf("styles"); !styles.empty())
        stylesInfo = xlsx::readStyles(package, styles, book->styles, colors);
    uint32_t sharedStrings = 0;
    if (const std::string sst = partOf("sharedStrings"); !sst.empty())
        sharedStrings = xlsx::readSharedStrings(package, sst, book->strings);
    std::vector<bool> dynamicArrays;
    if (const std::string metadata = partOf("sheetMetadata"); !metadata.empty())
        dynamicArrays = xlsx::readDynamicArrayMetadata(package, metadata);
    std::unordered_map<std::string, std::string> persons;
    if (const std::string personPart = partOf("person"); !personPart.empty())
        persons = xlsx::readPersons(package, personPart);

    std::unordered_map<uint32_t, uint32_t> dateStyles, dateTimeStyles;
    xlsx::SheetContext context;
    context.book = book.get();
    context.sharedStringCount = sharedStrings;
    context.digitWidth = maximumDigitWidth(stylesInfo.defaultFontName, stylesInfo.defaultFontSize);
    context.colors = &colors;
    context.dynamicArrayMetadata = &dynamicArrays;
    context.dateStyles = &dateStyles;
    context.dateTimeStyles = &dateTimeStyles;
    context.persons = &persons;

    // Sheets in workbook order; sheetIndex maps the workbook's list (all kinds) to ours.
    std::vector<int32_t> sheetIndex(info.sheets.size(), -1);
    for (size_t i = 0; i < info.sheets.size(); ++i) {
        const xlsx::SheetEntry& entry = info.sheets[i];
        const Relationship* r = entry.relId.empty() ? nullptr : rels.byId(entry.relId);
        if (r && !isWorksheetKind(relationshipKind(r->type)))
            continue;
        Sheet sheet;
        sheet.name = entry.name;
        sheet.visibility = entry.visibility;
        sheetIndex[i] = static_cast<int32_t>(book->sheets.size());
        book->sheets.push_back(std::move(sheet));
        // A sheet whose part is missing stays empty, as Excel shows it.
        if (!r || r->external || r->part.empty())
            continue;
        context.sheetIndex = static_cast<uint32_t>(book->sheets.size() - 1);
        xlsx::readWorksheet(package, r->part, context);
    }

    // The active tab counts sheets of every kind; a chart sheet hands over to the next worksheet.
    for (size_t i = info.activeTab; i < sheetIndex.size(); ++i) {
        if (sheetIndex[i] >= 0) {
            book->activeSheet = sheetIndex[i];
            break;
        }
    }

    for (xlsx::RawDefinedName& raw : info.names) {
        if (raw.localSheetId >= 0) {
            if (static_cast<uint64_t>(raw.localSheetId) >= sheetIndex.size() || sheetIndex[static_cast<size_t>(raw.localSheetId)] < 0)
                continue; // scoped to a chart or dialog sheet, which the copy does not carry
            raw.name.sheet = sheetIndex[static_cast<size_t>(raw.localSheetId)];
        }
        book->names.push_back(std::move(raw.name));
    }

    for (const std::string& id : info.externalReferenceIds) {
        ExternalBook external;
        const Relationship* r = rels.byId(id);
        if (r && !r->external && !r->part.empty())
            xlsx::readExternalLink(package, r->part, external);
        book->externalBooks.push_back(std::move(external));
    }
    return book;
}

} // namespace cw
