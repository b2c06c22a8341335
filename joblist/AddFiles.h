// "Add Excel File(s)": the multiple-selection file-open dialog, whose result is one full path, or a
// folder and the chosen names separated by NUL characters, appended to the job list in the
// dialog's order. A selection too long for the dialog's 30000-character buffer is refused with a
// message and adds nothing.
#pragma once

#include "core/JobList.h"
#include "core/Paths.h"
#include "core/Platform.h"

#include <QString>

namespace cw {

inline const QString kAddFilesTitle = QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files");
inline const QString kAddFilesFilter = QStringLiteral("Excel Files (*.xl*)|*.xl*");
inline constexpr int kAddFilesMaxFileSize = 30000;
inline const QString kTooManyFilesText =
    QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");

// Asks the dialog and appends what it returns, under its own error trap: a failing step shows the
// Application Error box with location and the step, and adding goes on.
void addFilesFromDialog(Platform& platform, JobList& list, const QString& location, PathStyle style = nativePathStyle());

} // namespace cw
