// Tests on files and folders and their attribute values: shared procedures of the program's Main
// module (FileExists, IsFolder) and the attribute lookup they and the folder walk use.
//
// On POSIX the attribute values are mapped: a folder has Directory, anything else that exists
// Archive, a link ReparsePoint, a name beginning with "." Hidden, and an entry the user cannot
// write ReadOnly; System never occurs.
#pragma once

#include <QString>

namespace cw {

// True when the date and time of the named file or folder can be read. Never fails.
bool FileExists(const QString& path);
// True when the path names an existing folder (a link to a folder counts). Never fails.
bool IsFolder(const QString& path);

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
