/*
 * Fills the central frame with the 3D and slice views in their containers, attaches markup and box
 * widgets to the views' interactors, and rearranges the containers on demand. A layout switch ends
 * pending placements, strips the frame with clearLayout and installs a new tree of splitters
 * around the same containers. A maximize button takes a shorter path that leaves currentLayout
 * alone, so releasing it can restore the former arrangement. Slider moves go through sliderMoved,
 * which shifts the slice viewer, stores the index in the volume and updates the planes in the 3D
 * view.
 */
#include "gui/zelqlayoutmanager.h"

#include "markups/zelmarkupmanagers.h"
#include "gui/zelqcontrollerwidget2dviewdialog.h"
#include "gui/zelqcontrollerwidget3dviewdialog.h"

#include "data/zelboxwidget.h"
#include "data/zelvolume.h"
#include "gui/zelqviewcontainerwidget.h"
#include "platform/zelqpopupwidget.h"
#include "views/zelpolywindow.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelslicewindow.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

#include <vtkActor.h>
#include <vtkBoxWidget.h>
#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkImagePlaneWidget.h>
#include <vtkInteractorObserver.h>
#include <vtkPlaneSource.h>
#include <vtkQImageToImageSource.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkResliceCursorLineRepresentation.h>
#include <vtkResliceCursorWidget.h>
#include <vtkSmartPointer.h>

#include <iostream>

namespace TVX {

namespace {

// vtkBoxWidget keeps its handle actors to itself; a member pointer taken in a
// derived scope reaches them on any box.
struct BoxHandles : vtkBoxWidget
{
    static vtkActor **vtkBoxWidget::*member() { return &BoxHandles::Handle; }
};

void hideBoxHandles(zelBoxWidget *box, int first, int second)
{
    vtkActor **handles = box->*BoxHandles::member();
    if (!handles)
        return;
    handles[first]->SetVisibility(0);
    handles[second]->SetVisibility(0);
}

QSplitter *configuredSplitter(int handleWidth, Qt::Orientation orientation = Qt::Horizontal)
{
    auto *splitter = new QSplitter(orientation);
    splitter->setAutoFillBackground(false);
    splitter->setAttribute(Qt::WA_NoSystemBackground);
    splitter->setAttribute(Qt::WA_TranslucentBackground);
    splitter->setHandleWidth(handleWidth);
    splitter->setContentsMargins(0, 0, 0, 0);
    return splitter;
}

// Adding to a layout that has no widget yet only records the child; setLayout is the step that
// makes the wrapper its parent. The wrapper then comes and goes with the arrangement.
QWidget *wrapped(QWidget *widget)
{
    auto *layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
    auto *wrapper = new QWidget();
    wrapper->setContentsMargins(0, 0, 0, 0);
    wrapper->setLayout(layout);
    return wrapper;
}

// A fixed line in the given order, left to right or top to bottom. Unlike a splitter it has no
// handles to drag, so the slice views in one line are resized together.
QWidget *lineOf(Qt::Orientation orientation, std::initializer_list<QWidget *> widgets)
{
    QBoxLayout *layout = orientation == Qt::Horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout())
                                                       : static_cast<QBoxLayout *>(new QVBoxLayout());
    layout->setSpacing(1);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : widgets)
        layout->addWidget(w);
    auto *line = new QWidget();
    line->setContentsMargins(0, 0, 0, 0);
    line->setLayout(layout);
    return line;
}

QVBoxLayout *topLayoutOf(QWidget *splitter)
{
    auto *layout = new QVBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    return layout;
}

// clearLayout hides the containers explicitly, and Qt does not show an explicitly hidden child
// along with its parent, so each one needs its own setVisible(true). Call this once they sit
// inside the new splitters, since changing a widget's parent hides it again.
void showAll(std::initializer_list<QWidget *> widgets)
{
    for (QWidget *w : widgets)
        w->setVisible(true);
}

