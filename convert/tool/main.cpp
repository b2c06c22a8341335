// calderwick-convert: converts workbooks to .ods from the command line, through the same stand-ins
// and the same per-file steps as the window's Start Converting, without a window and without the
// pause. Prints one line per file and a summary, optionally writes a JSON-lines report; the exit
// status tells whether every file converted (see helpText).
#include "core/Error.h"
#include "core/ErrorTrap.h"
#include "core/FileTests.h"
#include "core/Paths.h"
#include "core/base/Failure.h"
#include "core/base/Workers.h"
#include "convert/ConversionRun.h"
#include "convert/tool/HeadlessPlatform.h"
#include "convert/tool/Inputs.h"
#include "convert/tool/Options.h"
#include "convert/tool/Progress.h"
#include "convert/tool/Report.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

using namespace cw;
using namespace cw::tool;

namespace {

// The run's host: the output folder of -o, or beside each input without it; no pause. Notes go to
// the outcome of the file under way.
class HeadlessHost final : public RunHost {
public:
    HeadlessHost(JobList& list, QString outputFolder) : m_list(list), m_folder(std::move(outputFolder)) {}
    JobList& jobList() override { return m_list; }
    OutputChoice outputChoice() override
    {
        return m_folder.isEmpty() ? OutputChoice::BesideInput : OutputChoice::OutputFolder;
    }
    QString outputFolder() override { return m_folder; }
    QString pauseText() override { return QStringLiteral("0"); }
    void setProgressValue(double) override {}
    void setProgressText(const QString&) override {}
    void setMousePointer(int) override {}
    void addNote(const RunNote& note) override
    {
        if (current)
            current->notes.push_back(note);
    }

    Outcome* current = nullptr;

private:
    JobList& m_list;
    QString m_folder;
};

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
}

void print(std::FILE* out, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), out);
}

int usageError(const QString& message)
{
    print(stderr, QStringLiteral("calderwick-convert: %1\nTry 'calderwick-convert --help' for more information.\n").arg(message));
    return kExitUsage;
}

// The typed failure behind a failed step, when the failure is one or carries one.
std::optional<QString> reasonOf(const std::exception& failure)
{
    if (const auto* typed = dynamic_cast<const Failure*>(&failure))
        return QString::fromUtf8(failureReasonName(typed->reason()));
    try {
        std::rethrow_if_nested(failure);
    } catch (const Failure& nested) {
        return QString::fromUtf8(failureReasonName(nested.reason()));
    } catch (...) {
    }
    return std::nullopt;
}

// The lines of one outcome: on standard output unless quiet, a failure on standard error.
void printOutcome(const Outcome& o, const Options& options)
{
    switch (o.status) {
    case Status::Converted:
    case Status::Recovered:
        if (options.quiet && o.status == Status::Converted)
            return;
        print(stdout, QStringLiteral("%1 %2 -> %3\n")
                          .arg(o.status == Status::Converted ? QStringLiteral("ok     ") : QStringLiteral("recovered"), o.input, o.output));
        for (const RunNote& note : o.notes)
            print(stdout, QStringLiteral("        note: %1%2\n")
                              .arg(oneLine(note.what), note.where.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(note.where)));
        return;
    case Status::Skipped:
        if (!options.quiet)
            print(stdout, QStringLiteral("skipped %1 (%2 is up to date)\n").arg(o.input, o.output));
        return;
    case Status::Failed: {
        // The first cause, with the step it stopped.
        QString cause;
        if (!o.failures.empty())
            cause = QStringLiteral("step %1: %2").arg(o.failures[0].first).arg(oneLine(o.failures[0].second));
        print(stderr, QStringLiteral("FAILED  %1: %2\n").arg(o.input, cause));
        if (!o.hint.isEmpty())
            print(stderr, QStringLiteral("        (%1)\n").arg(o.hint));
        if (options.verbose) {
            for (size_t k = 1; k < o.failures.size(); ++k)
                print(stderr, QStringLiteral("        then step %1: %2\n").arg(o.failures[k].first).arg(oneLine(o.failures[k].second)));
        }
        return;
    }
    }
}

