/*
 * Keeps three slice views, the 3D slice planes and the current volume in step. VTK events from the
 * views reach two callbacks, which find the plane from the render window's name and pass the
 * change to the manager; the manager updates the viewers, the volume's stored slice and
 * window/level, and the 3D view, then emits signals. The three viewers share one lookup table and
 * one reslice cursor, taken from the sagittal view. Index 0, 1, 2 means sagittal, coronal, axial
 * throughout, and also the x, y, z axis the view looks along. Drawing is mostly requested through
 * scheduleRender.
 */
#include "views/zelsliceviewsmanager.h"

#include "data/zelvolume.h"
#include "views/zelaxes3d.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelslicewindow.h"
#include "views/zelvolumewindow.h"

#include <vtkActor.h>
#include <vtkAffineRepresentation2D.h>
#include <vtkAffineWidget.h>
#include <vtkCamera.h>
#include <vtkCornerAnnotation.h>
#include <vtkImageActor.h>
#include <vtkImageData.h>
#include <vtkImageMapper3D.h>
#include <vtkImagePlaneWidget.h>
#include <vtkInteractorStyleImage.h>
#include <vtkMatrix4x4.h>
#include <vtkObjectFactory.h>
#include <vtkPlane.h>
#include <vtkPlaneSource.h>
#include <vtkPointData.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkResliceCursor.h>
#include <vtkResliceCursorActor.h>
#include <vtkResliceCursorLineRepresentation.h>
#include <vtkResliceCursorPolyDataAlgorithm.h>
#include <vtkResliceCursorWidget.h>
#include <vtkScalarBarActor.h>
#include <vtkTransform.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TVX {

constexpr double zelSliceViewsManager::planeColors[3][3];
const char *const zelSliceViewsManager::viewNames[3] = {"Sagittal", "Coronal", "Axial"};
const char *const zelSliceViewsManager::cornerTitles[3] = {"Sagittal: LR", "Coronal: PA", "Axial: IS"};

// Null and unknown names give 0, the same as "Sagittal". A caller that must tell them apart has to
// compare the name itself, as the rotation callback does.
int zelSliceViewsManager::planeIndexOfName(const char *name)
{
    if (!name)
        return 0;
    if (std::strcmp(name, "Axial") == 0)
        return 2;
    if (std::strcmp(name, "Coronal") == 0)
        return 1;
    return 0;
}

static const char *renderWindowName(vtkRenderWindowInteractor *interactor)
{
    if (!interactor || !interactor->GetRenderWindow())
        return nullptr;
    return interactor->GetRenderWindow()->GetWindowName();
}

static vtkResliceCursorLineRepresentation *cursorRepresentation(zelSliceWindow *window)
{
    if (!window)
        return nullptr;
    return vtkResliceCursorLineRepresentation::SafeDownCast(
        window->viewer->GetResliceCursorWidget()->GetRepresentation());
}

// The plane source belongs to the view's cursor representation, so callers must not delete it.
// Null when the window is missing or its representation is of another class.
static vtkPlaneSource *cursorPlaneSource(zelSliceWindow *window)
{
    vtkResliceCursorLineRepresentation *rep = cursorRepresentation(window);
    return rep ? rep->GetPlaneSource() : nullptr;
}

// The image moved or stretched along the view's normal: the camera keeps its pan
// and zoom but moves along its axis to stand in front of the new bounds, which its
// clipping range takes in (else the slice lies outside it and the view is black).
static void keepCameraInFront(vtkRenderer *ren, const double bounds[6])
{
    vtkCamera *camera = ren ? ren->GetActiveCamera() : nullptr;
    if (!camera)
        return;
    double f[3], d[3], c[3];
    camera->GetFocalPoint(f);
    camera->GetDirectionOfProjection(d);
    // Becomes half the diagonal of the bounds, the radius of a sphere around the box. For bounds
    // of 0 to 100 on each axis it is sqrt(3 * 2500), about 86.6, so the camera ends up at least
    // 174.2 from the focal point, outside the box.
    double radius = 0.0;
    for (int i = 0; i < 3; ++i) {
        c[i] = (bounds[2 * i] + bounds[2 * i + 1]) / 2;
        radius += (bounds[2 * i + 1] - bounds[2 * i]) * (bounds[2 * i + 1] - bounds[2 * i]) / 4;
    }
    radius = std::sqrt(radius);
    // The distance from the focal point to the new centre, measured along the view direction only,
    // which is why sideways pan survives. With direction (0, 0, -1), focal z 50 and centre z 80
    // the shift is -30, and the focal z becomes 50 + (-30 * -1) = 80.
    const double shift = (c[0] - f[0]) * d[0] + (c[1] - f[1]) * d[1] + (c[2] - f[2]) * d[2];
    const double distance = std::max(camera->GetDistance(), 2 * radius + 1);
    // Broken bounds would put NaN or infinity into the camera; it is left as it was instead.
    if (!std::isfinite(shift) || !std::isfinite(distance))
        return;
    double p[3];
    for (int i = 0; i < 3; ++i) {
        f[i] += shift * d[i];
        p[i] = f[i] - distance * d[i];
    }
    camera->SetFocalPoint(f);
    camera->SetPosition(p);
    ren->ResetCameraClippingRange(bounds);
}

