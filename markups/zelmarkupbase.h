#pragma once
// What every markup kind shares: the tag each widget carries (id, label,
// selected flag), the group of one markup's widgets (one per view) and the
// manager base through which the project tree, the transform dialog and the
// docks reach every kind. A manager owns its groups and one reference on each
// of their widgets.
#include <array>
#include <string>
#include <utility>
#include <vector>

class vtkAbstractWidget;
class vtkRenderWindowInteractor;

namespace TVX {

// What every markup widget carries besides its VTK base.
struct zelMarkupTag
{
    virtual ~zelMarkupTag() = default;
    // A widget still being placed lets go of the interactor's focus and starts
    // over; called before it is switched off or released.
    virtual void abortPlacement() {}
    // Called by the family's visibility switch after the widget was enabled or disabled.
    virtual void visibilitySet(bool) {}
    // True while the widget still waits for (or is in the middle of) the clicks
    // that place it.
    virtual bool placementPending() const { return false; }
    // The world positions of the handles a press can pick; none when nothing
    // is placed yet.
    virtual void handlePoints(std::vector<std::array<double, 3>> &points) { points.clear(); }

    int id = 0;
    std::string label;
    int selected = 1;
};

// One markup: its widgets, one per view in the manager's view order. The
// manager owns the record and holds one reference on each widget.
struct MarkupWidgetGroup
{
    std::vector<vtkAbstractWidget *> widgets;
};

zelMarkupTag *markupTag(vtkAbstractWidget *widget);
// The first widget of a group, or null for a null or empty group.
vtkAbstractWidget *firstWidget(const MarkupWidgetGroup *group);

// While it lives, the interactors' Render() does nothing: VTK's widgets render
// their view each time they are switched on or off, which for many markups
// costs one render of every markup per markup. The caller renders once after.
class HeldRenders
{
public:
    explicit HeldRenders(const std::vector<vtkRenderWindowInteractor *> &interactors);
    ~HeldRenders();
    HeldRenders(const HeldRenders &) = delete;
    HeldRenders &operator=(const HeldRenders &) = delete;

private:
    std::vector<std::pair<vtkRenderWindowInteractor *, bool>> held;
};

// While it lives, markups are switched off and released in bulk at a cost linear
// in their number: renders are held as by HeldRenders; VTK's garbage collection
// runs once at the end, not once per released object (each walks the views'
// whole graph); and the views' shared vertex buffer lists are set aside, since
// VTK walks a window's whole list for every buffer a released markup lets go.
// The buffers still in use go back at the end, the others are freed.
class BulkRelease
{
public:
    explicit BulkRelease(const std::vector<vtkRenderWindowInteractor *> &interactors);
    ~BulkRelease();
    BulkRelease(const BulkRelease &) = delete;
    BulkRelease &operator=(const BulkRelease &) = delete;

private:
    HeldRenders held;
    struct SetAside;
    std::vector<SetAside> *aside;
};

class zelMarkupManagerBase
{
public:
    zelMarkupManagerBase();
    virtual ~zelMarkupManagerBase();
    zelMarkupManagerBase(const zelMarkupManagerBase &) = delete;
    zelMarkupManagerBase &operator=(const zelMarkupManagerBase &) = delete;

    void addInteractor(vtkRenderWindowInteractor *interactor, double priority);
    // Erases every occurrence from the list; the widgets are left untouched.
    virtual void removeGroup(MarkupWidgetGroup *group);
    // Renders the render window of every attached view at once.
    void renderAll();
    // The same, leaving out one interactor's window (it renders itself).
    void renderAllBut(vtkRenderWindowInteractor *skipped);
    // Switches off, releases every widget and frees every group; next id back to
    // 0. Renders nothing: the caller renders the views once.
    void deleteAll();

    // The group operations below decide on the first widget, keep the group
    // uniform and neither render nor report.
    static bool isSelected(const MarkupWidgetGroup *group);
    static bool isVisible(const MarkupWidgetGroup *group);
    static void setGroupSelected(MarkupWidgetGroup *group, bool on);
    void setAllSelected(bool on);
    void invertSelection();
    void setAllVisible(bool on);
    void setSelectedVisible(bool on);
    void setSelectedDragEnabled(bool on);
    void hideUnselected();
    void toggleVisibility();

    // One placement at a time: every markup of every manager still waiting for
    // its clicks ends. One that holds the user's points already (a polyline of two
    // nodes or more) is finished with them; the others end as a finished drag would
    // and are dropped (they hold no geometry of their own yet). The views of a
    // manager that ended one are rendered once and its tree category rebuilt.
    static void endPendingPlacements();
    // The same for this manager's markups; true when one was finished or dropped.
    bool dropPendingPlacements();
    // Finishes a pending markup with the points it holds, in every view; false
    // (nothing changed) when it holds too few to stand as a markup.
    virtual bool finishPending(MarkupWidgetGroup *) { return false; }
    static bool isPending(const MarkupWidgetGroup *group);
    // The project tree's flag of the kind (0: none).
    virtual int typeFlag() const { return 0; }

    static void setGroupVisible(MarkupWidgetGroup *group, bool on);
    static void setGroupDragEnabled(MarkupWidgetGroup *group, bool on);
    // Switches the group off, releases its widgets and frees the record; the
    // caller has taken it out of its manager's list first.
    static void releaseGroup(MarkupWidgetGroup *group);

    std::vector<MarkupWidgetGroup *> groups;
    std::vector<vtkRenderWindowInteractor *> interactors; // not owned
    std::vector<double> priorities;
    int nextId = 0;
};

} // namespace TVX
