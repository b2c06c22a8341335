// Small workbooks built in memory for the reader's tests.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cw::test {

// A zip holding the given (name, content) entries in order, deflated unless stored is set.
std::vector<unsigned char> makeZip(const std::vector<std::pair<std::string, std::string>>& entries, bool stored = false);

// A minimal .xlsx: parts are added by name; what is not given gets a default (content types,
// package and workbook relationships, a workbook with one sheet "Sheet1" per worksheet part).
struct XlsxParts {
    std::map<std::string, std::string> parts;
    // Each worksheet's XML body (the content of <sheetData>, or a whole <worksheet> when it starts
    // with "<worksheet" or "<?xml"), in order; named Sheet1, Sheet2, ...
    std::vector<std::string> sheets;
    std::string workbookExtra;   // inserted into <workbook> after <sheets>
    std::string sharedStrings;   // the <si> elements, or "" for no shared strings part
    std::string styles;          // a whole styles part, or "" for none
    std::vector<unsigned char> build() const;
};

// A worksheet XML with the given sheetData content.
std::string worksheetXml(const std::string& sheetData, const std::string& before = "", const std::string& after = "");

} // namespace cw::test
