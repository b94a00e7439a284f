/*
 * Shows image slices either axis-aligned or oblique, with a reslice cursor whose centre can be
 * dragged but whose axes never turn by dragging. The viewer's constructor ties together cursor,
 * representation and widget, and InstallPipeline then switches between image actor and cursor
 * widget according to the mode. During a drag the representation turns mouse positions into a new
 * cursor centre, measured from where the drag began. Rendering can be handed to a callback, with
 * separate entry points to draw at once or to change the slice without drawing.
 */
#include "views/zelresliceimageviewer.h"

#include <vtkCamera.h>
#include <vtkImageActor.h>
#include <vtkImageData.h>
#include <vtkImageMapToWindowLevelColors.h>
#include <vtkInteractorObserver.h>
#include <vtkObjectFactory.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkResliceCursor.h>
#include <vtkResliceCursorActor.h>
#include <vtkResliceCursorPicker.h>
#include <vtkResliceCursorPolyDataAlgorithm.h>
#include <vtkResliceCursorWidget.h>
#include <vtkSmartPointer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <algorithm>
#include <cstring>

namespace TVX {

vtkStandardNewMacro(zelResliceCursorLineRepresentation);
vtkStandardNewMacro(zelResliceImageViewer);

// ---- cursor ------------------------------------------------------------------

vtkStandardNewMacro(zelResliceCursor);

zelResliceCursor::zelResliceCursor()
{
    setAxisAlignedViewUps();
}

void zelResliceCursor::Reset()
{
    Superclass::Reset();
    // After the base reset, so that these view-ups are the ones that remain.
    setAxisAlignedViewUps();
}

void zelResliceCursor::setAxisAlignedViewUps()
{
    // Those of the axis-aligned cameras: the stock axial one points down, and the
    // oblique cameras take their view-up from here.
    SetXViewUp(0, 0, 1);
    SetYViewUp(0, 0, 1);
    SetZViewUp(0, 1, 0);
}

// ---- cursor representation ---------------------------------------------------

zelResliceCursorLineRepresentation::zelResliceCursorLineRepresentation()
{
    // A fraction of the window's diagonal: in an 800 by 600 window, 0.01 is about 10 pixels around
    // a line.
    Picker->SetTolerance(0.01);
}

// Gives the centre component that must not change while the given axis is dragged, or -1 for none.
// Example: "Coronal" with axis 0 gives 2, so z stays. The name has to match exactly; an unknown or
// null one holds nothing.
int zelResliceCursorLineRepresentation::heldComponent(const char *viewName, int axis)
{
    if (!viewName)
        return -1;
    struct Rule
    {
        const char *view;
        int held[3]; // per dragged axis
    };
    static const Rule rules[] = {
        {"Axial", {1, 0, -1}},
        {"Coronal", {2, -1, 0}},
        {"Sagittal", {-1, 2, 1}},
    };
    if (axis < 0 || axis > 2)
        return -1;
    for (const Rule &r : rules)
        if (std::strcmp(viewName, r.view) == 0)
            return r.held[axis];
    return -1;
}

// Each way out stores the event position, because the next event measures its change from it. A
// path that skipped this would make the following step too large.
void zelResliceCursorLineRepresentation::WidgetInteraction(double e[2])
{
    if (ManipulationMode == WindowLevelling) {
        WindowLevel(e[0], e[1]);
        LastEventPosition[0] = e[0];
        LastEventPosition[1] = e[1];
        return;
    }

    vtkResliceCursor *cursor = GetResliceCursor();
    if (InteractionState == Outside || !Renderer || !cursor) {
        LastEventPosition[0] = e[0];
        LastEventPosition[1] = e[1];
        return;
    }

    if (cursor->GetThickMode() && ManipulationMode == ResizeThickness) {
        const int height = Renderer->GetSize()[1];
        // Example: 50 pixels up in a view 400 high gives 1 + 100 / 400 = 1.25, so 10 becomes 12.5.
        // Each event scales the current thickness, so the factors multiply over a drag.
        const double factor = height > 0 ? 1.0 + 2.0 * (e[1] - LastEventPosition[1]) / height : 1.0;
        double t[3];
        cursor->GetThickness(t);
        cursor->SetThickness(t[0] * factor, t[1] * factor, t[2] * factor);
        LastEventPosition[0] = e[0];
        LastEventPosition[1] = e[1];
        return;
    }

    // Dragging only ever moves the centre; with a key held nothing moves, so
    // the cursor axes are never rotated.
    if (Modifier == 0) {
        if (InteractionState == OnCenter) {
            double pick[3];
            DisplayToReslicePlaneIntersection(e, pick);
            // Start centre plus the way moved since the grab: with centre 10, grabbed at 12 and
            // now at 15, it becomes 13. The centre therefore doesn't jump to the mouse, and no
            // rounding piles up from event to event.
            double center[3];
            for (int i = 0; i < 3; ++i)
                center[i] = StartCenterPosition[i] + pick[i] - StartPickPosition[i];
            cursor->SetCenter(center);
        } else if (InteractionState == OnAxis1) {
            MoveCenterAlongAxis(e, GetCursorAlgorithm()->GetPlaneAxis1());
        } else if (InteractionState == OnAxis2) {
            MoveCenterAlongAxis(e, GetCursorAlgorithm()->GetPlaneAxis2());
        }
    }

    LastEventPosition[0] = e[0];
    LastEventPosition[1] = e[1];
    if (TextActor)
        TextActor->SetVisibility(0);
}

void zelResliceCursorLineRepresentation::MoveCenterAlongAxis(double e[2], int axis)
{
    vtkResliceCursor *cursor = GetResliceCursor();
    if (!Renderer || !cursor)
        return;
    // Compares with the previous event, so the caller may update LastEventPosition only after this
    // call. An event without movement leaves the centre alone.
    double now[4], last[4];
    vtkInteractorObserver::ComputeDisplayToWorld(Renderer, e[0], e[1], 0, now);
    vtkInteractorObserver::ComputeDisplayToWorld(Renderer, LastEventPosition[0], LastEventPosition[1], 0, last);
    if (now[0] == last[0] && now[1] == last[1] && now[2] == last[2])
        return;

    double pick[3];
    DisplayToReslicePlaneIntersection(e, pick);
    double center[3];
    for (int i = 0; i < 3; ++i)
        center[i] = StartCenterPosition[i] + pick[i] - StartPickPosition[i];

    vtkRenderWindow *window = Renderer->GetRenderWindow();
    // The rule depends on the render window's name. The held component goes back to its value at
    // the start of the drag, not to the current one, so it can't drift.
    const int held = heldComponent(window ? window->GetWindowName() : nullptr, axis);
    if (held >= 0)
        center[held] = StartCenterPosition[held];
    cursor->SetCenter(center);
}

// ---- viewer ------------------------------------------------------------------

zelResliceImageViewer::zelResliceImageViewer()
{
    auto cursor = vtkSmartPointer<zelResliceCursor>::New();
    cursor->SetThickMode(0);
    cursor->SetThickness(10, 10, 10);
    cursor->SetHole(0);

    auto rep = vtkSmartPointer<zelResliceCursorLineRepresentation>::New();
    vtkResliceCursorActor *cursorActor = rep->GetResliceCursorActor();
    cursorActor->GetCursorAlgorithm()->SetResliceCursor(cursor);
    cursorActor->GetCursorAlgorithm()->SetReslicePlaneNormal(SliceOrientation);

    // Centreline i marks plane i in the other two views, in that plane's colour.
    // Each is a ribbon spanning the view's normal, seen edge-on: as a surface it
    // covers no pixel, and lit its edges come out dark. Its edges, drawn flat, are
    // the lines, the one on the camera's side in front of the slice.
    const double colors[3][3] = {{0.8, 0.2, 0}, {0, 0.8, 0.2}, {0, 0.2, 0.8}};
    for (int i = 0; i < 3; ++i) {
        vtkProperty *p = cursorActor->GetCenterlineProperty(i);
        p->SetEdgeColor(colors[i][0], colors[i][1], colors[i][2]);
        p->SetColor(colors[i][0], colors[i][1], colors[i][2]);
        p->SetRepresentationToWireframe();
        p->LightingOff();
    }
    cursorActor->PickableOn();

    vtkTextProperty *text = rep->textActor()->GetTextProperty();
    text->SetFontSize(10);
    text->SetFontFamilyToArial();
    text->SetJustificationToLeft();
    text->BoldOn();
    text->ItalicOff();
    text->ShadowOff();
    rep->DisplayTextOn();
    // Present but never drawn.
    text->SetOpacity(0);

    ResliceCursorWidget->SetRepresentation(rep);
    SliceScrollOnMouseWheelOff();

    // A virtual call made by a base constructor can't reach this class's version, so it is called
    // here, once the representation is in place.
    InstallPipeline();
}

// Example: z bounds 0 to 300 with spacing 1, 1, 4 have a mean spacing of 2, so the range is -200
// to 500. Without an image the defaults give -100 to 101. A negative near distance is usable
// because InstallPipeline turns on parallel projection.
void zelResliceImageViewer::obliqueClippingRange(vtkImageData *image, int orientation, double range[2])
{
    double b[6] = {0, 1, 0, 1, 0, 1};
    double spacing[3] = {1, 1, 1};
    if (image) {
        image->GetBounds(b);
        image->GetSpacing(spacing);
    }
    const int o = std::clamp(orientation, 0, 2);
    const double s = (spacing[0] + spacing[1] + spacing[2]) / 3.0;
    range[0] = b[2 * o] - 100.0 * s;
    range[1] = b[2 * o + 1] + 100.0 * s;
}

void zelResliceImageViewer::InstallPipeline()
{
    // The stock oblique set-up reads the renderer's camera unchecked; without a
    // renderer it runs as axis-aligned and the oblique part below is skipped.
    if (!Renderer && ResliceMode == RESLICE_OBLIQUE) {
        // Only for the duration of the base call; the mode is put back at once, so the code below
        // still takes the oblique branch.
        ResliceMode = RESLICE_AXIS_ALIGNED;
        Superclass::InstallPipeline();
        ResliceMode = RESLICE_OBLIQUE;
    } else {
        Superclass::InstallPipeline();
    }

    // Before the widget is enabled further down, since enabling needs an interactor.
    if (Interactor)
        ResliceCursorWidget->SetInteractor(Interactor);
    ResliceCursorWidget->SetDefaultRenderer(Renderer);
    if (Renderer)
        Renderer->GetActiveCamera()->ParallelProjectionOn();

    if (ResliceMode == RESLICE_OBLIQUE) {
        if (ResliceCursorWidget->GetInteractor() && Renderer)
            ResliceCursorWidget->SetEnabled(1);
        // In oblique mode the cursor representation draws the slice, so the plain image actor
        // would be a second picture in the same view.
        if (ImageActor)
            ImageActor->SetVisibility(0);
        UpdateOrientation();
        if (Renderer) {
            vtkResliceCursor *cursor = GetResliceCursor();
            double range[2];
            obliqueClippingRange(cursor ? cursor->GetImage() : nullptr, SliceOrientation, range);
            Renderer->GetActiveCamera()->SetClippingRange(range);
        }
    } else {
        if (ResliceCursorWidget->GetInteractor())
            ResliceCursorWidget->SetEnabled(0);
        if (ImageActor)
            ImageActor->SetVisibility(1);
        UpdateOrientation();
    }

    if (WindowLevel)
        WindowLevel->SetLookupTable(GetLookupTable());
}

void zelResliceImageViewer::Reset()
{
    // The stock reset also resets the camera of the renderer the representation
    // kept from oblique mode; an axis-aligned view keeps its camera, as one that
    // was never oblique does.
    vtkCamera *camera = Renderer && ResliceMode == RESLICE_AXIS_ALIGNED ? Renderer->GetActiveCamera() : nullptr;
    vtkSmartPointer<vtkCamera> kept;
    if (camera) {
        kept = vtkSmartPointer<vtkCamera>::New();
        // A copy of the values, since the base reset changes the camera object itself. Copying
        // them back keeps that object, so pointers to it stay valid.
        kept->DeepCopy(camera);
    }
    Superclass::Reset();
    if (camera)
        camera->DeepCopy(kept);
}

// The first frame goes to the base class, which does its initial set-up there; later ones go to
// the callback, if one is set.
void zelResliceImageViewer::Render()
{
    if (renderRequest && !FirstRender) {
        renderRequest();
        return;
    }
    Superclass::Render();
}

// For use by whoever answers renderRequest: calling Render from there would only lead back to the
// callback.
void zelResliceImageViewer::renderNow()
{
    Superclass::Render();
}

// Writes Slice directly because the base setter also renders. In a range of 0 to 99, a request for
// 120 gives 99.
void zelResliceImageViewer::setSliceWithoutRender(int slice)
{
    int range[2] = {0, 0};
    GetSliceRange(range);
    // The inner max keeps the upper limit from falling below the lower one, for which std::clamp
    // is undefined.
    Slice = std::clamp(slice, range[0], std::max(range[0], range[1]));
    UpdateDisplayExtent();
}

void zelResliceImageViewer::prepareRender()
{
    // The point placer is set up from the displayed image, so there is nothing to do before an
    // input exists.
    if (WindowLevel && WindowLevel->GetInput())
        UpdatePointPlacer();
}

} // namespace TVX
