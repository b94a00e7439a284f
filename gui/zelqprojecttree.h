#pragma once
// The project tree: one category per kind of loaded object, one row per object.
// The selection boxes are the program's notion of "selected".
#include "gui/zelqtreewidget.h"

#include <QList>
#include <QPair>

#include <vector>

class QMenu;

namespace TVX {

class zelMainWindow;
class ProjectTreeController;

// Category flags of the tree. There is no 4.
enum ProjectItemType : int {
    AllItems = 1,
    VolumeItems = 2,
    SurfaceItems = 8,
    FiducialItems = 16,
    LineItems = 32,
    AngleItems = 64,
    RulerItems = 128,
    PolylineItems = 256,
    IndicatorItems = 512,
};

class zelQProjectTree : public zelQTreeWidget
{
    Q_OBJECT
public:
    explicit zelQProjectTree(zelMainWindow *mainWindow, QWidget *parent = nullptr);
    ~zelQProjectTree() override;

    // (category flag, menu) pairs, set once by the main window.
    void setContextMenus(const QList<QPair<int, QMenu *>> &menus) { m_contextMenus = menus; }
    const QList<QPair<int, QMenu *>> &contextMenus() const { return m_contextMenus; }
    ProjectTreeController *controller() const { return m_controller; }

    // Which menu a right click on the item opens, and whether it blocks
    // (categories) or not (rows); null for the root, empty space or no node set.
    struct MenuRoute
    {
        QMenu *menu = nullptr;
        bool modal = false;
    };
    MenuRoute contextMenuFor(QTreeWidgetItem *item) const;

protected slots:
    void onClicked(QTreeWidgetItem *item, int column) override;
    void showContextMenu(const QPoint &pos) override;

private slots:
    // A box toggled with the keyboard emits no click: keep the flag in step.
    void onItemChanged(QTreeWidgetItem *item, int column);

private:
    ProjectTreeController *m_controller = nullptr;
    QList<QPair<int, QMenu *>> m_contextMenus;
};

// The root, the eight categories and the main window of one full rebuild.
struct ProjectTreeNodes
{
    explicit ProjectTreeNodes(zelMainWindow *mainWindow_) : mainWindow(mainWindow_) {}

    // Deletes every checked row of the category with its object. No render, no rebuild.
    void deleteCheckedItems(int typeFlag);
    // Static form used by the panels: acts on the main window's current node set.
    static void deleteCheckedItems(zelMainWindow *mainWindow, int typeFlag);

    QTreeWidgetItem *category(int typeFlag) const;

    QTreeWidgetItem *root = nullptr;
    QTreeWidgetItem *volume = nullptr;
    QTreeWidgetItem *surface = nullptr;
    QTreeWidgetItem *fiducial = nullptr;
    QTreeWidgetItem *ruler = nullptr;
    QTreeWidgetItem *angle = nullptr;
    QTreeWidgetItem *line = nullptr;
    QTreeWidgetItem *polyline = nullptr;
    QTreeWidgetItem *indicator = nullptr;
    zelMainWindow *mainWindow = nullptr;

private:
    bool deleteRow(QTreeWidgetItem *row);
};

class ProjectTreeController
{
public:
    explicit ProjectTreeController(zelMainWindow *mainWindow_) : mainWindow(mainWindow_) {}
    ~ProjectTreeController();
    ProjectTreeController(const ProjectTreeController &) = delete;
    ProjectTreeController &operator=(const ProjectTreeController &) = delete;

    // Flag 1 rebuilds everything; a category flag rebuilds that category of the
    // current node set; anything else, or a category before the first full
    // rebuild, does nothing.
    static void updateProjectTree(QTreeWidget *tree, int typeFlag);
    void update(QTreeWidget *tree, int typeFlag);
    void onProjectItemClicked(QTreeWidgetItem *item, int column);
    // The selection box of column 1 into the object's selected flag.
    void syncSelection(QTreeWidgetItem *item);

    std::vector<ProjectTreeNodes *> nodeSets;
    zelMainWindow *mainWindow = nullptr;
    ProjectTreeNodes *current = nullptr;

private:
    void rebuildCategory(QTreeWidget *tree, int typeFlag);
};

} // namespace TVX
