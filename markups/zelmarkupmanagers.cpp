// The stand-in kinds; see the header.
#include "markups/zelmarkupmanagers.h"

#include <vtkContourRepresentation.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>


namespace TVX {

vtkStandardNewMacro(zelContourWidget);

bool zelContourWidget::closedLoop()
{
    auto *rep = vtkContourRepresentation::SafeDownCast(WidgetRep);
    return rep && rep->GetClosedLoop();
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
