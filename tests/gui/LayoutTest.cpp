// The main window as created: every control where the layout puts it (in twips, 15 to a pixel),
// the keyboard order, fonts, captions, backgrounds and the fixed, centred window.
#include "tests/gui/FormFixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>

using namespace cw;

namespace {

// One row of the layout table: the control's object name, the object name of the widget it must
// sit in ("Form1" meaning the window itself), and its rectangle in twips relative to that
// container.
struct Placement {
    const char* name;
    const char* container;
    int left, top, width, height;
};

// Left, top, width and height in twips, relative to the container.
const Placement kLayout[] = {
    {"ListView1", "Form1", 120, 120, 7800, 2535},      {"PushButton1", "Form1", 120, 2750, 3840, 405},
    {"PushButton4", "Form1", 4080, 2750, 3840, 405},   {"PushButton8", "Form1", 120, 3260, 3840, 405},
    {"PushButton9", "Form1", 4080, 3260, 3840, 405},   {"Frame3", "Form1", 120, 3710, 7800, 1815},
    {"Option1", "Frame3", 240, 300, 3615, 255},        {"Frame4", "Frame3", 480, 510, 6840, 810},
    {"Text1", "Frame4", 240, 300, 5670, 345},          {"PushButton3", "Frame4", 6000, 300, 600, 345},
    {"Option2", "Frame3", 240, 1410, 3615, 255},       {"Frame2", "Form1", 120, 5570, 7800, 810},
    {"Text2", "Frame2", 240, 300, 6630, 345},          {"PushButton5", "Frame2", 6960, 300, 600, 345},
    {"PushButton2", "Form1", 120, 6490, 7800, 405},    {"ProgressBar1", "Form1", 120, 7010, 7800, 405},
};

// Rounds to the nearest pixel at 15 twips per pixel, so 405 twips gives exactly 27 px while 7000
// twips gives 466.67, which rounds to 467.
int px(int twips)
{
    return static_cast<int>(std::lround(twips / 15.0));
}

// "Form1" is mapped to the window itself because findChild only searches descendants and would
// never return the form. Any other name that no child carries gives null, which the test then
// rejects before using the pointer.
QWidget* control(Form1& form, const char* name)
{
    if (QString::fromLatin1(name) == QStringLiteral("Form1"))
        return &form;
    return form.findChild<QWidget*>(QString::fromLatin1(name));
}

} // namespace

TEST(Layout, EveryControlAtItsPlaceInItsContainer)
{
    test::FormFixture f;
    Form1& form = f.create();
    // The window's size is 8040 by 7530 twips, which is 536 by 502 pixels.
    EXPECT_EQ(form.size(), QSize(px(8040), px(7530)));
    for (const auto& p : kLayout) {
        SCOPED_TRACE(p.name);
        QWidget* w = control(form, p.name);
        ASSERT_NE(w, nullptr);
        // The parent is checked first because geometry() is relative to the parent. For example,
        // Text1's 240,300 is only right if it sits in Frame4, which sits in Frame3.
        EXPECT_EQ(w->parentWidget(), control(form, p.container));
        EXPECT_EQ(w->geometry(), QRect(px(p.left), px(p.top), px(p.width), px(p.height)));
    }
}

TEST(Layout, CaptionsTextsAndToolTip)
{
    test::FormFixture f;
    Form1& form = f.create();
    // Pairs of control and expected caption. The "..." and "?" buttons open the folder browser and
    // the pause help.
    const std::pair<QAbstractButton*, const char*> captions[] = {
        {form.PushButton1, "Add Excel File(s)"},      {form.PushButton4, "Add All Excel File(s) In Folder"},
        {form.PushButton8, "Clear List"},             {form.PushButton9, "Load Sample/Example Files"},
        {form.Option1, "Save results to this folder:"}, {form.PushButton3, "..."},
        {form.Option2, "Save results in folder of original file"}, {form.PushButton5, "?"},
        {form.PushButton2, "Start Converting"},
    };
    for (const auto& [button, caption] : captions)
        EXPECT_EQ(button->text(), QString::fromUtf8(caption));
    EXPECT_EQ(form.Frame3->title(), QStringLiteral("Save Option"));
    // Frame4 is the untitled inner box that holds Text1 and its browse button inside Frame3.
    EXPECT_EQ(form.Frame4->title(), QString());
    EXPECT_EQ(form.Frame2->title(), QStringLiteral("Pause"));
    EXPECT_EQ(form.ProgressBar1->text(), QStringLiteral("Progress Bar"));
    EXPECT_EQ(form.ProgressBar1->minimum(), 0);
    EXPECT_EQ(form.ProgressBar1->maximum(), 100);
    EXPECT_TRUE(form.Text1->text().isEmpty());
    EXPECT_TRUE(form.Text2->text().isEmpty());
    EXPECT_TRUE(form.Option1->isChecked());
    EXPECT_FALSE(form.Option2->isChecked());
    EXPECT_EQ(form.ListView1->toolTip(),
              QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to right and out "
                             "of window to reveal full names."));
}

