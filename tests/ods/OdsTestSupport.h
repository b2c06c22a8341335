// Helpers for the .ods writer's tests: building small workbooks and reading the written package.
#pragma once

#include "convert/model/Workbook.h"
#include "convert/ods/OdsWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace cw::test {

// A one-sheet workbook built cell by cell.
class BookBuilder {
public:
    BookBuilder();
    std::shared_ptr<Workbook> book;
    Sheet& sheet() { return book->sheets.front(); }

    // A cell style with the given number format (and an optional font), returned by index.
    uint32_t style(const std::string& numberFormat, const Font* font = nullptr);
    Cell& number(uint32_t row, uint32_t col, double value, uint32_t style = 0);
    Cell& text(uint32_t row, uint32_t col, const std::string& value, uint32_t style = 0);
    Cell& boolean(uint32_t row, uint32_t col, bool value);
    Cell& error(uint32_t row, uint32_t col, ErrorCode code);
    // Adds a formula to the cell just added.
    void formula(const std::string& text, FormulaKind kind = FormulaKind::Normal, uint32_t rows = 1, uint32_t cols = 1);

    OdsDocument document(const std::string& name = "Sheet1") const;

private:
    // Appends a cell of the given type with no value yet.
    Cell& add(uint32_t row, uint32_t col, CellType type, uint32_t style = 0);
};

struct ZipEntryInfo {
    std::string name;
    uint64_t size = 0;
    uint64_t compressedSize = 0;
    uint16_t method = 0;
};
std::vector<ZipEntryInfo> zipEntries(const std::string& path);
std::string zipEntry(const std::string& path, const std::string& name);
std::string readFile(const std::string& path);
// The body of the first table:table, from its first row to its end.
std::string firstTableRows(const std::string& contentXml);
// True when the text parses as XML.
bool wellFormed(const std::string& xml, std::string* error = nullptr);

} // namespace cw::test
