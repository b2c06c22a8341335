// The drawing layer of the document: pictures, shapes, groups and chart frames over each sheet,
// anchored to cells as LibreOffice anchors them (an object that moves with the cells sits in the
// cell under its top left corner; one that does not, in the sheet's table:shapes), their
// automatic styles, and the pictures and embedded charts the package carries.
#pragma once

#include "convert/ods/ChartObject.h"
#include "convert/ods/DrawingLayout.h"
#include "convert/ods/OdsWriter.h"
#include "convert/ods/XmlWriter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cw {

// The objects anchored in one cell: a range of the sheet's placed objects.
struct CellAnchors {
    uint32_t row = 0, col = 0;
    uint32_t first = 0, count = 0;
};

class OdsDrawings {
public:
    // Plans every sheet's objects: where each goes, its styles, its picture or chart entries.
    void prepare(const OdsDocument& document);
    bool empty() const { return m_styles.empty(); }

    // The automatic styles the objects use (graphic, paragraph and text families).
    void writeStyles(XmlWriter& xml) const;
    // The definitions the styles refer to by name (line dashes and ends), inside office:styles.
    void writeCommonStyles(XmlWriter& xml) const;
    // The objects that stay where they are on the sheet (table:shapes), if any.
    void writeShapes(XmlWriter& xml, size_t sheet) const;
    // The cells holding objects, in row-major order.
    const std::vector<CellAnchors>& anchors(size_t sheet) const;
    // The objects of one cell, inside its table:table-cell element.
    void writeAnchored(XmlWriter& xml, size_t sheet, const CellAnchors& cell) const;

    // The pictures and embedded charts, in the order they were planned.
    const std::vector<PackageEntry>& entries() const { return m_entries; }
    std::vector<PackageEntry> takeEntries() { return std::move(m_entries); }

private:
    struct Placed {
        const DrawingObject* object = nullptr;
        PlacedRect rect;        // on the sheet, points
        bool inCell = false;    // anchored to the cell under its top left corner
        bool resize = false;    // its far corner follows a cell too
        CellPoint cell, end;    // where it is anchored; end: the far corner's cell
        uint32_t z = 0;
    };
    struct SheetPlan {
        const Workbook* book = nullptr;
        std::string name;
        std::unique_ptr<DrawingLayout> layout;
        std::vector<Placed> placed; // anchored in cells, by cell in row-major order
        std::vector<Placed> loose;  // in table:shapes
        std::vector<CellAnchors> anchors;
    };

    void planSheet(SheetPlan& plan, const Sheet& sheet);
    // rect: where the object lies on the sheet (nothing for a group's member).
    bool planObject(const Workbook& book, const DrawingObject& o, const PlacedRect* rect);
    bool planPicture(const Workbook& book, uint32_t media);
    void writeObject(XmlWriter& xml, const SheetPlan& plan, const Placed& p, double originX, double originY) const;
    void writeMember(XmlWriter& xml, const SheetPlan& plan, const DrawingObject& o, const PlacedRect& r, double originX,
                     double originY, const Placed* top) const;
    void writeText(XmlWriter& xml, const DrawingObject& o) const;
    uint32_t styleOf(const std::string& key, char family);
    std::string endAddress(const SheetPlan& plan, const CellPoint& end) const;

    std::vector<SheetPlan> m_sheets;
    std::vector<std::pair<char, std::string>> m_styles; // family letter ('g', 'P', 'T') and properties
    std::map<std::pair<char, std::string>, uint32_t> m_styleIds;
    std::unordered_map<const void*, uint32_t> m_styleOf;  // object, paragraph or run: its style
    std::map<std::pair<const Workbook*, uint32_t>, std::string> m_pictures; // media: path in the package
    std::map<std::pair<const Workbook*, uint32_t>, std::string> m_charts;   // chart: object folder
    std::vector<PackageEntry> m_entries;
    bool m_lineDefinitions = false; // some line is dashed or has an end
};

} // namespace cw