// ---- reslice cursor callback -----------------------------------------------------

vtkStandardNewMacro(zelResliceCursorCallback);

// Serves four kinds of caller, told apart by class and event: the cursor widget, the interactor's
// wheel, the interactor style and the viewer. Nothing happens without a current volume, which also
// covers events fired while the views are being cleared or set up for the first time.
void zelResliceCursorCallback::Execute(vtkObject *caller, unsigned long eventId, void *)
{
    zelSliceViewsManager *manager = sliceViewsManager;
    if (!volumeWindow || !manager || volumeWindow->volumeList.empty() || !manager->currentVolume)
        return;

    if (auto *cursorWidget = vtkResliceCursorWidget::SafeDownCast(caller)) {
        auto *rep = vtkResliceCursorLineRepresentation::SafeDownCast(cursorWidget->GetRepresentation());
        if (!rep)
            return;
        if (eventId == vtkResliceCursorWidget::WindowLevelEvent) {
            manager->setWindowLevel(rep->GetWindow(), rep->GetLevel());
        } else if (eventId == vtkResliceCursorWidget::ResliceAxesChangedEvent) {
            // The view that sent the event is skipped: moving its cursor lines moves the planes of
            // the other two views, while its own plane stays.
            const int c = zelSliceViewsManager::planeIndexOfName(renderWindowName(cursorWidget->GetInteractor()));
            for (int i = 0; i < 3; ++i) {
                if (i == c)
                    continue;
                manager->onResliceAxesChanged(i);
                if (zelSliceWindow *window = manager->sliceWindows[i])
                    window->scheduleRender();
            }
        }
        // Stops the remaining observers of this event on the cursor widget, those of lower
        // priority included.
        SetAbortFlag(1);
        return;
    }

    if (auto *interactor = vtkRenderWindowInteractor::SafeDownCast(caller)) {
        int sign = 0;
        if (eventId == vtkCommand::MouseWheelForwardEvent)
            sign = 1;
        else if (eventId == vtkCommand::MouseWheelBackwardEvent)
            sign = -1;
        if (sign == 0)
            return;
        const char *name = renderWindowName(interactor);
        const int c = zelSliceViewsManager::planeIndexOfName(name);
        // The viewer has to step first, because incrementSlice below reads the viewer's new slice
        // to place the 3D plane.
        if (zelSliceWindow *window = manager->sliceWindowByName(name ? name : ""))
            window->viewer->IncrementSlice(sign);
        manager->incrementSlice(c, sign);
        manager->renderAll();
        SetAbortFlag(1);
        return;
    }

    if (eventId == vtkCommand::WindowLevelEvent) {
        auto *style = vtkInteractorStyleImage::SafeDownCast(caller);
        if (!style)
            return;
        const char *name = renderWindowName(style->GetInteractor());
        // The style has already changed the viewer's pair by now, so it is read from the viewer
        // and spread to the other views, the volume and the 3D planes.
        if (zelSliceWindow *window = manager->sliceWindowByName(name ? name : ""))
            manager->setWindowLevel(window->viewer->GetColorWindow(), window->viewer->GetColorLevel());
        return;
    }

    if (eventId == vtkResliceImageViewer::SliceChangedEvent) {
        auto *viewer = vtkResliceImageViewer::SafeDownCast(caller);
        // In oblique mode a slice index doesn't describe the position, so just axis-aligned
        // changes are announced.
        if (!viewer || viewer->GetResliceMode() != vtkResliceImageViewer::RESLICE_AXIS_ALIGNED)
            return;
        const char *name = viewer->GetRenderWindow() ? viewer->GetRenderWindow()->GetWindowName() : nullptr;
        emit manager->slicePositionChanged(zelSliceViewsManager::planeIndexOfName(name));
    }
}

// ---- rotation callback -------------------------------------------------------------

vtkStandardNewMacro(zelAffineSliceRotationCallback);

zelAffineSliceRotationCallback::zelAffineSliceRotationCallback() : rotationTransform(vtkTransform::New()) {}

zelAffineSliceRotationCallback::~zelAffineSliceRotationCallback()
{
    rotationTransform->Delete();
}

