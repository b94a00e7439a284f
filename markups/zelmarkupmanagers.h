#pragma once
// Stand-in markups: the least the project tree needs of the six markup kinds
// (group record, thin widget classes with id, label and selected flag, and the
// managers' group operations). No creation by clicks, no callbacks, no XML: the
// markup subsystem replaces this file with the full managers.
#include <vtkAngleWidget.h>
#include <vtkCaptionWidget.h>
#include <vtkContourWidget.h>
#include <vtkDistanceWidget.h>
#include <vtkLineWidget2.h>
#include <vtkSeedWidget.h>

#include "markups/zelmarkuptranslaterecorder.h"

#include <string>
#include <utility>
#include <vector>

class vtkRenderWindowInteractor;

namespace TVX {

// What every markup widget carries besides its VTK base.
struct zelMarkupTag
{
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

// Stand-in: the fiducial label lives on the real handle representation.
class zelFiducialWidget : public vtkSeedWidget, public zelMarkupTag
{
public:
    static zelFiducialWidget *New();
    vtkTypeMacro(zelFiducialWidget, vtkSeedWidget);
    bool labelVisible = true;

protected:
    zelFiducialWidget() = default;
    ~zelFiducialWidget() override = default;
};

class zelCaptionWidget : public vtkCaptionWidget, public zelMarkupTag
{
public:
    static zelCaptionWidget *New();
    vtkTypeMacro(zelCaptionWidget, vtkCaptionWidget);
    bool captionVisible() const;

protected:
    zelCaptionWidget() = default;
    ~zelCaptionWidget() override = default;
};

class zelDistanceWidget3D : public vtkDistanceWidget, public zelMarkupTag
{
public:
    static zelDistanceWidget3D *New();
    vtkTypeMacro(zelDistanceWidget3D, vtkDistanceWidget);
    std::string labelFormat() const;
    // On: label + " :%-#6.3g mm"; off: an empty format.
    void SetLabelVisibility(bool on);

protected:
    zelDistanceWidget3D() = default;
    ~zelDistanceWidget3D() override = default;
};

class zelAngleWidget3D : public vtkAngleWidget, public zelMarkupTag
{
public:
    static zelAngleWidget3D *New();
    vtkTypeMacro(zelAngleWidget3D, vtkAngleWidget);
    std::string labelFormat() const;
    // On: label + " :%-#7.1lf"; off: an empty format.
    void SetLabelVisibility(bool on);

protected:
    zelAngleWidget3D() = default;
    ~zelAngleWidget3D() override = default;
};

class zelLineWidget : public vtkLineWidget2, public zelMarkupTag
{
public:
    static zelLineWidget *New();
    vtkTypeMacro(zelLineWidget, vtkLineWidget2);
    bool distanceAnnotationVisible();

protected:
    zelLineWidget() = default;
    ~zelLineWidget() override = default;
};

class zelContourWidget : public vtkContourWidget, public zelMarkupTag
{
public:
    static zelContourWidget *New();
    vtkTypeMacro(zelContourWidget, vtkContourWidget);
    bool closedLoop();

protected:
    zelContourWidget() = default;
    ~zelContourWidget() override = default;
};

zelMarkupTag *markupTag(vtkAbstractWidget *widget);
// The first widget of a group, or null for a null or empty group.
vtkAbstractWidget *firstWidget(const MarkupWidgetGroup *group);

// Shared part of the six managers.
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
    // Renders the render window of every attached view.
    void renderAll();
    // Switches off, releases every widget and frees every group; next id back to 0.
    void deleteAll();

    static void setGroupVisible(MarkupWidgetGroup *group, bool on);
    static void setGroupDragEnabled(MarkupWidgetGroup *group, bool on);
    // Switches the group off, releases its widgets and frees the record; the
    // caller has taken it out of its manager's list first.
    static void releaseGroup(MarkupWidgetGroup *group);

    std::vector<MarkupWidgetGroup *> groups;
    std::vector<vtkRenderWindowInteractor *> interactors;
    std::vector<double> priorities;
    int nextId = 0;
};

class zelFiducialWidgetManager : public zelMarkupManagerBase, public zelMarkupTranslateRecorder
{
public:
    // Also deletes the seeds of the group's widgets.
    void removeGroup(MarkupWidgetGroup *group) override;
    static void setGroupLabelVisible(MarkupWidgetGroup *group, bool on);
};

class zelCaptionWidgetManager : public zelMarkupManagerBase
{
public:
    static void setGroupLabelVisible(MarkupWidgetGroup *group, bool on);
};

class zelDistanceWidget3DManager : public zelMarkupManagerBase, public zelMarkupTranslateRecorder
{
public:
    static void setGroupLabelVisible(MarkupWidgetGroup *group, bool on);
};

class zelAngleWidget3DManager : public zelMarkupManagerBase, public zelMarkupTranslateRecorder
{
public:
    static void setGroupLabelVisible(MarkupWidgetGroup *group, bool on);
};

class zelLineWidgetManager : public zelMarkupManagerBase, public zelMarkupTranslateRecorder
{
public:
    static void setGroupLabelVisible(MarkupWidgetGroup *group, bool on);
};

class zelContourWidgetManager : public zelMarkupManagerBase
{
public:
    static void setGroupClosedLoop(MarkupWidgetGroup *group, bool on);
};

} // namespace TVX
