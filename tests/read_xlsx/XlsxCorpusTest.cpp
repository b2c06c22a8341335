// Reads every .xlsx/.xlsm/.xltx/.xltm workbook of the corpus with our reader and compares sheet
// names and every cell's value and type with LibreOffice's own import of the same file.
#include "convert/model/NumberFormat.h"
#include "convert/read/WorkbookReader.h"
#include "convert/read/package/OpcPackage.h"
#include "convert/read/xlsx/XlsxParts.h"
#include "tests/support/CorpusComparison.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

using namespace cw;

namespace {

// Files where LibreOffice's import and ours are known to differ, with the number of cells that
// differ and why. Every other file must agree on every cell.
using cw::test::KnownDifference;
// Our cells keep the results Excel cached in the file, as Excel shows them; LibreOffice computes
// some cells afresh, and rebuilds pivot tables from their caches in its own words.
const KnownDifference kKnownDifferences[] = {
    // Pivot tables rebuilt by LibreOffice: its own captions ("Total Result", "Data", "- multiple -")
    // and layout instead of the cells Excel stored.
    {"calamine__pivots.xlsx", 63, "pivot tables rebuilt by LibreOffice"},
    {"gnumeric__groups-xl.xlsx", 482, "pivot table rebuilt by LibreOffice"},
    {"oxsdk__Pivot.xlsx", 1, "pivot table rebuilt by LibreOffice"},
    {"oxsdk__SalesReport_TP10073884.xltx", 194, "pivot tables rebuilt by LibreOffice"},
    {"phpss__PivotTableSimple.xlsx", 18, "pivot table rebuilt by LibreOffice (the file stores no cells for it)"},
    {"poi__54436.xlsx", 2, "pivot table rebuilt by LibreOffice"},
    {"poi__ExcelPivotTableSample.xlsx", 7, "pivot tables rebuilt by LibreOffice"},
    {"poi__WithChartSheet.xlsx", 76, "pivot tables rebuilt by LibreOffice"},
    // Volatile functions recalculated by LibreOffice on load: RANDBETWEEN and what depends on it,
    // TODAY(), INDIRECT (which LibreOffice also fails on: Err:504).
    // Random draws and the month of TODAY() change from run to run: any of its 7504 formula cells
    // may differ (about 5700 do).
    {"oxsdk__PerformanceArabic.xlsx", 7504, "RANDBETWEEN and TODAY() recalculated by LibreOffice"},
    {"oxsdk__BillingStatement_TP10073877.xltx", 2, "TODAY() recalculated by LibreOffice"},
    {"phpss__issue.3613.xlsx", 45, "INDIRECT recalculated by LibreOffice, which fails with Err:504"},
    // Structured references to tables (Table[Column], [@Column]) that LibreOffice cannot resolve
    // here: its results are Err:507/508/509 where Excel cached numbers and texts (one is TODAY()).
    {"oxsdk__BalanceSheet_TP10073876.xltx", 12, "structured references LibreOffice fails on"},
    {"oxsdk__EmployeeTimeCard_TP10192140.xltx", 10, "structured references LibreOffice fails on"},
    {"oxsdk__GroceryList_TP10196260.xltx", 1, "structured reference LibreOffice fails on"},
    {"oxsdk__PortfolioAnalysis_TP10073883.xltx", 15, "structured references LibreOffice fails on, and TODAY()"},
    {"poi__StructuredReferences.xlsx", 9, "structured references LibreOffice fails on"},
    // Files from writers other than Excel are recalculated by LibreOffice on load.
    {"calamine__errors.xlsx", 4,
     "error results recalculated by LibreOffice: an intersection with an external reference and "
     "VLOOKUP/SQRT give #REF!, #NAME? and Err:502 where Excel cached #NULL!, #REF!, #NUM! and #N/A"},
    {"phpss__32readwriteComboChart1.xlsx", 29,
     "written by PhpSpreadsheet with empty cached results (<v></v>), which LibreOffice computes; one "
     "cached text keeps a trailing space that LibreOffice's recalculation drops"},
    {"xlsxwriter__dynamic_array01.xlsx", 1, "written by XlsxWriter with a cached 0 that LibreOffice computes as 0.5"},
};

// Files LibreOffice cannot open at all; we read them and only check that.
const char* const kUnreadableByLibreOffice[] = {
    // Zip entries use "\" separators and lower-case part names; Excel and we accept that.
    "poi__49609.xlsx",
};

// Sheets that LibreOffice renames on import (file -> our name, LibreOffice's name).
const std::map<std::string, std::pair<std::string, std::string>> kRenamedByLibreOffice = {
    // LibreOffice appends " -1" to this sheet's name; Excel shows the name the workbook gives.
    {"poi__64508.xlsx", {"sheet1", "sheet1 -1"}},
};

std::vector<unsigned char> readBytes(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

bool closeEnough(double a, double b, double relative, double absolute)
{
    return std::fabs(a - b) <= std::max(absolute, relative * std::max(std::fabs(a), std::fabs(b)));
}

struct Tally {
    size_t compared = 0;
    size_t agreed = 0;
    std::vector<std::string> differences;
};

std::string describe(const Workbook& book, const Cell& c)
{
    switch (c.type) {
    case CellType::Number: return "number " + std::to_string(c.number);
    case CellType::Text: return "text \"" + std::string(book.strings.get(c.text)) + "\"";
    case CellType::Boolean: return c.boolean ? "TRUE" : "FALSE";
    case CellType::Error: return std::string(errorText(c.error));
    case CellType::Empty: return "no value";
    }
    return "?";
}

// Compares one of our cells (or none) with LibreOffice's; true when they agree.
bool agree(const Workbook& book, const Cell* ours, const test::LoCell* lo)
{
    const bool ourValue = ours && ours->type != CellType::Empty;
    if (!lo)
        return !ourValue || (ours->type == CellType::Text && book.strings.get(ours->text).empty());
    if (!ourValue)
        return false;
    const std::string& type = lo->valueType;
    switch (ours->type) {
    case CellType::Number: {
        const auto kind = classifyNumberFormat(
            book.styles.numberFormats[book.styles.cellStyles[ours->style].numFmt]);
        double loValue = 0;
        // The type: a number under a date or time format is a date or time to both.
        const bool loDate = type == "date" || type == "time";
        if (loDate != isDateOrTimeKind(kind))
            return false;
        if (type == "date") {
            if (!test::loDateToSerial(lo->value, book.date1904, loValue))
                return false;
            return closeEnough(ours->number, loValue, 1e-9, 1e-6);
        }
        if (type == "time") {
            if (!test::loDurationToDays(lo->value, loValue))
                return false;
            // A time shows the time of day: LibreOffice may keep only the fraction.
            return closeEnough(ours->number, loValue, 1e-9, 1e-6)
                   || closeEnough(ours->number - std::floor(ours->number), loValue, 1e-9, 1e-6);
        }
        if (type != "float" && type != "percentage" && type != "currency")
            return false;
        try {
            loValue = std::stod(lo->value);
        } catch (...) {
            return false;
        }
        return closeEnough(ours->number, loValue, 1e-9, 1e-12);
    }
    case CellType::Text: {
        const std::string_view text = book.strings.get(ours->text);
        // A formula's empty text: LibreOffice writes the cell without a value type.
        if (type.empty() && !lo->formula.empty())
            return text.empty() && trimmed(lo->text).empty();
        if (type != "string")
            return false;
        if (lo->text == text)
            return true;
        // LibreOffice writes the text as shown: a format's padding (_x, *x, "\ ") adds spaces.
        const std::string_view code = book.styles.numberFormats[book.styles.cellStyles[ours->style].numFmt];
        return code != "General" && code != "@" && trimmed(lo->text) == trimmed(text);
    }
    case CellType::Boolean: {
        if (type == "boolean")
            return (lo->value == "true") == ours->boolean;
        // LibreOffice turns booleans into the numbers 1 and 0, shown in the cell's number format
        // (a date format makes them 1899-12-31 and 1899-12-30); Excel shows TRUE and FALSE.
        double loValue = -1;
        if (type == "date")
            test::loDateToSerial(lo->value, false, loValue);
        else if (type == "float" || type == "percentage" || type == "currency")
            loValue = std::atof(lo->value.c_str());
        return loValue == (ours->boolean ? 1.0 : 0.0);
    }
    case CellType::Error:
        return lo->text == errorText(ours->error);
    case CellType::Empty:
        break;
    }
    return false;
}

std::string describeLo(const test::LoCell& c)
{
    return c.valueType + " " + c.value + " \"" + c.text + "\"";
}

// The names of the sheets that are not worksheets (chart and dialog sheets), which LibreOffice
// imports and the copy model leaves out.
std::set<std::string> nonWorksheetNames(const QString& path)
{
    std::set<std::string> names;
    try {
        const auto bytes = readBytes(path);
        OpcPackage package(bytes);
        const Relationships root = package.relationships("");
        const Relationship* main = root.firstOfKind("officeDocument");
        if (!main)
            return names;
        const auto info = xlsx::readWorkbookPart(package, main->part);
        const Relationships rels = package.relationships(main->part);
        for (const auto& sheet : info.sheets) {
            const Relationship* r = rels.byId(sheet.relId);
            const std::string_view kind = r ? relationshipKind(r->type) : "";
            if (kind == "chartsheet" || kind == "dialogsheet")
                names.insert(sheet.name);
        }
    } catch (const std::exception&) {
    }
    return names;
}

} // namespace

TEST(XlsxCorpus, AgreesWithLibreOffice)
{
    CW_REQUIRE_CORPUS();
    if (!test::libreOfficeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QStringList files = test::corpusFiles({".xlsx", ".xlsm", ".xltx", ".xltm"});
    ASSERT_FALSE(files.isEmpty());

    // One LibreOffice batch for every good file (a developer may point CW_XLSX_REFERENCE_DIR at the
    // .fods of an earlier run to skip it).
    QTemporaryDir outDir;
    QString referenceDir = qEnvironmentVariable("CW_XLSX_REFERENCE_DIR");
    if (referenceDir.isEmpty()) {
        QStringList inputs;
        for (const QString& f : files) {
            if (test::corpusMalformed(f).isEmpty())
                inputs << f;
        }
        referenceDir = outDir.path();
        ASSERT_TRUE(test::libreOfficeConvert(inputs, referenceDir, QStringLiteral("fods"), 900));
    }

    std::map<std::string, const KnownDifference*> known;
    for (const auto& k : kKnownDifferences)
        known[k.file] = &k;
    const std::set<std::string> unreadable(std::begin(kUnreadableByLibreOffice), std::end(kUnreadableByLibreOffice));

    size_t totalCompared = 0, totalAgreed = 0, filesRead = 0;
    const bool verbose = qEnvironmentVariableIsSet("CW_XLSX_VERBOSE");
    for (const QString& path : files) {
        const std::string name = QFileInfo(path).fileName().toStdString();
        if (!test::corpusMalformed(path).isEmpty()) {
            try {
                // A damaged file may come back recovered, with notes that say what was lost.
                const auto book = readWorkbook(path.toStdString());
                if (!book->recovered || book->notes.empty() || !book->notes.front().lost)
                    ADD_FAILURE() << name << ": a damaged file was read without complaint";
                else
                    std::printf("%-60s recovered: %s\n", name.c_str(), book->notes.front().what.c_str());
            } catch (const ReadError& e) {
                std::printf("%-60s refused: %s\n", name.c_str(), e.what());
                EXPECT_GT(std::string(e.what()).size(), 10u);
            }
            continue;
        }
        std::shared_ptr<Workbook> book;
        try {
            book = readWorkbook(path.toStdString());
        } catch (const std::exception& e) {
            ADD_FAILURE() << name << ": " << e.what();
            continue;
        }
        ++filesRead;
        if (unreadable.count(name)) {
            EXPECT_FALSE(book->sheets.empty()) << name;
            std::printf("%-60s read (LibreOffice cannot open it)\n", name.c_str());
            continue;
        }
        const QString fods = referenceDir + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".fods");
        test::LoDocument lo;
        try {
            lo = test::readFods(fods);
        } catch (const std::exception& e) {
            ADD_FAILURE() << name << ": no LibreOffice reference: " << e.what();
            continue;
        }

        Tally tally;
        // Sheets: ours must be LibreOffice's in the same order, less the non-worksheets.
        const std::set<std::string> others = nonWorksheetNames(path);
        std::vector<const test::LoSheet*> loSheets;
        for (const auto& s : lo.sheets) {
            // LibreOffice adds a sheet for each external workbook that formulas refer to.
            if (!others.count(s.name) && s.name.rfind("'file:", 0) != 0)
                loSheets.push_back(&s);
        }
        // Chart sheets hold no cells: the cells are compared on the worksheets.
        std::vector<const Sheet*> ourSheets;
        for (const auto& s : book->sheets) {
            if (s.kind != SheetKind::ChartSheet)
                ourSheets.push_back(&s);
        }
        std::vector<std::string> ourNames, loNames;
        for (const Sheet* s : ourSheets)
            ourNames.push_back(s->name);
        for (const auto* s : loSheets)
            loNames.push_back(s->name);
        if (const auto renamed = kRenamedByLibreOffice.find(name); renamed != kRenamedByLibreOffice.end()) {
            for (std::string& n : loNames) {
                if (n == renamed->second.second)
                    n = renamed->second.first;
            }
        }
        EXPECT_EQ(ourNames, loNames) << name << ": sheet names or order differ";

        for (size_t si = 0; si < ourSheets.size() && si < loSheets.size(); ++si) {
            const Sheet& sheet = *ourSheets[si];
            test::forEachCellPair(sheet, loSheets[si]->cells, [&](test::CellPosition pos, const Cell* oc, const test::LoCell* lc) {
                ++tally.compared;
                if (agree(*book, oc, lc)) {
                    ++tally.agreed;
                } else if (tally.differences.size() < (verbose ? 100000u : 8u)) {
                    tally.differences.push_back(sheet.name + "!" + test::positionName(pos) + ": ours "
                                                + (oc ? describe(*book, *oc) : "absent") + ", LibreOffice "
                                                + (lc ? describeLo(*lc) : "absent"));
                }
            });
        }
        totalCompared += tally.compared;
        totalAgreed += tally.agreed;
        std::printf("%-60s %6zu cells compared, %6zu agree\n", name.c_str(), tally.compared, tally.agreed);
        for (const auto& d : tally.differences)
            std::printf("    %s\n", d.c_str());

        const size_t differing = tally.compared - tally.agreed;
        const auto k = known.find(name);
        if (k == known.end())
            EXPECT_EQ(differing, 0u) << name << " differs from LibreOffice";
        else
            EXPECT_LE(differing, k->second->cells) << name << ": more differences than the known " << k->second->reason;
    }
    std::printf("total: %zu files read, %zu cells compared, %zu agree (%.4f%%)\n", filesRead, totalCompared, totalAgreed,
                totalCompared ? 100.0 * static_cast<double>(totalAgreed) / static_cast<double>(totalCompared) : 0.0);
    // Every file outside the known list agrees on every cell; the known differences are about 3%
    // of all cells (RANDBETWEEN in one file alone accounts for most).
    EXPECT_GE(static_cast<double>(totalAgreed), 0.96 * static_cast<double>(totalCompared));
}
