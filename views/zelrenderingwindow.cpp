/*
 * Sets up a render view with trackball interaction and its decorations: ruler, origin axes,
 * bounding box, logo and axes cube. The constructor creates most of them hidden or not yet in the
 * scene, later calls show, scale or replace them, and the destructor detaches them while the
 * renderer still exists. Clipping and the size of the origin axes both follow from the bounds of
 * the visible props. Volume quality and update rate share the stored quality code. A small camera
 * helper works out the parallel scale that fits an image plane into a viewport.
 */
#include "views/zelrenderingwindow.h"

#include "views/zelaxes3d.h"
#include "views/zelaxesactor.h"
#include "views/zellogowidget.h"
#include "views/zelscreencapturefilter.h"

#include <QCoreApplication>
#include <QSettings>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkAxesActor.h>
#include <vtkAxisActor2D.h>
#include <vtkCamera.h>
#include <vtkCullerCollection.h>
#include <vtkFixedPointVolumeRayCastMapper.h>
#include <vtkImageData.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkLegendScaleActor.h>
#include <vtkObjectFactory.h>
#include <vtkOpenGLGPUVolumeRayCastMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTextProperty.h>
#include <vtkTransform.h>
#include <vtkVolume.h>
#include <vtkVolumeCollection.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace TVX {

vtkStandardNewMacro(zelRendererCameraController);

// A parallel scale is half the visible height in world units, hence the factor 0.5 on both ways
// out.
double zelRendererCameraController::computeFitScale()
{
    const double *b = imageBounds;
    int across = 0, up = 1;
    if (planeCode == 1) {
        across = 0;
        up = 2;
    } else if (planeCode == 2) {
        across = 1;
        up = 2;
    }
    double W = b[2 * across + 1] - b[2 * across];
    double H = b[2 * up + 1] - b[2 * up];
    // Written as negated comparisons so that inverted extents and NaN count as flat too. With the
    // default bounds, all 1, and spacing 1 this gives a 1 by 1 plane and, without a renderer, a
    // scale of 0.5.
    if (!(W > 0) && !(H > 0)) {
        W = std::abs(imageSpacing[across]);
        H = std::abs(imageSpacing[up]);
        if (!(W > 0))
            W = 1.0;
        if (!(H > 0))
            H = W;
    } else if (!(W > 0)) {
        W = H;
    } else if (!(H > 0)) {
        H = W;
    }
    int w = 0, h = 0;
    if (controllerRenderer) {
        const int *size = controllerRenderer->GetSize();
        w = size[0];
        h = size[1];
    }
    // An unsized viewport (never shown) has no aspect: fit the height.
    if (w <= 0 || h <= 0)
        return 0.5 * H;
    // h / H > w / W, without dividing by a flat extent.
    const double visibleHeight = double(h) * W > double(w) * H ? W / w * h : H;
    // Example: a plane 200 wide and 100 high in a 400 by 400 viewport. 400 * 200 is more than 400
    // * 100, so the width decides: 200 / 400 * 400 = 200 units are visible in height and the scale
    // is 100.
    return 0.5 * visibleHeight;
}

// VTK marks empty bounds by a minimum above the maximum (1, -1). A flat extent, with both equal,
// still counts as initialized.
static bool boundsInitialized(const double b[6])
{
    return b[0] <= b[1] && b[2] <= b[3] && b[4] <= b[5];
}

