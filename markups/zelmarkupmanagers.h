#pragma once
// The six markup kinds. The fiducial, line, angle, ruler and indicator are
// built; the polyline kind is still a stand-in: a thin widget class with id,
// label and selected flag and the group operations the project tree needs,
// without creation by clicks, callbacks or XML.
#include <vtkContourWidget.h>

#include "markups/zelanglewidget3dmanager.h"
#include "markups/zelcaptionwidgetmanager.h"
#include "markups/zeldistancewidget3dmanager.h"
#include "markups/zelfiducialwidgetmanager.h"
#include "markups/zellinewidgetmanager.h"
#include "markups/zelmarkupbase.h"

#include <string>
#include <vector>

namespace TVX {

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

class zelContourWidgetManager : public zelMarkupManagerBase
{
public:
    static void setGroupClosedLoop(MarkupWidgetGroup *group, bool on);
};

} // namespace TVX
