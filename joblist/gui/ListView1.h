// The job list's control: a one-column list whose items hold only their text, addressed 1 to
// count. It reports the events the main window's handlers take (press, item click, move, release,
// double-click, key, and dropped files) and offers the few operations those handlers use. It
// starts no drag of its own: pressing and moving only reports the moves.
#pragma once

#include "core/JobList.h"
#include "core/Pointer.h"

#include <QCursor>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QTreeWidget>

#include <optional>

namespace cw {

class ListView1 : public QTreeWidget, public JobList {
    Q_OBJECT
public:
    explicit ListView1(QWidget* parent = nullptr);

    int count() const override;
    QString text(int i) const override;
    void setText(int i, const QString& text) override;
    void append(const QString& path) override;
    void remove(int i) override;
    void clear() override;

    // Adds the column header (the list has one column, shown once it has its header).
    void addColumnHeader(const QString& text);

    // The row of the selected item, or 0 when none is selected.
    int selectedIndex() const;
    // Selects row i.
    void selectRow(int i);
    // Scrolls so that row i is visible.
    void ensureVisible(int i);
    // The row under a point of the list's item area (the coordinates of a mouse event), or 0.
    int hitTest(const QPoint& position) const;

    // A reference to the item in row i that follows it when rows above it are removed and becomes
    // empty when the item itself is removed or the list cleared; and the row it refers to, or 0.
    QPersistentModelIndex itemReference(int i) const;
    static int rowOf(const QPersistentModelIndex& reference);

    // The pointer shown over the list: Pointer::Arrow the arrow, Pointer::Custom the given image
    // (the window's pointer when there is none), any other value the window's pointer.
    void setMousePointer(int pointer, const std::optional<QCursor>& icon = std::nullopt);
    int mousePointer() const { return m_mousePointer; }

    // The key code of the Delete key, as the key handler receives it (its virtual-key code).
    static constexpr int kDeleteKeyCode = 46;

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position);
    void itemClick(int row);
    void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint position);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position);
    void dblClick();
    void keyDown(int keyCode, Qt::KeyboardModifiers shift);
    // Files dropped on the list, in drop order.
    void filesDropped(const QStringList& paths);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void check(int i) const;
    int m_mousePointer = Pointer::Default;
};

} // namespace cw
