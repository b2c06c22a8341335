// What a reader put in the copy model, as short texts the reader tests compare with what they
// expect: a cell's value, the workbook's sheets, a sheet's outline and protection, a
// drawing's text.
#pragma once

#include "convert/model/Workbook.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace cw::test {

// The cell of the sheet at a cell name ("B7"), or nullptr when there is none.
const Cell* cellAt(const Sheet& sheet, std::string_view name);
// The formula of the given cell of the sheet, or nullptr when it has none (or there is no cell).
const Formula* formulaOf(const Sheet& sheet, const Cell* cell);

// A cell's value: "1.5" (15 significant digits), "'text'", "TRUE", "#N/A", "<empty>", or
// "<none>" for no cell.
std::string valueText(const Workbook& book, const Cell* cell);

// The sheets in order, each with its kind and visibility where they are not the usual:
// "First, Chart (chart), Hidden (hidden), Very (very hidden)".
std::string sheetList(const Workbook& book);

// A sheet's outline, row by row and column by column (one entry per row or column record): the
// level, and whether it is hidden and where a folded group's summary stands:
// "rows 1, 2 hidden, 0 collapsed; columns 2 collapsed".
std::string outlineText(const Sheet& sheet);

// A run of text's format as the descriptions below write it before the run: "[Arial,14pt,#FF0000,b,i]"
// (the font, size and colour where given, then the switches that are on), or "" for none.
std::string runFormat(std::string_view font, double sizePt, std::string_view color,
                      std::initializer_list<std::pair<bool, const char*>> switches);

// A drawing object's text, paragraphs parted by " / ", each with its alignment where it is not
// the start ("center: ") and its runs parted by "|", each with its format:
// "center: [Arial,14pt,#00FF00,b]Hello|[i] world / plain".
std::string shapeText(const DrawingObject& object);

// A sheet's protection: "off", or "on", its password ("hash DAA7", "salted") and what it still
// allows: "on, hash DAA7: select unlocked, insert rows, edit objects, edit scenarios".
std::string protectionText(const SheetProtection& protection);

} // namespace cw::test
