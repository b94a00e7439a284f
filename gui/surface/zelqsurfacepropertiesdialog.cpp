/*
 * Applies the controls of a property form to the selected meshes of the surface view, and runs the
 * wider jobs on its mesh list: decimation, selection, visibility and deletion. A widget signal
 * enters a slot, which gets a view holding meshes from meshView() or lets forSelected() walk the
 * list, changes actors or properties, then schedules a render where the picture changed. A null
 * view ends a slot early, so message() and confirm() use the main window unchecked. The mesh list
 * and its selected flags live in the view, and slots that change the list or act on all of it
 * refresh the project tree last.
 */
#include "gui/surface/zelqsurfacepropertiesdialog.h"

#include "ui_zelqsurfacepropertiesdialog.h"

#include "data/zelmeshfiles.h"
#include "data/zelsurface.h"
#include "gui/zel3dmodelpropertiestreewidget.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "gui/zelqprojectdocwidget.h"
#include "gui/zelqprojecttree.h"
#include "views/zelpolywindow.h"
#include "views/zelvolumewindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QSignalBlocker>

#include <vtkActor.h>
#include <vtkLODActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <vector>

namespace TVX {

namespace {

const char *const kNoMesh = "Couldn't find any mesh surface!";

// The caller's text must end with a space because the state word is appended directly: "Visibility
// of all surfaces is turned " with `on` false ends in "turned off!".
QString onOff(bool on, const char *text)
{
    return QString::fromLatin1(text) + (on ? "on!" : "off!");
}

// Adds (and shows) or removes (and hides) one outline actor of a mesh.
void showOutline(vtkRenderer *renderer, vtkActor *actor, bool on)
{
    if (on) {
        if (!renderer->HasViewProp(actor))
            renderer->AddViewProp(actor);
        // Set outside the membership test, so an actor that is already in the renderer but hidden
        // becomes visible too.
        actor->VisibilityOn();
    } else {
        if (renderer->HasViewProp(actor))
            renderer->RemoveViewProp(actor);
        actor->VisibilityOff();
    }
}

} // namespace

// The cast gives null for a main window of another class, and surfaceView() then returns null for
// every slot that asks for it.
zelQSurfacePropertiesDialog::zelQSurfacePropertiesDialog(QMainWindow *mainWindow)
    : QWidget(nullptr), ui(new Ui::QSurfacePropertiesDialog), m_mainWindow(qobject_cast<zelMainWindow *>(mainWindow))
{
    ui->setupUi(this);
    setWindowTitle(QCoreApplication::translate("zelQSurfacePropertiesDialog", "Surface"));
    ui->p_color_btn->setModal(false);
    // The starting colour is set before the connections below, so opening the dock doesn't paint
    // the selected meshes with it.
    ui->p_color_btn->setColor(QColor(232, 202, 142, 255));

    connect(ui->p_slider_rate, &QSlider::valueChanged, this, &zelQSurfacePropertiesDialog::update_rate_cb);
    connect(ui->p_show_quennet_checkbox, &QCheckBox::toggled, this,
            &zelQSurfacePropertiesDialog::show_in_volume_view_cb);
    connect(ui->p_visibility_checkbox, &QCheckBox::toggled, this, &zelQSurfacePropertiesDialog::surface_visibility_cb);
    connect(ui->p_bbox_checkbox, &QCheckBox::toggled, this, &zelQSurfacePropertiesDialog::bbox_visibility_cb);
    connect(ui->p_cbbox_checkbox, &QCheckBox::toggled, this, &zelQSurfacePropertiesDialog::cbbox_visibility_cb);
    connect(ui->p_flatlines_checkbox, &QCheckBox::toggled, this,
            &zelQSurfacePropertiesDialog::flatlines_visibility_cb);
    // This slot and the next combo's slot compare the item text itself, so renaming or translating
    // the items in the form would make their choices unrecognised.
    connect(ui->p_polygone_mode_combo, &QComboBox::currentTextChanged, this,
            &zelQSurfacePropertiesDialog::surface_representation_cb);
    connect(ui->p_interpolation_combo, &QComboBox::currentTextChanged, this,
            &zelQSurfacePropertiesDialog::surface_interpolation_cb);
    connect(ui->p_pointSize_slider, &QSlider::valueChanged, this, &zelQSurfacePropertiesDialog::surface_pointsize_cb);
    connect(ui->p_lineWidth_slider, &QSlider::valueChanged, this, &zelQSurfacePropertiesDialog::surface_linewidth_cb);
    connect(ui->p_frontFace_checkbox, &QCheckBox::toggled, this,
            &zelQSurfacePropertiesDialog::surface_frontFaceCulling_cb);
    connect(ui->p_backFace_checkbox, &QCheckBox::toggled, this,
            &zelQSurfacePropertiesDialog::surface_backFaceCulling_cb);
    connect(ui->p_color_btn, &zelQColorButton::changed, this, &zelQSurfacePropertiesDialog::surface_color_cb);
    connect(ui->p_opacity_slider, &QSlider::valueChanged, this, &zelQSurfacePropertiesDialog::surface_opacity_cb);
    connect(ui->p_slider_ambient, &QSlider::valueChanged, this, &zelQSurfacePropertiesDialog::surface_ambient_cb);
    connect(ui->p_slider_diffuse, &QSlider::valueChanged, this, &zelQSurfacePropertiesDialog::surface_diffuse_cb);
    connect(ui->p_slider_specular, &QSlider::valueChanged, this, &zelQSurfacePropertiesDialog::surface_specular_cb);
    connect(ui->p_slider_power, &QSlider::valueChanged, this, &zelQSurfacePropertiesDialog::surface_power_cb);
    // The percent and feature angle boxes have no connection: decimate_cb() reads them when the
    // button is clicked. The slots for selecting, showing or hiding across the list and deleting
    // aren't connected here either and are left to outside callers.
    connect(ui->p_decimate_apply_btn, &QPushButton::clicked, this, &zelQSurfacePropertiesDialog::decimate_cb);
    adjustSize();
}

// Frees only the struct of widget pointers. The widgets themselves are children of this dialog and
// go with the QWidget base.
zelQSurfacePropertiesDialog::~zelQSurfacePropertiesDialog() { delete ui; }

QTabWidget *zelQSurfacePropertiesDialog::tabWidget() const { return ui->tabWidget; }

void zelQSurfacePropertiesDialog::closeEvent(QCloseEvent *event)
{
    // Leaves the event in its initial state, which Qt sets to accepted, so the widget still closes
    // without a main window.
    if (!m_mainWindow)
        return;
    if (m_mainWindow->projectPanel)
        m_mainWindow->projectPanel->restorePreviousTab();
    event->accept();
}

// ---- shared steps ----

zelPolyWindow *zelQSurfacePropertiesDialog::surfaceView() const
{
    // A non-null result also proves that the main window and its layout manager exist; the callers
    // rely on this instead of testing again.
    return m_mainWindow && m_mainWindow->layoutManager ? m_mainWindow->layoutManager->polyWindow : nullptr;
}

// Call it only after surfaceView() or meshView() has returned a view, because the main window is
// not checked here.
void zelQSurfacePropertiesDialog::message(const QString &text, int timeout) const
{
    m_mainWindow->showStatusMessage(text, timeout);
}

// A missing view returns at once, without touching the box or showing a message; only an empty
// mesh list reaches those steps.
zelPolyWindow *zelQSurfacePropertiesDialog::meshView(QAbstractButton *clearBox, bool silent) const
{
    zelPolyWindow *view = surfaceView();
    if (!view)
        return nullptr;
    if (!view->surfaceList.empty())
        return view;
    if (clearBox) {
        // Without the blocker, unticking would emit toggled(false) and enter the calling slot a
        // second time, repeating the message.
        const QSignalBlocker blocker(clearBox);
        clearBox->setChecked(false);
    }
    if (!silent)
        message(kNoMesh);
    return nullptr;
}

// The live list is walked, so `apply` must not add or remove meshes. True means that the view
// holds meshes, not that one was selected: with three meshes and none selected, `apply` never runs
// and the caller still goes on to its render.
bool zelQSurfacePropertiesDialog::forSelected(const std::function<void(zelSurface *)> &apply,
                                              QAbstractButton *clearBox, bool silent)
{
    zelPolyWindow *view = meshView(clearBox, silent);
    if (!view)
        return false;
    for (zelSurface *mesh : view->surfaceList)
        if (mesh->selected)
            apply(mesh);
    return true;
}

void zelQSurfacePropertiesDialog::renderViews()
{
    if (zelPolyWindow *view = surfaceView())
        view->scheduleRender();
    renderVolumeView();
}

void zelQSurfacePropertiesDialog::renderVolumeView()
{
    // Checked separately from the surface view, since the layout may hold one window without the
    // other.
    if (m_mainWindow && m_mainWindow->layoutManager && m_mainWindow->layoutManager->volumeWindow)
        m_mainWindow->layoutManager->volumeWindow->scheduleRender();
}

// Call it only once a view is known to exist. A hook set on the main window answers in place of
// the modal box, and anything other than Yes counts as a refusal.
bool zelQSurfacePropertiesDialog::confirm(const QString &question)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(), question, QMessageBox::Yes | QMessageBox::No);
    const int answer = m_mainWindow->execQuestionBox ? m_mainWindow->execQuestionBox(box) : box.exec();
    return answer == QMessageBox::Yes;
}

