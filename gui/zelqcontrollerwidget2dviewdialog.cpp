/*
 * Builds the tool panel of a slice view and turns its buttons and menu entries into calls on that
 * view. Plain buttons connect straight to slots, while flips and interpolation pass through an
 * action group and a signal mapper that turns the chosen action into an integer code. Slots such
 * as zoomIn check the view pointer, change the view, then schedule a render. Background, ruler,
 * axes cube, axis view and snapshot go to helpers that the 3D panel also uses, so a change to
 * those affects both panels.
 */
#include "gui/zelqcontrollerwidget2dviewdialog.h"

#include "gui/zelqactionsignalmapper.h"
#include "gui/zelqcontrollercommon.h"
#include "gui/zelqcontrollersnapshot.h"
#include "ui_zelqcontrollerwidget2dviewdialog.h"
#include "views/zelimagewindow.h"

#include <QActionGroup>
#include <QMenu>

namespace TVX {


zelQControllerWidget2DViewDialog::zelQControllerWidget2DViewDialog(QWidget *parent, zelImageWindow *view)
    : QWidget(parent), form(new Ui::QControllerWidget2DView), renderView(view)
{
    initControllerResources();
    // Creates the controls that form points to; the connections and menus below dereference them,
    // so none of that can move above this call.
    form->setupUi(this);
    setPanelPopupSize(this);

    connect(form->CenterButton, &QToolButton::clicked, this, &zelQControllerWidget2DViewDialog::resetFocalPoint);
    connect(form->ScreenshotButton, &QToolButton::clicked, this,
            &zelQControllerWidget2DViewDialog::createSceneSnaphot);
    connect(form->ZoomInButton, &QToolButton::clicked, this, &zelQControllerWidget2DViewDialog::zoomIn);
    connect(form->ZoomOutButton, &QToolButton::clicked, this, &zelQControllerWidget2DViewDialog::zoomOut);
    // Checkable buttons use toggled, which also fires when code changes their state with
    // setChecked; clicked would miss that.
    connect(form->RulerButton, &QToolButton::toggled, this, &zelQControllerWidget2DViewDialog::setRulerVisibility);
    connect(form->SceneAxisButton, &QToolButton::toggled, this, &zelQControllerWidget2DViewDialog::set3DAxis);
    connect(form->AxesWidget, &zelQAxesWidget::currentAxisChanged, this,
            &zelQControllerWidget2DViewDialog::lookFromAxis);

    // Flip options: one exclusive group, mapped to the flip codes.
    flipMapper = new zelQActionSignalMapper(this);
    auto *flipGroup = new QActionGroup(this);
    flipGroup->setExclusive(true);
    // The numbers are a contract with setFlipType: a code added here needs a case there, or
    // picking the entry only redraws.
    const std::pair<QAction *, int> flips[] = {
        {form->actionFlipHorizontal, 0}, {form->actionFlipVertical, 1}, {form->actionFlipBoth, 2}};
    // QToolButton::setMenu does not take ownership, so the panel is made the parent that deletes
    // the menu.
    flipMenu = new QMenu(tr("Flip Options"), this);
    for (const auto &[action, code] : flips) {
        flipMapper->setMapping(action, code);
        flipGroup->addAction(action);
        flipMenu->addAction(action);
    }
    // The group reports the chosen action, the mapper looks up its code and emits it: choosing
    // actionFlipBoth ends in setFlipType(2).
    connect(flipGroup, &QActionGroup::triggered, flipMapper, &zelQActionSignalMapper::map);
    connect(flipMapper, &QSignalMapper::mappedInt, this, &zelQControllerWidget2DViewDialog::setFlipType);
    form->FlipButton->setMenu(flipMenu);

    interpolationMapper = new zelQActionSignalMapper(this);
    auto *interpolationGroup = new QActionGroup(this);
    interpolationGroup->setExclusive(true);
    // Unlike the flip codes, these reach the view unchanged through setInterpolationMode, so they
    // must match the numbering the view expects.
    const std::pair<QAction *, int> modes[] = {{form->actionInterpolationNearest, 0},
                                               {form->actionInterpolationLinear, 1},
                                               {form->actionInterpolationCubic, 2}};
    interpolationMenu = new QMenu(tr("Interpolation"), this);
    for (const auto &[action, code] : modes) {
        interpolationMapper->setMapping(action, code);
        interpolationGroup->addAction(action);
        interpolationMenu->addAction(action);
    }
    connect(interpolationGroup, &QActionGroup::triggered, interpolationMapper, &zelQActionSignalMapper::map);
    connect(interpolationMapper, &QSignalMapper::mappedInt, this,
            &zelQControllerWidget2DViewDialog::setInterpolationMode);
    form->MoreOptions->setMenu(interpolationMenu);

    visibilityMenu = new QMenu(tr("Visibility"), this);
    visibilityMenu->addAction(form->actionSet3DOriginAxisVisible);
    // A user's choice emits triggered but setChecked does not, so the slot can set the check mark
    // without calling itself.
    connect(form->actionSet3DOriginAxisVisible, &QAction::triggered, this,
            &zelQControllerWidget2DViewDialog::set3DOriginAxisVisible);
    auto *backgroundGroup = new QActionGroup(this);
    backgroundGroup->setExclusive(true);
    QAction *backgrounds[] = {form->actionSetLightBlueBackground, form->actionSetBlackBackground,
                              form->actionSetWhiteBackground, form->actionSetBackgroundColor};
    for (QAction *action : backgrounds) {
        backgroundGroup->addAction(action);
        visibilityMenu->addAction(action);
    }
    connect(form->actionSetLightBlueBackground, &QAction::triggered, this,
            &zelQControllerWidget2DViewDialog::setLightBlueBackground);
    connect(form->actionSetBlackBackground, &QAction::triggered, this,
            &zelQControllerWidget2DViewDialog::setBlackBackground);
    connect(form->actionSetWhiteBackground, &QAction::triggered, this,
            &zelQControllerWidget2DViewDialog::setWhiteBackground);
    connect(form->actionSetBackgroundColor, &QAction::triggered, this,
            &zelQControllerWidget2DViewDialog::chooseBackgroundColor);
    form->VisibilityButton->setMenu(visibilityMenu);
}

zelQControllerWidget2DViewDialog::~zelQControllerWidget2DViewDialog()
{
    // Frees only the struct of pointers; the controls belong to their Qt parents, and the view is
    // not owned by the panel.
    delete form;
}

zelQControllerWidget2DViewDialog *zelQControllerWidget2DViewDialog::createForPopup(zelImageWindow *view,
                                                                                 const QString &title,
                                                                                 QWidget *popup)
{
    return createPanelForPopup<zelQControllerWidget2DViewDialog>(view, title, popup);
}

void zelQControllerWidget2DViewDialog::zoomIn()
{
    if (!renderView)
        return;
    renderView->zoomIn();
    renderView->scheduleRender();
}

void zelQControllerWidget2DViewDialog::zoomOut()
{
    if (!renderView)
        return;
    renderView->zoomOut();
    renderView->scheduleRender();
}

// Centring a slice means fitting the image to the view, where the 3D panel's slot of this name
// resets the view's focal point.
void zelQControllerWidget2DViewDialog::resetFocalPoint()
{
    if (!renderView)
        return;
    renderView->fitImageToView();
    renderView->scheduleRender();
}

// Applies the code chosen in the flip menu: 0 horizontal, 1 vertical, 2 both in turn. Another
// value flips nothing but still schedules a render.
void zelQControllerWidget2DViewDialog::setFlipType(int flip)
{
    if (!renderView)
        return;
    switch (flip) {
    case 0:
        renderView->flipHorizontal();
        break;
    case 1:
        renderView->flipVertical();
        break;
    case 2:
        renderView->flipHorizontal();
        renderView->flipVertical();
        break;
    default:
        break;
    }
    renderView->scheduleRender();
}

void zelQControllerWidget2DViewDialog::setInterpolationMode(int mode)
{
    if (!renderView)
        return;
    renderView->setInterpolationMode(mode);
    renderView->scheduleRender();
}

// Setting the check mark keeps the menu in step when code calls this slot directly. With a null
// view the mark stays as it was, whereas the 3D panel updates it before its null check.
void zelQControllerWidget2DViewDialog::set3DOriginAxisVisible(bool visible)
{
    if (!renderView)
        return;
    form->actionSet3DOriginAxisVisible->setChecked(visible);
    renderView->setOriginAxesVisible(visible);
    renderView->scheduleRender();
}

void zelQControllerWidget2DViewDialog::setLightBlueBackground()
{
    setBackgroundColor(kPanelLightBlue);
}

void zelQControllerWidget2DViewDialog::setBlackBackground()
{
    setBackgroundColor(kPanelBlack);
}

void zelQControllerWidget2DViewDialog::setWhiteBackground()
{
    setBackgroundColor(kPanelWhite);
}

// The three preset slots end here. The helper receives the preset actions next to the colour, but
// not the custom colour action. Its result is ignored, since this panel has no colour signal to
// send.
void zelQControllerWidget2DViewDialog::setBackgroundColor(const double *c)
{
    applyPanelBackground(renderView, c, form->actionSetLightBlueBackground, form->actionSetBlackBackground,
                         form->actionSetWhiteBackground);
}

void zelQControllerWidget2DViewDialog::chooseBackgroundColor()
{
    runBackgroundColorDialog(renderView);
}

void zelQControllerWidget2DViewDialog::createSceneSnaphot()
{
    if (!renderView)
        return;
    createNamedSnapshot(this, renderView);
}

void zelQControllerWidget2DViewDialog::onSpinViewButtonToggled(bool enabled)
{
    if (!renderView)
        return;
    renderView->setSpinEnabled(enabled);
}

void zelQControllerWidget2DViewDialog::onRockViewButtonToggled(bool enabled)
{
    if (!renderView)
        return;
    renderView->setRockEnabled(enabled);
}

// The final false is where this panel differs from the 3D one, which passes true to the same
// helper.
void zelQControllerWidget2DViewDialog::lookFromAxis(zelQAxes::Axis _axis)
{
    lookFromAxisKeepingZoom(renderView, _axis, false);
}

void zelQControllerWidget2DViewDialog::setRulerVisibility(bool visible)
{
    setRulerVisible(renderView, visible);
}

void zelQControllerWidget2DViewDialog::set3DAxis(bool visible)
{
    setAxesCubeVisible(renderView, visible);
}

} // namespace TVX
