#include "convert/formula/FormulaParser.h"

namespace cw {

using namespace formula;

// ---- the translator ----

FormulaTranslator::FormulaTranslator(const Workbook& book, const std::vector<std::string>* documentSheetNames)
    : FormulaTranslator(book, documentSheetNames, true)
{
}

FormulaTranslator::FormulaTranslator(const Workbook& book, const std::vector<std::string>* documentSheetNames,
                                     bool indexed)
    : m_book(book), m_documentSheetNames(documentSheetNames), m_tables(std::make_unique<Tables>())
{
    m_tables->indexed = indexed;
}

FormulaTranslator::~FormulaTranslator() = default;

bool FormulaTranslator::translate(std::string_view formula, uint32_t sheet, uint32_t originRow, uint32_t originCol,
                                  uint32_t row, uint32_t col)
{
    m_text.clear();
    m_problem.clear();
    if (sheet >= m_book.sheets.size()) {
        m_problem = "the formula's sheet is not in the workbook";
        return false;
    }
    m_text += "of:=";
    Parser parser(*this, m_text, m_problem);
    const bool ok = parser.run(formula, sheet, static_cast<int64_t>(row) - originRow,
                               static_cast<int64_t>(col) - originCol, row, col, false);
    if (!ok)
        m_text.clear();
    return ok;
}

const std::string& FormulaTranslator::text() const
{
    return m_text;
}

const std::string& FormulaTranslator::problem() const
{
    return m_problem;
}

TranslatedFormula translateFormula(std::string_view formula, const FormulaContext& context, uint32_t originRow,
                                   uint32_t originCol, uint32_t row, uint32_t col)
{
    TranslatedFormula result;
    if (!context.book) {
        result.problem = "no workbook for the formula";
        return result;
    }
    FormulaTranslator translator(*context.book, context.documentSheetNames, false);
    result.ok = translator.translate(formula, context.sheet, originRow, originCol, row, col);
    if (result.ok)
        result.text = translator.text();
    else
        result.problem = translator.problem();
    return result;
}

TranslatedName translateDefinedName(const DefinedName& name, const FormulaContext& context)
{
    if (!context.book) {
        TranslatedName result;
        result.problem = "no workbook for the name";
        return result;
    }
    FormulaTranslator translator(*context.book, context.documentSheetNames, false);
    return translator.translateName(name);
}

} // namespace cw