// ---- display ----

void zelQSurfacePropertiesDialog::update_rate_cb(int _index)
{
    // The rate belongs to the view, not to a mesh, so selection plays no part, yet the list must
    // hold at least one mesh.
    zelPolyWindow *view = meshView();
    if (!view)
        return;
    view->setUpdateRate(_index);
    view->scheduleRender();
}

// Ticking adds only the meshes selected at that moment, while unticking removes every listed mesh.
// The volume view gets the same actor object the surface view uses, so later changes to it show in
// both.
void zelQSurfacePropertiesDialog::show_in_volume_view_cb(bool _b)
{
    zelPolyWindow *surfaces = meshView(ui->p_show_quennet_checkbox);
    // The layout manager needs no test here: a non-null `surfaces` was reached through it.
    zelVolumeWindow *volumes = surfaces ? m_mainWindow->layoutManager->volumeWindow : nullptr;
    if (!volumes)
        return;
    vtkRenderer *renderer = volumes->renderer();
    {
        // The pause lasts until the end of this block, so the actors, camera and clipping range
        // are all in place before the explicit renders below.
        zelRenderPause pause(volumes);
        if (_b) {
            for (zelSurface *mesh : surfaces->surfaceList)
                if (mesh->selected && !renderer->HasViewProp(mesh->actor))
                    renderer->AddViewProp(mesh->actor);
            message("Selected surfaces are added to the Volume View!");
        } else {
            // Selection is ignored on purpose of completeness: a mesh added while selected may
            // have been deselected since, and it must leave the view as well.
            for (zelSurface *mesh : surfaces->surfaceList)
                if (renderer->HasViewProp(mesh->actor))
                    renderer->RemoveViewProp(mesh->actor);
            message("All surfaces are removed from the Volume View.");
        }
        // Refits the camera to what the renderer now shows, after adding as well as after
        // removing, so the user's zoom in the volume view is not kept.
        renderer->ResetCamera();
        volumes->updateClippingRange(50);
    }
    volumes->forceRender();
    volumes->scheduleRender();
}

