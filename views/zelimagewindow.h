#pragma once
// A 2D view: one resliced plane of a volume with image interaction, a parallel
// camera, a corner annotation and a horizontal scalar bar.
#include "views/zelrenderingwindow.h"

class vtkCallbackCommand;
class vtkCornerAnnotation;
class vtkImageActor;
class vtkImageData;
class vtkScalarBarActor;

namespace TVX {

class zelResliceImageViewer;

class zelImageWindow : public zelRenderingWindow
{
public:
    zelImageWindow(const char *name, QWidget *parent = nullptr);
    ~zelImageWindow() override;

    // 0 nearest, 1 linear, 2 cubic; out-of-range values are clamped by VTK.
    void setInterpolationMode(int mode);
    void fitImageToView();
    void flipHorizontal(); // mirrors top to bottom
    void flipVertical();   // mirrors left to right
    // Gives the viewer and its reslice cursor the empty image the view starts
    // with, so nothing of a volume shown before stays referenced or drawn.
    void showPlaceholder();
    // The plane of the slice shown: a point on it and its normal, in world
    // coordinates; the resliced plane in oblique mode. False before the view
    // shows an image.
    bool slicePlane(double origin[3], double normal[3]);

    vtkSmartPointer<zelResliceImageViewer> viewer;
    vtkSmartPointer<zelRendererCameraController> cameraController;
    vtkSmartPointer<vtkCornerAnnotation> cornerAnnotation;
    vtkSmartPointer<vtkScalarBarActor> scalarBar;

private:
    static void onRenderStart(vtkObject *, unsigned long, void *clientData, void *);

    vtkSmartPointer<vtkImageData> placeholder;
    vtkSmartPointer<vtkImageActor> annotationImageActor; // empty, never changes
    vtkSmartPointer<vtkCallbackCommand> startObserver;
};

} // namespace TVX
