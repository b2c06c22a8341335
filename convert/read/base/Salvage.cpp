#include "convert/read/base/Salvage.h"

#include <utility>

namespace cw::salvage {

namespace {

thread_local Scope* t_current = nullptr;

// A damaged file can lose the same thing many times over (every missing string, every record);
// the notes keep the first ones, which say what happened, and a count of the rest.
constexpr size_t kMaxLosses = 64;

} // namespace

Scope::Scope() : m_outer(t_current)
{
    t_current = this;
}

Scope::~Scope()
{
    t_current = m_outer;
}

std::vector<Note> Scope::takeLosses()
{
    return std::exchange(m_losses, {});
}

bool active()
{
    return t_current != nullptr;
}

void lost(std::string what, std::string where)
{
    Scope* scope = t_current;
    if (!scope)
        return;
    if (scope->m_losses.size() == kMaxLosses) {
        scope->m_losses.push_back({"more damage was met; the notes above name the first", {}, true});
        return;
    }
    if (scope->m_losses.size() > kMaxLosses)
        return;
    scope->m_losses.push_back({std::move(what), std::move(where), true});
}

void dropRowsFrom(Sheet& sheet, uint32_t row)
{
    Workbook::finishSheet(sheet);
    size_t keep = sheet.cells.size();
    while (keep > 0 && sheet.cells[keep - 1].row >= row)
        --keep;
    sheet.cells.resize(keep);
    while (!sheet.formulas.empty() && sheet.formulas.back().cell >= keep)
        sheet.formulas.pop_back();
    while (!sheet.rows.empty() && sheet.rows.back().row >= row)
        sheet.rows.pop_back();
}

bool isDamage(const ReadError& error)
{
    return error.reason() == FailureReason::Damaged;
}

} // namespace cw::salvage