void zelQSurfacePropertiesDialog::surface_visibility_cb(bool _b)
{
    if (!forSelected([_b](zelSurface *mesh) { mesh->actor->SetVisibility(_b); }, ui->p_visibility_checkbox))
        return;
    message(onOff(_b, "Visibility of the selected surface(s) is turned "));
    renderViews();
}

void zelQSurfacePropertiesDialog::flatlines_visibility_cb(bool _b)
{
    zelPolyWindow *view = surfaceView();
    // `view` may be null when captured, but the lambda runs only after meshView() has found the
    // same view non-null. Here presence in the renderer is the whole switch; the actor's own
    // visibility flag is left alone, unlike in showOutline().
    const bool done = forSelected(
        [view, _b](zelSurface *mesh) {
            vtkRenderer *renderer = view->renderer();
            const bool present = renderer->HasViewProp(mesh->edgesActor) != 0;
            if (_b && !present)
                renderer->AddViewProp(mesh->edgesActor);
            else if (!_b && present)
                renderer->RemoveViewProp(mesh->edgesActor);
        },
        ui->p_flatlines_checkbox);
    if (!done)
        return;
    message(onOff(_b, "Flat lines on the selected surface(s) is turned "));
    renderViews();
}

void zelQSurfacePropertiesDialog::bbox_visibility_cb(bool _b)
{
    zelPolyWindow *view = surfaceView();
    // The null case of `view` is covered as in flatlines_visibility_cb(): the lambda is never
    // called without a view.
    if (!forSelected([view, _b](zelSurface *mesh) { showOutline(view->renderer(), mesh->outline.outlineActor, _b); },
                     ui->p_bbox_checkbox))
        return;
    message(onOff(_b, "Bounding box of the selected surface(s) is turned "));
    renderViews();
}

