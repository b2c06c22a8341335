/*
 * Implements the path texts and the desktop lookup. The part and collapse procedures look only at
 * the separator of the given style. SpecialFolderPath pads the platform's desktop path into a
 * shell-sized buffer, and DesktopFolder cuts it back at the NUL and appends one separator.
 */
#include "core/Paths.h"

#include "core/Error.h"
#include "core/FileTests.h"

namespace cw {

QString RemoveDoubleBackslashes(const QString& path, PathStyle style)
{
    const QChar sep = separator(style);
    const QString twice = QString(sep) + sep;
    if (style == PathStyle::Posix || !path.startsWith(sep)) {
        QString result = path;
        return result.replace(twice, QString(sep));
    }
    // The leading run is dropped whole and exactly two separators are put back, so three leading
    // backslashes before "a" give two.
    qsizetype k = 1;
    while (k < path.size() && path[k] == sep)
        ++k;
    QString rest = path.mid(k);
    return twice + rest.replace(twice, QString(sep));
}

QString FileNamePart(const QString& path, PathStyle style)
{
    const qsizetype i = path.lastIndexOf(separator(style));
    return i < 0 ? path : path.mid(i + 1);
}

QString FolderPart(const QString& path, PathStyle style)
{
    const qsizetype i = path.lastIndexOf(separator(style));
    // The separator stays with the folder, so FolderPart plus FileNamePart rebuild the path:
    // "C:\a\b.txt" gives "C:\a\" and "b.txt".
    return i < 0 ? QString() : path.left(i + 1);
}

QString SpecialFolderPath(Platform& platform, int number)
{
    if (number != kDesktopFolderNumber)
        return QString();
    const QString path = platform.desktopPath();
    if (path.isEmpty())
        return QString();
    // The path and its terminating NUL fill the buffer at most.
    QString buffer = path.left(kSpecialFolderBufferLength - 1);
    buffer += QChar(0);
    buffer += QString(kSpecialFolderBufferLength - buffer.size(), QLatin1Char(' '));
    return buffer;
}

QString desktopOrHome(const QString& desktop, const QString& home, PathStyle style)
{
    // On POSIX a desktop that is not a folder falls back to home when home is one. When neither is
    // a folder, desktop comes back unchanged, possibly empty.
    if (style == PathStyle::Windows || (!desktop.isEmpty() && IsFolder(desktop)))
        return desktop;
    return IsFolder(home) ? home : desktop;
}

QString DesktopFolder(Platform& platform, PathStyle style)
{
    const QString t = SpecialFolderPath(platform, kDesktopFolderNumber);
    const qsizetype p = t.lastIndexOf(QChar(0));
    if (p < 0)
        throw Error(ErrorNumber::InvalidArgument, QStringLiteral("Invalid procedure call or argument"));
    return t.left(p) + separator(style);
}

} // namespace cw
