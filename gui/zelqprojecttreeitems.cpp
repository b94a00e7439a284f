/*
 * Fills the rows of the project tree and runs the switches on their tool bars. A common base
 * writes text, tooltips, check box and eye icon from the values each row reads from its object.
 * Markup rows also get a tool bar with two actions; the class of each kind supplies its flag, the
 * state of the second action and what that action does. Rows hold plain pointers to their objects
 * and do not delete them, while the actions are QObject children of the row and go with it.
 */
#include "gui/zelqprojecttreeitems.h"

#include "data/zelsurface.h"
#include "data/zelvolume.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqiconcache.h"
#include "gui/zelqlayoutmanager.h"
#include "markups/zelmarkupmanagers.h"
#include "views/zelpolywindow.h"
#include "views/zelvolumewindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QToolBar>

#include <vtkLODActor.h>
#include <vtkLODProp3D.h>

namespace TVX {

// The QObject side has no parent because the category owns the row as a tree item; a second owner
// could delete it twice. The item type stays 0, so kinds are told apart by dynamic_cast, not by
// type().
zelQProjectTreeItemBase::zelQProjectTreeItemBase() : QObject(nullptr), QTreeWidgetItem(0)
{
    eyeOpenIcon = cachedIcon(":/Icons/eye_open.png", QSize(16, 16));
    eyeCloseIcon = cachedIcon(":/Icons/eye_close.png", QSize(16, 16));
}

zelQProjectTreeItemBase::~zelQProjectTreeItemBase() = default;

void zelQProjectTreeItemBase::setEyeOpen(bool open)
{
    setIcon(VisibilityColumn, open ? eyeOpenIcon : eyeCloseIcon);
}

// Id 7 and name "skull" give the text "7 skull" and, for a volume, the tooltip "Toggle visibility
// of this volume 7 skull".
void zelQProjectTreeItemBase::setUp(int id, const QString &name, const QString &what, bool visible, bool selected)
{
    m_objectId = id;
    m_rowText = QString::number(id) + " " + name;
    setToolTip(VisibilityColumn, "Toggle visibility of this " + what + " " + m_rowText);
    setCheckState(SelectionColumn, Qt::Unchecked);
    setText(SelectionColumn, m_rowText);
    setToolTip(SelectionColumn, "Toggle selection of this " + what + " " + m_rowText);
    setToolTip(ToolBarColumn, "Toggle rendering features of this " + what + " " + m_rowText);
    setExpanded(false);
    setEyeOpen(visible);
    // Constructors call this while the row is in no tree, so no itemChanged is emitted and the
    // object's flag is not written back.
    setCheckState(SelectionColumn, selected ? Qt::Checked : Qt::Unchecked);
}

// --- volumes and meshes ---

zelQVolumeItem::zelQVolumeItem(zelVolume *volume_, zelMainWindow *mainWindow_)
{
    // A volume without a prop starts with a closed eye, and the click handler leaves that eye
    // alone.
    const bool visible = volume_ && volume_->lodProp && volume_->lodProp->GetVisibility();
    setUp(volume_ ? volume_->id : 0, volume_ ? QString::fromStdString(volume_->name) : QString(), "volume", visible,
          volume_ && volume_->selected);
    volume = volume_;
    mainWindow = mainWindow_;
}

zelQSurfaceItem::zelQSurfaceItem(zelSurface *mesh_, zelMainWindow *mainWindow_)
{
    const bool visible = mesh_ && mesh_->actor && mesh_->actor->GetVisibility();
    setUp(mesh_ ? mesh_->id : 0, mesh_ ? QString::fromStdString(mesh_->name) : QString(), "surface", visible,
          mesh_ && mesh_->selected);
    mesh = mesh_;
    mainWindow = mainWindow_;
}

void zelQSurfaceItem::setVisible(bool visible)
{
    // These tests catch null but not a dangling pointer, so the caller must first make sure the
    // surface still exists, as onProjectItemClicked does with findSurface.
    if (!mesh || !mainWindow)
        return;
    setEyeOpen(visible);
    if (mesh->actor)
        mesh->actor->SetVisibility(visible ? 1 : 0);
    if (zelQLayoutManager *layout = mainWindow->layoutManager) {
        if (layout->polyWindow)
            layout->polyWindow->scheduleRender();
        if (layout->volumeWindow)
            layout->volumeWindow->scheduleRender();
    }
}

// --- markups ---

namespace {

// Without a tag the label is empty and the id 0, so the row text is "0 ".
QString markupLabel(MarkupWidgetGroup *group)
{
    zelMarkupTag *tag = markupTag(firstWidget(group));
    return tag ? QString::fromStdString(tag->label) : QString();
}

int markupId(MarkupWidgetGroup *group)
{
    zelMarkupTag *tag = markupTag(firstWidget(group));
    return tag ? tag->id : 0;
}

} // namespace

zelQMarkupItem::zelQMarkupItem(MarkupWidgetGroup *group_, zelQLayoutManager *layoutManager_, const QString &what)
{
    vtkAbstractWidget *first = firstWidget(group_);
    zelMarkupTag *tag = markupTag(first);
    // Without a first widget there is nothing to read, and the row becomes "0 Untitled" with a
    // closed eye and an empty box.
    if (first)
        setUp(markupId(group_), markupLabel(group_), what, first->GetEnabled() != 0, tag && tag->selected);
    else
        setUp(0, "Untitled", what, false, false);
    group = group_;
    layoutManager = layoutManager_;
}

zelQMarkupItem::~zelQMarkupItem() = default;

// Called by each derived constructor instead of the base one: metaObject() and labelTextShown()
// are virtual and would not reach the derived class while the base is being built. One call per
// row is enough, as each makes a new tool bar and new actions.
void zelQMarkupItem::buildToolBar()
{
    vtkAbstractWidget *first = firstWidget(group);
    if (!first)
        return;
    // Translation context: the class name without its namespace.
    const QByteArray className = metaObject()->className();
    // In "TVX::zelQRulerItem" the last colon is at 4, so mid(5) gives "zelQRulerItem". Without a
    // colon, -1 + 1 = 0 keeps the whole name.
    const QByteArray contextName = className.mid(className.lastIndexOf(':') + 1);
    // Points into contextName, which therefore has to live until the last translate call.
    const char *context = contextName.constData();
    // Has no parent yet; rebuildCategory passes it to setItemWidget, which takes it over.
    toolBar = new QToolBar();
    toolBar->setIconSize(QSize(14, 14));

    auto *drag = new QAction(cachedIcon(":/Icons/AnnotationMouseModePick.png"),
                             QCoreApplication::translate(context, "Dragable"), this);
    drag->setCheckable(true);
    // setChecked does not emit triggered, so showing the present state does not call the slot,
    // whatever the order of these lines.
    drag->setChecked(first->GetProcessEvents() != 0);
    drag->setToolTip("Dragable");
    connect(drag, &QAction::triggered, this, &zelQMarkupItem::setDragEnabled);

    // The second action means closed loop or label text depending on the kind. Both meanings share
    // one slot, and the derived applyLabelText decides the effect.
    const bool loop = closedLoopSwitch();
    const char *text = loop ? "Closed Loop" : "Annotated Text";
    auto *label = new QAction(cachedIcon(loop ? ":/Icons/LinkOn.png" : ":/Icons/AnnotationText.png"),
                              QCoreApplication::translate(context, text), this);
    label->setCheckable(true);
    label->setChecked(labelTextShown());
    label->setToolTip(text);
    connect(label, &QAction::triggered, this, &zelQMarkupItem::setLabelTextEnabled);

    toolBar->addAction(drag);
    toolBar->addAction(label);
}

void zelQMarkupItem::setDragEnabled(bool on)
{
    // deleteRow and deleteCheckedItems clear group when they release a markup; a null group makes
    // the switch do nothing.
    if (!group)
        return;
    zelMarkupManagerBase::setGroupDragEnabled(group, on);
    if (layoutManager)
        layoutManager->renderAllViews();
}

void zelQMarkupItem::setLabelTextEnabled(bool on)
{
    if (!group)
        return;
    applyLabelText(on);
    if (layoutManager)
        layoutManager->renderAllViews();
}

zelQFiducialItem::zelQFiducialItem(MarkupWidgetGroup *g, zelQLayoutManager *l) : zelQMarkupItem(g, l, "fiducial")
{
    buildToolBar();
}
// The numbers returned by these overrides must equal the ProjectItemType values, because the
// manager lookup and the menu choice compare against them.
int zelQFiducialItem::typeFlag() const { return 16; }
void zelQFiducialItem::applyLabelText(bool on) { zelFiducialWidgetManager::setGroupLabelVisible(group, on); }
bool zelQFiducialItem::labelTextShown() const
{
    // SafeDownCast gives null for a null widget or another class, and the switch then starts
    // unchecked.
    auto *w = zelFiducialWidget::SafeDownCast(firstWidget(group));
    zelOrientedPolygonalHandleRepresentation3D *handle = w ? w->GetHandleRepresentation() : nullptr;
    return handle && handle->GetLabelVisibility();
}

zelQCaptionItem::zelQCaptionItem(MarkupWidgetGroup *g, zelQLayoutManager *l) : zelQMarkupItem(g, l, "fiducial")
{
    buildToolBar();
}
int zelQCaptionItem::typeFlag() const { return 512; }
void zelQCaptionItem::applyLabelText(bool on) { zelCaptionWidgetManager::setGroupLabelVisible(group, on); }
bool zelQCaptionItem::labelTextShown() const
{
    auto *w = zelCaptionWidget::SafeDownCast(firstWidget(group));
    return w && w->captionVisible();
}

zelQLineItem::zelQLineItem(MarkupWidgetGroup *g, zelQLayoutManager *l) : zelQMarkupItem(g, l, "line")
{
    buildToolBar();
}
int zelQLineItem::typeFlag() const { return 32; }
void zelQLineItem::applyLabelText(bool on) { zelLineWidgetManager::setGroupLabelVisible(group, on); }
bool zelQLineItem::labelTextShown() const
{
    auto *w = zelLineWidget::SafeDownCast(firstWidget(group));
    return w && w->distanceAnnotationVisible();
}

zelQAngleItem::zelQAngleItem(MarkupWidgetGroup *g, zelQLayoutManager *l) : zelQMarkupItem(g, l, "line")
{
    buildToolBar();
}
int zelQAngleItem::typeFlag() const { return 64; }
void zelQAngleItem::applyLabelText(bool on) { zelAngleWidget3DManager::setGroupLabelVisible(group, on); }
bool zelQAngleItem::labelTextShown() const
{
    auto *w = zelAngleWidget3D::SafeDownCast(firstWidget(group));
    // Shown or hidden is read from the label format: an empty one counts as no text.
    return w && !w->labelFormat().empty();
}

zelQRulerItem::zelQRulerItem(MarkupWidgetGroup *g, zelQLayoutManager *l) : zelQMarkupItem(g, l, "line")
{
    buildToolBar();
}
int zelQRulerItem::typeFlag() const { return 128; }
void zelQRulerItem::applyLabelText(bool on) { zelDistanceWidget3DManager::setGroupLabelVisible(group, on); }
bool zelQRulerItem::labelTextShown() const
{
    auto *w = zelDistanceWidget3D::SafeDownCast(firstWidget(group));
    return w && !w->labelFormat().empty();
}

zelQContourItem::zelQContourItem(MarkupWidgetGroup *g, zelQLayoutManager *l) : zelQMarkupItem(g, l, "polyline")
{
    buildToolBar();
}
int zelQContourItem::typeFlag() const { return 256; }
// For a polyline the label switch opens or closes the contour, so labelTextShown reports
// closedLoop() to keep the button in step.
void zelQContourItem::applyLabelText(bool on) { zelContourWidgetManager::setGroupClosedLoop(group, on); }
bool zelQContourItem::labelTextShown() const
{
    auto *w = zelContourWidget::SafeDownCast(firstWidget(group));
    return w && w->closedLoop();
}

} // namespace TVX
