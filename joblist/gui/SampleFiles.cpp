/*
 * Stores the full paths of the sample folder's files as one scrambled, "|"-joined setting under
 * kSnapshotKey. Adding the samples unscrambles that text and appends each stored path that still
 * exists and is not already listed. It then asks whether to open the folder.
 */
#include "joblist/gui/SampleFiles.h"

#include "core/Scrambler.h"
#include "joblist/FolderWalk.h"

namespace cw {

QString sampleFolder(Platform& platform, PathStyle style)
{
    return platform.programFolder() + separator(style) + QStringLiteral("Samples");
}

void RecordSampleList(Platform& platform, SettingsStore& settings, PathStyle style)
{
    const QString folder = sampleFolder(platform, style);
    const QStringList names = GetFilesInFolder(folder, QStringLiteral("*.*"), style);
    QString text;
    for (const QString& name : names)
        text += folder + separator(style) + name + QLatin1Char('|');
    // Chopping the final "|" keeps split from producing an empty last piece. With no files, the
    // stored text is empty.
    if (!text.isEmpty())
        text.chop(1);
    settings.save(kSnapshotKey, ScrambleText(text, kScrambleKey, platform));
}

void AddSampleFiles(JobList& list, Platform& platform, SettingsStore& settings, PathStyle style)
{
    // An absent setting reads as the text "False", which names no file.
    const QString text = UnscrambleText(settings.get(kSnapshotKey, QStringLiteral("False")), kScrambleKey, platform);
    // An empty text is skipped, since splitting it would give a single empty piece.
    if (!text.isEmpty()) {
        for (const QString& piece : text.split(QLatin1Char('|'))) {
            if (FileExists(piece) && !ListContains(list, piece))
                list.append(piece);
        }
    }
    const auto answer = platform.messageBox(kOpenSamplesQuestion, QString(), Platform::Icon::None, Platform::Buttons::YesNo);
    if (answer == Platform::Answer::Yes)
        platform.openExternally(sampleFolder(platform, style) + separator(style));
}

} // namespace cw
