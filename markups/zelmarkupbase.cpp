/*
 * Keeps the markups of one kind as groups of widgets, one widget per view, and switches, selects,
 * ends and frees them a whole group at a time. State is read from a group's first widget and
 * written to every widget of it, so the views stay in step. Hiding and freeing both pass through
 * setGroupVisible, and freeing continues in releaseGroup. Loops over many groups run inside a
 * BulkRelease, whose scope has to close before the views are rendered. Managers also register
 * themselves in one shared list, through which a new placement can end those still pending
 * elsewhere.
 */
#include "markups/zelmarkupbase.h"

#include "markups/zelmarkuphost.h"

#include <vtkAbstractWidget.h>
#include <vtkAngleRepresentation.h>
#include <vtkCaptionRepresentation.h>
#include <vtkDistanceRepresentation.h>
#include <vtkLineRepresentation.h>
#include <vtkPointHandleRepresentation3D.h>
#include <vtkDataArray.h>
#include <vtkGarbageCollector.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkOpenGLVertexBufferObject.h>
#include <vtkOpenGLVertexBufferObjectCache.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>

#include <algorithm>

namespace TVX {

// A cross cast: the tag is a second base beside the VTK class, so only the runtime type can link
// them. A null widget, or one that carries no tag, gives null, and callers test for it.
zelMarkupTag *markupTag(vtkAbstractWidget *widget) { return dynamic_cast<zelMarkupTag *>(widget); }

vtkAbstractWidget *firstWidget(const MarkupWidgetGroup *group)
{
    return group && !group->widgets.empty() ? group->widgets.front() : nullptr;
}

namespace {
// Every manager alive, for the placements that end before another begins.
std::vector<zelMarkupManagerBase *> &liveManagers()
{
    // Built inside the first manager's constructor, so it is complete before that manager is and
    // outlives even a manager with static storage.
    static std::vector<zelMarkupManagerBase *> all;
    return all;
}
} // namespace

zelMarkupManagerBase::zelMarkupManagerBase() { liveManagers().push_back(this); }

zelMarkupManagerBase::~zelMarkupManagerBase()
{
    auto &all = liveManagers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // The derived part is already gone here, so deleteAll may use only non-virtual calls. The
    // interactors are not owned but are dereferenced, so they must outlive the manager.
    deleteAll();
}

bool zelMarkupManagerBase::isPending(const MarkupWidgetGroup *group)
{
    if (!group)
        return false;
    // One view still waiting makes the whole group pending.
    for (vtkAbstractWidget *w : group->widgets)
        if (zelMarkupTag *tag = markupTag(w))
            if (tag->placementPending())
                return true;
    return false;
}

bool zelMarkupManagerBase::dropPendingPlacements()
{
    std::vector<MarkupWidgetGroup *> pending;
    bool finished = false;
    // A copy: finishing one syncs its views, which may reach the list.
    const std::vector<MarkupWidgetGroup *> all = groups;
    for (MarkupWidgetGroup *g : all) {
        if (!isPending(g))
            continue;
        // A finished group stays in the list and a refused one is collected for removal. With two
        // pending groups, one finished and one refused, the first survives, the second is freed,
        // and both share the single render below.
        if (finishPending(g))
            finished = true;
        else
            pending.push_back(g);
    }
    if (pending.empty() && !finished)
        return false;
    if (!pending.empty()) {
        // The inner scope puts the buffer lists back before renderAll draws; a render inside it
        // would find the caches empty and build the buffers again.
        const BulkRelease bulk(interactors);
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
    // The two lists run in parallel: entry i of priorities belongs to entry i of interactors.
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
        // Goes to the window directly, so an interactor whose own Render() is held does not stop
        // it.
        if (interactor && interactor != skipped && interactor->GetRenderWindow())
            interactor->GetRenderWindow()->Render();
    }
}

HeldRenders::HeldRenders(const std::vector<vtkRenderWindowInteractor *> &interactors)
{
    for (vtkRenderWindowInteractor *interactor : interactors)
        if (interactor) {
            // The earlier state is kept rather than assumed on, so holds nest: an inner one
            // records off and restores off, and only the outermost switches rendering on again.
            held.push_back({interactor, interactor->GetEnableRender()});
            interactor->EnableRenderOff();
        }
}

HeldRenders::~HeldRenders()
{
    for (const auto &h : held)
        h.first->SetEnableRender(h.second);
}

namespace {
// The cache keeps its list in a protected member, reached through a pointer to
// it named from a subclass.
struct BufferCacheList : vtkOpenGLVertexBufferObjectCache
{
    // The member pointer has the base class's type although it is named through the subclass, so
    // it applies to any cache without casting the object.
    static VBOMap &of(vtkOpenGLVertexBufferObjectCache *cache) { return cache->*(&BufferCacheList::MappedVBOs); }
};
} // namespace

struct BulkRelease::SetAside
{
    vtkOpenGLRenderWindow *window; // held, as the cache
    vtkOpenGLVertexBufferObjectCache *cache;
    // The list as it was, each buffer held once more here.
    vtkOpenGLVertexBufferObjectCache::VBOMap entries;
};

// The held member is built first and destroyed last, so renders stay held through the whole
// destructor body.
BulkRelease::BulkRelease(const std::vector<vtkRenderWindowInteractor *> &interactors)
    : held(interactors), aside(new std::vector<SetAside>)
{
    for (vtkRenderWindowInteractor *interactor : interactors) {
        auto *window = interactor ? vtkOpenGLRenderWindow::SafeDownCast(interactor->GetRenderWindow()) : nullptr;
        vtkOpenGLVertexBufferObjectCache *cache = window ? window->GetVBOCache() : nullptr;
        // Views sharing one cache set it aside once; a second pass would find the list already
        // emptied.
        if (!cache || std::any_of(aside->begin(), aside->end(), [&](const SetAside &a) { return a.cache == cache; }))
            continue;
        window->Register(nullptr);
        cache->Register(nullptr);
        aside->push_back({window, cache, {}});
        aside->back().entries.swap(BufferCacheList::of(cache));
        for (const auto &entry : aside->back().entries)
            entry.second->Register(nullptr);
    }
    vtkGarbageCollector::DeferredCollectionPush();
}

BulkRelease::~BulkRelease()
{
    // The released objects go first, while the lists are still short.
    vtkGarbageCollector::DeferredCollectionPop();
    for (SetAside &a : *aside) {
        auto &list = BufferCacheList::of(a.cache);
        // A buffer held by us alone lost its mapper meanwhile: it goes (its own
        // removal walks a list that holds none of the old entries yet). The others
        // go back, unless a render cached their array anew meanwhile.
        vtkOpenGLVertexBufferObjectCache::VBOMap kept;
        // Freeing a buffer deletes its OpenGL object, which needs this window's context current.
        a.window->MakeCurrent();
        for (const auto &entry : a.entries) {
            // One reference is ours. A buffer whose mapper survives counts at least 2 and is kept;
            // at exactly 1 nobody else uses it.
            if (entry.second->GetReferenceCount() > 1) {
                kept.insert(entry);
                continue;
            }
            // The cache holds a reference on each array it lists. The entry is no longer in the
            // list, so the cache's own removal cannot give that reference back.
            entry.first->UnRegister(a.cache);
            entry.second->UnRegister(nullptr);
        }
        for (const auto &entry : kept) {
            // A failed insert means the array already has a newer entry with its own reference, so
            // the old entry's reference is dropped.
            if (!list.insert(entry).second)
                entry.first->UnRegister(a.cache);
            entry.second->UnRegister(nullptr);
        }
        a.cache->UnRegister(nullptr);
        a.window->UnRegister(nullptr);
    }
    delete aside;
}

void zelMarkupManagerBase::deleteAll()
{
    const BulkRelease bulk(interactors);
    std::vector<MarkupWidgetGroup *> all;
    // The list is emptied before anything is freed, so code run by the switching off finds no
    // half-released group.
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
    // A group whose views disagree becomes uniform: all take the opposite of the first widget's
    // flag.
    for (MarkupWidgetGroup *g : groups)
        setGroupSelected(g, !isSelected(g));
}

void zelMarkupManagerBase::setAllVisible(bool on)
{
    const BulkRelease bulk(interactors);
    for (MarkupWidgetGroup *g : groups)
        setGroupVisible(g, on);
}

void zelMarkupManagerBase::setSelectedVisible(bool on)
{
    const BulkRelease bulk(interactors);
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
    const BulkRelease bulk(interactors);
    for (MarkupWidgetGroup *g : groups)
        if (!isSelected(g))
            setGroupVisible(g, false);
}

void zelMarkupManagerBase::toggleVisibility()
{
    const BulkRelease bulk(interactors);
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
        // VTK cannot enable a widget without an interactor, so that case is skipped; switching off
        // is always passed on.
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
    // Only event handling changes; the widget stays enabled and visible.
    for (vtkAbstractWidget *w : group->widgets)
        if (w)
            w->SetProcessEvents(on ? 1 : 0);
}

namespace {
// A switched-off widget's representations (its handles' too) still name their
// renderer, and VTK's widget destructor asks it to remove them once more: a walk
// over the view's whole prop list for each widget and handle, for props no
// longer there. They are told they have none.
void forgetRenderers(vtkAbstractWidget *w)
{
    // A widget still enabled keeps its renderer, which it needs to take its props out when
    // switched off.
    vtkWidgetRepresentation *rep = w && !w->GetEnabled() ? w->GetRepresentation() : nullptr;
    if (!rep)
        return;
    std::vector<vtkWidgetRepresentation *> reps{rep};
    // The sub-representations added here may be null; the loop at the end skips those.
    if (auto *d = vtkDistanceRepresentation::SafeDownCast(rep))
        reps.insert(reps.end(), {d->GetPoint1Representation(), d->GetPoint2Representation()});
    else if (auto *a = vtkAngleRepresentation::SafeDownCast(rep))
        reps.insert(reps.end(),
                    {a->GetPoint1Representation(), a->GetCenterRepresentation(), a->GetPoint2Representation()});
    else if (auto *l = vtkLineRepresentation::SafeDownCast(rep))
        reps.insert(reps.end(), {l->GetPoint1Representation(), l->GetPoint2Representation(),
                                 l->GetLineHandleRepresentation()});
    else if (auto *c = vtkCaptionRepresentation::SafeDownCast(rep))
        reps.push_back(c->GetAnchorRepresentation());
    for (vtkWidgetRepresentation *r : reps)
        if (r)
            r->SetRenderer(nullptr);
}
} // namespace

void zelMarkupManagerBase::releaseGroup(MarkupWidgetGroup *group)
{
    if (!group)
        return;
    // Has to come first: it removes the props while the renderer is still known, and
    // forgetRenderers ignores enabled widgets.
    setGroupVisible(group, false);
    for (vtkAbstractWidget *w : group->widgets)
        if (w) {
            forgetRenderers(w);
            // Gives up the manager's reference; a widget referenced elsewhere lives on, switched
            // off.
            w->Delete();
        }
    delete group;
}

} // namespace TVX