// VTK hands an event to observers of higher priority first, so a widget given this value sees
// mouse events before the observer passed in. A priority of 0.5 gives 0.51; without an observer
// the result is 0.01, just above VTK's default of 0.
double priorityAbove(vtkInteractorObserver *observer)
{
    return observer ? double(observer->GetPriority()) + 0.01 : 0.01;
}

} // namespace

vtkSmartPointer<vtkImageData> loadLogoImage()
{
    const QPixmap pixmap(":/Icons/brel_logo.png");
    if (pixmap.isNull())
        return nullptr;
    QImage image = pixmap.toImage();
    auto source = vtkSmartPointer<vtkQImageToImageSource>::New();
    // The source keeps this pointer rather than a copy, so image has to stay alive until Update
    // has run.
    source->SetQImage(&image);
    source->Update();
    auto logo = vtkSmartPointer<vtkImageData>::New();
    // The copy shares the pixel arrays by reference count but not the pipeline, so the logo stays
    // valid after source and image are gone at return.
    logo->ShallowCopy(source->GetOutput());
    return logo;
}

void setUpMain3DView(zelRenderingWindow *view, vtkImageData *logo)
{
    view->renderer()->GetActiveCamera()->ParallelProjectionOff();
    if (logo)
        view->setLogoImage(logo);
    view->renderWindow()->SetMultiSamples(0);
}

