// The headless converter end to end: real workbooks in, .ods files out that LibreOffice opens and
// sees with the same sheets and cells as its own import of the workbooks.
#include "convert/read/WorkbookReader.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace cw;
using namespace cw::test;

namespace {

struct CommandResult {
    int exitCode = -1;
    QString output;
};

CommandResult convert(const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(binDir() + QStringLiteral("/calderwick-convert"), args);
    process.waitForFinished(600000);
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// The value of a cell as text, the same way for both views: numbers rounded to 9 significant
// digits, booleans as 1/0, dates as their ISO text.
std::string normal(const LoCell& c)
{
    if (c.valueType == "float" || c.valueType == "percentage" || c.valueType == "currency") {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.9g", std::stod(c.value));
        return buffer;
    }
    if (c.valueType == "boolean")
        return c.value == "true" ? "1" : "0";
    if (c.valueType == "date" || c.valueType == "time")
        return c.value;
    return c.text;
}

} // namespace

TEST(ConvertCommand, CorpusWorkbooksOpenInLibreOfficeWithTheirCells)
{
    CW_REQUIRE_CORPUS();
    if (!libreOfficeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QStringList names{
        QStringLiteral("calamine__merged_range.xlsx"), QStringLiteral("calamine__richtext-after-plain.xlsx"),
        QStringLiteral("xlsxwriter__types01.xlsx"),    QStringLiteral("xlsxwriter__tutorial01.xlsx"),
        QStringLiteral("calamine__merge_cells.xls"),   QStringLiteral("sheetjs__merge_cells.xls"),
    };
    QStringList inputs;
    for (const QString& name : names)
        inputs << corpusFile(name);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("ours"));
    QDir().mkpath(out);

    // A file that is no workbook fails its own step, and the others still convert.
    const QString bogus = dir.filePath(QStringLiteral("notes.xlsx"));
    {
        QFile f(bogus);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just some text");
    }
    const CommandResult run = convert(QStringList{QStringLiteral("-o"), out} + inputs + QStringList{bogus});
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("FAILED  ") + bogus)) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("step 158: Cannot open the workbook ") + bogus));
    EXPECT_TRUE(run.output.contains(QStringLiteral("%1 of %2 converted, 1 failed").arg(names.size()).arg(names.size() + 1)));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/notes.ods"))) << "a file that did not open must not be stored";

    QStringList produced;
    for (const QString& name : names) {
        const QString ods = out + QLatin1Char('/') + QFileInfo(name).completeBaseName() + QStringLiteral(".ods");
        ASSERT_TRUE(QFileInfo::exists(ods)) << ods.toStdString();
        produced << ods;
    }
    // LibreOffice's view of our files, and its own import of the workbooks.
    ASSERT_TRUE(libreOfficeConvert(produced, dir.filePath(QStringLiteral("ours-lo"))));
    ASSERT_TRUE(libreOfficeConvert(inputs, dir.filePath(QStringLiteral("theirs-lo"))));

    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString stem = QFileInfo(name).completeBaseName() + QStringLiteral(".fods");
        const LoDocument ours = readFods(dir.filePath(QStringLiteral("ours-lo/")) + stem);
        const LoDocument theirs = readFods(dir.filePath(QStringLiteral("theirs-lo/")) + stem);
        const auto book = readWorkbook(QFile::encodeName(corpusFile(name)).toStdString());
        ASSERT_EQ(ours.sheets.size(), book->sheets.size());
        for (size_t s = 0; s < ours.sheets.size(); ++s) {
            EXPECT_EQ(ours.sheets[s].name, book->sheets[s].name);
            // Every value LibreOffice imports from the workbook is in our file too.
            const LoSheet* match = nullptr;
            for (const LoSheet& t : theirs.sheets)
                if (t.name == ours.sheets[s].name)
                    match = &t;
            ASSERT_NE(match, nullptr);
            for (const auto& [at, cell] : match->cells) {
                if (cell.valueType.empty() || cell.valueType == "date")
                    continue; // dates: LibreOffice shows early serials a day off; compared in the reader suites
                const auto it = ours.sheets[s].cells.find(at);
                ASSERT_NE(it, ours.sheets[s].cells.end()) << "cell " << at.first << "," << at.second << " is missing";
                EXPECT_EQ(normal(it->second), normal(cell)) << "cell " << at.first << "," << at.second;
            }
        }
    }
}

TEST(ConvertCommand, SharedOutputNamesFollowTheListOrderWhateverTheJobs)
{
    // The first entry is slow to open (decryption), the second quick: with two jobs the second
    // would store first if entries of one output name were not taken in list order.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    QDir().mkpath(dir.filePath(QStringLiteral("a")));
    QDir().mkpath(dir.filePath(QStringLiteral("b")));
    const QString first = dir.filePath(QStringLiteral("a/x.xlsx")), second = dir.filePath(QStringLiteral("b/x.xls"));
    ASSERT_TRUE(QFile::copy(testDataFile(QStringLiteral("encrypted/agile-default.xlsx")), first));
    ASSERT_TRUE(QFile::copy(testDataFile(QStringLiteral("encrypted/plain.xls")), second));
    const CommandResult r = convert({QStringLiteral("-o"), out, QStringLiteral("-j"), QStringLiteral("2"), first, second});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("ok      %1 -> %2/x.ods").arg(first, out))) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("ok      %1 -> %2/x (2).ods").arg(second, out))) << r.output.toStdString();
}

// A damaged workbook is stored with what could be read, printed and reported as recovered with
// notes that say what was lost, counted apart, and the exit status says not every file was whole.
TEST(ConvertCommand, DamagedWorkbookIsStoredAsRecovered)
{
    CW_REQUIRE_CORPUS();
    QFile source(corpusFile(QStringLiteral("edr__Test10x10000.xlsx")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("cut.xlsx"));
    QFile cut(input);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() * 7 / 10));
    cut.close();
    const QString report = dir.filePath(QStringLiteral("report.jsonl"));
    const CommandResult result = convert({QStringLiteral("-o"), dir.filePath(QStringLiteral("out")), QStringLiteral("--report"), report, input});
    EXPECT_EQ(result.exitCode, 3) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral("recovered ") + input)) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral("rows from "))) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral("0 of 1 converted, 1 recovered, 0 failed"))) << result.output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("out/cut.ods"))));
    QFile lines(report);
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    const QByteArray line = lines.readAll();
    EXPECT_TRUE(line.contains("\"status\":\"recovered\"")) << line.toStdString();
    EXPECT_TRUE(line.contains("\"lost\":true")) << line.toStdString();
}
