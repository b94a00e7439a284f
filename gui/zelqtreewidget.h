#pragma once
#include <QTreeWidget>

namespace TVX {

// Tree widget whose click, expand, collapse and context-menu requests go to
// overridable slots.
class zelQTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit zelQTreeWidget(QWidget *parent = nullptr);
    ~zelQTreeWidget() override;

protected slots:
    virtual void onClicked(QTreeWidgetItem *item, int column);
    virtual void itemsExpand(QTreeWidgetItem *item);
    virtual void itemsCollapse(QTreeWidgetItem *item);
    virtual void showContextMenu(const QPoint &pos);
};

} // namespace TVX
