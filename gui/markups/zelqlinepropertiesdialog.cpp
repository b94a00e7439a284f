/*
 * Builds the Line dock and turns its controls into changes on line markups. The constructor lays
 * out the shared form, adds its own group for the two end points, and only then connects signals
 * to slots. Creation reads the six spin boxes and goes through the line manager, while the styling
 * slots reach the VTK representation of each selected line through styleLine. The remaining slots
 * hand over to zelQMarkupPanel, which finds the manager, redraws and reports. Changes take effect
 * at once, so nothing waits for OK.
 */
#include "gui/markups/zelqlinepropertiesdialog.h"

#include "gui/zelqlayoutmanager.h"
#include "markups/zellinewidgetmanager.h"

#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>

#include <vtkFollower.h>
#include <vtkPointHandleRepresentation3D.h>
#include <vtkProperty.h>

namespace TVX {

namespace {

// The null entry is the create caption: without it buildMarkupForm leaves out the shared Create
// group with its Start button, and row 0 of the contents grid stays free for the group the
// constructor adds.
MarkupFormTraits lineForm()
{
    MarkupFormTraits form = {"QLinePropertiesDialog", "gridLayout_14", "gridLayout_13", 347, 345, nullptr, "Line",
                             "Update Text"};
    // The P1 and P2 boxes are named groupBox_4 and groupBox_5, so the points box needs a name of
    // its own.
    form.pointsBoxName = "groupBox_6";
    form.height = 679;
    return form;
}

// The type flag and the manager index must both mean lines, because the callback casts the base
// pointer without a check. The null entry is the mouse creation callback:
// zelQMarkupPanel::createByMouseClicks calls it untested, so this dock must not use that method.
MarkupPanelKind lineKind()
{
    return {zelLineWidget::TypeFlag,
            zelQLayoutManager::LineManager,
            MarkupPanelTexts("Line", "Lines"),
            nullptr,
            [](zelMarkupManagerBase *m, bool on) { static_cast<zelLineWidgetManager *>(m)->setSelectedLabelVisible(on); },
            &zelLineWidgetManager::setGroupLabel};
}

// The styling step on one widget of a selected line.
void styleLine(zelQMarkupPanel &panel, const std::function<void(vtkLineRepresentation *)> &f)
{
    // Both casts give null for another type, so a widget that is no line, or has another
    // representation, is passed over.
    panel.style([&](vtkAbstractWidget *w) {
        if (auto *line = zelLineWidget::SafeDownCast(w))
            if (auto *rep = vtkLineRepresentation::SafeDownCast(line->GetRepresentation()))
                f(rep);
    });
}

} // namespace

zelQLinePropertiesDialog::zelQLinePropertiesDialog(QMainWindow *mainWindow)
    : QWidget(nullptr), form(buildMarkupForm(this, lineForm())), panel(this, mainWindow, lineKind())
{
    setWindowTitle(tr("Line"));

    // The create group: P1 and P2 typed in, then "Apply".
    const MarkupFormBuilder b{"QLinePropertiesDialog"};
    QGridLayout *create = b.group(form.contents, "groupBox", "Create", 0);
    create->setObjectName("gridLayout_12");
    // The member into points at p1 or p2, so one loop can build both boxes and still store each
    // spin box in its field.
    struct Point
    {
        const char *box, *outer, *inner, *title;
        const char *captions[3], *spins[3];
        double values[3];
        QDoubleSpinBox **into;
    };
    // Left as it is, the form describes a line from (0, 0, 0) to (0, 5, 0), five units along Y, so
    // Apply has two distinct points from the start.
    const Point points[2] = {
        {"groupBox_4", "gridLayout_10", "gridLayout_4", "P1", {"label_5", "label_8", "label_9"},
         {"p_x1_spinbox", "p_y1_spinbox", "p_z1_spinbox"}, {0, 0, 0}, p1},
        {"groupBox_5", "gridLayout_9", "gridLayout", "P2", {"label_10", "label_14", "label_15"},
         {"p_x2_spinbox", "p_y2_spinbox", "p_z2_spinbox"}, {0, 5, 0}, p2}};
    const char *axes[3] = {"X", "Y", "Z"};
    for (int column = 0; column < 2; ++column) {
        const Point &p = points[column];
        auto *box = new QGroupBox(b.tr(p.title));
        box->setObjectName(p.box);
        create->addWidget(box, 0, column);
        auto *grid = new QGridLayout(box);
        grid->setObjectName(p.inner);
        for (int i = 0; i < 3; ++i) {
            b.caption(grid, p.captions[i], axes[i], i);
            auto *spin = new QDoubleSpinBox;
            spin->setObjectName(p.spins[i]);
            // QDoubleSpinBox rounds to the decimals in force and clamps to the range, so both are
            // set before the value.
            spin->setDecimals(3);
            spin->setRange(-9999999, 9999999);
            spin->setValue(p.values[i]);
            grid->addWidget(spin, i, 1);
            p.into[i] = spin;
        }
    }
    applyButton = b.button(create, "p_apply_btn", "Apply", 1, 1);

    connect(applyButton, &QPushButton::clicked, this, &zelQLinePropertiesDialog::create_by_inputs_cb);
    // Connected once the form holds its starting values, so filling it runs no slot.
    connectMarkupForm(this, form, &zelQLinePropertiesDialog::point_visibility_checkbox_cb);
    adjustSize();
}

zelQLinePropertiesDialog::~zelQLinePropertiesDialog() = default;

void zelQLinePropertiesDialog::create_by_inputs_cb()
{
    auto *lines = static_cast<zelLineWidgetManager *>(panel.manager());
    if (!lines)
        return;
    const double a[3] = {p1[0]->value(), p1[1]->value(), p1[2]->value()};
    const double b[3] = {p2[0]->value(), p2[1]->value(), p2[2]->value()};
    // Placements still under way end before the typed line is made, and they stay ended even if
    // createPlaced then fails.
    zelMarkupManagerBase::endPendingPlacements();
    if (!lines->createPlaced(a, b))
        return;
    lines->setSelectedDragEnabled(true);
    panel.render();
    // The boxes are ticked with their signals blocked; otherwise their slots would run on the
    // selection and put messages of their own in the status bar.
    zelQMarkupPanel::tick({form.visibilityBox, form.dragBox, form.labelVisibilityBox});
    panel.report("Line has been created successfully!");
    panel.tree();
}

void zelQLinePropertiesDialog::point_visibility_checkbox_cb(bool _b) { panel.visibility(form.visibilityBox, _b); }
void zelQLinePropertiesDialog::drag_checkbox_cb(bool _b) { panel.drag(form.dragBox, _b); }

void zelQLinePropertiesDialog::line_color_cb()
{
    double c[3];
    if (zelQMarkupPanel::colorOf(form.lineColor, c))
        styleLine(panel, [&](vtkLineRepresentation *rep) { rep->GetLineProperty()->SetColor(c); });
}

void zelQLinePropertiesDialog::point_color_cb()
{
    double c[3];
    if (zelQMarkupPanel::colorOf(form.pointColor, c))
        styleLine(panel, [&](vtkLineRepresentation *rep) {
            // Each end point has its own property, so both are set to keep the ends alike.
            rep->GetEndPointProperty()->SetColor(c);
            rep->GetEndPoint2Property()->SetColor(c);
        });
}

// Turns percent into VTK's 0 to 1, so 35 becomes 0.35. The ends, the line, its handle and the text
// have separate properties; one left out would keep its old opacity while the rest fades.
void zelQLinePropertiesDialog::opacity_cb(int _v)
{
    const double o = _v / 100.0;
    styleLine(panel, [&](vtkLineRepresentation *rep) {
        rep->GetEndPointProperty()->SetOpacity(o);
        rep->GetEndPoint2Property()->SetOpacity(o);
        rep->GetLineProperty()->SetOpacity(o);
        rep->GetLineHandleRepresentation()->GetProperty()->SetOpacity(o);
        rep->GetTextActor()->GetProperty()->SetOpacity(o);
    });
}

void zelQLinePropertiesDialog::line_size_cb(int _v)
{
    styleLine(panel, [&](vtkLineRepresentation *rep) { rep->GetLineProperty()->SetLineWidth(float(_v)); });
}

void zelQLinePropertiesDialog::point_size_cb(int _v)
{
    styleLine(panel, [&](vtkLineRepresentation *rep) { rep->SetHandleSize(double(_v)); });
}

void zelQLinePropertiesDialog::label_visibility_checkbox_cb(bool _b)
{
    panel.labelVisibility(form.labelVisibilityBox, _b);
}

void zelQLinePropertiesDialog::update_label_cb() { panel.updateLabel(); }

void zelQLinePropertiesDialog::label_color_cb()
{
    double c[3];
    if (zelQMarkupPanel::colorOf(form.labelColor, c))
        styleLine(panel, [&](vtkLineRepresentation *rep) { rep->GetDistanceAnnotationProperty()->SetColor(c); });
}

// The same factor on the three axes keeps the text's proportions: the form's starting value 3
// gives a scale of (3, 3, 3).
void zelQLinePropertiesDialog::label_size_cb(int _v)
{
    styleLine(panel, [&](vtkLineRepresentation *rep) { rep->SetDistanceAnnotationScale(_v, _v, _v); });
}

void zelQLinePropertiesDialog::select_all_cb() { panel.selectAll(true); }
void zelQLinePropertiesDialog::deselect_all_cb() { panel.selectAll(false); }
void zelQLinePropertiesDialog::invert_selection_cb() { panel.invertSelection(); }
void zelQLinePropertiesDialog::showAll(bool _b) { panel.showAll(_b); }
void zelQLinePropertiesDialog::hideUnselected() { panel.hideUnselected(); }
void zelQLinePropertiesDialog::toggleVisibility() { panel.toggleVisibility(); }
void zelQLinePropertiesDialog::delete_all_cb() { panel.deleteAll(); }
void zelQLinePropertiesDialog::delete_last_cb() { panel.deleteLast(); }
void zelQLinePropertiesDialog::delete_selected_cb() { panel.deleteSelected(); }
// OK and Cancel do the same: the controls have already acted, so Cancel takes nothing back.
void zelQLinePropertiesDialog::ok_cb() { panel.restorePreviousTab(); }
void zelQLinePropertiesDialog::cancel_cb() { panel.restorePreviousTab(); }

// Closing the dock also brings back the previous tab, as the two buttons do.
void zelQLinePropertiesDialog::closeEvent(QCloseEvent *event)
{
    panel.restorePreviousTab();
    event->accept();
}

} // namespace TVX
