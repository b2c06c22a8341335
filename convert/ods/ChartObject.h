// A chart written as an object embedded in the .ods package ("Object N/"), in the chart
// document format LibreOffice reads.
#pragma once

#include "convert/model/Chart.h"
#include "convert/model/Workbook.h"

#include <string>
#include <string_view>
#include <vector>

namespace cw {

// A file of the package besides the document's own parts, with its manifest entry.
struct PackageEntry {
    std::string path;      // "Object 1/content.xml", "Pictures/1.png", or a folder ("Object 1/")
    std::string mediaType; // the manifest's media type; for a folder of an embedded chart
                           // "application/vnd.oasis.opendocument.chart"
    std::string bytes;     // empty for a folder
};

// The entries of one embedded chart under folder (e.g. "Object 1"), the folder's own entry first.
// Series ranges name the sheets of book as the .ods calls them. The size (points) is the frame's
// that shows the chart: the places the workbook fixed for its parts need it (0: unknown).
std::vector<PackageEntry> chartObjectEntries(const Chart& chart, const Workbook& book, const std::string& folder,
                                             double widthPt = 0, double heightPt = 0);

} // namespace cw
