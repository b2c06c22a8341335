// Over the formula cells of the corpus: calderwick-convert writes each workbook as .ods, LibreOffice
// loads it, recalculates every formula and saves it again, and each recalculated value must equal
// the result the workbook cached, except where listed below with the reason. Set CW_SHOW_ALL to
// list every differing cell, CW_SHOW_ERRORS to list the errors LibreOffice names otherwise.
#include "convert/formula/FormulaTranslator.h"
#include "convert/read/WorkbookReader.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include <gtest/gtest.h>

using namespace cw;
using namespace cw::test;

namespace {

// Formula cells whose recalculated value differs from the cached one, by file: at most how many,
// and why. Every other file must agree on every compared cell. None of these comes from the
// translation: each is a difference between LibreOffice's functions and the application that
// cached the results, or a file whose cached results are not that application's.
const KnownDifference kKnownDifferences[] = {
    // Test sheets of function edge cases, whose check cells turn each difference into more.
    {"gnumeric__address.xls", 735,
     "results cached by Gnumeric; LibreOffice's ADDRESS writes 'Sheet.$A$1' for Excel's 'Sheet!$A$1', takes "
     "the first cell of an area argument where the cache has #VALUE!, and its own errors (Err:502) have no "
     "ERROR.TYPE, which the sheet's check cells compare"},
    {"gnumeric__functions.xls", 119,
     "error cases: LibreOffice's ERROR.TYPE gives #N/A for its own errors (Err:502), which the sheet's check "
     "cells compare, and its counts of passed checks follow"},
    {"gnumeric__statfuns.xls", 6,
     "LibreOffice's ZTEST differs in the ninth digit, beyond the sheet's own tolerance; its checks follow"},
    {"poi__FormulaEvalTestData.xls", 112,
     "function edge cases where LibreOffice differs: booleans count as numbers (\"its \"&(2<3) gives \"its 1\"), "
     "texts in arguments are not converted to numbers, serials before 1900-03-01 are one day off, DOLLAR uses "
     "the machine's currency, errors are passed on in another order"},
    {"sheetjs__formula_stress_test.xls", 20,
     "LibreOffice counts booleans in ranges as numbers (AVERAGE, COUNT, DEVSQ...), computes DURATION, "
     "MDURATION, ODDFPRICE, ODDFYIELD, XNPV and IMDIV otherwise, reads the code page of CHAR and CODE and the "
     "calendar of a TEXT format otherwise, and knows JIS, which the Mac application that cached #NAME? lacked"},
    {"sheetjs__ErrorTypes.xls", 1, "LibreOffice's ERROR.TYPE of #NULL! is #N/A, not 1"},
    // TEXT with format codes LibreOffice reads otherwise ("y", "A/P", "###.##%", "\"%\"%").
    {"poi__DateFormatTests.xlsx", 16, "TEXT with date format codes LibreOffice reads otherwise (\"y\", \"A/P\")"},
    {"poi__NumberFormatTests.xlsx", 204, "TEXT with number format codes LibreOffice reads otherwise"},
    {"poi__15228.xls", 1, "TEXT(x, \"###.##%\"): Excel keeps the point (\"4.%\"), LibreOffice does not"},
    // Results that depend on the moment.
    {"oxsdk__PerformanceArabic.xlsx", 2504, "products and sums of RANDBETWEEN draws, drawn again by LibreOffice"},
    {"oxsdk__BillingStatement_TP10073877.xltx", 1, "a copy of a TODAY() cell"},
    // Cached results that are not an application's.
    {"phpss__32readwriteComboChart1.xlsx", 75,
     "written by PhpSpreadsheet with empty cached results and formulas that point at column XFD"},
    {"sheetjs__write_97.xls", 2, "written by Quattro Pro, which caches TRUE() and FALSE() as the numbers 1 and 0"},
    {"xlsxwriter__dynamic_array01.xlsx", 1, "written by XlsxWriter, which caches 0 for every formula"},
    // What the document does not carry.
    {"phpss__issue.3613.xlsx", 45,
     "INDIRECT of texts such as \"1月!A:A\" (a sheet name starting with a digit, whole columns), which "
     "LibreOffice cannot resolve (Err:504), as in its own import"},
    {"poi__ConditionalFormattingSamples.xlsx", 12,
     "COUNTIFS criteria compared with case and as regular expressions until the document carries "
     "kCalculationSettings (11 cells), and SUBTOTAL(9) over rows an AutoFilter hides, which the document "
     "marks as hidden, not as filtered (1 cell)"},
};

// Functions whose results depend on the moment or the machine: their cells are not compared.
constexpr std::string_view kVolatile[] = {"NOW(", "TODAY(", "RAND(", "RANDBETWEEN(", "INFO(", "CELL("};

std::string cachedText(const Workbook& book, const Cell& cell)
{
    char number[40];
    switch (cell.type) {
    case CellType::Number:
        std::snprintf(number, sizeof number, "%.15g", cell.number);
        return number;
    case CellType::Text: return "\"" + std::string(book.strings.get(cell.text)) + "\"";
    case CellType::Boolean: return cell.boolean ? "TRUE" : "FALSE";
    case CellType::Error: return std::string(errorText(cell.error));
    case CellType::Empty: return "(empty)";
    }
    return "?";
}

std::string loText(const LoCell& cell)
{
    return cell.valueType + " " + cell.value + " \"" + cell.text + "\"";
}

bool isLoError(const LoCell& cell)
{
    return cell.valueType != "float" && cell.value.empty() && !cell.text.empty()
        && (cell.text[0] == '#' || cell.text.rfind("Err:", 0) == 0);
}

// Whether LibreOffice's recalculated value equals the cached one.
bool sameValue(const Workbook& book, const Cell& cached, const LoCell& lo)
{
    if (isLoError(lo))
        return cached.type == CellType::Error && lo.text == errorText(cached.error);
    if (cached.type == CellType::Text && book.strings.get(cached.text).empty())
        return lo.value.empty() && (lo.valueType.empty() || lo.valueType == "string");
    switch (cached.type) {
    case CellType::Number: {
        double value = 0;
        if (lo.valueType == "date") {
            if (!loDateToSerial(lo.value, book.date1904, value))
                return false;
        } else if (lo.valueType == "time") {
            if (!loDurationToDays(lo.value, value))
                return false;
        } else if (lo.valueType == "float" || lo.valueType == "percentage" || lo.valueType == "currency") {
            value = std::strtod(lo.value.c_str(), nullptr);
        } else {
            return false;
        }
        // Iterative and series functions (XIRR, BESSELY...) agree to about eight digits.
        const double scale = std::max({1.0, std::fabs(value), std::fabs(cached.number)});
        return std::fabs(value - cached.number) <= 1e-7 * scale;
    }
    case CellType::Text: {
        const std::string_view text = book.strings.get(cached.text);
        return lo.valueType == "string" && (lo.value == text || (lo.value.empty() && lo.text == text));
    }
    case CellType::Boolean:
        return lo.valueType == "boolean" && lo.value == (cached.boolean ? "true" : "false");
    case CellType::Error:
        return false;
    case CellType::Empty:
        return lo.value.empty() && lo.text.empty();
    }
    return false;
}

struct Source {
    QString path;
    std::shared_ptr<Workbook> book;
    QString ods;
};

struct FileTally {
    size_t cells = 0;
    size_t translated = 0;
    size_t volatileCells = 0;
    size_t external = 0;
    size_t compared = 0;
    size_t agreed = 0;
    size_t otherError = 0; // agreed: both errors, of kinds named differently
    std::vector<std::string> differences;
};

} // namespace

