#include "tests/support/CorpusComparison.h"

#include "convert/read/WorkbookReader.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <vector>

namespace cw::test {

std::string positionName(CellPosition pos)
{
    return cellName(static_cast<uint32_t>(pos.first), static_cast<uint32_t>(pos.second));
}

void forEachCellPair(const Sheet& ours, const std::map<CellPosition, LoCell>& theirs,
                     const std::function<void(CellPosition, const Cell*, const LoCell*)>& visit)
{
    std::map<CellPosition, const Cell*> cells;
    for (const Cell& c : ours.cells)
        cells[{static_cast<int>(c.row), static_cast<int>(c.col)}] = &c;
    std::set<CellPosition> positions;
    for (const auto& [pos, cell] : cells) {
        if (cell->type != CellType::Empty)
            positions.insert(pos);
    }
    for (const auto& [pos, cell] : theirs)
        positions.insert(pos);
    for (const CellPosition& pos : positions) {
        const auto o = cells.find(pos);
        const auto t = theirs.find(pos);
        visit(pos, o == cells.end() ? nullptr : o->second, t == theirs.end() ? nullptr : &t->second);
    }
}

namespace {

struct SheetPairs {
    std::vector<const Sheet*> ours;
    std::vector<const LoSheet*> theirs;
};

// Our worksheets and LibreOffice's sheets that stand for them, in order; false (with the failure
// added) when the lists differ.
bool pairSheets(const std::string& file, const Workbook& book, const LoDocument& lo, const Explainer& explain,
                ImportTotals& totals, SheetPairs& pairs)
{
    for (const LoSheet& s : lo.sheets) {
        // LibreOffice adds a sheet for every external workbook a formula links to.
        if (s.name.rfind("'file:", 0) == 0)
            continue;
        if (explain(file, s.name, "sheet")) {
            ++totals.explainedSheets;
            continue;
        }
        pairs.theirs.push_back(&s);
    }
    // Chart sheets hold no cells: the cells are compared on the worksheets.
    for (const Sheet& s : book.sheets) {
        if (s.kind == SheetKind::ChartSheet)
            continue;
        if (explain(file, s.name, "extra sheet"))
            ++totals.explainedSheets;
        else
            pairs.ours.push_back(&s);
    }
    bool same = pairs.theirs.size() == pairs.ours.size();
    for (size_t i = 0; same && i < pairs.theirs.size(); ++i) {
        const std::string& name = pairs.ours[i]->name;
        same = name == pairs.theirs[i]->name || explain(file, name, "name");
    }
    if (same)
        return true;
    std::string a, b;
    for (const Sheet* s : pairs.ours)
        a += "'" + s->name + "' ";
    for (const LoSheet* s : pairs.theirs)
        b += "'" + s->name + "' ";
    ++totals.sheetMismatches;
    ADD_FAILURE() << file << ": sheets differ: ours " << a << "LibreOffice " << b;
    return false;
}

void compareFile(const std::string& file, const Workbook& book, const LoDocument& lo, const CellJudge& judge,
                 const Explainer& explain, bool verbose, ImportTotals& totals)
{
    SheetPairs pairs;
    if (!pairSheets(file, book, lo, explain, totals, pairs))
        return;
    size_t fileCells = 0, fileAgreeing = 0;
    for (size_t si = 0; si < pairs.ours.size(); ++si) {
        const Sheet& sheet = *pairs.ours[si];
        const char* sheetName = sheet.name.c_str();
        forEachCellPair(sheet, pairs.theirs[si]->cells, [&](CellPosition pos, const Cell* ours, const LoCell* theirs) {
            // LibreOffice writes error and boolean constants as formulas (NA(), TRUE()), and "of:="
            // for a formula it could not read.
            const bool constant = ours && !ours->hasFormula() && (ours->type == CellType::Error || ours->type == CellType::Boolean);
            if (theirs && !theirs->formula.empty() && theirs->formula != "of:=" && !constant) {
                ++totals.loFormulas;
                if (ours && ours->hasFormula())
                    ++totals.ourFormulas;
                else
                    std::printf("  %s [%s] %s: no formula read for LibreOffice's %s\n", file.c_str(), sheetName,
                                positionName(pos).c_str(), theirs->formula.c_str());
            }
            ++fileCells;
            const std::string problem = judge(book, ours, theirs);
            if (problem.empty()) {
                ++fileAgreeing;
                return;
            }
            const std::string name = positionName(pos);
            if (explain(file, sheet.name, name)) {
                ++totals.explained;
                return;
            }
            // A formula cell whose value differs counts as recalculated, provided we read a
            // formula there too.
            if (theirs && !theirs->formula.empty() && ours && ours->hasFormula()) {
                ++totals.recalculated;
                if (verbose)
                    std::printf("  %s [%s] %s (recalculated): %s\n", file.c_str(), sheetName, name.c_str(), problem.c_str());
                return;
            }
            ++totals.differing;
            std::printf("  %s [%s] %s: %s\n", file.c_str(), sheetName, name.c_str(), problem.c_str());
        });
    }
    totals.cells += fileCells;
    totals.agreeing += fileAgreeing;
    totals.filesAgreeing += fileCells == fileAgreeing;
}

} // namespace

ImportTotals compareWithImport(const QStringList& inputs, const QString& fodsDir, const CellJudge& judge,
                               const Explainer& explain, bool verbose, bool everyConverted)
{
    ImportTotals totals;
    for (const QString& path : inputs) {
        const std::string file = QFileInfo(path).fileName().toStdString();
        const QString fods = fodsDir + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".fods");
        if (!QFileInfo::exists(fods)) {
            if (everyConverted)
                ADD_FAILURE() << file << ": LibreOffice could not convert it";
            else
                std::printf("  %s: LibreOffice could not convert it\n", file.c_str());
            continue;
        }
        ++totals.files;
        std::shared_ptr<Workbook> book;
        try {
            book = readWorkbook(QFile::encodeName(path).toStdString());
        } catch (const ReadError& e) {
            ADD_FAILURE() << file << ": " << e.what();
            continue;
        }
        compareFile(file, *book, readFods(fods), judge, explain, verbose, totals);
    }
    return totals;
}

} // namespace cw::test
