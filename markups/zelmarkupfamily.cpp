/*
 * Turns a markup widget's events into picks, a drag marker, copies in the sibling views and
 * renders, and prepares label text for VTK. Execute first asks handledBy and handles whether the
 * event counts, then reads the handle position and branches on the event. The kind's subclass
 * supplies the placing and syncing steps, while the current MarkupHost supplies the volume view
 * and the position label.
 */
#include "markups/zelmarkupfamily.h"

#include "views/zelaxes3d.h"

#include <vtkAbstractWidget.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <cmath>

namespace TVX {

MarkupHost *MarkupHost::current = nullptr;

std::string markupDisplayLabel(const std::string &label)
{
    // 256 characters keep the text inside VTK's 512-byte format buffer even
    // with every "%" doubled; UTF-8 continuation bytes never start a character.
    size_t characters = 0;
    for (size_t i = 0; i < label.size(); ++i) {
        if ((static_cast<unsigned char>(label[i]) & 0xC0) == 0x80)
            continue;
        // The 257th character's first byte triggers the cut, so 300 plain letters return bytes 0
        // to 255 and no multi-byte character is split.
        if (++characters > 256)
            return label.substr(0, i);
    }
    return label;
}

std::string markupLabelFormatPart(const std::string &label)
{
    std::string out;
    // Shortening comes before doubling, so a "%%" pair is never cut in half; "50%" becomes "50%%",
    // which printf prints as "50%".
    for (char c : markupDisplayLabel(label)) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

float markupWidgetPriority(double stored) { return static_cast<float>(stored + 0.01); }

zelMarkupManagerCallback::zelMarkupManagerCallback()
    : picker(vtkSmartPointer<zelCellPicker>::New()), dragMarker(zelAxes3D::New())
{
}

zelMarkupManagerCallback::~zelMarkupManagerCallback() { dragMarker->Delete(); }

bool zelMarkupManagerCallback::pick(vtkAbstractWidget *widget, double position[3])
{
    if (!picker->PickEventPosition(widget->GetInteractor()))
        return false;
    picker->GetPickPosition(position);
    return true;
}

bool zelMarkupManagerCallback::clickPosition(vtkAbstractWidget *widget, double position[3])
{
    vtkRenderWindowInteractor *interactor = widget->GetInteractor();
    if (interactor) {
        const int *at = interactor->GetEventPosition();
        const double display[2] = {double(at[0]), double(at[1])};
        if (zelSlicePointPlacer::onSlice(interactor, interactor->FindPokedRenderer(at[0], at[1]), display, position))
            return true;
    }
    return pick(widget, position);
}

double zelMarkupManagerCallback::dragMarkerScale() const { return markerScale; }

void zelMarkupManagerCallback::showDragMarker(MarkupHost *host, vtkRenderer *volumeRenderer, const double p[3])
{
    double size[3];
    // The scale is the volume's diagonal over 1.7: a 100 x 100 x 100 volume gives 173.2 / 1.7,
    // about 101.9. With no selected volume it is 100.
    markerScale = host->selectedVolumeSize(size)
                      ? std::sqrt(size[0] * size[0] + size[1] * size[1] + size[2] * size[2]) / 1.7
                      : 100.0;
    dragMarker->SetPosition(p);
    for (double &s : dragMarker->axisScale)
        s = markerScale;
    dragMarker->UpdateAxes();
    dragMarker->CenterAxes();
    dragMarker->SetVisible(volumeRenderer, true);
}

vtkRenderer *zelMarkupManagerCallback::handledBy(vtkObject *caller, MarkupHost *&host) const
{
    // The manager's destructor clears this pointer before deleting its widgets, so the
    // EndInteraction of an aborted placement stops here without rendering.
    if (!manager || !caller || !accepts(caller))
        return nullptr;
    host = MarkupHost::current;
    return host ? host->volumeRenderer() : nullptr;
}

void zelMarkupManagerCallback::Execute(vtkObject *caller, unsigned long event, void *callData)
{
    MarkupHost *host = nullptr;
    vtkRenderer *volumeRenderer = handledBy(caller, host);
    if (!volumeRenderer || !handles(caller, event))
        return;
    if (!volumeRenderer)
        return;
    double p[3] = {0, 0, 0};
    handlePosition(caller, p);

    switch (event) {
    case vtkCommand::PlacePointEvent:
        placePoint(caller, callData ? *static_cast<int *>(callData) : -1, host, p);
        break;
    case vtkCommand::StartInteractionEvent:
        dragStarted(caller);
        if (marksDrag(caller))
            showDragMarker(host, volumeRenderer, p);
        break;
    case vtkCommand::InteractionEvent:
        // The siblings take the dragged points before renderAllBut draws them; the return below
        // then skips the full render.
        syncCaller(caller);
        dragMarker->SetPosition(p);
        host->updatePositionLabel(p);
        // The widget renders its own view when the event returns.
        manager->renderAllBut(static_cast<vtkAbstractWidget *>(caller)->GetInteractor());
        return;
    // Aborted and completed placements send this event too, so the marker also disappears without
    // a drag.
    case vtkCommand::EndInteractionEvent:
        if (marksDrag(caller))
            dragMarker->SetVisible(volumeRenderer, false);
        break;
    default:
        break;
    }
    manager->renderAll();
}

} // namespace TVX
