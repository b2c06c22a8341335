#include "joblist/DragDrop.h"

#include "core/Clock.h"
#include "core/FileTests.h"
#include "joblist/FileListing.h"
#include "joblist/FolderWalk.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace cw {

namespace {

// The directory search for one path with the directory attribute: it finds an existing file or
// folder whose name has neither the hidden nor the system attribute.
bool directorySearchFinds(const QString& path, PathStyle style)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(separator(style)))
        trimmed.chop(1);
    if (!QFileInfo::exists(trimmed))
        return false;
    return !FileNamePart(trimmed, style).startsWith(QLatin1Char('.'));
}

bool isDroppedFolder(const QString& path, PathStyle style)
{
    const bool found = directorySearchFinds(path, style);
    // A path whose attributes cannot be read is taken as a file: it is appended as dropped and the
    // conversion reports what is wrong with it.
    bool directory = false;
    try {
        directory = (GetAttr(path) & Attribute::Directory) != 0;
    } catch (...) {
        directory = false;
    }
    return found && directory;
}

} // namespace

void takeFilesBelow(const QString& folder, Platform& platform, PathStyle style,
                    const std::function<void(const QString&)>& take, const std::function<bool(const QString&)>& wanted)
{
    const QChar sep = separator(style);
    QStringList folders{folder + sep};
    GetSubDirectories2016(folders, true, platform, style);
    YieldTimer yielder(platform);
    for (const QString& entry : std::as_const(folders)) {
        const QString v = entry.chopped(1);
        QStringList names;
        try {
            names = GetFilesInFolder(v, kEveryFilePattern, style);
        } catch (...) {
            continue;
        }
        for (const QString& name : std::as_const(names)) {
            if (isLockFileName(name) || (wanted && !wanted(name)))
                continue;
            const QString path = v + sep + name;
            try {
                if (isTakenFile(path, style))
                    take(RemoveDoubleBackslashes(path, style));
            } catch (...) {
                // The file went away between the listing and the test.
            }
            yielder.maybeYield();
        }
    }
}

bool acceptsDrag(bool carriesFileList)
{
    return carriesFileList;
}

bool hasFileList(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

QStringList droppedPaths(const QMimeData* data)
{
    QStringList paths;
    if (data == nullptr)
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.append(QDir::toNativeSeparators(url.toLocalFile()));
    }
    return paths;
}

void addDroppedPaths(const QStringList& dropped, JobList& list, Platform& platform, PathStyle style)
{
    for (const QString& p : dropped) {
        if (isDroppedFolder(p, style))
            takeFilesBelow(p, platform, style, [&](const QString& file) { list.append(file); });
        else
            list.append(p);
    }
}

} // namespace cw
