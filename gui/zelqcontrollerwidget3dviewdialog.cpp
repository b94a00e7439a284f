/*
 * Builds the control panel of a 3D view and translates its buttons and menus into camera, stereo,
 * decoration, background and animation calls on that view. User input reaches the slots by
 * connections made once in the constructor. The slots are public and can be called from code too,
 * so several of them also write the state back to their button or menu entry. Background changes
 * add a step: after the view has its colour, rendererToColorChanged carries the view's second
 * background colour to whoever listens.
 */
#include "gui/zelqcontrollerwidget3dviewdialog.h"

#include "gui/zelqactionsignalmapper.h"
#include "gui/zelqbuttongroup.h"
#include "gui/zelqcontrollercommon.h"
#include "gui/zelqcontrollersnapshot.h"
#include "ui_zelqcontrollerwidget3dviewdialog.h"
#include "views/zelaxesactor.h"
#include "views/zelrenderingwindow.h"

#include <QActionGroup>
#include <QMenu>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkFollower.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

namespace TVX {

static const QColor kDefaultBackground(82, 87, 110, 255);

// The panel is built without a Qt parent, so no parent deletes it and its lifetime has to be
// managed explicitly. The view is stored but not owned; the destructor leaves it alone.
zelQControllerWidget3DViewDialog::zelQControllerWidget3DViewDialog(QWidget *, zelRenderingWindow *view)
    : QWidget(nullptr), form(new Ui::QControllerWidget3DView), renderView(view)
{
    initControllerResources();
    // setupUi names the panel only when it has no name yet.
    form->setupUi(this);
    setPanelPopupSize(this);

    connect(form->AxesWidget, &zelQAxesWidget::currentAxisChanged, this,
            &zelQControllerWidget3DViewDialog::lookFromAxis);
    connect(form->PitchButton, &QToolButton::clicked, this, &zelQControllerWidget3DViewDialog::pitchActiveView);
    connect(form->RollButton, &QToolButton::clicked, this, &zelQControllerWidget3DViewDialog::rollActiveView);
    connect(form->YawButton, &QToolButton::clicked, this, &zelQControllerWidget3DViewDialog::yawActiveView);
    connect(form->OrthoButton, &QToolButton::toggled, this,
            &zelQControllerWidget3DViewDialog::setOrthographicModeEnabled);
    connect(form->ZoomInButton, &QToolButton::clicked, this, &zelQControllerWidget3DViewDialog::zoomIn);
    connect(form->ZoomOutButton, &QToolButton::clicked, this, &zelQControllerWidget3DViewDialog::zoomOut);
    connect(form->CenterButton, &QToolButton::clicked, this, &zelQControllerWidget3DViewDialog::resetFocalPoint);

    // Stereo: menu indices 0..4; the menu lists CrystalEyes last.
    stereoMapper = new zelQActionSignalMapper(this);
    // The code names the mode and does not depend on the position in the menu: CrystalEyes is the
    // fifth entry but sends 3, Interlaced is the fourth and sends 4. The codes have to agree with
    // the cases in setStereoType.
    stereoMapper->setMapping(form->actionNoStereo, 0);
    stereoMapper->setMapping(form->actionSwitchToAnaglyphStereo, 2);
    stereoMapper->setMapping(form->actionSwitchToCrystalEyesStereo, 3);
    stereoMapper->setMapping(form->actionSwitchToInterlacedStereo, 4);
    stereoMapper->setMapping(form->actionSwitchToRedBlueStereo, 1);
    auto *stereoGroup = new QActionGroup(this);
    stereoGroup->setExclusive(true);
    // Insertion order here becomes the menu order, because the menu is filled from the group's
    // action list.
    for (QAction *action : {form->actionNoStereo, form->actionSwitchToRedBlueStereo,
                            form->actionSwitchToAnaglyphStereo, form->actionSwitchToInterlacedStereo,
                            form->actionSwitchToCrystalEyesStereo})
        stereoGroup->addAction(action);
    stereoMenu = new QMenu(tr("Stereo Modes"), this);
    stereoMenu->addActions(stereoGroup->actions());
    form->StereoButton->setMenu(stereoMenu);
    connect(stereoMapper, &QSignalMapper::mappedInt, this, &zelQControllerWidget3DViewDialog::setStereoType);
    connect(stereoGroup, &QActionGroup::triggered, stereoMapper, &zelQActionSignalMapper::map);

    visibilityMenu = new QMenu(tr("Visibility"), this);
    form->VisibilityButton->setMenu(visibilityMenu);
    form->actionSet3DOriginAxisVisible->setChecked(false);
    visibilityMenu->addAction(form->actionSet3DOriginAxisVisible);
    visibilityMenu->addSeparator();
    visibilityMenu->addAction(form->actionSet3DAxisVisible);
    visibilityMenu->addAction(form->actionSet3DAxisLabelVisible);
    visibilityMenu->addSeparator();
    visibilityMenu->addAction(form->actionSetDefaultBackgroundColor);
    visibilityMenu->addAction(form->actionSetLightBlueBackground);
    visibilityMenu->addAction(form->actionSetBlackBackground);
    visibilityMenu->addAction(form->actionSetWhiteBackground);
    visibilityMenu->addSeparator();
    visibilityMenu->addAction(form->actionSetBackgroundColor);
    // The next three slots call setChecked on their own action. Being tied to triggered, which
    // setChecked does not emit, they are not re-entered.
    connect(form->actionSet3DOriginAxisVisible, &QAction::triggered, this,
            &zelQControllerWidget3DViewDialog::set3DOriginAxisVisible);
    connect(form->actionSet3DAxisVisible, &QAction::triggered, this,
            &zelQControllerWidget3DViewDialog::set3DAxisVisible);
    connect(form->actionSet3DAxisLabelVisible, &QAction::triggered, this,
            &zelQControllerWidget3DViewDialog::set3DAxisLabelVisible);
    auto *backgroundGroup = new QActionGroup(this);
    backgroundGroup->setExclusive(true);
    for (QAction *action : {form->actionSetDefaultBackgroundColor, form->actionSetLightBlueBackground,
                            form->actionSetBlackBackground, form->actionSetWhiteBackground,
                            form->actionSetBackgroundColor})
        backgroundGroup->addAction(action);
    connect(form->actionSetDefaultBackgroundColor, &QAction::triggered, this,
            &zelQControllerWidget3DViewDialog::setDefaultBackground);
    connect(form->actionSetLightBlueBackground, &QAction::triggered, this,
            &zelQControllerWidget3DViewDialog::setLightBlueBackground);
    connect(form->actionSetWhiteBackground, &QAction::triggered, this,
            &zelQControllerWidget3DViewDialog::setWhiteBackground);
    connect(form->actionSetBlackBackground, &QAction::triggered, this,
            &zelQControllerWidget3DViewDialog::setBlackBackground);
    connect(form->actionSetBackgroundColor, &QAction::triggered, this,
            &zelQControllerWidget3DViewDialog::chooseBackgroundColor);

    connect(form->ScreenshotButton, &QToolButton::clicked, this,
            &zelQControllerWidget3DViewDialog::createSceneSnaphot);

    // Spin and rock exclude each other through this group. Their slots listen to toggled rather
    // than clicked, because a button released by the group gets no click of its own.
    animationButtonGroup = new zelQButtonGroup(this);
    animationButtonGroup->addButton(form->SpinButton);
    animationButtonGroup->addButton(form->RockButton);
    connect(form->SpinButton, &QToolButton::toggled, this,
            &zelQControllerWidget3DViewDialog::onSpinViewButtonToggled);
    connect(form->RockButton, &QToolButton::toggled, this,
            &zelQControllerWidget3DViewDialog::onRockViewButtonToggled);

    connect(form->RulerButton, &QToolButton::toggled, this, &zelQControllerWidget3DViewDialog::setRulerVisibility);
    connect(form->SceneAxisButton, &QToolButton::toggled, this, &zelQControllerWidget3DViewDialog::set3DAxis);

    // These two actions are made in code, with the panel as parent because addAction takes no
    // ownership. Both start unchecked, and nothing is sent to the view until one is toggled.
    depthPeelingAction = new QAction(tr("Use depth peeling"), this);
    depthPeelingAction->setCheckable(true);
    showFPSAction = new QAction(tr("Show FPS"), this);
    showFPSAction->setCheckable(true);
    connect(depthPeelingAction, &QAction::toggled, this, &zelQControllerWidget3DViewDialog::useDepthPeeling);
    connect(showFPSAction, &QAction::toggled, this, &zelQControllerWidget3DViewDialog::showFPS);
    form->MoreOptions->addAction(depthPeelingAction);
    form->MoreOptions->addAction(showFPSAction);
}

zelQControllerWidget3DViewDialog::~zelQControllerWidget3DViewDialog()
{
    delete form;
}

zelQControllerWidget3DViewDialog *zelQControllerWidget3DViewDialog::createForPopup(zelRenderingWindow *view,
                                                                                 const QString &title,
                                                                                 QWidget *popup)
{
    return createPanelForPopup<zelQControllerWidget3DViewDialog>(view, title, popup);
}

// Switches the projection while keeping the zoom. ResetCamera refits the camera to the scene and
// would lose it, so the parallel scale (zoom in parallel projection) and the view angle (zoom in
// perspective) are read first and written back after. Called from code with true while the button
// is up, setChecked runs the slot a second time inside the first; that inner call finds the button
// already down and goes no deeper, and the outer one then repeats the same steps with the same
// saved values.
void zelQControllerWidget3DViewDialog::setOrthographicModeEnabled(bool enabled)
{
    if (!renderView)
        return;
    vtkRenderer *ren = renderView->renderer();
    vtkCamera *camera = ren->GetActiveCamera();
    const double scale = camera->GetParallelScale();
    const double angle = camera->GetViewAngle();
    // Re-enters this slot only when the button's state changes.
    form->OrthoButton->setChecked(enabled);
    camera->SetParallelProjection(enabled);
    ren->ResetCamera();
    // Comes after ResetCamera, which moves the camera and so changes its distance to the scene.
    renderView->updateClippingRange(1000.0);
    camera->SetParallelScale(scale);
    camera->SetViewAngle(angle);
    renderView->scheduleRender();
}

void zelQControllerWidget3DViewDialog::pitchActiveView()
{
    if (!renderView)
        return;
    renderView->pitch();
    renderView->scheduleRender();
}

void zelQControllerWidget3DViewDialog::rollActiveView()
{
    if (!renderView)
        return;
    renderView->roll();
    renderView->scheduleRender();
}

void zelQControllerWidget3DViewDialog::yawActiveView()
{
    if (!renderView)
        return;
    renderView->yaw();
    renderView->scheduleRender();
}

void zelQControllerWidget3DViewDialog::zoomIn()
{
    if (!renderView)
        return;
    renderView->zoomIn();
    renderView->scheduleRender();
}

void zelQControllerWidget3DViewDialog::zoomOut()
{
    if (!renderView)
        return;
    renderView->zoomOut();
    renderView->scheduleRender();
}

// Outline and labels are hidden while the view finds its focal point, then put back as they were.
// With the outline shown and the labels off, boxVisible is true and labelsVisible false, so the
// outline returns and the labels stay hidden.
void zelQControllerWidget3DViewDialog::resetFocalPoint()
{
    if (!renderView)
        return;
    // The box and its labels surround everything; they must not pull the focal point.
    vtkRenderer *ren = renderView->renderer();
    zelBoundingBoxOutline &box = renderView->boundingBox;
    const bool boxVisible = box.outlineActor && box.outlineActor->GetVisibility();
    // The first label stands for the whole set; the empty check comes first so that element 0 is
    // not read from an empty list.
    const bool labelsVisible = !box.labels.labelActors.empty() && box.labels.labelActors[0]->GetVisibility();
    box.setVisible(ren, 0);
    box.setLabelsVisible(ren, 0);
    renderView->resetFocalPoint();
    box.setVisible(ren, boxVisible ? 1 : 0);
    box.setLabelsVisible(ren, labelsVisible ? 1 : 0);
    // Scheduled after the restore, so that the frame asked for here is drawn with the decorations
    // back.
    renderView->scheduleRender();
}

// Takes the codes of the constructor's stereo mapping. Codes 1 to 4 turn stereo on and pick the
// type; 0 only turns it off and leaves the last type set in the window. An unknown code leaves the
// stereo settings alone, but the update and render still run.
void zelQControllerWidget3DViewDialog::setStereoType(int newStereoType)
{
    if (!renderView)
        return;
    vtkRenderWindow *window = renderView->renderWindow();
    switch (newStereoType) {
    case 0:
        window->StereoRenderOff();
        break;
    case 1:
        window->StereoRenderOn();
        window->SetStereoType(VTK_STEREO_RED_BLUE);
        break;
    case 2:
        window->StereoRenderOn();
        window->SetStereoType(VTK_STEREO_ANAGLYPH);
        break;
    case 3:
        window->StereoRenderOn();
        window->SetStereoType(VTK_STEREO_CRYSTAL_EYES);
        break;
    case 4:
        window->StereoRenderOn();
        window->SetStereoType(VTK_STEREO_INTERLACED);
        break;
    default:
        break;
    }
    // Runs once the stereo switch and type are settled, because it lets the render window adapt to
    // the state it finds.
    window->StereoUpdate();
    renderView->scheduleRender();
}

// The check mark is set before the null check, so the menu follows the call even without a view.
void zelQControllerWidget3DViewDialog::set3DOriginAxisVisible(bool visible)
{
    form->actionSet3DOriginAxisVisible->setChecked(visible);
    if (!renderView)
        return;
    renderView->setOriginAxesVisible(visible);
    renderView->scheduleRender();
}

// Despite its name this shows or hides the outline of the bounding box. The origin axes belong to
// set3DOriginAxisVisible and the axes cube to set3DAxis.
void zelQControllerWidget3DViewDialog::set3DAxisVisible(bool visible)
{
    form->actionSet3DAxisVisible->setChecked(visible);
    if (!renderView)
        return;
    renderView->boundingBox.setVisible(renderView->renderer(), visible ? 1 : 0);
    renderView->scheduleRender();
}

// Covers the bounding box's labels; the outline has its own action and slot, and neither slot
// changes the other's check mark.
void zelQControllerWidget3DViewDialog::set3DAxisLabelVisible(bool visible)
{
    form->actionSet3DAxisLabelVisible->setChecked(visible);
    if (!renderView)
        return;
    renderView->boundingBox.setLabelsVisible(renderView->renderer(), visible ? 1 : 0);
    renderView->scheduleRender();
}

// Writes one colour to both background colours, so there is no gradient between them, and does not
// go through setBackgroundColor and its preset actions. The signal comes last because it reads the
// colour back from the view.
void zelQControllerWidget3DViewDialog::setDefaultBackground()
{
    if (!renderView)
        return;
    renderView->setBackgroundColor2(kDefaultBackground);
    renderView->setBackgroundColor(kDefaultBackground);
    renderView->scheduleRender();
    emit rendererToColorChanged(renderView->backgroundColor2());
}

void zelQControllerWidget3DViewDialog::setLightBlueBackground()
{
    setBackgroundColor(kPanelLightBlue);
}

void zelQControllerWidget3DViewDialog::setBlackBackground()
{
    setBackgroundColor(kPanelBlack);
}

void zelQControllerWidget3DViewDialog::setWhiteBackground()
{
    setBackgroundColor(kPanelWhite);
}

// Common end of the light blue, black and white presets. A false result from the helper ends the
// slot without a signal, so listeners are not told of a change.
void zelQControllerWidget3DViewDialog::setBackgroundColor(const double *c)
{
    if (!applyPanelBackground(renderView, c, form->actionSetLightBlueBackground, form->actionSetBlackBackground,
                              form->actionSetWhiteBackground))
        return;
    emit rendererToColorChanged(renderView->backgroundColor2());
}

void zelQControllerWidget3DViewDialog::chooseBackgroundColor()
{
    if (!renderView)
        return;
    runBackgroundColorDialog(renderView);
    // Also after Cancel: the container strip shows whatever the view has now.
    emit rendererToColorChanged(renderView->backgroundColor2());
}

void zelQControllerWidget3DViewDialog::createSceneSnaphot()
{
    if (!renderView)
        return;
    createNamedSnapshot(this, renderView);
}

void zelQControllerWidget3DViewDialog::onSpinViewButtonToggled(bool enabled)
{
    if (!renderView)
        return;
    renderView->setSpinEnabled(enabled);
}

void zelQControllerWidget3DViewDialog::onRockViewButtonToggled(bool enabled)
{
    if (!renderView)
        return;
    renderView->setRockEnabled(enabled);
}

// Selects the animation from code: 1 spins, 2 rocks, another value stops both. The view is told
// explicitly after the buttons are set, because a button already in the wanted state emits no
// toggled signal and its slot would not run. With mode 1 and SpinButton already down,
// setSpinEnabled(true) still reaches the view.
void zelQControllerWidget3DViewDialog::setAnimationMode(int newAnimationMode)
{
    // The exclusive group refuses a plain uncheck of its checked button.
    animationButtonGroup->setChecked(form->SpinButton, newAnimationMode == 1);
    animationButtonGroup->setChecked(form->RockButton, newAnimationMode == 2);
    if (!renderView)
        return;
    if (newAnimationMode == 1) {
        renderView->setSpinEnabled(true);
    } else if (newAnimationMode == 2) {
        renderView->setRockEnabled(true);
    } else {
        renderView->setRockEnabled(false);
        renderView->setSpinEnabled(false);
    }
}

void zelQControllerWidget3DViewDialog::lookFromAxis(zelQAxes::Axis _axis)
{
    lookFromAxisKeepingZoom(renderView, _axis, true);
}

void zelQControllerWidget3DViewDialog::setRulerVisibility(bool _b)
{
    setRulerVisible(renderView, _b);
}

void zelQControllerWidget3DViewDialog::set3DAxis(bool _b)
{
    setAxesCubeVisible(renderView, _b);
}

// Driven by depthPeelingAction. The action is not updated here, so a direct call changes the view
// without moving the check mark.
void zelQControllerWidget3DViewDialog::useDepthPeeling(bool _b)
{
    if (!renderView)
        return;
    renderView->setUseDepthPeeling(_b);
    renderView->scheduleRender();
}

// Works as useDepthPeeling does: showFPSAction drives it, and a direct call leaves the check mark
// unchanged.
void zelQControllerWidget3DViewDialog::showFPS(bool _b)
{
    if (!renderView)
        return;
    renderView->setFPSVisible(_b);
    renderView->scheduleRender();
}

} // namespace TVX
