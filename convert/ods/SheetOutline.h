// A sheet's shape beyond its cells: outline groups of rows and columns, the rows and columns
// repeated on every printed page, manual page breaks, and protection, as content.xml holds them.
#pragma once

#include "convert/model/Workbook.h"
#include "convert/ods/XmlWriter.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace cw {

// One outline group: rows or columns [first, last] at its level; collapsed: shown folded.
struct OutlineGroup {
    uint32_t first = 0, last = 0;
    uint8_t level = 1;
    bool collapsed = false;
};

// The groups of the sheet's rows or columns, outermost first where several start together.
std::vector<OutlineGroup> rowGroups(const Sheet& sheet);
std::vector<OutlineGroup> columnGroups(const Sheet& sheet);

// A band of rows or columns repeated on every printed page; first > last when there is none.
struct PrintTitleBand {
    uint32_t first = 1, last = 0;
    bool any() const { return first <= last; }
};
struct PrintTitles {
    PrintTitleBand rows, columns;
};
// The sheet's print titles from its _xlnm.Print_Titles name; a band that would cross an outline
// group's edge is left out (the document nests groups and titles strictly).
PrintTitles printTitles(const Workbook& book, uint32_t sheet);

// Opens and closes groups and the print-title band as a walk over rows (or columns) passes them,
// so that they nest; the walk asks nextEvent() how far a run of equal rows may go.
class ShapeNesting {
public:
    // element: "row" or "column".
    ShapeNesting(XmlWriter& xml, std::vector<OutlineGroup> groups, PrintTitleBand titles, std::string_view element);

    // Before writing position p (positions only rise): closes what ended before p and opens what
    // starts at p.
    void at(uint32_t p)
    {
        if (p >= m_next)
            step(p);
    }
    // The first position after p where something opens or closes: a run from p stops before it.
    uint32_t nextEvent() const { return m_next; }
    // Closes everything still open.
    void finish();

private:
    void step(uint32_t p);
    void recompute(uint32_t p);

    XmlWriter& m_x;
    std::vector<OutlineGroup> m_groups;
    PrintTitleBand m_titles;
    std::string_view m_element;
    size_t m_groupNext = 0;
    std::vector<uint32_t> m_openEnds; // last positions of the open groups, innermost last
    bool m_titlesOpen = false;
    uint32_t m_next = 0;
};

// table:protected and the protection key on the table's start tag, and the protection settings
// element LibreOffice reads after it (call right after the table's attributes, then after the
// start tag is closed for the settings).
void writeTableProtectionAttributes(XmlWriter& xml, const SheetProtection& protection);
void writeTableProtectionSettings(XmlWriter& xml, const SheetProtection& protection);
// table:structure-protected and its key on office:spreadsheet.
void writeStructureProtection(XmlWriter& xml, const WorkbookProtection& protection);

} // namespace cw
