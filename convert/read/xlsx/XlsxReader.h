// Reading a zipped SpreadsheetML workbook (.xlsx, .xlsm, .xltx, .xltm) into the copy model.
#pragma once

#include "convert/model/Workbook.h"

#include <memory>
#include <string>

namespace cw {
class OpcPackage;
}

namespace cw::xlsx {

// Reads the workbook whose workbook part (xl/workbook.xml) the package names. Throws ReadError.
std::unique_ptr<Workbook> readXlsxPackage(OpcPackage& package, const std::string& workbookPart);

} // namespace cw::xlsx
