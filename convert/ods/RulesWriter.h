// The rules that act on cells, as LibreOffice writes and reads them: conditional formats
// (calcext:conditional-formats in each table, their styles as named cell styles in styles.xml),
// data validations (table:content-validations before the tables) and autofilters
// (table:database-ranges after them, rows a filter hides marked as filtered).
#pragma once

#include "convert/model/Workbook.h"
#include "convert/ods/OdsWriter.h"
#include "convert/ods/XmlWriter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cw {

class FormulaTranslator;

// The named cell styles that conditional formats apply, one per differential format used.
class RuleStyles {
public:
    // The style's name for a differential format of book; "Default" for none.
    std::string nameFor(const Workbook& book, int32_t format);
    // Into office:styles of styles.xml.
    void write(XmlWriter& xml) const;

private:
    std::map<std::pair<const Workbook*, int32_t>, std::string> m_names;
    std::vector<std::pair<std::string, DifferentialFormat>> m_styles;
};

using TranslatorFor = std::function<FormulaTranslator&(const Workbook*)>;

// table:content-validations for every sheet of the document; returns, per sheet, the number of its
// first validation (the names are "val<n>").
std::vector<uint32_t> writeContentValidations(XmlWriter& xml, const OdsDocument& document, const TranslatorFor& translatorFor);

// calcext:conditional-formats of one sheet, after its rows.
void writeConditionalFormats(XmlWriter& xml, const OdsSheet& sheet, FormulaTranslator& translator, RuleStyles& styles);

// table:database-ranges: the sheets' autofilters and their tables.
void writeDatabaseRanges(XmlWriter& xml, const OdsDocument& document);

// Whether a hidden row is hidden by the sheet's or a table's filter (then it is filtered, not hidden).
bool rowFiltered(const Sheet& sheet, uint32_t row);

} // namespace cw
