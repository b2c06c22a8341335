// The sample workbooks installed in the "Samples" folder beside the program. At a start-up at which
// no list is stored, RecordSampleList stores the paths of the files then in the folder, joined with
// "|" and scrambled, under Setting::SampleList ("Snapshot"); Load Sample/Example Files later adds
// those stored paths (not a fresh listing), each once, and offers to open the folder.
#pragma once

#include "core/JobList.h"
#include "core/Paths.h"
#include "core/Platform.h"
#include "core/Settings.h"

#include <QString>

namespace cw {

inline const QString kSampleFolderName = QStringLiteral("Samples");
// The separator between the stored paths.
inline constexpr QLatin1Char kSampleListSeparator('|');
// What the sample loader reads when no list is stored: a truth value's text, which names no file.
inline const QString kNoSampleList = QStringLiteral("False");
inline const QString kOpenSamplesQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so that you can "
    "view them before working with them)?");

// The sample folder: the program's folder followed by kSampleFolderName, without a trailing
// separator.
QString sampleFolder(Platform& platform, PathStyle style = nativePathStyle());

// Lists the sample folder and stores the scrambled list of its files' full paths (an empty folder
// stores an empty text, so the next start lists it again).
void RecordSampleList(Platform& platform, SettingsStore& settings, PathStyle style = nativePathStyle());

// Adds every stored sample path that exists and is not yet listed, then asks whether to open the
// sample folder and opens it on Yes. Failures reach the caller.
void AddSampleFiles(JobList& list, Platform& platform, SettingsStore& settings, PathStyle style = nativePathStyle());

} // namespace cw
