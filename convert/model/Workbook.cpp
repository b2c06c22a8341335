/*
 * Holds the model's shared helpers: error values to and from their display texts and BIFF bytes,
 * the clean-up that puts a sheet's cells into row-major order and re-points its formulas, and
 * conversion between A1 names and 0-based row and column numbers. finishSheet works in two passes:
 * it first builds a map from each cell's old index to its new one, then uses that map to rewrite
 * and filter the formulas.
 */
#include "convert/model/Workbook.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace cw {

namespace {

// Each text's position is its ErrorCode value: errorText indexes by the enum and errorFromText
// casts the index back, so this order must follow the enum's.
constexpr std::array<std::string_view, 13> kErrorTexts = {
    "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#GETTING_DATA",
    "#SPILL!", "#CALC!", "#FIELD!", "#BLOCKED!", "#UNKNOWN!",
};

} // namespace

std::string_view errorText(ErrorCode code)
{
    const auto i = static_cast<size_t>(code);
    // A code past the table falls back to "#VALUE!" rather than reading out of bounds.
    return i < kErrorTexts.size() ? kErrorTexts[i] : std::string_view("#VALUE!");
}

std::optional<ErrorCode> errorFromText(std::string_view text)
{
    // An exact, case-sensitive match against the table; any other text gives nullopt.
    for (size_t i = 0; i < kErrorTexts.size(); ++i) {
        if (kErrorTexts[i] == text)
            return static_cast<ErrorCode>(i);
    }
    return std::nullopt;
}

std::optional<ErrorCode> errorFromBiffCode(uint8_t code)
{
    // Only eight bytes map; the newer errors from #SPILL! on have no byte here, and any other byte
    // gives nullopt.
    switch (code) {
    case 0x00: return ErrorCode::Null;
    case 0x07: return ErrorCode::Div0;
    case 0x0F: return ErrorCode::Value;
    case 0x17: return ErrorCode::Ref;
    case 0x1D: return ErrorCode::Name;
    case 0x24: return ErrorCode::Num;
    case 0x2A: return ErrorCode::NA;
    case 0x2B: return ErrorCode::GettingData;
    default: return std::nullopt;
    }
}

void Workbook::finishSheet(Sheet& sheet)
{
    auto& cells = sheet.cells;
    const auto before = [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; };
    bool sorted = true;
    // A strictly increasing run also proves there are no duplicate positions, because an equal
    // pair fails `before`. The common in-order case therefore costs one pass and leaves the
    // formulas untouched.
    for (size_t i = 1; i < cells.size() && sorted; ++i)
        sorted = before(cells[i - 1], cells[i]);
    if (sorted)
        return;

    // Sort a permutation so that formulas can follow their cells; a stable sort keeps the order of
    // duplicates, of which the last one written wins.
    std::vector<uint32_t> order(cells.size());
    std::iota(order.begin(), order.end(), 0u);
    // Indices are sorted instead of cells so that each original position is still known when
    // newIndex is filled.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return before(cells[a], cells[b]); });

    // Maps an original cell index to its index in out; UINT32_MAX marks a cell that was dropped.
    std::vector<uint32_t> newIndex(cells.size(), UINT32_MAX);
    BigVector<Cell> out;
    out.reserve(cells.size());
    uint32_t lastOriginal = UINT32_MAX;
    for (size_t k = 0; k < order.size(); ++k) {
        const Cell& c = cells[order[k]];
        // After the stable sort, equal positions sit next to each other in write order. For
        // example, cells written at original indices 5 and 9 for the same position arrive as 5
        // then 9, and 9 overwrites 5.
        if (!out.empty() && out.back().row == c.row && out.back().col == c.col) {
            // Duplicate position: the later cell replaces the earlier one.
            newIndex[lastOriginal] = UINT32_MAX;
            out.back() = c;
        } else {
            out.push_back(c);
        }
        newIndex[order[k]] = static_cast<uint32_t>(out.size() - 1);
        lastOriginal = order[k];
    }
    cells = std::move(out);

    BigVector<Formula> formulas;
    formulas.reserve(sheet.formulas.size());
    for (Formula f : sheet.formulas) {
        // Drops formulas whose cell index is out of range or whose cell was replaced by a later
        // duplicate.
        if (f.cell >= newIndex.size() || newIndex[f.cell] == UINT32_MAX)
            continue;
        f.cell = newIndex[f.cell];
        // Also drops a formula whose surviving cell does not carry kHasFormula.
        if (!cells[f.cell].hasFormula())
            continue;
        formulas.push_back(f);
    }
    // A stable sort keeps formulas for the same cell in write order, so the loop below keeps the
    // last one written.
    std::stable_sort(formulas.begin(), formulas.end(), [](const Formula& a, const Formula& b) { return a.cell < b.cell; });
    // One formula per cell: keep the last.
    BigVector<Formula> unique;
    unique.reserve(formulas.size());
    for (const Formula& f : formulas) {
        if (!unique.empty() && unique.back().cell == f.cell)
            unique.back() = f;
        else
            unique.push_back(f);
    }
    sheet.formulas = std::move(unique);
}

