/*
 * Runs the file-open dialog as numbered ErrorTrap steps, each of which reports its own failure,
 * and appends the chosen paths to the job list. A selection that is too long is caught by the
 * trap's failure hook, which shows the message and stops any adding.
 */
#include "joblist/AddFiles.h"

#include "core/Error.h"
#include "core/ErrorTrap.h"

#include <QStringList>

namespace cw {

void addFilesFromDialog(Platform& platform, JobList& list, const QString& location, PathStyle style)
{
    ErrorTrap t(platform, location);
    bool tooManyFiles = false;
    // Only an Error numbered FileNamesTooLong is taken here. The flag it sets ends the function
    // right after the dialog step.
    t.onFailure = [&](const std::exception& failure) {
        const auto* error = dynamic_cast<const Error*>(&failure);
        if (!error || error->number() != ErrorNumber::FileNamesTooLong)
            return false;
        platform.messageBox(kTooManyFilesText, QString(), Platform::Icon::None, Platform::Buttons::Ok);
        tooManyFiles = true;
        return true;
    };

    // What the dialog component holds: its file name, flags, title and filter.
    QString fileName;
    QString title;
    QString filter;
    t.run(104, [&] { fileName.clear(); });
    t.begin(106); // multiple selection, Explorer style, long names, read-only box ticked
    t.run(108, [&] { title = kAddFilesTitle; });
    t.run(110, [&] { filter = kAddFilesFilter; });
    t.run(112, [&] { fileName = platform.openFilesDialog(title, filter, kAddFilesMaxFileSize); });
    if (tooManyFiles)
        return;
    if (t.test(114, [&] { return fileName.isEmpty(); }))
        return;

    QStringList parts;
    t.run(116, [&] { parts = fileName.split(QChar(0)); });
    // One part means a single file given as a full path. With several parts, parts[0] is the
    // folder and the rest are names: "C:\d" NUL "a.xls" NUL "b.xls" appends C:\d\a.xls, then
    // C:\d\b.xls.
    if (t.test(118, [&] { return parts.size() <= 1; })) {
        QString path;
        t.run(120, [&] { path = parts.value(0); });
        t.run(122, [&] { list.append(path); });
        return;
    }
    const QChar sep = separator(style);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QString path;
        t.run(136, [&] { path = parts[0] + sep + parts[i]; });
        t.run(138, [&] { path = RemoveDoubleBackslashes(path, style); });
        t.run(140, [&] { list.append(path); });
    }
    t.begin(142);
}

} // namespace cw