TEST(Layout, KeyboardOrderFollowsTheTabIndexes)
{
    test::FormFixture f;
    Form1& form = f.create();
    // The expected tab order differs from the visual order. Push Button2 comes right after
    // PushButton4, and the pause box (Text2, PushButton5) comes before the output folder box.
    const QList<QWidget*> expected = {form.ListView1, form.PushButton1, form.PushButton4, form.PushButton2,
                                      form.PushButton8, form.PushButton9, form.Text2, form.PushButton5,
                                      form.Text1, form.PushButton3, form.Option1, form.Option2};
    QList<QWidget*> order;
    QWidget* w = form.ListView1;
    // The walk follows the focus chain from ListView1 and keeps only the listed widgets, so
    // frames, the progress bar and other widgets in the chain are ignored. It stops on returning
    // to ListView1 or once every listed widget has been seen, so a chain that never comes back
    // cannot loop forever.
    do {
        if (expected.contains(w))
            order.append(w);
        w = w->nextInFocusChain();
    } while (w != form.ListView1 && order.size() < expected.size());
    EXPECT_EQ(order, expected);
}

TEST(Layout, FontsArialBoldAndLargerOnPushButtons)
{
    test::FormFixture f;
    Form1& form = f.create();
    // The window and a sample of its controls use bold Arial at 9 points. Every push button, found
    // with findChildren so none is missed, uses bold Arial at 11.25 points instead.
    for (QWidget* w : std::initializer_list<QWidget*>{&form, form.ListView1, form.Text1, form.Option2, form.Frame3}) {
        EXPECT_EQ(w->font().family(), QStringLiteral("Arial")) << w->objectName().toStdString();
        EXPECT_DOUBLE_EQ(w->font().pointSizeF(), 9);
        EXPECT_TRUE(w->font().bold());
    }
    for (QPushButton* b : form.findChildren<QPushButton*>()) {
        EXPECT_EQ(b->font().family(), QStringLiteral("Arial")) << b->objectName().toStdString();
        EXPECT_DOUBLE_EQ(b->font().pointSizeF(), 11.25);
        EXPECT_TRUE(b->font().bold());
    }
}

TEST(Layout, WhiteBackgroundsFixedSizeNoMaximizeCentred)
{
    test::FormFixture f;
    Form1& form = f.create();
    for (QWidget* w : std::initializer_list<QWidget*>{&form, form.Frame2, form.Frame3, form.Frame4, form.Option1,
                                                      form.Option2}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(w->autoFillBackground());
        EXPECT_EQ(w->palette().color(w->backgroundRole()), QColor(Qt::white));
    }
    // As drawn: the inside of each frame is white too.
    const QImage drawn = form.grab().toImage();
    // Each frame is sampled at a point 8 px in from its left edge and 6 px up from its bottom,
    // mapped into the window's coordinates. That point is then scaled by the image's device pixel
    // ratio so it still lands inside the frame on high-density screens.
    for (QGroupBox* frame : {form.Frame2, form.Frame3, form.Frame4}) {
        const QPoint inside = frame->mapTo(&form, QPoint(8, frame->height() - 6));
        EXPECT_EQ(drawn.pixelColor(inside * drawn.devicePixelRatio()), QColor(Qt::white)) << frame->objectName().toStdString();
    }
    // Equal minimum and maximum sizes are what make the window fixed: it cannot be resized by
    // dragging.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    form.show();
    const QPoint screenCentre = form.screen()->availableGeometry().center();
    // A tolerance of 2 px in Manhattan distance absorbs integer rounding when the window and the
    // screen area have odd sizes.
    EXPECT_LE((form.frameGeometry().center() - screenCentre).manhattanLength(), 2);
}

TEST(Layout, ListHasOneUnsortedColumnAddedAtStartUp)
{
    test::FormFixture f;
    Form1& form = f.create();
    // Before Form_Load the list has no header. Form_Load adds the single "Excel File(s)" column,
    // 7000 twips wide, which is 467 px.
    EXPECT_TRUE(form.ListView1->isHeaderHidden());
    form.Form_Load();
    EXPECT_FALSE(form.ListView1->isHeaderHidden());
    EXPECT_EQ(form.ListView1->columnCount(), 1);
    EXPECT_EQ(form.ListView1->headerItem()->text(0), QStringLiteral("Excel File(s)"));
    EXPECT_EQ(form.ListView1->columnWidth(0), px(7000));
    EXPECT_FALSE(form.ListView1->isSortingEnabled());
    EXPECT_TRUE(form.ListView1->acceptDrops());
}
