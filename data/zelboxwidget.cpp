/*
 * Lets the user crop a volume by dragging a box in one of several views. Switching on places each
 * box on the volume's image and attaches one shared callback; a drag then reaches that callback,
 * which turns the face centres into cropping planes on the active mapper. Entry i of the boxes
 * belongs to entry i of the views, so both must grow together.
 */
#include "data/zelboxwidget.h"

#include "data/zelvolume.h"

#include <vtkActor.h>
#include <vtkImageData.h>
#include <vtkObjectFactory.h>
#include <vtkOpenGLGPUVolumeRayCastMapper.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkSmartPointer.h>
#include <vtkVolumeMapper.h>

#include <algorithm>

namespace TVX {

vtkStandardNewMacro(zelBoxWidget);

zelBoxWidget::zelBoxWidget()
{
    SetPlaceFactor(1.0);
    InsideOutOn();
    // The callback takes one coordinate from each face centre, which describes the box only while
    // it stays aligned with the axes.
    RotationEnabledOff();
    vtkProperty *outline = GetOutlineProperty();
    outline->SetRepresentationToWireframe();
    outline->SetAmbient(1.0);
    outline->SetAmbientColor(1, 1, 1);
    outline->SetOpacity(0.9);
    outline->SetLineWidth(1.0f);
    vtkProperty *selected = GetSelectedOutlineProperty();
    selected->SetRepresentationToWireframe();
    selected->SetAmbient(1.0);
    selected->SetAmbientColor(1, 0, 0);
    selected->SetOpacity(1.0);
    selected->SetLineWidth(1.0f);
    GetHandleProperty()->SetColor(1, 0, 1);
    GetHandleProperty()->SetRepresentationToSurface();
    GetSelectedHandleProperty()->SetColor(0, 1, 0);
    SetHandleSize(0.004);
    OutlineFaceWiresOff();
    OutlineCursorWiresOff();
    // Grabbed by its handles and outline only.
    HexActor->PickableOff();
}

void zelClipBoxWidgetCallBack::Execute(vtkObject *caller, unsigned long, void *)
{
    auto *box = vtkBoxWidget::SafeDownCast(caller);
    if (!box || !manager || !manager->volume)
        return;
    zelVolume *volume = manager->volume;
    vtkVolumeMapper *mapper = volume->activeMapper();
    if (!mapper)
        return;

    auto poly = vtkSmartPointer<vtkPolyData>::New();
    box->GetPolyData(poly);
    vtkPoints *pts = poly->GetPoints();
    if (!pts || pts->GetNumberOfPoints() < 14)
        return;
    // Points 8..13: centres of the -x, +x, -y, +y, -z, +z faces.
    double c[6][3];
    for (int i = 0; i < 6; ++i)
        pts->GetPoint(8 + i, c[i]);
    const double *b = mapper->GetBounds();
    // Keeps the planes within the volume: with x bounds 0 to 100 and a box dragged to -20..60,
    // they become max(0, -20) = 0 and min(100, 60) = 60.
    double planes[6] = {std::max(b[0], c[0][0]), std::min(b[1], c[1][0]), std::max(b[2], c[2][1]),
                        std::min(b[3], c[3][1]), std::max(b[4], c[4][2]), std::min(b[5], c[5][2])};
    mapper->SetCroppingRegionPlanes(planes);
    zelIsoSurfacePreview &preview = volume->isoSurfacePreview;
    if (preview.visible && preview.mapper)
        preview.mapper->SetCroppingRegionPlanes(planes);

    if (manager->sync) {
        // The clamped planes are read back and given to every box, the dragged one included, so a
        // box pulled past the volume snaps back to its edge. PlaceWidget raises no
        // InteractionEvent, so this does not call back into Execute.
        double placed[6];
        mapper->GetCroppingRegionPlanes(placed);
        for (zelBoxWidget *other : manager->boxes)
            other->PlaceWidget(placed);
        for (const auto &view : manager->views)
            if (view.first && view.first->GetRenderWindow())
                view.first->GetRenderWindow()->Render();
    }
}

zelBoxWidgetManager::zelBoxWidgetManager() : callback(zelClipBoxWidgetCallBack::New())
{
    callback->manager = this;
}

zelBoxWidgetManager::~zelBoxWidgetManager()
{
    for (zelBoxWidget *box : boxes) {
        // The callback holds a plain pointer to this manager, so it must come off first in case
        // something else keeps the box alive.
        box->RemoveObserver(callback);
        if (box->GetEnabled())
            box->SetEnabled(0);
        box->Delete();
    }
    callback->Delete();
}

zelBoxWidget *zelBoxWidgetManager::addWidget(vtkRenderWindowInteractor *interactor, double priority)
{
    views.emplace_back(interactor, priority);
    zelBoxWidget *box = zelBoxWidget::New();
    boxes.push_back(box);
    return box;
}

void zelBoxWidgetManager::setEnabled(bool on)
{
    if (on) {
        for (size_t i = 0; i < boxes.size(); ++i) {
            zelBoxWidget *box = boxes[i];
            box->SetInteractor(views[i].first);
            // Just above the view's own priority (0.5 gives 0.51), so the box sees mouse events
            // first.
            box->SetPriority(static_cast<float>(views[i].second + 0.01));
            if (!volume)
                continue;
            if (volume->image) {
                box->SetInputData(volume->image);
                volume->setCropping(true);
            }
            box->SetPlaceFactor(1.0);
            // Without arguments this fits the box to its input's bounds, so switching on discards
            // an earlier drag.
            box->PlaceWidget();
            // Once per box, however often it is switched on.
            box->RemoveObservers(vtkCommand::InteractionEvent);
            box->AddObserver(vtkCommand::InteractionEvent, callback);
            if (box->GetInteractor())
                box->SetEnabled(1);
        }
        return;
    }
    for (zelBoxWidget *box : boxes) {
        if (!box->GetEnabled())
            continue;
        box->RemoveObservers(vtkCommand::InteractionEvent);
        // Disabling needs the interactor, so that is cleared afterwards.
        box->SetEnabled(0);
        box->SetInteractor(nullptr);
    }
    if (volume)
        volume->setCropping(false);
}

void zelBoxWidgetManager::forgetVolume(const zelVolume *v)
{
    if (!v || v != volume)
        return;
    // Must run while `volume` is still set, since it turns cropping off through that pointer.
    setEnabled(false);
    // The boxes were placed on its image: they would keep it alive.
    for (zelBoxWidget *box : boxes)
        box->SetInputData(nullptr);
    volume = nullptr;
}

} // namespace TVX