// Turns the volume's voxels while the affine widget is dragged. Each step rotates from the
// untouched source copy into the volume's image, never from the last result, so interpolation
// losses don't add up over a drag. takeRotationSource must have run for this volume before, or the
// step is ignored.
void zelAffineSliceRotationCallback::Execute(vtkObject *caller, unsigned long eventId, void *)
{
    auto *widget = vtkAffineWidget::SafeDownCast(caller);
    if (!widget || !sliceViewsManager || !volumeWindow)
        return;
    // The volume the slice views show, not whichever happens to be selected first.
    zelVolume *volume = sliceViewsManager->currentVolume;
    vtkImageData *source = sliceViewsManager->rotationSourceImage;
    if (!volume || !volume->image || !source || !source->GetPointData()->GetScalars())
        return;
    // The copy must be this volume's: compared by id, as freed addresses come back.
    if (volume->id != sliceViewsManager->rotationSourceVolumeId)
        return;
    auto *rep = vtkAffineRepresentation::SafeDownCast(widget->GetRepresentation());
    if (!rep)
        return;

    rep->GetTransform(rotationTransform);
    vtkMatrix4x4 *m = rotationTransform->GetMatrix();
    // The in-plane angle from the first matrix column, in radians within -pi to pi. A 30 degree
    // turn has cosine 0.866 and sine 0.5 there, so atan2(0.5, 0.866) gives 0.5236, which is 30
    // degrees after the conversion below.
    const double angle = std::atan2(m->GetElement(1, 0), m->GetElement(0, 0));

    if (eventId == vtkCommand::InteractionEvent) {
        const double degrees = angle * 57.29577951308232;
        vtkRenderer *ren = rep->GetRenderer();
        const char *name = ren && ren->GetRenderWindow() ? ren->GetRenderWindow()->GetWindowName() : nullptr;
        struct Axis
        {
            const char *view;
            double sign, x, y, z;
        };
        // Rotation axis of each view and the sign that maps the widget's angle onto it, in plane
        // index order so that the index can be used directly.
        static const Axis axes[3] = {{"Sagittal", -1, 1, 0, 0}, {"Coronal", 1, 0, 1, 0}, {"Axial", -1, 0, 0, 1}};
        const int plane = zelSliceViewsManager::planeIndexOfName(name);
        // The index alone can't be relied on, as an unknown name also gives 0; the name is
        // compared so that a foreign window doesn't rotate the volume about x.
        if (!name || std::strcmp(name, axes[plane].view) != 0)
            return;
        // Edited in place since (an inversion, a resample): the edit is the new
        // starting point, or the next step would bring the old voxels back.
        if (volume->image->GetMTime() != sliceViewsManager->rotationSourceImageTime) {
            sliceViewsManager->takeRotationSource(volume, true);
            // takeRotationSource deletes the old copy, so the local pointer has to be read again
            // before use.
            source = sliceViewsManager->rotationSourceImage;
        }
        const Axis &a = axes[plane];
        // The widget's angle runs on across source copies, so the part already contained in the
        // copy is taken off. If the copy was made at 20 degrees and the widget now stands at 35,
        // the copy is turned by 15.
        const double turn = degrees - sliceViewsManager->rotationStartAngles[plane];
        rotateImageData(source, volume->image, a.sign * turn, a.x, a.y, a.z);
        sliceViewsManager->rotationAngles[plane] = degrees;
        // Records our own write. Without it the next step would take this rotation for an outside
        // edit and make a new source copy each time.
        sliceViewsManager->rotationSourceImageTime = volume->image->GetMTime();
        sliceViewsManager->renderAll();
        // Coalesced by the view: however fast the drag, one ray cast per event-loop turn.
        volumeWindow->scheduleRender();
    } else if (eventId == vtkCommand::EndInteractionEvent) {
        // The pair the user set stays in the volume, as it stays in the viewers.
        volume->updateInformationKeepingView();
        volume->updateOutline();
        volumeWindow->fitBoundingBoxToVolumes();
        volumeWindow->fitBoundingBoxToVisibleProps();
        volumeWindow->scheduleRender();
        sliceViewsManager->renderAll();
        // Taken again after the volume's updates above, so that a change they may make to the
        // image's time isn't read as an edit at the next drag.
        sliceViewsManager->rotationSourceImageTime = volume->image->GetMTime();
    }
}

// ---- manager -----------------------------------------------------------------------

zelSliceViewsManager::zelSliceViewsManager(zelVolumeWindow *volumeWindow_, QWidget *parent)
    : QObject(nullptr), volumeWindow(volumeWindow_)
{
    // Must exist before the windows are created, since createSliceWindow registers it as their
    // observer.
    resliceCursorCallback = zelResliceCursorCallback::New();
    resliceCursorCallback->sliceViewsManager = this;
    resliceCursorCallback->volumeWindow = volumeWindow;
    createSagittalWindow(parent);
    createCoronalWindow(parent);
    createAxialWindow(parent);
}

zelSliceViewsManager::~zelSliceViewsManager()
{
    // Nobody to tell: the docks go with the main window.
    volumeClearedHandler = nullptr;
    volumeShownHandler = nullptr;
    clearVolume();
    // The views that observe the callback may outlive us.
    resliceCursorCallback->sliceViewsManager = nullptr;
    resliceCursorCallback->volumeWindow = nullptr;
    // Gives up the manager's own reference; observers still registered keep theirs. With both
    // pointers null, Execute returns at once if such a view fires an event later.
    resliceCursorCallback->Delete();
    resliceCursorCallback = nullptr;
}

