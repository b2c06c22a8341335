// The platform services of the window program, on Qt.
#pragma once

#include "core/Platform.h"

#include <QPointer>
#include <QWidget>

namespace cw {

class QtPlatform final : public Platform {
public:
    // Message boxes and dialogs are modal to the owner window once it is set.
    void setOwner(QWidget* owner) { m_owner = owner; }

    Answer messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultAnswer) override;
    QString openFilesDialog(const QString& title, const QString& filter, int maxFileSize) override;
    QString browseForFolder(const QString& title, const QString& startFolder) override;
    void openExternally(const QString& addressOrPath) override;
    double secondsSinceMidnight() override;
    void processEvents() override;
    void waitForEvents(double seconds) override;
    QString desktopPath() override;
    QString programFolder() override;
    QPoint cursorPosition() override;
    [[noreturn]] void exitProcess(int code) override;

private:
    QPointer<QWidget> m_owner;
};

} // namespace cw
