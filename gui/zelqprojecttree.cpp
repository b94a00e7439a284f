/*
 * Builds the project tree from the views' volume and surface lists and the managers' markup
 * groups, and carries clicks and check boxes on its rows back to those objects. The tree widget
 * forwards item signals to its controller, which keeps the node set of the last full rebuild. That
 * full rebuild must come first, since category rebuilds, menus and deletions all work on the
 * current node set. A row may outlast its object, so handlers look the object up again by id or
 * group before they change it.
 */
#include "gui/zelqprojecttree.h"

#include "data/zelboxwidget.h"
#include "data/zelsurface.h"
#include "data/zelvolume.h"
#include "gui/zel3dmodelpropertiestreewidget.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqiconcache.h"
#include "gui/zelqlayoutmanager.h"
#include "gui/zelqprojectdocwidget.h"
#include "gui/zelqprojecttreeitems.h"
#include "markups/zelmarkupmanagers.h"
#include "views/zelpolywindow.h"
#include "views/zelvolumewindow.h"

#include <QMenu>
#include <QToolBar>

#include <vtkLODActor.h>
#include <vtkLODProp3D.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <unordered_set>

namespace TVX {

namespace {

// Null stands for a missing main window, layout manager or view alike, so callers test one result
// instead of the chain.
zelVolumeWindow *volumeWindowOf(zelMainWindow *w)
{
    return w && w->layoutManager ? w->layoutManager->volumeWindow : nullptr;
}

zelPolyWindow *polyWindowOf(zelMainWindow *w)
{
    return w && w->layoutManager ? w->layoutManager->polyWindow : nullptr;
}

// The markup manager of a category flag, through the layout manager's table.
zelMarkupManagerBase *markupManagerOf(zelMainWindow *w, int flag)
{
    zelQLayoutManager *layout = w ? w->layoutManager : nullptr;
    if (!layout)
        return nullptr;
    // The slots are void pointers, so each cast must name the type that was stored there. The step
    // to the base pointer comes after it, in the return, where the compiler can adjust the
    // address; casting straight to the base could give a wrong one.
    void **t = layout->managerTable;
    switch (flag) {
    case FiducialItems: return static_cast<zelFiducialWidgetManager *>(t[zelQLayoutManager::FiducialManager]);
    case IndicatorItems: return static_cast<zelCaptionWidgetManager *>(t[zelQLayoutManager::CaptionManager]);
    case RulerItems: return static_cast<zelDistanceWidget3DManager *>(t[zelQLayoutManager::DistanceManager]);
    case AngleItems: return static_cast<zelAngleWidget3DManager *>(t[zelQLayoutManager::AngleManager]);
    case LineItems: return static_cast<zelLineWidgetManager *>(t[zelQLayoutManager::LineManager]);
    case PolylineItems: return static_cast<zelContourWidgetManager *>(t[zelQLayoutManager::ContourManager]);
    default: return nullptr;
    }
}

// The caller owns the new row until it joins a category. The flags are the same six as in
// markupManagerOf, so a caller that found a manager for the flag gets a row, not null.
zelQMarkupItem *newMarkupItem(int flag, MarkupWidgetGroup *group, zelQLayoutManager *layout)
{
    switch (flag) {
    case FiducialItems: return new zelQFiducialItem(group, layout);
    case IndicatorItems: return new zelQCaptionItem(group, layout);
    case RulerItems: return new zelQRulerItem(group, layout);
    case AngleItems: return new zelQAngleItem(group, layout);
    case LineItems: return new zelQLineItem(group, layout);
    case PolylineItems: return new zelQContourItem(group, layout);
    default: return nullptr;
    }
}

// Searches by id on each use rather than following the row's own pointer, which would dangle once
// the volume is deleted. Null means no view or no match.
zelVolume *findVolume(zelMainWindow *w, int id)
{
    zelVolumeWindow *view = volumeWindowOf(w);
    if (!view)
        return nullptr;
    for (zelVolume *v : view->volumeList)
        if (v && v->id == id)
            return v;
    return nullptr;
}

// The same lookup over the poly window's list; should two surfaces share an id, the first one is
// returned.
zelSurface *findSurface(zelMainWindow *w, int id)
{
    zelPolyWindow *view = polyWindowOf(w);
    if (!view)
        return nullptr;
    for (zelSurface *s : view->surfaceList)
        if (s && s->id == id)
            return s;
    return nullptr;
}

// The row's group, only while its manager still holds it.
MarkupWidgetGroup *liveGroup(zelMainWindow *w, zelQMarkupItem *row)
{
    // The search compares addresses and does not dereference row->group, so it works even when the
    // group has already been freed.
    zelMarkupManagerBase *manager = markupManagerOf(w, row->typeFlag());
    if (!manager || !row->group)
        return nullptr;
    const auto &g = manager->groups;
    return std::find(g.begin(), g.end(), row->group) != g.end() ? row->group : nullptr;
}

// Tests the class, not the text, so a category, being a plain QTreeWidgetItem, matches no flag.
// Markup rows share one base class and need their typeFlag compared as well.
bool isRowOf(QTreeWidgetItem *item, int flag)
{
    switch (flag) {
    case VolumeItems: return dynamic_cast<zelQVolumeItem *>(item) != nullptr;
    case SurfaceItems: return dynamic_cast<zelQSurfaceItem *>(item) != nullptr;
    default: {
        auto *markup = dynamic_cast<zelQMarkupItem *>(item);
        return markup && markup->typeFlag() == flag;
    }
    }
}

} // namespace

// --- tree widget ---

zelQProjectTree::zelQProjectTree(zelMainWindow *mainWindow, QWidget *parent)
    : zelQTreeWidget(parent), m_controller(new ProjectTreeController(mainWindow))
{
    // itemChanged also fires for changes made in code, so a check state set on a row already in
    // the tree reaches the object without a click.
    connect(this, &QTreeWidget::itemChanged, this, &zelQProjectTree::onItemChanged);
}

zelQProjectTree::~zelQProjectTree()
{
    // The rows go with the tree; the node sets only point at them.
    for (ProjectTreeNodes *nodes : m_controller->nodeSets)
        nodes->root = nullptr;
    // Runs before the base class destructor deletes the items. With the roots set to null above,
    // the controller frees its node sets but no item, so nothing is deleted twice.
    delete m_controller;
}

void zelQProjectTree::onClicked(QTreeWidgetItem *item, int column)
{
    m_controller->onProjectItemClicked(item, column);
}

void zelQProjectTree::onItemChanged(QTreeWidgetItem *item, int column)
{
    // Changing an eye icon emits itemChanged too, for its own column; the test keeps that from
    // being taken as a selection change.
    if (column == zelQProjectTreeItemBase::SelectionColumn)
        m_controller->syncSelection(item);
}

zelQProjectTree::MenuRoute zelQProjectTree::contextMenuFor(QTreeWidgetItem *item) const
{
    ProjectTreeNodes *nodes = m_controller->current;
    if (!item || !nodes)
        return {};
    for (const auto &entry : m_contextMenus) {
        if (!entry.second)
            continue;
        QTreeWidgetItem *category = nodes->category(entry.first);
        // A category is recognised by its text in column 0, which rows leave empty. With menus for
        // flags 16 and 128, a right click on "Ruler" fails both tests for 16, then matches the
        // category of 128 and gives its menu as modal.
        if (category && item->text(0) == category->text(0))
            return {entry.second, true};
        if (isRowOf(item, entry.first))
            return {entry.second, false};
    }
    return {};
}

void zelQProjectTree::showContextMenu(const QPoint &pos)
{
    // A plain call outside any signal has a null sender() and opens nothing.
    if (sender() != this)
        return;
    // No row pointer is held past this point: the menu's command may rebuild the category.
    const MenuRoute route = contextMenuFor(itemAt(pos));
    if (!route.menu)
        return;
    // The position is relative to the viewport, as itemAt expects too. Mapping it through the tree
    // itself would shift the menu by the header's height.
    const QPoint global = viewport()->mapToGlobal(pos);
    if (route.modal)
        route.menu->exec(global);
    else
        route.menu->popup(global);
}

// --- node set ---

QTreeWidgetItem *ProjectTreeNodes::category(int typeFlag) const
{
    switch (typeFlag) {
    case VolumeItems: return volume;
    case SurfaceItems: return surface;
    case FiducialItems: return fiducial;
    case LineItems: return line;
    case AngleItems: return angle;
    case RulerItems: return ruler;
    case PolylineItems: return polyline;
    case IndicatorItems: return indicator;
    default: return nullptr;
    }
}

void ProjectTreeNodes::deleteCheckedItems(zelMainWindow *w, int typeFlag)
{
    // Finds the current node set through the panel's tree and passes the flag on to the member
    // overload; a missing link on the way makes the call do nothing.
    if (!w || !w->projectPanel)
        return;
    zelQProjectTree *tree = w->projectPanel->projectTree();
    if (tree && tree->controller()->current)
        tree->controller()->current->deleteCheckedItems(typeFlag);
}

void ProjectTreeNodes::deleteCheckedItems(int typeFlag)
{
    // AllItems has no category, so one call cannot delete across categories.
    QTreeWidgetItem *cat = category(typeFlag);
    if (!mainWindow || !cat)
        return;
    // Volume and surface flags have no entry in the manager switch, so they skip this block and
    // use the loop further down.
    if (zelMarkupManagerBase *manager = markupManagerOf(mainWindow, typeFlag)) {
        // Releasing markups rebuilds no category. The rows leave the category
        // together and the unchecked ones go back (one change of the model, not
        // one per row); the markups are released in their manager's order, the
        // order their props joined the views' lists, which each removal searches
        // from the front. The views are left for the caller to render once.
        std::unordered_set<MarkupWidgetGroup *> checked;
        // From here the category is empty and the list owns the rows, so each row has to end up
        // deleted or in kept. With A, B, C and B checked, B is deleted and A, C go back in that
        // order.
        QList<QTreeWidgetItem *> rows = cat->takeChildren(), kept;
        for (QTreeWidgetItem *row : rows) {
            if (row->checkState(zelQProjectTreeItemBase::SelectionColumn) != Qt::Checked) {
                kept.push_back(row);
                continue;
            }
            if (auto *m = dynamic_cast<zelQMarkupItem *>(row)) {
                if (m->group)
                    checked.insert(m->group);
                m->group = nullptr;
            }
            delete row;
        }
        cat->addChildren(kept);
        std::vector<MarkupWidgetGroup *> released;
        // Walking the manager's list gives the order the set lacks, and drops groups the manager
        // no longer holds, so a stale row leads to no release.
        for (MarkupWidgetGroup *group : manager->groups)
            if (checked.count(group))
                released.push_back(group);
        if (released.empty())
            return;
        // Has to be a named object declared ahead of the loop: a temporary would be destroyed at
        // the end of this statement, before the first removal.
        const BulkRelease bulk(manager->interactors);
        // Loops over the separate vector because removeGroup works on the manager's own list, and
        // changing that list while iterating it could invalidate the iterator.
        for (MarkupWidgetGroup *group : released) {
            manager->removeGroup(group);
            zelMarkupManagerBase::releaseGroup(group);
        }
        return;
    }
    // Starts again at the first child after each deletion, since the rows behind a deleted one
    // move up. With rows 0 to 3 and 1 and 3 checked, the second pass finds the former row 3 at
    // index 2.
    for (;;) {
        QTreeWidgetItem *checked = nullptr;
        for (int i = 0; i < cat->childCount() && !checked; ++i)
            if (cat->child(i)->checkState(zelQProjectTreeItemBase::SelectionColumn) == Qt::Checked)
                checked = cat->child(i);
        if (!checked)
            return;
        // A child of an unknown class is not deleted and would be found again on each pass;
        // leaving here keeps the loop finite.
        if (!deleteRow(checked))
            return;
    }
}

// Deletes the row with its object; an object no list holds any more is left alone.
bool ProjectTreeNodes::deleteRow(QTreeWidgetItem *row)
{
    if (auto *v = dynamic_cast<zelQVolumeItem *>(row)) {
        zelQLayoutManager *layout = mainWindow->layoutManager;
        // The box widgets are switched off first, so they are already disabled when the volume is
        // detached and freed; this also happens when the lookup finds no volume.
        if (layout)
            if (auto *boxes = static_cast<zelBoxWidgetManager *>(layout->managerTable[zelQLayoutManager::BoxWidgetManager]))
                boxes->setEnabled(false);
        if (zelVolume *volume = findVolume(mainWindow, v->objectId())) {
            // Main window, renderer and list are dealt with while the volume is still alive. The
            // delete must stay last, and the list entry must go, or the next findVolume would read
            // freed memory.
            mainWindow->forgetVolume(volume);
            // layout is not null here, because findVolume reached the volume through the same
            // layout manager and view.
            zelVolumeWindow *view = layout->volumeWindow;
            removeVolumeFromRenderer(view->renderer(), volume);
            auto &list = view->volumeList;
            list.erase(std::remove(list.begin(), list.end(), volume), list.end());
            delete volume;
        }
    } else if (auto *s = dynamic_cast<zelQSurfaceItem *>(row)) {
        if (zelSurface *mesh = findSurface(mainWindow, s->objectId()))
            mainWindow->deleteMesh(mesh);
    } else if (auto *m = dynamic_cast<zelQMarkupItem *>(row)) {
        // May be null, but liveGroup starts with the same lookup, so whenever it returns a group
        // the manager is valid as well.
        zelMarkupManagerBase *manager = markupManagerOf(mainWindow, m->typeFlag());
        if (MarkupWidgetGroup *group = liveGroup(mainWindow, m)) {
            manager->removeGroup(group);
            zelMarkupManagerBase::releaseGroup(group);
            m->group = nullptr;
            delete row;
            return true;
        }
    } else {
        // False tells the loop in deleteCheckedItems that the tree did not change.
        return false;
    }
    // Also reached by rows whose object is already gone; then the row alone is removed. The item's
    // destructor takes it out of its category.
    delete row;
    return true;
}

// --- controller ---

ProjectTreeController::~ProjectTreeController()
{
    // Deleting a root deletes its categories and rows too. When the tree itself is being destroyed
    // the roots are already null, and delete does nothing for them.
    for (ProjectTreeNodes *nodes : nodeSets) {
        delete nodes->root;
        delete nodes;
    }
}

// Lets callers pass a plain QTreeWidget; null or another kind of tree fails the cast and is
// ignored.
void ProjectTreeController::updateProjectTree(QTreeWidget *tree, int typeFlag)
{
    if (auto *projectTree = dynamic_cast<zelQProjectTree *>(tree))
        projectTree->controller()->update(tree, typeFlag);
}

void ProjectTreeController::update(QTreeWidget *tree, int typeFlag)
{
    if (typeFlag != AllItems) {
        rebuildCategory(tree, typeFlag);
        return;
    }
    // A full update throws away all earlier items, so pointers to a category or row kept from
    // before it are invalid afterwards.
    for (ProjectTreeNodes *nodes : nodeSets) {
        delete nodes->root;
        delete nodes;
    }
    nodeSets.clear();
    current = new ProjectTreeNodes(mainWindow);
    nodeSets.push_back(current);

    auto *root = new QTreeWidgetItem(tree);
    root->setText(0, "Project");
    // Without the selectable and checkable flags the root can be expanded but neither selected nor
    // ticked.
    root->setFlags(Qt::ItemIsEnabled);
    root->setExpanded(true);
    current->root = root;
    // Each entry ties a field of the node set to its icon and text through a pointer to member.
    // The array order is the order on screen, independent of the filling order below: Line is last
    // here and fourth there.
    const struct
    {
        QTreeWidgetItem *ProjectTreeNodes::*member;
        const char *icon;
        const char *text;
    } categories[] = {
        {&ProjectTreeNodes::volume, ":/Icons/import_volume.png", "Volume"},
        {&ProjectTreeNodes::surface, ":/Icons/shells_icon.png", "Surface"},
        {&ProjectTreeNodes::fiducial, ":/Icons/AnnotationPoint.png", "Fiducial"},
        {&ProjectTreeNodes::indicator, ":/Icons/AnnotationNote.png", "Indicator"},
        {&ProjectTreeNodes::ruler, ":/Icons/scene_ruler.png", "Ruler"},
        {&ProjectTreeNodes::angle, ":/Icons/AnnotationAngle.png", "Angle"},
        {&ProjectTreeNodes::polyline, ":/Icons/AnnotationSpline.png", "Polyline"},
        {&ProjectTreeNodes::line, ":/Icons/lines_icon.png", "Line"},
    };
    for (const auto &c : categories) {
        auto *item = new QTreeWidgetItem(root);
        item->setIcon(0, cachedIcon(c.icon));
        item->setText(0, c.text);
        current->*c.member = item;
    }
    // Runs after the categories exist, since rebuildCategory returns at once when category() gives
    // null.
    for (int flag : {VolumeItems, SurfaceItems, FiducialItems, LineItems, AngleItems, RulerItems, PolylineItems,
                     IndicatorItems})
        rebuildCategory(tree, flag);
}

// Empties the category, creates a row per object in the order of its list, inserts the rows
// together and then attaches the tool bars. The old rows go before the source list is checked, so
// a category whose objects are all gone ends up empty and not stale.
void ProjectTreeController::rebuildCategory(QTreeWidget *tree, int typeFlag)
{
    ProjectTreeNodes *nodes = current;
    if (!nodes || !nodes->mainWindow || !tree)
        return;
    QTreeWidgetItem *cat = nodes->category(typeFlag);
    if (!cat)
        return;
    zelMainWindow *w = nodes->mainWindow;
    // Taking the rows out releases their tool bars with deleteLater, so a tool-bar
    // button that asked for this rebuild outlives its own signal.
    qDeleteAll(cat->takeChildren());

    // The rows go in with one insert and get their tool bars after: each insert
    // lays out the whole tree and places every tool bar already in it, which row
    // by row grows with the square of the rows (thousands of markups).
    QList<QTreeWidgetItem *> rows;
    // Runs parallel to rows: both get one entry per object, and a missing tool bar still takes its
    // place, so index i means the same object in both.
    std::vector<QWidget *> toolBars;
    if (typeFlag == VolumeItems) {
        zelVolumeWindow *view = volumeWindowOf(w);
        if (!view || view->volumeList.empty())
            return;
        for (zelVolume *v : view->volumeList) {
            rows << new zelQVolumeItem(v, w);
            toolBars.push_back(w->createVolumeViewToolBar(v));
        }
    } else if (typeFlag == SurfaceItems) {
        zelPolyWindow *view = polyWindowOf(w);
        if (!view || view->surfaceList.empty())
            return;
        for (zelSurface *s : view->surfaceList) {
            rows << new zelQSurfaceItem(s, w);
            toolBars.push_back(w->createSurfaceViewToolBar(s));
        }
    } else {
        zelMarkupManagerBase *manager = markupManagerOf(w, typeFlag);
        if (!manager || manager->groups.empty())
            return;
        for (MarkupWidgetGroup *group : manager->groups) {
            zelQMarkupItem *row = newMarkupItem(typeFlag, group, w->layoutManager);
            rows << row;
            toolBars.push_back(row->toolBar);
        }
    }
    cat->addChildren(rows);
    // setItemWidget needs an item that is already in the tree, so this must follow addChildren. It
    // also hands the tool bar over to the tree.
    for (int i = 0; i < rows.size(); ++i)
        if (toolBars[size_t(i)])
            tree->setItemWidget(rows[i], zelQProjectTreeItemBase::ToolBarColumn, toolBars[size_t(i)]);
    const int added = rows.size();
    if (!added)
        return;
    cat->setExpanded(true);
    // The project widget gives columns 0 and 2 a fixed mode, so the header does not fit them by
    // itself; this call does.
    for (int c = 0; c < tree->columnCount(); ++c)
        tree->resizeColumnToContents(c);
    if (typeFlag != VolumeItems)
        w->update();
}

void ProjectTreeController::syncSelection(QTreeWidgetItem *item)
{
    // A partly checked box counts as not selected, and a null item passes through all the casts
    // without effect.
    const bool checked = item && item->checkState(zelQProjectTreeItemBase::SelectionColumn) == Qt::Checked;
    if (auto *v = dynamic_cast<zelQVolumeItem *>(item)) {
        if (zelVolume *volume = findVolume(mainWindow, v->objectId()))
            volume->selected = checked;
    } else if (auto *s = dynamic_cast<zelQSurfaceItem *>(item)) {
        if (zelSurface *mesh = findSurface(mainWindow, s->objectId()))
            mesh->selected = checked;
    } else if (auto *m = dynamic_cast<zelQMarkupItem *>(item)) {
        // A group can hold several widgets, each with its own tag, so the state is written to all
        // of them; a widget without a tag is skipped.
        if (MarkupWidgetGroup *group = liveGroup(mainWindow, m))
            for (vtkAbstractWidget *widget : group->widgets)
                if (zelMarkupTag *tag = markupTag(widget))
                    tag->selected = checked ? 1 : 0;
    }
}

// A click in any column of a volume or surface row shows its properties; the column merely decides
// whether visibility or selection is handled first. A row whose object is gone returns before any
// change.
void ProjectTreeController::onProjectItemClicked(QTreeWidgetItem *item, int column)
{
    if (auto *v = dynamic_cast<zelQVolumeItem *>(item)) {
        zelVolume *volume = findVolume(mainWindow, v->objectId());
        if (!volume)
            return;
        if (column == zelQProjectTreeItemBase::VisibilityColumn && volume->lodProp) {
            // The state comes from the prop, not from the icon, so the toggle is right even after
            // a change made elsewhere. A visible prop gives true: the eye closes and visibility
            // becomes 0.
            const bool wasVisible = volume->lodProp->GetVisibility() != 0;
            v->setEyeOpen(!wasVisible);
            volume->lodProp->SetVisibility(wasVisible ? 0 : 1);
            // The view exists here, since the volume was just found in its list.
            volumeWindowOf(mainWindow)->scheduleRender();
        } else if (column == zelQProjectTreeItemBase::SelectionColumn) {
            // onItemChanged writes the same value for the same click, so running both does no
            // harm.
            syncSelection(item);
        }
        if (mainWindow->propertiesTable)
            mainWindow->propertiesTable->showVolumeProperties(volume);
    } else if (auto *s = dynamic_cast<zelQSurfaceItem *>(item)) {
        zelSurface *mesh = findSurface(mainWindow, s->objectId());
        if (!mesh)
            return;
        // setVisible handles icon, actor and rendering together; an actor with visibility 1 gives
        // false and is hidden.
        if (column == zelQProjectTreeItemBase::VisibilityColumn && mesh->actor)
            s->setVisible(!mesh->actor->GetVisibility());
        else if (column == zelQProjectTreeItemBase::SelectionColumn)
            syncSelection(item);
        if (mainWindow->propertiesTable)
            mainWindow->propertiesTable->showMeshProperties(mesh);
    } else if (auto *m = dynamic_cast<zelQMarkupItem *>(item)) {
        MarkupWidgetGroup *group = liveGroup(mainWindow, m);
        vtkAbstractWidget *first = firstWidget(group);
        if (!first)
            return;
        if (column == zelQProjectTreeItemBase::VisibilityColumn) {
            // The first widget speaks for the whole group: if it is enabled, the eye closes and
            // the group is switched off.
            const bool wasOn = first->GetEnabled() != 0;
            m->setEyeOpen(!wasOn);
            // The family's switch runs each kind's own step (a fiducial
            // completes its interaction, so it takes no second seed).
            zelMarkupManagerBase::setGroupVisible(group, !wasOn);
            if (mainWindow->layoutManager)
                mainWindow->layoutManager->renderAllViews();
        } else if (column == zelQProjectTreeItemBase::SelectionColumn) {
            syncSelection(item);
        }
    }
}

} // namespace TVX
