// The files of one folder as candidate input files: the listing with a wildcard pattern and the
// tests on a listed file that the folder import and dropped folders share. GetFilesInFolder and
// IsExistingFile are procedures of the program's AddFolder module.
#pragma once

#include "core/Paths.h"

#include <QString>
#include <QStringList>

namespace cw {

// The file attribute value the folder import and dropped folders refuse: archive and hidden, and
// nothing else (on POSIX a writable regular file whose name begins with ".").
inline constexpr int kHiddenArchivedFile = 34;

// The pattern that matches every name.
inline const QString kEveryFilePattern = QStringLiteral("*.*");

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

// The two tests by which a listed file of a walked folder becomes a job-list entry (the folder
// import and dropped folders): its name does not begin with "~" (the lock files office programs
// leave beside an open workbook), and it is an existing file that is not hidden and archived.
bool isLockFileName(const QString& name);
// Throws as GetAttr (a file that went away after it was listed).
bool isTakenFile(const QString& path, PathStyle style = nativePathStyle());

} // namespace cw
