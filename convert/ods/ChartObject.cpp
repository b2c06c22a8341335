#include "convert/ods/ChartObject.h"

namespace cw {

std::vector<PackageEntry> chartObjectEntries(const Chart&, const Workbook&, const std::string&)
{
    return {};
}

} // namespace cw