// The order of the steps matters. The slice views manager takes the finished volume window,
// applyLayout reads the slice containers through managerTable, and the markups and boxes come last
// because they need the interactors and reslice cursors of views that already exist.
zelQLayoutManager::zelQLayoutManager(QWidget *centralFrame_) : QObject(nullptr), centralFrame(centralFrame_)
{
    // The logo image is shared by the logo widgets of both views.
    const vtkSmartPointer<vtkImageData> logo = loadLogoImage();

    volumeWindow = new zelVolumeWindow(centralFrame);
    setUpMain3DView(volumeWindow, logo);
    polyWindow = new zelPolyWindow(centralFrame);
    setUpMain3DView(polyWindow, logo);

    volumeContainer = new zelQ3DViewContainerWidget(centralFrame);
    volumeContainer->mainLayout->addWidget(volumeWindow);
    surfaceContainer = new zelQ3DViewContainerWidget(centralFrame);
    surfaceContainer->mainLayout->addWidget(polyWindow);
    // Out of sight until an arrangement takes them; a container left out would
    // otherwise lie over the frame's arrangement.
    volumeContainer->hide();
    surfaceContainer->hide();

    // Unlike toggled, clicked is not emitted by setChecked, so checking a button from code does
    // not run these slots. The bool they receive is the button's new state: true maximizes, false
    // releases.
    connect(volumeContainer->maximizeButton, &QPushButton::clicked, this,
            &zelQLayoutManager::layout_volume_maximum_btn_cb);
    connect(surfaceContainer->maximizeButton, &QPushButton::clicked, this,
            &zelQLayoutManager::layout_surface_maximum_btn_cb);

    // The panels are never shown: their layouts live in the containers' pop-ups.
    auto *volumePanel =
        zelQControllerWidget3DViewDialog::createForPopup(volumeWindow, "Volume", volumeContainer->popupWidget);
    connect(volumePanel, &zelQControllerWidget3DViewDialog::rendererToColorChanged, volumeContainer,
            &zelQ3DViewContainerWidget::setBackgroundColor);
    controllerPanels.push_back(volumePanel);
    auto *surfacePanel =
        zelQControllerWidget3DViewDialog::createForPopup(polyWindow, "Surface", surfaceContainer->popupWidget);
    connect(surfacePanel, &zelQControllerWidget3DViewDialog::rendererToColorChanged, surfaceContainer,
            &zelQ3DViewContainerWidget::setBackgroundColor);
    controllerPanels.push_back(surfacePanel);

    sliceViewsManager = new zelSliceViewsManager(volumeWindow, centralFrame);

    zelQSliceViewContainerWidget *slices[3];
    for (int i = 0; i < 3; ++i) {
        slices[i] = new zelQSliceViewContainerWidget(centralFrame);
        slices[i]->hide();
        managerTable[i] = slices[i];
    }

    slices[0]->setBackgroundColor(QColor::fromRgbF(0.952941176471, 0.290196078431, 0.2, 1.0));
    slices[1]->setBackgroundColor(QColor::fromRgbF(0.43137254902, 0.690196078431, 0.294117647059, 1.0));
    slices[2]->setBackgroundColor(QColor::fromRgbF(0.108039215686, 0.355294117647, 0.829411764706, 1.0));

    slices[0]->sliceSlider->setToolTip("Move the slider to view slices in\nthe YZ (sagittal, X-direction) plane.");
    slices[1]->sliceSlider->setToolTip("Move the slider to view slices in\nthe XZ (coronal, Y-direction) plane.");
    slices[2]->sliceSlider->setToolTip("Move the slider to view slices in\nthe XY (axial, Z-direction) plane.");
    slices[0]->sliceSpinBox->setToolTip(
        "Specify the slice number to view the slice in\nthe YZ (sagittal, X-direction) plane.");
    slices[1]->sliceSpinBox->setToolTip(
        "Specify the slice number to view the slice in\nthe XZ (coronal, Y-direction) plane.");
    slices[2]->sliceSpinBox->setToolTip(
        "Specify the slice number to view the slice in\nthe XY (axial, Z-direction) plane.");

    connect(slices[0]->sliceSlider, &QSlider::valueChanged, this, &zelQLayoutManager::slider_sagital_cb);
    connect(slices[1]->sliceSlider, &QSlider::valueChanged, this, &zelQLayoutManager::slider_coronal_cb);
    connect(slices[2]->sliceSlider, &QSlider::valueChanged, this, &zelQLayoutManager::slider_axial_cb);
    connect(slices[0]->maximizeButton, &QPushButton::clicked, this,
            &zelQLayoutManager::layout_sagittal_maximum_btn_cb);
    connect(slices[1]->maximizeButton, &QPushButton::clicked, this,
            &zelQLayoutManager::layout_coronal_maximum_btn_cb);
    connect(slices[2]->maximizeButton, &QPushButton::clicked, this,
            &zelQLayoutManager::layout_axial_maximum_btn_cb);

    for (int i = 0; i < 3; ++i)
        slices[i]->mainLayout->addWidget(sliceViewsManager->sliceWindows[i]);

    static const char *const sliceTitles[3] = {"Sagittal", "Coronal", "Axial"};
    for (int i = 0; i < 3; ++i)
        controllerPanels.push_back(zelQControllerWidget2DViewDialog::createForPopup(
            sliceViewsManager->sliceWindows[i], sliceTitles[i], slices[i]->popupWidget));

    applyLayout(Conventional);

    createMarkupManagers();

    auto *boxes = new zelBoxWidgetManager();
    managerTable[BoxWidgetManager] = boxes;
    // Row i names the face handles on the axis that slice view i looks along: 0 and 1 lie on the x
    // faces for the sagittal view, 2 and 3 on y for the coronal, 4 and 5 on z for the axial. Seen
    // along that axis, both would fall on the middle of the box.
    static const int hiddenHandles[3][2] = {{0, 1}, {2, 3}, {4, 5}};
    for (int i = 0; i < 3; ++i) {
        zelSliceWindow *window = sliceViewsManager->sliceWindows[i];
        zelBoxWidget *box = boxes->addWidget(window->interactor(),
                                             priorityAbove(window->viewer->GetResliceCursorWidget()));
        hideBoxHandles(box, hiddenHandles[i][0], hiddenHandles[i][1]);
        box->SetHandleSize(0.008);
    }
    zelBoxWidget *volumeBox =
        boxes->addWidget(volumeWindow->interactor(),
                         priorityAbove(vtkInteractorObserver::SafeDownCast(
                             volumeWindow->interactor()->GetInteractorStyle())));
    volumeBox->SetHandleSize(0.003);
}

