// The start-up checks that both automation servers the run drives can be created: the workbook
// source ("Excel.Application") and the spreadsheet sink ("com.sun.star.ServiceManager"). A check
// that passes leaves no trace; one that fails tells the user and ends the process at once.
#pragma once

#include "core/Platform.h"

#include <QString>

namespace cw {

inline const QString kOfficeDownloadAddress = QStringLiteral("https://calderwick.example.com/office-download");

// The texts of the two messages.
QString excelMissingText();
QString officeMissingText();

// Each ignores every failure inside itself: a probe that fails counts as one that gave no object.
void CheckExcel(Platform& platform);
void CheckOpenOffice(Platform& platform);

} // namespace cw
