// Editing the job list in the window: removing the selected entry, clearing the list, and moving
// an entry by pressing on it and dragging over the others, driven by mouse and key events.
#include "joblist/ListEditing.h"
#include "tests/gui/FormFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>

using namespace cw;

namespace {

class ListEditing : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = &f.load();
        form->show();
    }

    void fill(const QStringList& texts)
    {
        for (const QString& t : texts)
            list()->append(t);
        QApplication::processEvents();
    }
    cw::ListView1* list() { return form->ListView1; }
    QStringList texts()
    {
        QStringList result;
        for (int i = 1; i <= list()->count(); ++i)
            result.append(list()->text(i));
        return result;
    }
    QPoint rowCentre(int row) { return list()->visualItemRect(list()->topLevelItem(row - 1)).center(); }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent event(type, at, list()->viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(list()->viewport(), &event);
    }
    void press(int row) { mouse(QEvent::MouseButtonPress, rowCentre(row), Qt::LeftButton); }
    void pressAt(QPoint at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void dragOver(int row) { mouse(QEvent::MouseMove, rowCentre(row), Qt::LeftButton, Qt::NoButton); }
    void release(int row) { mouse(QEvent::MouseButtonRelease, rowCentre(row), Qt::NoButton); }
    void doubleClick(int row)
    {
        press(row);
        release(row);
        mouse(QEvent::MouseButtonDblClick, rowCentre(row), Qt::LeftButton);
        release(row);
    }
    void key(int qtKey)
    {
        QKeyEvent event(QEvent::KeyPress, qtKey, Qt::NoModifier);
        QApplication::sendEvent(list(), &event);
    }
    QStringList abcd() { return {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}; }

    test::FormFixture f;
    Form1* form = nullptr;
};

} // namespace

