/*
 * Tests whether a file exists or is a folder, and builds an attribute set from QFileInfo. IsFolder
 * relies on GetAttr and turns its not-found throw into false.
 */
#include "core/FileTests.h"

#include "core/Error.h"

#include <QDateTime>
#include <QFileInfo>

namespace cw {

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // A file whose modification time cannot be read counts as missing.
    return info.exists() && info.lastModified().isValid();
}

bool IsFolder(const QString& path)
{
    try {
        return (GetAttr(path) & Attribute::Directory) != 0;
    } catch (...) {
        return false;
    }
}

int GetAttr(const QString& path)
{
    const QFileInfo info(path);
    // A dangling symbolic link fails exists() but still gets attributes, ReparsePoint only,
    // instead of the not-found error.
    if (path.isEmpty() || (!info.exists() && !info.isSymLink()))
        throw Error(ErrorNumber::FileNotFound, QStringLiteral("File not found"));
    int attributes = 0;
    if (info.isDir())
        attributes |= Attribute::Directory;
    else if (info.exists())
        attributes |= Attribute::Archive;
    if (info.isSymLink())
        attributes |= Attribute::ReparsePoint;
    // A name starting with a dot counts as hidden.
    if (info.fileName().startsWith(QLatin1Char('.')))
        attributes |= Attribute::Hidden;
    if (info.exists() && !info.isWritable())
        attributes |= Attribute::ReadOnly;
    return attributes;
}

} // namespace cw