zelRenderingWindow::zelRenderingWindow(const char *name, QWidget *parent)
    : zelQRenderView(parent),
      boundingBox(1.0, 0.0, 1.0)
{
    VTKWidget()->setWindowTitle(QString::fromUtf8(name));
    VTKWidget()->setObjectName(QString::fromUtf8(name));
    // This name is also the settings group of the background colours, so a renamed view no longer
    // finds the colours it stored.
    renderWindow()->SetWindowName(name);

    setOrientationWidgetVisible(false);
    setZoomFactor(0.05);
    setPitchDirection(PitchUp);
    setRollDirection(RollRight);
    setYawDirection(YawLeft);

    // This switch is global to VTK: it silences the warnings and errors of the whole process, not
    // just those of this view.
    vtkObject::GlobalWarningDisplayOff();

    vtkRenderer *ren = renderer();
    // Explicit bounds, because the scene has no props yet that the camera could be framed on.
    ren->ResetCamera(-100, 100, -100, 100, -100, 100);

    auto style = vtkSmartPointer<vtkInteractorStyleTrackballCamera>::New();
    style->SetDefaultRenderer(ren);
    interactor()->SetInteractorStyle(style);

    // The formula of setUpdateRate for a rate of 20: 20^1.5 / 10 is about 8.9 frames per second.
    interactor()->SetDesiredUpdateRate(std::pow(20.0, 1.5) / 10.0);
    // A rate this low allows a resting frame 10000 seconds, so it is drawn without giving up
    // detail for speed.
    interactor()->SetStillUpdateRate(0.0001);

    // The default frustum-coverage culler drops props that cover few pixels.
    ren->RemoveCuller(ren->GetCullers()->GetLastItem());

    updateClippingRange(50);

    // A plain owning pointer; the destructor deletes it while the render window it was given still
    // exists.
    captureFilter = new zelScreenCaptureFilter(renderWindow());

    ruler = vtkSmartPointer<vtkLegendScaleActor>::New();
    ruler->RightAxisVisibilityOff();
    ruler->TopAxisVisibilityOn();
    ruler->LeftAxisVisibilityOn();
    ruler->BottomAxisVisibilityOff();
    ruler->SetTopBorderOffset(65);
    ruler->SetLeftBorderOffset(145);
    ruler->LegendVisibilityOff();
    ruler->SetLabelModeToDistance();
    ruler->VisibilityOff();
    const std::pair<vtkAxisActor2D *, int> axes[2] = {{ruler->GetLeftAxis(), 40}, {ruler->GetTopAxis(), 80}};
    for (const auto &[axis, fontSize] : axes) {
        vtkTextProperty *text = axis->GetLabelTextProperty();
        text->BoldOn();
        text->ItalicOff();
        text->ShadowOff();
        text->SetFontSize(fontSize);
        text->SetFontFamilyToArial();
        axis->SetNumberOfLabels(5);
        axis->SetNumberOfMinorTicks(4);
        axis->TickVisibilityOn();
        axis->SetFontFactor(1.0);
        axis->RulerModeOff();
        axis->AdjustLabelsOff();
        axis->PickableOff();
        axis->DragableOff();
        // Needed with the next line for the font sizes 40 and 80 to take effect; otherwise the
        // axis works out its own text size.
        axis->SizeFontRelativeToAxisOff();
        axis->UseFontSizeFromPropertyOn();
    }

    originAxes = vtkSmartPointer<vtkAxesActor>::New();
    originAxes->SetPosition(0, 0, 0);
    originAxes->AxisLabelsOff();

    cursorAxes = vtkSmartPointer<zelAxes3D>::New();
}

zelRenderingWindow::~zelRenderingWindow()
{
    // Switched off and detached before the reference goes, so a caller who still holds the widget
    // keeps one that no longer touches this view's interactor.
    if (logoWidget) {
        logoWidget->SetEnabled(0);
        logoWidget->SetInteractor(nullptr);
        logoWidget = nullptr;
    }
    vtkRenderer *ren = renderer();
    boundingBox.setLabelsVisible(ren, 0);
    boundingBox.setVisible(ren, 0);
    if (ren->HasViewProp(ruler))
        ren->RemoveViewProp(ruler);
    ruler = nullptr;
    if (axesCube) {
        axesCube->release();
        axesCube = nullptr;
    }
    cursorAxes = nullptr;
    if (ren->HasViewProp(originAxes))
        ren->RemoveViewProp(originAxes);
    originAxes = nullptr;
    delete captureFilter;
    captureFilter = nullptr;
}

void zelRenderingWindow::createAxesCube(bool enabled)
{
    axesCube = vtkSmartPointer<zelAxesCubeActor>::New();
    // A VTK widget can only be enabled once it has an interactor, so this order matters.
    axesCube->markerWidget->SetInteractor(interactor());
    axesCube->markerWidget->SetEnabled(enabled ? 1 : 0);
}