// Groups of entries (1-based) whose outputs would share a name: one worker converts each group in
// list order, so that the first always gets the plain name and the others the numbered ones, as in
// the window. Every other entry is a group of its own.
std::vector<std::vector<int>> outputGroups(const QStringList& entries)
{
    std::vector<std::vector<int>> groups;
    std::map<QString, size_t> groupOf;
    for (int i = 1; i <= entries.size(); ++i) {
        const QString& path = entries[i - 1];
        const QString key = FileNamePart(path.left(path.lastIndexOf(QLatin1Char('.')) + 1));
        const auto [it, added] = groupOf.try_emplace(key, groups.size());
        if (added)
            groups.emplace_back();
        groups[it->second].push_back(i);
    }
    return groups;
}

// Settles each input whose output is up to date (with --skip-existing) as skipped, and lists the
// others as the run's entries (outcomeOf: entry -> outcome). A skipped output keeps its name:
// later entries of the same name get the numbered ones, as in a full run.
void settleUpToDate(bool skipExisting, const QString& outputFolder, std::vector<Outcome>& outcomes,
                    std::vector<char>& settled, OutputClaims& claims, QStringList& entries, std::vector<size_t>& outcomeOf)
{
    QStringList paths;
    for (const Outcome& o : outcomes)
        paths << o.input;
    const QStringList predicted = skipExisting ? predictedOutputs(paths, outputFolder) : QStringList();
    for (size_t k = 0; k < outcomes.size(); ++k) {
        const qsizetype c = static_cast<qsizetype>(k);
        if (skipExisting && isUpToDate(paths[c], predicted[c])) {
            claims.claim(predicted[c]);
            outcomes[k].status = Status::Skipped;
            outcomes[k].output = predicted[c];
            settled[k] = 1;
        } else {
            entries << paths[c];
            outcomeOf.push_back(k);
        }
    }
}

