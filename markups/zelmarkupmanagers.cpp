// The stand-in kinds; see the header.
#include "markups/zelmarkupmanagers.h"

#include <vtkCaptionActor2D.h>
#include <vtkCaptionRepresentation.h>
#include <vtkContourRepresentation.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkTextActor.h>


namespace TVX {

vtkStandardNewMacro(zelCaptionWidget);
vtkStandardNewMacro(zelContourWidget);

bool zelCaptionWidget::captionVisible() const
{
    auto *rep = vtkCaptionRepresentation::SafeDownCast(WidgetRep);
    vtkCaptionActor2D *actor = rep ? rep->GetCaptionActor2D() : nullptr;
    return actor && actor->GetTextActor() && actor->GetTextActor()->GetVisibility();
}

bool zelContourWidget::closedLoop()
{
    auto *rep = vtkContourRepresentation::SafeDownCast(WidgetRep);
    return rep && rep->GetClosedLoop();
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

void zelContourWidgetManager::setGroupClosedLoop(MarkupWidgetGroup *group, bool on)
{
    if (!group)
        return;
    for (vtkAbstractWidget *w : group->widgets)
        if (auto *rep = vtkContourRepresentation::SafeDownCast(w ? w->GetRepresentation() : nullptr))
            rep->SetClosedLoop(on ? 1 : 0);
}

} // namespace TVX
