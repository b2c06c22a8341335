// Turning folders into candidate input files: the breadth-first folder walk, the file listing of
// one folder, and the tests on names and files that the folder import and drag and drop share.
#pragma once

#include "app/core/MainModule.h"
#include "app/core/Platform.h"

#include <QString>
#include <QStringList>

namespace cw {

inline const QString kFolderWalkLocation = QStringLiteral("Pomerand2021/08/31.AddFolder.GetSubDirectories2016");

// Extends folders (each entry ending in a separator) with every folder below them, breadth first
// and grouped by parent. Yields to the event loop through the platform while it walks; failures
// show the Application Error box through the platform as the walk's own error trap does.
void GetSubDirectories2016(QStringList& folders, bool recurse, Platform& platform, PathStyle style = nativePathStyle());

// The names (without folder) of the existing files in folder that match the wildcard pattern, in
// the order the platform lists them, hidden files included; empty when nothing matches.
QStringList GetFilesInFolder(const QString& folder, const QString& pattern);

// True when the path names an existing file that is not a folder.
bool IsExistingFile(const QString& path);

// True when the name holds a character that is a control character, "?", or outside Windows-1252.
bool HasUnusualChars(const QString& name);

} // namespace cw
