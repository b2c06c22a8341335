// Number format codes in the workbook's syntax turned into OpenDocument data styles
// (number:number-style, percentage, currency, date, time and text styles), section by section:
// up to four sections with colours and conditions become one style with style:map entries, as
// LibreOffice writes them. Constructs without an OpenDocument equivalent degrade to the nearest
// one; a code that cannot be read at all becomes the general format.
#pragma once

#include "convert/model/NumberFormat.h"
#include "convert/ods/XmlWriter.h"

#include <string>
#include <string_view>

namespace cw {

struct DataStyleInfo {
    bool written = false;    // false: the general format, which needs no data style
    NumberFormatKind kind = NumberFormatKind::General;
    std::string currencyCode; // ISO 4217 code of a currency format's symbol, when known
};

// Writes the data style for code under name (section styles get name + "P0", "P1", ...).
DataStyleInfo writeDataStyle(XmlWriter& xml, std::string_view code, std::string_view name);

// The same as text, for tests and small callers.
std::string dataStyleXml(std::string_view code, std::string_view name);

} // namespace cw
