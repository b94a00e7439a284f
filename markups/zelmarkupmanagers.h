#pragma once
// The six markup kinds. The angle and the ruler are built; the fiducial,
// indicator, line and polyline kinds are still stand-ins: thin widget classes
// with id, label and selected flag and the group operations the project tree
// needs, without creation by clicks, callbacks or XML.
#include <vtkCaptionWidget.h>
#include <vtkContourWidget.h>
#include <vtkLineWidget2.h>
#include <vtkSeedWidget.h>

#include "markups/zelanglewidget3dmanager.h"
#include "markups/zeldistancewidget3dmanager.h"
#include "markups/zelmarkupbase.h"
#include "markups/zelmarkuptranslaterecorder.h"

#include <string>
#include <vector>

namespace TVX {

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
