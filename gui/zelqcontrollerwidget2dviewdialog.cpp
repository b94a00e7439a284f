#include "gui/zelqcontrollerwidget2dviewdialog.h"

#include "gui/zelbackgroundcolordialog.h"
#include "gui/zelqactionsignalmapper.h"
#include "gui/zelqcontrollersnapshot.h"
#include "ui_zelqcontrollerwidget2dviewdialog.h"
#include "views/zelaxesactor.h"
#include "views/zelimagewindow.h"

#include <QActionGroup>
#include <QMenu>

#include <vtkCamera.h>
#include <vtkLegendScaleActor.h>
#include <vtkRenderer.h>

// The icons live in the static gui library; without this nothing pulls them into the program.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace TVX {

static const double kLightBlue[3] = {0.70196, 0.70196, 0.90588};
static const double kBlack[3] = {0.0, 0.0, 0.0};
static const double kWhite[3] = {1.0, 1.0, 1.0};

zelQControllerWidget2DViewDialog::zelQControllerWidget2DViewDialog(QWidget *parent, zelImageWindow *view)
    : QWidget(parent), form(new Ui::QControllerWidget2DView), renderView(view)
{
    initResources();
    form->setupUi(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMaximumSize(251, 98);

    connect(form->CenterButton, &QToolButton::clicked, this, &zelQControllerWidget2DViewDialog::resetFocalPoint);
    connect(form->ScreenshotButton, &QToolButton::clicked, this,
            &zelQControllerWidget2DViewDialog::createSceneSnaphot);
    connect(form->ZoomInButton, &QToolButton::clicked, this, &zelQControllerWidget2DViewDialog::zoomIn);
    connect(form->ZoomOutButton, &QToolButton::clicked, this, &zelQControllerWidget2DViewDialog::zoomOut);
    connect(form->RulerButton, &QToolButton::toggled, this, &zelQControllerWidget2DViewDialog::setRulerVisibility);
    connect(form->SceneAxisButton, &QToolButton::toggled, this, &zelQControllerWidget2DViewDialog::set3DAxis);
    connect(form->AxesWidget, &zelQAxesWidget::currentAxisChanged, this,
            &zelQControllerWidget2DViewDialog::lookFromAxis);

    // Flip options: one exclusive group, mapped to the flip codes.
    flipMapper = new zelQActionSignalMapper(this);
    auto *flipGroup = new QActionGroup(this);
    flipGroup->setExclusive(true);
    const std::pair<QAction *, int> flips[] = {
        {form->actionFlipHorizontal, 0}, {form->actionFlipVertical, 1}, {form->actionFlipBoth, 2}};
    flipMenu = new QMenu(tr("Flip Options"), this);
    for (const auto &[action, code] : flips) {
        flipMapper->setMapping(action, code);
        flipGroup->addAction(action);
        flipMenu->addAction(action);
    }
    connect(flipGroup, &QActionGroup::triggered, flipMapper, &zelQActionSignalMapper::map);
    connect(flipMapper, &QSignalMapper::mappedInt, this, &zelQControllerWidget2DViewDialog::setFlipType);
    form->FlipButton->setMenu(flipMenu);

    interpolationMapper = new zelQActionSignalMapper(this);
    auto *interpolationGroup = new QActionGroup(this);
    interpolationGroup->setExclusive(true);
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
    delete form;
}

zelQControllerWidget2DViewDialog *zelQControllerWidget2DViewDialog::createForPopup(zelImageWindow *view,
                                                                                 const QString &title,
                                                                                 QWidget *popup)
{
    auto *panel = new zelQControllerWidget2DViewDialog(nullptr, view);
    panel->setWindowTitle(title);
    if (popup)
        popup->setLayout(panel->layout());
    return panel;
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

void zelQControllerWidget2DViewDialog::resetFocalPoint()
{
    if (!renderView)
        return;
    renderView->fitImageToView();
    renderView->scheduleRender();
}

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
    setBackgroundColor(kLightBlue);
}

void zelQControllerWidget2DViewDialog::setBlackBackground()
{
    setBackgroundColor(kBlack);
}

void zelQControllerWidget2DViewDialog::setWhiteBackground()
{
    setBackgroundColor(kWhite);
}

void zelQControllerWidget2DViewDialog::setBackgroundColor(const double *c)
{
    if (!renderView || !c)
        return;
    // Exact comparisons: only the presets themselves check white or black.
    const bool white = c[0] == 1.0 && c[1] == 1.0 && c[2] == 1.0;
    const bool black = c[0] == 0.0 && c[1] == 0.0 && c[2] == 0.0;
    form->actionSetWhiteBackground->setChecked(white);
    form->actionSetBlackBackground->setChecked(black);
    form->actionSetLightBlueBackground->setChecked(!white && !black);
    const QColor colour = QColor::fromRgbF(c[0], c[1], c[2], 1.0);
    renderView->setBackgroundColor(colour);
    renderView->setBackgroundColor2(colour);
    renderView->scheduleRender();
}

void zelQControllerWidget2DViewDialog::chooseBackgroundColor()
{
    if (!renderView)
        return;
    zelBackgroundColorDialog dialog(renderView);
    dialog.setModal(true);
    dialog.exec();
    dialog.raise();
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

void zelQControllerWidget2DViewDialog::lookFromAxis(zelQAxes::Axis _axis)
{
    // The axes widget falls back to None after a pick: that is no direction.
    if (!renderView || _axis == zelQAxes::None)
        return;
    vtkRenderer *ren = renderView->renderer();
    vtkCamera *camera = ren->GetActiveCamera();
    const double scale = camera->GetParallelScale();
    const double angle = camera->GetViewAngle();
    renderView->lookFromAxis(_axis, 30.0);
    ren->ResetCamera();
    camera->SetParallelScale(scale);
    camera->SetViewAngle(angle);
    renderView->scheduleRender();
}

void zelQControllerWidget2DViewDialog::setRulerVisibility(bool visible)
{
    if (!renderView || !renderView->ruler)
        return;
    vtkRenderer *ren = renderView->renderer();
    if (visible) {
        if (!ren->HasViewProp(renderView->ruler))
            ren->AddViewProp(renderView->ruler);
        renderView->ruler->VisibilityOn();
    } else {
        renderView->ruler->VisibilityOff();
        if (ren->HasViewProp(renderView->ruler))
            ren->RemoveViewProp(renderView->ruler);
    }
    renderView->scheduleRender();
}

void zelQControllerWidget2DViewDialog::set3DAxis(bool visible)
{
    if (!renderView)
        return;
    if (renderView->axesCube && renderView->axesCube->markerWidget) {
        vtkOrientationMarkerWidget *marker = renderView->axesCube->markerWidget;
        if (visible) {
            marker->SetInteractor(renderView->interactor());
            marker->SetEnabled(1);
        } else {
            marker->SetEnabled(0);
        }
    }
    renderView->scheduleRender();
}

} // namespace TVX
