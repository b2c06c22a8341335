// The folder import behind "Add All Excel File(s) In Folder": asks for an extension pattern, lets
// the user choose a folder, walks it and everything below it, and appends every matching file to
// the job list, folder by folder in the walk's order.
#pragma once

#include "core/MainModule.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "joblist/JobList.h"

#include <QString>

#include <functional>

namespace cw {

inline const QString kFolderImportLocation = QStringLiteral("Tamberlow2021/08/31.Form1.PushButton4_Click");

// The extension prompt's text (its two line breaks are carriage returns) and the browser's title.
inline const QString kExtensionPrompt = QStringLiteral("Enter file extension to load:\r\r"
                                                       "(* for all files, txt for all txt files, doc for all doc files, etc.)");
inline const QString kSelectFolderTitle = QStringLiteral("Please select folder:");

// The settings the import remembers, and their defaults.
inline const QString kExtensionKey = QStringLiteral("Extension");
inline const QString kExtensionDefault = QStringLiteral("xl*");
inline const QString kLastFolderKey = QStringLiteral("LastFolder");

// The whole click handler of the folder-import button, under its own error trap (a failing step
// shows the Application Error box with kFolderImportLocation and the step; the import goes on).
//
// 1. platform.inputBox(kExtensionPrompt, ApplicationTitle(), setting "Extension" or "xl*"); an
//    empty answer (or Cancel) ends here. The answer is used as typed: the pattern is "*." + answer.
// 2. Stores the answer under "Extension", then platform.browseForFolder(kSelectFolderTitle,
//    setting "LastFolder" or ""); "" (Cancel) ends here. Stores the folder under "LastFolder".
// 3. setMousePointer(11) (the busy pointer), walks the folder (GetSubDirectories2016, which yields
//    through platform.processEvents), and appends for each folder, in walk order, each listed file
//    whose name does not begin with "~" and whose attribute value is not exactly 34 (hidden and
//    archived: a writable hidden file on POSIX), as RemoveDoubleBackslashes(folder + separator +
//    name). Then setMousePointer(0).
//
// The window calls it from its own click handler:
//   cw::PushButton4_Click(m_platform, settings, *ListView1, [this](int p) { setMousePointer(p); });
void PushButton4_Click(Platform& platform, SettingsStore& settings, JobList& list,
                       const std::function<void(int)>& setMousePointer, PathStyle style = nativePathStyle());

} // namespace cw
