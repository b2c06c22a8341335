#include "convert/read/excel/SheetShape.h"

#include <algorithm>
#include <string>

namespace cw::excel {

void tidyColumns(Sheet& sheet)
{
    auto& cols = sheet.columns;
    std::stable_sort(cols.begin(), cols.end(), [](const ColumnInfo& a, const ColumnInfo& b) { return a.first < b.first; });
    std::vector<ColumnInfo> clean;
    for (ColumnInfo c : cols) {
        if (!clean.empty() && c.first <= clean.back().last) {
            if (c.last <= clean.back().last)
                continue;
            c.first = clean.back().last + 1;
        }
        clean.push_back(c);
    }
    cols = std::move(clean);
}

void finishOutline(Sheet& sheet, std::vector<Note>& notes)
{
    uint32_t clamped = 0;
    for (RowInfo& r : sheet.rows) {
        if (r.outlineLevel > kMaxOutlineLevel) {
            r.outlineLevel = kMaxOutlineLevel;
            ++clamped;
        }
    }
    for (ColumnInfo& c : sheet.columns) {
        if (c.outlineLevel > kMaxOutlineLevel) {
            c.outlineLevel = kMaxOutlineLevel;
            ++clamped;
        }
    }
    if (clamped)
        notes.push_back({std::to_string(clamped) + " rows or columns were grouped deeper than 7 levels: they keep level 7",
                         "sheet \"" + sheet.name + "\""});
}

uint16_t parseLegacyHash(std::string_view hex)
{
    if (hex.empty() || hex.size() > 4)
        return 0;
    uint16_t value = 0;
    for (const char c : hex) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        value = static_cast<uint16_t>(value << 4 | digit);
    }
    return value;
}

void noteSaltedHash(std::vector<Note>& notes, std::string_view sheet)
{
    if (sheet.empty())
        notes.push_back({"the workbook's structure protection has a password the document cannot keep: it stays "
                         "protected without one",
                         ""});
    else
        notes.push_back({"the sheet's protection has a password the document cannot keep: it stays protected without one",
                         "sheet \"" + std::string(sheet) + "\""});
}

void applyProtectionFlags(SheetProtection& p, const bool (&b)[15])
{
    p.editObjects = !b[0];
    p.editScenarios = !b[1];
    p.formatCells = !b[2];
    p.formatColumns = !b[3];
    p.formatRows = !b[4];
    p.insertColumns = !b[5];
    p.insertRows = !b[6];
    p.insertHyperlinks = !b[7];
    p.deleteColumns = !b[8];
    p.deleteRows = !b[9];
    p.selectLocked = !b[10];
    p.sort = !b[11];
    p.autoFilter = !b[12];
    p.pivotTables = !b[13];
    p.selectUnlocked = !b[14];
}

} // namespace cw::excel
