// A chart part read into a small element tree: chart parts are small and their meaning depends on
// context (a c:spPr belongs to whatever holds it), which a tree makes plain. Only the DrawingML
// chart and main namespaces are kept; extension lists and other namespaces are left out.
#pragma once

#include "convert/read/package/XmlStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cw {
class PartStream;
}

namespace cw::excel {

struct ChartNode {
    xml::Ns ns = xml::Ns::None;
    std::string local;
    std::vector<std::pair<std::string, std::string>> attributes; // attributes without namespace
    std::string text;                                              // leaf texts (c:v, c:f, a:t...)
    std::vector<ChartNode> children;

    // The first child of the chart namespace (c:) or of DrawingML main (a:) with that name.
    const ChartNode* child(std::string_view name) const;
    const ChartNode* drawingChild(std::string_view name) const;
    std::string_view attr(std::string_view name) const;
    // The val attribute of the named c: child, or "" when there is none.
    std::string_view childVal(std::string_view name) const;
    bool is(xml::Ns n, std::string_view l) const { return ns == n && local == l; }
};

struct ChartTreeLimits {
    uint32_t pointsPerCache = 100000; // c:pt elements kept per cache
    uint64_t elements = 2000000;      // elements kept in all
};

struct ChartTree {
    ChartNode root;
    bool pointsClamped = false; // a cache held more points than the limit
};

// Reads a part; throws ReadError when it is not well-formed, or holds more elements than the limit.
ChartTree readChartTree(PartStream& stream, const ChartTreeLimits& limits = {});
ChartTree readChartTreeText(std::string_view text, const std::string& partName, const ChartTreeLimits& limits = {});

} // namespace cw::excel
