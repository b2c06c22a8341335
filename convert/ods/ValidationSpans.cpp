#include "convert/ods/ValidationSpans.h"

#include <algorithm>

namespace cw {

ValidationSpans::ValidationSpans(const Sheet& sheet)
{
    const auto& validations = sheet.rules.validations;
    for (uint32_t i = 0; i < validations.size(); ++i) {
        for (const CellRange& r : validations[i].ranges) {
            if (r.firstRow > r.lastRow || r.firstCol > r.lastCol || r.firstRow >= kMaxRows || r.firstCol >= kMaxColumns)
                continue;
            CellRange c = r;
            c.lastRow = std::min(c.lastRow, kMaxRows - 1);
            c.lastCol = std::min(c.lastCol, kMaxColumns - 1);
            m_rects.push_back({c, i});
            m_edges.push_back(c.firstRow);
            m_edges.push_back(c.lastRow + 1);
            m_rowsEnd = std::max(m_rowsEnd, c.lastRow + 1);
        }
    }
    std::stable_sort(m_rects.begin(), m_rects.end(),
                     [](const Rect& a, const Rect& b) { return a.range.firstRow < b.range.firstRow; });
    std::sort(m_edges.begin(), m_edges.end());
    m_edges.erase(std::unique(m_edges.begin(), m_edges.end()), m_edges.end());
    m_nextChange = m_edges.empty() ? UINT32_MAX : 0;
}

void ValidationSpans::moveTo(uint32_t r)
{
    if (r < m_nextChange)
        return;
    while (m_edgeNext < m_edges.size() && m_edges[m_edgeNext] <= r)
        ++m_edgeNext;
    m_nextChange = m_edgeNext < m_edges.size() ? m_edges[m_edgeNext] : UINT32_MAX;
    rebuild(r);
}

void ValidationSpans::rebuild(uint32_t r)
{
    m_spans.clear();
    // Column edges of the ranges over row r; each piece between two edges takes the first
    // validation that covers it.
    m_active.erase(std::remove_if(m_active.begin(), m_active.end(),
                                  [&](const Rect* rect) { return rect->range.lastRow < r; }),
                   m_active.end());
    while (m_rectNext < m_rects.size() && m_rects[m_rectNext].range.firstRow <= r)
        m_active.push_back(&m_rects[m_rectNext++]);
    const std::vector<const Rect*>& over = m_active;
    std::vector<uint32_t> cuts;
    for (const Rect* rect : over) {
        cuts.push_back(rect->range.firstCol);
        cuts.push_back(rect->range.lastCol + 1);
    }
    if (over.empty())
        return;
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const uint32_t first = cuts[k], last = cuts[k + 1] - 1;
        uint32_t best = kNoValidation;
        for (const Rect* rect : over) {
            if (rect->range.firstCol <= first && last <= rect->range.lastCol)
                best = std::min(best, rect->validation);
        }
        if (best == kNoValidation)
            continue;
        if (!m_spans.empty() && m_spans.back().validation == best && m_spans.back().last + 1 == first)
            m_spans.back().last = last;
        else
            m_spans.push_back({first, last, best});
    }
}

uint32_t ValidationSpans::at(uint32_t col) const
{
    const auto it = std::upper_bound(m_spans.begin(), m_spans.end(), col,
                                     [](uint32_t c, const Span& s) { return c < s.first; });
    if (it == m_spans.begin())
        return kNoValidation;
    const Span& s = *(it - 1);
    return col <= s.last ? s.validation : kNoValidation;
}

uint32_t ValidationSpans::edgeAfter(uint32_t col) const
{
    const auto it = std::upper_bound(m_spans.begin(), m_spans.end(), col,
                                     [](uint32_t c, const Span& s) { return c < s.first; });
    if (it != m_spans.begin() && col <= (it - 1)->last)
        return (it - 1)->last + 1;
    return it == m_spans.end() ? UINT32_MAX : it->first;
}

} // namespace cw
