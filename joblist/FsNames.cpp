/*
 * Converts between QString path texts and std::filesystem names: wide strings on Windows, the
 * local 8-bit file-name encoding elsewhere. It also turns the error code of a failed directory
 * listing into the program's Error.
 */
#include "joblist/FsNames.h"

#include <QFile>

namespace cw {

namespace fs = std::filesystem;

fs::path toFsPath(const QString& path)
{
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString fromFsName(const fs::path& name)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(name.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(name.native()));
#endif
}

bool decodesExactly(const fs::path& name, const QString& decoded)
{
#ifdef Q_OS_WIN
    Q_UNUSED(name);
    Q_UNUSED(decoded);
    return true;
#else
    // Encoding the decoded text back to bytes and comparing them with the listed bytes catches
    // names that did not decode losslessly. On Windows the function returns true without checking.
    return QFile::encodeName(decoded).toStdString() == name.native();
#endif
}

Error listingError(const std::error_code& ec)
{
    // operation_not_permitted counts as permission denied, and not_a_directory as path not found.
    // Every other code becomes the general access error.
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        return Error(ErrorNumber::PermissionDenied, QStringLiteral("Permission denied"));
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
        return Error(ErrorNumber::PathNotFound, QStringLiteral("Path not found"));
    return Error(ErrorNumber::PathFileAccess, QStringLiteral("Path/File access error"));
}

} // namespace cw
