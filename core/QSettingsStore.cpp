/*
 * Reads and writes values through QSettings in INI format, after a byte-level check that refuses
 * files QSettings would only half read. filePath picks an existing file whose name matches without
 * regard to case, and each GetSetting or SaveSetting opens it anew through open. open runs the
 * check and turns the QSettings status into Errors. Sections and keys are matched against the
 * names already present, so values keep their stored spelling.
 */
#include "core/QSettingsStore.h"

#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringTokenizer>

namespace cw {

namespace {

// The name among names that equals wanted without regard to case, or wanted itself.
QString matchName(const QStringList& names, const QString& wanted)
{
    // When several names differ only by case, the first in the list wins.
    for (const QString& name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return name;
    }
    return wanted;
}

[[noreturn]] void failUnreadable(const QString& path)
{
    throw Error(ErrorNumber::PermissionDenied,
                QStringLiteral("The settings file %1 cannot be read").arg(QDir::toNativeSeparators(path)));
}

[[noreturn]] void failDamaged(const QString& path)
{
    throw Error(ErrorNumber::InvalidArgument,
                QStringLiteral("The settings file %1 is damaged").arg(QDir::toNativeSeparators(path)));
}

// A settings file is UTF-8 text without NUL characters whose section lines are closed. Anything
// else is refused before it is parsed: QSettings would read what it can and rewrite the rest away.
void checkIsSettingsText(const QString& path)
{
    QFile file(path);
    // A file that does not exist is no error: the store starts empty and the first save creates
    // the file.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        failUnreadable(path);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        failUnreadable(path);
    if (bytes.contains('\0'))
        failDamaged(path);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        failDamaged(path);
    for (QStringView line : QStringTokenizer(text, QLatin1Char('\n'))) {
        line = line.trimmed();
        // A line such as "[Calderwick" with no closing bracket marks the file damaged; other lines
        // are not checked here.
        if (line.startsWith(QLatin1Char('[')) && !line.contains(QLatin1Char(']')))
            failDamaged(path);
    }
}

} // namespace

QSettingsStore::QSettingsStore(QString folder) : m_folder(std::move(folder))
{
}

QString QSettingsStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString QSettingsStore::filePath(const QString& application) const
{
    const QString fileName = application + QStringLiteral(".ini");
    const QDir dir(m_folder);
    // Hidden is included so names beginning with a dot are found; a stored "tessovane.ini" serves
    // application "Tessovane".
    const QStringList present = dir.entryList(QStringList{QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden);
    return dir.filePath(matchName(present, fileName));
}

std::unique_ptr<QSettings> QSettingsStore::open(const QString& path) const
{
    checkIsSettingsText(path);
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    switch (settings->status()) {
    case QSettings::NoError: break;
    // Both fail calls never return, so no case falls through.
    case QSettings::AccessError: failUnreadable(path);
    case QSettings::FormatError: failDamaged(path);
    }
    return settings;
}

QString QSettingsStore::GetSetting(const QString& application, const QString& section, const QString& key,
                                   const QString& defaultValue)
{
    const QString path = filePath(application);
    const auto settings = open(path);
    settings->beginGroup(matchName(settings->childGroups(), section));
    const QString name = matchName(settings->childKeys(), key);
    // A key present with an empty value is found here and reads as "", not as the default.
    if (!settings->contains(name))
        return defaultValue;
    const QVariant value = settings->value(name);
    // A hand-edited line with unquoted commas reads as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

void QSettingsStore::SaveSetting(const QString& application, const QString& section, const QString& key,
                                 const QString& value)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(m_folder))
        throw Error(ErrorNumber::PathNotFound,
                    QStringLiteral("The settings folder %1 cannot be made").arg(QDir::toNativeSeparators(m_folder)));
    const QString path = filePath(application);
    // Opening runs the same check as a read, so a damaged file throws before anything is written.
    const auto settings = open(path);
    settings->beginGroup(matchName(settings->childGroups(), section));
    settings->setValue(matchName(settings->childKeys(), key), value);
    settings->endGroup();
    // sync writes at once; its status is the only sign that writing failed.
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw Error(ErrorNumber::PermissionDenied,
                    QStringLiteral("The settings file %1 cannot be written").arg(QDir::toNativeSeparators(path)));
}

} // namespace cw
