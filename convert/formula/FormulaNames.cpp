#include "convert/formula/FormulaParser.h"

namespace cw {

using namespace formula;

const std::vector<uint32_t>* FormulaTranslator::Parser::namesCalled(std::string_view name)
{
    if (!m_tables.indexed) {
        m_tables.found.clear();
        for (uint32_t i = 0; i < m_book.names.size(); ++i) {
            if (equalsIgnoringAsciiCase(m_book.names[i].name, name))
                m_tables.found.push_back(i);
        }
        return m_tables.found.empty() ? nullptr : &m_tables.found;
    }
    if (!m_tables.namesBuilt) {
        for (uint32_t i = 0; i < m_book.names.size(); ++i) {
            appendUpper(m_tables.key, m_book.names[i].name);
            m_tables.names[m_tables.key].push_back(i);
        }
        m_tables.nameState.assign(m_book.names.size(), 0);
        m_tables.namesBuilt = true;
    }
    appendUpper(m_tables.key, name);
    const auto it = m_tables.names.find(m_tables.key);
    return it == m_tables.names.end() ? nullptr : &it->second;
}

// A defined name; scope: the sheet named before it ("Sheet1!Name"), or -1. global: "[0]!Name".
bool FormulaTranslator::Parser::definedName(std::string_view name, int64_t scope, bool global)
{
    int64_t found = -1;
    bool localHere = false;
    if (const auto* candidates = namesCalled(name)) {
        const int64_t wanted = scope >= 0 ? scope : m_sheet;
        for (uint32_t i : *candidates) {
            const int64_t s = m_book.names[i].sheet;
            if (s >= 0 && s == m_sheet)
                localHere = true;
            if (!global && s >= 0 && s == wanted)
                found = i;
        }
        if (found < 0) {
            for (uint32_t i : *candidates) {
                if (m_book.names[i].sheet < 0) {
                    found = i;
                    break;
                }
            }
            // The workbook's name would be hidden in the document by the sheet's own.
            if (found >= 0 && localHere)
                return fail("the name " + std::string(name) + " of the workbook is hidden by a sheet's name");
        }
    }
    if (found < 0) {
        if (scope < 0 && !global) {
            const int64_t table = findTable(name);
            if (table >= 0)
                return emitTableRange(m_book.tables[static_cast<size_t>(table)], kData, 0, UINT32_MAX);
        }
        // A name defined through a name the workbook lacks keeps it as written, as the workbook
        // does: it computes #NAME? until that name is defined.
        if (m_nameMode && scope < 0 && !global && validDocumentName(name)) {
            m_out += name;
            m_referenceLike = true;
            return true;
        }
        return fail("the formula uses the name " + std::string(name) + ", which is not defined");
    }
    const DefinedName& defined = m_book.names[static_cast<size_t>(found)];
    if (defined.formula.empty())
        return fail("the formula uses the name " + defined.name + ", which has no definition");
    if (!m_owner.nameUsable(static_cast<uint32_t>(found)))
        return fail("the formula uses the name " + defined.name + ", which cannot be written to the document");
    if (defined.sheet >= 0 && defined.sheet != m_sheet) {
        appendSheetName(m_out, documentSheetName(defined.sheet));
        m_out += '.';
    }
    m_out += defined.name;
    m_referenceLike = true;
    return true;
}

bool FormulaTranslator::nameUsable(uint32_t index)
{
    if (index >= m_book.names.size())
        return false;
    if (m_tables->nameState.size() != m_book.names.size())
        m_tables->nameState.assign(m_book.names.size(), 0);
    uint8_t& state = m_tables->nameState[index];
    if (state == 2 || state == 3)
        return state == 2;
    if (state == 1 || m_nameDepth >= 64)
        return false; // a name defined through itself, or through a long chain of names
    state = 1;
    ++m_nameDepth;
    const DefinedName& name = m_book.names[index];
    bool usable = validDocumentName(name.name) && !name.formula.empty();
    if (usable) {
        std::string out;
        std::string problem;
        Parser parser(*this, out, problem);
        usable = parser.run(name.formula, name.sheet, 0, 0, 0, 0, true);
    }
    --m_nameDepth;
    m_tables->nameState[index] = usable ? 2 : 3;
    return usable;
}

TranslatedName FormulaTranslator::translateName(const DefinedName& name)
{
    TranslatedName result;
    if (m_book.sheets.empty()) {
        result.problem = "the workbook has no sheets";
        return result;
    }
    if (!validDocumentName(name.name)) {
        result.problem = "the name " + name.name + " is not a valid name in OpenDocument";
        return result;
    }
    const size_t baseSheet = name.sheet >= 0 && static_cast<size_t>(name.sheet) < m_book.sheets.size()
        ? static_cast<size_t>(name.sheet)
        : 0;
    if (name.sheet >= 0 && static_cast<size_t>(name.sheet) >= m_book.sheets.size()) {
        result.problem = "the name " + name.name + " belongs to a sheet that is not in the workbook";
        return result;
    }
    // A name without a definition stays an empty expression (formulas cannot use it).
    if (!name.formula.empty()) {
        std::string out;
        Parser parser(*this, out, result.problem);
        if (!parser.run(name.formula, name.sheet, 0, 0, 0, 0, true))
            return result;
        size_t start = 0;
        size_t end = 0;
        if (parser.singleSheetReference(start, end)) {
            result.isRange = true;
            result.expression = out.substr(start + 1, end - start - 2);
        } else {
            result.expression = std::move(out);
        }
    }
    result.baseCell = "$";
    const auto* names = m_documentSheetNames;
    appendSheetName(result.baseCell, names && baseSheet < names->size() && !(*names)[baseSheet].empty()
                                         ? std::string_view((*names)[baseSheet])
                                         : std::string_view(m_book.sheets[baseSheet].name));
    result.baseCell += ".$A$1";
    result.ok = true;
    return result;
}

} // namespace cw
