// Any bytes as one part of a binary workbook (.xlsb): the first byte chooses the part reader
// (workbook, styles, shared strings, worksheet with its formulas, comments, table, external link),
// the rest is the part's record stream. Read or ReadError, nothing else.
#include "convert/read/WorkbookReader.h"
#include "convert/read/xlsb/XlsbParts.h"
#include "tests/fuzz/ReadOrRefuse.h"

#include <cstddef>
#include <cstdint>

using namespace cw;

namespace {

// Links for formulas to refer to: three sheets, another workbook, names and a table.
xlsb::FormulaLinks links()
{
    xlsb::FormulaLinks l;
    l.sheetNames = {"Sheet1", "Other Sheet", "Chart"};
    xlsb::FormulaLinks::Book self;
    self.kind = xlsb::FormulaLinks::BookKind::Self;
    xlsb::FormulaLinks::Book external;
    external.kind = xlsb::FormulaLinks::BookKind::External;
    external.externalIndex = 1;
    external.sheetNames = {"Prices"};
    external.names = {"Rate"};
    l.books = {self, external};
    l.ranges = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, -1, -1}, {7, 0, 0}, {0, 5, 9}};
    l.names = {"Total", "_xlfn.IFS"};
    l.tables = {{1, "Sales", {"Region", "Amount"}}};
    return l;
}

void readPart(uint8_t which, std::span<const uint8_t> bytes)
{
    xlsb::SpanSource source(bytes);
    xlsb::RecordStream stream(source, "xl/fuzz.bin");
    Workbook book;
    ColorResolver colors;
    switch (which % 7) {
    case 0: {
        const xlsb::WorkbookInfo info = xlsb::readWorkbookRecords(stream);
        xlsb::FormulaLinks l;
        for (const auto& sheet : info.sheets)
            l.sheetNames.push_back(sheet.name);
        for (const auto& link : info.links)
            l.books.push_back({link.kind, 1, {}, link.names});
        l.ranges = info.ranges;
        for (const auto& name : info.names)
            l.names.push_back(name.name.name);
        xlsb::FormulaDecoder decoder(l);
        std::string text;
        for (const auto& name : info.names)
            decoder.decode(name.tokens, name.extra, 0, 0, text);
        break;
    }
    case 1:
        xlsb::readStylesRecords(stream, book.styles, colors);
        break;
    case 2:
        book.styles.fonts.resize(4); // formatting runs name fonts that exist
        xlsb::readSharedStringsRecords(stream, book);
        break;
    case 3: {
        book.strings.add("shared");
        book.sheets.emplace_back().name = "Sheet1";
        const xlsb::FormulaLinks l = links();
        xlsb::FormulaDecoder decoder(l);
        excel::BookContext around;
        around.book = &book;
        around.sharedStringCount = 1;
        around.colors = &colors;
        xlsb::SheetContext context(around);
        context.decoder = &decoder;
        context.partBytes = bytes.size();
        xlsb::readWorksheetRecords(stream, context);
        break;
    }
    case 4: {
        Sheet sheet;
        book.styles.fonts.resize(4); // formatting runs name fonts that exist
        xlsb::readCommentsRecords(stream, sheet, book.styles);
        break;
    }
    case 5: {
        Table table;
        uint32_t id = 0;
        xlsb::readTableRecords(stream, table, id);
        break;
    }
    default: {
        ExternalBook external;
        xlsb::readExternalLinkRecords(stream, external);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    return readOrRefuse([&] { readPart(data[0], std::span<const uint8_t>(data + 1, size - 1)); });
}
