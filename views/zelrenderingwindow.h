#pragma once
// The base of the five render views: name, trackball interaction, the
// volume-rendering speed/quality policy, the scene decorations and the screen
// capture filter every view shares.
#include "data/zelboundingboxoutline.h"
#include "platform/zelqrenderview.h"
#include "views/zelaxesactor.h"

#include <vtkObject.h>
#include <vtkSmartPointer.h>

#include <cstdint>

class vtkAxesActor;
class vtkImageData;
class vtkLegendScaleActor;
class vtkRenderer;

namespace TVX {

class zelAxes3D;
class zelLogoWidget;
class zelScreenCaptureFilter;

// Computes the parallel scale that fits one image plane into a 2D view.
class zelRendererCameraController : public vtkObject
{
public:
    static zelRendererCameraController *New();
    vtkTypeMacro(zelRendererCameraController, vtkObject);

    // Plane code 1: x/z, 2: y/z, anything else: x/y. Always > 0: a flat
    // in-plane extent (one voxel wide) takes the other one, a one-voxel plane
    // its voxel spacing.
    double computeFitScale();

    vtkRenderer *controllerRenderer = nullptr; // not owned
    double imageBounds[6] = {1, 1, 1, 1, 1, 1};
    double imageSpacing[3] = {1, 1, 1};
    int planeCode = 0;

protected:
    zelRendererCameraController() = default;
    ~zelRendererCameraController() override = default;

private:
    zelRendererCameraController(const zelRendererCameraController &) = delete;
    void operator=(const zelRendererCameraController &) = delete;
};

class zelRenderingWindow : public zelQRenderView
{
public:
    // Interactive quality codes, as the volume controls list them.
    enum InteractiveQuality { Adaptive = 0, Normal = 1, Maximum = 2 };

    zelRenderingWindow(const char *name, QWidget *parent = nullptr);
    ~zelRenderingWindow() override;

    // Keeps the near distance; far = near + z extent of the visible props + margin,
    // never closer than what ResetCameraClippingRange gives for them.
    void updateClippingRange(double margin);
    void fitBoundingBoxToVisibleProps();
    // Replaces the logo overlay; the old one is switched off and detached.
    zelLogoWidget *setLogoImage(vtkImageData *image);
    virtual void updateFollowerCameras();
    void updateOriginAxesScale();
    void setOriginAxesVisible(bool visible);

    void setUpdateRate(double rate);
    void setInteractiveQuality(int quality);

    // Colours under the group named after the render window.
    void writeBackgroundSettings();
    void readBackgroundSettings();

    // The pixel size at the focal point that setInteractiveQuality prints;
    // infinite for a window without height.
    double focalPixelSize();
    // Creates the axes cube with its marker widget on this view's interactor.
    void createAxesCube(bool enabled);

    double originAxesScaleDivisor = 20.0;
    vtkSmartPointer<vtkAxesActor> originAxes;
    vtkSmartPointer<zelAxes3D> cursorAxes;
    vtkSmartPointer<zelAxesCubeActor> axesCube;
    vtkSmartPointer<vtkLegendScaleActor> ruler;
    zelBoundingBoxOutline boundingBox;
    vtkSmartPointer<zelLogoWidget> logoWidget;
    zelScreenCaptureFilter *captureFilter = nullptr;
    int interactiveQuality = Adaptive;
    std::int64_t gpuMemorySize = 0;
};

} // namespace TVX