TEST_F(ListEditing, DraggingRowOneOverRowsTwoThreeFourCarriesItDown)
{
    fill(abcd() << QStringLiteral("e"));
    press(1);
    EXPECT_TRUE(form->DragActive);
    for (int row : {2, 3, 4})
        dragOver(row);
    EXPECT_EQ(texts(), (QStringList{"b", "c", "d", "a", "e"}));
    EXPECT_EQ(list()->selectedIndex(), 4);
    EXPECT_EQ(cw::ListView1::rowOf(form->DraggedItem), 4);
    EXPECT_EQ(form->HoverItem, 0);
    release(4);
    EXPECT_FALSE(form->DragActive);
    EXPECT_EQ(list()->mousePointer(), 1);
    EXPECT_EQ(list()->viewport()->cursor().shape(), Qt::ArrowCursor);
    // Moves without a button held move nothing.
    mouse(QEvent::MouseMove, rowCentre(1), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(texts(), (QStringList{"b", "c", "d", "a", "e"}));
}

TEST_F(ListEditing, SkippedRowsStayAndEqualTextsDoNotMove)
{
    fill({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")});
    press(1);
    dragOver(1); // back over the dragged item itself
    dragOver(4); // another entry with the same path
    EXPECT_EQ(texts(), (QStringList{"a", "b", "c", "a"}));
    dragOver(3); // skipping row 2: rows 1 and 3 exchange their texts
    EXPECT_EQ(texts(), (QStringList{"c", "b", "a", "a"}));
    EXPECT_EQ(list()->selectedIndex(), 3);
    // Letter case counts: "A" differs from "a".
    list()->setText(2, QStringLiteral("A"));
    dragOver(2);
    EXPECT_EQ(texts(), (QStringList{"c", "a", "A", "a"}));
}

TEST_F(ListEditing, AMoveNeverActsOnARemovedItem)
{
    fill(abcd());
    press(2);
    release(2);
    key(Qt::Key_Delete);
    EXPECT_EQ(texts(), (QStringList{"a", "c", "d"}));
    // Press below the last entry (no item click) and drag over the entries: the recorded item is gone.
    pressAt(QPoint(5, list()->viewport()->height() - 3));
    EXPECT_TRUE(form->DragActive);
    dragOver(1);
    dragOver(3);
    EXPECT_EQ(texts(), (QStringList{"a", "c", "d"}));
    release(3);

    // The same after Clear List.
    press(1);
    release(1);
    form->PushButton8->click();
    fill(abcd());
    pressAt(QPoint(5, list()->viewport()->height() - 3));
    dragOver(2);
    EXPECT_EQ(texts(), abcd());
}

TEST_F(ListEditing, PressingBesideTheItemsMovesTheLastRecordedPath)
{
    fill(abcd());
    press(2);
    release(2);
    pressAt(QPoint(5, list()->viewport()->height() - 3));
    dragOver(3);
    EXPECT_EQ(texts(), (QStringList{"a", "c", "b", "d"}));
}

TEST_F(ListEditing, ScrollingFollowsThePointersScreenPosition)
{
    QStringList many;
    for (int i = 1; i <= 60; ++i)
        many.append(QStringLiteral("/data/book%1.xlsx").arg(i));
    fill(many);
    QScrollBar* bar = list()->verticalScrollBar();
    // The last fully visible row.
    int last = 1;
    while (last < 60 && list()->viewport()->rect().contains(list()->visualItemRect(list()->topLevelItem(last)))) 
        ++last;
    ASSERT_LT(last, 60);

    const auto book = [](int n) { return QStringLiteral("/data/book%1.xlsx").arg(n); };
    f.platform.cursor = QPoint(100, 340); // between 305 and 364: no scrolling
    press(last - 1);
    dragOver(last);
    EXPECT_EQ(list()->text(last), book(last - 1));
    EXPECT_EQ(bar->value(), 0);
    release(last);

    f.platform.cursor = QPoint(100, 365); // below 364: the row after the hovered one is made visible
    press(last - 1);
    dragOver(last);
    EXPECT_EQ(list()->text(last), book(last));
    EXPECT_GT(bar->value(), 0);
    release(last);

    f.platform.cursor = QPoint(100, 304); // above 305: the row before the hovered one is made visible
    const int top = bar->value();
    list()->scrollToItem(list()->topLevelItem(last + 5), QAbstractItemView::PositionAtTop);
    ASSERT_GT(bar->value(), top);
    const int row = last + 6;
    press(row + 1);
    dragOver(row);
    EXPECT_EQ(list()->text(row), book(row + 1));
    EXPECT_TRUE(list()->viewport()->rect().contains(list()->visualItemRect(list()->topLevelItem(row - 2)).center()));
}

TEST(ListEditingRules, ScrollTargetByScreenRow)
{
    struct Case {
        int hover, count, screenY, expected;
    };
    const Case cases[] = {
        {1, 5, 100, 0},  // above 305 over row 1: nothing above
        {3, 5, 304, 2},  {3, 5, 305, 0}, {3, 5, 364, 0}, {3, 5, 365, 4},
        {5, 5, 900, 0},  // below 364 over the last row: nothing below
        {2, 5, -20, 1},  // above the screen's top
    };
    for (const auto& c : cases)
        EXPECT_EQ(scrollTarget(c.hover, c.count, c.screenY), c.expected)
            << c.hover << " of " << c.count << " at " << c.screenY;
}

TEST_F(ListEditing, DeleteAndDoubleClickRemoveTheSelectedEntry)
{
    fill({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    press(2);
    release(2);
    key(Qt::Key_Backspace);
    key(Qt::Key_X);
    EXPECT_EQ(list()->count(), 3);
    key(Qt::Key_Delete);
    EXPECT_EQ(texts(), (QStringList{"one", "three"}));
    // With nothing selected Delete removes nothing.
    list()->clearSelection();
    key(Qt::Key_Delete);
    EXPECT_EQ(list()->count(), 2);

    doubleClick(1);
    EXPECT_EQ(texts(), QStringList{"three"});
    EXPECT_TRUE(f.platform.messages.empty());
}

TEST_F(ListEditing, RemovingAndClearingAreRefusedWhileBusyMovingIsNot)
{
    fill(abcd());
    press(1);
    release(1);
    form->setMousePointer(11);
    key(Qt::Key_Delete);
    doubleClick(1);
    form->PushButton8->click();
    EXPECT_EQ(list()->count(), 4);
    // Hovering the list leaves the hourglass alone.
    EXPECT_EQ(form->MousePointer(), 11);
    press(1);
    dragOver(2);
    EXPECT_EQ(texts(), (QStringList{"b", "a", "c", "d"}));
    release(2);

    form->setMousePointer(0);
    form->PushButton8->click();
    EXPECT_EQ(list()->count(), 0);
    // Delete and Clear List on an empty list do nothing and show nothing.
    key(Qt::Key_Delete);
    form->PushButton8->click();
    EXPECT_EQ(list()->count(), 0);
    EXPECT_TRUE(f.platform.messages.empty());
}

TEST_F(ListEditing, RemovalDuringARunIsRefused)
{
    const QString samples = QStringLiteral(CW_SOURCE_DIR "/app/samples/");
    fill({samples + QStringLiteral("Inventory.xls"), samples + QStringLiteral("Project Schedule.xlsx")});
    QTemporaryDir out;
    form->setText1(out.path());
    form->setText2(QStringLiteral("0"));
    press(1);
    release(1);
    std::vector<int> pointers;
    std::vector<int> counts;
    f.platform.onEvents = [&] {
        // The user presses Delete, double-clicks and clears the list while the run works.
        pointers.push_back(form->MousePointer());
        key(Qt::Key_Delete);
        doubleClick(1);
        form->PushButton8->click();
        counts.push_back(list()->count());
    };
    form->PushButton2->click();
    f.platform.onEvents = nullptr;
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(*std::min_element(counts.begin(), counts.end()), 2);
    EXPECT_EQ(*std::min_element(pointers.begin(), pointers.end()), 11);
    EXPECT_EQ(form->MousePointer(), 0);
    EXPECT_EQ(f.platform.messages.back().text, QStringLiteral("Done."));
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("Inventory.ods"))));
}

TEST_F(ListEditing, DragPointerComesFromItsImageBesideTheProgram)
{
    fill(abcd());
    press(1);
    EXPECT_EQ(list()->mousePointer(), 99);
    // Without drag.ico the list keeps the default pointer.
    EXPECT_FALSE(list()->viewport()->testAttribute(Qt::WA_SetCursor));
    release(1);

    QFile::copy(QStringLiteral(CW_SOURCE_DIR "/app/images/drag.ico"), f.programFile(QStringLiteral("drag.ico")));
    press(2);
    EXPECT_EQ(list()->mousePointer(), 99);
    EXPECT_EQ(list()->viewport()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(list()->viewport()->cursor().pixmap().size(), QSize(32, 32));
    release(2);
    EXPECT_EQ(list()->viewport()->cursor().shape(), Qt::ArrowCursor);

    // An image that cannot be read counts as none.
    f.writeProgramFile(QStringLiteral("drag.ico"), "not an icon");
    press(3);
    EXPECT_FALSE(list()->viewport()->testAttribute(Qt::WA_SetCursor));
    EXPECT_TRUE(f.platform.messages.empty());
}