void zelSliceViewsManager::createSagittalWindow(QWidget *parent) { createSliceWindow(0, 2, parent); }
void zelSliceViewsManager::createCoronalWindow(QWidget *parent) { createSliceWindow(1, 1, parent); }
void zelSliceViewsManager::createAxialWindow(QWidget *parent) { createSliceWindow(2, 0, parent); }

// Builds one view and connects its events. The window name set here is what the callbacks later
// use to find the plane, so it must stay one of viewNames.
void zelSliceViewsManager::createSliceWindow(int planeIndex, int cameraPlaneCode, QWidget *parent)
{
    auto *window = new zelSliceWindow(cornerTitles[planeIndex], parent);
    sliceWindows[planeIndex] = window;
    window->renderWindow()->SetWindowName(viewNames[planeIndex]);
    window->cameraController->planeCode = cameraPlaneCode;
    if (auto *rep = vtkAffineRepresentation2D::SafeDownCast(window->affineWidget->GetRepresentation()))
        rep->GetProperty()->SetColor(planeColors[planeIndex][0], planeColors[planeIndex][1],
                                     planeColors[planeIndex][2]);

    vtkResliceCursorWidget *cursorWidget = window->viewer->GetResliceCursorWidget();
    cursorWidget->AddObserver(vtkResliceCursorWidget::WindowLevelEvent, resliceCursorCallback, 0.0f);
    cursorWidget->AddObserver(vtkResliceCursorWidget::ResliceAxesChangedEvent, resliceCursorCallback, 0.0f);
    if (vtkRenderWindowInteractor *interactor = cursorWidget->GetInteractor()) {
        // Higher priorities run first in VTK. At 0.55 the callback comes ahead of widgets at their
        // default of 0.5, and the abort flag it sets then keeps the wheel event from the observers
        // below it.
        interactor->AddObserver(vtkCommand::MouseWheelForwardEvent, resliceCursorCallback, 0.55f);
        interactor->AddObserver(vtkCommand::MouseWheelBackwardEvent, resliceCursorCallback, 0.55f);
    }
    window->viewer->AddObserver(vtkResliceImageViewer::SliceChangedEvent, resliceCursorCallback, 0.0f);
    // Just below the viewer's own observer of the same event: read at priority 0
    // (before it), the pair would be one drag step behind the picture.
    if (vtkInteractorStyleImage *style = window->viewer->GetInteractorStyle())
        style->AddObserver(vtkCommand::WindowLevelEvent, resliceCursorCallback, -0.01f);
}

// True if at least one plane is shown in the 3D view, either as an enabled plane widget or as one
// of the volume's own slice planes.
bool zelSliceViewsManager::slicePlanesShown() const
{
    if (!currentVolume)
        return false;
    for (const auto &widget : currentVolume->planeWidgets.widgets)
        if (widget->GetEnabled())
            return true;
    return currentVolume->slicePlanes.isAnyVisible();
}

// The actor's visibility flag alone isn't enough: it can be on while the axes are not in the
// renderer. The x axis actor stands for the whole set.
bool zelSliceViewsManager::cursorAxesVisible() const
{
    if (!volumeWindow || !volumeWindow->cursorAxes)
        return false;
    vtkActor *actor = volumeWindow->cursorAxes->xAxisActor;
    return actor && actor->GetVisibility() && volumeWindow->renderer()->HasViewProp(actor);
}

// Makes the volume the one on show and connects its image to the three viewers. A null volume, or
// one without an image, only changes currentVolume; the pictures stay, so emptying the views is
// the job of clearVolume.
void zelSliceViewsManager::setVolume(zelVolume *volume)
{
    currentVolume = volume;
    if (!volume || !volume->image)
        return;
    for (const auto &window : sliceWindows)
        if (!window)
            return;

    int dims[3];
    volume->image->GetDimensions(dims);
    updateCornerAnnotations(dims, volume->metaData("Modality"), volume->metaData("Vendor"));

    zelResliceImageViewer *sagittal = sliceWindows[0]->viewer;
    sagittal->SetLookupTable(volume->transferFunction->GetLookupTable());
    // From here on the three viewers use one lookup table and one cursor object, so moving the
    // cursor centre or changing the table in one view affects the others too.
    for (int i = 1; i < 3; ++i) {
        sliceWindows[i]->viewer->SetLookupTable(sagittal->GetLookupTable());
        sliceWindows[i]->viewer->SetResliceCursor(sagittal->GetResliceCursor());
    }

    // Voxels are drawn out to their centres only: a plane one voxel wide would have
    // no area. With a one-voxel axis they are drawn whole.
    const bool thin = dims[0] == 1 || dims[1] == 1 || dims[2] == 1;
    for (int i = 0; i < 3; ++i) {
        zelSliceWindow *window = sliceWindows[i];
        zelResliceImageViewer *viewer = window->viewer;
        viewer->SetInputData(volume->image);
        viewer->SetSlice(volume->currentSlice[i]);
        if (vtkImageMapper3D *mapper = viewer->GetImageActor()->GetMapper())
            mapper->SetBorder(thin);
        vtkRenderer *ren = viewer->GetRenderer();
        if (!ren->HasViewProp(window->cornerAnnotation))
            ren->AddViewProp(window->cornerAnnotation);
        window->cornerAnnotation->VisibilityOn();
        if (!ren->HasViewProp(window->scalarBar))
            ren->AddViewProp(window->scalarBar);
        window->scalarBar->SetLookupTable(viewer->GetLookupTable());
        window->scalarBar->VisibilityOn();
    }

    // Mode first: it moves the slices to the middle of the volume and resets the views. The
    // window/level call after it then also reaches the 3D plane widgets and tells listeners the
    // pair.
    setResliceMode(resliceMode);
    setWindowLevel(volume->window, volume->level);
    if (volumeShownHandler)
        volumeShownHandler(volume);
}

