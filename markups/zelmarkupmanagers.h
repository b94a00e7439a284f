#pragma once
// The six markup kinds. The fiducial, line, angle and ruler are built; the
// indicator and polyline kinds are still stand-ins: thin widget classes with
// id, label and selected flag and the group operations the project tree needs,
// without creation by clicks, callbacks or XML.
#include <vtkCaptionWidget.h>
#include <vtkContourWidget.h>

#include "markups/zelanglewidget3dmanager.h"
#include "markups/zeldistancewidget3dmanager.h"
#include "markups/zelfiducialwidgetmanager.h"
#include "markups/zellinewidgetmanager.h"
#include "markups/zelmarkupbase.h"

#include <string>
#include <vector>

namespace TVX {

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

class zelCaptionWidgetManager : public zelMarkupManagerBase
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
