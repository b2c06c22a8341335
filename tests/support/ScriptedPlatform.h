// A platform for tests: records every message box, answers prompts and dialogs from a script,
// and runs a clock the test controls (each look at the clock may advance it).
#pragma once

#include "core/Platform.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

namespace cw::test {

struct ShownMessage {
    QString text;
    QString caption;
    Platform::Icon icon;
    Platform::Buttons buttons;
};

// Thrown by exitProcess so a test can see that the program would have ended.
struct ProcessExit : std::runtime_error, ProcessExitRequest {
    explicit ProcessExit(int exitCode) : std::runtime_error("process exit"), ProcessExitRequest(exitCode) {}
};

class ScriptedPlatform : public Platform {
public:
    Answer messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultAnswer) override;
    QString openFilesDialog(const QString& title, const QString& filter, int maxFileSize) override;
    QString browseForFolder(const QString& title, const QString& startFolder) override;
    void openExternally(const QString& addressOrPath) override { opened.append(addressOrPath); }
    double secondsSinceMidnight() override;
    void processEvents() override;
    void waitForEvents(double seconds) override;
    QString desktopPath() override { return desktop; }
    QString programFolder() override { return program; }
    QPoint cursorPosition() override { return cursor; }
    [[noreturn]] void exitProcess(int code) override { throw ProcessExit(code); }

    // What happened.
    std::vector<ShownMessage> messages;
    QStringList opened;
    struct Prompt { QString prompt, title, defaultAnswer; };
    std::vector<Prompt> prompts;
    struct Browse { QString title, startFolder; };
    std::vector<Browse> browses;
    struct FileDialog { QString title, filter; int maxFileSize; };
    std::vector<FileDialog> fileDialogs;
    int yields = 0;
    int waits = 0;

    // The script: answers given in order (an empty queue answers Ok / "" / cancel).
    std::deque<Answer> answers;
    std::deque<QString> inputAnswers;
    std::deque<QString> folderAnswers;
    std::deque<std::function<QString()>> fileDialogAnswers;
    // Called at each yield and wait (for example to click a button in the middle of a run).
    std::function<void()> onEvents;

    // The clock: starts here and moves by `tick` at every look and by the asked time at every wait.
    double clock = 36000;
    double tick = 0;
    QString desktop = QStringLiteral("/home/user/Desktop");
    QString program = QStringLiteral("/opt/calderwick");
    QPoint cursor;
};

} // namespace cw::test
