// Every .xls of the shared corpus read by our reader and by LibreOffice: the same sheets, and in
// every sheet the same cells with the same values and types. Damaged or encrypted files must fail
// with a clear message.
#include "convert/model/NumberFormat.h"
#include "convert/read/WorkbookReader.h"
#include "tests/support/CorpusComparison.h"
#include "tests/support/ExplainedDifferences.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace cw;
using namespace cw::test;

namespace {

// Differences that are LibreOffice's, not ours, each with its reason. Cells named here are
// compared but not counted against the floor.
const ExplainedDifference kExplained[] = {
    // Sheets LibreOffice shows that are no worksheets: Excel's Worksheets leave them out, and so
    // do we (Excel 4 macro sheets are in Worksheets, and in ours). LibreOffice also adds "local-table", the data of a chart sheet's chart.
    {"calamine__any_sheets.xls", "Chart", "sheet", "a chart sheet"},
    {"calamine__any_sheets.xls", "local-table", "sheet", "LibreOffice's table of a chart sheet's data"},
    {"phpss__chartsheet.xls", "Chart1", "sheet", "a chart sheet"},
    {"phpss__chartsheet.xls", "local-table", "sheet", "LibreOffice's table of a chart sheet's data"},
    {"poi__ex42570-20305.xls", "Chart", "sheet", "a chart sheet"},
    {"poi__ex42570-20305.xls", "local-table", "sheet", "LibreOffice's table of a chart sheet's data"},
    // The cells of an Excel 4 macro sheet hold macro functions (RETURN, ERROR, ...), which
    // LibreOffice does not know and shows as #NAME?; we keep the results the workbook saved.
    {"poi__60405.xls", "Macro1", "*", "macro functions LibreOffice does not know"},
    // The workbook lists one sheet, a chart sheet without a name; its substream holds the chart
    // and, as cells, the data table the chart draws. LibreOffice shows that table as a worksheet
    // it calls "Sheet2"; we leave chart sheets out, as with the files above.
    {"poi__64130.xls", "Sheet2", "sheet", "a chart sheet's data table (the workbook has no worksheet)"},
    // The sheet names of single-sheet Excel 3 and 4 files: Excel names the sheet after the file,
    // LibreOffice "Sheet1" (for Excel 2 files it uses the file name as well).
    {"edr__as3xls_BIFF3.xls", "edr__as3xls_BIFF3", "name", "Excel names the sheet after the file"},
    {"edr__as3xls_BIFF4.xls", "edr__as3xls_BIFF4", "name", "Excel names the sheet after the file"},
    {"poi__testEXCEL_3.xls", "poi__testEXCEL_3", "name", "Excel names the sheet after the file"},
    {"poi__testEXCEL_4.xls", "poi__testEXCEL_4", "name", "Excel names the sheet after the file"},
    {"sheetjs__CRLFX5_3.XLS", "sheetjs__CRLFX5_3", "name", "Excel names the sheet after the file"},
    {"xlrd__biff4_no_format_no_window2.xls", "xlrd__biff4_no_format_no_window", "name",
     "Excel names the sheet after the file (31 characters at most)"},
    // The name is stored in the Macintosh Central European code page (10029) the file declares,
    // where byte 0x80 is "Ä"; LibreOffice reads the name as Windows-1252 ("€").
    {"phpss__maccentraleurope.biff5.xls", "Ärkusz1", "name", "LibreOffice ignores the code page in sheet names"},
    // Text in the Macintosh Central European code page the file declares (10029): LibreOffice
    // reads it as Windows-1252 ("üadownoæ" for "Ładowność").
    {"phpss__maccentraleurope.biff5.xls", "Ärkusz1", "I1", "LibreOffice ignores the file's code page"},
    // The file uses the 1904 date system (its 1904 record is set, and the date in C3 then falls on
    // the Saturday the cell below it names); LibreOffice ignores that in Excel 2 files and shows
    // these dates four years and a day early.
    {"edr__as3xls_BIFF2.xls", "edr__as3xls_BIFF2", "C2", "LibreOffice ignores the 1904 date system"},
    {"edr__as3xls_BIFF2.xls", "edr__as3xls_BIFF2", "C3", "LibreOffice ignores the 1904 date system"},
};

bool close(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

// One cell's disagreement, or "" when both readers agree.
std::string compareCell(const Workbook& book, const Cell* ours, const LoCell* theirs)
{
    if (!ours || ours->type == CellType::Empty || (ours->type == CellType::Text && book.strings.get(ours->text).empty())) {
        // LibreOffice gives a formula whose result is an empty text no value type.
        if (!theirs || (theirs->valueType == "string" && theirs->text.empty())
            || (theirs->valueType.empty() && !theirs->formula.empty() && theirs->text.find_first_not_of(' ') == std::string::npos))
            return "";
        return "only LibreOffice has " + theirs->valueType + " '" + theirs->text + "'";
    }
    if (!theirs)
        return "only we have a cell";
    switch (ours->type) {
    case CellType::Text: {
        const std::string text(book.strings.get(ours->text));
        if (theirs->valueType != "string" && !theirs->valueType.empty())
            return "we have text '" + text + "', LibreOffice " + theirs->valueType + " '" + theirs->text + "'";
        // LibreOffice writes the text as its format shows it: a text section of the format may
        // pad it with spaces ("@_)") or add literal text.
        if (theirs->text != text && theirs->text.find(text) == std::string::npos)
            return "text differs: ours '" + text + "', LibreOffice '" + theirs->text + "'";
        return "";
    }
    case CellType::Boolean:
        if (theirs->valueType == "boolean") {
            const bool value = theirs->value == "true";
            return value == ours->boolean ? "" : "boolean differs";
        }
        if (theirs->valueType == "float" && (theirs->value == "1" || theirs->value == "0"))
            return (theirs->value == "1") == ours->boolean ? "" : "boolean differs";
        return "we have a boolean, LibreOffice " + theirs->valueType + " '" + theirs->text + "'";
    case CellType::Error: {
        const std::string text(errorText(ours->error));
        if (theirs->text == text)
            return "";
        return "we have " + text + ", LibreOffice " + theirs->valueType + " '" + theirs->text + "'";
    }
    case CellType::Number: {
        const auto kind = classifyNumberFormat(book.styles.numberFormats[book.styles.cellStyles[ours->style].numFmt]);
        const double value = ours->number;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", value);
        const std::string shown = buf;
        if (theirs->valueType == "date") {
            double serial = 0;
            if (!loDateToSerial(theirs->value, false, serial))
                return "unreadable LibreOffice date";
            const double ourSerial = value + (book.date1904 ? 1462 : 0);
            if (!isDateOrTimeKind(kind))
                return "LibreOffice has a date, we have a number " + shown;
            return close(serial, ourSerial, 1e-9) || std::fabs(serial - ourSerial) < 1.0 / 86400 / 2
                       ? ""
                       : "date differs: ours " + shown + ", LibreOffice " + theirs->value;
        }
        if (theirs->valueType == "time") {
            double days = 0;
            if (!loDurationToDays(theirs->value, days))
                return "unreadable LibreOffice time";
            if (!isDateOrTimeKind(kind))
                return "LibreOffice has a time, we have a number " + shown;
            return std::fabs(days - value) < 1.0 / 86400 / 2 || close(days, value, 1e-9)
                       ? ""
                       : "time differs: ours " + shown + ", LibreOffice " + theirs->value;
        }
        if (theirs->valueType == "float" || theirs->valueType == "percentage" || theirs->valueType == "currency") {
            if (isDateOrTimeKind(kind))
                return "we have a date or time " + shown + ", LibreOffice a number " + theirs->value;
            const double v = std::strtod(theirs->value.c_str(), nullptr);
            return close(v, value, 1e-12) ? "" : "number differs: ours " + shown + ", LibreOffice " + theirs->value;
        }
        return "we have a number " + shown + ", LibreOffice " + theirs->valueType + " '" + theirs->text + "'";
    }
    case CellType::Empty:
        break;
    }
    return "";
}

} // namespace

TEST(XlsCorpus, MalformedFilesFailClearly)
{
    CW_REQUIRE_CORPUS();
    for (const QString& path : corpusFiles({QStringLiteral(".xls")})) {
        if (corpusMalformed(path).isEmpty())
            continue;
        SCOPED_TRACE(path.toStdString());
        try {
            readWorkbook(path.toStdString());
            ADD_FAILURE() << "a damaged or encrypted file was read";
        } catch (const ReadError& e) {
            EXPECT_GT(std::string(e.what()).size(), 10u);
            std::printf("  %s: %s\n", QFileInfo(path).fileName().toUtf8().constData(), e.what());
        }
    }
}

TEST(XlsCorpus, SameSheetsValuesAndTypesAsLibreOffice)
{
    CW_REQUIRE_CORPUS();
    if (!libreOfficeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    QStringList inputs;
    for (const QString& path : corpusFiles({QStringLiteral(".xls")})) {
        if (corpusMalformed(path).isEmpty())
            inputs += path;
    }
    ASSERT_FALSE(inputs.isEmpty());
    // A folder of earlier conversions may be given to save LibreOffice's time while working on
    // the reader.
    QTemporaryDir temp;
    QString outDir = qEnvironmentVariable("CW_XLS_CORPUS_FODS");
    if (outDir.isEmpty() || !QDir(outDir).exists()) {
        if (outDir.isEmpty())
            outDir = temp.path();
        ASSERT_TRUE(libreOfficeConvert(inputs, outDir, QStringLiteral("fods"), 900));
    }

    const ImportTotals totals = compareWithImport(inputs, outDir, compareCell, explainedBy(kExplained),
                                                  qEnvironmentVariableIsSet("CW_XLS_CORPUS_VERBOSE"), false);
    const size_t differing = totals.differing;
    std::printf("xls corpus: %zu files, %zu agree fully; %zu cells compared: %zu agree, %zu formula results "
                "recalculated by LibreOffice, %zu explained, %zu differ; formulas read in %zu of LibreOffice's %zu "
                "formula cells; %zu sheets of LibreOffice's are no worksheets; %zu sheet-list mismatches\n",
                totals.files, totals.filesAgreeing, totals.cells, totals.agreeing, totals.recalculated, totals.explained,
                differing, totals.ourFormulas, totals.loFormulas, totals.explainedSheets, totals.sheetMismatches);
    EXPECT_EQ(totals.sheetMismatches, 0u);
    EXPECT_EQ(differing, 0u);
    // Formula results LibreOffice computes differently stay a small share of the formulas (about
    // 11% today, most of them in gnumeric__address.xls, whose ADDRESS() edge cases LibreOffice
    // answers with its own errors and sheet separators; then volatile functions such as TODAY(),
    // RAND() and INFO(), statistics and financial functions computed with other algorithms, and
    // CELL() and INDIRECT() forms LibreOffice does not support).
    EXPECT_LE(totals.recalculated, totals.loFormulas / 8);
    EXPECT_GE(totals.ourFormulas, totals.loFormulas * 99 / 100);
}
