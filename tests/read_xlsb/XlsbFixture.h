// Small binary workbooks (.xlsb) built in memory for the reader's tests: records written field by
// field, and a package around them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace cw::test::xlsb {

// Little-endian fields, as bytes in a string.
std::string u8(uint8_t v);
std::string u16(uint16_t v);
std::string u32(uint32_t v);
std::string f64(double v);
// A UTF-8 text as 16-bit characters counted by 32 bits (or by 16 bits for formula strings).
std::string wide(std::string_view utf8);
std::string shortWide(std::string_view utf8);
// The 8 bytes that start every cell record: column, style.
std::string cell(uint32_t col, uint32_t style = 0);
// A range of rows and columns (first row, last row, first column, last column).
std::string range(uint32_t firstRow, uint32_t lastRow, uint32_t firstCol, uint32_t lastCol);
// A formula's tokens and the data after them, with their sizes.
std::string formula(const std::string& tokens, const std::string& extra = {});

// One record: its type and size (7 bits a byte) and its data.
std::string record(uint16_t type, const std::string& data = {});

// A row header record for row (0-based).
std::string rowHeader(uint32_t row, uint16_t twips = 300, uint8_t flags = 0, uint32_t style = 0);

struct XlsbParts {
    // Each worksheet's records between the beginning and the end of its cells; named Sheet1, ...
    std::vector<std::string> sheets;
    // Records that follow the cells in every sheet (merges, hyperlinks).
    std::map<size_t, std::string> sheetTail;
    // Records that precede the cells of a sheet (column widths, views).
    std::map<size_t, std::string> sheetHead;
    std::string workbookExtra;               // records after the sheet list (names, links)
    std::vector<std::string> sharedStrings;  // none: no shared strings part
    std::string styles;                      // a whole styles part, or "" for none
    std::map<std::string, std::string> parts; // more parts, or replacements, by name
    std::vector<unsigned char> build() const;
};

// A zip of the given parts (the reader tests' own).
std::vector<unsigned char> zip(const std::map<std::string, std::string>& parts);

} // namespace cw::test::xlsb
