/*
 * Shows one slice of a volume in a render window, under a camera in parallel projection, with a
 * blank image standing in until there is a volume. The viewer's render requests go to
 * scheduleRender(); once a render starts, onRenderStart() brings the viewer and its image actor up
 * to date before the drawing. Fitting and flipping change the camera and leave the image data
 * alone. Each flip ends in a fit, so it discards the user's zoom and pan.
 */
#include "views/zelimagewindow.h"

#include "views/zelaxesactor.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelscalarbaractor.h"

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkCornerAnnotation.h>
#include <vtkImageActor.h>
#include <vtkImageData.h>
#include <vtkImageProperty.h>
#include <vtkImageReslice.h>
#include <vtkImageSliceMapper.h>
#include <vtkInteractorStyleImage.h>
#include <vtkLegendScaleActor.h>
#include <vtkMath.h>
#include <vtkPlane.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkResliceCursor.h>
#include <vtkResliceCursorRepresentation.h>
#include <vtkResliceCursorWidget.h>
#include <vtkScalarBarActor.h>
#include <vtkScalarsToColors.h>
#include <vtkTextProperty.h>

#include <cstring>
#include <iostream>

namespace TVX {

zelImageWindow::zelImageWindow(const char *name, QWidget *parent)
    : zelRenderingWindow(name, parent)
{
    ruler->SetLeftBorderOffset(65);
    ruler->SetTopBorderOffset(35);

    viewer = vtkSmartPointer<zelResliceImageViewer>::New();
    placeholder = vtkSmartPointer<vtkImageData>::New();
    placeholder->SetDimensions(4, 4, 1);
    placeholder->SetOrigin(-2, -2, 0);
    placeholder->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
    // AllocateScalars leaves the memory unset. The 16 is 4 x 4 x 1 voxels of one byte, so it has
    // to follow any change of the dimensions or the scalar type.
    std::memset(placeholder->GetScalarPointer(), 0, 16);
    viewer->SetInputData(placeholder);

    auto style = vtkSmartPointer<vtkInteractorStyleImage>::New();
    style->SetDefaultRenderer(renderer());
    interactor()->SetInteractorStyle(style);

    viewer->SetRenderer(renderer());
    viewer->SetRenderWindow(renderWindow());
    viewer->SetupInteractor(interactor());

    renderer()->GetActiveCamera()->ParallelProjectionOn();

    cameraController = vtkSmartPointer<zelRendererCameraController>::New();
    cameraController->controllerRenderer = renderer();

    createAxesCube(false);

    cornerAnnotation = vtkSmartPointer<vtkCornerAnnotation>::New();
    cornerAnnotation->SetLinearFontScaleFactor(2.0);
    cornerAnnotation->SetNonlinearFontScaleFactor(1.0);
    cornerAnnotation->SetMaximumFontSize(10);
    cornerAnnotation->GetTextProperty()->SetColor(1, 1, 1);
    cornerAnnotation->GetTextProperty()->BoldOn();
    // Corner 2 is the upper left.
    cornerAnnotation->SetText(2, name);
    // Without an image actor of its own the annotation takes the renderer's, and lays
    // its texts out anew whenever that actor's window/level filter changes: on every
    // window/level change. Its texts use none of the tags that actor would fill in.
    annotationImageActor = vtkSmartPointer<vtkImageActor>::New();
    cornerAnnotation->SetImageActor(annotationImageActor);

    scalarBar = vtkSmartPointer<zelScalarBarActor>::New();
    scalarBar->SetTitle("");
    scalarBar->SetOrientationToHorizontal();
    scalarBar->SetWidth(0.25);
    scalarBar->SetHeight(0.1);
    scalarBar->SetNumberOfLabels(6);
    scalarBar->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
    scalarBar->SetPosition(0.735, 0.91);
    scalarBar->SetLabelFormat("%6.0f");
    scalarBar->GetTitleTextProperty()->ItalicOff();
    scalarBar->GetLabelTextProperty()->ItalicOff();
    // Bar and slice read the same table object, so a change made in that table shows in both.
    scalarBar->SetLookupTable(viewer->GetLookupTable());

    setInterpolationMode(1);

    // The viewer's own renders become this view's coalesced requests.
    viewer->setRenderRequestHandler([this] { scheduleRender(); });
    startObserver = vtkSmartPointer<vtkCallbackCommand>::New();
    startObserver->SetCallback(&zelImageWindow::onRenderStart);
    startObserver->SetClientData(this);
    renderWindow()->AddObserver(vtkCommand::StartEvent, startObserver);
}

zelImageWindow::~zelImageWindow()
{
    // The render window and the viewer are reference-counted and can outlive this object. The
    // observer and the handler carry a plain pointer to it, so both are unhooked before anything
    // else.
    renderWindow()->RemoveObserver(startObserver);
    viewer->setRenderRequestHandler(nullptr);
    vtkRenderer *ren = renderer();
    // The constructor puts neither the annotation nor the bar into the renderer, so each is looked
    // up before it is removed.
    if (ren->HasViewProp(cornerAnnotation))
        ren->RemoveViewProp(cornerAnnotation);
    if (ren->HasViewProp(scalarBar))
        ren->RemoveViewProp(scalarBar);
    vtkResliceCursorWidget *cursorWidget = viewer->GetResliceCursorWidget();
    // Done here because the base class, which provides the renderer and interactor, is destroyed
    // only after this body.
    if (cursorWidget->GetEnabled())
        cursorWidget->SetEnabled(0);
}

void zelImageWindow::onRenderStart(vtkObject *, unsigned long, void *clientData, void *)
{
    zelResliceImageViewer *viewer = static_cast<zelImageWindow *>(clientData)->viewer;
    // Comes first, so the checks below read the viewer in the state this render will draw.
    viewer->prepareRender();
    // The actor takes its plane from the first one-voxel axis of its display extent;
    // with a one-voxel axis in the view's plane that is another plane, drawn edge-on.
    vtkImageActor *actor = viewer->GetImageActor();
    // Viewer and mapper both number an orientation by the axis across the slice: 0 for x, 1 for y,
    // 2 for z. For a volume of 1 x 256 x 256 voxels seen along z, the extent is one voxel wide in
    // x as well as in z; the actor would settle on 0, and this sets it back to 2.
    if (auto *mapper = vtkImageSliceMapper::SafeDownCast(actor->GetMapper()))
        if (mapper->GetOrientation() != viewer->GetSliceOrientation())
            mapper->SetOrientation(viewer->GetSliceOrientation());
    // The slice comes through the lookup table with an alpha channel, and VTK draws any
    // image with one in an order-independent translucent pass (extra full-view buffers
    // and a blend), the larger part of a slice render. Through an opaque table every
    // pixel is opaque: the opaque pass draws the same picture.
    vtkScalarsToColors *table = viewer->GetLookupTable();
    // Worked out anew for each render, so a table with transparent entries, or an actor opacity of
    // 0.5, returns the slice to the translucent pass.
    const bool opaque = table && table->IsOpaque() && actor->GetProperty()->GetOpacity() >= 1.0;
    if (actor->GetForceOpaque() != opaque)
        actor->SetForceOpaque(opaque);
}

void zelImageWindow::setInterpolationMode(int mode)
{
    // The mode is set in two places: the reslice interpolates while it cuts the volume, the image
    // actor's property while the slice is scaled to the screen. With a representation of another
    // class only the actor gets it.
    auto *rep = vtkResliceCursorRepresentation::SafeDownCast(viewer->GetResliceCursorWidget()->GetRepresentation());
    if (rep) {
        if (auto *reslice = vtkImageReslice::SafeDownCast(rep->GetReslice()))
            reslice->SetInterpolationMode(mode);
    }
    viewer->GetImageActor()->GetProperty()->SetInterpolationType(mode);
}

void zelImageWindow::fitImageToView()
{
    vtkImageData *input = viewer->GetInput();
    if (!input)
        return;
    vtkRenderer *ren = viewer->GetRenderer();
    if (!ren)
        return;
    double bounds[6];
    input->GetBounds(bounds);
    ren->ResetCamera(bounds);
    // computeFitScale() works from what the controller holds, so the bounds and spacing of the
    // current input are handed over before the call.
    std::copy(bounds, bounds + 6, cameraController->imageBounds);
    input->GetSpacing(cameraController->imageSpacing);
    const double scale = cameraController->computeFitScale();
    std::cout << "scale: " << scale << "\n";
    // ResetCamera() centres the image but also sets a parallel scale of its own, so this one has
    // to come after it. The scale is half the height of the view in world units: 100 shows 200
    // units from top to bottom. Nothing here asks for a render.
    ren->GetActiveCamera()->SetParallelScale(scale);
}

void zelImageWindow::showPlaceholder()
{
    viewer->SetInputData(placeholder);
    if (vtkResliceCursor *cursor = viewer->GetResliceCursor()) {
        // The image goes in before the centre, because the cursor ignores a centre outside its
        // image. The placeholder spans -2 to 1 in x and y, so its centre is (-0.5, -0.5, 0).
        cursor->SetImage(placeholder);
        cursor->SetCenter(placeholder->GetCenter());
    }
    // The representation's reslice keeps its input until its next rebuild.
    auto *rep = vtkResliceCursorRepresentation::SafeDownCast(viewer->GetResliceCursorWidget()->GetRepresentation());
    if (rep)
        if (auto *reslice = vtkImageReslice::SafeDownCast(rep->GetReslice()))
            reslice->SetInputData(placeholder);
}

bool zelImageWindow::slicePlane(double origin[3], double normal[3])
{
    const int axis = viewer->GetSliceOrientation();
    // The placeholder counts as no image. On each false return, here and below, origin and normal
    // are left as the caller passed them.
    if (axis < 0 || axis > 2 || !viewer->GetInput() || viewer->GetInput() == placeholder)
        return false;
    if (viewer->GetResliceMode() == vtkResliceImageViewer::RESLICE_OBLIQUE) {
        vtkResliceCursor *cursor = viewer->GetResliceCursor();
        vtkPlane *plane = cursor && cursor->GetImage() ? cursor->GetPlane(axis) : nullptr;
        if (!plane)
            return false;
        plane->GetOrigin(origin);
        plane->GetNormal(normal);
        return true;
    }
    // The actor's extent is the one slice shown.
    double b[6];
    viewer->GetImageActor()->GetBounds(b);
    if (!vtkMath::AreBoundsInitialized(b))
        return false;
    // The middle of the bounds is a point on the slice, as they have no thickness along the axis:
    // with axis 2 and bounds 0 to 100, 0 to 80 and 30 to 30, the origin is (50, 40, 30) and the
    // normal (0, 0, 1).
    for (int k = 0; k < 3; ++k) {
        origin[k] = (b[2 * k] + b[2 * k + 1]) / 2;
        normal[k] = k == axis ? 1 : 0;
    }
    return true;
}

void zelImageWindow::flipHorizontal()
{
    vtkRenderer *ren = viewer->GetRenderer();
    if (!ren)
        return;
    vtkCamera *camera = ren->GetActiveCamera();
    double p[3], f[3], up[3];
    camera->GetPosition(p);
    camera->GetFocalPoint(f);
    camera->GetViewUp(up);
    // Moves the camera to the opposite side of the focal point. From (0, 0, 10) with up (0, 1, 0),
    // looking at the origin, it goes to (0, 0, -10) with up (0, -1, 0): +x stays on the right and
    // +y is now at the bottom. Without the reversed up vector, left and right would swap instead.
    camera->SetPosition(2 * f[0] - p[0], 2 * f[1] - p[1], 2 * f[2] - p[2]);
    camera->SetViewUp(-up[0], -up[1], -up[2]);
    // fitImageToView() returns early when there is no input, and the clipping range would then
    // still belong to the old camera position.
    ren->ResetCameraClippingRange();
    fitImageToView();
}

void zelImageWindow::flipVertical()
{
    vtkRenderer *ren = viewer->GetRenderer();
    if (!ren)
        return;
    vtkCamera *camera = ren->GetActiveCamera();
    // Azimuth() turns the camera about the view-up vector, so that vector must be square to the
    // line of sight for 180 degrees to end exactly opposite. If it leaned by 10 degrees, the new
    // view would be 20 degrees off.
    camera->OrthogonalizeViewUp();
    camera->Azimuth(180);
    fitImageToView();
}

} // namespace TVX
