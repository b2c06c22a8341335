// The breadth-first folder walk of the program's AddFolder module, and the name test it applies
// to folder names. The folder import and dropped folders walk a folder with it, then list each
// folder's files (joblist/FileListing.h).
//
// Folder lists hold folder paths that each end in a separator of the path style ("C:\Data\",
// "/home/u/data/"). On POSIX the attribute values are those of GetAttr: a folder is never a system
// folder, so the closed values 22 and 1046 never occur there and only the Windows build closes
// folders; a drive root is "/" (or any run of "/").
#pragma once

#include "core/Paths.h"
#include "core/Platform.h"

#include <QString>
#include <QStringList>

#include <filesystem>

namespace cw {

inline const QString kFolderWalkLocation = QStringLiteral("Pomerand2021/08/31.AddFolder.GetSubDirectories2016");

// Names and folder-list entries of this many characters or more are not walked.
inline constexpr qsizetype kMaxPath = 260;

// Extends folders (each entry ending in a separator) with every folder below them: first all
// folders one level down, then two levels down, and so on; within a level grouped by parent, the
// parents in the order of the level above, each parent's subfolders in the order the file system
// lists them (nothing is sorted). With recurse false only one level is added.
//
// Left out, with everything below them: subfolders whose names are kMaxPath characters or longer
// or hold a character HasUnusualChars refuses; folders whose attribute value is exactly 22 or 1046
// (unless a drive root); folder-list entries of kMaxPath characters or more are not entered. A
// folder whose listing is refused (permission denied) or that vanished (path not found) is removed
// from folders (its first equal entry) and no message is shown; any other listing failure keeps
// the folder and the subfolders listed so far. A folder already in the walk (reached again through
// a link, by its canonical path) is not entered again, so linked folders never make the walk loop.
//
// Yields through platform.processEvents once per folder examined, once per subfolder listed and
// once per folder added. Other failures show the Application Error box with kFolderWalkLocation
// and the step, and the walk goes on with its next action.
void GetSubDirectories2016(QStringList& folders, bool recurse, Platform& platform, PathStyle style = nativePathStyle());

// True for a drive root, which is walked whatever its attributes: "/" (or any run of "/") on POSIX;
// "C:\" or a share root "\\server\share\" (a trailing separator or more) on Windows.
bool IsDriveRoot(const QString& folder, PathStyle style = nativePathStyle());

// True when a character of the name has a code below 32, from 127 to 159, or 63 ("?"). False for "".
// Windows style: the code is the character's Windows-1252 code, and a character outside the code
// page converts to "?". POSIX style: names are UTF-8, and the code is the Unicode code point, so
// every script is accepted; a lone surrogate (a byte sequence that was no valid UTF-8) counts as "?".
bool HasUnusualChars(const QString& name, PathStyle style = nativePathStyle());

// The same test on a name as the file system lists it: on POSIX also true when its bytes are no
// valid UTF-8 (each bad sequence counts as "?").
bool HasUnusualChars(const std::filesystem::path& fsName, const QString& decoded, PathStyle style = nativePathStyle());

} // namespace cw
