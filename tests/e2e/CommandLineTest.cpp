// calderwick-convert as a batch tool: the output folder, the options and exit statuses, one line
// per failed file, the JSON report, resuming with --skip-existing, the folder walk, input lists
// and the progress line.
#include "tests/e2e/CommandRunner.h"
#include "tests/support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace cw::test;

namespace {

// Each test gets a fresh QTemporaryDir for its inputs and outputs and is skipped when the
// converter binary is absent.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing binary skips the test rather than failing it, so the suite can run where only
        // the libraries were built.
        if (binDir().isEmpty() || !QFile::exists(binDir() + QStringLiteral("/calderwick-convert")))
            GTEST_SKIP() << "calderwick-convert is not built";
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const QString& relative) const { return dir.filePath(relative); }
    // A copy of a shipped sample at relative.
    QString sample(const QString& relative, const QString& name = QStringLiteral("Inventory.xls")) const
    {
        // The parent folder is made first so samples can go into nested paths; EXPECT records a
        // failed copy but still returns the path.
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        EXPECT_TRUE(QFile::copy(binDir() + QStringLiteral("/Samples/") + name, path(relative)));
        return path(relative);
    }
    // The file holds plain text; the report test shows the reader classes such a file as
    // "not-a-workbook".
    QString damaged(const QString& relative) const
    {
        writeFile(path(relative), "this is no workbook at all");
        return path(relative);
    }
    // SkipEmptyParts drops the empty piece after a trailing newline, so the count equals the
    // printed lines.
    QStringList lines(const QString& text) const { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    // QTemporaryDir removes the folder with everything in it when the fixture is destroyed.
    QTemporaryDir dir;
};

} // namespace

TEST_F(CommandLine, OutputFolderIsMadeWithItsParents)
{
    const QString in = sample(QStringLiteral("in/Book.xls"));
    // The relative -o is resolved against dir.path(), the working folder passed in, and all three
    // levels must be created.
    const CommandRun r = runConvert({QStringLiteral("-o"), QStringLiteral("out/deeper/still"), in}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("out/deeper/still/Book.ods"))));
    // A run where every file converts writes nothing to standard error.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // A path that cannot be a folder is a usage error, said in the tool's own words.
    writeFile(path(QStringLiteral("plainfile")), "x");
    // plainfile is an ordinary file, so no folder can be made below it; no working folder is
    // given, hence the absolute path.
    const CommandRun bad = runConvert({QStringLiteral("-o"), path(QStringLiteral("plainfile/sub")), in});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("cannot make the output folder"))) << bad.err.toStdString();
    // The message must be the converter's own wording; this other phrase must not appear.
    EXPECT_FALSE(bad.err.contains(QStringLiteral("Please select another folder")));
}

TEST_F(CommandLine, VersionHelpAndUsageErrors)
{
    const CommandRun version = runConvert({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("calderwick-convert "))) << version.out.toStdString();

    for (const QString& flag : {QStringLiteral("-h"), QStringLiteral("--help")}) {
        const CommandRun help = runConvert({flag});
        EXPECT_EQ(help.exitCode, 0);
        // Each option, short and long form where there is one, and the exit status section must
        // appear in the help text.
        for (const char* option : {"-o, --output", "-r, --recursive", "--files-from", "-0, --null", "--skip-existing",
                                   "--report", "-j, --jobs", "-q, --quiet", "-v, --verbose", "-h, --help", "--version",
                                   "Exit status"})
            EXPECT_TRUE(help.out.contains(QString::fromUtf8(option))) << option;
    }

    // Every case must end with status 2, a message prefixed by the program name and nothing on
    // standard output; -j 0 counts as a usage error.
    const QStringList wrong[] = {
        {},                                              // nothing to convert
        {QStringLiteral("--bogus"), QStringLiteral("a.xls")},
        {QStringLiteral("-x"), QStringLiteral("a.xls")},
        {QStringLiteral("-j"), QStringLiteral("0"), QStringLiteral("a.xls")},
        {QStringLiteral("-o")},                          // a value is missing
        {QStringLiteral("--files-from"), path(QStringLiteral("no-such-list"))},
    };
    for (const QStringList& args : wrong) {
        const CommandRun r = runConvert(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("calderwick-convert: "))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(CommandLine, OneLinePerFailedFileWithItsFirstCause)
{
    const QString good = sample(QStringLiteral("good.xls"));
    const QString missing = path(QStringLiteral("missing.xlsx"));
    const QString bad = damaged(QStringLiteral("bad.xlsx"));

    // Inputs are good, missing, damaged: any failure makes the status 1 and the failure lines come
    // in input order.
    const CommandRun r = runConvert({good, missing, bad});
    EXPECT_EQ(r.exitCode, 1);
    const QStringList failures = lines(r.err);
    ASSERT_EQ(failures.size(), 2) << r.err.toStdString();
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("FAILED  ") + missing + QStringLiteral(": ")));
    EXPECT_TRUE(failures[1].startsWith(QStringLiteral("FAILED  ") + bad + QStringLiteral(": ")));
    // Each failed file gets one line carrying its first cause; this later message text must not
    // show up without -v.
    EXPECT_FALSE(r.err.contains(QStringLiteral("Object variable")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("ok      ") + good));
    // The summary counts every input: 1 converted out of 3, 2 failed.
    EXPECT_TRUE(r.out.contains(QStringLiteral("1 of 3 converted, 2 failed")));

    // -v adds the steps that failed because of the first.
    const CommandRun verbose = runConvert({QStringLiteral("-v"), missing});
    // With -v a single missing file prints more than one line on standard error, the extra ones
    // naming the later steps.
    EXPECT_GT(lines(verbose.err).size(), 1);
    EXPECT_TRUE(verbose.err.contains(QStringLiteral("then step")));

    // -q prints the failures only.
    const CommandRun quiet = runConvert({QStringLiteral("-q"), good, bad});
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_TRUE(quiet.out.isEmpty()) << quiet.out.toStdString();
    // With -q only the damaged file's line is printed, and standard output stays empty.
    EXPECT_EQ(lines(quiet.err).size(), 1);

    const CommandRun allGood = runConvert({QStringLiteral("-q"), good});
    EXPECT_EQ(allGood.exitCode, 0);
    // Quiet and all converted: no output at all and status 0.
    EXPECT_TRUE(allGood.out.isEmpty() && allGood.err.isEmpty());
}

