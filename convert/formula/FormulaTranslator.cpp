#include "convert/formula/FormulaTranslator.h"

namespace cw {

TranslatedFormula translateFormula(std::string_view, const FormulaContext&, uint32_t, uint32_t, uint32_t, uint32_t)
{
    TranslatedFormula result;
    result.problem = "formula translation is not available yet";
    return result;
}

TranslatedName translateDefinedName(const DefinedName&, const FormulaContext&)
{
    TranslatedName result;
    result.problem = "formula translation is not available yet";
    return result;
}

} // namespace cw
