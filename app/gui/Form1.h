// The main window: the job list, the buttons that fill it, the save and pause options, Start
// Converting and the progress bar. Handlers are named after their control and event; the logic
// they call lives outside the widget classes.
#pragma once

#include "app/core/Platform.h"
#include "convert/ConversionRun.h"
#include "joblist/gui/ListView1.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <memory>

namespace cw {

class Form1 : public QWidget, public RunHost {
    Q_OBJECT
public:
    explicit Form1(Platform& platform, QWidget* parent = nullptr);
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

    // The window's pointer setting: 0 default, 1 arrow, 11 hourglass, 99 the custom pointer.
    int MousePointer() const { return m_mousePointer; }
    void setMousePointer(int pointer) override;

    ConversionRun& conversionRun() { return *m_run; }

    // RunHost
    JobList& jobList() override { return *ListView1; }
    bool option1() override { return Option1->isChecked(); }
    bool option2() override { return Option2->isChecked(); }
    QString text1() override { return Text1->text(); }
    QString text2() override { return Text2->text(); }
    void setProgressValue(double value) override;
    void setProgressText(const QString& text) override;

    void PushButton2_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();

    Platform& m_platform;
    std::unique_ptr<ConversionRun> m_run;
    int m_mousePointer = 0;
};

// Twips (15 to a pixel) to pixels.
constexpr int twips(int value)
{
    return (value + 7) / 15;
}

} // namespace cw
