// Converts workbooks through the window exactly as Start Converting does, while a 10 ms timer on
// the window's thread records the gaps between its ticks. Prints the longest gap, the 99th
// percentile and the run's wall time: a gap is how long the window could not repaint or answer.
//
// usage: stall_probe OUTPUT_FOLDER WORKBOOK...
#include "core/Settings.h"
#include "app/gui/EventLoopHeavyWork.h"
#include "app/gui/Form1.h"
#include "app/gui/QtPlatform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The window's platform with message boxes answered at once (printed instead), so that the run
// never waits for a person.
class ProbePlatform final : public cw::Platform {
public:
    Answer messageBox(const QString& text, const QString& caption, Icon, Buttons buttons) override
    {
        std::printf("message: %s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
        std::fflush(stdout);
        return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
    }
    QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
    QString openFilesDialog(const QString&, const QString&, int) override { return {}; }
    QString browseForFolder(const QString&, const QString&) override { return {}; }
    void openExternally(const QString&) override {}
    double secondsSinceMidnight() override { return m_qt.secondsSinceMidnight(); }
    void processEvents() override { m_qt.processEvents(); }
    void waitForEvents(double seconds) override { m_qt.waitForEvents(seconds); }
    QString desktopPath() override { return m_qt.desktopPath(); }
    QString programFolder() override { return m_qt.programFolder(); }
    QPoint cursorPosition() override { return m_qt.cursorPosition(); }
    [[noreturn]] void exitProcess(int code) override
    {
        std::printf("the program ended itself (exit code %d)\n", code);
        std::fflush(stdout);
        m_qt.exitProcess(code);
    }

private:
    cw::QtPlatform m_qt;
};

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: stall_probe OUTPUT_FOLDER WORKBOOK...\n");
        return 2;
    }
    cw::installEventLoopHeavyWorkRunner();
    ProbePlatform platform;
    cw::MemorySettingsStore settings;
    cw::Form1 form(platform, settings);
    form.show();
    for (int i = 2; i < argc; ++i)
        form.ListView1->append(QString::fromLocal8Bit(argv[i]));
    form.Option1->setChecked(true);
    form.Text1->setText(QString::fromLocal8Bit(argv[1]));
    form.Text2->setText(QStringLiteral("0"));

    std::vector<double> gaps;
    QElapsedTimer clock;
    qint64 last = 0;
    bool running = false;
    QTimer ticks;
    ticks.setInterval(10);
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (running)
            gaps.push_back(double(now - last) / 1e6);
        last = now;
    });
    QTimer::singleShot(50, [&] {
        clock.start();
        last = 0;
        ticks.start();
        running = true;
        form.PushButton2_Click();
        running = false;
        const double wall = double(clock.nsecsElapsed()) / 1e9;
        ticks.stop();
        if (gaps.empty()) {
            std::printf("no ticks recorded\n");
        } else {
            std::sort(gaps.begin(), gaps.end());
            const double p99 = gaps[std::min(gaps.size() - 1, size_t(double(gaps.size()) * 0.99))];
            std::printf("wall %.3f s, ticks %zu, longest gap %.1f ms, 99th percentile %.1f ms\n", wall, gaps.size(),
                        gaps.back(), p99);
        }
        std::fflush(stdout);
        QApplication::quit(); // closing the window ends the process
    });
    QApplication::exec();
    return 0;
}