void zelRenderingWindow::updateClippingRange(double margin)
{
    vtkRenderer *ren = renderer();
    double b[6];
    ren->ComputeVisiblePropBounds(b);
    // Nothing visible: there is no extent to cover, the range stays as it is.
    if (!boundsInitialized(b))
        return;
    vtkCamera *camera = ren->GetActiveCamera();
    double range[2];
    camera->GetClippingRange(range);
    // Has to be read before ResetCameraClippingRange, which overwrites both distances.
    const double nearDistance = range[0];
    // Example: near 10, z extent 200 and margin 50 give 260. If the reset below asks for 400, far
    // becomes 400; if it asks for 240, far stays 260.
    double farDistance = nearDistance + (b[5] - b[4]) + margin;

    // The z extent alone undershoots when the camera does not look along z.
    ren->ResetCameraClippingRange(b);
    double reset[2];
    camera->GetClippingRange(reset);
    farDistance = std::max(farDistance, reset[1]);
    camera->SetClippingRange(nearDistance, farDistance);
}

void zelRenderingWindow::fitBoundingBoxToVisibleProps()
{
    double b[6];
    renderer()->ComputeVisiblePropBounds(b);
    boundingBox.setBounds(b);
}

// The returned pointer belongs to logoWidget; the next call replaces that widget, so don't keep it
// without taking a reference.
zelLogoWidget *zelRenderingWindow::setLogoImage(vtkImageData *image)
{
    if (logoWidget) {
        logoWidget->SetEnabled(0);
        logoWidget->SetInteractor(nullptr);
    }
    logoWidget = vtkSmartPointer<zelLogoWidget>::New();
    logoWidget->logoRepresentation->SetImage(image);
    logoWidget->SetInteractor(interactor());
    logoWidget->SetEnabled(1);
    return logoWidget;
}

void zelRenderingWindow::updateFollowerCameras()
{
    boundingBox.setLabelsCamera(renderer()->GetActiveCamera());
}

void zelRenderingWindow::updateOriginAxesScale()
{
    // Guards the division below. The member itself changes, so later calls see 1 as well.
    if (originAxesScaleDivisor == 0.0)
        originAxesScaleDivisor = 1.0;
    double b[6];
    renderer()->ComputeVisiblePropBounds(b);
    // Nothing visible: no size to scale to, the axes keep their scale.
    if (!boundsInitialized(b))
        return;
    const double diagonal = std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) +
                                      (b[5] - b[4]) * (b[5] - b[4]));
    // Example: visible bounds of ±100 on each axis have a diagonal of about 346.4; with the
    // divisor 20 the factor is about 17.3.
    const double factor = diagonal / originAxesScaleDivisor;
    // A new transform each time, so that factors replace one another instead of multiplying up.
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Scale(factor, factor, factor);
    originAxes->SetUserTransform(transform);
}

void zelRenderingWindow::setOriginAxesVisible(bool visible)
{
    vtkRenderer *ren = renderer();
    if (visible) {
        // Scaled before they are added, so that newly shown axes don't count in the bounds they
        // are sized from.
        updateOriginAxesScale();
        if (!ren->HasViewProp(originAxes))
            ren->AddActor(originAxes);
        originAxes->VisibilityOn();
    } else {
        originAxes->VisibilityOff();
        if (ren->HasViewProp(originAxes))
            ren->RemoveActor(originAxes);
    }
}

// Reads the stored quality, so after a change of quality call this again for the rate to follow.
// At Maximum the base is 0, which asks for the slowest rate and leaves moving frames the most
// time. Otherwise a rate of 4 gives 4^1.5 / 10 = 0.8, and rates of zero or below are raised to
// 0.0001 first, as a negative base has no real power of 1.5.
void zelRenderingWindow::setUpdateRate(double rate)
{
    const double base = interactiveQuality == Maximum ? 0.0 : std::max(rate, 0.0001);
    interactor()->SetDesiredUpdateRate(std::pow(base, 1.5) / 10.0);
}

double zelRenderingWindow::focalPixelSize()
{
    vtkCamera *camera = renderer()->GetActiveCamera();
    const int height = renderWindow()->GetSize()[1];
    if (height <= 0)
        return std::numeric_limits<double>::infinity();
    // Multiplying by pi / 360 gives half the view angle in radians. Example: distance 500, angle
    // 30 and height 600 give 1000 * 0.268 / 600, about 0.45 world units per pixel.
    return camera->GetDistance() * 2.0 * std::tan(camera->GetViewAngle() * 3.1416 / 360.0) / height;
}

