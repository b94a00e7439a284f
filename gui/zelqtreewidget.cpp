/*
 * Forwards four of the tree's signals to virtual slots whose bodies here are empty. A subclass
 * therefore reacts to clicks, expanding, collapsing or context-menu requests by overriding the
 * slot it needs, without connecting anything, and leaves the rest alone.
 */
#include "gui/zelqtreewidget.h"

namespace TVX {

zelQTreeWidget::zelQTreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    // customContextMenuRequested is emitted under this policy alone; with the default one,
    // showContextMenu would not be reached.
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Pointer-to-member connections to virtual slots reach a subclass's override.
    connect(this, &QWidget::customContextMenuRequested, this, &zelQTreeWidget::showContextMenu);
    connect(this, &QTreeWidget::itemClicked, this, &zelQTreeWidget::onClicked);
    connect(this, &QTreeWidget::itemExpanded, this, &zelQTreeWidget::itemsExpand);
    connect(this, &QTreeWidget::itemCollapsed, this, &zelQTreeWidget::itemsCollapse);
}

zelQTreeWidget::~zelQTreeWidget()
{
    disconnect(this, &QWidget::customContextMenuRequested, this, &zelQTreeWidget::showContextMenu);
    disconnect(this, &QTreeWidget::itemClicked, this, &zelQTreeWidget::onClicked);
    disconnect(this, &QTreeWidget::itemExpanded, this, &zelQTreeWidget::itemsExpand);
    disconnect(this, &QTreeWidget::itemCollapsed, this, &zelQTreeWidget::itemsCollapse);
}

void zelQTreeWidget::onClicked(QTreeWidgetItem *, int) {}
void zelQTreeWidget::itemsExpand(QTreeWidgetItem *) {}
void zelQTreeWidget::itemsCollapse(QTreeWidgetItem *) {}
void zelQTreeWidget::showContextMenu(const QPoint &) {}

} // namespace TVX
