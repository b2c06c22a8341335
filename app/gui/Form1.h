// The main window: the job list, the buttons that fill it, the save and pause options, Start
// Converting and the progress bar. Handlers are named after their control and event and stay thin:
// the job list's logic lives in joblist/, the run in convert/, the shared procedures in core/. The
// window's start-up (Form_Load) runs before it is shown; closing it ends the process at once.
#pragma once

#include "core/Platform.h"
#include "core/Pointer.h"
#include "core/Settings.h"
#include "app/gui/NotesWindow.h"
#include "app/gui/SkinFramework.h"
#include "convert/ConversionRun.h"
#include "convert/RunHost.h"
#include "joblist/gui/ListView1.h"

#include <QCursor>
#include <QGroupBox>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cw {

// The location strings of the window's trapped handlers, as the Application Error box shows them.
inline const QString kFormLoadLocation = QStringLiteral("Tamberlow2021/08/31.Form1.Form_Load");
inline const QString kAddFilesLocation = QStringLiteral("Tamberlow2021/08/31.Form1.PushButton1_Click");
inline const QString kRunLocation = QStringLiteral("Tamberlow2021/08/31.Form1.PushButton2_Click");
inline const QString kBrowseOutputLocation = QStringLiteral("Tamberlow2021/08/31.Form1.PushButton3_Click");
inline const QString kFolderImportLocation = QStringLiteral("Tamberlow2021/08/31.Form1.PushButton4_Click");
inline const QString kPauseHelpLocation = QStringLiteral("Tamberlow2021/08/31.Form1.PushButton5_Click");
inline const QString kClearListLocation = QStringLiteral("Tamberlow2021/08/31.Form1.PushButton8_Click");
inline const QString kSamplesLocation = QStringLiteral("Tamberlow2021/08/31.Form1.PushButton9_Click");
// The handlers without a trap report a failure at line 0 under this prefix and their name.
inline const QString kForm1LocationPrefix = QStringLiteral("Tamberlow2021/08/31.Form1.");

inline const QString kListToolTip = QStringLiteral(
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to reveal "
    "full names.");
inline const QString kPauseHelpText = QStringLiteral(
    "This pause will ensure the software does not crash Excel or OpenOffice by operating automation too quickly. "
    "A value of .5 is a good default value.");
inline const QString kSelectOutputFolderTitle = QStringLiteral("Please select folder:");

// Files beside the program.
inline const QString kHandPointerFile = QStringLiteral("HAND-M.CUR");
inline const QString kDragPointerFile = QStringLiteral("drag.ico");
inline const QString kSkinFolder = QStringLiteral("x");
inline const QString kSkinFile = QStringLiteral("o.cjs");

class Form1 : public QWidget, public RunHost {
    Q_OBJECT
public:
    Form1(Platform& platform, SettingsStore& settings, QWidget* parent = nullptr);
    ~Form1() override;

    // Controls, named as the program knows them (also their objectName).
    cw::ListView1* ListView1 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* PushButton3 = nullptr;
    QPushButton* PushButton4 = nullptr;
    QPushButton* PushButton5 = nullptr;
    QPushButton* PushButton8 = nullptr;
    QPushButton* PushButton9 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QGroupBox* Frame4 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    SkinFramework SkinFramework1;

    // Start-up and shutdown.
    void Form_Load();
    void Form_Unload();

    // The window's pointer setting, one of the Pointer values (core/Pointer.h); Pointer::Custom is
    // the hand image loaded at start-up (the default arrow when there is none).
    int MousePointer() const { return m_mousePointer; }
    void setMousePointer(int pointer) override;
    bool hasCustomPointerImage() const { return m_customPointer.has_value(); }

    // RunHost: the job list, the save option, the output folder (Text1) and the pause (Text2).
    JobList& jobList() override { return *ListView1; }
    OutputChoice outputChoice() override;
    QString outputFolder() override { return Text1->text(); }
    QString pauseText() override { return Text2->text(); }
    void setProgressValue(double value) override;
    void setProgressText(const QString& text) override;
    void addNote(const RunNote& note) override { m_runNotes.push_back(note); }

    // The notes of the last run, and the window that shows them after its "Done." (nullptr until
    // a run left notes).
    const std::vector<RunNote>& runNotes() const { return m_runNotes; }
    NotesWindow* notesWindow() const { return m_notesWindow; }

    // Handlers.
    void ApplySkin();
    void Option1_Click();
    void Option2_Click();
    void Text1_Change();
    void Text2_Change();
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton8_Click();
    void PushButton9_Click();
    void ListView1_DblClick();
    void ListView1_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
    void ListView1_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position);
    void ListView1_ItemClick(int row);
    void ListView1_MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint position);
    void ListView1_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position);
    void ListView1_OLEDragDrop(const QStringList& paths);
    // The pointer rules: over a push button the hand, over the window's or a frame's background the
    // default; neither touches the hourglass.
    void PushButton_MouseMove();
    void Form_MouseMove();

    // Assignments as the program's code makes them: a changed text runs its change handler; an
    // option set to true is selected and runs its click handler, one set to false is deselected.
    void setText1(const QString& text);
    void setText2(const QString& text);
    void setOptionValue(QRadioButton* option, bool value);

    // Form-level state of moving entries by dragging.
    bool DragActive = false;
    QPersistentModelIndex DraggedItem;
    int HoverItem = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void connectHandlers();
    void optionClick();
    void removeSelectedEntry();
    void setFrame4Enabled(bool enabled);
    QString besideProgram(const QString& name) const;
    // Runs a handler that has no error trap; a failure shows the Application Error box at line 0.
    void untrapped(const QString& procedure, const std::function<void()>& handler);

    Platform& m_platform;
    SettingsStore& m_settings;
    std::unique_ptr<ConversionRun> m_run;
    int m_mousePointer = Pointer::Default;
    std::optional<QCursor> m_customPointer;
    std::vector<RunNote> m_runNotes;
    QPointer<NotesWindow> m_notesWindow;
};

// Twips (15 to a pixel) to pixels.
constexpr int twips(int value)
{
    return (value + 7) / 15;
}

} // namespace cw
