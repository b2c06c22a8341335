/*
 * Implements the program's platform services with Qt: modal message, input, file and folder
 * dialogs parented to the owner window, opening addresses and paths, the clock, event pumping,
 * well-known folders and ending the process. Paths are handed back with native separators.
 * fileDialogResult packs a multi-file choice into one NUL-separated string.
 */
#include "app/gui/QtPlatform.h"

#include "core/Error.h"
#include "core/ApplicationTitle.h"
#include "core/Paths.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTime>
#include <QTimer>
#include <QUrl>

#include <cstdlib>

namespace cw {

Platform::Answer QtPlatform::messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons)
{
    QMessageBox box(m_owner);
    // An empty caption falls back to the application title.
    box.setWindowTitle(caption.isEmpty() ? ApplicationTitle() : caption);
    // Message texts use carriage returns for line breaks.
    QString shown = text;
    // CRLF pairs are replaced first so that each pair becomes one line break; replacing lone CRs
    // first would turn "\r\n" into two.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(shown);
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Yes is the default button, and any result other than Yes counts as No.
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Answer::Ok;
}

QString QtPlatform::inputBox(const QString& prompt, const QString& title, const QString& defaultAnswer)
{
    QString shown = prompt;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    bool ok = false;
    const QString answer = QInputDialog::getText(m_owner, title.isEmpty() ? ApplicationTitle() : title, shown,
                                                 QLineEdit::Normal, defaultAnswer, &ok);
    // Cancelling returns an empty string, so a caller cannot tell it from an empty answer by
    // isEmpty.
    return ok ? answer : QString();
}

QString fileDialogResult(const QStringList& files, int maxFileSize)
{
    if (files.isEmpty())
        return QString();
    QString result;
    if (files.size() == 1) {
        result = QDir::toNativeSeparators(files.first());
    } else {
        // The deepest folder that holds every file, then each file's path below it.
        QString common = QFileInfo(files.first()).absolutePath();
        for (const QString& file : files) {
            // This climbs one folder at a time while the file lies outside common. For example,
            // /a/b/x.xls and /a/c/y.xls start at /a/b; y gives "../c/y.xls", so common becomes /a.
            // At a root, path() equals common, so common becomes empty and the loop stops.
            while (!common.isEmpty() && QDir(common).relativeFilePath(file).startsWith(QStringLiteral("..")))
                common = QFileInfo(common).path() == common ? QString() : QFileInfo(common).path();
        }
        const QDir folder(common);
        result = QDir::toNativeSeparators(common);
        // NUL characters separate the folder from each relative name, e.g. "/a", NUL, "b/x.xls",
        // NUL, "c/y.xls" (with native separators).
        for (const QString& file : files)
            result += QChar(0) + QDir::toNativeSeparators(folder.relativeFilePath(file));
    }
    // The length counts every character, including the NUL separators.
    if (result.size() > maxFileSize)
        throw Error(ErrorNumber::FileNamesTooLong, QStringLiteral("The file name buffer is too small"));
    return result;
}

QString QtPlatform::openFilesDialog(const QString& title, const QString& filter, int maxFileSize)
{
    // "Text (*.pattern)|*.pattern" becomes Qt's "Text (*.pattern)".
    const QString qtFilter = filter.section(QLatin1Char('|'), 0, 0);
    return fileDialogResult(QFileDialog::getOpenFileNames(m_owner, title, QString(), qtFilter), maxFileSize);
}

QString QtPlatform::browseForFolder(const QString& title, const QString& startFolder)
{
    const QString folder = QFileDialog::getExistingDirectory(m_owner, title, startFolder);
    // Cancelling gives an empty string, which is returned unchanged.
    return folder.isEmpty() ? QString() : QDir::toNativeSeparators(folder);
}

void QtPlatform::openExternally(const QString& addressOrPath)
{
    // Text containing "://" is taken as a URL and anything else as a local path, so a Windows path
    // such as C:\x opens as a file.
    const QUrl url = addressOrPath.contains(QStringLiteral("://")) ? QUrl(addressOrPath)
                                                                   : QUrl::fromLocalFile(addressOrPath);
    QDesktopServices::openUrl(url);
}

double QtPlatform::secondsSinceMidnight()
{
    // For example, 12:00:00.500 gives 43200.5.
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

void QtPlatform::processEvents()
{
    QCoreApplication::processEvents();
}

void QtPlatform::waitForEvents(double seconds)
{
    QEventLoop loop;
    // The single-shot timer guarantees an event within the rounded interval (0.25 s becomes 250
    // ms), so the wait below returns by then or sooner if another event arrives. The loop only
    // receives the timer and is never run.
    QTimer::singleShot(static_cast<int>(seconds * 1000.0 + 0.5), &loop, &QEventLoop::quit);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QString QtPlatform::desktopPath()
{
    return desktopOrHome(QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)),
                         QDir::toNativeSeparators(QDir::homePath()));
}

QString QtPlatform::programFolder()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QPoint QtPlatform::cursorPosition()
{
    return QCursor::pos();
}

void QtPlatform::exitProcess(int code)
{
    // std::_Exit ends the process immediately, without atexit handlers or static destructors.
    std::_Exit(code);
}

} // namespace cw
