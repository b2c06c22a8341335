#include "joblist/gui/ListView1.h"

#include "app/core/Error.h"

namespace cw {

ListView1::ListView1(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setColumnCount(1);
    setHeaderHidden(false);
    setSortingEnabled(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHeaderLabels(QStringList{QString()});
}

void ListView1::check(int i) const
{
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
    delete takeTopLevelItem(i - 1);
}

void ListView1::clear()
{
    QTreeWidget::clear();
}

} // namespace cw
