// What the corpus suites share when they hold a workbook as our reader reads it against
// LibreOffice's import of the same file: the pairing of sheets and cells, and the tally of how
// many cells agree, are explained, or were recalculated by LibreOffice.
#pragma once

#include "convert/model/Workbook.h"
#include "tests/support/LibreOffice.h"

#include <functional>
#include <string>
#include <utility>

namespace cw::test {

using CellPosition = std::pair<int, int>; // (row, col), 0-based, as LibreOffice's cells are keyed

// "B7" for a position.
std::string positionName(CellPosition pos);

// Calls visit for every position where our sheet holds a cell with a value or LibreOffice's holds
// one, in row order. Either cell may be absent (nullptr); ours may be empty where only
// LibreOffice has a value.
void forEachCellPair(const Sheet& ours, const std::map<CellPosition, LoCell>& theirs,
                     const std::function<void(CellPosition, const Cell*, const LoCell*)>& visit);

// One cell's disagreement, or "" when our cell (or none) and LibreOffice's (or none) agree.
using CellJudge = std::function<std::string(const Workbook&, const Cell*, const LoCell*)>;
// The reason a known difference is LibreOffice's, or nullptr. The cell is a cell name, or
// "sheet" (a sheet of LibreOffice's that is no worksheet), "extra sheet" (one of ours that
// LibreOffice does not show) or "name" (a sheet LibreOffice names otherwise).
using Explainer = std::function<const char*(const std::string& file, const std::string& sheet, const std::string& cell)>;

struct ImportTotals {
    size_t files = 0, filesAgreeing = 0, cells = 0, agreeing = 0, explained = 0, recalculated = 0, differing = 0;
    size_t loFormulas = 0, ourFormulas = 0, explainedSheets = 0, sheetMismatches = 0;
};

// Compares each input as our reader reads it with LibreOffice's import of it (fodsDir/STEM.fods),
// sheet by sheet and cell by cell, and returns the counts. An input LibreOffice could not convert
// is a failure when everyConverted, otherwise only printed; one we cannot read is a failure. Sheets must agree in number, order and name (less chart sheets,
// LibreOffice's sheets for external workbooks and what explain names); a cell that differs is
// explained, counted as recalculated (a formula on both sides: LibreOffice recalculates and we
// keep the results Excel stored), or printed and counted as differing. verbose prints the
// recalculated cells as well.
ImportTotals compareWithImport(const QStringList& inputs, const QString& fodsDir, const CellJudge& judge,
                               const Explainer& explain, bool verbose, bool everyConverted);

} // namespace cw::test