std::string columnName(uint32_t col)
{
    std::string name;
    // Bijective base 26: each step takes (n-1)%26 as a letter, so there is no zero digit. For col
    // 27, n=28 gives 'B' and then n=1 gives 'A', making "AB".
    uint32_t n = col + 1;
    while (n > 0) {
        const uint32_t rem = (n - 1) % 26;
        name.insert(name.begin(), static_cast<char>('A' + rem));
        n = (n - 1) / 26;
    }
    return name;
}

std::string cellName(uint32_t row, uint32_t col)
{
    return columnName(col) + std::to_string(row + 1);
}

bool parseCellName(std::string_view text, uint32_t& row, uint32_t& col)
{
    size_t i = 0;
    // One optional '$' is allowed before the letters and one before the digits; any other prefix
    // fails.
    if (i < text.size() && text[i] == '$')
        ++i;
    uint64_t c = 0;
    size_t letters = 0;
    while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
        // Clearing bit 0x20 turns an ASCII lowercase letter into uppercase.
        const char up = static_cast<char>(text[i] & ~0x20);
        // The letters build the same bijective number: "AB" is 1*26+2 = 28, which becomes column
        // 27. "XFD" is 16384, the last column.
        c = c * 26 + static_cast<uint64_t>(up - 'A' + 1);
        // Rejecting more than three letters, or more than seven digits, stops early and keeps c
        // and r far from overflow before the grid check.
        if (++letters > 3)
            return false;
        ++i;
    }
    if (letters == 0)
        return false;
    if (i < text.size() && text[i] == '$')
        ++i;
    uint64_t r = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        r = r * 10 + static_cast<uint64_t>(text[i] - '0');
        if (++digits > 7)
            return false;
        ++i;
    }
    // The whole text must be consumed, and row 0 is invalid. "XFD1048576" is accepted as the
    // grid's corner, while "XFE1" and "A0" are rejected.
    if (digits == 0 || i != text.size() || r == 0 || r > kMaxRows || c > kMaxColumns)
        return false;
    row = static_cast<uint32_t>(r - 1);
    col = static_cast<uint32_t>(c - 1);
    return true;
}

bool parseRangeName(std::string_view text, CellRange& range)
{
    const size_t colon = text.find(':');
    // Text without a colon is read as a range of a single cell.
    if (colon == std::string_view::npos) {
        if (!parseCellName(text, range.firstRow, range.firstCol))
            return false;
        range.lastRow = range.firstRow;
        range.lastCol = range.firstCol;
        return true;
    }
    // A second colon makes the right-hand part fail as a cell name, so "A1:B2:C3" is rejected. On
    // failure, range may already be partly written.
    if (!parseCellName(text.substr(0, colon), range.firstRow, range.firstCol)
        || !parseCellName(text.substr(colon + 1), range.lastRow, range.lastCol))
        return false;
    // Each axis is ordered separately: "C1:A3" has its columns swapped and becomes A1:C3.
    if (range.lastRow < range.firstRow)
        std::swap(range.lastRow, range.firstRow);
    if (range.lastCol < range.firstCol)
        std::swap(range.lastCol, range.firstCol);
    return true;
}

} // namespace cw