zelQLayoutManager::~zelQLayoutManager()
{
    // What the manager created lives as long as the program; the main window
    // deletes us while the views still exist, so this runs at the very end.
    // The markups go first: their widgets observe the views' interactors.
    deleteMarkupManagers();
    delete static_cast<zelBoxWidgetManager *>(managerTable[BoxWidgetManager]);
    managerTable[BoxWidgetManager] = nullptr;
    delete sliceViewsManager;
    // Null tells renderingWindows that the slice views are gone; it then reports null for entries
    // 2 to 4.
    sliceViewsManager = nullptr;
    for (QWidget *panel : controllerPanels)
        delete panel;
    controllerPanels.clear();
}

namespace {

template <class Manager>
void *newMarkupManager(const std::array<std::pair<vtkRenderWindowInteractor *, double>, 4> &views)
{
    auto *manager = new Manager();
    for (const auto &view : views)
        manager->addInteractor(view.first, view.second);
    return manager;
}

// Manager has to be the class the entry was created with, because a void pointer may be cast back
// only to its own type. Deleting null does nothing, so a repeated call has no effect.
template <class Manager>
void deleteMarkupManager(void *&entry)
{
    delete static_cast<Manager *>(entry);
    entry = nullptr;
}

} // namespace

// Needs the slice views manager and the volume window. It overwrites entries 3 to 8 without
// deleting what they hold, so deleteMarkupManagers has to come first when the entries are filled.
void zelQLayoutManager::createMarkupManagers()
{
    // Sagittal, coronal, axial, then the volume view: index i of every group is view i.
    std::array<std::pair<vtkRenderWindowInteractor *, double>, 4> views;
    for (int i = 0; i < 3; ++i) {
        zelSliceWindow *window = sliceViewsManager->sliceWindows[i];
        views[i] = {window->interactor(), priorityAbove(window->viewer->GetResliceCursorWidget())};
    }
    // In the volume view the interactor style takes the place of the reslice cursor as the
    // observer the markups must precede; otherwise it would see a drag on a markup first.
    views[3] = {volumeWindow->interactor(),
                priorityAbove(vtkInteractorObserver::SafeDownCast(volumeWindow->interactor()->GetInteractorStyle()))};
    managerTable[FiducialManager] = newMarkupManager<zelFiducialWidgetManager>(views);
    managerTable[CaptionManager] = newMarkupManager<zelCaptionWidgetManager>(views);
    managerTable[DistanceManager] = newMarkupManager<zelDistanceWidget3DManager>(views);
    managerTable[AngleManager] = newMarkupManager<zelAngleWidget3DManager>(views);
    managerTable[ContourManager] = newMarkupManager<zelContourWidgetManager>(views);
    managerTable[LineManager] = newMarkupManager<zelLineWidgetManager>(views);
}

void zelQLayoutManager::deleteMarkupManagers()
{
    deleteMarkupManager<zelFiducialWidgetManager>(managerTable[FiducialManager]);
    deleteMarkupManager<zelCaptionWidgetManager>(managerTable[CaptionManager]);
    deleteMarkupManager<zelDistanceWidget3DManager>(managerTable[DistanceManager]);
    deleteMarkupManager<zelAngleWidget3DManager>(managerTable[AngleManager]);
    deleteMarkupManager<zelContourWidgetManager>(managerTable[ContourManager]);
    deleteMarkupManager<zelLineWidgetManager>(managerTable[LineManager]);
}

zelQSliceViewContainerWidget *zelQLayoutManager::sliceContainer(int planeIndex) const
{
    if (planeIndex < 0 || planeIndex > 2)
        return nullptr;
    return static_cast<zelQSliceViewContainerWidget *>(managerTable[planeIndex]);
}

std::array<zelRenderingWindow *, 5> zelQLayoutManager::renderingWindows() const
{
    std::array<zelRenderingWindow *, 5> views = {volumeWindow, polyWindow, nullptr, nullptr, nullptr};
    if (sliceViewsManager)
        for (int i = 0; i < 3; ++i)
            views[2 + i] = sliceViewsManager->sliceWindows[i];
    return views;
}

