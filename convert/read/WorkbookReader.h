// Reading a workbook file into the copy model. The format is chosen by the file's first bytes, not
// by its extension: a zip package is an OOXML workbook (.xlsx/.xlsm/.xltx/.xltm, or .xlsb), a
// compound file is a legacy .xls (or an encrypted OOXML package).
#pragma once

#include "convert/model/Workbook.h"
#include "convert/read/base/ReadError.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace cw {

// Reads the whole workbook. Throws ReadError.
std::shared_ptr<Workbook> readWorkbook(const std::string& path);

// Reads a workbook held in memory (the fuzz targets and tests use this). Throws ReadError.
std::shared_ptr<Workbook> readWorkbookFromMemory(std::span<const unsigned char> bytes);

// The two containers behind readWorkbook; each takes the whole file and chooses the format inside.
std::unique_ptr<Workbook> readOoxmlPackage(std::span<const unsigned char> bytes);     // zip: .xlsx family and .xlsb
std::unique_ptr<Workbook> readCompoundDocument(std::span<const unsigned char> bytes); // OLE2: .xls, encrypted packages

} // namespace cw
