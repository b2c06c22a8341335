// Reading a binary workbook (.xlsb): the same zip package and relationships as the OOXML formats,
// with the workbook, styles, shared strings, sheets and comments stored as record streams.
#pragma once

#include "convert/model/Workbook.h"

#include <memory>
#include <string>

namespace cw {
class OpcPackage;
}

namespace cw::xlsb {

// Reads the workbook whose workbook part (xl/workbook.bin) the package names. Throws ReadError.
std::unique_ptr<Workbook> readXlsbPackage(OpcPackage& package, const std::string& workbookPart);

} // namespace cw::xlsb
