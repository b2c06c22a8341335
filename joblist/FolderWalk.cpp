#include "joblist/FolderWalk.h"

#include "core/Error.h"
#include "core/ErrorTrap.h"
#include "core/FileTests.h"
#include "core/Windows1252.h"
#include "joblist/FsNames.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <filesystem>
#include <optional>
#include <system_error>

namespace cw {

namespace fs = std::filesystem;

namespace {

// Folders with exactly these attribute values are not walked: hidden system folders, and hidden
// system junctions (the links Windows keeps for old profile folder names).
constexpr int kClosedFolder = Attribute::Directory | Attribute::System | Attribute::Hidden;
constexpr int kClosedLinkedFolder = kClosedFolder | Attribute::ReparsePoint;

bool isClosed(int attributes)
{
    return attributes == kClosedFolder || attributes == kClosedLinkedFolder;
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
        if (HasUnusualChars(it->path().filename(), name, walk.style))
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

bool HasUnusualChars(const QString& name, PathStyle style)
{
    // Refused codes: the control characters below the space, and DEL with the codes after it that
    // are control characters in Latin-1 (Windows-1252 prints most of them).
    constexpr char32_t kSpace = 32, kDelete = 127, kLastLatin1Control = 159, kQuestionMark = '?';
    const auto refused = [&](char32_t code) {
        return code < kSpace || (code >= kDelete && code <= kLastLatin1Control) || code == kQuestionMark;
    };
    if (style == PathStyle::Windows) {
        for (const QChar c : name) {
            if (refused(static_cast<char32_t>(toWindows1252(c))))
                return true;
        }
        return false;
    }
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(c, name[++i]);
        else if (c.isSurrogate())
            code = kQuestionMark;
        if (refused(code))
            return true;
    }
    return false;
}

bool HasUnusualChars(const std::filesystem::path& fsName, const QString& decoded, PathStyle style)
{
    if (style == PathStyle::Posix && !decodesExactly(fsName, decoded))
        return true;
    return HasUnusualChars(decoded, style);
}

} // namespace cw