TEST_F(CommandLine, ReportHasOneObjectPerInput)
{
    const QString a = sample(QStringLiteral("a/Book.xls"));
    const QString b = sample(QStringLiteral("b/Book.xls"));
    const QString bad = damaged(QStringLiteral("bad.xls"));
    const QString folder = path(QStringLiteral("a"));
    const QString report = path(QStringLiteral("report.jsonl"));
    // Four inputs: two files both named Book.xls from different folders, a damaged file and a
    // folder given without -r.
    const CommandRun r = runConvert({QStringLiteral("--report"), report, QStringLiteral("-o"), path(QStringLiteral("out")), a, b, bad, folder});
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<QJsonObject> objects = readReport(report);
    // One object per input in input order, the folder included, even though it is not a file.
    ASSERT_EQ(objects.size(), 4u);
    for (const QJsonObject& o : objects) {
        for (const char* key : {"input", "output", "status", "reason", "notes", "seconds", "cells", "sheets"})
            EXPECT_TRUE(o.contains(QString::fromUtf8(key))) << key;
        EXPECT_TRUE(o[QStringLiteral("notes")].isArray());
        EXPECT_GE(o[QStringLiteral("seconds")].toDouble(), 0.0);
        EXPECT_TRUE(o[QStringLiteral("reason")].isNull() || o[QStringLiteral("reason")].isString());
    }
    EXPECT_EQ(objects[0][QStringLiteral("input")].toString(), a);
    EXPECT_EQ(objects[0][QStringLiteral("status")].toString(), QStringLiteral("converted"));
    EXPECT_EQ(objects[0][QStringLiteral("output")].toString(), path(QStringLiteral("out/Book.ods")));
    // The shipped Inventory.xls sample gives two sheets.
    EXPECT_EQ(objects[0][QStringLiteral("sheets")].toInt(), 2);
    EXPECT_GT(objects[0][QStringLiteral("cells")].toInt(), 0);
    EXPECT_TRUE(objects[0][QStringLiteral("notes")].toArray().isEmpty());
    // The second file of one name was stored under a numbered name: a note, not a failure.
    EXPECT_EQ(objects[1][QStringLiteral("status")].toString(), QStringLiteral("converted"));
    // Both Book.xls inputs map to out/Book.ods; the second is stored as "Book (2).ods" and its
    // single note names that file.
    EXPECT_EQ(objects[1][QStringLiteral("output")].toString(), path(QStringLiteral("out/Book (2).ods")));
    ASSERT_EQ(objects[1][QStringLiteral("notes")].toArray().size(), 1);
    EXPECT_TRUE(objects[1][QStringLiteral("notes")].toArray()[0].toObject()[QStringLiteral("what")].toString().contains(QStringLiteral("Book (2).ods")));
    EXPECT_EQ(objects[2][QStringLiteral("status")].toString(), QStringLiteral("failed"));
    // A failed input has null output and cells while still carrying every key.
    EXPECT_TRUE(objects[2][QStringLiteral("output")].isNull());
    EXPECT_TRUE(objects[2][QStringLiteral("cells")].isNull());
    // The reader's typed failure reaches the report through the run's error.
    EXPECT_EQ(objects[2][QStringLiteral("reason")].toString(), QStringLiteral("not-a-workbook"));
    EXPECT_TRUE(objects[0][QStringLiteral("reason")].isNull());
    // A folder without -r fails to open, with a hint to use -r.
    EXPECT_EQ(objects[3][QStringLiteral("input")].toString(), folder);
    EXPECT_EQ(objects[3][QStringLiteral("status")].toString(), QStringLiteral("failed"));
    // The hint to use -r appears on standard error for the folder input.
    EXPECT_TRUE(r.err.contains(QStringLiteral("use -r")));
}

