#include "joblist/FileListing.h"

#include "core/FileTests.h"
#include "joblist/FsNames.h"

#include <QFile>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace cw {

namespace fs = std::filesystem;

QStringList GetFilesInFolder(const QString& folder, const QString& pattern, PathStyle style)
{
    // Reserved for 100 names to begin with; the list then grows by half its size and more, which
    // keeps a folder of many thousand files linear.
    QStringList names;
    names.reserve(100);
    QString prefix = folder;
    if (!prefix.endsWith(separator(style)))
        prefix += separator(style);

    std::error_code ec;
    fs::directory_iterator it(toFsPath(prefix), ec);
    if (ec) {
        // The directory search finds nothing in a folder that is not there.
        if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
            return {};
        throw listingError(ec);
    }
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError))
            continue;
        const fs::path fsName = it->path().filename();
        const QString name = fromFsName(fsName);
        if (!WildcardMatch(name, pattern))
            continue;
        // The listing already tells a plain regular file; links and other kinds are looked at.
        std::error_code linkError;
        const bool plainFile = it->is_regular_file(typeError) && !it->is_symlink(linkError) && decodesExactly(fsName, name);
        if (plainFile || IsExistingFile(prefix + name))
            names.append(name);
    }
    if (ec)
        throw listingError(ec);
    return names;
}

bool WildcardMatch(const QString& name, const QString& pattern)
{
    const auto same = [](QChar a, QChar b) { return a == b || a.toCaseFolded() == b.toCaseFolded(); };
    qsizetype n = 0, p = 0;
    qsizetype starAt = -1, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || same(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starAt >= 0) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    if (p < pattern.size() && pattern[p] == QLatin1Char('.')) {
        // A final "." followed by stars also matches where the name has no more characters.
        ++p;
        while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
            ++p;
    }
    return p == pattern.size();
}

bool IsExistingFile(const QString& path)
{
    if (path.isEmpty())
        return false;
#ifdef Q_OS_WIN
    const std::wstring native = path.toStdWString();
    HANDLE h = CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
#else
    // The status of the file, which asks for no data access: no read permission is needed and a
    // FIFO is never opened (opening one for reading would wait for a writer).
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
#endif
}

bool IsHiddenArchivedFile(const QString& path, PathStyle style)
{
#ifndef Q_OS_WIN
    if (!FileNamePart(path, style).startsWith(QLatin1Char('.')))
        return false;
#else
    Q_UNUSED(style);
#endif
    return GetAttr(path) == kHiddenArchivedFile;
}

bool isLockFileName(const QString& name)
{
    return name.startsWith(QLatin1Char('~'));
}

bool isTakenFile(const QString& path, PathStyle style)
{
    return IsExistingFile(path) && !IsHiddenArchivedFile(path, style);
}

} // namespace cw