void zelQSurfacePropertiesDialog::cbbox_visibility_cb(bool _b)
{
    zelPolyWindow *view = surfaceView();
    if (!forSelected([view, _b](zelSurface *mesh) { showOutline(view->renderer(), mesh->cornerOutline.actor, _b); },
                     ui->p_cbbox_checkbox))
        return;
    message(onOff(_b, "Corner bounding box of the selected surface(s) is turned "));
    renderViews();
}

void zelQSurfacePropertiesDialog::surface_representation_cb(QString _name)
{
    // Text that matches none of the three names gives -1, and the meshes keep their
    // representation. The test below has to be >= 0 because VTK_POINTS is 0.
    const int code = _name == "Surface" ? VTK_SURFACE : _name == "Wireframe" ? VTK_WIREFRAME : _name == "Points" ? VTK_POINTS : -1;
    if (!forSelected([code](zelSurface *mesh) {
            if (code >= 0)
                mesh->property->SetRepresentation(code);
        }))
        return;
    message("Surface representation mode has been updated to " + _name + "!");
    renderViews();
}

void zelQSurfacePropertiesDialog::surface_interpolation_cb(QString _name)
{
    // VTK_FLAT is 0, so here too only the negative code means that no name matched.
    const int code = _name == "Phong" ? VTK_PHONG : _name == "Flat" ? VTK_FLAT : -1;
    if (!forSelected([code](zelSurface *mesh) {
            if (code >= 0)
                mesh->property->SetInterpolation(code);
        }))
        return;
    message("Surface interpolation has been updated to " + _name + "!");
    renderViews();
}

void zelQSurfacePropertiesDialog::surface_linewidth_cb(int _v)
{
    if (forSelected([_v](zelSurface *mesh) { mesh->property->SetLineWidth(float(_v)); }))
        renderViews();
}

void zelQSurfacePropertiesDialog::surface_pointsize_cb(int _v)
{
    if (forSelected([_v](zelSurface *mesh) { mesh->property->SetPointSize(float(_v)); }))
        renderViews();
}

// Each box culls the faces its caption names.
void zelQSurfacePropertiesDialog::surface_frontFaceCulling_cb(bool _b)
{
    if (forSelected([_b](zelSurface *mesh) { mesh->property->SetFrontfaceCulling(_b); }))
        renderViews();
}

void zelQSurfacePropertiesDialog::surface_backFaceCulling_cb(bool _b)
{
    if (forSelected([_b](zelSurface *mesh) { mesh->property->SetBackfaceCulling(_b); }))
        renderViews();
}

void zelQSurfacePropertiesDialog::surface_color_cb()
{
    // Tested before the colour is read, and silently, so picking a colour with no mesh loaded does
    // nothing and shows no message.
    if (!meshView(nullptr, true))
        return;
    const QColor c = ui->p_color_btn->color();
    if (!c.isValid())
        return;
    // Scales 0..255 to VTK's 0..1: the starting red of 232 becomes about 0.91. The alpha is
    // dropped, since opacity has its own slider.
    const double rgb[3] = {c.red() / 255.0f, c.green() / 255.0f, c.blue() / 255.0f};
    forSelected([&rgb](zelSurface *mesh) { mesh->property->SetColor(rgb[0], rgb[1], rgb[2]); }, nullptr, true);
    renderViews();
}

void zelQSurfacePropertiesDialog::surface_opacity_cb(int _v)
{
    // The slider counts hundredths, so 35 gives an opacity of 0.35. The lighting sliders below use
    // the same scale, except for the specular power. These slots are silent because a drag sends
    // many values, each of which would otherwise repeat the message.
    if (forSelected([_v](zelSurface *mesh) { mesh->property->SetOpacity(_v / 100.0); }, nullptr, true))
        renderViews();
}

