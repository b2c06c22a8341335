// Every .xlsb of the shared corpus read by our reader and by LibreOffice: the same sheets in the same
// order, and in every sheet the same cells with the same values and types. A few of them also go
// through calderwick-convert, and LibreOffice must see in our .ods what it sees in the workbook.
// One LibreOffice batch serves the whole suite.
#include "convert/model/NumberFormat.h"
#include "convert/read/WorkbookReader.h"
#include "tests/support/CorpusComparison.h"
#include "tests/support/ExplainedDifferences.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/ModelText.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace cw;
using namespace cw::test;

namespace {

// Differences that are LibreOffice's, not ours, each with its reason. A cell named here is
// compared and counted as explained; the cell may be "*" (every cell of the sheet) or a range.
// The cell "sheet" names a sheet of LibreOffice's that is no worksheet, "extra sheet" a sheet of
// ours that LibreOffice does not show.
const ExplainedDifference kExplained[] = {
    // Chart and dialog sheets: Excel's Worksheets leave them out, and so do we.
    {"calamine__any_sheets.xlsb", "Chart", "sheet", "a chart sheet"},
    {"sheetjs__BlankSheetTypes.xlsb", "Chart1", "sheet", "a chart sheet"},
    {"sheetjs__BlankSheetTypes.xlsb", "Dialog1", "sheet", "a dialog sheet"},
    // A workbook from Excel 2007 Beta 2, whose sheet list has four more bytes per sheet than later
    // versions write: LibreOffice shows one empty sheet, we the three sheets it lists and the text
    // in the first.
    {"poi__Simple.xlsb", "Sheet1", "*", "LibreOffice does not read the early format's sheets"},
    {"poi__Simple.xlsb", "Sheet2", "extra sheet", "LibreOffice does not read the early format's sheet list"},
    {"poi__Simple.xlsb", "Sheet3", "extra sheet", "LibreOffice does not read the early format's sheet list"},
    // Pivot tables: LibreOffice rebuilds them from their caches in its own words and layout
    // ("Total Result" for "Grand Total", no "Row Labels"); the cells Excel stored are what Excel
    // shows.
    {"sheetjs__pivot_table_test.xlsb", "PTCompact", "*", "pivot table rebuilt by LibreOffice"},
    {"sheetjs__pivot_table_test.xlsb", "PTTabular", "*", "pivot table rebuilt by LibreOffice"},
    {"sheetjs__pivot_table_test.xlsb", "PTOutline", "*", "pivot table rebuilt by LibreOffice"},
    {"sheetjs__formula_stress_test.xlsb", "Database", "B32:P45", "pivot table rebuilt by LibreOffice"},
};

bool close(double a, double b)
{
    return std::fabs(a - b) <= std::max(1e-12, 1e-9 * std::max(std::fabs(a), std::fabs(b)));
}

// One cell's disagreement, or "" when both readers agree.
std::string compareCell(const Workbook& book, const Cell* ours, const LoCell* lo)
{
    const bool ourValue = ours && ours->type != CellType::Empty
                          && !(ours->type == CellType::Text && book.strings.get(ours->text).empty());
    if (!lo || (lo->valueType.empty() && lo->text.find_first_not_of(' ') == std::string::npos))
        return ourValue ? "only we have " + valueText(book, ours) : "";
    if (!ourValue)
        return "only LibreOffice has " + lo->valueType + " '" + lo->text + "'";
    const std::string& type = lo->valueType;
    const std::string theirs = type + " '" + lo->text + "'";
    switch (ours->type) {
    case CellType::Number: {
        const auto kind = classifyNumberFormat(book.styles.numberFormats[book.styles.cellStyles[ours->style].numFmt]);
        double value = 0;
        if (type == "date") {
            if (!loDateToSerial(lo->value, book.date1904, value))
                return "unreadable LibreOffice date " + lo->value;
            if (!isDateOrTimeKind(kind))
                return "we have a plain " + valueText(book, ours) + ", LibreOffice a date " + lo->value;
            return close(ours->number, value) || std::fabs(ours->number - value) < 0.5 / 86400
                       ? ""
                       : "ours " + valueText(book, ours) + ", LibreOffice date " + lo->value;
        }
        if (type == "time") {
            if (!loDurationToDays(lo->value, value))
                return "unreadable LibreOffice time " + lo->value;
            if (!isDateOrTimeKind(kind))
                return "we have a plain " + valueText(book, ours) + ", LibreOffice a time " + lo->value;
            // A time shows the time of day: LibreOffice may keep only the fraction.
            const double fraction = ours->number - std::floor(ours->number);
            return close(ours->number, value) || close(fraction, value) || std::fabs(ours->number - value) < 0.5 / 86400
                       ? ""
                       : "ours " + valueText(book, ours) + ", LibreOffice time " + lo->value;
        }
        if (type != "float" && type != "percentage" && type != "currency")
            return "ours " + valueText(book, ours) + ", LibreOffice " + theirs;
        if (isDateOrTimeKind(kind))
            return "we have a date or time " + valueText(book, ours) + ", LibreOffice a number " + lo->value;
        return close(ours->number, std::strtod(lo->value.c_str(), nullptr))
                   ? ""
                   : "ours " + valueText(book, ours) + ", LibreOffice " + lo->value;
    }
    case CellType::Text: {
        // XML cannot carry control characters: LibreOffice drops them from the texts it writes.
        std::string text;
        for (char c : book.strings.get(ours->text)) {
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n')
                text += c;
        }
        if (type != "string")
            return "ours " + valueText(book, ours) + ", LibreOffice " + theirs;
        // LibreOffice writes the text as its format shows it: a format's text section may pad it.
        return lo->text == text || lo->text.find(text) != std::string::npos
                   ? ""
                   : "ours " + valueText(book, ours) + ", LibreOffice " + theirs;
    }
    case CellType::Boolean:
        if (type == "boolean")
            return (lo->value == "true") == ours->boolean ? "" : "ours " + valueText(book, ours) + ", LibreOffice " + theirs;
        // LibreOffice turns booleans into the numbers 1 and 0 (with a TRUE() or FALSE() formula);
        // Excel shows TRUE and FALSE, and so do we.
        if ((type == "float" || type == "percentage" || type == "currency")
            && std::strtod(lo->value.c_str(), nullptr) == (ours->boolean ? 1.0 : 0.0))
            return "";
        return "ours " + valueText(book, ours) + ", LibreOffice " + theirs;
    case CellType::Error:
        return lo->text == errorText(ours->error) ? "" : "ours " + valueText(book, ours) + ", LibreOffice " + theirs;
    case CellType::Empty:
        break;
    }
    return "";
}

// Workbooks converted end to end, chosen for what they hold: formulas of every kind, shared
// strings and rich text, dates in the 1904 system, errors, merges, hidden sheets.
const char* const kEndToEnd[] = {
    "sheetjs__formula_stress_test.xlsb", "sheetjs__rich_text_stress.xlsb", "sheetjs__1904.xlsb",
    "sheetjs__ErrorTypes.xlsb",          "sheetjs__merge_cells.xlsb",      "sheetjs__sheet_visibility.xlsb",
    "edr__Test_num_double_date_bool_string.xlsb",
};

} // namespace