void zelQLayoutManager::renderAllViews()
{
    for (zelRenderingWindow *view : renderingWindows())
        if (view)
            view->scheduleRender();
}

// The containers survive each switch while the splitters and wrappers around them are rebuilt. The
// maximize buttons depend on this: their slots run inside the click of a button that belongs to a
// container, so deleting the container here would destroy the button during its own signal.
void zelQLayoutManager::clearLayout(QLayout *layout)
{
    if (!layout)
        return;
    QWidget *owner = layout->parentWidget();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Splitters and wrappers of the old arrangement go; the containers in
            // them move back to the frame first, hidden, so they outlive them.
            if (owner && !qobject_cast<zelQViewContainerWidget *>(widget)) {
                // The search goes through all levels, from the outer splitter down through
                // wrapper, inner splitter and line. It returns a list of its own, so changing
                // parents in the loop does not disturb it.
                const auto containers = widget->findChildren<zelQViewContainerWidget *>();
                for (zelQViewContainerWidget *container : containers) {
                    container->hide();
                    container->setParent(owner);
                }
                delete widget;
            }
        } else if (QLayout *nested = item->layout()) {
            clearLayout(nested);
            continue; // the nested layout was its own item and is deleted now
        }
        delete item;
    }
    // Must happen before the next setLayout, since QWidget refuses a second layout while it has
    // one.
    delete layout;
}

// The 3D view takes the upper half and the slices share a row below. setSizes works as a
// proportion, not as fixed pixels: 300 and 300 split the height evenly whatever it is, minimum
// sizes permitting. inner holds one widget, so its second value is ignored.
QVBoxLayout *zelQLayoutManager::createConventionalLayout(QWidget *sagittal, QWidget *coronal, QWidget *axial,
                                                         QWidget *volume)
{
    QSplitter *inner = configuredSplitter(4);
    inner->addWidget(volume);
    QSplitter *outer = configuredSplitter(4, Qt::Vertical);
    outer->addWidget(wrapped(inner));
    outer->addWidget(lineOf(Qt::Horizontal, {axial, coronal, sagittal}));
    inner->setSizes({300, 300});
    outer->setSizes({300, 300});
    QVBoxLayout *layout = topLayoutOf(outer);
    showAll({sagittal, coronal, axial, volume});
    return layout;
}

QVBoxLayout *zelQLayoutManager::createSlicesRightLayout(QWidget *sagittal, QWidget *coronal, QWidget *axial,
                                                        QWidget *volume)
{
    QSplitter *inner = configuredSplitter(4);
    inner->addWidget(volume);
    QSplitter *outer = configuredSplitter(4);
    outer->addWidget(wrapped(inner));
    outer->addWidget(lineOf(Qt::Vertical, {axial, coronal, sagittal}));
    inner->setSizes({600, 600});
    outer->setSizes({200, 200});
    QVBoxLayout *layout = topLayoutOf(outer);
    showAll({sagittal, coronal, axial, volume});
    return layout;
}

// Mirrors createSlicesRightLayout: a splitter orders its children as they are added, so adding the
// column first puts it on the left.
QVBoxLayout *zelQLayoutManager::createSlicesLeftLayout(QWidget *sagittal, QWidget *coronal, QWidget *axial,
                                                       QWidget *volume)
{
    QSplitter *inner = configuredSplitter(4);
    inner->addWidget(volume);
    QSplitter *outer = configuredSplitter(4);
    outer->addWidget(lineOf(Qt::Vertical, {axial, coronal, sagittal}));
    outer->addWidget(wrapped(inner));
    inner->setSizes({600, 600});
    outer->setSizes({200, 200});
    QVBoxLayout *layout = topLayoutOf(outer);
    showAll({sagittal, coronal, axial, volume});
    return layout;
}

