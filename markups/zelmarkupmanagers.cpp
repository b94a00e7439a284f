// The stand-in kinds; see the header.
#include "markups/zelmarkupmanagers.h"

#include <vtkCaptionActor2D.h>
#include <vtkCaptionRepresentation.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkTextActor.h>


namespace TVX {

vtkStandardNewMacro(zelCaptionWidget);

// Reads the flag that setGroupLabelVisible switches: the text actor's own visibility, not whether
// the widget is enabled. A missing or non-caption representation counts as hidden.
bool zelCaptionWidget::captionVisible() const
{
    auto *rep = vtkCaptionRepresentation::SafeDownCast(WidgetRep);
    vtkCaptionActor2D *actor = rep ? rep->GetCaptionActor2D() : nullptr;
    return actor && actor->GetTextActor() && actor->GetTextActor()->GetVisibility();
}

// Switches only the caption's text in each of the group's widgets. Nothing is rendered here, so
// the change shows at the next render.
void zelCaptionWidgetManager::setGroupLabelVisible(MarkupWidgetGroup *group, bool on)
{
    if (!group)
        return;
    for (vtkAbstractWidget *w : group->widgets) {
        // SafeDownCast passes null through, so an empty entry is skipped.
        auto *rep = vtkCaptionRepresentation::SafeDownCast(w ? w->GetRepresentation() : nullptr);
        vtkCaptionActor2D *actor = rep ? rep->GetCaptionActor2D() : nullptr;
        if (actor && actor->GetTextActor())
            actor->GetTextActor()->SetVisibility(on ? 1 : 0);
    }
}

} // namespace TVX
