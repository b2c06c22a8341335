// Files and folders dropped on the job list: a dropped file becomes one entry as it is; a dropped
// folder is walked with everything below it and each of its files becomes an entry. The list
// control (joblist/gui/ListView1) decides from the dragged data whether it takes a drag; the
// window's drop handler appends what was dropped.
#pragma once

#include "core/JobList.h"
#include "core/Paths.h"
#include "core/Platform.h"

#include <QString>
#include <QStringList>

#include <functional>

class QMimeData;

namespace cw {

// Whether the list takes a drag: only one that carries a list of files. The list's drag-enter and
// drag-move handlers accept the proposed action when this is true and ignore the event otherwise.
bool acceptsDrag(bool carriesFileList);

// True when the dragged data holds a list of files (at least one local file or folder).
bool hasFileList(const QMimeData* data);

// The dropped local files and folders, in the order the drag source gave them, with the
// platform's separators.
QStringList droppedPaths(const QMimeData* data);

// Appends the dropped paths to the end of the list, in drop order. A path that names a folder (an
// existing folder whose name does not begin with ".") is walked with GetSubDirectories2016, which
// yields through platform.processEvents, and every file below it is appended the way the folder
// import appends them with the answer "*" (no names beginning with "~", no hidden archived files),
// folder by folder in walk order. Any other path, a hidden folder included, is appended exactly as
// dropped. A folder whose files cannot be listed adds nothing; no message is shown.
void addDroppedPaths(const QStringList& dropped, JobList& list, Platform& platform, PathStyle style = nativePathStyle());

// Hands take each file a dropped folder gives (folder without a trailing separator), in the order
// a drop appends them; wanted, when given, further picks by name (the command-line tool's workbook
// extensions). The same walk and tests as a drop.
void takeFilesBelow(const QString& folder, Platform& platform, PathStyle style,
                    const std::function<void(const QString&)>& take, const std::function<bool(const QString&)>& wanted = {});

} // namespace cw