// Here inner holds two views, so both its sizes count and the user can drag the border between
// axial and volume. The sagittal and coronal views below form a fixed line.
QVBoxLayout *zelQLayoutManager::createFourUpLayout(QWidget *sagittal, QWidget *coronal, QWidget *axial,
                                                   QWidget *volume)
{
    QSplitter *inner = configuredSplitter(2);
    inner->addWidget(axial);
    inner->addWidget(volume);
    QSplitter *outer = configuredSplitter(2, Qt::Vertical);
    outer->addWidget(wrapped(inner));
    outer->addWidget(lineOf(Qt::Horizontal, {sagittal, coronal}));
    inner->setSizes({300, 300});
    outer->setSizes({300, 300});
    QVBoxLayout *layout = topLayoutOf(outer);
    showAll({sagittal, coronal, axial, volume});
    return layout;
}

QVBoxLayout *zelQLayoutManager::createFiveUpLayout(QWidget *sagittal, QWidget *coronal, QWidget *axial,
                                                   QWidget *volume, QWidget *surface)
{
    QSplitter *inner = configuredSplitter(2);
    inner->addWidget(volume);
    inner->addWidget(surface);
    QSplitter *outer = configuredSplitter(2, Qt::Vertical);
    outer->addWidget(wrapped(inner));
    outer->addWidget(lineOf(Qt::Horizontal, {axial, coronal, sagittal}));
    inner->setSizes({300, 300});
    outer->setSizes({300, 300});
    QVBoxLayout *layout = topLayoutOf(outer);
    showAll({sagittal, coronal, axial, volume, surface});
    return layout;
}

QHBoxLayout *zelQLayoutManager::createHorizontalSurfaceAndVolumeLayout(QWidget *volume, QWidget *surface)
{
    QSplitter *splitter = configuredSplitter(2);
    splitter->addWidget(volume);
    splitter->addWidget(surface);
    auto *layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    showAll({volume, surface});
    splitter->setSizes({300, 300});
    return layout;
}

QVBoxLayout *zelQLayoutManager::createVerticalSurfaceAndVolumeLayout(QWidget *volume, QWidget *surface)
{
    QSplitter *splitter = configuredSplitter(2, Qt::Vertical);
    splitter->addWidget(volume);
    splitter->addWidget(surface);
    QVBoxLayout *layout = topLayoutOf(splitter);
    showAll({volume, surface});
    splitter->setSizes({300, 300});
    return layout;
}

// No splitter is built, so the container itself is the layout's item. At the next switch
// clearLayout recognizes it as a container and only hides it.
QHBoxLayout *zelQLayoutManager::createSingleViewLayout(QWidget *container)
{
    auto *layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container);
    container->setVisible(true);
    return layout;
}

void zelQLayoutManager::setViewContainersMaximumButtonChecked(bool _b)
{
    for (int i = 0; i < 3; ++i)
        sliceContainer(i)->setMaxButtonChecked(_b);
    volumeContainer->setMaxButtonChecked(_b);
    surfaceContainer->setMaxButtonChecked(_b);
}

void zelQLayoutManager::applyLayout(int layout)
{
    // A placement begun in a view that is about to move or go ends first.
    zelMarkupManagerBase::endPendingPlacements();
    QWidget *sagittal = sliceContainer(0);
    QWidget *coronal = sliceContainer(1);
    QWidget *axial = sliceContainer(2);
    // The test relies on values 0 to 6 being the arrangements built here. In the switch, default
    // therefore means VerticalSurfaceAndVolume alone; a new value inside this range needs its own
    // case.
    if (layout >= Conventional && layout <= VerticalSurfaceAndVolume) {
        clearLayout(centralFrame->layout());
        QLayout *arrangement = nullptr;
        switch (layout) {
        case Conventional:
            arrangement = createConventionalLayout(sagittal, coronal, axial, volumeContainer);
            break;
        case SlicesRight:
            arrangement = createSlicesRightLayout(sagittal, coronal, axial, volumeContainer);
            break;
        case SlicesLeft:
            arrangement = createSlicesLeftLayout(sagittal, coronal, axial, volumeContainer);
            break;
        case FourUp:
            arrangement = createFourUpLayout(sagittal, coronal, axial, volumeContainer);
            break;
        case FiveUp:
            arrangement = createFiveUpLayout(sagittal, coronal, axial, volumeContainer, surfaceContainer);
            break;
        case HorizontalSurfaceAndVolume:
            arrangement = createHorizontalSurfaceAndVolumeLayout(volumeContainer, surfaceContainer);
            break;
        default:
            arrangement = createVerticalSurfaceAndVolumeLayout(volumeContainer, surfaceContainer);
            break;
        }
        centralFrame->setLayout(arrangement);
        setViewContainersMaximumButtonChecked(false);
    } else if (layout == SurfaceOnly) {
        maximizeSurfaceView();
    } else if (layout == VolumeOnly) {
        maximizeVolumeView();
    } else if (layout == AxialOnly) {
        maximizeAxialView();
    } else if (layout == CoronalOnly) {
        maximizeCoronalView();
    } else if (layout == SagittalOnly) {
        maximizeSagittalView();
    } else {
        std::cout << "unknown layout!\n" << std::flush;
    }
    // Recorded here and not in maximize, so a layout chosen through applyLayout is told apart from
    // a view enlarged by its button. applyLayout(FourUp) stores 3; a click on the volume's button
    // then leaves 3 in place.
    currentLayout = layout;
    renderAllViews();
}

