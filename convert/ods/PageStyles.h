// The page styles of an .ods document: one page layout and master page per pasted sheet that has
// a page setup, with their headers and footers, and the text styles those use. Sheets
// without a page setup print with the document's "Default" master page.
#pragma once

#include "convert/model/PageSetup.h"
#include "convert/model/Workbook.h"
#include "convert/ods/XmlWriter.h"

#include <map>
#include <string>
#include <vector>

namespace cw {

class FormulaTranslator;

class PageStyles {
public:
    // The master page a sheet prints with; registers it.
    std::string masterPageFor(const SheetPage& page);

    // The page layouts and text styles, inside styles.xml's office:automatic-styles.
    void writeAutomaticStyles(XmlWriter& xml) const;
    // The master pages, inside styles.xml's office:master-styles.
    void writeMasterPages(XmlWriter& xml) const;

private:
    void registerTextStyles(const PageText& text);
    void writeLayout(XmlWriter& xml, const SheetPage& page, size_t index) const;
    void writeRegions(XmlWriter& xml, const char* element, const PageText& text, bool shown) const;
    void writeRuns(XmlWriter& xml, const std::vector<PageTextRun>& runs) const;

    std::vector<SheetPage> m_pages; // master page "Page<n>" is m_pages[n - 1]
    std::map<std::string, size_t> m_textStyles; // text properties -> "PT<n>"
};

// The text properties of a header or footer run, as style:text-properties attributes; empty
// when the run keeps the default font.
std::string pageTextProperties(const PageTextRun& run);

// The sheet's print areas as table:print-ranges ("$Sheet1.$A$1:.$D$20 ..."); empty when it has
// none, or none the document can carry.
std::string printRanges(const Workbook& book, uint32_t sheet, FormulaTranslator& translator);

} // namespace cw
