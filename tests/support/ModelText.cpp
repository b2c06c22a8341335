/*
 * Turns parts of the copy model into short texts and finds cells and formulas in it, so tests can
 * compare what a reader produced with an expected string. cellAt and formulaOf search a sheet's
 * vectors one entry at a time. formulaOf depends on the cell pointer that cellAt returns pointing
 * into that same sheet's cells. The text builders look up names in small tables indexed by enum
 * value and join the pieces with fixed separators. shapeText builds the prefix of each run through
 * runFormat.
 */
#include "tests/support/ModelText.h"

#include <cstdio>
#include <utility>

namespace cw::test {

const Cell* cellAt(const Sheet& sheet, std::string_view name)
{
    uint32_t row = 0, col = 0;
    // A name that parseCellName rejects gives nullptr, the same result as a valid name with no
    // cell.
    if (!parseCellName(name, row, col))
        return nullptr;
    // The first cell with that row and column is returned.
    for (const Cell& c : sheet.cells) {
        if (c.row == row && c.col == col)
            return &c;
    }
    return nullptr;
}

const Formula* formulaOf(const Sheet& sheet, const Cell* cell)
{
    if (!cell)
        return nullptr;
    // Formulas refer to their cell by its index in sheet.cells, so the cell pointer must point
    // into this same sheet's cells for the index to match.
    const auto index = static_cast<uint32_t>(cell - sheet.cells.data());
    for (const Formula& f : sheet.formulas) {
        if (f.cell == index)
            return &f;
    }
    return nullptr;
}

std::string valueText(const Workbook& book, const Cell* cell)
{
    if (!cell)
        return "<none>";
    switch (cell->type) {
    case CellType::Empty: return "<empty>";
    case CellType::Number: {
        char buf[40];
        // %.15g keeps 15 significant digits, so 0.1 + 0.2 prints as "0.3" and 1e20 as "1e+20".
        std::snprintf(buf, sizeof buf, "%.15g", cell->number);
        return buf;
    }
    case CellType::Text: return "'" + std::string(book.strings.get(cell->text)) + "'";
    case CellType::Boolean: return cell->boolean ? "TRUE" : "FALSE";
    case CellType::Error: return std::string(errorText(cell->error));
    }
    // Reached only for a type value outside the listed enumerators.
    return "?";
}

std::string sheetList(const Workbook& book)
{
    // Both tables are indexed by the enum's integer value. The empty first entry stands for the
    // usual kind or visibility, and the entries must follow the enums' order.
    static const char* const kKinds[] = {"", " (chart)", " (macro)", " (dialog)"};
    static const char* const kVisibilities[] = {"", " (hidden)", " (very hidden)"};
    std::string out;
    for (const Sheet& s : book.sheets) {
        if (!out.empty())
            out += ", ";
        out += s.name + kKinds[static_cast<int>(s.kind)] + kVisibilities[static_cast<int>(s.visibility)];
    }
    return out;
}

namespace {

template <class Entries> std::string outlineEntries(const Entries& entries)
{
    std::string out;
    for (const auto& e : entries) {
        // The first entry is preceded by a space and later ones by ", ", which gives "rows 1, 2
        // hidden" after the caller's word. With no entries the word stands alone.
        out += out.empty() ? " " : ", ";
        out += std::to_string(e.outlineLevel);
        if (e.hidden)
            out += " hidden";
        if (e.collapsed)
            out += " collapsed";
    }
    return out;
}

} // namespace

std::string outlineText(const Sheet& sheet)
{
    return "rows" + outlineEntries(sheet.rows) + "; columns" + outlineEntries(sheet.columns);
}

std::string runFormat(std::string_view font, double sizePt, std::string_view color,
                      std::initializer_list<std::pair<bool, const char*>> switches)
{
    std::string format;
    if (!font.empty())
        format.append(font).append(",");
    if (sizePt > 0) {
        char size[32];
        std::snprintf(size, sizeof size, "%gpt,", sizePt);
        format += size;
    }
    if (!color.empty())
        format.append("#").append(color).append(",");
    for (const auto& [on, tag] : switches) {
        if (on)
            format.append(tag).append(",");
    }
    // Each piece ends in a comma, and the last comma is cut before bracketing. "Arial", 14,
    // "FF0000" and bold give "Arial,14pt,#FF0000,b," and then "[Arial,14pt,#FF0000,b]".
    return format.empty() ? format : "[" + format.substr(0, format.size() - 1) + "]";
}

std::string shapeText(const DrawingObject& object)
{
    static const char* const kAligns[] = {"", "center: ", "end: ", "justify: "};
    std::string out;
    for (const ShapeParagraph& paragraph : object.text) {
        if (!out.empty())
            out += " / ";
        out += kAligns[static_cast<int>(paragraph.align)];
        for (size_t i = 0; i < paragraph.runs.size(); ++i) {
            const ShapeRun& r = paragraph.runs[i];
            if (i > 0)
                out += "|";
            // Six hex digits and the terminator fit in 8 bytes. An unset colour stays empty, and
            // runFormat then leaves it out.
            char color[8] = "";
            if (r.color.set)
                std::snprintf(color, sizeof color, "%06X", r.color.rgb);
            out += runFormat(r.font, r.sizePt, color, {{r.bold, "b"}, {r.italic, "i"}, {r.underline, "u"}});
            out += r.text;
        }
    }
    return out;
}

std::string protectionText(const SheetProtection& p)
{
    if (!p.on)
        return "off";
    std::string out = "on";
    if (p.legacyHash != 0) {
        char hash[16];
        // %04X pads to four hex digits, so 0x1A is written as "001A".
        std::snprintf(hash, sizeof hash, ", hash %04X", p.legacyHash);
        out += hash;
    }
    if (p.saltedHash)
        out += ", salted";
    const std::pair<bool, const char*> actions[] = {
        {p.selectLocked, "select locked"},   {p.selectUnlocked, "select unlocked"}, {p.formatCells, "format cells"},
        {p.formatColumns, "format columns"}, {p.formatRows, "format rows"},         {p.insertColumns, "insert columns"},
        {p.insertRows, "insert rows"},       {p.insertHyperlinks, "insert links"},  {p.deleteColumns, "delete columns"},
        {p.deleteRows, "delete rows"},       {p.sort, "sort"},                      {p.autoFilter, "filter"},
        {p.pivotTables, "pivot tables"},     {p.editObjects, "edit objects"},       {p.editScenarios, "edit scenarios"},
    };
    // A colon goes before the first allowed action and commas before the later ones: "on: sort,
    // filter".
    const char* separator = ":";
    for (const auto& [allowed, action] : actions) {
        if (allowed) {
            out += std::string(separator) + " " + action;
            separator = ",";
        }
    }
    return out;
}

} // namespace cw::test
