#pragma once
#include "gui/zelqprojectwidget.h"
#include "gui/zelqtreewidget.h"

#include <QList>
#include <QPair>
#include <QStringList>

class QMenu;
class QTabWidget;

namespace TVX {

class zelMainWindow;

// The project tree; its rows and click handling come with the project-tree code.
class zelQProjectTree : public zelQTreeWidget
{
    Q_OBJECT
public:
    explicit zelQProjectTree(QWidget *parent = nullptr);
    // (category flag, menu) pairs, set once by the main window.
    void setContextMenus(const QList<QPair<int, QMenu *>> &menus) { m_contextMenus = menus; }
    const QList<QPair<int, QMenu *>> &contextMenus() const { return m_contextMenus; }

private:
    QList<QPair<int, QMenu *>> m_contextMenus;
};

// Content of the "Project" dock: the project tree above a lower tab widget.
class zelQProjectDocWidget : public zelQProjectWidget
{
public:
    zelQProjectDocWidget(zelMainWindow *mainWindow, const QStringList &columnTitles);

    zelQProjectTree *projectTree() const { return m_projectTree; }
    QTabWidget *lowerTabWidget() const { return m_lowerTabWidget; }

private:
    zelQProjectTree *m_projectTree;
    QTabWidget *m_lowerTabWidget;
};

// Rebuilds the project tree by category flag (1 = everything).
class ProjectTreeController
{
public:
    static void updateProjectTree(QTreeWidget *tree, int typeFlag);
};

} // namespace TVX
