// calderwick-convert: converts workbooks to .ods from the command line, through the same stand-ins
// and the same per-file steps as the window's Start Converting, without a window and without the
// pause. Prints one line per file and a summary; exits non-zero when any file failed.
#include "core/Error.h"
#include "core/ErrorTrap.h"
#include "core/FileTests.h"
#include "core/Paths.h"
#include "convert/ConversionRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTime>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace cw;

namespace {

// Platform services without a window: nothing is shown, nothing waits.
class HeadlessPlatform final : public Platform {
public:
    Answer messageBox(const QString&, const QString&, Icon, Buttons buttons) override
    {
        return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
    }
    QString inputBox(const QString&, const QString&, const QString&) override { return QString(); }
    QString openFilesDialog(const QString&, const QString&, int) override { return QString(); }
    QString browseForFolder(const QString&, const QString&) override { return QString(); }
    void openExternally(const QString&) override {}
    double secondsSinceMidnight() override
    {
        return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
    }
    void processEvents() override {}
    void waitForEvents(double) override {}
    QString desktopPath() override { return QDir::homePath(); }
    QString programFolder() override { return QCoreApplication::applicationDirPath(); }
    QPoint cursorPosition() override { return QPoint(); }
    [[noreturn]] void exitProcess(int code) override { std::exit(code); }
};

// The run's host: the output folder of -o, or beside each input without it; no pause.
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
            current->append(note.what + (note.where.isEmpty() ? QString() : QStringLiteral(" (") + note.where + QLatin1Char(')')));
    }
    QStringList* current = nullptr;

private:
    JobList& m_list;
    QString m_folder;
};

struct FileResult {
    QString output;
    std::vector<std::pair<int, QString>> failures;
    QStringList notes; // stored, with what could not be carried over
};

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

void usage()
{
    std::fputs("usage: calderwick-convert [-o DIR] [-j N] FILE...\n"
               "  Converts each Excel workbook to an OpenDocument spreadsheet (.ods).\n"
               "  -o DIR  save the results in DIR (default: beside each input file)\n"
               "  -j N    convert N files at once (default: the number of cores)\n",
               stderr);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString outputFolder;
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    QStringList inputs;
    for (qsizetype a = 0; a < args.size(); ++a) {
        const QString& arg = args[a];
        if ((arg == QStringLiteral("-o") || arg == QStringLiteral("-j")) && a + 1 < args.size()) {
            if (arg == QStringLiteral("-o")) {
                outputFolder = args[++a];
            } else {
                bool ok = false;
                jobs = args[++a].toInt(&ok);
                if (!ok || jobs < 1) {
                    usage();
                    return 2;
                }
            }
        } else if (arg == QStringLiteral("-h") || arg == QStringLiteral("--help")) {
            usage();
            return 0;
        } else if (arg == QStringLiteral("--")) {
            inputs += args.mid(a + 1);
            break;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            usage();
            return 2;
        } else {
            inputs += arg;
        }
    }
    if (inputs.isEmpty()) {
        usage();
        return 2;
    }
    if (!outputFolder.isEmpty()) {
        if (!IsFolder(outputFolder)) {
            std::fprintf(stderr, "calderwick-convert: Folder does not exist. Please select another folder. (%s)\n",
                         qPrintable(outputFolder));
            return 2;
        }
        outputFolder = QFileInfo(outputFolder).absoluteFilePath();
    }
    for (QString& input : inputs)
        input = QFileInfo(input).absoluteFilePath();

    StringJobList list(inputs);
    const int n = list.count();
    std::vector<FileResult> results(static_cast<size_t>(n));
    std::vector<char> finished(static_cast<size_t>(n), 0);
    // Entries whose outputs would share a name are converted by one worker in list order, so that
    // the first of them always gets the plain name and the others the numbered ones, as in the
    // window. Every other entry is a group of its own.
    std::vector<std::vector<int>> groups;
    {
        std::map<QString, size_t> groupOf;
        for (int i = 1; i <= n; ++i) {
            const QString& path = list.entries()[i - 1];
            const QString key = FileNamePart(path.left(path.lastIndexOf(QLatin1Char('.')) + 1));
            const auto [it, added] = groupOf.try_emplace(key, groups.size());
            if (added)
                groups.emplace_back();
            groups[it->second].push_back(i);
        }
    }
    std::atomic<size_t> next{0};
    std::mutex outputMutex;
    OutputClaims claims;
    int printed = 0;
    int failedFiles = 0;

    const auto printReady = [&] {
        while (printed < n && finished[static_cast<size_t>(printed)]) {
            const FileResult& r = results[static_cast<size_t>(printed)];
            const QString input = list.entries()[printed];
            if (r.failures.empty()) {
                std::printf("ok      %s -> %s\n", qPrintable(input), qPrintable(r.output));
            } else {
                ++failedFiles;
                std::printf("FAILED  %s\n", qPrintable(input));
                for (const auto& [step, description] : r.failures)
                    std::printf("        step %d: %s\n", step, qPrintable(oneLine(description)));
            }
            for (const QString& note : r.notes)
                std::printf("        note: %s\n", qPrintable(oneLine(note)));
            ++printed;
        }
        std::fflush(stdout);
    };

    const auto worker = [&] {
        HeadlessPlatform platform;
        HeadlessHost host(list, outputFolder);
        // Every failure is collected by onFailure, so the trap's location is never shown.
        ErrorTrap trap(platform, QStringLiteral("calderwick-convert"));
        FileResult* current = nullptr;
        trap.onFailure = [&](const std::exception& failure) {
            const auto* error = dynamic_cast<const Error*>(&failure);
            if (error && error->number() == ErrorNumber::StoredWithNotes)
                current->notes << error->description();
            else
                current->failures.emplace_back(trap.lastStep(), describe(failure));
            return true;
        };
        RunSession session(host, platform, trap, nativePathStyle(), &claims);
        for (size_t g = next++; g < groups.size(); g = next++) {
            for (const int i : groups[g]) {
                FileResult result;
                current = &result;
                host.current = &result.notes;
                session.convertFile(i);
                result.output = session.lastOutputPath();
                std::lock_guard lock(outputMutex);
                results[static_cast<size_t>(i - 1)] = std::move(result);
                finished[static_cast<size_t>(i - 1)] = 1;
                printReady();
            }
        }
    };

    const int threads = static_cast<int>(std::min(static_cast<size_t>(jobs), groups.size()));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (auto& thread : pool)
        thread.join();

    std::printf("%d of %d converted, %d failed\n", n - failedFiles, n, failedFiles);
    return failedFiles == 0 ? 0 : 1;
}
