/*
 * Wraps a QTreeWidget as a one-column job list addressed 1 to count. Each indexed operation
 * validates its row with check and maps row i to top-level item i-1. Mouse, key and drop events
 * become signals for the window's handlers, and keyCode translates the key codes. Moves made with
 * a button held are only reported and never reach the base class. Drops pass only when the
 * drag-and-drop helpers find a file list or paths in them.
 */
#include "joblist/gui/ListView1.h"

#include "core/Error.h"
#include "joblist/DragDrop.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace cw {

namespace {

// Key codes as the key handler knows them: the virtual-key codes of the keys that matter (letters
// and digits are their own codes), 0 for the others.
int keyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Delete: return ListView1::kDeleteKeyCode;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_Insert: return 45;
    default: break;
    }
    // Qt's codes for 0 to 9 and A to Z equal their ASCII codes, 48 to 57 and 65 to 90, so they
    // pass through unchanged.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    return 0;
}

} // namespace

ListView1::ListView1(QWidget* parent) : QTreeWidget(parent)
{
    // Rows are flat, unsorted and read-only: there are no expansion decorations, no in-place
    // editing, and only one row can be selected at a time.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setColumnCount(1);
    setHeaderLabels(QStringList{QString()});
    setHeaderHidden(true);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setSortingEnabled(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view never starts a drag itself. Both the widget and its viewport accept drops, so files
    // dropped anywhere on the list reach dropEvent.
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    // Mouse tracking delivers moves with no button held as well, so mouseMove is also emitted
    // while the pointer only hovers.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

void ListView1::check(int i) const
{
    // Rows run from 1 to count. Zero, negative numbers and anything past the end throw Index out
    // of bounds, so an empty list rejects every row.
    if (i < 1 || i > count())
        throw Error(ErrorNumber::IndexOutOfBounds, QStringLiteral("Index out of bounds"));
}

int ListView1::count() const
{
    return topLevelItemCount();
}

QString ListView1::text(int i) const
{
    check(i);
    return topLevelItem(i - 1)->text(0);
}

void ListView1::setText(int i, const QString& text)
{
    check(i);
    topLevelItem(i - 1)->setText(0, text);
}

void ListView1::append(const QString& path)
{
    auto* item = new QTreeWidgetItem(QStringList{path});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    addTopLevelItem(item);
}

void ListView1::remove(int i)
{
    check(i);
    // takeTopLevelItem detaches the item and delete frees it; the rows below move up by one.
    delete takeTopLevelItem(i - 1);
}

void ListView1::clear()
{
    QTreeWidget::clear();
}

void ListView1::addColumnHeader(const QString& text)
{
    setHeaderLabels(QStringList{text});
    setHeaderHidden(false);
}

int ListView1::selectedIndex() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // With single selection only the first selected item matters; its 0-based index plus 1 is the
    // row.
    return selected.isEmpty() ? 0 : indexOfTopLevelItem(selected.first()) + 1;
}

void ListView1::selectRow(int i)
{
    check(i);
    QTreeWidgetItem* item = topLevelItem(i - 1);
    setCurrentItem(item);
    item->setSelected(true);
}

void ListView1::ensureVisible(int i)
{
    check(i);
    scrollToItem(topLevelItem(i - 1));
}

int ListView1::hitTest(const QPoint& position) const
{
    QTreeWidgetItem* item = itemAt(position);
    return item ? indexOfTopLevelItem(item) + 1 : 0;
}

QPersistentModelIndex ListView1::itemReference(int i) const
{
    check(i);
    return QPersistentModelIndex(model()->index(i - 1, 0));
}

int ListView1::rowOf(const QPersistentModelIndex& reference)
{
    return reference.isValid() ? reference.row() + 1 : 0;
}

void ListView1::setMousePointer(int pointer, const std::optional<QCursor>& icon)
{
    m_mousePointer = pointer;
    // The value is stored even when Custom comes without an image. In that case the viewport's
    // cursor is unset, so it falls back to the window's pointer.
    if (pointer == Pointer::Arrow)
        viewport()->setCursor(Qt::ArrowCursor);
    else if (pointer == Pointer::Custom && icon)
        viewport()->setCursor(*icon);
    else
        viewport()->unsetCursor();
}

void ListView1::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    // mouseDown goes out before the base class changes the selection, and itemClick after it, so
    // the click handler sees the new selection. A press on empty space emits no itemClick.
    emit mouseDown(event->button(), event->modifiers(), position);
    QTreeWidget::mousePressEvent(event);
    if (const int row = hitTest(position))
        emit itemClick(row);
}

void ListView1::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMove(event->buttons(), event->modifiers(), event->position().toPoint());
    // With a button held the moves belong to the window's handler: no drag selection, no drag.
    if (event->buttons() == Qt::NoButton)
        QTreeWidget::mouseMoveEvent(event);
}

void ListView1::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class handles the release first, so its selection handling is finished before
    // mouseUp is emitted.
    QTreeWidget::mouseReleaseEvent(event);
    emit mouseUp(event->button(), event->modifiers(), event->position().toPoint());
}

void ListView1::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Accepting the event without calling the base class skips the view's own double-click
    // handling; only dblClick is reported.
    event->accept();
    emit dblClick();
}

void ListView1::keyPressEvent(QKeyEvent* event)
{
    // keyDown is sent before the base class moves the current row, and keys keyCode does not know
    // report 0.
    emit keyDown(keyCode(event->key()), event->modifiers());
    QTreeWidget::keyPressEvent(event);
}

// Drags that carry no file list are refused while they are over the list.
void ListView1::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptsDrag(hasFileList(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ListView1::dragMoveEvent(QDragMoveEvent* event)
{
    if (acceptsDrag(hasFileList(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ListView1::dropEvent(QDropEvent* event)
{
    const QStringList paths = droppedPaths(event->mimeData());
    // A drop that yields no paths is ignored, so filesDropped is never emitted with an empty list.
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit filesDropped(paths);
}

} // namespace cw