// World position of the three slices, in x, y, z order. In oblique mode this is the cursor centre;
// otherwise it comes from the slice index, so origin -100, spacing 2.5 and slice 40 give 0. Zeros
// are returned when there is no image or a window is missing.
std::array<double, 3> zelSliceViewsManager::slicePositions() const
{
    std::array<double, 3> positions = {0.0, 0.0, 0.0};
    zelVolume *volume = currentVolume;
    if (!volume || !volume->image)
        return positions;
    for (const auto &window : sliceWindows)
        if (!window)
            return positions;
    zelResliceImageViewer *sagittal = sliceWindows[0]->viewer;
    if (sagittal->GetResliceMode() == vtkResliceImageViewer::RESLICE_OBLIQUE) {
        if (vtkResliceCursor *cursor = sagittal->GetResliceCursor())
            for (int i = 0; i < 3; ++i)
                positions[i] = cursor->GetCenter()[i];
        return positions;
    }
    double origin[3], spacing[3];
    volume->image->GetOrigin(origin);
    volume->image->GetSpacing(spacing);
    for (int i = 0; i < 3; ++i)
        positions[i] = origin[i] + sliceWindows[i]->viewer->GetSlice() * spacing[i];
    return positions;
}

// Re-reads the current image after its size, origin or spacing has changed, and puts the slices as
// close as possible to the given world positions. Unlike setVolume it keeps the reslice mode, the
// window/level pair and the camera's pan and zoom. Positions must be in x, y, z order, as
// slicePositions returns them.
void zelSliceViewsManager::takeNewGrid(const std::array<double, 3> &positions)
{
    zelVolume *volume = currentVolume;
    if (!volume || !volume->image)
        return;
    for (const auto &window : sliceWindows)
        if (!window)
            return;
    vtkImageData *image = volume->image;
    int dims[3];
    double origin[3], spacing[3], bounds[6];
    image->GetDimensions(dims);
    image->GetOrigin(origin);
    image->GetSpacing(spacing);
    image->GetBounds(bounds);
    volume->image->GetDimensions(volume->dimensions);
    updateCornerAnnotations(dims, volume->metaData("Modality"), volume->metaData("Vendor"));

    // The nearest slice of the new grid, and the cursor centre inside its bounds.
    double centre[3];
    for (int i = 0; i < 3; ++i) {
        // Highest valid index; an axis without voxels gives 0, so the clamp below always has a
        // valid range.
        const double top = std::max(0, dims[i] - 1);
        // With origin 0 and spacing 0.7, position 30 gives 42.86 and so slice 43; on an axis of 40
        // voxels that is clamped to 39. Zero spacing or a non-finite position falls back to slice
        // 0.
        const double index = spacing[i] != 0.0 ? std::round((positions[i] - origin[i]) / spacing[i]) : 0.0;
        volume->currentSlice[i] = static_cast<int>(std::clamp(std::isfinite(index) ? index : 0.0, 0.0, top));
        // Ordered first, because std::clamp needs its lower limit not to exceed the upper one.
        const double lo = std::min(bounds[2 * i], bounds[2 * i + 1]), hi = std::max(bounds[2 * i], bounds[2 * i + 1]);
        centre[i] = std::clamp(std::isfinite(positions[i]) ? positions[i] : lo, lo, hi);
    }

    zelResliceImageViewer *sagittal = sliceWindows[0]->viewer;
    const bool oblique = sagittal->GetResliceMode() == vtkResliceImageViewer::RESLICE_OBLIQUE;
    // The user's pair: the stock input change sets the image's full range.
    const double window = sagittal->GetColorWindow(), level = sagittal->GetColorLevel();
    const bool thin = dims[0] == 1 || dims[1] == 1 || dims[2] == 1;
    for (int i = 0; i < 3; ++i) {
        zelResliceImageViewer *viewer = sliceWindows[i]->viewer;
        // The same image object, now of another extent: the viewer, its cursor and
        // its point placer read it again.
        viewer->SetInputData(image);
        if (vtkImageMapper3D *mapper = viewer->GetImageActor()->GetMapper())
            mapper->SetBorder(thin);
        if (!oblique)
            viewer->setSliceWithoutRender(volume->currentSlice[i]);
        viewer->SetColorWindow(window);
        viewer->SetColorLevel(level);
        if (vtkResliceCursorLineRepresentation *rep = cursorRepresentation(sliceWindows[i]))
            rep->SetWindowLevel(window, level, 0);
    }
    // The centre moves onto the rounded slice so that the crosshair and the slice shown agree:
    // position 30 from the example above becomes 43 * 0.7 = 30.1. Oblique views have no such grid
    // and keep the exact position.
    if (!oblique)
        for (int i = 0; i < 3; ++i)
            centre[i] = origin[i] + volume->currentSlice[i] * spacing[i];
    if (vtkResliceCursor *cursor = sagittal->GetResliceCursor())
        cursor->SetCenter(centre);
    volume->window = window;
    volume->level = level;
    for (const auto &view : sliceWindows)
        keepCameraInFront(view->viewer->GetRenderer(), bounds);

    // The 3D planes follow axis-aligned slices; oblique ones follow the cursor's next move.
    if (!oblique) {
        for (int i = 0; i < 3; ++i) {
            volume->planeWidgets.widgets[i]->SetSliceIndex(volume->currentSlice[i]);
            volume->syncSlicePlane(i);
        }
    }
}

