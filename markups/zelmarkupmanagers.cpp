// The stand-in kinds; see the header.
#include "markups/zelmarkupmanagers.h"

#include <vtkCaptionActor2D.h>
#include <vtkCaptionRepresentation.h>
#include <vtkContourRepresentation.h>
#include <vtkLineRepresentation.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkSeedRepresentation.h>
#include <vtkTextActor.h>


namespace TVX {

vtkStandardNewMacro(zelFiducialWidget);
vtkStandardNewMacro(zelCaptionWidget);
vtkStandardNewMacro(zelLineWidget);
vtkStandardNewMacro(zelContourWidget);

bool zelCaptionWidget::captionVisible() const
{
    auto *rep = vtkCaptionRepresentation::SafeDownCast(WidgetRep);
    vtkCaptionActor2D *actor = rep ? rep->GetCaptionActor2D() : nullptr;
    return actor && actor->GetTextActor() && actor->GetTextActor()->GetVisibility();
}

bool zelLineWidget::distanceAnnotationVisible()
{
    auto *rep = vtkLineRepresentation::SafeDownCast(WidgetRep);
    return rep && rep->GetDistanceAnnotationVisibility();
}

bool zelContourWidget::closedLoop()
{
    auto *rep = vtkContourRepresentation::SafeDownCast(WidgetRep);
    return rep && rep->GetClosedLoop();
}

void zelFiducialWidgetManager::removeGroup(MarkupWidgetGroup *group)
{
    if (!group)
        return;
    zelMarkupManagerBase::removeGroup(group);
    for (vtkAbstractWidget *w : group->widgets) {
        auto *seed = vtkSeedWidget::SafeDownCast(w);
        auto *rep = seed ? vtkSeedRepresentation::SafeDownCast(seed->GetRepresentation()) : nullptr;
        if (!rep)
            continue;
        for (int i = rep->GetNumberOfSeeds() - 1; i >= 0; --i)
            seed->DeleteSeed(i);
    }
}

void zelFiducialWidgetManager::setGroupLabelVisible(MarkupWidgetGroup *group, bool on)
{
    if (!group)
        return;
    for (vtkAbstractWidget *w : group->widgets)
        if (auto *f = zelFiducialWidget::SafeDownCast(w))
            f->labelVisible = on;
}

void zelCaptionWidgetManager::setGroupLabelVisible(MarkupWidgetGroup *group, bool on)
{
    if (!group)
        return;
    for (vtkAbstractWidget *w : group->widgets) {
        auto *rep = vtkCaptionRepresentation::SafeDownCast(w ? w->GetRepresentation() : nullptr);
        vtkCaptionActor2D *actor = rep ? rep->GetCaptionActor2D() : nullptr;
        if (actor && actor->GetTextActor())
            actor->GetTextActor()->SetVisibility(on ? 1 : 0);
    }
}

void zelLineWidgetManager::setGroupLabelVisible(MarkupWidgetGroup *group, bool on)
{
    if (!group)
        return;
    for (vtkAbstractWidget *w : group->widgets)
        if (auto *rep = vtkLineRepresentation::SafeDownCast(w ? w->GetRepresentation() : nullptr))
            rep->SetDistanceAnnotationVisibility(on ? 1 : 0);
}

void zelContourWidgetManager::setGroupClosedLoop(MarkupWidgetGroup *group, bool on)
{
    if (!group)
        return;
    for (vtkAbstractWidget *w : group->widgets)
        if (auto *rep = vtkContourRepresentation::SafeDownCast(w ? w->GetRepresentation() : nullptr))
            rep->SetClosedLoop(on ? 1 : 0);
}

} // namespace TVX
