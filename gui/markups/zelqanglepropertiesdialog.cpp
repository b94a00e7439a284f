/*
 * Dock for 3D angle measurements: starts them by mouse clicks and styles, relabels, selects, hides
 * and deletes them. The constructor builds the form from kForm and gives the panel the record from
 * angleKind(), which ties the shared steps to the angle manager. Selection, visibility and
 * deletion slots forward to the panel, while styling slots pass a small function to styleAngle,
 * which runs it on the VTK parts of an angle. Changes take effect as the controls move, with
 * nothing held back for OK.
 */
#include "gui/markups/zelqanglepropertiesdialog.h"

#include "gui/zelqlayoutmanager.h"
#include "markups/zelanglewidget3dmanager.h"

#include <QCloseEvent>

#include <vtkActor.h>
#include <vtkFollower.h>
#include <vtkProperty.h>

namespace TVX {

namespace {

// Positional initialisers: the order must follow the members of MarkupFormTraits, and members not
// listed keep their defaults.
const MarkupFormTraits kForm = {"QAnglePropertiesDialog", "gridLayout_8", "gridLayout", 272, 270,
                              "By Mouse Click          ", "Angle", "Update Label Text"};

// The lambdas downcast without a check, so the manager named here and the type in the casts must
// change together.
MarkupPanelKind angleKind()
{
    return {zelAngleWidget3D::TypeFlag,
            zelQLayoutManager::AngleManager,
            MarkupPanelTexts("Angle", "Angles"),
            [](zelMarkupManagerBase *m) { static_cast<zelAngleWidget3DManager *>(m)->createByMouseClicks(); },
            [](zelMarkupManagerBase *m, bool on) {
                static_cast<zelAngleWidget3DManager *>(m)->setSelectedLabelVisible(on);
            },
            &zelAngleWidget3DManager::setGroupLabel};
}

// The styling step on one widget of a selected angle.
void styleAngle(zelQMarkupPanel &panel, const std::function<void(zelAngleWidget3D *, vtkAngleRepresentation3D *)> &f)
{
    // Both casts give null for another class, so such a widget is skipped silently. The callers'
    // functions capture locals by reference and must not be kept after the slot returns.
    panel.style([&](vtkAbstractWidget *w) {
        if (auto *angle = zelAngleWidget3D::SafeDownCast(w))
            if (auto *rep = vtkAngleRepresentation3D::SafeDownCast(angle->GetRepresentation()))
                f(angle, rep);
    });
}

} // namespace

zelQAnglePropertiesDialog::zelQAnglePropertiesDialog(QMainWindow *mainWindow)
    : QWidget(nullptr), form(buildMarkupForm(this, kForm)), panel(this, mainWindow, angleKind())
{
    setWindowTitle(tr("Angle"));
    connect(form.startButton, &QPushButton::clicked, this, &zelQAnglePropertiesDialog::create_by_mouse_clicks_cb);
    // The visibility slot is passed in because its name differs from dock to dock.
    connectMarkupForm(this, form, &zelQAnglePropertiesDialog::angle_visibility_checkbox_cb);
    adjustSize();
}

zelQAnglePropertiesDialog::~zelQAnglePropertiesDialog() = default;

void zelQAnglePropertiesDialog::create_by_mouse_clicks_cb() { panel.createByMouseClicks(form); }

void zelQAnglePropertiesDialog::angle_visibility_checkbox_cb(bool _b) { panel.visibility(form.visibilityBox, _b); }
void zelQAnglePropertiesDialog::drag_checkbox_cb(bool _b) { panel.drag(form.dragBox, _b); }

void zelQAnglePropertiesDialog::line_color_cb()
{
    double c[3];
    // c holds no value until colorOf succeeds, so this exit has to come before any use of it.
    if (!zelQMarkupPanel::colorOf(form.lineColor, c))
        return;
    // Rays and arc are three actors with a property each, so the colour is set three times.
    styleAngle(panel, [&](zelAngleWidget3D *, vtkAngleRepresentation3D *rep) {
        rep->GetRay1()->GetProperty()->SetColor(c);
        rep->GetRay2()->GetProperty()->SetColor(c);
        rep->GetArc()->GetProperty()->SetColor(c);
    });
}

void zelQAnglePropertiesDialog::point_color_cb()
{
    double c[3];
    if (!zelQMarkupPanel::colorOf(form.pointColor, c))
        return;
    styleAngle(panel, [&](zelAngleWidget3D *a, vtkAngleRepresentation3D *) {
        // The points are drawn through the widget's own handle representation, not through the
        // angle representation.
        a->handleRepresentation->GetProperty()->SetColor(c);
    });
}

void zelQAnglePropertiesDialog::opacity_cb(int _v)
{
    // Percent to VTK's 0..1 range: 45 gives 0.45. The divisor must stay a double, as 45 / 100 in
    // integers is 0.
    const double o = _v / 100.0;
    styleAngle(panel, [&](zelAngleWidget3D *a, vtkAngleRepresentation3D *rep) {
        a->handleRepresentation->GetProperty()->SetOpacity(o);
        rep->GetRay1()->GetProperty()->SetOpacity(o);
        rep->GetRay2()->GetProperty()->SetOpacity(o);
        rep->GetArc()->GetProperty()->SetOpacity(o);
        rep->GetTextActor()->GetProperty()->SetOpacity(o);
    });
}

void zelQAnglePropertiesDialog::line_size_cb(int _v)
{
    // Only the two rays take the width; the arc is left as it is.
    styleAngle(panel, [&](zelAngleWidget3D *, vtkAngleRepresentation3D *rep) {
        rep->GetRay1()->GetProperty()->SetLineWidth(float(_v));
        rep->GetRay2()->GetProperty()->SetLineWidth(float(_v));
    });
}

void zelQAnglePropertiesDialog::point_size_cb(int _v)
{
    styleAngle(panel, [&](zelAngleWidget3D *a, vtkAngleRepresentation3D *) {
        a->handleGlyph->SetRadius(double(_v));
        // SetRadius only marks the source as changed; Update produces the new geometry now.
        a->handleGlyph->Update();
    });
}

void zelQAnglePropertiesDialog::label_visibility_checkbox_cb(bool _b)
{
    panel.labelVisibility(form.labelVisibilityBox, _b);
}

void zelQAnglePropertiesDialog::update_label_cb() { panel.updateLabel(); }

void zelQAnglePropertiesDialog::label_color_cb()
{
    double c[3];
    if (!zelQMarkupPanel::colorOf(form.labelColor, c))
        return;
    styleAngle(panel, [&](zelAngleWidget3D *, vtkAngleRepresentation3D *rep) {
        rep->GetTextActor()->GetProperty()->SetColor(c);
    });
}

void zelQAnglePropertiesDialog::label_size_cb(int _v)
{
    // One factor on all three axes keeps the letters in proportion: 4 gives {4, 4, 4}.
    double scale[3] = {double(_v), double(_v), double(_v)};
    styleAngle(panel, [&](zelAngleWidget3D *, vtkAngleRepresentation3D *rep) { rep->SetTextActorScale(scale); });
}

void zelQAnglePropertiesDialog::select_all_cb() { panel.selectAll(true); }
void zelQAnglePropertiesDialog::deselect_all_cb() { panel.selectAll(false); }
void zelQAnglePropertiesDialog::invert_selection_cb() { panel.invertSelection(); }
void zelQAnglePropertiesDialog::showAll(bool _b) { panel.showAll(_b); }
void zelQAnglePropertiesDialog::hideUnselected() { panel.hideUnselected(); }
void zelQAnglePropertiesDialog::toggleVisibility() { panel.toggleVisibility(); }
void zelQAnglePropertiesDialog::delete_all_cb() { panel.deleteAll(); }
void zelQAnglePropertiesDialog::delete_last_cb() { panel.deleteLast(); }
void zelQAnglePropertiesDialog::delete_selected_cb() { panel.deleteSelected(); }
void zelQAnglePropertiesDialog::ok_cb() { panel.restorePreviousTab(); }
// Same as OK: the styling is already applied, so cancelling takes nothing back.
void zelQAnglePropertiesDialog::cancel_cb() { panel.restorePreviousTab(); }

// Closing the window leaves by the same route as OK and Cancel.
void zelQAnglePropertiesDialog::closeEvent(QCloseEvent *event)
{
    panel.restorePreviousTab();
    event->accept();
}

} // namespace TVX
