#include "tests/support/TestFiles.h"

#include "tests/support/DataFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

namespace cw::test {

QString sharedDir()
{
    QString dir = qEnvironmentVariable("CW_SHARED_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(CW_SOURCE_DIR "/../shared");
    return QFileInfo::exists(dir + QStringLiteral("/corpus")) ? QDir(dir).absolutePath() : QString();
}

QString corpusFile(const QString& name)
{
    const QString dir = sharedDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/corpus/") + name;
}

QStringList corpusFiles(const QStringList& suffixes)
{
    const QString dir = sharedDir();
    if (dir.isEmpty())
        return {};
    QStringList result;
    const QStringList names = QDir(dir + QStringLiteral("/corpus")).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        for (const QString& suffix : suffixes) {
            if (name.endsWith(suffix, Qt::CaseInsensitive)) {
                result += dir + QStringLiteral("/corpus/") + name;
                break;
            }
        }
    }
    return result;
}

QString corpusMalformed(const QString& name)
{
    static QHash<QString, QString> manifest = [] {
        QHash<QString, QString> m;
        QFile file(sharedDir() + QStringLiteral("/corpus/MANIFEST.tsv"));
        if (!file.open(QIODevice::ReadOnly))
            return m;
        QTextStream in(&file);
        in.readLine();
        while (!in.atEnd()) {
            const QStringList cols = in.readLine().split(QLatin1Char('\t'));
            if (cols.size() >= 5)
                m.insert(cols[0], cols[4]);
        }
        return m;
    }();
    return manifest.value(QFileInfo(name).fileName());
}

QString binDir()
{
    // Tests and programs are built into the same folder.
    const QString dir = qEnvironmentVariable("CW_BIN_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

QString testDataFile(const QString& name)
{
    return QString::fromStdString(testDataPath(name.toStdString()));
}

} // namespace cw::test
