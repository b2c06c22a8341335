// Spreading a large batch with GNU parallel, as the README shows: the shared corpus in four slices
// of --files-from lists, four processes at once, one report each. The merged reports cover every
// file once; a second pass with --skip-existing converts nothing again.
#include "tests/e2e/CommandRunner.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace cw::test;

namespace {

// Runs the four slices with GNU parallel; returns the merged report lines.
std::vector<QJsonObject> runSlices(const QTemporaryDir& dir, const QString& parallel, int pass)
{
    const QString tool = binDir() + QStringLiteral("/calderwick-convert");
    // Each slice has an output folder of its own (files of one name in two slices would
    // otherwise share one output); {#} is the slice's number.
    const CommandRun r = runProgram(parallel, {QStringLiteral("--will-cite"), QStringLiteral("-j4"), tool, QStringLiteral("-q"),
                                        QStringLiteral("-j1"), QStringLiteral("--skip-existing"), QStringLiteral("--files-from"),
                                        QStringLiteral("{}"), QStringLiteral("-o"), QStringLiteral("out/{#}"), QStringLiteral("--report"),
                                        QStringLiteral("reports/%1-{#}.jsonl").arg(pass), QStringLiteral(":::"),
                                        QStringLiteral("slice-1"), QStringLiteral("slice-2"), QStringLiteral("slice-3"),
                                        QStringLiteral("slice-4")},
                             dir.path());
    // Damaged corpus files fail: parallel's status is the number of slices that failed.
    EXPECT_GE(r.exitCode, 0) << r.err.toStdString();
    EXPECT_LE(r.exitCode, 4) << r.err.toStdString();
    std::vector<QJsonObject> merged;
    for (int slice = 1; slice <= 4; ++slice) {
        const std::vector<QJsonObject> part = readReport(dir.filePath(QStringLiteral("reports/%1-%2.jsonl").arg(pass).arg(slice)));
        merged.insert(merged.end(), part.begin(), part.end());
    }
    return merged;
}

} // namespace

TEST(GnuParallel, FourSlicesCoverTheCorpusOnceAndResumeWithoutRepeats)
{
    CW_REQUIRE_CORPUS();
    const QString parallel = QStandardPaths::findExecutable(QStringLiteral("parallel"));
    if (parallel.isEmpty() || runProgram(parallel, {QStringLiteral("--version")}).out.indexOf(QStringLiteral("GNU parallel")) < 0)
        GTEST_SKIP() << "GNU parallel is not installed";
    const QStringList corpus = corpusFiles({QStringLiteral(".xlsx"), QStringLiteral(".xlsm"), QStringLiteral(".xltx"),
                                            QStringLiteral(".xltm"), QStringLiteral(".xlsb"), QStringLiteral(".xls")});
    ASSERT_GT(corpus.size(), 100);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("reports"));
    QByteArray slices[4];
    for (qsizetype k = 0; k < corpus.size(); ++k)
        slices[k % 4] += QFile::encodeName(corpus[k]) + '\n';
    for (int s = 0; s < 4; ++s)
        writeFile(dir.filePath(QStringLiteral("slice-%1").arg(s + 1)), slices[s]);

    const std::vector<QJsonObject> first = runSlices(dir, parallel, 1);
    std::map<QString, int> seen;
    int converted = 0;
    for (const QJsonObject& o : first) {
        ++seen[o[QStringLiteral("input")].toString()];
        converted += o[QStringLiteral("status")].toString() == QStringLiteral("converted");
    }
    EXPECT_EQ(first.size(), static_cast<size_t>(corpus.size()));
    EXPECT_EQ(seen.size(), static_cast<size_t>(corpus.size()));
    for (const QString& file : corpus)
        EXPECT_EQ(seen[file], 1) << file.toStdString();
    EXPECT_GT(converted, corpus.size() * 3 / 4);

    // Again: every converted file is skipped; nothing is converted twice.
    const std::vector<QJsonObject> second = runSlices(dir, parallel, 2);
    EXPECT_EQ(second.size(), static_cast<size_t>(corpus.size()));
    std::map<QString, QString> before;
    for (const QJsonObject& o : first)
        before[o[QStringLiteral("input")].toString()] = o[QStringLiteral("status")].toString();
    for (const QJsonObject& o : second) {
        const QString input = o[QStringLiteral("input")].toString();
        EXPECT_NE(o[QStringLiteral("status")].toString(), QStringLiteral("converted")) << input.toStdString();
        if (before[input] == QStringLiteral("converted")) {
            EXPECT_EQ(o[QStringLiteral("status")].toString(), QStringLiteral("skipped")) << input.toStdString();
        }
    }
}
