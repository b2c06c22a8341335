// content.xml of an .ods document: the automatic styles, one table per sheet with its columns,
// rows and cells written compactly (repeated rows and columns collapse to one element), and the
// defined names.
#pragma once

#include "convert/ods/OdsDrawings.h"
#include "convert/ods/OdsStyles.h"
#include "convert/ods/PageStyles.h"
#include "convert/ods/OdsWriter.h"
#include "convert/ods/RulesWriter.h"
#include "convert/ods/XmlWriter.h"

#include <string>

namespace cw {

struct ContentProblems {
    uint64_t formulas = 0; // formulas kept as their cached values
    std::string firstFormulaProblem;
    uint64_t names = 0;    // defined names left out
    std::string firstNameProblem;
    uint64_t hyperlinks = 0; // hyperlinks on cells without text, left out
};

class OdsContent {
public:
    explicit OdsContent(const OdsDocument& document);

    // Registers every style the document uses. Call once before write().
    void prepare();
    void write(XmlWriter& xml, ContentProblems& problems);

    const OdsStyles& styles() const { return m_styles; }
    OdsDrawings& drawings() { return m_drawings; }
    // The named styles conditional formats apply, known once write() is done.
    const RuleStyles& ruleStyles() const { return m_ruleStyles; }
    const PageStyles& pages() const { return m_pages; }

private:
    const OdsDocument& m_document;
    OdsStyles m_styles;
    OdsDrawings m_drawings;
    RuleStyles m_ruleStyles;
    PageStyles m_pages;
    struct SheetPlan {
        uint32_t tableStyle = 0;
        uint32_t defaultColumn = 0;
        uint32_t defaultRow = 0;      // the default height, kept
        uint32_t defaultFitRow = 0;   // the default height, fitted to taller content
        std::vector<uint32_t> columnStyles; // per Sheet::columns entry
        std::vector<uint32_t> rowStyles;    // per Sheet::rows entry
    };
    std::vector<SheetPlan> m_plans;
    void addPageBreakStyles(const Sheet& sheet, const SheetPlan& plan);
};

// The namespace declarations of an OpenDocument root element.
void writeNamespaces(XmlWriter& xml);

} // namespace cw
