// The small procedures every part of the program shares: file tests, path texts, the desktop
// folder, the clock-seeded random numbers and the pause.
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

// The application title: the caption of every message box shown without a caption of its own.
QString ApplicationTitle();
void setApplicationTitleText(const QString& title);

// True when the date and time of the named file or folder can be read.
bool FileExists(const QString& path);
// True when the path names an existing folder (a link to a folder counts).
bool IsFolder(const QString& path);

// Doubled separators collapsed, left to right without rescanning (a run of three becomes two).
// Windows style: a path that begins with a backslash keeps exactly two at its start.
QString RemoveDoubleBackslashes(const QString& path, PathStyle style = nativePathStyle());

// The desktop folder padded as the shell returns it: the path, a NUL, then spaces up to 512
// characters; "" when the folder cannot be found. Only number 0 (the desktop) is known.
QString SpecialFolderPath(Platform& platform, int number);
// The desktop folder ending in one separator. Throws Error 5 when it cannot be found.
QString DesktopFolder(Platform& platform, PathStyle style = nativePathStyle());

// The text after the last separator, or the whole text.
QString FileNamePart(const QString& path, PathStyle style = nativePathStyle());
// The text up to and including the last separator, or "".
QString FolderPart(const QString& path, PathStyle style = nativePathStyle());

// Reseeds the generator from the clock and returns r * n rounded half to even, plus 1.
int RandomNumber(Platform& platform, int n);
// Reseeds the generator from the clock (seconds since midnight).
void Randomize(Platform& platform);
// A uniform fraction in [0, 1) from the generator.
double Rnd();

// Reads a leading number from a text: blanks, tabs and line feeds are skipped wherever they stand;
// an optional sign, digits with at most one "." and an optional exponent; 0 when there is none.
double LeadingNumber(const QString& text);

// Waits the given seconds while letting window events run; at once for 0 or less. A wait that
// spans midnight waits its full length.
void Pause(Platform& platform, double seconds);

// File attribute values as the program compares them.
namespace Attribute {
inline constexpr int ReadOnly = 1;
inline constexpr int Hidden = 2;
inline constexpr int System = 4;
inline constexpr int Directory = 16;
inline constexpr int Archive = 32;
inline constexpr int ReparsePoint = 1024;
} // namespace Attribute

// The attribute value of a path (see Attribute). Throws Error 53 when the path does not exist.
int GetAttr(const QString& path);

} // namespace cw
