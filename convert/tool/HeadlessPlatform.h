// Platform services without a window, for the command-line tool's run and folder walk: nothing is
// shown (a question is answered No), nothing waits.
#pragma once

#include "core/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QTime>

#include <cstdlib>

namespace cw::tool {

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
    double secondsSinceMidnight() override { return QTime::currentTime().msecsSinceStartOfDay() / 1000.0; }
    void processEvents() override {}
    void waitForEvents(double) override {}
    QString desktopPath() override { return QDir::homePath(); }
    QString programFolder() override { return QCoreApplication::applicationDirPath(); }
    QPoint cursorPosition() override { return QPoint(); }
    [[noreturn]] void exitProcess(int code) override { std::exit(code); }
};

} // namespace cw::tool
