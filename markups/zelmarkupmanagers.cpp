// Stand-in markups; see the header.
#include "markups/zelmarkupmanagers.h"

#include <vtkAngleRepresentation.h>
#include <vtkCaptionActor2D.h>
#include <vtkCaptionRepresentation.h>
#include <vtkContourRepresentation.h>
#include <vtkDistanceRepresentation.h>
#include <vtkLineRepresentation.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkSeedRepresentation.h>
#include <vtkTextActor.h>

#include <algorithm>

namespace TVX {

vtkStandardNewMacro(zelFiducialWidget);
vtkStandardNewMacro(zelCaptionWidget);
vtkStandardNewMacro(zelDistanceWidget3D);
vtkStandardNewMacro(zelAngleWidget3D);
vtkStandardNewMacro(zelLineWidget);
vtkStandardNewMacro(zelContourWidget);

bool zelCaptionWidget::captionVisible() const
{
    auto *rep = vtkCaptionRepresentation::SafeDownCast(WidgetRep);
    vtkCaptionActor2D *actor = rep ? rep->GetCaptionActor2D() : nullptr;
    return actor && actor->GetTextActor() && actor->GetTextActor()->GetVisibility();
}

std::string zelDistanceWidget3D::labelFormat() const
{
    auto *rep = vtkDistanceRepresentation::SafeDownCast(WidgetRep);
    const char *format = rep ? rep->GetLabelFormat() : nullptr;
    return format ? format : "";
}

void zelDistanceWidget3D::SetLabelVisibility(bool on)
{
    if (auto *rep = vtkDistanceRepresentation::SafeDownCast(WidgetRep))
        rep->SetLabelFormat(on ? (label + " :%-#6.3g mm").c_str() : "");
}

std::string zelAngleWidget3D::labelFormat() const
{
    auto *rep = vtkAngleRepresentation::SafeDownCast(WidgetRep);
    const char *format = rep ? rep->GetLabelFormat() : nullptr;
    return format ? format : "";
}

void zelAngleWidget3D::SetLabelVisibility(bool on)
{
    if (auto *rep = vtkAngleRepresentation::SafeDownCast(WidgetRep))
        rep->SetLabelFormat(on ? (label + " :%-#7.1lf").c_str() : "");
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

zelMarkupTag *markupTag(vtkAbstractWidget *widget) { return dynamic_cast<zelMarkupTag *>(widget); }

vtkAbstractWidget *firstWidget(const MarkupWidgetGroup *group)
{
    return group && !group->widgets.empty() ? group->widgets.front() : nullptr;
}

zelMarkupManagerBase::~zelMarkupManagerBase() { deleteAll(); }

void zelMarkupManagerBase::addInteractor(vtkRenderWindowInteractor *interactor, double priority)
{
    interactors.push_back(interactor);
    priorities.push_back(priority);
}

void zelMarkupManagerBase::removeGroup(MarkupWidgetGroup *group)
{
    if (!group)
        return;
    groups.erase(std::remove(groups.begin(), groups.end(), group), groups.end());
}

void zelMarkupManagerBase::renderAll()
{
    for (vtkRenderWindowInteractor *interactor : interactors)
        if (interactor && interactor->GetRenderWindow())
            interactor->GetRenderWindow()->Render();
}

void zelMarkupManagerBase::deleteAll()
{
    std::vector<MarkupWidgetGroup *> all;
    all.swap(groups);
    for (MarkupWidgetGroup *group : all)
        releaseGroup(group);
    nextId = 0;
}

void zelMarkupManagerBase::setGroupVisible(MarkupWidgetGroup *group, bool on)
{
    if (!group)
        return;
    for (vtkAbstractWidget *w : group->widgets)
        if (w && (!on || w->GetInteractor()))
            w->SetEnabled(on ? 1 : 0);
}

void zelMarkupManagerBase::setGroupDragEnabled(MarkupWidgetGroup *group, bool on)
{
    if (!group)
        return;
    for (vtkAbstractWidget *w : group->widgets)
        if (w)
            w->SetProcessEvents(on ? 1 : 0);
}

void zelMarkupManagerBase::releaseGroup(MarkupWidgetGroup *group)
{
    if (!group)
        return;
    setGroupVisible(group, false);
    for (vtkAbstractWidget *w : group->widgets)
        if (w)
            w->Delete();
    delete group;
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

void zelDistanceWidget3DManager::setGroupLabelVisible(MarkupWidgetGroup *group, bool on)
{
    if (!group)
        return;
    for (vtkAbstractWidget *w : group->widgets)
        if (auto *d = zelDistanceWidget3D::SafeDownCast(w))
            d->SetLabelVisibility(on);
}

void zelAngleWidget3DManager::setGroupLabelVisible(MarkupWidgetGroup *group, bool on)
{
    if (!group)
        return;
    for (vtkAbstractWidget *w : group->widgets)
        if (auto *a = zelAngleWidget3D::SafeDownCast(w))
            a->SetLabelVisibility(on);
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
