// The rules of a worksheet part: conditional formats (with those of the 2009 extension list),
// data validations and the autofilter; and the autofilter of a table part. The worksheet's and the
// table's handlers pass the elements on as they meet them.
#pragma once

#include "convert/model/Workbook.h"
#include "convert/read/excel/Colors.h"
#include "convert/read/package/XmlStream.h"

namespace cw::xlsx {

// An <autoFilter> element and its filter columns.
class AutoFilterReader {
public:
    // At the <autoFilter> start tag; false when its range is unreadable.
    bool begin(const xml::StartTag& tag, const ColorResolver* colors, const std::vector<DifferentialFormat>* formats);
    // Elements inside it.
    xml::Want start(const xml::StartTag& tag);
    AutoFilter take() { return std::move(m_filter); }

private:
    AutoFilter m_filter;
    const ColorResolver* m_colors = nullptr;
    const std::vector<DifferentialFormat>* m_formats = nullptr;
};

class SheetRulesReader {
public:
    SheetRulesReader(Sheet& sheet, const ColorResolver& colors, const std::vector<DifferentialFormat>& formats)
        : m_sheet(sheet), m_colors(colors), m_formats(formats)
    {
    }

    // Whether a child of <worksheet> holds rules this reader reads.
    static bool owns(const xml::StartTag& tag);
    // Whether the sheet's autofilter had a range that could not be read.
    bool badFilter() const { return m_badFilter; }
    // Elements from such a child on (the child included).
    xml::Want start(const xml::StartTag& tag);
    void end(const xml::EndTag& tag);

private:
    xml::Want ruleElement(const xml::StartTag& tag);
    void startRule(const xml::StartTag& tag);
    void startValidation(const xml::StartTag& tag);
    void addStop(const xml::StartTag& tag);

    Sheet& m_sheet;
    const ColorResolver& m_colors;
    const std::vector<DifferentialFormat>& m_formats;
    AutoFilterReader m_filter;
    bool m_inFilter = false;
    bool m_badFilter = false;
    int m_filterDepth = 0;
    bool m_inFormat = false;     // inside a conditionalFormatting
    bool m_inRule = false;
    bool m_skipRule = false;     // an extension data bar: the main list holds the same bar
    bool m_inValidation = false;
    bool m_inStop = false;
    size_t m_colorIndex = 0;     // colour scale: the next stop a colour goes to
    ConditionalFormat m_format;
    ConditionalRule m_rule;
    DataValidation m_validation;
};

} // namespace cw::xlsx