TEST_F(CommandLine, ApproximatedFormulasAreNotesNotFailures)
{
    CW_REQUIRE_CORPUS();
    // A formula naming an undefined name keeps its last result: the file converts with a note.
    const QString book = corpusFile(QStringLiteral("calamine__errors.xlsx"));
    const QString report = path(QStringLiteral("r.jsonl"));
    const CommandRun r = runConvert({QStringLiteral("-o"), path(QStringLiteral("out")), QStringLiteral("--report"), report, book});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // The note is printed on standard output, indented eight spaces, under the file's own line,
    // and the exit status stays 0.
    EXPECT_TRUE(r.out.contains(QStringLiteral("        note: 1 formula could not be translated"))) << r.out.toStdString();
    const std::vector<QJsonObject> objects = readReport(report);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0][QStringLiteral("status")].toString(), QStringLiteral("converted"));
    const QJsonArray notes = objects[0][QStringLiteral("notes")].toArray();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].toObject()[QStringLiteral("what")].toString().startsWith(QStringLiteral("1 formula could not be translated")));
}

TEST_F(CommandLine, SkipExistingResumesAndRedoesChangedInputs)
{
    const QString first = sample(QStringLiteral("in/One.xls"));
    const QString second = sample(QStringLiteral("in/Two.xlsx"), QStringLiteral("Project Schedule.xlsx"));
    const QString other = sample(QStringLiteral("elsewhere/One.xls"));
    const QString out = path(QStringLiteral("out"));
    // A batch killed after its first file: only One.ods exists.
    ASSERT_EQ(runConvert({QStringLiteral("-o"), out, first}).exitCode, 0);
    const QString report = path(QStringLiteral("r.jsonl"));
    // Same inputs and folder with --skip-existing: the first is skipped because its output exists,
    // the second converts.
    CommandRun r = runConvert({QStringLiteral("--skip-existing"), QStringLiteral("--report"), report, QStringLiteral("-o"), out, first,
                        second, other});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    std::vector<QJsonObject> objects = readReport(report);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0][QStringLiteral("status")].toString(), QStringLiteral("skipped"));
    EXPECT_EQ(objects[0][QStringLiteral("output")].toString(), out + QStringLiteral("/One.ods"));
    EXPECT_EQ(objects[1][QStringLiteral("status")].toString(), QStringLiteral("converted"));
    // The skipped output keeps its name: the later file of that name gets the numbered one.
    EXPECT_EQ(objects[2][QStringLiteral("output")].toString(), out + QStringLiteral("/One (2).ods"));
    EXPECT_TRUE(r.out.contains(QStringLiteral("skipped ") + first));

    // Everything is up to date; then an input changes and only it is converted again.
    r = runConvert({QStringLiteral("--skip-existing"), QStringLiteral("--report"), report, QStringLiteral("-o"), out, first, second, other});
    objects = readReport(report);
    for (const QJsonObject& o : objects)
        EXPECT_EQ(o[QStringLiteral("status")].toString(), QStringLiteral("skipped"));
    QFile touched(second);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // Setting the input's time a minute ahead makes it newer than its output whatever the clock
    // resolution, so only this input is converted again.
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
    // Only the report is checked here; the exit status of this run is not.
    runConvert({QStringLiteral("--skip-existing"), QStringLiteral("--report"), report, QStringLiteral("-o"), out, first, second, other});
    objects = readReport(report);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0][QStringLiteral("status")].toString(), QStringLiteral("skipped"));
    EXPECT_EQ(objects[1][QStringLiteral("status")].toString(), QStringLiteral("converted"));
    EXPECT_EQ(objects[2][QStringLiteral("status")].toString(), QStringLiteral("skipped"));
}

