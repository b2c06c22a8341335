// Path texts: the separator style, collapsing doubled separators, taking a path apart, and the
// desktop folder. These are shared procedures of the program's Main module.
//
// Paths are texts in a separator style: Windows (backslashes, a leading double backslash for a
// network path) or POSIX ("/"). The procedures that take paths apart or put them together take the
// style as a parameter and default to the platform's own.
#pragma once

#include "core/Platform.h"

#include <QString>

namespace cw {

enum class PathStyle { Windows, Posix };

constexpr PathStyle nativePathStyle()
{
#ifdef Q_OS_WIN
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

inline QChar separator(PathStyle style = nativePathStyle())
{
    return style == PathStyle::Windows ? QLatin1Char('\\') : QLatin1Char('/');
}

// Doubled separators collapsed, left to right without rescanning (a run of three becomes two).
// Windows style: a path that begins with a backslash keeps exactly two at its start.
QString RemoveDoubleBackslashes(const QString& path, PathStyle style = nativePathStyle());

// The text after the last separator, or the whole text.
QString FileNamePart(const QString& path, PathStyle style = nativePathStyle());
// The text up to and including the last separator, or "".
QString FolderPart(const QString& path, PathStyle style = nativePathStyle());

// The number of the desktop among the shell's special folders (the only one the program asks for).
inline constexpr int kDesktopFolderNumber = 0;

// The length of the buffer the shell fills with a special folder's path.
inline constexpr int kSpecialFolderBufferLength = 512;

// The desktop folder padded as the shell returns it: the path, a NUL, then spaces up to
// kSpecialFolderBufferLength characters; "" when the folder cannot be found. Only
// kDesktopFolderNumber is known.
QString SpecialFolderPath(Platform& platform, int number);
// The folder the desktop location stands for: desktop when that folder exists; otherwise, on POSIX
// (where many accounts have no desktop folder), home, so the default output folder always exists.
// Both without a trailing separator; "" when neither is known.
QString desktopOrHome(const QString& desktop, const QString& home, PathStyle style = nativePathStyle());

// The desktop folder ending in one separator. Throws Error 5 when it cannot be found.
QString DesktopFolder(Platform& platform, PathStyle style = nativePathStyle());

} // namespace cw
