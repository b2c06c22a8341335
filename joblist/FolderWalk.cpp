#include "joblist/FolderWalk.h"

#include "core/Error.h"
#include "core/ErrorTrap.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace cw {

namespace fs = std::filesystem;

namespace {

// Folders with exactly these attribute values are not walked: hidden system folders, and hidden
// system junctions (the links Windows keeps for old profile folder names).
constexpr int kClosedFolder = Attribute::Directory | Attribute::System | Attribute::Hidden;
constexpr int kClosedLinkedFolder = kClosedFolder | Attribute::ReparsePoint;
constexpr qsizetype kMaxPath = 260;
constexpr int kPathFileAccessError = 75;

bool isClosed(int attributes)
{
    return attributes == kClosedFolder || attributes == kClosedLinkedFolder;
}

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

// False for a name whose bytes are no valid text in the file-name encoding: its decoded form names
// no file, so it must be looked at before it is trusted.
bool decodesExactly(const fs::path& name, const QString& decoded)
{
#ifdef Q_OS_WIN
    Q_UNUSED(name);
    Q_UNUSED(decoded);
    return true;
#else
    return QFile::encodeName(decoded).toStdString() == name.native();
#endif
}

Error listingError(const std::error_code& ec)
{
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        return Error(ErrorNumber::PermissionDenied, QStringLiteral("Permission denied"));
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
        return Error(ErrorNumber::PathNotFound, QStringLiteral("Path not found"));
    return Error(kPathFileAccessError, QStringLiteral("Path/File access error"));
}

} // namespace

bool IsDriveRoot(const QString& folder, PathStyle style)
{
    const QChar sep = separator(style);
    if (style == PathStyle::Posix)
        return !folder.isEmpty() && folder.count(sep) == folder.size();
    if (folder.size() >= 3 && folder[0].isLetter() && folder[1] == QLatin1Char(':')) {
        for (qsizetype i = 2; i < folder.size(); ++i) {
            if (folder[i] != sep)
                return false;
        }
        return true;
    }
    if (folder.startsWith(QString(2, sep))) {
        QString rest = folder.mid(2);
        while (rest.endsWith(sep))
            rest.chop(1);
        const QStringList parts = rest.split(sep);
        return parts.size() == 2 && !parts[0].isEmpty() && !parts[1].isEmpty();
    }
    return false;
}

namespace {

// The folder's path as the attribute functions want it: without trailing separators, except for a root.
QString withoutTrailingSeparators(const QString& folder, PathStyle style)
{
    if (IsDriveRoot(folder, style))
        return folder;
    QString path = folder;
    while (path.size() > 1 && path.endsWith(separator(style)))
        path.chop(1);
    return path;
}

QString joinCanonical(const QString& parent, const QString& name)
{
    return parent.endsWith(QLatin1Char('/')) ? parent + name : parent + QLatin1Char('/') + name;
}

// The file-system object's view of one folder.
struct FolderObject {
    QString path;
    bool isRoot = false;
    int attributes() const { return GetAttr(path); }
};

FolderObject getFolder(const QString& folder, PathStyle style)
{
    if (!IsFolder(folder))
        throw Error(ErrorNumber::PathNotFound, QStringLiteral("Path not found"));
    return FolderObject{withoutTrailingSeparators(folder, style), IsDriveRoot(folder, style)};
}

const FolderObject& deref(const std::optional<FolderObject>& folder)
{
    if (!folder)
        throw Error(ErrorNumber::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    return *folder;
}

int errorNumberOf(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return error->number();
    return 0;
}

// What one walk shares across its levels.
struct Walk {
    Platform& platform;
    PathStyle style;
    // Canonical paths of every folder taken into the walk.
    QSet<QString> walked;
};

// Removes, for each path in removals, the first entry of folders equal to it (and the matching
// entry of the parallel list), in one pass.
void removeFirstEntries(QStringList& folders, QStringList& canonical, const QStringList& removals)
{
    QHash<QString, int> pending;
    for (const QString& path : removals)
        ++pending[path];
    QStringList keptFolders, keptCanonical;
    keptFolders.reserve(folders.size());
    keptCanonical.reserve(folders.size());
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const auto it = pending.find(folders[i]);
        if (it != pending.end() && it.value() > 0) {
            --it.value();
            continue;
        }
        keptFolders.append(folders[i]);
        keptCanonical.append(canonical[i]);
    }
    folders = std::move(keptFolders);
    canonical = std::move(keptCanonical);
}

// Lists the subfolders of v into found (steps 118 to 134). Throws on a listing failure; what was
// found before it stays.
void listSubfolders(const QString& v, const QString& canonicalV, QStringList& found, QStringList& foundCanonical,
                    Walk& walk, ErrorTrap& t)
{
    const QChar sep = separator(walk.style);
    std::error_code ec;
    t.begin(118);
    fs::directory_iterator it(toFsPath(v), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError))
            continue;
        t.begin(120);
        walk.platform.processEvents();
        t.begin(122);
        const QString name = fromFsName(it->path().filename());
        t.begin(124);
        if (name.size() >= kMaxPath)
            continue;
        t.begin(126);
        if (HasUnusualChars(name))
            continue;
        t.begin(128);
        if (name.contains(QLatin1Char('?')))
            continue;
        t.begin(130);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        t.begin(132);
        const QString path = v + name;
        // A folder reached again (a link back into the walk, or a second link to one folder) is
        // not entered again: the walk would otherwise go round a loop until the paths grow too long.
        std::error_code linkError;
        QString canonical = (!canonicalV.isEmpty() && !it->is_symlink(linkError))
                                ? joinCanonical(canonicalV, name)
                                : QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty()) {
            if (walk.walked.contains(canonical))
                continue;
            walk.walked.insert(canonical);
        }
        t.begin(134);
        found.append(path + sep);
        foundCanonical.append(canonical);
    }
    if (ec)
        throw listingError(ec);
}

