/*
 * Answers the Platform calls made by the code under test from queues a test fills in, and records
 * each call. Every dialog method first appends its arguments to a record vector, then takes the
 * front of its answer queue. When the queue is empty it falls back to a fixed answer. The clock
 * and event methods share the clock field and the onEvents hook.
 */
#include "tests/support/ScriptedPlatform.h"

#include <cmath>

namespace cw::test {

Platform::Answer ScriptedPlatform::messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons)
{
    messages.push_back({text, caption, icon, buttons});
    if (!answers.empty()) {
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    // When the script has run out, a Yes/No box gets No and any other box gets Ok.
    return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
}

QString ScriptedPlatform::inputBox(const QString& prompt, const QString& title, const QString& defaultAnswer)
{
    prompts.push_back({prompt, title, defaultAnswer});
    if (inputAnswers.empty())
        return QString();
    QString a = inputAnswers.front();
    inputAnswers.pop_front();
    return a;
}

QString ScriptedPlatform::openFilesDialog(const QString& title, const QString& filter, int maxFileSize)
{
    fileDialogs.push_back({title, filter, maxFileSize});
    if (fileDialogAnswers.empty())
        return QString();
    auto a = fileDialogAnswers.front();
    fileDialogAnswers.pop_front();
    // The answer is a function called at the moment the dialog opens, so it sees the state at that
    // moment.
    return a();
}

QString ScriptedPlatform::browseForFolder(const QString& title, const QString& startFolder)
{
    browses.push_back({title, startFolder});
    if (folderAnswers.empty())
        return QString();
    QString a = folderAnswers.front();
    folderAnswers.pop_front();
    return a;
}

double ScriptedPlatform::secondsSinceMidnight()
{
    const double now = clock;
    // Returns the time before advancing it, and wraps at 86400 seconds. With clock 86399 and tick
    // 2, the first read gives 86399 and the next gives 1.
    clock = std::fmod(clock + tick, 86400.0);
    return now;
}

void ScriptedPlatform::processEvents()
{
    ++yields;
    // The count is raised before onEvents runs, so the hook sees the new count.
    if (onEvents)
        onEvents();
}

void ScriptedPlatform::waitForEvents(double seconds)
{
    ++waits;
    // Waiting moves the clock by the requested time, with the same wrap at midnight as
    // secondsSinceMidnight.
    clock = std::fmod(clock + seconds, 86400.0);
    if (onEvents)
        onEvents();
}

} // namespace cw::test
