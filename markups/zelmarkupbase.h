#pragma once
// What every markup kind shares: the tag each widget carries (id, label,
// selected flag), the group of one markup's widgets (one per view) and the
// manager base through which the project tree, the transform dialog and the
// docks reach every kind. A manager owns its groups and one reference on each
// of their widgets.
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

class zelMarkupManagerBase
{
public:
    zelMarkupManagerBase() = default;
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