// Applies the quality to the volumes in the renderer at this moment; one added later needs another
// call. A code outside the enum leaves the mapper switches alone, yet still sets the sample
// distances and is stored.
void zelRenderingWindow::setInteractiveQuality(int quality)
{
    const double d = focalPixelSize();
    std::cout << "Sample distances: " << d << std::endl;
    // Steps along a ray are one pixel size long but at most 1.0, which is also the result for the
    // infinite size of a window without height.
    const double s = std::min(1.0, d);

    vtkVolumeCollection *volumes = renderer()->GetVolumes();
    vtkCollectionSimpleIterator it;
    volumes->InitTraversal(it);
    while (vtkVolume *volume = volumes->GetNextVolume(it)) {
        vtkAbstractVolumeMapper *mapper = volume->GetMapper();
        // Any other mapper, or a volume without one, fails both casts and is left as it is.
        if (auto *cpu = vtkFixedPointVolumeRayCastMapper::SafeDownCast(mapper)) {
            switch (quality) {
            case Adaptive:
                cpu->AutoAdjustSampleDistancesOn();
                cpu->LockSampleDistanceToInputSpacingOff();
                cpu->SetImageSampleDistance(1.0);
                break;
            case Normal:
                cpu->AutoAdjustSampleDistancesOff();
                // Locked, the mapper derives its step from the voxel spacing rather than from the
                // distance set below.
                cpu->LockSampleDistanceToInputSpacingOn();
                cpu->SetImageSampleDistance(1.0);
                break;
            case Maximum:
                cpu->AutoAdjustSampleDistancesOff();
                cpu->LockSampleDistanceToInputSpacingOff();
                // Half a pixel between rays in both directions, so four rays per pixel instead of
                // one.
                cpu->SetImageSampleDistance(0.5);
                break;
            default:
                break;
            }
            cpu->SetSampleDistance(static_cast<float>(s));
            cpu->SetInteractiveSampleDistance(static_cast<float>(s));
        } else if (auto *gpu = vtkOpenGLGPUVolumeRayCastMapper::SafeDownCast(mapper)) {
            switch (quality) {
            case Adaptive:
                gpu->AutoAdjustSampleDistancesOn();
                gpu->LockSampleDistanceToInputSpacingOff();
                break;
            case Normal:
                gpu->AutoAdjustSampleDistancesOff();
                gpu->LockSampleDistanceToInputSpacingOn();
                break;
            case Maximum:
                gpu->AutoAdjustSampleDistancesOff();
                gpu->LockSampleDistanceToInputSpacingOff();
                break;
            default:
                break;
            }
            gpu->SetSampleDistance(static_cast<float>(s));
            // Zero means no limit was chosen and keeps the mapper's own.
            if (gpuMemorySize != 0)
                gpu->SetMaxMemoryInBytes(static_cast<vtkIdType>(gpuMemorySize));
            // Shifts the ray starts a little, which turns visible banding into fine noise.
            gpu->UseJitteringOn();
        }
    }
    interactiveQuality = quality;
}

void zelRenderingWindow::writeBackgroundSettings()
{
    QSettings settings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    // Group and keys must match those in readBackgroundSettings. Views with the same window name
    // share their colours.
    settings.beginGroup(QString::fromUtf8(renderWindow()->GetWindowName()));
    settings.setValue("BackgroundColor", backgroundColor());
    settings.setValue("BackgroundColor2", backgroundColor2());
    settings.endGroup();
}

// A stored value that is no valid colour counts as absent.
static QColor storedColor(QSettings &settings, const char *key, const QColor &current)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return current;
    const QColor color = value.value<QColor>();
    return color.isValid() ? color : current;
}

void zelRenderingWindow::readBackgroundSettings()
{
    QSettings settings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    settings.beginGroup(QString::fromUtf8(renderWindow()->GetWindowName()));
    // The present colour is the fallback, so a missing or invalid entry changes nothing.
    setBackgroundColor(storedColor(settings, "BackgroundColor", backgroundColor()));
    setBackgroundColor2(storedColor(settings, "BackgroundColor2", backgroundColor2()));
    settings.endGroup();
}

} // namespace TVX