// For an image whose origin or spacing changed: the slice indices stay and their world positions
// follow. Slice 40 with a new spacing of 2 and origin 0 gives position 80, which takeNewGrid
// rounds back to 40. In oblique mode the cursor centre also goes to the stored slices.
void zelSliceViewsManager::takeNewGeometry()
{
    zelVolume *volume = currentVolume;
    if (!volume || !volume->image)
        return;
    double origin[3], spacing[3];
    volume->image->GetOrigin(origin);
    volume->image->GetSpacing(spacing);
    std::array<double, 3> positions;
    for (int i = 0; i < 3; ++i)
        positions[i] = origin[i] + volume->currentSlice[i] * spacing[i];
    takeNewGrid(positions);
}

// Keeps a deep copy of the volume's voxels as the starting point for rotations, replacing and
// freeing the previous copy. The id and modification time stored with it let the rotation callback
// notice another volume or an edit made in between.
void zelSliceViewsManager::takeRotationSource(zelVolume *volume, bool keepAngles)
{
    if (!volume || !volume->image)
        return;
    if (rotationSourceImage)
        rotationSourceImage->Delete();
    rotationSourceImage = vtkImageData::New();
    rotationSourceImage->DeepCopy(volume->image);
    rotationSourceVolumeId = volume->id;
    rotationSourceImageTime = volume->image->GetMTime();
    for (int i = 0; i < 3; ++i) {
        if (!keepAngles)
            rotationAngles[i] = 0.0;
        // The angle at which the copy was made; later turns are measured from it. With keepAngles
        // the widget's present angle becomes the new zero, without it both start at 0.
        rotationStartAngles[i] = rotationAngles[i];
    }
}

// Returns the views to their empty state and frees the rotation copy. It can be called with no
// volume set: the views are reset again and the cleared handler still runs, but no render is
// requested. The volume itself is not deleted here.
void zelSliceViewsManager::clearVolume()
{
    for (int i = 0; i < 3; ++i) {
        zelSliceWindow *window = sliceWindows[i];
        if (!window)
            continue;
        // The viewer, its cursor and its reslice drop the volume's image here, so
        // the image goes with its volume and nothing of it stays drawn.
        window->showPlaceholder();
        // As a fresh view: no cursor lines over an empty view. resliceMode stays,
        // so the next volume comes back in the mode the user chose.
        if (window->viewer->GetResliceMode() != vtkResliceImageViewer::RESLICE_AXIS_ALIGNED)
            window->viewer->SetResliceModeToAxisAligned();
        window->viewer->Reset();
        vtkRenderer *ren = window->viewer->GetRenderer();
        window->scalarBar->VisibilityOff();
        if (ren && ren->HasViewProp(window->scalarBar))
            ren->RemoveViewProp(window->scalarBar);
        window->cornerAnnotation->VisibilityOff();
        if (ren && ren->HasViewProp(window->cornerAnnotation))
            ren->RemoveViewProp(window->cornerAnnotation);
        if (window->affineWidget->GetEnabled())
            window->affineWidget->SetEnabled(0);
        // Leaves just the view's title, so that the next volume doesn't start with the old size
        // and source lines.
        window->cornerAnnotation->SetText(2, cornerTitles[i]);
    }
    if (rotationSourceImage)
        rotationSourceImage->Delete();
    rotationSourceImage = nullptr;
    rotationSourceVolumeId = -1;
    // With none left, the next import starts axis-aligned, as the unticked box shows.
    if (!volumeWindow || volumeWindow->volumeList.empty())
        resliceMode = false;
    const bool hadVolume = currentVolume != nullptr;
    currentVolume = nullptr;
    if (hadVolume)
        renderAll();
    if (volumeClearedHandler)
        volumeClearedHandler();
}