TEST(FormulaCorpus, LibreOfficeRecalculatesTheCachedResults)
{
    CW_REQUIRE_CORPUS();
    if (!libreOfficeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString convert = binDir() + QStringLiteral("/calderwick-convert");
    ASSERT_TRUE(QFileInfo::exists(convert)) << convert.toStdString();

    // The workbooks with formulas, read as calderwick-convert reads them.
    std::vector<Source> sources;
    for (const QString& path : corpusFiles({".xlsx", ".xlsm", ".xltx", ".xltm", ".xls"})) {
        if (!corpusMalformed(path).isEmpty())
            continue;
        std::shared_ptr<Workbook> book;
        try {
            book = readWorkbook(path.toStdString());
        } catch (const std::exception&) {
            continue;
        }
        bool formulas = false;
        for (const Sheet& sheet : book->sheets)
            formulas = formulas || !sheet.formulas.empty();
        if (formulas)
            sources.push_back({path, std::move(book), {}});
    }
    ASSERT_FALSE(sources.empty());

    QTemporaryDir dir;
    QStringList arguments{QStringLiteral("-o"), dir.filePath(QStringLiteral("ods"))};
    for (const Source& s : sources)
        arguments += s.path;
    QDir().mkpath(dir.filePath(QStringLiteral("ods")));
    QProcess process;
    process.start(convert, arguments);
    ASSERT_TRUE(process.waitForFinished(600000));
    // "ok      <input> -> <output>"
    std::map<QString, QString> outputs;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const int arrow = line.indexOf(QStringLiteral(" -> "));
        if (line.startsWith(QStringLiteral("ok")) && arrow > 0)
            outputs[line.mid(2, arrow - 2).trimmed()] = line.mid(arrow + 4).trimmed();
    }
    QStringList odsFiles;
    for (Source& s : sources) {
        const auto it = outputs.find(s.path);
        EXPECT_NE(it, outputs.end()) << "not converted: " << s.path.toStdString();
        if (it != outputs.end()) {
            s.ods = it->second;
            odsFiles += s.ods;
        }
    }
    const QString fodsDir = dir.filePath(QStringLiteral("fods"));
    ASSERT_TRUE(libreOfficeConvert(odsFiles, fodsDir, QStringLiteral("fods"), 900, true));

    std::map<std::string, FileTally> tallies;
    FileTally total;
    std::map<std::string, size_t> errorPairs; // cached error -> LibreOffice's, where they differ
    for (const Source& s : sources) {
        if (s.ods.isEmpty())
            continue;
        const std::string file = QFileInfo(s.path).fileName().toStdString();
        const QString fods = fodsDir + QLatin1Char('/') + QFileInfo(s.ods).completeBaseName() + QStringLiteral(".fods");
        LoDocument lo;
        try {
            lo = readFods(fods);
        } catch (const std::exception& e) {
            ADD_FAILURE() << file << ": " << e.what();
            continue;
        }
        const Workbook& book = *s.book;
        FileTally& tally = tallies[file];
        FormulaTranslator translator(book);
        for (uint32_t si = 0; si < book.sheets.size() && si < lo.sheets.size(); ++si) {
            const Sheet& sheet = book.sheets[si];
            for (const Formula& f : sheet.formulas) {
                const Cell& cell = sheet.cells[f.cell];
                const std::string_view text = book.formulaTexts.get(f.text);
                ++tally.cells;
                if (!translator.translate(text, si, f.originRow, f.originCol, cell.row, cell.col))
                    continue;
                ++tally.translated;
                const std::string& odf = translator.text();
                if (odf.find("'#$") != std::string::npos) {
                    ++tally.external;
                    continue;
                }
                bool volatileCell = false;
                for (std::string_view v : kVolatile)
                    volatileCell = volatileCell || odf.find(v) != std::string::npos;
                if (volatileCell) {
                    ++tally.volatileCells;
                    continue;
                }
                ++tally.compared;
                const auto it = lo.sheets[si].cells.find({static_cast<int>(cell.row), static_cast<int>(cell.col)});
                const std::string where = book.sheets[si].name + "!" + cellName(cell.row, cell.col);
                if (it == lo.sheets[si].cells.end()) {
                    if (cell.type == CellType::Empty
                        || (cell.type == CellType::Text && book.strings.get(cell.text).empty())) {
                        ++tally.agreed;
                    } else {
                        tally.differences.push_back(where + " " + std::string(text) + ": cached "
                                                    + cachedText(book, cell) + ", LibreOffice has nothing");
                    }
                    continue;
                }
                if (it->second.formula.empty()) {
                    tally.differences.push_back(where + " " + std::string(text) + ": no formula in the document");
                    continue;
                }
                if (sameValue(book, cell, it->second)) {
                    ++tally.agreed;
                } else if (cell.type == CellType::Error && isLoError(it->second)) {
                    // LibreOffice names some errors otherwise (Err:502 for #NUM!, ...).
                    ++tally.agreed;
                    ++tally.otherError;
                    ++errorPairs[std::string(errorText(cell.error)) + " -> " + it->second.text];
                    if (qEnvironmentVariableIsSet("CW_SHOW_ERRORS"))
                        std::printf("    %s %s %s -> %s\n", file.c_str(), where.c_str(), errorText(cell.error).data(), it->second.text.c_str());
                } else {
                    tally.differences.push_back(where + " " + std::string(text) + " -> " + it->second.formula
                                                + ": cached " + cachedText(book, cell) + ", LibreOffice "
                                                + loText(it->second));
                }
            }
        }
        total.cells += tally.cells;
        total.translated += tally.translated;
        total.external += tally.external;
        total.volatileCells += tally.volatileCells;
        total.compared += tally.compared;
        total.agreed += tally.agreed;
        total.otherError += tally.otherError;
    }

    std::printf("formula cells %zu in %zu workbooks: %zu translated, %zu refer to other workbooks, %zu volatile, "
                "%zu compared, %zu agree (%zu of them errors LibreOffice names otherwise)\n",
                total.cells, tallies.size(), total.translated, total.external, total.volatileCells, total.compared,
                total.agreed, total.otherError);
    for (const auto& [pair, count] : errorPairs)
        std::printf("  errors named otherwise: %s (%zu)\n", pair.c_str(), count);
    for (const auto& [file, tally] : tallies) {
        size_t known = 0;
        const char* reason = nullptr;
        for (const KnownDifference& k : kKnownDifferences) {
            if (file == k.file) {
                known = k.cells;
                reason = k.reason;
            }
        }
        if (!tally.differences.empty()) {
            std::printf("  %s: %zu of %zu compared differ%s%s\n", file.c_str(), tally.differences.size(),
                        tally.compared, reason ? ", known: " : "", reason ? reason : "");
            const size_t shown = qEnvironmentVariableIsSet("CW_SHOW_ALL") ? tally.differences.size() : reason ? 2 : 20;
            for (size_t i = 0; i < tally.differences.size() && i < shown; ++i)
                std::printf("      %s\n", tally.differences[i].c_str());
        }
        EXPECT_LE(tally.differences.size(), known) << file << ": more formula cells differ than known";
    }
}
