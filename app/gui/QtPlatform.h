// The platform services of the window program, on Qt.
#pragma once

#include "core/Platform.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace cw {

// The file dialog's result in the shape the handler expects: "" for no files, one full path, or
// a folder followed by each name, separated by NUL characters. Files from several folders are
// named relative to the deepest folder that holds them all, so the handler's "folder + name" is
// every file's own path. Throws Error 20476 when the result is longer than maxFileSize.
QString fileDialogResult(const QStringList& files, int maxFileSize);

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
