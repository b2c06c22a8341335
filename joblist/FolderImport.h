// The folder import behind "Add All Excel File(s) In Folder": asks for an extension pattern, lets
// the user choose a folder, walks it and everything below it, and appends every matching file to
// the job list, folder by folder in the walk's order.
#pragma once

#include "core/JobList.h"
#include "core/Paths.h"
#include "core/Platform.h"
#include "core/Settings.h"

#include <QString>

#include <functional>

namespace cw {

// The extension prompt's text (its two line breaks are carriage returns) and the browser's title.
inline const QString kExtensionPrompt = QStringLiteral("Enter file extension to load:\r\r"
                                                       "(* for all files, txt for all txt files, doc for all doc files, etc.)");
inline const QString kSelectFolderTitle = QStringLiteral("Please select folder:");

// The whole import, under its own error trap: a failing step shows the Application Error box with
// location and the step, and the import goes on.
//
// 1. platform.inputBox(kExtensionPrompt, ApplicationTitle(), the stored Setting::ImportExtension);
//    an empty answer (or Cancel) ends here. The answer is used as typed: the pattern is "*." +
//    answer.
// 2. Stores the answer, then platform.browseForFolder(kSelectFolderTitle, the stored
//    Setting::LastImportFolder); "" (Cancel) ends here. Stores the folder.
// 3. setMousePointer(Pointer::Hourglass), walks the folder (GetSubDirectories2016, which yields
//    through platform.processEvents), and appends for each folder, in walk order, each listed file
//    whose name does not begin with "~" and whose attribute value is not exactly 34 (hidden and
//    archived: a writable hidden file on POSIX), as RemoveDoubleBackslashes(folder + separator +
//    name). Then setMousePointer(Pointer::Default).
void importFolder(Platform& platform, SettingsStore& settings, JobList& list,
                  const std::function<void(int)>& setMousePointer, const QString& location,
                  PathStyle style = nativePathStyle());

} // namespace cw
