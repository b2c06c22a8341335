/*
 * Builds a Workbook from a binary workbook package, starting with the workbook part's records
 * (sheet list, settings, names, links), then the optional theme, styles, shared strings and
 * persons parts. After the sheets are listed, everything formulas can refer to (sheet names,
 * linked workbooks, defined names, tables) is gathered into one FormulaLinks, and the
 * FormulaDecoder is built from it before any worksheet is read. Each worksheet part is then read,
 * followed by its drawing, comments, threaded comments and note visibility. Sheet rules are
 * checked, the active tab is mapped, and defined names are decoded last, since they need both the
 * decoder and the sheet index.
 */
#include "convert/read/xlsb/XlsbReader.h"

#include "convert/read/base/ReadError.h"
#include "convert/read/base/Salvage.h"
#include "convert/read/excel/DrawingPart.h"
#include "convert/read/excel/PackageParts.h"
#include "convert/read/excel/SheetList.h"
#include "convert/read/excel/SheetRuleNames.h"
#include "convert/read/excel/SheetShape.h"
#include "convert/read/package/OpcPackage.h"
#include "convert/read/xlsb/XlsbParts.h"

#include <algorithm>
#include <unordered_map>

namespace cw::xlsb {

using excel::internalPart;

namespace {

// Runs a part reader over a part's record stream.
template <typename Read>
auto readPart(OpcPackage& package, const std::string& part, Read read)
{
    // The RecordStream carries the part's path so that damage reports can name the part. The
    // reader also gets the raw stream so that it can ask for the part's sizes. The stream stays
    // open until the reader returns its result by value.
    auto stream = package.zip().open(part);
    PartSource source(*stream);
    RecordStream records(source, part);
    return read(records, *stream);
}

// The other workbooks formulas refer to, with the sheet names their link parts keep.
void readLinkedBooks(OpcPackage& package, const Relationships& rels, const WorkbookInfo& info, Workbook& book,
                     FormulaLinks& links)
{
    // Each supporting link adds one entry to links.books, in record order, whatever its kind; only
    // external ones also add an ExternalBook.
    for (const SupportingLink& link : info.links) {
        FormulaLinks::Book linked;
        linked.kind = link.kind;
        linked.names = link.names;
        if (link.kind == FormulaLinks::BookKind::External) {
            ExternalBook external;
            // An empty relId is not looked up at all; null is passed instead. With no part, the
            // book is still added, with no sheet names and no target.
            const std::string part = internalPart(link.relId.empty() ? nullptr : rels.byId(link.relId));
            if (!part.empty()) {
                readPart(package, part, [&](RecordStream& s, const PartStream&) {
                    readExternalLinkRecords(s, external);
                    return 0;
                });
                // The link part's own relationships give the linked workbook's location; the first
                // external one is taken.
                const Relationships linkRels = package.relationships(part);
                for (const Relationship& r : linkRels.all()) {
                    if (r.external) {
                        external.target = r.target;
                        break;
                    }
                }
            }
            linked.sheetNames = external.sheetNames;
            book.externalBooks.push_back(std::move(external));
            // The index is taken after the push, so it counts from 1: the first external book gets
            // 1, the second 2.
            linked.externalIndex = static_cast<uint32_t>(book.externalBooks.size());
        }
        links.books.push_back(std::move(linked));
    }
}

// The tables of every sheet, which structured references in formulas name.
void readTables(OpcPackage& package, const std::vector<std::string>& sheetParts, const std::vector<int32_t>& sheetIndex,
                Workbook& book, FormulaLinks& links)
{
    // Only listed worksheets have a part here; chart and other sheets were left empty by
    // listSheets.
    for (size_t i = 0; i < sheetParts.size(); ++i) {
        if (sheetParts[i].empty())
            continue;
        const Relationships sheetRels = package.relationships(sheetParts[i]);
        for (const Relationship* r : sheetRels.allOfKind("table")) {
            if (r->external || r->part.empty())
                continue;
            Table table;
            table.sheet = static_cast<uint32_t>(sheetIndex[i]);
            uint32_t id = 0;
            const bool found = readPart(package, r->part, [&](RecordStream& s, const PartStream&) {
                return readTableRecords(s, table, id);
            });
            // A table without a display name cannot be named by a structured reference, so it is
            // left out of both lists.
            if (!found || table.displayName.empty())
                continue;
            // links.tables and book.tables grow together, so their entries stay in the same order.
            FormulaLinks::Table linked;
            linked.id = id;
            linked.name = table.displayName;
            for (const TableColumn& column : table.columns)
                linked.columns.push_back(column.name);
            links.tables.push_back(std::move(linked));
            book.tables.push_back(std::move(table));
        }
    }
}

} // namespace

std::unique_ptr<Workbook> readXlsbPackage(OpcPackage& package, const std::string& workbookPart)
{
    auto book = std::make_unique<Workbook>();
    const WorkbookInfo info = readPart(package, workbookPart, [](RecordStream& s, const PartStream&) {
        return readWorkbookRecords(s);
    });
    excel::applyWorkbookSettings(info, *book);
    const Relationships rels = package.relationships(workbookPart);
    // Finds the first relationship of a kind as an internal part path; an empty string means there
    // is none.
    const auto partOf = [&](std::string_view kind) { return internalPart(rels.firstOfKind(kind)); };
    ColorResolver colors;
    // The theme is read before the styles because the styles reader resolves its colours through
    // this resolver.
    if (const std::string theme = partOf("theme"); !theme.empty())
        excel::readOptionalPart(theme, [&] { colors.setTheme(excel::readTheme(package, theme)); });
    StylesInfo stylesInfo;
    if (const std::string styles = partOf("styles"); !styles.empty())
        excel::readOptionalPart(styles, [&] {
            stylesInfo = readPart(package, styles, [&](RecordStream& s, const PartStream&) {
                return readStylesRecords(s, book->styles, colors);
            });
        });
    // Stays 0 when there is no shared strings part or it could not be read; the sheets' context is
    // given this count.
    uint32_t sharedStrings = 0;
    if (const std::string sst = partOf("sharedStrings"); !sst.empty())
        excel::readOptionalPart(sst, [&] {
            sharedStrings = readPart(package, sst, [&](RecordStream& s, const PartStream&) {
                return readSharedStringsRecords(s, *book);
            });
        });
    std::unordered_map<std::string, std::string> persons;
    if (const std::string personPart = partOf("person"); !personPart.empty())
        excel::readOptionalPart(personPart, [&] { persons = excel::readPersons(package, personPart); });

    excel::DrawingSources drawings{package, *book, colors.theme(), {}};
    // Which listed sheets are worksheets, and where their parts are.
    std::vector<std::string> sheetParts(info.sheets.size());
    // For chart sheets, only the page setup records are read; their notes go to the workbook's
    // notes.
    const auto readPage = [&](const std::string& part, Sheet& sheet) {
        readPart(package, part, [&](RecordStream& s, const PartStream&) {
            readChartSheetPageRecords(s, sheet, book->notes);
            return 0;
        });
    };
    // Maps each listed sheet to its position in book->sheets, negative when it is not carried. The
    // callback records the part of each sheet it reports.
    const std::vector<int32_t> sheetIndex = excel::listSheets(
        info.sheets, rels, drawings, [&](size_t i, uint32_t, const std::string& part) { sheetParts[i] = part; }, readPage);

    // What formulas refer to: the workbook's sheets, other workbooks, names and tables.
    FormulaLinks links;
    // Every listed sheet's name is included, chart sheets too, in list order.
    for (const SheetEntry& entry : info.sheets)
        links.sheetNames.push_back(entry.name);
    readLinkedBooks(package, rels, info, *book, links);
    links.ranges = info.ranges;
    for (const RawName& raw : info.names)
        links.names.push_back(raw.name.name);
    readTables(package, sheetParts, sheetIndex, *book, links);
    // The decoder is built only once links is complete, because every formula and name decoded
    // after this point looks up through it.
    FormulaDecoder decoder(links);

    // One context serves every sheet; the per-sheet fields are reset on each pass before the part
    // is read.
    SheetContext context(excel::bookContext(*book, sharedStrings, stylesInfo, colors));
    context.decoder = &decoder;
    for (size_t i = 0; i < sheetParts.size(); ++i) {
        if (sheetParts[i].empty())
            continue;
        const std::string& part = sheetParts[i];
        const Relationships sheetRels = package.relationships(part);
        context.sheetIndex = static_cast<uint32_t>(sheetIndex[i]);
        context.rels = &sheetRels;
        Sheet& sheet = book->sheets[context.sheetIndex];
        SheetExtras extras;
        salvage::tolerate(
            [&] {
                extras = readPart(package, part, [&](RecordStream& s, const PartStream& stream) {
                    // The sizes are set before the records are read so that the reader can use
                    // them to bound guesses.
                    context.partBytes = stream.declaredSize();
                    context.compressedBytes = stream.compressedSize();
                    return readWorksheetRecords(s, context);
                });
            },
            "its part " + part + " could not be read", "sheet \"" + sheet.name + "\"");
        // The drawing, comments and notes are still read when the worksheet part itself failed
        // inside tolerate.
        excel::readSheetDrawing(drawings, sheetRels, context.sheetIndex);
        if (const std::string comments = internalPart(sheetRels.firstOfKind("comments")); !comments.empty())
            excel::readOptionalPart(comments, [&] {
                readPart(package, comments, [&](RecordStream& s, const PartStream&) {
                    readCommentsRecords(s, sheet, book->styles);
                    return 0;
                });
            });
        if (const std::string threaded = internalPart(sheetRels.firstOfKind("threadedComment")); !threaded.empty())
            excel::readOptionalPart(threaded, [&] { excel::readThreadedComments(package, threaded, persons, sheet); });
        if (!sheet.comments.empty()) {
            // Note visibility comes from the drawing named by the sheet's legacy drawing record,
            // or else from the first vmlDrawing relationship.
            const Relationship* drawing = extras.legacyDrawingId.empty() ? nullptr : sheetRels.byId(extras.legacyDrawingId);
            if (!drawing)
                drawing = sheetRels.firstOfKind("vmlDrawing");
            if (const std::string vml = internalPart(drawing); !vml.empty())
                excel::readOptionalPart(vml, [&] { excel::readNoteVisibility(package, vml, sheet); });
            // Ordered by row, then column; comments on the same cell keep the order they were read
            // in.
            std::stable_sort(sheet.comments.begin(), sheet.comments.end(), [](const Comment& a, const Comment& b) {
                return a.row != b.row ? a.row < b.row : a.col < b.col;
            });
        }
    }

    // Runs over every sheet, including those whose part could not be read.
    for (Sheet& sheet : book->sheets)
        excel::checkSheetRules(*book, sheet);

    // activeTab indexes the full sheet list; a negative result leaves the workbook's active sheet
    // as it was.
    if (const int32_t active = excel::activeWorksheet(info.activeTab, sheetIndex); active >= 0)
        book->activeSheet = active;

    std::string formula;
    for (const RawName& raw : info.names) {
        // Skipped: macro functions, unnamed entries, and names that start with "_xlfn." (rfind at
        // position 0 tests the prefix).
        if (raw.function || raw.name.name.empty() || raw.name.name.rfind("_xlfn.", 0) == 0)
            continue;
        DefinedName name = raw.name;
        if (raw.localSheet >= 0) {
            // A local scope outside the list, or on a sheet not carried, drops the name.
            if (static_cast<uint64_t>(raw.localSheet) >= sheetIndex.size() || sheetIndex[static_cast<size_t>(raw.localSheet)] < 0)
                continue; // scoped to a chart or dialog sheet, which the copy does not carry
            name.sheet = sheetIndex[static_cast<size_t>(raw.localSheet)];
        }
        // A name may have no definition at all; it stays, empty.
        if (!raw.tokens.empty() && !decoder.decode(raw.tokens, raw.extra, 0, 0, formula))
            continue;
        // The buffer is reused across names. It is read only when there were tokens, decoded
        // relative to row 0, column 0.
        name.formula = raw.tokens.empty() ? std::string() : formula;
        book->names.push_back(std::move(name));
    }
    return book;
}

} // namespace cw::xlsb
