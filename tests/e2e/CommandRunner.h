// Runs calderwick-convert (or any command) as a process and collects what it printed.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace cw::test {

struct CommandRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// calderwick-convert with args in folder (the current folder when ""), standard input fed.
CommandRun runConvert(const QStringList& args, const QString& folder = QString(), const QByteArray& input = QByteArray());
// Any program.
CommandRun runProgram(const QString& program, const QStringList& args, const QString& folder = QString(),
               const QByteArray& input = QByteArray());

// The lines of a --report file, each parsed; an unparsable line fails the calling test.
std::vector<QJsonObject> readReport(const QString& path);

// Writes bytes to path (making its folder).
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace cw::test
