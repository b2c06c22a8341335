#include "convert/formula/FormulaTranslator.h"
#include "convert/ods/PageStyles.h"
#include "core/base/AsciiCase.h"

namespace cw {

namespace {

bool isPrintArea(const DefinedName& name)
{
    return equalsIgnoringAsciiCase(name.name, "_xlnm.Print_Area");
}

} // namespace

std::string printRanges(const Workbook& book, uint32_t sheet, FormulaTranslator& translator)
{
    for (const DefinedName& n : book.names) {
        if (n.sheet != static_cast<int32_t>(sheet) || !isPrintArea(n))
            continue;
        DefinedName plain = n;
        plain.builtIn = false;
        plain.name = "Print_Area";
        const TranslatedName t = translator.translateName(plain);
        if (!t.ok)
            return {};
        if (t.isRange)
            return t.expression;
        // Several areas come as a reference list, "[$S.$A$1:.$B$2]~[$S.$D$1:.$E$2]": the print
        // ranges are the same addresses apart by spaces. Anything else is no list of areas. An
        // area without a sheet (old files write them so) is the sheet's, named as the base cell's.
        const std::string sheetName = t.baseCell.substr(0, t.baseCell.rfind('.'));
        std::string list;
        size_t pos = 0;
        const std::string& e = t.expression;
        while (pos < e.size()) {
            if (e[pos] != '[')
                return {};
            const size_t close = e.find(']', pos);
            if (close == std::string::npos)
                return {};
            if (!list.empty())
                list += ' ';
            if (e[pos + 1] == '.')
                list += sheetName;
            list.append(e, pos + 1, close - pos - 1);
            pos = close + 1;
            if (pos < e.size() && e[pos] != '~')
                return {};
            if (pos < e.size())
                ++pos;
        }
        return list;
    }
    return {};
}

} // namespace cw