void zelQSurfacePropertiesDialog::surface_ambient_cb(int _v)
{
    if (forSelected([_v](zelSurface *mesh) { mesh->property->SetAmbient(_v / 100.0); }, nullptr, true))
        renderViews();
}

void zelQSurfacePropertiesDialog::surface_diffuse_cb(int _v)
{
    if (forSelected([_v](zelSurface *mesh) { mesh->property->SetDiffuse(_v / 100.0); }, nullptr, true))
        renderViews();
}

void zelQSurfacePropertiesDialog::surface_specular_cb(int _v)
{
    if (forSelected([_v](zelSurface *mesh) { mesh->property->SetSpecular(_v / 100.0); }, nullptr, true))
        renderViews();
}

void zelQSurfacePropertiesDialog::surface_power_cb(int _v)
{
    // Passed on unscaled: a specular power is an exponent, not a fraction.
    if (forSelected([_v](zelSurface *mesh) { mesh->property->SetSpecularPower(_v); }, nullptr, true))
        renderViews();
}

// ---- decimation ----

void zelQSurfacePropertiesDialog::decimate_cb()
{
    zelPolyWindow *view = meshView();
    if (!view)
        return;
    // The selection is collected first, so an empty one can be reported before any work and the
    // same meshes can be searched again for the table.
    std::vector<zelSurface *> chosen;
    for (zelSurface *mesh : view->surfaceList)
        if (mesh->selected)
            chosen.push_back(mesh);
    if (chosen.empty()) {
        message("No surface is selected!");
        return;
    }
    long long triangles = 0, points = 0;
    bool decimated = false, tableShowsOne = false;
    zel3DModelPropertiesTreeWidget *table = m_mainWindow->propertiesTable;
    for (zelSurface *mesh : chosen) {
        const double percent = ui->p_percent_spiner->value();
        const double angle = ui->p_feature_angle_spiner->value();
        // A result too small to keep, or no smaller, leaves the mesh as it was.
        decimated = decimateSurface(mesh->mesh, angle, percent) || decimated;
        // The normals are recomputed from the mesh as it now is, with a fixed feature angle of 80
        // that is independent of the angle box used for the reduction. The outline and measures
        // follow for the same reason.
        mesh->normals->SetInputData(mesh->mesh);
        mesh->normals->SetFeatureAngle(80);
        mesh->normals->Update();
        mesh->updateOutline();
        // The "Data" tab reads these: they must describe the reduced mesh.
        mesh->computeMeasures(&mesh->area, &mesh->volume, mesh->centroid);
        // The totals cover all chosen meshes, including those the reduction left alone.
        triangles += meshTriangleCount(mesh->mesh);
        points += mesh->mesh->GetNumberOfPoints();
        if (table && table->shownMeshId() == mesh->id)
            tableShowsOne = true;
    }
    renderViews();
    // The flag is set only when `table` is non-null, so the pointer needs no second test. The
    // refresh comes after the loop, when the measures are up to date.
    if (tableShowsOne)
        for (zelSurface *mesh : chosen)
            if (mesh->id == table->shownMeshId()) {
                table->showMeshProperties(mesh);
                break;
            }
    const QString counts = QString::number(triangles) + " triangles and " + QString::number(points) + " vertices.";
    // The last argument is the timeout, 45 times the default of 8000, so the counts stay readable
    // for much longer than other messages.
    message(decimated ? "Decimated surface has " + counts
                      : "Decimation removed nothing: the surface still has " + counts,
            360000);
}

// ---- selection and visibility ----

void zelQSurfacePropertiesDialog::select_all_cb()
{
    zelPolyWindow *view = meshView();
    if (!view)
        return;
    // Only the flags change and no actor is touched, so no render is scheduled; the tree is
    // updated instead.
    for (zelSurface *mesh : view->surfaceList)
        mesh->selected = true;
    message("All surfaces have been selected!");
    m_mainWindow->updateProjectTree(8);
}

void zelQSurfacePropertiesDialog::invert_selection_cb()
{
    zelPolyWindow *view = meshView();
    if (!view)
        return;
    for (zelSurface *mesh : view->surfaceList)
        mesh->selected = !mesh->selected;
    message("Invert selection of surfaces is done!");
    m_mainWindow->updateProjectTree(8);
}

