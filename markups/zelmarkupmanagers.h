#pragma once
// The six markup kinds. The fiducial, line, angle, ruler and polyline are
// built; the indicator kind is still a stand-in: a thin widget class with id,
// label and selected flag and the group operations the project tree needs,
// without creation by clicks, callbacks or XML.
#include <vtkCaptionWidget.h>

#include "markups/zelanglewidget3dmanager.h"
#include "markups/zelcontourwidgetmanager.h"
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

class zelCaptionWidgetManager : public zelMarkupManagerBase
{
public:
    static void setGroupLabelVisible(MarkupWidgetGroup *group, bool on);
};

} // namespace TVX
