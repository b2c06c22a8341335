#include "app/gui/Form1.h"

#include "app/core/Error.h"

#include <QApplication>
#include <QCloseEvent>

#include <cmath>

namespace cw {

Form1::Form1(Platform& platform, QWidget* parent) : QWidget(parent), m_platform(platform)
{
    setObjectName(QStringLiteral("Form1"));
    createControls();
    m_run = std::make_unique<ConversionRun>(*this, m_platform);
}

Form1::~Form1() = default;

void Form1::createControls()
{
    setFixedSize(twips(8040), twips(7530));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setBold(true);
    setFont(font);
    QFont buttonFont = font;
    buttonFont.setPointSizeF(11.25);

    const auto place = [](QWidget* w, const char* name, int left, int top, int width, int height) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(twips(left), twips(top), twips(width), twips(height));
    };
    const auto button = [&](QWidget* parent, const char* name, const QString& caption, int l, int t, int w, int h) {
        auto* b = new QPushButton(caption, parent);
        b->setFont(buttonFont);
        place(b, name, l, t, w, h);
        return b;
    };

    ListView1 = new cw::ListView1(this);
    place(ListView1, "ListView1", 120, 120, 7800, 2535);
    PushButton1 = button(this, "PushButton1", QStringLiteral("Add Excel File(s)"), 120, 2750, 3840, 405);
    PushButton4 = button(this, "PushButton4", QStringLiteral("Add All Excel File(s) In Folder"), 4080, 2750, 3840, 405);
    PushButton8 = button(this, "PushButton8", QStringLiteral("Clear List"), 120, 3260, 3840, 405);
    PushButton9 = button(this, "PushButton9", QStringLiteral("Load Sample/Example Files"), 4080, 3260, 3840, 405);

    Frame3 = new QGroupBox(QStringLiteral("Save Option"), this);
    place(Frame3, "Frame3", 120, 3710, 7800, 1815);
    Option1 = new QRadioButton(QStringLiteral("Save results to this folder:"), Frame3);
    place(Option1, "Option1", 240, 300, 3615, 255);
    Option1->setChecked(true);
    Frame4 = new QGroupBox(Frame3);
    place(Frame4, "Frame4", 480, 510, 6840, 810);
    Text1 = new QLineEdit(Frame4);
    place(Text1, "Text1", 240, 300, 5670, 345);
    PushButton3 = button(Frame4, "PushButton3", QStringLiteral("..."), 6000, 300, 600, 345);
    Option2 = new QRadioButton(QStringLiteral("Save results in folder of original file"), Frame3);
    place(Option2, "Option2", 240, 1410, 3615, 255);

    Frame2 = new QGroupBox(QStringLiteral("Pause"), this);
    place(Frame2, "Frame2", 120, 5570, 7800, 810);
    Text2 = new QLineEdit(Frame2);
    place(Text2, "Text2", 240, 300, 6630, 345);
    PushButton5 = button(Frame2, "PushButton5", QStringLiteral("?"), 6960, 300, 600, 345);

    PushButton2 = button(this, "PushButton2", QStringLiteral("Start Converting"), 120, 6490, 7800, 405);
    ProgressBar1 = new QProgressBar(this);
    place(ProgressBar1, "ProgressBar1", 120, 7010, 7800, 405);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setFormat(QStringLiteral("Progress Bar"));
    ProgressBar1->setAlignment(Qt::AlignCenter);

    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
}

void Form1::setMousePointer(int pointer)
{
    m_mousePointer = pointer;
    switch (pointer) {
    case 11: setCursor(Qt::WaitCursor); break;
    case 1: setCursor(Qt::ArrowCursor); break;
    default: unsetCursor(); break;
    }
}

void Form1::setProgressValue(double value)
{
    if (!(value >= 0 && value <= 100))
        throw Error(ErrorNumber::InvalidPropertyValue, QStringLiteral("Invalid property value"));
    ProgressBar1->setValue(static_cast<int>(std::lround(value)));
}

void Form1::setProgressText(const QString& text)
{
    QString format = text;
    ProgressBar1->setFormat(format.replace(QLatin1Char('%'), QStringLiteral("%%")));
}

void Form1::PushButton2_Click()
{
    m_run->PushButton2_Click();
}

void Form1::closeEvent(QCloseEvent* event)
{
    // Closing the window ends the process at once, also in the middle of a run.
    event->accept();
    m_platform.exitProcess(0);
}

} // namespace cw
