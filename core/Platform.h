// The platform services the program calls: message boxes, prompts, dialogs, the shell, the clock,
// the event loop and ending the process. The window program uses QtPlatform; tests replace it with
// a scripted one, and the headless converter with one that collects messages.
#pragma once

#include <QPoint>
#include <QString>

namespace cw {

// Thrown instead of ending the process by a platform that must not end it (the tests' scripted
// one). It is no failure: error traps and handlers that swallow failures let it pass.
class ProcessExitRequest {
public:
    explicit ProcessExitRequest(int exitCode) : code(exitCode) {}
    virtual ~ProcessExitRequest() = default;
    int code;
};

class Platform {
public:
    enum class Icon { None, Warning, Information, Question, Critical };
    enum class Buttons { Ok, YesNo };
    enum class Answer { Ok, Yes, No };

    virtual ~Platform() = default;

    // A modal message box. An empty caption means the application title.
    virtual Answer messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons) = 0;

    // The text prompt: the typed text, or "" on Cancel.
    virtual QString inputBox(const QString& prompt, const QString& title, const QString& defaultAnswer) = 0;

    // The multiple-selection file-open dialog. Returns what the dialog's FileName holds afterwards:
    // "" on Cancel, one full path, or the folder followed by each name, separated by NUL characters.
    // Throws Error 20476 when the names do not fit into maxFileSize characters.
    virtual QString openFilesDialog(const QString& title, const QString& filter, int maxFileSize) = 0;

    // The folder browser (BrowseForFolder of the AddFolder module) opened at startFolder: the
    // chosen folder without a trailing separator (except for a root), or "" on Cancel.
    virtual QString browseForFolder(const QString& title, const QString& startFolder) = 0;

    // Opens an address (a web page) or a folder with the desktop's default handler.
    virtual void openExternally(const QString& addressOrPath) = 0;

    // Seconds since local midnight, with fractions.
    virtual double secondsSinceMidnight() = 0;

    // Lets pending window events run once.
    virtual void processEvents() = 0;

    // Waits in the event loop until the next event arrives or seconds have passed.
    virtual void waitForEvents(double seconds) = 0;

    // The desktop folder's path without a trailing separator, or "" when it cannot be found. On
    // POSIX the user's home folder when the desktop folder does not exist (see desktopOrHome).
    virtual QString desktopPath() = 0;

    // The folder of the program file, without a trailing separator.
    virtual QString programFolder() = 0;

    // The pointer's position on the screen, in pixels.
    virtual QPoint cursorPosition() = 0;

    // Ends the process at once: no further handler runs.
    [[noreturn]] virtual void exitProcess(int code) = 0;
};

} // namespace cw
