/*
 * Turns the controls of the ruler form into calls on the selected rulers. A control's signal
 * enters a slot, which either forwards to the shared panel or reads the new value and passes a
 * lambda to styleRuler, which runs it on ruler widgets and their distance representations. The
 * panel reaches ruler-specific manager calls through the callbacks that rulerKind packs.
 */
#include "gui/markups/zelqrulerpropertiesdialog.h"

#include "gui/zelqlayoutmanager.h"
#include "markups/zeldistancewidget3dmanager.h"

#include <QCloseEvent>

#include <vtkActor.h>
#include <vtkProperty.h>

namespace TVX {

namespace {

// Positional, so the order must follow MarkupFormTraits; the members after updateCaption keep
// their defaults, such as height 587. The create caption is not null, so the shared builder makes
// the create group and its start button.
const MarkupFormTraits kForm = {"QRulerPropertiesDialog", "gridLayout_10", "gridLayout_9", 263, 261,
                              "By Mouse Clicks       ", "Ruler", "Update Text"};

MarkupPanelKind rulerKind()
{
    // The static_casts below are unchecked: they hold only while the manager index names a
    // zelDistanceWidget3DManager. setGroupLabel goes in without a lambda because it needs just the
    // group and the text, no manager.
    return {zelDistanceWidget3D::TypeFlag,
            zelQLayoutManager::DistanceManager,
            MarkupPanelTexts("Ruler", "Rulers"),
            [](zelMarkupManagerBase *m) { static_cast<zelDistanceWidget3DManager *>(m)->createByMouseClicks(); },
            [](zelMarkupManagerBase *m, bool on) {
                static_cast<zelDistanceWidget3DManager *>(m)->setSelectedLabelVisible(on);
            },
            &zelDistanceWidget3DManager::setGroupLabel};
}

// The styling step on one widget of a selected ruler.
void styleRuler(zelQMarkupPanel &panel,
                const std::function<void(zelDistanceWidget3D *, vtkDistanceRepresentation3D *)> &f)
{
    // SafeDownCast gives null for another type, so widgets that are no ruler, or have no 3D
    // distance representation, are skipped. The lambdas here and in the slots capture locals by
    // reference and must not be kept after the call.
    panel.style([&](vtkAbstractWidget *w) {
        if (auto *ruler = zelDistanceWidget3D::SafeDownCast(w))
            if (auto *rep = vtkDistanceRepresentation3D::SafeDownCast(ruler->GetRepresentation()))
                f(ruler, rep);
    });
}

} // namespace

zelQRulerPropertiesDialog::zelQRulerPropertiesDialog(QMainWindow *mainWindow)
    : QWidget(nullptr), form(buildMarkupForm(this, kForm)), panel(this, mainWindow, rulerKind())
{
    setWindowTitle(tr("Ruler"));
    // connectMarkupForm leaves the create group to each kind, so the start button is connected
    // here.
    connect(form.startButton, &QPushButton::clicked, this, &zelQRulerPropertiesDialog::create_by_mouse_clicks_cb);
    connectMarkupForm(this, form, &zelQRulerPropertiesDialog::ruler_visibility_checkbox_cb);
    adjustSize();
}

zelQRulerPropertiesDialog::~zelQRulerPropertiesDialog() = default;

void zelQRulerPropertiesDialog::create_by_mouse_clicks_cb() { panel.createByMouseClicks(form); }
// The box goes along with the value because the panel unticks it when there are no rulers. Its
// signals stay live then, so this slot is entered a second time with false; the same holds for the
// drag box.
void zelQRulerPropertiesDialog::ruler_visibility_checkbox_cb(bool _b) { panel.visibility(form.visibilityBox, _b); }
void zelQRulerPropertiesDialog::drag_checkbox_cb(bool _b) { panel.drag(form.dragBox, _b); }

void zelQRulerPropertiesDialog::line_color_cb()
{
    double c[3];
    // On false there is no usable colour in c, which starts uninitialised, so the slot has to
    // leave before a property reads it.
    if (!zelQMarkupPanel::colorOf(form.lineColor, c))
        return;
    styleRuler(panel, [&](zelDistanceWidget3D *, vtkDistanceRepresentation3D *rep) {
        rep->GetLineProperty()->SetColor(c);
        // The marks along the line have an actor of their own and would keep the old colour if
        // only the line property were set.
        rep->GetGlyphActor()->GetProperty()->SetColor(c);
    });
}

void zelQRulerPropertiesDialog::point_color_cb()
{
    double c[3];
    if (!zelQMarkupPanel::colorOf(form.pointColor, c))
        return;
    styleRuler(panel, [&](zelDistanceWidget3D *r, vtkDistanceRepresentation3D *) {
        // The end points take their look from the widget's own handle representation, not from the
        // distance representation.
        r->handleRepresentation->GetProperty()->SetColor(c);
    });
}

void zelQRulerPropertiesDialog::opacity_cb(int _v)
{
    // Percent to fraction: 35 gives 0.35. The divisor must stay a double, as an integer division
    // would give 0 for each value below 100.
    const double o = _v / 100.0;
    styleRuler(panel, [&](zelDistanceWidget3D *r, vtkDistanceRepresentation3D *rep) {
        r->handleRepresentation->GetProperty()->SetOpacity(o);
        rep->GetLineProperty()->SetOpacity(o);
        rep->GetGlyphActor()->GetProperty()->SetOpacity(o);
        rep->GetLabelProperty()->SetOpacity(o);
    });
}

void zelQRulerPropertiesDialog::line_size_cb(int _v)
{
    styleRuler(panel, [&](zelDistanceWidget3D *, vtkDistanceRepresentation3D *rep) {
        rep->GetLineProperty()->SetLineWidth(float(_v));
    });
}

void zelQRulerPropertiesDialog::point_size_cb(int _v)
{
    styleRuler(panel, [&](zelDistanceWidget3D *r, vtkDistanceRepresentation3D *) {
        r->handleGlyph->SetRadius(double(_v));
        // Regenerates the glyph at once with the new radius instead of waiting for the next
        // pipeline request.
        r->handleGlyph->Update();
    });
}

void zelQRulerPropertiesDialog::label_visibility_checkbox_cb(bool _b)
{
    panel.labelVisibility(form.labelVisibilityBox, _b);
}

void zelQRulerPropertiesDialog::update_label_cb() { panel.updateLabel(); }

void zelQRulerPropertiesDialog::label_color_cb()
{
    double c[3];
    if (!zelQMarkupPanel::colorOf(form.labelColor, c))
        return;
    styleRuler(panel, [&](zelDistanceWidget3D *, vtkDistanceRepresentation3D *rep) {
        rep->GetLabelProperty()->SetColor(c);
    });
}

void zelQRulerPropertiesDialog::label_size_cb(int _v)
{
    // One factor per axis; equal values keep the text's proportions, so 5 gives {5, 5, 5}.
    double scale[3] = {double(_v), double(_v), double(_v)};
    styleRuler(panel, [&](zelDistanceWidget3D *, vtkDistanceRepresentation3D *rep) { rep->SetLabelScale(scale); });
}

// The constructor ties no control of the form to the list commands from here on; they are entry
// points for callers outside the form.
void zelQRulerPropertiesDialog::select_all_cb() { panel.selectAll(true); }
void zelQRulerPropertiesDialog::deselect_all_cb() { panel.selectAll(false); }
void zelQRulerPropertiesDialog::invert_selection_cb() { panel.invertSelection(); }
void zelQRulerPropertiesDialog::showAll(bool _b) { panel.showAll(_b); }
void zelQRulerPropertiesDialog::hideUnselected() { panel.hideUnselected(); }
void zelQRulerPropertiesDialog::toggleVisibility() { panel.toggleVisibility(); }
void zelQRulerPropertiesDialog::delete_all_cb() { panel.deleteAll(); }
void zelQRulerPropertiesDialog::delete_last_cb() { panel.deleteLast(); }
void zelQRulerPropertiesDialog::delete_selected_cb() { panel.deleteSelected(); }

void zelQRulerPropertiesDialog::closeEvent(QCloseEvent *event)
{
    panel.restorePreviousTab();
    event->accept();
}

} // namespace TVX