void zelQLayoutManager::maximize(QWidget *container)
{
    // As for a layout switch: the views move.
    zelMarkupManagerBase::endPendingPlacements();
    clearLayout(centralFrame->layout());
    centralFrame->setLayout(createSingleViewLayout(container));
    // The buttons are cleared first and then the one of the shown container is checked, so the
    // button matches the view even when the call came from applyLayout and not from a click.
    setViewContainersMaximumButtonChecked(false);
    if (auto *slice = qobject_cast<zelQSliceViewContainerWidget *>(container))
        setMaximizeButtonChecked(slice->maximizeButton, true);
    else if (auto *view3D = qobject_cast<zelQ3DViewContainerWidget *>(container))
        setMaximizeButtonChecked(view3D->maximizeButton, true);
}

void zelQLayoutManager::maximizeSurfaceView() { maximize(surfaceContainer); }
void zelQLayoutManager::maximizeVolumeView() { maximize(volumeContainer); }
void zelQLayoutManager::maximizeAxialView() { maximize(sliceContainer(2)); }
void zelQLayoutManager::maximizeCoronalView() { maximize(sliceContainer(1)); }
void zelQLayoutManager::maximizeSagittalView() { maximize(sliceContainer(0)); }

// With FourUp (3) current and the volume maximized by its button, releasing it compares 3 with
// VolumeOnly (8) and rebuilds FourUp. If VolumeOnly is itself the current layout, rebuilding it
// would leave the view maximized, so Conventional is taken.
void zelQLayoutManager::releaseMaximized(int ownLayout)
{
    applyLayout(currentLayout == ownLayout ? Conventional : currentLayout);
}

void zelQLayoutManager::layout_volume_maximum_btn_cb(bool _b)
{
    if (_b)
        maximizeVolumeView();
    else
        releaseMaximized(VolumeOnly);
}

void zelQLayoutManager::layout_surface_maximum_btn_cb(bool _b)
{
    if (_b)
        maximizeSurfaceView();
    else
        releaseMaximized(SurfaceOnly);
}

void zelQLayoutManager::layout_axial_maximum_btn_cb(bool _b)
{
    if (_b)
        maximizeAxialView();
    else
        releaseMaximized(AxialOnly);
}

void zelQLayoutManager::layout_coronal_maximum_btn_cb(bool _b)
{
    if (_b)
        maximizeCoronalView();
    else
        releaseMaximized(CoronalOnly);
}

void zelQLayoutManager::layout_sagittal_maximum_btn_cb(bool _b)
{
    if (_b)
        maximizeSagittalView();
    else
        releaseMaximized(SagittalOnly);
}

void zelQLayoutManager::slider_sagital_cb(int value) { sliderMoved(0, value); }
void zelQLayoutManager::slider_coronal_cb(int value) { sliderMoved(1, value); }
void zelQLayoutManager::slider_axial_cb(int value) { sliderMoved(2, value); }

