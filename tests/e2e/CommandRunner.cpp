/*
 * Starts a program through QProcess, optionally in a given working folder, feeds its standard
 * input and then closes it, waits up to five minutes and returns the exit status with both output
 * streams decoded as UTF-8. readReport turns a JSON-lines report into one object per non-empty
 * line, failing the calling test on a line that does not parse, and writeFile makes the parent
 * folders before writing bytes.
 */
#include "tests/e2e/CommandRunner.h"

#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace cw::test {

CommandRun runProgram(const QString& program, const QStringList& args, const QString& folder, const QByteArray& input)
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, args);
    process.waitForStarted();
    if (!input.isEmpty())
        process.write(input);
    // Closing the write channel gives the program end of input even when nothing was written, so a
    // program reading standard input does not wait for more.
    process.closeWriteChannel();
    process.waitForFinished(300000);
    // A crashed program gives -1, so it never passes as a clean exit status of 0.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

CommandRun runConvert(const QStringList& args, const QString& folder, const QByteArray& input)
{
    return runProgram(binDir() + QStringLiteral("/calderwick-convert"), args, folder, input);
}

std::vector<QJsonObject> readReport(const QString& path)
{
    std::vector<QJsonObject> lines;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // Empty pieces, such as the one after the final newline, are skipped.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        // A line that fails to parse still adds an empty object, so the count of objects matches
        // the count of non-empty lines.
        lines.push_back(doc.object());
    }
    return lines;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT in a void function returns only from this helper; the caller continues without the
    // file written.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

} // namespace cw::test
