// The engine command (what the Windows build carries as calderwick-convert.exe) against the real
// calderwick-convert: for the same command line, the same lines, the same exit status and the same
// documents, apart from the program's name.
#include "tests/e2e/CommandRunner.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

using namespace cw::test;

namespace {

class EngineCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : {"calderwick-convert", "calderwick-engine"}) {
            if (binDir().isEmpty() || !QFile::exists(binDir() + QLatin1Char('/') + QLatin1String(program)))
                GTEST_SKIP() << program << " is not built";
        }
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const QString& relative) const { return dir.filePath(relative); }
    QString copy(const QString& from, const QString& relative) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        EXPECT_TRUE(QFile::copy(from, path(relative))) << from.toStdString();
        return path(relative);
    }
    // Runs both programs with args, each with its own output folder in place of OUT; expects the
    // same exit status and the same text, the folders and the program names aside.
    void expectSame(const QStringList& args, int exitCode)
    {
        CommandRun runs[2];
        const char* names[2] = {"calderwick-convert", "calderwick-engine"};
        for (int k = 0; k < 2; ++k) {
            QStringList given = args;
            given.replaceInStrings(QStringLiteral("OUT"), path(QLatin1String(names[k]) + QStringLiteral("-out")));
            runs[k] = runProgram(binDir() + QLatin1Char('/') + QLatin1String(names[k]), given, dir.path());
            runs[k].out.replace(path(QLatin1String(names[k]) + QStringLiteral("-out")), QStringLiteral("OUT"));
            runs[k].err.replace(QLatin1String(names[k]), QStringLiteral("PROGRAM"));
        }
        const std::string line = args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(runs[0].exitCode, exitCode) << line << "\n" << runs[0].err.toStdString();
        EXPECT_EQ(runs[1].exitCode, runs[0].exitCode) << line;
        EXPECT_EQ(runs[1].out.toStdString(), runs[0].out.toStdString()) << line;
        EXPECT_EQ(runs[1].err.toStdString(), runs[0].err.toStdString()) << line;
    }

    QTemporaryDir dir;
};

QByteArray zipPart(const QString& file, const char* part)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QByteArray bytes;
    zip_stat_t stat;
    if (zip_stat(archive, part, 0, &stat) == 0) {
        if (zip_file_t* f = zip_fopen(archive, part, 0)) {
            bytes.resize(static_cast<qsizetype>(stat.size));
            zip_fread(f, bytes.data(), stat.size);
            zip_fclose(f);
        }
    }
    zip_close(archive);
    return bytes;
}

} // namespace

TEST_F(EngineCommand, SameLinesAndStatusesAsTheConverter)
{
    CW_REQUIRE_CORPUS();
    const QString good = copy(corpusFile(QStringLiteral("calamine__date_1904.xlsx")), QStringLiteral("in/good.xlsx"));
    const QString notes = copy(corpusFile(QStringLiteral("calamine__errors.xlsx")), QStringLiteral("in/notes.xlsx"));
    const QString locked = copy(corpusFile(QStringLiteral("calamine__pass_protected.xlsx")), QStringLiteral("in/locked.xlsx"));
    const QString twin = copy(corpusFile(QStringLiteral("calamine__date_1904.xlsx")), QStringLiteral("in/more/good.xlsx"));
    writeFile(path(QStringLiteral("in/bad.xlsx")), "this is no workbook at all");
    const QString bad = path(QStringLiteral("in/bad.xlsx"));
    const QString missing = path(QStringLiteral("in/missing.xls"));

    // Converted, with notes, failed for each kind of reason; a second "good" gets a numbered name.
    expectSame({QStringLiteral("-j"), QStringLiteral("2"), QStringLiteral("-o"), QStringLiteral("OUT"), good, notes, locked,
                bad, missing, twin},
               1);
    // Beside the inputs, quietly, options run together.
    expectSame({QStringLiteral("-qj1"), good, bad}, 1);
    expectSame({QStringLiteral("--output=OUT"), QStringLiteral("--"), good}, 0);
    // Usage errors, said the same way.
    expectSame({}, 2);
    expectSame({QStringLiteral("--bogus"), good}, 2);
    expectSame({QStringLiteral("-x"), good}, 2);
    expectSame({QStringLiteral("-j"), QStringLiteral("0"), good}, 2);
    expectSame({QStringLiteral("-o")}, 2);
    writeFile(path(QStringLiteral("plainfile")), "x");
    expectSame({QStringLiteral("-o"), path(QStringLiteral("plainfile/sub")), good}, 2);
}

TEST_F(EngineCommand, WorkbookWithoutWorksheetsGivesTheNewDocumentsSheet)
{
    // A BIFF5 workbook whose only sheet is a chart sheet the reader leaves out: the run stores the
    // new document's empty "Sheet1", and so must the engine.
    CW_REQUIRE_CORPUS();
    const QString book = copy(corpusFile(QStringLiteral("poi__64130.xls")), QStringLiteral("in/chart.xls"));
    QString content[2];
    const char* names[2] = {"calderwick-convert", "calderwick-engine"};
    for (int k = 0; k < 2; ++k) {
        const QString out = path(QLatin1String(names[k]));
        const CommandRun r = runProgram(binDir() + QLatin1Char('/') + QLatin1String(names[k]), {QStringLiteral("-o"), out, book});
        EXPECT_EQ(r.exitCode, 0) << names[k] << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("ok      "))) << r.out.toStdString();
        content[k] = QString::fromUtf8(zipPart(out + QStringLiteral("/chart.ods"), "content.xml"));
    }
    EXPECT_TRUE(content[1].contains(QStringLiteral("table:name=\"Sheet1\""))) << content[1].toStdString();
    EXPECT_EQ(content[1], content[0]);
    EXPECT_EQ(zipPart(path(QStringLiteral("calderwick-engine/chart.ods")), "styles.xml"),
              zipPart(path(QStringLiteral("calderwick-convert/chart.ods")), "styles.xml"));
}
