// Any text as a formula of a small workbook: the translator answers ok or not, and never fails
// otherwise.
#include "convert/formula/FormulaTranslator.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const cw::Workbook book = [] {
        cw::Workbook b;
        b.sheets.resize(2);
        b.sheets[0].name = "Sheet1";
        b.sheets[1].name = "Other Sheet";
        b.names.push_back({"Total", -1, "Sheet1!$A$1:$B$4", false, false});
        cw::Table table;
        table.name = table.displayName = "Table1";
        table.range = {0, 0, 9, 2};
        table.columns = {{"A"}, {"B"}, {"C"}};
        b.tables.push_back(table);
        return b;
    }();
    if (size < 4)
        return 0;
    const uint32_t row = data[0] * 4099u, col = data[1] * 60u;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    cw::FormulaContext context{&book, 0, nullptr};
    (void)cw::translateFormula(text, context, 0, 0, row, col);
    return 0;
}
