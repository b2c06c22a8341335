// The workbook's function names and the names LibreOffice reads for them in OpenFormula.
#pragma once

#include <span>
#include <string_view>

namespace cw {

struct FunctionName {
    std::string_view workbook;     // upper case, without the "_xlfn." and "_xlws." prefixes
    std::string_view openFormula;  // as LibreOffice writes it in .ods files
};

// The OpenFormula name for a workbook function name given in upper case without its prefixes
// ("STDEV.S" gives "COM.MICROSOFT.STDEV.S", "SUM" gives "SUM"); empty when LibreOffice has no
// such function.
std::string_view openFormulaFunctionName(std::string_view upperName);

// Every function that translates, sorted by workbook name.
std::span<const FunctionName> functionNames();

} // namespace cw
