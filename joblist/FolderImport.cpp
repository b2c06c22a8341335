/*
 * Drives the folder import as numbered ErrorTrap steps: ask for an extension, pick a folder, store
 * both answers, then walk the tree and append the files that match. The walk list starts as the
 * chosen folder plus a trailing separator, and GetSubDirectories2016 extends it in place. Each
 * entry has that separator chopped before it is listed. A failing step is reported and the import
 * goes on with the next step.
 */
#include "joblist/FolderImport.h"

#include "core/ApplicationTitle.h"
#include "core/Clock.h"
#include "core/ErrorTrap.h"
#include "core/Pointer.h"
#include "joblist/FileListing.h"
#include "joblist/FolderWalk.h"

namespace cw {

void importFolder(Platform& platform, SettingsStore& settings, JobList& list,
                  const std::function<void(int)>& setMousePointer, const QString& location, PathStyle style)
{
    ErrorTrap t(platform, location);
    const QChar sep = separator(style);

    QString ext;
    t.run(100, [&] { ext = platform.inputBox(kExtensionPrompt, ApplicationTitle(), settings.get(Setting::ImportExtension)); });
    if (t.test(102, [&] { return ext.isEmpty(); }))
        return;
    // Saved before the folder is chosen, so a cancelled browse still keeps the new extension.
    t.run(104, [&] { settings.save(Setting::ImportExtension, ext); });

    QString folder;
    t.run(106, [&] { folder = platform.browseForFolder(kSelectFolderTitle, settings.get(Setting::LastImportFolder)); });
    if (t.test(108, [&] { return folder.isEmpty(); }))
        return;
    t.begin(333);
    t.run(334, [&] { settings.save(Setting::LastImportFolder, folder); });

    t.run(114, [&] { setMousePointer(Pointer::Hourglass); });
    QStringList folders;
    t.run(116, [&] { folders = QStringList{folder + sep}; });
    t.run(118, [&] { GetSubDirectories2016(folders, true, platform, style); });

    // The answer xls gives "*.xls"; the answer * gives "*.*", which matches every name.
    const QString pattern = QStringLiteral("*.") + ext;
    // Appending a large tree's files takes longer than the walk: the window gets its turn here too.
    YieldTimer yielder(platform);
    for (const QString& entry : std::as_const(folders)) {
        t.begin(120);
        QString v = entry;
        t.run(122, [&] { v.chop(1); });
        QStringList names;
        // If listing fails, names stays empty and this folder adds nothing.
        t.run(124, [&] { names = GetFilesInFolder(v, pattern, style); });
        t.begin(126);
        for (const QString& name : std::as_const(names)) {
            if (t.test(128, [&] { return isLockFileName(name); }))
                continue;
            QString path;
            t.run(130, [&] { path = v + sep + name; });
            // A file that went away after the listing makes isTakenFile throw; the trap reports
            // the failure and the file is skipped.
            if (t.test(134, [&] { return isTakenFile(path, style); }))
                t.run(134, [&] { list.append(RemoveDoubleBackslashes(path, style)); });
            t.begin(126);
            yielder.maybeYield();
        }
    }
    // Reached even after failed steps, because the trap catches each step, so the pointer is
    // always restored.
    t.run(138, [&] { setMousePointer(Pointer::Default); });
}

} // namespace cw
