/*
 * Maps DrawingML preset geometry names to OpenDocument draw:type values and picture file
 * extensions to media types. Both lookups walk small constant tables of name pairs in order and
 * return the first exact match. Each falls back to a fixed default, so callers always get a usable
 * value and never have to handle a missing entry. isLinePreset is separate from the table: it
 * picks out presets that are drawn as lines or connectors rather than as filled shapes.
 */
#include "convert/ods/ShapeTypes.h"

#include <array>
#include <utility>

namespace cw {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Presets a workbook commonly holds: basic shapes, block arrows, flowchart shapes, callouts, stars.
constexpr std::array<Pair, 83> kShapeTypes = {{
    {"rect", "rectangle"},
    {"roundRect", "round-rectangle"},
    {"ellipse", "ellipse"},
    {"triangle", "isosceles-triangle"},
    {"rtTriangle", "right-triangle"},
    {"diamond", "diamond"},
    {"parallelogram", "parallelogram"},
    {"trapezoid", "trapezoid"},
    {"pentagon", "pentagon"},
    {"hexagon", "hexagon"},
    {"octagon", "octagon"},
    {"plus", "cross"},
    {"can", "can"},
    {"cube", "cube"},
    {"donut", "ring"},
    {"smileyFace", "smiley"},
    {"heart", "heart"},
    {"sun", "sun"},
    {"moon", "moon"},
    {"frame", "frame"},
    {"bevel", "quad-bevel"},
    {"leftBracket", "left-bracket"},
    {"rightBracket", "right-bracket"},
    {"leftBrace", "left-brace"},
    {"rightBrace", "right-brace"},
    {"foldedCorner", "paper"},
    {"lightningBolt", "lightning"},
    {"noSmoking", "forbidden"},
    {"blockArc", "block-arc"},
    {"cloud", "cloud"},
    {"flowChartProcess", "flowchart-process"},
    {"flowChartAlternateProcess", "flowchart-alternate-process"},
    {"flowChartDecision", "flowchart-decision"},
    {"flowChartInputOutput", "flowchart-data"},
    {"flowChartPredefinedProcess", "flowchart-predefined-process"},
    {"flowChartInternalStorage", "flowchart-internal-storage"},
    {"flowChartDocument", "flowchart-document"},
    {"flowChartMultidocument", "flowchart-multidocument"},
    {"flowChartTerminator", "flowchart-terminator"},
    {"flowChartPreparation", "flowchart-preparation"},
    {"flowChartManualInput", "flowchart-manual-input"},
    {"flowChartManualOperation", "flowchart-manual-operation"},
    {"flowChartConnector", "flowchart-connector"},
    {"flowChartOffpageConnector", "flowchart-off-page-connector"},
    {"flowChartPunchedCard", "flowchart-card"},
    {"flowChartPunchedTape", "flowchart-punched-tape"},
    {"flowChartSummingJunction", "flowchart-summing-junction"},
    {"flowChartOr", "flowchart-or"},
    {"flowChartCollate", "flowchart-collate"},
    {"flowChartSort", "flowchart-sort"},
    {"flowChartExtract", "flowchart-extract"},
    {"flowChartMerge", "flowchart-merge"},
    {"flowChartOnlineStorage", "flowchart-stored-data"},
    {"flowChartDelay", "flowchart-delay"},
    {"flowChartMagneticTape", "flowchart-sequential-access"},
    {"flowChartMagneticDisk", "flowchart-magnetic-disk"},
    {"flowChartMagneticDrum", "flowchart-direct-access-storage"},
    {"flowChartDisplay", "flowchart-display"},
    {"rightArrow", "right-arrow"},
    {"leftArrow", "left-arrow"},
    {"upArrow", "up-arrow"},
    {"downArrow", "down-arrow"},
    {"leftRightArrow", "left-right-arrow"},
    {"upDownArrow", "up-down-arrow"},
    {"quadArrow", "quad-arrow"},
    {"notchedRightArrow", "notched-right-arrow"},
    {"stripedRightArrow", "striped-right-arrow"},
    {"homePlate", "pentagon-right"},
    {"chevron", "chevron"},
    {"rightArrowCallout", "right-arrow-callout"},
    {"leftArrowCallout", "left-arrow-callout"},
    {"upArrowCallout", "up-arrow-callout"},
    {"downArrowCallout", "down-arrow-callout"},
    {"circularArrow", "circular-arrow"},
    {"wedgeRectCallout", "rectangular-callout"},
    {"wedgeRoundRectCallout", "round-rectangular-callout"},
    {"wedgeEllipseCallout", "round-callout"},
    {"cloudCallout", "cloud-callout"},
    {"borderCallout1", "line-callout-1"},
    {"star4", "star4"},
    {"star5", "star5"},
    {"star8", "star8"},
    {"star24", "star24"},
}};

} // namespace

std::string_view customShapeType(std::string_view preset)
{
    // A linear scan is enough for a table of this size. The comparison is exact and
    // case-sensitive, so "RoundRect" finds nothing.
    for (const Pair& p : kShapeTypes) {
        if (p.first == preset)
            return p.second;
    }
    // Presets outside the table, including any that are not spelled exactly as listed, become a
    // plain rectangle rather than failing.
    return "rectangle";
}

bool isLinePreset(std::string_view preset)
{
    // Prefix tests catch every numbered variant, so "bentConnector3" and "curvedConnector5" both
    // count, whereas "straightConnector1" must match in full.
    return preset == "line" || preset == "straightConnector1" || preset.starts_with("bentConnector")
           || preset.starts_with("curvedConnector");
}

std::string_view pictureMediaType(std::string_view extension)
{
    // Extensions are compared exactly as given, so a caller has to pass the lowercase form without
    // the dot: "PNG" or ".png" would fall through to the default.
    static constexpr std::array<Pair, 10> kTypes = {{
        {"png", "image/png"},   {"jpeg", "image/jpeg"}, {"gif", "image/gif"},   {"bmp", "image/bmp"},
        {"tiff", "image/tiff"}, {"emf", "image/x-emf"}, {"wmf", "image/x-wmf"}, {"svg", "image/svg+xml"},
        {"emz", "image/x-emz"}, {"wdp", "image/vnd.ms-photo"},
    }};
    for (const Pair& p : kTypes) {
        if (p.first == extension)
            return p.second;
    }
    // Unknown extensions get the generic binary media type, so the package entry still has one.
    return "application/octet-stream";
}

} // namespace cw
