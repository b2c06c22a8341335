/*
 * Turns the command line's arguments and --files-from lists into Input entries, and predicts each
 * input's output name and freshness. collectInputs reads every list first into one list, then
 * expands each list entry and each argument in turn. A non-folder is taken as given. A folder is
 * walked with takeFilesBelow, filtered by isWorkbookName, when recursive, and otherwise kept with
 * a hint. predictedOutputs passes each name through one OutputClaims, so repeated output names are
 * numbered as a run numbers them.
 */
#include "convert/tool/Inputs.h"

#include "core/FileTests.h"
#include "core/Paths.h"
#include "convert/ConversionRun.h"
#include "convert/tool/HeadlessPlatform.h"
#include "joblist/DragDrop.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace cw::tool {

namespace {

// "-" reads standard input. Paths are appended to the list, not replaced. On failure, error holds
// the list name and Qt's reason.
bool readList(const QString& name, bool nulSeparated, QStringList& paths, QString& error)
{
    QFile file;
    bool opened = false;
    if (name == QStringLiteral("-")) {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(name);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        error = QStringLiteral("cannot read the list %1: %2").arg(name, file.errorString());
        return false;
    }
    paths += splitFileList(file.readAll(), nulSeparated);
    return true;
}

void addInput(const QString& argument, bool recursive, std::vector<Input>& inputs, Platform& platform)
{
    // Relative arguments are resolved against the current directory. Anything IsFolder rejects is
    // queued as a file with no hint.
    const QString path = QFileInfo(argument).absoluteFilePath();
    if (!IsFolder(path)) {
        inputs.push_back({path, QString()});
        return;
    }
    if (!recursive) {
        inputs.push_back({path, QStringLiteral("a folder: use -r to convert the workbooks in it and below it")});
        return;
    }
    QString folder = path;
    // Drops trailing slashes but keeps a lone "/" root, since the loop stops at size 1.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    takeFilesBelow(folder, platform, nativePathStyle(), [&](const QString& file) { inputs.push_back({file, QString()}); },
                   isWorkbookName);
}

} // namespace

bool isWorkbookName(const QString& name)
{
    static const QStringList extensions{QStringLiteral(".xlsx"), QStringLiteral(".xlsm"), QStringLiteral(".xltx"),
                                        QStringLiteral(".xltm"), QStringLiteral(".xlsb"), QStringLiteral(".xls")};
    for (const QString& extension : extensions) {
        // The size test rejects a name that is only the extension: ".xls" matches ".xls" but is
        // not longer, so it is false.
        if (name.endsWith(extension, Qt::CaseInsensitive) && name.size() > extension.size())
            return true;
    }
    return false;
}

QStringList splitFileList(const QByteArray& bytes, bool nulSeparated)
{
    QStringList paths;
    // A trailing separator yields an empty last entry, which is skipped. The carriage return is
    // stripped only in line-separated lists. decodeName maps the bytes with the local file name
    // encoding.
    for (QByteArray entry : bytes.split(nulSeparated ? '\0' : '\n')) {
        if (!nulSeparated && entry.endsWith('\r'))
            entry.chop(1);
        if (!entry.isEmpty())
            paths << QFile::decodeName(entry);
    }
    return paths;
}

bool collectInputs(const Options& options, std::vector<Input>& inputs, QString& error)
{
    QStringList listed;
    for (const QString& list : options.filesFrom) {
        // The first list that cannot be read stops the whole call, before any input is added.
        if (!readList(list, options.nulSeparated, listed, error))
            return false;
    }
    // The windowless platform answers the folder walk without showing or waiting for anything.
    HeadlessPlatform platform;
    for (const QString& argument : listed + options.inputs)
        addInput(argument, options.recursive, inputs, platform);
    return true;
}

QStringList predictedOutputs(const QStringList& paths, const QString& outputFolder)
{
    OutputClaims claims;
    QStringList outputs;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const QString name = info.fileName();
        // stem keeps the last dot: "a.b.xlsx" gives "a.b." and then "a.b.ods", while "README"
        // gives "README." and then "README.ods".
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot < 0 ? name + QLatin1Char('.') : name.left(dot + 1);
        const QString folder = outputFolder.isEmpty() ? info.absolutePath() : outputFolder;
        outputs << claims.claim(QDir::cleanPath(folder + QLatin1Char('/') + stem + QStringLiteral("ods")));
    }
    return outputs;
}

bool isUpToDate(const QString& input, const QString& output)
{
    const QFileInfo in(input), out(output);
    // Requires strictly newer: equal times, or either file missing, count as not up to date.
    return out.exists() && in.exists() && out.lastModified() > in.lastModified();
}

} // namespace cw::tool