void zelSliceViewsManager::renderAll()
{
    for (const auto &window : sliceWindows)
        if (window)
            window->scheduleRender();
}

// The common path for a new window/level pair, whichever view it came from. It writes the pair to
// the viewers, the volume and the visible 3D planes, then emits it, so the copies stay equal.
// Without a current volume nothing changes.
void zelSliceViewsManager::setWindowLevel(double window, double level)
{
    if (!currentVolume || !volumeWindow)
        return;
    for (const auto &view : sliceWindows) {
        if (!view)
            continue;
        view->viewer->SetColorWindow(window);
        view->viewer->SetColorLevel(level);
        view->scheduleRender();
    }
    currentVolume->window = window;
    currentVolume->level = level;
    setPlaneWidgetsWindowLevel(window, level);
    emit windowLevelChangedOnInteraction(window, level);
}

void zelSliceViewsManager::setPlaneWidgetsWindowLevel(double window, double level)
{
    if (!currentVolume || !volumeWindow)
        return;
    // Remembers whether a plane took the pair, so the costly 3D view is asked to render only when
    // its picture can have changed.
    bool anySet = false;
    for (const auto &widget : currentVolume->planeWidgets.widgets) {
        if (widget->GetEnabled() && widget->GetTextureVisibility()) {
            widget->SetWindowLevel(window, level, 0);
            anySet = true;
        }
    }
    if (anySet)
        volumeWindow->scheduleRender();
}

// Switches the three views between axis-aligned and oblique and recentres them. Without an image
// it returns early and resliceMode keeps its value, so the stored mode changes only together with
// the viewers.
void zelSliceViewsManager::setResliceMode(bool oblique)
{
    zelVolume *volume = currentVolume;
    if (!volume || !volume->image)
        return;
    for (const auto &window : sliceWindows)
        if (!window)
            return;

    volume->image->GetDimensions(volume->dimensions);
    // Goes to the middle slice on each axis, dropping the previous position: 512 voxels give slice
    // 256, a single voxel gives slice 0.
    for (int i = 0; i < 3; ++i)
        volume->currentSlice[i] = volume->dimensions[i] / 2;

    for (int i = 0; i < 3; ++i) {
        zelResliceImageViewer *viewer = sliceWindows[i]->viewer;
        // Orientation before the slice: a change of orientation recentres the slice,
        // and the slice is clamped to the range of the orientation in force.
        viewer->SetSliceOrientation(i);
        if (oblique) {
            viewer->SetResliceModeToOblique();
        } else {
            viewer->SetResliceModeToAxisAligned();
            viewer->SetSlice(volume->currentSlice[i]);
        }
        if (vtkResliceCursorLineRepresentation *rep = cursorRepresentation(sliceWindows[i])) {
            rep->SetWindowLevel(volume->window, volume->level, 0);
            rep->GetResliceCursorActor()->GetCursorAlgorithm()->SetReslicePlaneNormal(i);
        }
    }

    resetViews(true);
    resliceMode = oblique;
    emit currentSliceDepthChanged();
}

// Resets cursor, slices and cameras, then lines the 3D planes up with the cursor again. With
// windowLevelFromVolume the volume's stored pair is applied; otherwise each viewer gets back the
// pair it had before its reset.
void zelSliceViewsManager::resetViews(bool windowLevelFromVolume)
{
    zelVolume *volume = currentVolume;
    if (!volume)
        return;
    for (const auto &window : sliceWindows) {
        if (!window)
            continue;
        zelResliceImageViewer *viewer = window->viewer;
        // Read before Reset, which may change the pair.
        const double w = viewer->GetColorWindow();
        const double l = viewer->GetColorLevel();
        viewer->Reset();
        viewer->SetColorWindow(windowLevelFromVolume ? volume->window : w);
        viewer->SetColorLevel(windowLevelFromVolume ? volume->level : l);
    }
    // A separate pass, since the viewers share a cursor: fitting starts once every view has been
    // reset.
    for (const auto &window : sliceWindows) {
        if (!window)
            continue;
        window->fitImageToView();
        window->scheduleRender();
    }
    if (!sliceWindows[0])
        return;
    vtkResliceCursor *cursor = sliceWindows[0]->viewer->GetResliceCursor();
    for (int i = 0; i < 3; ++i) {
        vtkPlane *plane = cursor ? cursor->GetPlane(i) : nullptr;
        if (!plane)
            continue;
        vtkImagePlaneWidget *widget = volume->planeWidgets.widgets[i];
        if (auto *source = vtkPlaneSource::SafeDownCast(widget->GetPolyDataAlgorithm())) {
            // Normal and centre are both copied from the cursor plane, so the widget's plane lies
            // exactly in it; UpdatePlacement below makes the widget take up the edited source.
            source->SetNormal(plane->GetNormal());
            source->SetCenter(plane->GetOrigin());
        }
        widget->UpdatePlacement();
    }
    for (int i = 0; i < 3; ++i)
        volume->syncSlicePlane(i);
}

