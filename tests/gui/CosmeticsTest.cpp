// The optional skin beside the program, and the pointer over the window: the hand over the push
// buttons, the default arrow over the window's and the frames' background, never replacing the
// hourglass.
#include "tests/gui/FormFixture.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace cw;

namespace {

QColor background(QWidget* w)
{
    return w->palette().color(w->backgroundRole());
}

// A pointer move over a control, delivered as the window system delivers it.
void hover(QWidget* w)
{
    const QPoint at(2, 2);
    QMouseEvent event(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

const QByteArray kSkin = "QPushButton { color: #203040; }\n";

} // namespace

TEST(Skin, WithoutTheFileTheWindowStaysWhite)
{
    test::FormFixture f;
    Form1& form = f.load();
    EXPECT_TRUE(form.styleSheet().isEmpty());
    EXPECT_FALSE(form.SkinFramework1.loaded());
    for (QWidget* w : std::initializer_list<QWidget*>{&form, form.Frame3, form.Option1})
        EXPECT_EQ(background(w), QColor(Qt::white));
}

TEST(Skin, TheFileSkinsTheWindowOnButtonFaceBackgrounds)
{
    test::FormFixture f;
    f.writeProgramFile(QStringLiteral("x/o.cjs"), kSkin);
    Form1& form = f.load();
    EXPECT_EQ(form.styleSheet(), QString::fromUtf8(kSkin));
    const QColor face = QApplication::palette().color(QPalette::Button);
    for (QWidget* w : std::initializer_list<QWidget*>{&form, form.Frame2, form.Frame3, form.Frame4, form.Option1,
                                                      form.Option2})
        EXPECT_EQ(background(w), face) << w->objectName().toStdString();
    EXPECT_EQ(form.SkinFramework1.applyOptions() & 1, 1);
    EXPECT_TRUE(form.SkinFramework1.switchValue(5));
    EXPECT_TRUE(form.SkinFramework1.switchValue(10));
    EXPECT_TRUE(f.platform.messages.empty());
}

TEST(Skin, AnUnreadableSkinIsReportedAfterTheBackgroundsChanged)
{
    for (const QByteArray& bytes : {QByteArray("QWidget {}\0binary", 17), QByteArray("\xff\xfe\x80 not text")}) {
        test::FormFixture f;
        f.writeProgramFile(QStringLiteral("x/o.cjs"), bytes);
        Form1& form = f.load();
        EXPECT_EQ(f.errorLines(), QStringList{QStringLiteral("in Tamberlow2021/08/31.Form1.Form_Load at line 100")});
        EXPECT_TRUE(form.styleSheet().isEmpty());
        EXPECT_EQ(background(form.Frame3), QApplication::palette().color(QPalette::Button));
        // Start-up went on.
        EXPECT_EQ(form.Text2->text(), QStringLiteral("0.5"));
    }
    // A folder where the skin file should be is no skin.
    test::FormFixture f;
    QDir().mkpath(f.programFile(QStringLiteral("x/o.cjs")));
    Form1& form = f.load();
    EXPECT_TRUE(f.platform.messages.empty());
    EXPECT_EQ(background(&form), QColor(Qt::white));
}

TEST(Pointer, HandOverButtonsArrowOverBackgroundsAndTheOtherControlsKeepIt)
{
    test::FormFixture f;
    QFile::copy(QStringLiteral(CW_SOURCE_DIR "/app/images/HAND-M.CUR"), f.programFile(QStringLiteral("HAND-M.CUR")));
    Form1& form = f.load();
    ASSERT_TRUE(form.hasCustomPointerImage());
    EXPECT_EQ(form.MousePointer(), 0);

    for (QPushButton* b : form.findChildren<QPushButton*>()) {
        form.setMousePointer(0);
        hover(b);
        EXPECT_EQ(form.MousePointer(), 99) << b->objectName().toStdString();
    }
    EXPECT_EQ(form.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(form.cursor().hotSpot(), QPoint(11, 0));

    // From a push button straight onto a text box, an option or the progress bar: still the hand.
    hover(form.PushButton3);
    for (QWidget* w : std::initializer_list<QWidget*>{form.Text1, form.Text2, form.Option1, form.Option2,
                                                      form.ProgressBar1}) {
        hover(w);
        EXPECT_EQ(form.MousePointer(), 99) << w->objectName().toStdString();
    }
    // On to a frame's background, the window's background or the list: the default arrow.
    for (QWidget* w : std::initializer_list<QWidget*>{form.Frame4, form.Frame3, form.Frame2, &form,
                                                      form.ListView1->viewport()}) {
        hover(form.PushButton1);
        hover(w);
        EXPECT_EQ(form.MousePointer(), 0) << w->objectName().toStdString();
        EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
    }
}

TEST(Pointer, HoverNeverReplacesTheHourglass)
{
    test::FormFixture f;
    Form1& form = f.load();
    form.setMousePointer(11);
    for (QWidget* w : std::initializer_list<QWidget*>{form.PushButton2, form.Frame3, &form, form.ListView1->viewport()}) {
        hover(w);
        EXPECT_EQ(form.MousePointer(), 11);
    }
    EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);
    // Once the long operation ends, the hand shows again (the default arrow without its image).
    form.setMousePointer(0);
    hover(form.PushButton2);
    EXPECT_EQ(form.MousePointer(), 99);
    EXPECT_FALSE(form.hasCustomPointerImage());
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
}

TEST(Pointer, AHandImageThatCannotBeReadIsReportedAtItsStep)
{
    test::FormFixture f;
    f.writeProgramFile(QStringLiteral("HAND-M.CUR"), "not a cursor");
    Form1& form = f.load();
    EXPECT_EQ(f.errorLines(), QStringList{QStringLiteral("in Tamberlow2021/08/31.Form1.Form_Load at line 104")});
    EXPECT_FALSE(form.hasCustomPointerImage());
}