// One level of the walk: folders and, in parallel, their canonical paths ("" where not yet known).
void walkLevel(QStringList& folders, QStringList& canonical, bool recurse, Walk& walk)
{
    ErrorTrap t(walk.platform, kFolderWalkLocation);
    t.begin(100);
    t.begin(102);
    t.begin(104);
    QStringList found, foundCanonical;
    QStringList removals;

    const qsizetype n = folders.size();
    for (qsizetype i = 0; i < n; ++i) {
        t.begin(106);
        const QString v = folders[i];
        t.begin(108);
        if (!IsFolder(v))
            continue;
        t.begin(110);
        if (v.size() >= kMaxPath)
            continue;
        if (canonical[i].isEmpty()) {
            canonical[i] = QFileInfo(v).canonicalFilePath();
            if (!canonical[i].isEmpty())
                walk.walked.insert(canonical[i]);
        }
        std::optional<FolderObject> folder;
        t.run(112, [&] { folder = getFolder(v, walk.style); });
        t.run(114, [&] { walk.platform.processEvents(); });
        if (t.test(116, [&] { return !deref(folder).isRoot && isClosed(deref(folder).attributes()); }))
            continue;

        // The subfolder handler: a refused or vanished folder drops out of the list with
        // everything below it; any failure ends the listing of this folder's subfolders.
        t.begin(116);
        try {
            deref(folder);
            listSubfolders(v, canonical[i], found, foundCanonical, walk, t);
        } catch (const std::exception& failure) {
            t.begin(138);
            const int number = errorNumberOf(failure);
            if (number == ErrorNumber::PermissionDenied || number == ErrorNumber::PathNotFound) {
                t.begin(140);
                t.begin(142);
                removals.append(v);
            }
        } catch (...) {
            t.begin(138);
        }
    }
    // Removing the first equal entry of each refused folder after the loop keeps the loop over the
    // entries as it was and costs one pass instead of one search per failure.
    if (!removals.isEmpty())
        removeFirstEntries(folders, canonical, removals);

    t.begin(150);
    if (recurse && !found.isEmpty())
        walkLevel(found, foundCanonical, true, walk);
    t.begin(150);

    t.begin(152);
    for (qsizetype j = 0; j < found.size(); ++j) {
        const QString& v = found[j];
        t.begin(154);
        if (!IsFolder(v))
            continue;
        t.run(156, [&] { walk.platform.processEvents(); });
        if (t.test(158, [&] {
                const FolderObject folder = getFolder(v, walk.style);
                return folder.isRoot || !isClosed(folder.attributes());
            })) {
            t.run(160, [&] {
                folders.append(v);
                canonical.append(foundCanonical[j]);
            });
        }
    }
}

} // namespace

void GetSubDirectories2016(QStringList& folders, bool recurse, Platform& platform, PathStyle style)
{
    Walk walk{platform, style, {}};
    QStringList canonical;
    canonical.resize(folders.size());
    walkLevel(folders, canonical, recurse, walk);
}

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

namespace {
qint64 steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

YieldTimer::YieldTimer(Platform& platform) : m_platform(platform), m_last(steadyMilliseconds())
{
}

void YieldTimer::maybeYield()
{
    if (steadyMilliseconds() - m_last < 20)
        return;
    m_platform.processEvents();
    m_last = steadyMilliseconds();
}

int Windows1252Code(QChar c)
{
    // The characters Windows-1252 places at 0x80 to 0x9F; 0 marks the five unassigned codes, which
    // Windows maps to the control characters of the same number.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int k = 0; k < 32; ++k) {
        if (kHigh[k] == u)
            return 0x80 + k;
    }
    return '?';
}

bool HasUnusualChars(const QString& name)
{
    for (const QChar c : name) {
        const int code = Windows1252Code(c);
        if (code < 32 || (code >= 127 && code <= 159) || code == '?')
            return true;
    }
    return false;
}

} // namespace cw