// planeIndex selects the slice window, the volume's dimension and its current slice alike: 0 is x,
// 1 is y, 2 is z.
void zelQLayoutManager::sliderMoved(int planeIndex, int value)
{
    // The volume the slice views show, whichever volumes are selected.
    zelVolume *volume = sliceViewsManager->currentVolume;
    zelSliceWindow *window = sliceViewsManager->sliceWindows[planeIndex];
    if (!volume || !window)
        return;
    // The upper bound is applied first, so an empty axis ends at 0: with d = 0, a value of 5
    // becomes -1 and then 0. With d = 120, a value of 500 becomes 119.
    const int d = volume->dimensions[planeIndex];
    if (value >= d)
        value = d - 1;
    if (value < 0)
        value = 0;

    zelResliceImageViewer *viewer = window->viewer;
    // The viewer is moved by a difference, so currentSlice must still hold the old index here:
    // going from slice 40 to 55 passes 15, going back passes -15. Storing the new value first
    // would make the step 0.
    viewer->IncrementSlice(value - volume->currentSlice[planeIndex]);
    sliceViewsManager->renderAll();
    volume->currentSlice[planeIndex] = value;

    bool shown = volume->slicePlanes.isAnyVisible();
    for (const auto &widget : volume->planeWidgets.widgets)
        shown = shown || widget->GetEnabled();
    if (shown) {
        const int mode = viewer->GetResliceMode();
        // In oblique mode the plane can be tilted, so an index does not describe it and the plane
        // source of the reslice cursor is passed on instead. In axis-aligned mode the clamped
        // index is enough.
        if (mode == vtkResliceImageViewer::RESLICE_OBLIQUE) {
            auto *rep = vtkResliceCursorLineRepresentation::SafeDownCast(
                viewer->GetResliceCursorWidget()->GetRepresentation());
            if (rep)
                volume->setSlicePlane(planeIndex, rep->GetPlaneSource());
        } else if (mode == vtkResliceImageViewer::RESLICE_AXIS_ALIGNED) {
            volume->planeWidgets.widgets[planeIndex]->SetSliceIndex(value);
            volume->syncSlicePlane(planeIndex);
        }
        volumeWindow->scheduleRender();
    }
    // Sent last, and also when the 3D view shows no slice, so a directly connected slot already
    // reads the new index from currentSlice. Without a volume the function has returned earlier
    // and no signal goes out.
    emit sliceSliderPositionChanged(planeIndex);
}

void zelQLayoutManager::updateSliceControls(zelVolume *volume)
{
    if (!volume)
        return;
    for (int plane : {2, 1, 0}) {
        zelQSliceViewContainerWidget *container = sliceContainer(plane);
        // Indices start at 0, so 120 slices give 0 to 119; qMax keeps an empty axis at 0 instead
        // of -1.
        const int top = qMax(0, volume->dimensions[plane] - 1);
        const int value = volume->currentSlice[plane];
        // Both setRange and setValue can emit valueChanged, which would run sliderMoved on the
        // volume in the slice views and shift its slice. The earlier blocking state is restored
        // afterwards, so a block set by the caller stays in force.
        const bool sliderBlocked = container->sliceSlider->blockSignals(true);
        // The range goes before the value: with an old range of 0 to 99, a value of 300 would be
        // cut to 99.
        container->sliceSlider->setRange(0, top);
        container->sliceSlider->setValue(value);
        container->sliceSlider->blockSignals(sliderBlocked);
        const bool spinBlocked = container->sliceSpinBox->blockSignals(true);
        container->sliceSpinBox->setRange(0, top);
        container->sliceSpinBox->setValue(value);
        container->sliceSpinBox->blockSignals(spinBlocked);
    }
    // The plane widgets are set directly, since with signals blocked sliderMoved does not do it.
    for (int axis = 0; axis < 3; ++axis)
        volume->planeWidgets.widgets[axis]->SetSliceIndex(volume->currentSlice[axis]);
}

} // namespace TVX
