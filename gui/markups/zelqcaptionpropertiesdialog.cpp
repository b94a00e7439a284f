/*
 * Dock for indicators, which are captions with a leader line and an anchor point. It lays out its
 * own form in buildCaptionForm, because its groups differ from the form that the other docks get
 * from traits, and captionKind supplies the manager, the messages and the creation step to the
 * shared panel. Control signals lead to slots that either forward to the panel or go through
 * styleCaption to the VTK caption actor of a selected indicator. The actor carries line and text,
 * while border and anchor are reached through the widget's representation.
 */
#include "gui/markups/zelqcaptionpropertiesdialog.h"

#include "gui/zelqlayoutmanager.h"
#include "markups/zelcaptionwidgetmanager.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QSpacerItem>

#include <vtkCaptionActor2D.h>
#include <vtkPointHandleRepresentation3D.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

namespace TVX {

namespace {

// Shared by captionKind and drag_checkbox_cb, so that both report the same words.
const char *const kDragOn = "Use left mouse button to place Indicators.";
const char *const kDragOff = "Indicators have been locked/fixed successfully.";

// The constructor of the texts takes the singular and plural names; the assignments that follow
// replace single messages with wording of this dock's own.
MarkupPanelKind captionKind()
{
    MarkupPanelTexts texts("Indicator", "Indicators");
    texts.none = "Couldn't find any indicator!";
    texts.noneSelected = "Couldn't find any selected indicator!";
    texts.boxVisibleOn = "Indicator's point visibility is turned on!";
    texts.boxVisibleOff = "Indicator's point visibility is turned off!";
    texts.dragOn = kDragOn;
    texts.dragOff = kDragOff;
    texts.selectedAll = "All Indicators have been selected!";
    texts.unselectedAll = "All Indicators have been unselected!";
    texts.relabelTitle = "Enter New Text...";
    texts.createTimeout = 360000;
    // The null entry stands where other docks give a label visibility function. This form has no
    // box for it and the class has no such slot. The cast in the lambda relies on CaptionManager
    // naming a zelCaptionWidgetManager.
    return {zelCaptionWidget::TypeFlag,
            zelQLayoutManager::CaptionManager,
            texts,
            [](zelMarkupManagerBase *m) { static_cast<zelCaptionWidgetManager *>(m)->createByMouseClicks(); },
            nullptr,
            &zelCaptionWidgetManager::setGroupLabel};
}

// Fills only the members that this dock has controls for. The point colour, the point size pair
// and the label visibility box are not set here, so code working on this form must not count on
// them.
MarkupForm buildCaptionForm(QWidget *panel)
{
    const MarkupFormBuilder b{"QCaptionPropertiesDialog"};
    MarkupForm f;
    QGridLayout *grid = b.frame(panel, "gridLayout_8", "gridLayout_7", 291, 587, 289);
    f.contents = grid;

    // The last argument is the row in the outer grid: groups take 0, 1 and 2, and the spacer
    // follows in 3.
    QGridLayout *create = b.group(grid, "groupBox", "Create", 0);
    create->setObjectName("gridLayout_4");
    b.caption(create, "label_8", "By Mouse Click      ", 0);
    f.startButton = b.button(create, "p_create_mouseclick_btn", "Start", 0, 1);

    const QColor light(240, 240, 240, 255);
    QGridLayout *line = b.group(grid, "groupBox_2", "Line", 1);
    line->setObjectName("gridLayout_6");
    b.caption(line, "label_11", "Visibility", 0);
    // Object names in this group say "point", yet the controls fill the line members of the form;
    // the slots go by the members.
    f.visibilityBox = b.checkBox(line, "p_point_visibility_checkbox", 0);
    b.caption(line, "label_12", "Dragable", 1);
    f.dragBox = b.checkBox(line, "p_point_dragable_checkbox", 1);
    b.caption(line, "label_3", "Color                  ", 2);
    f.lineColor = b.colorButton(line, "p_point_color_btn", light, 2);
    b.caption(line, "label_2", "Opacity", 3);
    // Slider and spin box come back through the last two arguments. The number before them is the
    // row and must match that of the caption beside them.
    b.slider(line, "p_point_opa_slider", "p_point_opa_spiner", 0, 100, 100, 3, f.opacitySlider, f.opacitySpin);
    b.caption(line, "label", "Size", 4);
    b.slider(line, "p_point_size_slider", "p_point_size_spiner", 0, 6, 1, 4, f.lineSizeSlider, f.lineSizeSpin);

    QGridLayout *caption = b.group(grid, "groupBox_3", "Caption", 2);
    caption->setObjectName("gridLayout_5");
    b.caption(caption, "label_7", "Update Text", 0);
    f.labelUpdateButton = b.button(caption, "p_labtext_update_btn", "...", 0, 2);
    b.caption(caption, "label_6", "Color", 1);
    f.labelColor = b.colorButton(caption, "p_labtext_color_btn", light, 1);
    b.caption(caption, "label_4", "Size        ", 2);
    b.slider(caption, "p_labtext_size_slider", "p_labtext_size_spiner", 0, 100, 50, 2, f.labelSizeSlider,
             f.labelSizeSpin);

    // Takes up the spare height below the last group, so the groups stay together at the top.
    grid->addItem(new QSpacerItem(20, 73, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
    return f;
}

// The styling step on one widget of a selected indicator.
void styleCaption(zelQMarkupPanel &panel, const std::function<void(zelCaptionWidget *, vtkCaptionActor2D *)> &f)
{
    // Widgets of another class are passed over. The function gets both widget and actor, since
    // some parts belong to one and some to the other.
    panel.style([&](vtkAbstractWidget *w) {
        if (auto *c = zelCaptionWidget::SafeDownCast(w))
            f(c, c->captionActor());
    });
}

} // namespace

// The header declares form before panel, so the controls exist by the time the panel is
// constructed.
zelQCaptionPropertiesDialog::zelQCaptionPropertiesDialog(QMainWindow *mainWindow)
    : QWidget(nullptr), form(buildCaptionForm(this)), panel(this, mainWindow, captionKind())
{
    setWindowTitle(tr("Caption"));

    using D = zelQCaptionPropertiesDialog;
    connect(form.startButton, &QPushButton::clicked, this, &D::create_by_mouse_click_cb);
    connect(form.visibilityBox, &QCheckBox::toggled, this, &D::point_visibility_checkbox_cb);
    connect(form.dragBox, &QCheckBox::toggled, this, &D::drag_checkbox_cb);
    // Styling slots are tied to the sliders and not to the spin boxes, so one change of a pair
    // does not style twice.
    connect(form.lineSizeSlider, &QSlider::valueChanged, this, &D::line_size_cb);
    connect(form.lineColor, &zelQColorButton::changed, this, &D::setLineColor);
    connect(form.opacitySlider, &QSlider::valueChanged, this, &D::opacity_cb);
    connect(form.labelUpdateButton, &QPushButton::clicked, this, &D::update_label_cb);
    connect(form.labelColor, &zelQColorButton::changed, this, &D::label_color_cb);
    connect(form.labelSizeSlider, &QSlider::valueChanged, this, &D::label_size_cb);
    adjustSize();
}

zelQCaptionPropertiesDialog::~zelQCaptionPropertiesDialog() = default;

void zelQCaptionPropertiesDialog::create_by_mouse_click_cb() { panel.createByMouseClicks(form); }

void zelQCaptionPropertiesDialog::point_visibility_checkbox_cb(bool _b) { panel.visibility(form.visibilityBox, _b); }

// The box state is captured by value and handed to the manager as the step that checkBox is to
// run.
void zelQCaptionPropertiesDialog::drag_checkbox_cb(bool _b)
{
    // The anchor handles' dragability goes with the widgets' events.
    panel.checkBox(
        form.dragBox, _b,
        [_b](zelMarkupManagerBase *m) { static_cast<zelCaptionWidgetManager *>(m)->setSelectedDragEnabled(_b); },
        kDragOn, kDragOff, 60000);
}

void zelQCaptionPropertiesDialog::line_size_cb(int _v)
{
    styleCaption(panel, [&](zelCaptionWidget *, vtkCaptionActor2D *a) { a->GetProperty()->SetLineWidth(float(_v)); });
}

void zelQCaptionPropertiesDialog::setLineColor()
{
    // Filled by colorOf only when it returns true; otherwise nothing is styled.
    double c[3];
    if (zelQMarkupPanel::colorOf(form.lineColor, c))
        styleCaption(panel, [&](zelCaptionWidget *, vtkCaptionActor2D *a) { a->GetProperty()->SetColor(c); });
}

void zelQCaptionPropertiesDialog::opacity_cb(int _v)
{
    // 35 on the slider becomes 0.35.
    const double o = _v / 100.0;
    styleCaption(panel, [&](zelCaptionWidget *w, vtkCaptionActor2D *a) {
        a->GetProperty()->SetOpacity(o);
        a->GetTextActor()->GetTextProperty()->SetOpacity(o);
        // The text actor renders with this scaled property, which is separate from the one set
        // above; setting both keeps them in step.
        a->GetTextActor()->GetScaledTextProperty()->SetOpacity(o);
        // The border is drawn by the representation, so the actor's properties do not cover it.
        w->captionRepresentation->GetBorderProperty()->SetOpacity(o);
        vtkPointHandleRepresentation3D *anchor = w->captionRepresentation->GetAnchorRepresentation();
        anchor->GetProperty()->SetOpacity(o);
        // The anchor switches to this property while it is highlighted. Without it the opacity
        // would jump whenever the handle is picked.
        anchor->GetSelectedProperty()->SetOpacity(o);
    });
}

void zelQCaptionPropertiesDialog::update_label_cb() { panel.updateLabel(); }

void zelQCaptionPropertiesDialog::label_color_cb()
{
    double c[3];
    if (zelQMarkupPanel::colorOf(form.labelColor, c))
        styleCaption(panel, [&](zelCaptionWidget *, vtkCaptionActor2D *a) {
            // Text only; the line has its own colour in setLineColor. Both text properties are set
            // for the same reason as in opacity_cb.
            a->GetTextActor()->GetTextProperty()->SetColor(c);
            a->GetTextActor()->GetScaledTextProperty()->SetColor(c);
        });
}

void zelQCaptionPropertiesDialog::label_size_cb(int _v)
{
    // VTK keeps the factor within 0.1..10.
    styleCaption(panel, [&](zelCaptionWidget *w, vtkCaptionActor2D *) {
        // 50 gives 0.5. The slider's 0 to 100 maps to 0..1, so with VTK's lower limit every
        // position up to 10 ends at 0.1.
        w->captionRepresentation->SetFontFactor(_v / 100.0);
    });
}

void zelQCaptionPropertiesDialog::select_all_cb() { panel.selectAll(true); }
void zelQCaptionPropertiesDialog::deselect_all_cb() { panel.selectAll(false); }
void zelQCaptionPropertiesDialog::invert_selection_cb() { panel.invertSelection(); }
void zelQCaptionPropertiesDialog::showAll(bool _b) { panel.showAll(_b); }
void zelQCaptionPropertiesDialog::hideUnselected() { panel.hideUnselected(); }
void zelQCaptionPropertiesDialog::toggleVisibility() { panel.toggleVisibility(); }
void zelQCaptionPropertiesDialog::delete_all_cb() { panel.deleteAll(); }
void zelQCaptionPropertiesDialog::delete_last_cb() { panel.deleteLast(); }
void zelQCaptionPropertiesDialog::delete_selected_cb() { panel.deleteSelected(); }
void zelQCaptionPropertiesDialog::ok_cb() { panel.restorePreviousTab(); }
// Leaves the dock just as OK does; changes already made to the indicators stay.
void zelQCaptionPropertiesDialog::cancel_cb() { panel.restorePreviousTab(); }

// Goes back to the previous tab before the event is accepted and the window closes.
void zelQCaptionPropertiesDialog::closeEvent(QCloseEvent *event)
{
    panel.restorePreviousTab();
    event->accept();
}

} // namespace TVX