// Works on every mesh, selected or not, whereas surface_visibility_cb() changes only the selected
// ones.
void zelQSurfacePropertiesDialog::showAll(int _arg)
{
    zelPolyWindow *view = meshView();
    if (!view)
        return;
    for (zelSurface *mesh : view->surfaceList)
        mesh->actor->SetVisibility(_arg != 0);
    view->scheduleRender();
    message(onOff(_arg != 0, "Visibility of all surfaces is turned "));
    m_mainWindow->updateProjectTree(8);
}

void zelQSurfacePropertiesDialog::hideUnselected()
{
    zelPolyWindow *view = meshView();
    if (!view)
        return;
    // Selected meshes are not switched on: one that was already hidden stays hidden.
    for (zelSurface *mesh : view->surfaceList)
        if (!mesh->selected)
            mesh->actor->VisibilityOff();
    view->scheduleRender();
    message("Unselected surfaces are turned off!");
    m_mainWindow->updateProjectTree(8);
}

void zelQSurfacePropertiesDialog::toggleVisibility()
{
    zelPolyWindow *view = meshView();
    if (!view)
        return;
    // Each actor flips on its own, so a mix of shown and hidden meshes swaps over rather than
    // becoming uniform.
    for (zelSurface *mesh : view->surfaceList)
        mesh->actor->SetVisibility(!mesh->actor->GetVisibility());
    view->scheduleRender();
    message("Toggle surface(s) visibility done!");
    m_mainWindow->updateProjectTree(8);
}

// ---- deletion ----

void zelQSurfacePropertiesDialog::delete_all_cb()
{
    zelPolyWindow *view = meshView();
    // The view is tested first, so with no meshes the question is never asked and confirm() has a
    // main window to use.
    if (!view || !confirm(QCoreApplication::translate("zelQSurfacePropertiesDialog",
                                                      "Are you sure you want to delete all Meshes?")))
        return;
    {
        // Only the meshes go: the view's own decorations keep their state.
        zelRenderPause pause(view);
        // A copy is walked, so the loop stays valid even if deleting a mesh takes it out of the
        // view's list.
        const std::vector<zelSurface *> meshes = view->surfaceList;
        for (zelSurface *mesh : meshes)
            m_mainWindow->deleteMesh(mesh);
        view->surfaceList.clear();
        // Each minimum lies above its maximum, the usual mark of a box that encloses nothing.
        const double empty[6] = {1e299, -1e299, 1e299, -1e299, 1e299, -1e299};
        view->boundingBox.setBounds(empty);
        view->setInteractiveQuality(view->interactiveQuality);
    }
    view->scheduleRender();
    message("All surfaces have been deleted!");
    m_mainWindow->updateProjectTree(8);
}

void zelQSurfacePropertiesDialog::delete_selected_cb()
{
    zelPolyWindow *view = meshView();
    if (!view || !confirm(QCoreApplication::translate("zelQSurfacePropertiesDialog", "Are you sure you want to delete?")))
        return;
    {
        zelRenderPause pause(view);
        // The project tree helper decides what goes; the selected flags are not read here. The
        // steps after it must stay after it, because they work on the meshes that remain.
        ProjectTreeNodes::deleteCheckedItems(m_mainWindow, 8);
        view->setInteractiveQuality(view->interactiveQuality);
        view->renderer()->ResetCamera();
        view->updateClippingRange(50);
        // Starts inverted so that the first mesh replaces every limit. Meshes spanning 0..10 and
        // 5..20 in x give 0..20. If none remains, the box keeps these values, the same ones
        // delete_all_cb() sets.
        double bounds[6] = {1e299, -1e299, 1e299, -1e299, 1e299, -1e299};
        for (zelSurface *mesh : view->surfaceList) {
            if (mesh->mesh->GetNumberOfPoints() == 0)
                continue; // VTK's bounds of nothing would widen the box
            double b[6];
            mesh->mesh->GetBounds(b);
            for (int i = 0; i < 3; ++i) {
                bounds[2 * i] = std::min(bounds[2 * i], b[2 * i]);
                bounds[2 * i + 1] = std::max(bounds[2 * i + 1], b[2 * i + 1]);
            }
        }
        view->boundingBox.setBounds(bounds);
    }
    view->scheduleRender();
    message("All selected surfaces have been deleted!");
    m_mainWindow->updateProjectTree(8);
}

} // namespace TVX
