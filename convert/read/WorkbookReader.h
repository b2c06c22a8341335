// Reading a workbook file into the copy model. The format is chosen by the file's first bytes, not
// by its extension: a zip package is an OOXML workbook (.xlsx/.xlsm/.xltx/.xltm, or .xlsb), a
// compound file is a legacy .xls (or an encrypted OOXML package).
#pragma once

#include "convert/model/Workbook.h"

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace cw {

// A workbook that cannot be read. The message says what is wrong in words a user understands
// ("the file is password-protected", "the file is damaged: ..."); it does not repeat the path,
// which the caller adds.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most cells (values, formulas and styled blanks, over all sheets) kept of one workbook: far
// above any real workbook, and about 800 MB in the copy model. A file that packs more (a few
// megabytes of XML can describe millions of styled blanks) is refused instead of exhausting memory.
inline constexpr size_t kMaxWorkbookCells = size_t(32) << 20;

// Makes room for more cells in `sheet`, which is full; throws ReadError when the workbook already
// holds kMaxWorkbookCells.
void ensureCellRoom(const Workbook& workbook, Sheet& sheet);

// Readers call this before appending a cell to `sheet`; the count is only taken when the sheet's
// storage is full, so before every allocation and at almost no cost per cell.
inline void beforeAddingCell(const Workbook& workbook, Sheet& sheet)
{
    if (sheet.cells.size() == sheet.cells.capacity())
        ensureCellRoom(workbook, sheet);
}

// Reads the whole workbook. Throws ReadError.
std::shared_ptr<Workbook> readWorkbook(const std::string& path);

// Reads a workbook held in memory (the fuzz targets and tests use this). Throws ReadError.
std::shared_ptr<Workbook> readWorkbookFromMemory(std::span<const unsigned char> bytes);

// The format readers behind readWorkbook; each takes the whole file.
std::unique_ptr<Workbook> readOoxmlPackage(std::span<const unsigned char> bytes);     // zip: .xlsx family and .xlsb
std::unique_ptr<Workbook> readCompoundDocument(std::span<const unsigned char> bytes); // OLE2: .xls, encrypted packages

} // namespace cw
