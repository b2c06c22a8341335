// Times the folder import on a generated tree: walk, listing, filters and appends into an
// in-memory job list, as "Add All Excel File(s) In Folder" does, with the window's event loop
// yields in place. Also reports the longest stretch without a yield (how long the window would
// stop answering).
//
//   folder_import [--files N] [--per-folder M] [--layout tree|flat|both]
//
// tree: folders of M files each, ten to a parent, three levels deep where needed;
// flat: all N files in one folder.
#include "core/JobList.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "joblist/FolderImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The platform of the import: answers the prompt and the folder browser, and lets the real event
// loop run at each yield while timing the gaps between yields.
class BenchPlatform : public cw::Platform {
public:
    BenchPlatform(QString answer, QString folder) : m_answer(std::move(answer)), m_folder(std::move(folder)) {}

    Answer messageBox(const QString& text, const QString&, Icon, Buttons) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        ++messages;
        return Answer::Ok;
    }
    QString inputBox(const QString&, const QString&, const QString&) override { return m_answer; }
    QString openFilesDialog(const QString&, const QString&, int) override { return {}; }
    QString browseForFolder(const QString&, const QString&) override
    {
        start = Clock::now();
        last = start;
        return m_folder;
    }
    void openExternally(const QString&) override {}
    double secondsSinceMidnight() override { return 0; }
    void processEvents() override
    {
        QCoreApplication::processEvents();
        const auto now = Clock::now();
        longestGap = std::max(longestGap, std::chrono::duration<double>(now - last).count());
        last = now;
        ++yields;
    }
    void waitForEvents(double) override {}
    QString desktopPath() override { return {}; }
    QString programFolder() override { return {}; }
    QPoint cursorPosition() override { return {}; }
    [[noreturn]] void exitProcess(int code) override { std::exit(code); }

    Clock::time_point start, last;
    double longestGap = 0;
    long yields = 0;
    int messages = 0;

private:
    QString m_answer, m_folder;
};

void touch(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.constData());
        std::exit(1);
    }
    ::close(fd);
}

// Makes `files` workbook-named files below root; returns the number of folders made.
int generate(const QString& root, int files, int perFolder, bool flat)
{
    int folders = 0;
    int made = 0;
    QString folder;
    for (int i = 0; made < files; ++i) {
        if (flat) {
            folder = root;
        } else {
            // Folder i sits at root/a/b/c for i = a*100 + b*10 + c.
            folder = root + QStringLiteral("/d%1/d%2/d%3").arg(i / 100).arg(i / 10 % 10).arg(i % 10);
            QDir().mkpath(folder);
        }
        ++folders;
        const int here = flat ? files : std::min(perFolder, files - made);
        const QByteArray prefix = QFile::encodeName(folder);
        for (int k = 0; k < here; ++k, ++made) {
            const char* ext = (made % 4 == 3) ? "xls" : "xlsx";
            touch(prefix + QByteArray("/Book") + QByteArray::number(made) + '.' + ext);
        }
        if (flat)
            break;
    }
    return folders;
}

void run(const char* layout, int files, int perFolder)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        std::exit(1);
    }
    const bool flat = std::strcmp(layout, "flat") == 0;
    const auto genStart = Clock::now();
    const int folders = generate(dir.path(), files, perFolder, flat);
    const double genSeconds = secondsSince(genStart);

    BenchPlatform platform(QStringLiteral("xl*"), dir.path());
    cw::MemorySettingsStore settings;
    cw::StringJobList list;
    cw::importFolder(platform, settings, list, [](int) {}, QStringLiteral("folder_import"));
    const double importSeconds = secondsSince(platform.start);
    const double tailGap = secondsSince(platform.last);

    std::printf("folder_import %-4s files=%d folders=%d entries=%d import=%.3f s (%.2f us/file) "
                "yields=%ld longest_gap_without_yield=%.1f ms generate=%.1f s%s\n",
                layout, files, folders, list.count(), importSeconds, importSeconds * 1e6 / std::max(files, 1), platform.yields,
                std::max(platform.longestGap, tailGap) * 1000, genSeconds,
                list.count() == files && platform.messages == 0 ? "" : " UNEXPECTED RESULT");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int files = 100000;
    int perFolder = 1000;
    const char* layout = "both";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--files") == 0)
            files = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--per-folder") == 0)
            perFolder = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--layout") == 0)
            layout = argv[i + 1];
    }
    if (std::strcmp(layout, "flat") != 0)
        run("tree", files, perFolder);
    if (std::strcmp(layout, "tree") != 0)
        run("flat", files, perFolder);
    return 0;
}
