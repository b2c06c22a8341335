// Which data validation holds each cell of the row being written: the sheet's validation ranges cut
// into column spans per row, recomputed only at the rows where a range starts or ends. Where ranges
// overlap, the validation listed first holds the cell.
#pragma once

#include "convert/model/Workbook.h"

#include <cstdint>
#include <vector>

namespace cw {

class ValidationSpans {
public:
    static constexpr uint32_t kNoValidation = UINT32_MAX;

    explicit ValidationSpans(const Sheet& sheet);

    bool any() const { return !m_rects.empty(); }
    // One past the last row any validation covers.
    uint32_t rowsEnd() const { return m_rowsEnd; }
    // Makes row r current; rows are asked in rising order.
    void moveTo(uint32_t r);
    // The first row after the current one whose spans differ from it.
    uint32_t nextChange() const { return m_nextChange; }
    // The validation (index into Sheet::rules.validations) of col in the current row, or kNoValidation.
    uint32_t at(uint32_t col) const;
    // The first column after col where the validation changes; UINT32_MAX when none does.
    uint32_t edgeAfter(uint32_t col) const;
    // One past the last column with a validation in the current row; 0 when none has one.
    uint32_t columnsEnd() const { return m_spans.empty() ? 0 : m_spans.back().last + 1; }

private:
    struct Rect {
        CellRange range;
        uint32_t validation;
    };
    struct Span {
        uint32_t first, last, validation; // columns, inclusive
    };
    void rebuild(uint32_t r);

    std::vector<Rect> m_rects;         // by first row
    size_t m_rectNext = 0;             // the next range to open
    std::vector<const Rect*> m_active; // the ranges over the current row
    std::vector<uint32_t> m_edges; // rows where the spans may change, ascending
    size_t m_edgeNext = 0;
    uint32_t m_rowsEnd = 0;
    uint32_t m_nextChange = 0;
    std::vector<Span> m_spans;
};

} // namespace cw
