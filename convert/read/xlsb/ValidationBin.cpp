#include "convert/read/excel/SheetRuleNames.h"
#include "convert/read/xlsb/XlsbParts.h"

namespace cw::xlsb {

namespace {

// A formula's tokens and the data after them, each counted by 32 bits.
void readFormula(Cursor& c, std::span<const uint8_t>& tokens, std::span<const uint8_t>& extra)
{
    tokens = c.bytes(c.u32());
    extra = c.bytes(c.u32());
}

} // namespace

bool readRangeList(Cursor& c, std::vector<CellRange>& ranges)
{
    const uint32_t count = c.u32();
    if (count == 0 || count > excel::kMaxRangesPerRule)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        CellRange r;
        r.firstRow = c.u32();
        r.lastRow = c.u32();
        r.firstCol = c.u32();
        r.lastCol = c.u32();
        ranges.push_back(r); // checked against the grid with the sheet's other rules
    }
    return true;
}

bool readValidationRecord(Cursor& c, FormulaDecoder* decoder, Sheet& sheet)
{
    // The option bits are those of the legacy format's validation record.
    DataValidation v;
    bool typedList = false;
    if (!excel::validationFromFlags(c.u32(), v, typedList))
        return false;
    if (!readRangeList(c, v.ranges))
        return false;
    for (std::string* text : {&v.errorTitle, &v.error, &v.promptTitle, &v.prompt})
        c.nullableWideString(*text);
    std::span<const uint8_t> tokens[2], extra[2];
    readFormula(c, tokens[0], extra[0]);
    readFormula(c, tokens[1], extra[1]);
    std::string* formulas[] = {&v.formula1, &v.formula2};
    const CellRange& first = v.ranges.front();
    for (size_t i = 0; i < 2; ++i) {
        if (tokens[i].empty())
            continue;
        // Relative references count from the first cell of the first range.
        if (!decoder || !decoder->decode(tokens[i], extra[i], first.firstRow, first.firstCol, *formulas[i]))
            return false;
    }
    excel::finishValidationFormulas(v, typedList);
    sheet.rules.validations.push_back(std::move(v));
    return true;
}

} // namespace cw::xlsb
