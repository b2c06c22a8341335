// Turning folders into candidate input files: the breadth-first folder walk, the file listing of
// one folder, and the tests on names and files that the folder import and drag and drop share.
//
// Folder lists hold folder paths that each end in a separator of the path style ("C:\Data\",
// "/home/u/data/"). On POSIX the attribute values are those of GetAttr: a folder is never a system
// folder, so the closed values 22 and 1046 never occur there and only the Windows build closes
// folders; a drive root is "/" (or any run of "/").
#pragma once

#include "core/MainModule.h"
#include "core/Platform.h"

#include <QString>
#include <QStringList>

namespace cw {

inline const QString kFolderWalkLocation = QStringLiteral("Pomerand2021/08/31.AddFolder.GetSubDirectories2016");

// The file attribute value the folder import and dropped folders refuse: archive and hidden, and
// nothing else (on POSIX a writable regular file whose name begins with ".").
inline constexpr int kHiddenArchivedFile = 34;

// Extends folders (each entry ending in a separator) with every folder below them: first all
// folders one level down, then two levels down, and so on; within a level grouped by parent, the
// parents in the order of the level above, each parent's subfolders in the order the file system
// lists them (nothing is sorted). With recurse false only one level is added.
//
// Left out, with everything below them: subfolders whose names are 260 characters or longer or hold
// a character HasUnusualChars refuses; folders whose attribute value is exactly 22 or 1046 (unless
// a drive root); folder-list entries of 260 characters or more are not entered. A folder whose
// listing is refused (permission denied) or that vanished (path not found) is removed from folders
// (its first equal entry) and no message is shown; any other listing failure keeps the folder and
// the subfolders listed so far. A folder already in the walk (reached again through a link, by its
// canonical path) is not entered again, so linked folders never make the walk loop.
//
// Yields through platform.processEvents once per folder examined, once per subfolder listed and
// once per folder added. Other failures show the Application Error box with kFolderWalkLocation
// and the step, and the walk goes on with its next action.
void GetSubDirectories2016(QStringList& folders, bool recurse, Platform& platform, PathStyle style = nativePathStyle());

// True for a drive root, which is walked whatever its attributes: "/" (or any run of "/") on POSIX;
// "C:\" or a share root "\\server\share\" (a trailing separator or more) on Windows.
bool IsDriveRoot(const QString& folder, PathStyle style = nativePathStyle());

// The names (without the folder part) of the files in folder that match the wildcard pattern, in
// the order the file system lists them, hidden files included, never folders. folder may end in a
// separator or not. Only names IsExistingFile accepts are kept.
//
// The result stands for the name array of positions 1 to n: position i is index i - 1, and an
// array with upper bound 0 (nothing matched) is the empty list.
//
// A folder that does not exist gives the empty list. Throws Error 70 (permission denied) or 75
// (path/file access error) when the folder cannot be listed.
QStringList GetFilesInFolder(const QString& folder, const QString& pattern, PathStyle style = nativePathStyle());

// The directory search's wildcard match: case-insensitive, "*" any run of characters (none
// included), "?" exactly one character; a pattern ending in "." and stars also matches a name
// without a dot at that point, so "*.*" matches every name and "*.xl*" no name without a dot.
bool WildcardMatch(const QString& name, const QString& pattern);

// True when the path names an existing file that is not a folder. The file is looked at without
// opening it for data: it needs no read permission, and a FIFO, socket or device counts as no file.
// A link counts as the file it leads to. Never fails.
bool IsExistingFile(const QString& path);

// True when the file's attribute value (GetAttr) is exactly kHiddenArchivedFile. On POSIX a name
// that does not begin with "." cannot be hidden, so only such names are looked up. Throws as GetAttr.
bool IsHiddenArchivedFile(const QString& path, PathStyle style = nativePathStyle());

// Lets the window run during long loops that have no yields of their own: yields through the
// platform whenever about 20 ms have passed since the last yield (or since construction).
class YieldTimer {
public:
    explicit YieldTimer(Platform& platform);
    void maybeYield();

private:
    Platform& m_platform;
    qint64 m_last;
};

// The Windows-1252 code of a character; a character outside the code page converts to 63 ("?").
int Windows1252Code(QChar c);

// True when a character of the name has, in Windows-1252, a code below 32, from 127 to 159, or 63
// ("?", also what a character outside the code page converts to). False for "".
bool HasUnusualChars(const QString& name);

} // namespace cw