// Carries a changed cursor plane over to the 3D view. The plane is only copied when slice planes
// or the cursor axes are visible there, but the signal goes out in either case. Indices outside 0
// to 2 are ignored.
void zelSliceViewsManager::onResliceAxesChanged(int planeIndex)
{
    if (!currentVolume || !volumeWindow || planeIndex < 0 || planeIndex > 2)
        return;
    const bool cursorShown = cursorAxesVisible();
    if (slicePlanesShown() || cursorShown) {
        if (vtkPlaneSource *plane = cursorPlaneSource(sliceWindows[planeIndex])) {
            currentVolume->setSlicePlane(planeIndex, plane);
            if (cursorShown)
                volumeWindow->cursorAxes->SetPosition(plane->GetCenter());
        }
        volumeWindow->scheduleRender();
    }
    emit resliceAxesChanged(planeIndex);
}

// Follows a wheel step in the 3D view. The slice view must already have stepped, since the new
// position is read from it; sign is only passed on in the signal. With no planes shown the signal
// is the whole effect.
void zelSliceViewsManager::incrementSlice(int planeIndex, int sign)
{
    if (!currentVolume || !volumeWindow || planeIndex < 0 || planeIndex > 2)
        return;
    if (!slicePlanesShown()) {
        emit incrementSliceDepthChanged(planeIndex, sign);
        return;
    }
    if (sliceWindows[0] && sliceWindows[0]->viewer->GetResliceMode() == vtkResliceImageViewer::RESLICE_OBLIQUE) {
        const bool cursorShown = cursorAxesVisible();
        // In oblique mode the step moves the cursor the three views share, so the three planes are
        // updated, not just the one scrolled.
        for (int j = 0; j < 3; ++j) {
            vtkPlaneSource *plane = cursorPlaneSource(sliceWindows[j]);
            if (!plane)
                continue;
            currentVolume->setSlicePlane(j, plane);
            if (cursorShown)
                volumeWindow->cursorAxes->SetPosition(plane->GetCenter());
        }
    } else if (zelSliceWindow *window = sliceWindows[planeIndex]) {
        // The slice the viewer shows after the step; the stored index follows later.
        currentVolume->planeWidgets.widgets[planeIndex]->SetSliceIndex(window->viewer->GetSlice());
        currentVolume->syncSlicePlane(planeIndex);
    }
    volumeWindow->scheduleRender();
    emit incrementSliceDepthChanged(planeIndex, sign);
}

// Points into the plane source's own storage: the caller must not free it, and should copy the
// values if they are needed after the cursor moves. Null for an index outside 0 to 2 or a view
// without a plane.
double *zelSliceViewsManager::resliceCursorCenter(int planeIndex)
{
    if (planeIndex < 0 || planeIndex > 2)
        return nullptr;
    vtkPlaneSource *plane = cursorPlaneSource(sliceWindows[planeIndex]);
    return plane ? plane->GetCenter() : nullptr;
}

void zelSliceViewsManager::updateCornerAnnotations(const int dims[3], std::string modality, std::string vendor)
{
    const bool withSource = !modality.empty() || !vendor.empty();
    // Each view shows the two axes it doesn't look along. A volume of 512 x 400 x 120 gives 400 x
    // 120 for sagittal, 512 x 120 for coronal and 512 x 400 for axial.
    const int shown[3][2] = {{dims[1], dims[2]}, {dims[0], dims[2]}, {dims[0], dims[1]}};
    for (int i = 0; i < 3; ++i) {
        std::string text = cornerTitles[i];
        // Both lines appear as soon as one of the two is known; the other is then left blank after
        // its label.
        if (withSource)
            text += "\nMod: " + modality + "\nVen: " + vendor;
        text += "\nDim: " + std::to_string(shown[i][0]) + " x " + std::to_string(shown[i][1]);
        if (sliceWindows[i])
            sliceWindows[i]->cornerAnnotation->SetText(2, text.c_str());
    }
}

// A name that isn't known, the empty one included, yields the sagittal window. The result is null
// if that window hasn't been created or is gone.
zelSliceWindow *zelSliceViewsManager::sliceWindowByName(std::string name)
{
    return sliceWindows[planeIndexOfName(name.c_str())];
}

} // namespace TVX
