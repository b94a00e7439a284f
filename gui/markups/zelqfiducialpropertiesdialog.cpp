/*
 * Dock for fiducial points, which can be placed by a mouse click or at the centre of the slice
 * crosshair. Its own form adds a crosshair group to the usual controls, and fiducialKind ties the
 * shared panel to the fiducial manager. The crosshair route has two steps: create_by_crosshair_cb
 * shows the cursor axes and enables Apply, then create_at_crosshair_center_cb reads the centre and
 * places the point. Styling goes through styleFiducial, where a fiducial still waiting for its
 * click has no handle, so each slot must allow for null.
 */
#include "gui/markups/zelqfiducialpropertiesdialog.h"

#include "data/zelvolume.h"
#include "gui/slice/zelqslicepropertiesdialog.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "markups/zelfiducialwidgetmanager.h"
#include "views/zelaxes3d.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>

#include <vtkFollower.h>
#include <vtkProperty.h>

#include <cmath>

namespace TVX {

namespace {

// Used by both crosshair slots, and also when the slices yield no centre or the view has no cursor
// axes.
const char *const kNoVolume = "Couldn't find dicom or volume data!";

// Point visibility and dragging get wording of this dock's own. The casts in both lambdas rely on
// FiducialManager naming a zelFiducialWidgetManager.
MarkupPanelKind fiducialKind()
{
    MarkupPanelTexts texts("Fiducial", "Fiducials");
    texts.boxVisibleOn = "Fiducial's point visibility is turned on!";
    texts.boxVisibleOff = "Fiducial's point visibility is turned off!";
    texts.dragOn = "Use left mouse button to place fiducials.";
    texts.dragOff = "Fiducials have been locked/fixed successfully.";
    texts.selectedAll = "All Fiducials have been selected!";
    texts.unselectedAll = "All Fiducials have been unselected!";
    texts.createTimeout = 360000;
    return {zelFiducialWidget::TypeFlag,
            zelQLayoutManager::FiducialManager,
            texts,
            [](zelMarkupManagerBase *m) { static_cast<zelFiducialWidgetManager *>(m)->createByMouseClicks(); },
            [](zelMarkupManagerBase *m, bool on) {
                static_cast<zelFiducialWidgetManager *>(m)->setSelectedLabelVisible(on);
            },
            &zelFiducialWidgetManager::setGroupLabel};
}

// The styling step on one widget of a selected fiducial; handle is null while it has no seed.
void styleFiducial(zelQMarkupPanel &panel,
                   const std::function<void(zelFiducialWidget *, zelOrientedPolygonalHandleRepresentation3D *)> &f)
{
    // Other widget classes are skipped, but a missing handle is passed on as null, because size
    // changes still matter to a fiducial without a seed.
    panel.style([&](vtkAbstractWidget *w) {
        if (auto *fiducial = zelFiducialWidget::SafeDownCast(w))
            f(fiducial, fiducial->GetHandleRepresentation());
    });
}

// Lays out five groups' worth of rows by hand, and returns the shared controls in the form. The
// crosshair and frame controls have no place in it; the constructor finds them again by object
// name.
MarkupForm buildFiducialForm(QWidget *panel)
{
    const MarkupFormBuilder b{"QFiducialPropertiesDialog"};
    MarkupForm f;
    QGridLayout *grid = b.frame(panel, "gridLayout_10", "gridLayout_9", 301, 587, 299);
    f.contents = grid;

    QGridLayout *create = b.group(grid, "groupBox", "", 0);
    b.caption(create, "label_8", "Create by Mouse Click       ", 0);
    f.startButton = b.button(create, "p_create_mouseclick_btn", "Start", 0, 1);

    QGridLayout *crosshair = b.group(grid, "groupBox_4", "", 1);
    b.caption(crosshair, "label_16", "Create by Crosshair", 0);
    // The returned box is dropped on purpose: its object name is the link to the constructor's
    // lookup.
    b.checkBox(crosshair, "p_create_crosshair_checkbox", 0, 1, false);
    // Caption and Apply start disabled and are enabled only once the crosshair has been switched
    // on successfully.
    b.caption(crosshair, "p_create_at_crosshair_label", "Create at Crosshair Center", 1)->setEnabled(false);
    b.button(crosshair, "p_create_crosshair_center_btn", "Apply", 1, 1)->setEnabled(false);

    const QColor light(240, 240, 240, 255);
    QGridLayout *point = b.group(grid, "groupBox_2", "Point", 2);
    b.caption(point, "label_11", "Visibility", 0);
    f.visibilityBox = b.checkBox(point, "p_point_visibility_checkbox", 0, 1);
    b.caption(point, "label_12", "Dragable", 1);
    f.dragBox = b.checkBox(point, "p_point_dragable_checkbox", 1, 1);
    b.caption(point, "label_3", "Color                  ", 2);
    f.pointColor = b.colorButton(point, "p_point_color_btn", light, 2);
    b.caption(point, "label_2", "Opacity", 3);
    b.slider(point, "p_point_opa_slider", "p_point_opa_spiner", 0, 100, 100, 3, f.opacitySlider, f.opacitySpin);
    b.caption(point, "label", "Size", 4);
    // Runs from 0 to 100 and starts at 3; the value is used directly as the sphere radius in
    // point_size_cb.
    b.slider(point, "p_point_size_slider", "p_point_size_spiner", 0, 100, 3, 4, f.pointSizeSlider, f.pointSizeSpin);

    QGridLayout *caption = b.group(grid, "groupBox_3", "Caption", 3);
    b.caption(caption, "label_13", "Frame Visibility", 0);
    b.checkBox(caption, "p_labframe_visibility_checkbox", 0, 1, false);
    b.caption(caption, "label_14", "Label Text Visibility", 1);
    f.labelVisibilityBox = b.checkBox(caption, "p_labtext_visibility_checkbox", 1, 1);
    b.caption(caption, "label_7", "Update Label Text", 2);
    f.labelUpdateButton = b.button(caption, "p_labtext_update_btn", "...", 2, 2);
    b.caption(caption, "label_6", "Color", 3);
    f.labelColor = b.colorButton(caption, "p_labtext_color_btn", light, 3);
    b.caption(caption, "label_4", "Size        ", 4);
    b.slider(caption, "p_labtext_size_slider", "p_labtext_size_spiner", 0, 100, 3, 4, f.labelSizeSlider,
             f.labelSizeSpin);

    // Row 4, under the last group, soaks up the spare height.
    grid->addItem(new QSpacerItem(20, 130, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0);
    return f;
}

// Null when the window, its layout manager or the view is missing, so callers need one test. A
// non-null result also proves that the layout manager exists.
zelVolumeWindow *volumeView(zelMainWindow *w) { return w && w->layoutManager ? w->layoutManager->volumeWindow : nullptr; }

} // namespace

zelQFiducialPropertiesDialog::zelQFiducialPropertiesDialog(QMainWindow *mainWindow)
    : QWidget(nullptr), form(buildFiducialForm(this)), panel(this, mainWindow, fiducialKind())
{
    setWindowTitle(tr("Fiducial"));
    // These four names must match those in buildFiducialForm exactly; a lookup that fails gives
    // null, and the connections below need the objects.
    crosshairBox = findChild<QCheckBox *>("p_create_crosshair_checkbox");
    crosshairCaption = findChild<QLabel *>("p_create_at_crosshair_label");
    crosshairApply = findChild<QPushButton *>("p_create_crosshair_center_btn");
    frameBox = findChild<QCheckBox *>("p_labframe_visibility_checkbox");

    using D = zelQFiducialPropertiesDialog;
    connect(form.startButton, &QPushButton::clicked, this, &D::create_by_mouse_click_cb);
    connect(crosshairApply, &QPushButton::clicked, this, &D::create_at_crosshair_center_cb);
    connect(crosshairBox, &QCheckBox::toggled, this, &D::create_by_crosshair_cb);
    connect(form.visibilityBox, &QCheckBox::toggled, this, &D::point_visibility_checkbox_cb);
    connect(form.dragBox, &QCheckBox::toggled, this, &D::drag_checkbox_cb);
    connect(form.pointColor, &zelQColorButton::changed, this, &D::point_color_cb);
    // As with the other pairs, only the slider is connected to the slot.
    connect(form.opacitySlider, &QSlider::valueChanged, this, &D::opacity_cb);
    connect(form.pointSizeSlider, &QSlider::valueChanged, this, &D::point_size_cb);
    connect(frameBox, &QCheckBox::toggled, this, &D::label_frame_visibility_checkbox_cb);
    connect(form.labelVisibilityBox, &QCheckBox::toggled, this, &D::label_visibility_checkbox_cb);
    connect(form.labelUpdateButton, &QPushButton::clicked, this, &D::update_label_cb);
    connect(form.labelColor, &zelQColorButton::changed, this, &D::label_color_cb);
    connect(form.labelSizeSlider, &QSlider::valueChanged, this, &D::label_size_cb);
    adjustSize();
}

zelQFiducialPropertiesDialog::~zelQFiducialPropertiesDialog() = default;

void zelQFiducialPropertiesDialog::create_by_mouse_click_cb() { panel.createByMouseClicks(form); }

// Common exit when the crosshair cannot be switched on. The box is cleared first and the reason
// reported last, so the reason is the message that remains.
void zelQFiducialPropertiesDialog::refuseCrosshair(const QString &text)
{
    zelQMarkupPanel::tick({crosshairBox}, false);
    panel.report(text);
}

// Switching on checks everything it needs first: a view with a volume, a selected volume, a
// crosshair centre and the cursor axes. A check that fails unticks the box through
// refuseCrosshair. Only then are the axes placed and Apply enabled.
void zelQFiducialPropertiesDialog::create_by_crosshair_cb(bool _b)
{
    zelMainWindow *w = panel.window();
    zelVolumeWindow *view = volumeView(w);
    if (!w)
        return;
    // Switching off needs no volume: the last one may have been deleted meanwhile.
    if (!_b) {
        crosshairCaption->setEnabled(false);
        crosshairApply->setEnabled(false);
        // The view may be gone by now, so hiding the axes is optional while the controls are
        // disabled in any case.
        if (view && view->cursorAxes)
            view->cursorAxes->SetVisible(view->renderer(), false);
        panel.report("Fiducial creation using crosshair has been turned off.", 15000);
        panel.render();
        return;
    }
    if (!view || view->volumeList.empty()) {
        refuseCrosshair(kNoVolume);
        return;
    }
    // Needed only for its physical size, which sets the length of the axes.
    zelVolume *volume = firstSelectedVolume(view->volumeList);
    if (!volume) {
        refuseCrosshair("Couldn't find any selected volume!");
        return;
    }
    auto *fiducials = static_cast<zelFiducialWidgetManager *>(panel.manager());
    zelAxes3D *cursor = view->cursorAxes;
    // The slice crosshair is turned on before its centre is read below.
    if (w->slicePanel)
        w->slicePanel->crosshair_visibility_cb(true);
    // The layout manager needs no test here, since the view was reached through it.
    zelSliceViewsManager *slices = w->layoutManager->sliceViewsManager;
    const double *centre = slices ? slices->resliceCursorCenter(0) : nullptr;
    if (!centre || !cursor) {
        refuseCrosshair(kNoVolume);
        return;
    }
    double size[3];
    volume->physicalSize(size);
    // Space diagonal of the volume divided by 1.7. A 100 x 100 x 100 volume has a diagonal of
    // 173.2, which gives 101.9, so the axes come out about as long as one edge of a cube.
    const double scale = std::sqrt(size[0] * size[0] + size[1] * size[1] + size[2] * size[2]) / 1.7;
    cursor->SetPosition(centre);
    for (double &s : cursor->axisScale)
        s = scale;
    // The scales were written straight into the array, so UpdateAxes has to follow for them to
    // take effect, and centring comes after it.
    cursor->UpdateAxes();
    cursor->CenterAxes();
    cursor->SetVisible(view->renderer(), true);
    // Locks the selected fiducials; the drag box is unticked below to agree. The manager may be
    // missing, and the crosshair is still shown then.
    if (fiducials)
        fiducials->setSelectedDragEnabled(false);
    crosshairCaption->setEnabled(true);
    crosshairApply->setEnabled(true);
    // Point and label boxes are ticked, so they read as visible for the fiducials about to be
    // made.
    zelQMarkupPanel::tick({form.visibilityBox, form.labelVisibilityBox});
    zelQMarkupPanel::tick({form.dragBox}, false);
    panel.report("Move the crosshair center with the left mouse button, then press Apply or Shift+A to create a "
                 "fiducial there. (Note: dragable has been turned off.)",
                 360000);
    panel.tree();
    panel.render();
}

// Places one fiducial where the crosshair stands. It checks the view and volume again, because
// they may have changed since the crosshair was turned on.
void zelQFiducialPropertiesDialog::create_at_crosshair_center_cb()
{
    zelMainWindow *w = panel.window();
    zelVolumeWindow *view = volumeView(w);
    if (!w)
        return;
    if (!view || view->volumeList.empty()) {
        panel.report(kNoVolume);
        return;
    }
    zelSliceViewsManager *slices = w->layoutManager->sliceViewsManager;
    // The centre counts only while the cursor axes are visible. Hidden axes, no slice manager and
    // no centre all end as null and share one message below.
    const double *c = slices && slices->cursorAxesVisible() ? slices->resliceCursorCenter(0) : nullptr;
    auto *fiducials = static_cast<zelFiducialWidgetManager *>(panel.manager());
    if (!c || !fiducials) {
        panel.report("Crosshair must be turned on to create fiducial!");
        return;
    }
    // Copied out of the pointer, so the point that is placed and the one reported are the same
    // even if the calls below move the cursor.
    const double centre[3] = {c[0], c[1], c[2]};
    // Placements still waiting for a click are ended first, so the next click does not add to
    // them.
    zelMarkupManagerBase::endPendingPlacements();
    // When nothing was created, the boxes, the view and the message stay as they were.
    if (!fiducials->createPlaced(centre))
        return;
    fiducials->setSelectedDragEnabled(false);
    zelQMarkupPanel::tick({form.dragBox}, false);
    panel.render();
    // Fixed notation with six decimals: 12.5 is shown as 12.500000.
    const auto number = [](double v) { return QString::number(v, 'f', 6); };
    panel.report("A new point has been created at (" + number(centre[0]) + ", " + number(centre[1]) + ", " +
                     number(centre[2]) + "). (Note: dragable has been turned off.)",
                 60000);
    panel.tree();
}

void zelQFiducialPropertiesDialog::point_visibility_checkbox_cb(bool _b) { panel.visibility(form.visibilityBox, _b); }
void zelQFiducialPropertiesDialog::drag_checkbox_cb(bool _b) { panel.drag(form.dragBox, _b); }

void zelQFiducialPropertiesDialog::point_color_cb()
{
    double c[3];
    if (zelQMarkupPanel::colorOf(form.pointColor, c))
        styleFiducial(panel, [&](zelFiducialWidget *, zelOrientedPolygonalHandleRepresentation3D *handle) {
            // No seed yet means no handle to colour.
            if (handle)
                handle->GetProperty()->SetColor(c);
        });
}

void zelQFiducialPropertiesDialog::opacity_cb(int _v)
{
    // The slider's 0 to 100 becomes 0..1, so 25 gives 0.25.
    const double o = _v / 100.0;
    styleFiducial(panel, [&](zelFiducialWidget *, zelOrientedPolygonalHandleRepresentation3D *handle) {
        if (!handle)
            return;
        // Point, label text, plate and frame are separate actors; leaving one out would make it
        // stand out at its old opacity.
        handle->GetProperty()->SetOpacity(o);
        handle->GetLabelTextActor()->GetProperty()->SetOpacity(o);
        handle->labelPlate->GetProperty()->SetOpacity(o);
        handle->labelFrame->GetProperty()->SetOpacity(o);
    });
}

// The radius belongs to the widget's sphere source, so it is set even while there is no handle.
void zelQFiducialPropertiesDialog::point_size_cb(int _v)
{
    styleFiducial(panel, [&](zelFiducialWidget *f, zelOrientedPolygonalHandleRepresentation3D *handle) {
        f->sphereSource->SetRadius(double(_v));
        // Also for a fiducial awaiting its click: its seed takes the sphere's output.
        f->sphereSource->Update();
        if (!handle)
            return;
        // The handle takes the geometry as it is at this moment, so the source must have been
        // updated before. The label frame is then refreshed for the new size.
        handle->SetHandle(f->sphereSource->GetOutput());
        handle->UpdateLabelFrame();
    });
}

// The box starts unticked. Its state is captured by value and applied to the selected fiducials by
// the manager, with checkBox doing the shared work around it.
void zelQFiducialPropertiesDialog::label_frame_visibility_checkbox_cb(bool _b)
{
    panel.checkBox(
        frameBox, _b,
        [_b](zelMarkupManagerBase *m) { static_cast<zelFiducialWidgetManager *>(m)->setSelectedLabelFrameVisible(_b); },
        "Fiducial's label frame visibility has been turned on.",
        "Fiducial's label frame visibility has been turned off.");
}

void zelQFiducialPropertiesDialog::label_visibility_checkbox_cb(bool _b)
{
    panel.labelVisibility(form.labelVisibilityBox, _b);
}

void zelQFiducialPropertiesDialog::update_label_cb() { panel.updateLabel(); }

// Colours the label text only; plate and frame keep their own colours.
void zelQFiducialPropertiesDialog::label_color_cb()
{
    double c[3];
    if (zelQMarkupPanel::colorOf(form.labelColor, c))
        styleFiducial(panel, [&](zelFiducialWidget *, zelOrientedPolygonalHandleRepresentation3D *handle) {
            if (handle)
                handle->GetLabelTextActor()->GetProperty()->SetColor(c);
        });
}

void zelQFiducialPropertiesDialog::label_size_cb(int _v)
{
    styleFiducial(panel, [&](zelFiducialWidget *f, zelOrientedPolygonalHandleRepresentation3D *handle) {
        // A fiducial awaiting its click: the prototype its seed is copied from.
        if (!handle)
            handle = f->prototype;
        handle->SetLabelTextScale(_v, _v, _v);
        // Must follow the scaling, as the frame is fitted to the label's new size.
        handle->UpdateLabelFrame();
    });
}

void zelQFiducialPropertiesDialog::select_all_cb() { panel.selectAll(true); }
void zelQFiducialPropertiesDialog::deselect_all_cb() { panel.selectAll(false); }
void zelQFiducialPropertiesDialog::invert_selection_cb() { panel.invertSelection(); }
void zelQFiducialPropertiesDialog::showAll(bool _b) { panel.showAll(_b); }
void zelQFiducialPropertiesDialog::hideUnselected() { panel.hideUnselected(); }
void zelQFiducialPropertiesDialog::toggleVisibility() { panel.toggleVisibility(); }
void zelQFiducialPropertiesDialog::delete_all_cb() { panel.deleteAll(); }
void zelQFiducialPropertiesDialog::delete_last_cb() { panel.deleteLast(); }
void zelQFiducialPropertiesDialog::delete_selected_cb() { panel.deleteSelected(); }
void zelQFiducialPropertiesDialog::ok_cb() { panel.restorePreviousTab(); }
// No undo: it leaves the dock exactly as OK does and keeps the changes already applied.
void zelQFiducialPropertiesDialog::cancel_cb() { panel.restorePreviousTab(); }

// The previous tab is restored here as well, so closing by the window's own button does not skip
// that step.
void zelQFiducialPropertiesDialog::closeEvent(QCloseEvent *event)
{
    panel.restorePreviousTab();
    event->accept();
}

} // namespace TVX
