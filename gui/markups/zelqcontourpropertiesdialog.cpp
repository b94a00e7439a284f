/*
 * Dock for polylines drawn on the volume. The constructor takes the common form and adds rows of
 * its own for continuous drawing, closed loops and curve segments, then disables the controls that
 * polylines have no use for. Most slots forward to the shared panel or style through styleContour.
 * Those needing more than the panel offers fetch the manager with contours() and walk its groups
 * themselves; changing the segment count is the largest of these, as existing curves must be
 * interpolated anew.
 */
#include "gui/markups/zelqcontourpropertiesdialog.h"

#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "markups/zelcontourwidgetmanager.h"
#include "views/zelvolumewindow.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

#include <vtkBezierContourLineInterpolator.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

namespace TVX {

namespace {

// The leading members are set by position, the rest by name. Members mentioned in neither way keep
// the defaults that the other docks use.
MarkupFormTraits contourForm()
{
    MarkupFormTraits form = {"QContourPropertiesDialog", "gridLayout_14", "gridLayout_13", 264, 261,
                             "By Mouse Clicks", "Polyline", "Update Label Text"};
    form.height = 603;
    form.pointsBoxTitle = "Node";
    form.pointColorCaption = "Color";
    form.pointSizeCaption = "Size";
    form.spacer = false;
    return form;
}

// Only the creation message is replaced, because a polyline needs two mouse buttons: the left one
// places and the right one stops.
MarkupPanelKind contourKind()
{
    MarkupPanelTexts texts("Polyline", "Polylines");
    texts.create = "Use Left Mouse Button to Create-and-Place Polyline. Use Right Button to stop placement.";
    // The label function is empty but not null, so calling it is harmless. The cast for creation
    // depends on ContourManager naming a zelContourWidgetManager.
    return {zelContourWidget::TypeFlag,
            zelQLayoutManager::ContourManager,
            texts,
            [](zelMarkupManagerBase *m) { static_cast<zelContourWidgetManager *>(m)->createByMouseClicks(); },
            [](zelMarkupManagerBase *, bool) {}, // polylines show no label
            &zelContourWidgetManager::setGroupLabel};
}

// The styling step on one widget of a selected polyline.
void styleContour(zelQMarkupPanel &panel, const std::function<void(zelOrientedGlyphContourRepresentation *)> &f)
{
    // The representation is taken from the widget's typed member, so no second downcast is needed
    // here.
    panel.style([&](vtkAbstractWidget *w) {
        if (auto *contour = zelContourWidget::SafeDownCast(w))
            f(contour->contourRepresentation);
    });
}

// Finds the grid of the group box that holds a control, so that rows can be added to a finished
// form. The control must already have a parent with a layout; the result is null when that layout
// is not a grid.
QGridLayout *gridOf(QWidget *control) { return qobject_cast<QGridLayout *>(control->parentWidget()->layout()); }

} // namespace

// The form is declared before the panel and so is built first. The body then extends it, sets the
// starting values and connects the slots last, which keeps the slots from running during setup.
zelQContourPropertiesDialog::zelQContourPropertiesDialog(QMainWindow *mainWindow)
    : QWidget(nullptr), form(buildMarkupForm(this, contourForm())), panel(this, mainWindow, contourKind())
{
    setWindowTitle(tr("Polyline"));
    const MarkupFormBuilder b{"QContourPropertiesDialog"};

    // The Start button stands in row 0, so the two new boxes go into rows 1 and 2.
    QGridLayout *create = gridOf(form.startButton);
    b.caption(create, "label_14", "Continuous Draw", 1);
    continuousBox = b.checkBox(create, "p_line_continuous_checkbox", 1, 2, false);
    b.caption(create, "label_15", "Closed Loop", 2);
    closedLoopBox = b.checkBox(create, "p_line_closedloop_checkbox", 2, 2, false);

    QGridLayout *markup = gridOf(form.lineColor);
    b.caption(markup, "label_8", "Curve Segments", 5);
    b.slider(markup, "p_line_segments_slider", "p_line_segments_spiner", 1, 100, 100, 5, segmentsSlider,
             segmentsSpin);
    // Without tracking a drag sends its value only on release. Each value makes the selected
    // polylines interpolate again, which would be heavy work for every step of a drag.
    segmentsSlider->setTracking(false);

    // Node size and the label group are never enabled: polylines have neither.
    {
        // The pair starts unequal (slider 1, spin box 3) until one of them changes.
        const QSignalBlocker blocker(form.pointSizeSpin);
        // The blocker keeps this change from being signalled, so the slider is not pulled along to
        // 3.
        form.pointSizeSpin->setValue(3);
    }
    form.pointSizeSlider->setEnabled(false);
    form.pointSizeSpin->setEnabled(false);
    // Label and group are found by object name, so these names must stay equal to those that the
    // form is built with.
    findChild<QLabel *>("label_17")->setEnabled(false);
    findChild<QGroupBox *>("groupBox_3")->setEnabled(false);

    using D = zelQContourPropertiesDialog;
    connect(form.startButton, &QPushButton::clicked, this, &D::create_by_mouse_clicks_cb);
    connect(continuousBox, &QCheckBox::toggled, this, &D::continuous_draw_checkbox_cb);
    connect(closedLoopBox, &QCheckBox::toggled, this, &D::closed_loop_checkbox_cb);
    connect(segmentsSlider, &QSlider::valueChanged, this, &D::max_curver_segments_cb);
    connectMarkupForm(this, form, &D::visibility_checkbox_cb);
    adjustSize();
}

zelQContourPropertiesDialog::~zelQContourPropertiesDialog() = default;

// The cast is unchecked and rests on the manager named in contourKind. The result can be null,
// which callers test.
zelContourWidgetManager *zelQContourPropertiesDialog::contours() const
{
    return static_cast<zelContourWidgetManager *>(panel.manager());
}

// Other docks go straight to the panel; here a volume must be loaded first. No main window ends it
// silently, while a missing layout manager, missing view or empty volume list gives the message.
void zelQContourPropertiesDialog::create_by_mouse_clicks_cb()
{
    zelMainWindow *w = panel.window();
    if (!w)
        return;
    zelVolumeWindow *view = w->layoutManager ? w->layoutManager->volumeWindow : nullptr;
    if (!view || view->volumeList.empty()) {
        panel.report("Couldn't find dicom or volume data!");
        return;
    }
    panel.createByMouseClicks(form);
}

void zelQContourPropertiesDialog::visibility_checkbox_cb(bool _b) { panel.visibility(form.visibilityBox, _b); }
void zelQContourPropertiesDialog::drag_checkbox_cb(bool _b) { panel.drag(form.dragBox, _b); }

// Common path of the two drawing switches; apply is the manager's setter for the one concerned.
// Without a window or manager it returns before touching the box.
void zelQContourPropertiesDialog::switchSelected(QCheckBox *box, bool on,
                                                 void (zelContourWidgetManager::*apply)(bool), const char *onText,
                                                 const char *offText)
{
    zelContourWidgetManager *m = contours();
    if (!panel.window() || !m)
        return;
    // Brings the box in line when the slot is called from code. If that changes the box, toggled
    // runs the slot once more with the same value; the box then agrees already, so no further
    // signal follows.
    box->setChecked(on);
    (m->*apply)(on);
    panel.report(on ? onText : offText);
    panel.render();
}

void zelQContourPropertiesDialog::continuous_draw_checkbox_cb(bool _b)
{
    switchSelected(continuousBox, _b, &zelContourWidgetManager::setSelectedContinuousDraw,
                   "Polylines will be created by continuously drawing with the mouse cursor!",
                   "Polylines won't be created by continuously drawing with the mouse cursor!");
}

void zelQContourPropertiesDialog::closed_loop_checkbox_cb(bool _b)
{
    switchSelected(closedLoopBox, _b, &zelContourWidgetManager::setSelectedClosedLoop,
                   "Newly created polylines will form a closed loop!",
                   "Newly created polylines won't form a closed loop!");
}

void zelQContourPropertiesDialog::line_color_cb()
{
    double c[3];
    // The line between the nodes has its own property, apart from that of the nodes.
    if (zelQMarkupPanel::colorOf(form.lineColor, c))
        styleContour(panel, [&](zelOrientedGlyphContourRepresentation *rep) { rep->GetLinesProperty()->SetColor(c); });
}

void zelQContourPropertiesDialog::point_color_cb()
{
    double c[3];
    // The highlighted active node keeps its colour.
    if (zelQMarkupPanel::colorOf(form.pointColor, c))
        styleContour(panel, [&](zelOrientedGlyphContourRepresentation *rep) { rep->GetProperty()->SetColor(c); });
}

void zelQContourPropertiesDialog::opacity_cb(int _v)
{
    const double o = _v / 100.0;
    styleContour(panel, [&](zelOrientedGlyphContourRepresentation *rep) {
        rep->GetProperty()->SetOpacity(o);
        rep->GetLinesProperty()->SetOpacity(o);
        // Colour leaves the active node alone, but opacity includes it, so the highlighted node
        // fades with the rest.
        rep->GetActiveProperty()->SetOpacity(o);
    });
}

void zelQContourPropertiesDialog::line_size_cb(int _v)
{
    styleContour(panel, [&](zelOrientedGlyphContourRepresentation *rep) {
        rep->GetLinesProperty()->SetLineWidth(float(_v));
    });
}

// The form's node size controls are disabled, so a user cannot reach this slot from the dock.
void zelQContourPropertiesDialog::point_size_cb(int _v)
{
    styleContour(panel, [&](zelOrientedGlyphContourRepresentation *rep) {
        rep->SetHandleSize(double(_v));
        rep->Modified();
    });
}

// Works in two passes over the selected groups: first the new limit goes into the interpolators,
// then the curves are rebuilt from their nodes. The order matters, since the rebuild uses the
// limit. One render at the end shows all of it.
void zelQContourPropertiesDialog::max_curver_segments_cb(int _v)
{
    zelContourWidgetManager *m = contours();
    if (!m || m->groups.empty())
        return;
    // A widget whose line interpolator is not a Bezier one has no such limit and is skipped.
    for (MarkupWidgetGroup *g : m->groups)
        if (zelMarkupManagerBase::isSelected(g))
            for (size_t i = 0; i < g->widgets.size(); ++i)
                if (zelContourWidget *w = m->widget(g, i))
                    if (auto *bezier = vtkBezierContourLineInterpolator::SafeDownCast(
                            w->contourRepresentation->GetLineInterpolator()))
                        bezier->SetMaximumCurveLineSegments(_v);
    // Interpolated again with the new count: every widget from its group's first one.
    for (MarkupWidgetGroup *g : m->groups) {
        zelContourWidget *first = m->widget(g, 0);
        if (!first || !zelMarkupManagerBase::isSelected(g))
            continue;
        // Nodes are collected in an object apart from the widgets, as the first widget is itself
        // initialised from them below.
        vtkNew<vtkPolyData> nodes;
        first->nodePolyData(nodes);
        // Fewer than two nodes make no line, so a polyline just begun is not rebuilt. Its
        // interpolator already has the new limit from the first pass.
        if (nodes->GetNumberOfPoints() < 2)
            continue;
        // If the first widget has 4 nodes, each widget of the group ends up with those 4. The
        // state argument 1 leaves the contour ready for editing and not waiting for further nodes.
        for (size_t i = 0; i < g->widgets.size(); ++i)
            if (zelContourWidget *w = m->widget(g, i))
                w->Initialize(nodes, 1);
    }
    panel.render();
}

void zelQContourPropertiesDialog::label_visibility_checkbox_cb(bool _b)
{
    // Polylines show no label: only the render and the tree.
    if (!panel.window())
        return;
    if (!panel.hasMarkups(contours())) {
        // Nothing to label, so the box goes back to unticked. Should that emit toggled, the second
        // run finds the box already clear and stops here too.
        form.labelVisibilityBox->setChecked(false);
        return;
    }
    Q_UNUSED(_b);
    panel.render();
    panel.tree();
}

void zelQContourPropertiesDialog::update_label_cb()
{
    // With polylines of which none is selected nothing happens.
    zelContourWidgetManager *m = contours();
    // Without a manager or groups the check is skipped and updateLabel deals with the empty case.
    if (m && !m->groups.empty()) {
        bool any = false;
        for (MarkupWidgetGroup *g : m->groups)
            any = any || zelMarkupManagerBase::isSelected(g);
        if (!any)
            return;
    }
    panel.updateLabel();
}

// Sets no colour on any polyline; a valid colour with at least one group present only leads to a
// new render.
void zelQContourPropertiesDialog::label_color_cb()
{
    zelContourWidgetManager *m = contours();
    if (form.labelColor->color().isValid() && m && !m->groups.empty())
        panel.render();
}

// The value is unused, for the same reason as the label colour.
void zelQContourPropertiesDialog::label_size_cb(int)
{
    zelContourWidgetManager *m = contours();
    if (m && !m->groups.empty())
        panel.render();
}

void zelQContourPropertiesDialog::select_all_cb() { panel.selectAll(true); }
void zelQContourPropertiesDialog::deselect_all_cb() { panel.selectAll(false); }
void zelQContourPropertiesDialog::invert_selection_cb() { panel.invertSelection(); }
void zelQContourPropertiesDialog::showAll(bool _b) { panel.showAll(_b); }
void zelQContourPropertiesDialog::hideUnselected() { panel.hideUnselected(); }
void zelQContourPropertiesDialog::toggleVisibility() { panel.toggleVisibility(); }
void zelQContourPropertiesDialog::delete_all_cb() { panel.deleteAll(); }
void zelQContourPropertiesDialog::delete_last_cb() { panel.deleteLast(); }
void zelQContourPropertiesDialog::delete_selected_cb() { panel.deleteSelected(); }
void zelQContourPropertiesDialog::ok_cb() { panel.restorePreviousTab(); }
// Does the same as OK, since edits were applied when they were made.
void zelQContourPropertiesDialog::cancel_cb() { panel.restorePreviousTab(); }

// Returns to the previous tab first, then lets the window close.
void zelQContourPropertiesDialog::closeEvent(QCloseEvent *event)
{
    panel.restorePreviousTab();
    event->accept();
}

} // namespace TVX
