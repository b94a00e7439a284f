#include "markups/zelmarkupbase.h"

#include "markups/zelmarkuphost.h"

#include <vtkAbstractWidget.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>

#include <algorithm>

namespace TVX {

zelMarkupTag *markupTag(vtkAbstractWidget *widget) { return dynamic_cast<zelMarkupTag *>(widget); }

vtkAbstractWidget *firstWidget(const MarkupWidgetGroup *group)
{
    return group && !group->widgets.empty() ? group->widgets.front() : nullptr;
}

namespace {
// Every manager alive, for the placements that end before another begins.
std::vector<zelMarkupManagerBase *> &liveManagers()
{
    static std::vector<zelMarkupManagerBase *> all;
    return all;
}
} // namespace

zelMarkupManagerBase::zelMarkupManagerBase() { liveManagers().push_back(this); }

zelMarkupManagerBase::~zelMarkupManagerBase()
{
    auto &all = liveManagers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    deleteAll();
}

bool zelMarkupManagerBase::isPending(const MarkupWidgetGroup *group)
{
    if (!group)
        return false;
    for (vtkAbstractWidget *w : group->widgets)
        if (zelMarkupTag *tag = markupTag(w))
            if (tag->placementPending())
                return true;
    return false;
}

bool zelMarkupManagerBase::dropPendingPlacements()
{
    std::vector<MarkupWidgetGroup *> pending;
    for (MarkupWidgetGroup *g : groups)
        if (isPending(g))
            pending.push_back(g);
    if (pending.empty())
        return false;
    {
        const HeldRenders held(interactors);
        for (MarkupWidgetGroup *g : pending) {
            removeGroup(g);
            // Switching off ends the placement (abortPlacement) first.
            releaseGroup(g);
        }
    }
    renderAll();
    if (MarkupHost::current && typeFlag())
        MarkupHost::current->updateProjectTree(typeFlag());
    return true;
}

void zelMarkupManagerBase::endPendingPlacements()
{
    // A copy: a tree rebuild may run code that reaches the managers.
    const std::vector<zelMarkupManagerBase *> all = liveManagers();
    for (zelMarkupManagerBase *m : all)
        if (std::find(liveManagers().begin(), liveManagers().end(), m) != liveManagers().end())
            m->dropPendingPlacements();
}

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

void zelMarkupManagerBase::renderAll() { renderAllBut(nullptr); }

void zelMarkupManagerBase::renderAllBut(vtkRenderWindowInteractor *skipped)
{
    // By index: a render can run an event that changes the list.
    for (size_t i = 0; i < interactors.size(); ++i) {
        vtkRenderWindowInteractor *interactor = interactors[i];
        if (interactor && interactor != skipped && interactor->GetRenderWindow())
            interactor->GetRenderWindow()->Render();
    }
}

HeldRenders::HeldRenders(const std::vector<vtkRenderWindowInteractor *> &interactors)
{
    for (vtkRenderWindowInteractor *interactor : interactors)
        if (interactor) {
            held.push_back({interactor, interactor->GetEnableRender()});
            interactor->EnableRenderOff();
        }
}

HeldRenders::~HeldRenders()
{
    for (const auto &h : held)
        h.first->SetEnableRender(h.second);
}

void zelMarkupManagerBase::deleteAll()
{
    const HeldRenders held(interactors);
    std::vector<MarkupWidgetGroup *> all;
    all.swap(groups);
    for (MarkupWidgetGroup *group : all)
        releaseGroup(group);
    nextId = 0;
}

bool zelMarkupManagerBase::isSelected(const MarkupWidgetGroup *group)
{
    zelMarkupTag *tag = markupTag(firstWidget(group));
    return tag && tag->selected;
}

bool zelMarkupManagerBase::isVisible(const MarkupWidgetGroup *group)
{
    vtkAbstractWidget *first = firstWidget(group);
    return first && first->GetEnabled();
}

void zelMarkupManagerBase::setGroupSelected(MarkupWidgetGroup *group, bool on)
{
    if (!group)
        return;
    for (vtkAbstractWidget *w : group->widgets)
        if (zelMarkupTag *tag = markupTag(w))
            tag->selected = on ? 1 : 0;
}

void zelMarkupManagerBase::setAllSelected(bool on)
{
    for (MarkupWidgetGroup *g : groups)
        setGroupSelected(g, on);
}

void zelMarkupManagerBase::invertSelection()
{
    for (MarkupWidgetGroup *g : groups)
        setGroupSelected(g, !isSelected(g));
}

void zelMarkupManagerBase::setAllVisible(bool on)
{
    const HeldRenders held(interactors);
    for (MarkupWidgetGroup *g : groups)
        setGroupVisible(g, on);
}

void zelMarkupManagerBase::setSelectedVisible(bool on)
{
    const HeldRenders held(interactors);
    for (MarkupWidgetGroup *g : groups)
        if (isSelected(g))
            setGroupVisible(g, on);
}

void zelMarkupManagerBase::setSelectedDragEnabled(bool on)
{
    for (MarkupWidgetGroup *g : groups)
        if (isSelected(g))
            setGroupDragEnabled(g, on);
}

void zelMarkupManagerBase::hideUnselected()
{
    const HeldRenders held(interactors);
    for (MarkupWidgetGroup *g : groups)
        if (!isSelected(g))
            setGroupVisible(g, false);
}

void zelMarkupManagerBase::toggleVisibility()
{
    const HeldRenders held(interactors);
    for (MarkupWidgetGroup *g : groups)
        setGroupVisible(g, !isVisible(g));
}

void zelMarkupManagerBase::setGroupVisible(MarkupWidgetGroup *group, bool on)
{
    if (!group)
        return;
    for (vtkAbstractWidget *w : group->widgets) {
        if (!w)
            continue;
        if (!on)
            if (zelMarkupTag *tag = markupTag(w))
                tag->abortPlacement();
        if (!on || w->GetInteractor())
            w->SetEnabled(on ? 1 : 0);
        if (zelMarkupTag *tag = markupTag(w))
            tag->visibilitySet(on);
    }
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

} // namespace TVX