// Writes the report (when asked for) and the summary; returns the exit status.
int finish(const std::vector<Outcome>& outcomes, const Options& options, QSaveFile& report)
{
    int converted = 0, recovered = 0, failed = 0, skipped = 0;
    for (const Outcome& o : outcomes) {
        converted += o.status == Status::Converted;
        recovered += o.status == Status::Recovered;
        failed += o.status == Status::Failed;
        skipped += o.status == Status::Skipped;
    }
    bool reportWritten = true;
    if (report.isOpen()) {
        QByteArray lines;
        for (const Outcome& o : outcomes)
            lines += reportLine(o).toUtf8() + '\n';
        if (report.write(lines) != lines.size() || !report.commit()) {
            print(stderr, QStringLiteral("calderwick-convert: cannot write the report %1: %2\n").arg(options.reportFile, report.errorString()));
            reportWritten = false;
        }
    }
    if (!options.quiet) {
        QString summary = QStringLiteral("%1 of %2 converted, ").arg(converted).arg(outcomes.size());
        if (recovered > 0)
            summary += QStringLiteral("%1 recovered, ").arg(recovered);
        summary += QStringLiteral("%1 failed").arg(failed);
        if (skipped > 0)
            summary += QStringLiteral(", %1 skipped").arg(skipped);
        print(stdout, summary + QLatin1Char('\n'));
    }
    if (failed > 0 || !reportWritten)
        return kExitFailed;
    return recovered > 0 ? kExitRecovered : kExitConverted;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString error;
    const std::optional<Options> parsed = parseOptions(app.arguments().mid(1), error);
    if (!parsed)
        return usageError(error);
    const Options& options = *parsed;
    if (options.help || options.version) {
        print(stdout, options.help ? helpText() : versionText());
        return kExitConverted;
    }

    QString outputFolder;
    if (!options.outputFolder.isEmpty()) {
        outputFolder = QFileInfo(options.outputFolder).absoluteFilePath();
        if (!IsFolder(outputFolder) && !QDir().mkpath(outputFolder))
            return usageError(QStringLiteral("cannot make the output folder %1").arg(outputFolder));
    }
    QSaveFile report;
    if (!options.reportFile.isEmpty()) {
        report.setFileName(options.reportFile);
        if (!report.open(QIODevice::WriteOnly))
            return usageError(QStringLiteral("cannot write the report %1: %2").arg(options.reportFile, report.errorString()));
    }
    std::vector<Input> inputs;
    if (!collectInputs(options, inputs, error))
        return usageError(error);

    // Every input's outcome, in input order; up-to-date inputs are settled at once.
    std::vector<Outcome> outcomes(inputs.size());
    std::vector<char> settled(inputs.size(), 0);
    for (size_t k = 0; k < inputs.size(); ++k) {
        outcomes[k].input = inputs[k].path;
        outcomes[k].hint = inputs[k].hint;
    }
    OutputClaims claims;
    QStringList entries;
    std::vector<size_t> outcomeOf; // entry (0-based) -> outcome
    settleUpToDate(options.skipExisting, outputFolder, outcomes, settled, claims, entries, outcomeOf);

    StringJobList list(entries);
    const std::vector<std::vector<int>> groups = outputGroups(entries);
    std::atomic<size_t> next{0};
    std::mutex outputMutex;
    Progress progress(stderr, !options.quiet, static_cast<int>(inputs.size()));
    size_t printed = 0;
    const auto printReady = [&] {
        progress.clear();
        while (printed < outcomes.size() && settled[printed])
            printOutcome(outcomes[printed++], options);
        std::fflush(stdout);
    };
    {
        std::lock_guard lock(outputMutex);
        for (size_t k = 0; k < settled.size(); ++k) {
            if (settled[k])
                progress.finished();
        }
        printReady();
    }

    const auto worker = [&] {
        HeadlessPlatform platform;
        HeadlessHost host(list, outputFolder);
        // Every failure is collected by onFailure, so the trap's location is never shown.
        ErrorTrap trap(platform, QStringLiteral("calderwick-convert"));
        Outcome* current = nullptr;
        trap.onFailure = [&](const std::exception& failure) {
            if (current->failures.empty())
                current->reason = reasonOf(failure);
            current->failures.emplace_back(trap.lastStep(), describe(failure));
            return true;
        };
        RunSession session(host, platform, trap, nativePathStyle(), &claims);
        for (size_t g = next++; g < groups.size(); g = next++) {
            for (const int i : groups[g]) {
                const size_t k = outcomeOf[static_cast<size_t>(i - 1)];
                Outcome result;
                result.input = outcomes[k].input;
                result.hint = outcomes[k].hint;
                current = &result;
                host.current = &result;
                {
                    std::lock_guard lock(outputMutex);
                    progress.started(result.input);
                }
                QElapsedTimer clock;
                clock.start();
                session.convertFile(i);
                result.seconds = clock.nsecsElapsed() / 1e9;
                result.status = result.failures.empty() ? Status::Converted : Status::Failed;
                if (result.status == Status::Converted) {
                    if (std::any_of(result.notes.begin(), result.notes.end(), [](const RunNote& n) { return n.lost; }))
                        result.status = Status::Recovered;
                    result.output = session.lastOutputPath();
                    result.cells = session.lastCellCount();
                    result.sheets = session.lastSheetCount();
                } else {
                    result.notes.clear();
                }
                std::lock_guard lock(outputMutex);
                outcomes[k] = std::move(result);
                settled[k] = 1;
                printReady();
                progress.finished();
            }
        }
    };

    const unsigned jobs = workerCount(options.jobs > 0 ? static_cast<unsigned>(options.jobs) : 0, 1024);
    if (!groups.empty())
        runOnThreads(static_cast<unsigned>(std::min<size_t>(jobs, groups.size())), worker);
    progress.clear();

    return finish(outcomes, options, report);
}