TEST(XlsbCorpus, AgreesWithLibreOfficeAndConvertsEndToEnd)
{
    CW_REQUIRE_CORPUS();
    if (!libreOfficeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QStringList inputs = corpusFiles({QStringLiteral(".xlsb")});
    ASSERT_FALSE(inputs.isEmpty());
    for (const QString& path : inputs)
        EXPECT_TRUE(corpusMalformed(path).isEmpty()) << "the suite expects every corpus .xlsb to be readable";

    // Our conversions of a representative few, named apart from LibreOffice's own.
    QTemporaryDir temp;
    const QString ours = temp.filePath(QStringLiteral("ours"));
    QDir().mkpath(ours);
    QStringList endToEnd;
    for (const char* name : kEndToEnd)
        endToEnd << corpusFile(QString::fromUtf8(name));
    QProcess convert;
    convert.setProcessChannelMode(QProcess::MergedChannels);
    convert.start(binDir() + QStringLiteral("/calderwick-convert"), QStringList{QStringLiteral("-o"), ours} + endToEnd);
    ASSERT_TRUE(convert.waitForFinished(600000));
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAll().toStdString();
    QStringList lo = inputs;
    for (const QString& path : endToEnd) {
        const QString from = ours + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".ods");
        const QString to = ours + QStringLiteral("/ours-") + QFileInfo(path).completeBaseName() + QStringLiteral(".ods");
        ASSERT_TRUE(QFile::rename(from, to)) << from.toStdString();
        lo << to;
    }

    // A folder of earlier conversions may be given to save LibreOffice's time while working on the
    // reader (then the end-to-end part is skipped).
    QString outDir = qEnvironmentVariable("CW_XLSB_CORPUS_FODS");
    const bool reuse = !outDir.isEmpty() && QDir(outDir).exists();
    if (!reuse) {
        outDir = temp.filePath(QStringLiteral("lo"));
        ASSERT_TRUE(libreOfficeConvert(lo, outDir, QStringLiteral("fods"), 900));
    }

    const ImportTotals totals = compareWithImport(inputs, outDir, compareCell, explainedBy(kExplained),
                                                  qEnvironmentVariableIsSet("CW_XLSB_CORPUS_VERBOSE"), true);
    std::printf("xlsb corpus: %zu files, %zu agree on every cell; %zu cells compared: %zu agree (%.3f%%), %zu formula "
                "results recalculated by LibreOffice, %zu explained, %zu differ; formulas read in %zu of LibreOffice's "
                "%zu formula cells; %zu sheets explained; %zu sheet-list mismatches\n",
                totals.files, totals.filesAgreeing, totals.cells, totals.agreeing,
                totals.cells ? 100.0 * static_cast<double>(totals.agreeing) / static_cast<double>(totals.cells) : 0.0,
                totals.recalculated, totals.explained, totals.differing, totals.ourFormulas, totals.loFormulas,
                totals.explainedSheets, totals.sheetMismatches);
    EXPECT_EQ(totals.files, static_cast<size_t>(inputs.size()));
    EXPECT_EQ(totals.sheetMismatches, 0u);
    EXPECT_EQ(totals.differing, 0u);
    EXPECT_GE(totals.ourFormulas, totals.loFormulas * 99 / 100);
    // Formula results LibreOffice computes differently stay a small share of the formulas (about 9%
    // today): macro functions of the workbooks' own (LibreOffice: #VALUE!), NOW(), TODAY(), RAND(),
    // INFO() and CELL(), booleans in ranges that LibreOffice turns into numbers, names it cannot
    // resolve (Err:520), statistical and financial functions computed with other algorithms.
    EXPECT_LE(totals.recalculated, totals.loFormulas / 8);

    if (reuse)
        return;
    // LibreOffice's view of our .ods: the same sheets, and every cell with the value and type we
    // read, which agree with LibreOffice's own import as compared above (formula results aside,
    // which LibreOffice recalculates in our file as in the workbook).
    for (const QString& path : endToEnd) {
        const std::string file = QFileInfo(path).fileName().toStdString();
        SCOPED_TRACE(file);
        const auto book = readWorkbook(QFile::encodeName(path).toStdString());
        const LoDocument mine = readFods(outDir + QStringLiteral("/ours-") + QFileInfo(path).completeBaseName()
                                         + QStringLiteral(".fods"));
        ASSERT_EQ(mine.sheets.size(), book->sheets.size());
        size_t compared = 0;
        for (size_t si = 0; si < book->sheets.size(); ++si) {
            const Sheet& sheet = book->sheets[si];
            EXPECT_EQ(mine.sheets[si].name, sheet.name);
            forEachCellPair(sheet, mine.sheets[si].cells, [&](CellPosition pos, const Cell* ours, const LoCell* theirs) {
                const std::string problem = compareCell(*book, ours, theirs);
                ++compared;
                // LibreOffice recalculates the formulas of our file too.
                if (problem.empty() || (theirs && !theirs->formula.empty() && ours && ours->hasFormula()))
                    return;
                ADD_FAILURE() << sheet.name << " " << positionName(pos) << ": " << problem;
            });
        }
        EXPECT_GT(compared, 0u);
    }
}
