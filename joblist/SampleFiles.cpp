/*
 * Builds the sample folder's path and stores its listed files' full paths as one scrambled,
 * "|"-joined setting. It later unscrambles that text and appends each stored path that still
 * exists and is not already listed, then offers to open the folder.
 */
#include "joblist/SampleFiles.h"

#include "core/FileTests.h"
#include "joblist/FileListing.h"
#include "joblist/Scrambler.h"

namespace cw {

QString sampleFolder(Platform& platform, PathStyle style)
{
    return platform.programFolder() + separator(style) + kSampleFolderName;
}

void RecordSampleList(Platform& platform, SettingsStore& settings, PathStyle style)
{
    const QString folder = sampleFolder(platform, style);
    const QStringList names = GetFilesInFolder(folder, kEveryFilePattern, style);
    QString text;
    for (const QString& name : names)
        text += folder + separator(style) + name + kSampleListSeparator;
    // The loop leaves a "|" after the last path; chopping it keeps split from yielding an empty
    // last piece. An empty folder stores an empty text.
    if (!text.isEmpty())
        text.chop(1);
    settings.save(Setting::SampleList, ScrambleText(text, kScrambleKey, platform));
}

void AddSampleFiles(JobList& list, Platform& platform, SettingsStore& settings, PathStyle style)
{
    const QString text = UnscrambleText(settings.get(Setting::SampleList, kNoSampleList), kScrambleKey, platform);
    // An empty text is skipped, since splitting it would give one empty piece.
    if (!text.isEmpty()) {
        for (const QString& piece : text.split(kSampleListSeparator)) {
            if (FileExists(piece) && !ListContains(list, piece))
                list.append(piece);
        }
    }
    const auto answer = platform.messageBox(kOpenSamplesQuestion, QString(), Platform::Icon::None, Platform::Buttons::YesNo);
    if (answer == Platform::Answer::Yes)
        platform.openExternally(sampleFolder(platform, style) + separator(style));
}

} // namespace cw