TEST_F(CommandLine, RecursiveWalkTakesTheWorkbooksBelowFolders)
{
    // Workbooks at three depths, one in a folder with a non-Latin name, with extensions in upper
    // case and .xlsm, must all be found.
    const QStringList workbooks{sample(QStringLiteral("tree/a.xls")),
                                sample(QStringLiteral("tree/\u041e\u0442\u0447\u0451\u0442\u044b/b.XLSX"), QStringLiteral("Quarterly Sales.xlsx")),
                                sample(QStringLiteral("tree/sub/deeper/c.xlsm"), QStringLiteral("Project Schedule.xlsx"))};
    // A text file and a "~$" lock-file copy of a workbook sit in the tree and must not be taken as
    // inputs.
    writeFile(path(QStringLiteral("tree/notes.txt")), "not a workbook");
    sample(QStringLiteral("tree/~$a.xls"));  // an office program's lock file
    const QString report = path(QStringLiteral("r.jsonl"));
    const CommandRun r = runConvert({QStringLiteral("-r"), QStringLiteral("-o"), path(QStringLiteral("out")), QStringLiteral("--report"),
                              report, path(QStringLiteral("tree"))});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    std::set<QString> inputs;
    for (const QJsonObject& o : readReport(report))
        inputs.insert(o[QStringLiteral("input")].toString());
    // Compared as sets: the walk order does not matter, but no other file may appear in the
    // report.
    EXPECT_EQ(inputs, std::set<QString>(workbooks.begin(), workbooks.end()));
}

TEST_F(CommandLine, InputListsFromFilesStandardInputAndNulSeparated)
{
    const QString a = sample(QStringLiteral("in/a b.xls"));
    const QString c = sample(QStringLiteral("in/c.xlsx"), QStringLiteral("Quarterly Sales.xlsx"));
    // The list mixes a relative entry with a space, CRLF ending and a blank line with an absolute
    // one; the relative entry is resolved from the working folder and reported as the absolute
    // path a.
    writeFile(path(QStringLiteral("list.txt")), (QStringLiteral("in/a b.xls\r\n\n") + c + QLatin1Char('\n')).toUtf8());
    const struct {
        QStringList args;
        QByteArray input;
    } cases[] = {
        {{QStringLiteral("--files-from"), QStringLiteral("list.txt")}, {}},
        {{QStringLiteral("--files-from"), QStringLiteral("-")}, (a + QLatin1Char('\n') + c).toUtf8()},
        {{QStringLiteral("-0"), QStringLiteral("--files-from=-")}, (a + QChar(0) + c + QChar(0)).toUtf8()},
    };
    for (const auto& k : cases) {
        // Each case reuses the same report path; the two-object check holds only if each run
        // rewrites the report rather than appending to it.
        const QString report = path(QStringLiteral("r.jsonl"));
        QStringList args = k.args;
        args << QStringLiteral("-o") << path(QStringLiteral("out")) << QStringLiteral("--report") << report;
        // k.input is fed to the program's standard input, which runProgram then closes.
        const CommandRun r = runConvert(args, dir.path(), k.input);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const std::vector<QJsonObject> objects = readReport(report);
        ASSERT_EQ(objects.size(), 2u) << k.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(objects[0][QStringLiteral("input")].toString(), a);
        EXPECT_EQ(objects[1][QStringLiteral("input")].toString(), c);
    }
}

TEST_F(CommandLine, ProgressLineOnlyOnATerminal)
{
    const QString a = sample(QStringLiteral("a.xls"));
    const CommandRun plain = runConvert({QStringLiteral("-o"), path(QStringLiteral("out")), a});
    // With standard error on a pipe there is no progress line and no carriage return.
    EXPECT_FALSE(plain.err.contains(QStringLiteral(" files, "))) << plain.err.toStdString();
    EXPECT_FALSE(plain.err.contains(QLatin1Char('\r')));

    // script(1) gives the program a terminal.
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        GTEST_SKIP() << "script(1) is not installed";
    // Each path is in single quotes so the shell that script starts keeps paths with spaces as one
    // word.
    const QString command = QStringLiteral("'%1' -o '%2' '%3'").arg(binDir() + QStringLiteral("/calderwick-convert"),
                                                                  path(QStringLiteral("out2")), a);
    const CommandRun onTerminal = runProgram(script, {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
    EXPECT_EQ(onTerminal.exitCode, 0) << onTerminal.out.toStdString();
    // On the terminal both streams come back through script's standard output; the progress line
    // shows the count done and the file still left.
    EXPECT_TRUE(onTerminal.out.contains(QStringLiteral("0 of 1 files, "))) << onTerminal.out.toStdString();
    EXPECT_TRUE(onTerminal.out.contains(QStringLiteral("left: a.xls")));
    EXPECT_TRUE(onTerminal.out.contains(QStringLiteral("1 of 1 converted")));
}
