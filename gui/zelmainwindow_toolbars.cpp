// The five-button tool bars of the project tree's volume and mesh rows, and the
// one place a volume is forgotten before it is freed.
#include "gui/zelmainwindow.h"

#include "data/zelboxwidget.h"
#include "data/zelsurface.h"
#include "data/zelvolume.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/zelqiconcache.h"
#include "gui/zelqlayoutmanager.h"
#include "gui/volume/zeltransferfunctioneditorwidget.h"
#include "markups/zelmarkupbase.h"
#include "views/zelpolywindow.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QToolBar>

#include <vtkActor.h>
#include <vtkImagePlaneWidget.h>
#include <vtkLODActor.h>
#include <vtkLODProp3D.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkVolumeProperty.h>

#include <algorithm>

namespace TVX {

namespace {

// Builds the tool bars for volume and mesh rows, and detaches a volume from the views, box widgets
// and transfer function editor before it is freed. A bar takes its initial button states from the
// scene when it is created; later clicks go through handlers that look up the panel or mesh again.
// Volume buttons call the volume panel, while mesh buttons change the actors directly and then
// schedule a render. forgetVolume has to run while the volume is still alive, because it reads the
// volume's preview and property.
zelBoxWidgetManager *boxGroup(zelQLayoutManager *layout)
{
    // The cast is unchecked and holds only while this table slot stores a box widget manager. A
    // null slot stays null, so callers test the result once for both a missing layout and a
    // missing manager.
    return layout ? static_cast<zelBoxWidgetManager *>(layout->managerTable[zelQLayoutManager::BoxWidgetManager])
                  : nullptr;
}

// Actions are children of the tool bar, which Qt releases with deleteLater when
// the row goes: a button whose handler rebuilds the tree outlives that handler.
QAction *addToggle(QToolBar *bar, const char *icon, const char *text, bool checked)
{
    auto *action = new QAction(cachedIcon(icon), QCoreApplication::translate("zelMainWindow", text), bar);
    action->setCheckable(true);
    // Done before the caller connects toggled, so showing the current state does not run the
    // handler and change the scene.
    action->setChecked(checked);
    action->setToolTip(QString::fromLatin1(text));
    bar->addAction(action);
    return action;
}

QToolBar *newRowToolBar()
{
    // Created without a parent, so whoever receives the bar from the create functions owns it
    // until it is placed in a widget.
    auto *bar = new QToolBar();
    bar->setIconSize(QSize(14, 14));
    return bar;
}

} // namespace

// The volume is used only to read the initial states; a null one leaves its four buttons
// unchecked. Clicks pass just the on/off value to the volume panel, so they act on what the panel
// works on, not on the volume given here.
QToolBar *zelMainWindow::createVolumeViewToolBar(zelVolume *volume)
{
    QToolBar *bar = newRowToolBar();
    // True as soon as one box in the manager is enabled, whichever volume it belongs to. The other
    // flags come from the volume itself.
    bool clipping = false;
    if (zelBoxWidgetManager *boxes = boxGroup(layoutManager))
        for (zelBoxWidget *box : boxes->boxes)
            clipping = clipping || (box && box->GetEnabled());
    const bool corner = volume && volume->cornerOutline.actor && volume->cornerOutline.actor->GetVisibility();
    // The first plane widget stands for the whole set, as the x plane actor does for the axes
    // planes below.
    const bool planes = volume && volume->planeWidgets.widgets[0] && volume->planeWidgets.widgets[0]->GetEnabled();
    const bool axes = volume && volume->slicePlanes.xPlaneActor && volume->slicePlanes.xPlaneActor->GetVisibility();
    const bool shading = volume && volume->volumeProperty && volume->volumeProperty->GetShade(0);

    using Panel = zelQBasicVolumeControlWidgetsDialog;
    const struct
    {
        const char *icon;
        const char *text;
        bool checked;
    } buttons[] = {
        {":/Icons/corner_bbox.png", "Corner Bounding Box", corner},
        {":/Icons/SliceViewerOR.png", "Slice Planes", planes},
        {":/Icons/AnnotationResetView.png", "Axes Planes", axes},
        {":/Icons/SliceWidgetOn.png", "Clip Planes", clipping},
        {":/Icons/smoothshade.png", "Shading", shading},
    };
    // The row index is also the case number in the switch, so reordering the table means
    // reordering the cases. Row 4, "Shading", is handled by the default branch.
    for (int i = 0; i < 5; ++i) {
        QAction *action = addToggle(bar, buttons[i].icon, buttons[i].text, buttons[i].checked);
        connect(action, &QAction::toggled, bar, [this, i](bool on) {
            Panel *panel = volumePanel;
            if (!panel)
                return;
            switch (i) {
            case 0: panel->cbbox_enabled_cb(on); break;
            case 1: panel->slice_planes_enabled_cb(on); break;
            case 2: panel->axes_planes_enabled_cb(on); break;
            case 3: panel->clipping_widget_enabled_cb(on); break;
            default: panel->shading_enabled_cb(on); break;
            }
        });
    }
    return bar;
}

QToolBar *zelMainWindow::createSurfaceViewToolBar(zelSurface *mesh)
{
    QToolBar *bar = newRowToolBar();
    zelPolyWindow *view = layoutManager ? layoutManager->polyWindow : nullptr;
    vtkRenderer *renderer = view ? view->renderer() : nullptr;
    vtkProperty *property = mesh && mesh->actor ? mesh->actor->GetProperty() : nullptr;
    // Falls back to the surface representation without a mesh or actor, which leaves both
    // "Wireframe" and "Points" unchecked.
    const int representation = property ? property->GetRepresentation() : VTK_SURFACE;
    const bool corner = mesh && mesh->cornerOutline.actor && mesh->cornerOutline.actor->GetVisibility();
    const bool box = mesh && mesh->outline.outlineActor && mesh->outline.outlineActor->GetVisibility();
    // Here "on" means that the actor is in the renderer, not that its visibility flag is set. The
    // click handler adds or removes the actor to match.
    const bool edges = mesh && renderer && mesh->edgesActor && renderer->HasViewProp(mesh->edgesActor);

    // Named features tie a row to its case, so these rows can be reordered without touching the
    // switch.
    enum Feature { Corner, Box, Edges, Wireframe, Points };
    const struct
    {
        const char *icon;
        const char *text;
        bool checked;
        Feature feature;
    } buttons[] = {
        {":/Icons/corner_bbox.png", "Corner Bounding Box", corner, Corner},
        {":/Icons/cube_icon.png", "Bounding Box", box, Box},
        {":/Icons/flat_icon.png", "Flat Lines", edges, Edges},
        {":/Icons/wireframe_icon.png", "Wireframe", mesh && representation == VTK_WIREFRAME, Wireframe},
        {":/Icons/points_icon.png", "Points", mesh && representation == VTK_POINTS, Points},
    };
    // The mesh is looked up by id at each click, never through a kept pointer.
    const int id = mesh ? mesh->id : -1;
    for (const auto &b : buttons) {
        QAction *action = addToggle(bar, b.icon, b.text, b.checked);
        const Feature feature = b.feature;
        connect(action, &QAction::toggled, bar, [this, id, feature](bool on) {
            zelPolyWindow *view = layoutManager ? layoutManager->polyWindow : nullptr;
            if (!view)
                return;
            // Stays null when the mesh has left the list since the bar was built, and the click
            // then does nothing.
            zelSurface *s = nullptr;
            for (zelSurface *candidate : view->surfaceList)
                if (candidate && candidate->id == id)
                    s = candidate;
            if (!s)
                return;
            vtkRenderer *r = view->renderer();
            // Asks the renderer first, so repeated calls neither add a prop twice nor remove one
            // that is absent. A null prop is skipped.
            auto showProp = [r](vtkProp *prop, bool show) {
                if (!prop)
                    return;
                if (show && !r->HasViewProp(prop))
                    r->AddActor(prop);
                else if (!show && r->HasViewProp(prop))
                    r->RemoveActor(prop);
            };
            switch (feature) {
            // Needs both steps: the actor has to be in the renderer to be drawn, and its
            // visibility flag is what a newly built bar reads back.
            case Corner:
                showProp(s->cornerOutline.actor, on);
                if (s->cornerOutline.actor)
                    s->cornerOutline.actor->SetVisibility(on ? 1 : 0);
                break;
            case Box: s->outline.setVisible(r, on ? 1 : 0); break;
            case Edges: showProp(s->edgesActor, on); break;
            // Wireframe and points share the actor's single representation value, so switching
            // either one on replaces the other, and switching off returns to a plain surface.
            case Wireframe:
                if (s->actor)
                    s->actor->GetProperty()->SetRepresentation(on ? VTK_WIREFRAME : VTK_SURFACE);
                break;
            case Points:
                if (s->actor)
                    s->actor->GetProperty()->SetRepresentation(on ? VTK_POINTS : VTK_SURFACE);
                break;
            }
            view->scheduleRender();
        });
    }
    return bar;
}

// Clears references to the volume but neither frees it nor removes it from the view's list; that
// is left to the caller. A null volume is ignored.
void zelMainWindow::forgetVolume(zelVolume *volume)
{
    if (!volume)
        return;
    // A placement may hold points of this volume's slices: it ends before they go.
    zelMarkupManagerBase::endPendingPlacements();
    if (layoutManager) {
        // The slices are cleared only when they show this very volume; deleting another one leaves
        // them untouched.
        if (zelSliceViewsManager *slices = layoutManager->sliceViewsManager)
            if (slices->currentVolume == volume)
                slices->clearVolume();
        if (zelBoxWidgetManager *boxes = boxGroup(layoutManager))
            boxes->forgetVolume(volume);
        zelVolumeWindow *view = layoutManager->volumeWindow;
        // Read and taken out of the renderer before release() at the end, while the pointer is
        // still good.
        vtkProp *preview = volume->isoSurfacePreview.prop;
        if (view && preview && view->renderer()->HasViewProp(preview))
            view->renderer()->RemoveViewProp(preview);
        // The last volume goes: nothing is left whose window/level or position to show.
        if (view && std::all_of(view->volumeList.begin(), view->volumeList.end(),
                                [volume](const zelVolume *v) { return v == volume; }))
            clearStatusFields();
    }
    // The match is on the property object the editor is working on, not on the volume. The opacity
    // function is dropped along with it, so the editor keeps neither pointer after the volume is
    // gone.
    if (volumePanel && volumePanel->transferFunctionEditor) {
        zelTransferFunctionEditorWidget *editor = volumePanel->transferFunctionEditor;
        if (editor->volumeProperty == volume->volumeProperty.GetPointer()) {
            editor->volumeProperty = nullptr;
            editor->scalarOpacityFunction = nullptr;
        }
    }
    volume->isoSurfacePreview.release();
}

} // namespace TVX
