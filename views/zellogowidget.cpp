/*
 * Draws a translucent logo image at the lower left of a view and leaves the mouse to whatever else
 * listens to it. The constructor creates and places the representation, hands it to the widget
 * base and then rebinds five mouse events to an empty callback. The destructor gives back the
 * reference that the constructor took.
 */
#include "views/zellogowidget.h"

#include <vtkCommand.h>
#include <vtkObjectFactory.h>
#include <vtkProperty2D.h>
#include <vtkWidgetCallbackMapper.h>
#include <vtkWidgetEvent.h>

namespace TVX {

vtkStandardNewMacro(zelLogoRepresentation);
vtkStandardNewMacro(zelLogoWidget);

zelLogoWidget::zelLogoWidget()
{
    logoRepresentation = zelLogoRepresentation::New();
    // In fractions of the viewport. The second pair is a size measured from the first, so the box
    // reaches 0.2 across and 0.3 up.
    logoRepresentation->SetPosition(0, 0.1);
    logoRepresentation->SetPosition2(0.2, 0.2);
    logoRepresentation->GetImageProperty()->SetOpacity(0.7);
    logoRepresentation->DragableOff();
    logoRepresentation->PickableOff();
    logoRepresentation->ProportionalResizeOn();
    logoRepresentation->SetPickingManaged(false);
    logoRepresentation->SetShowBorderToOff();
    SetRepresentation(logoRepresentation);
    SetPickingManaged(false);

    // The border widget selects, moves and resizes on these; the logo does nothing.
    CallbackMapper->SetCallbackMethod(vtkCommand::LeftButtonPressEvent, vtkWidgetEvent::Select, this, NoOp);
    // The mapper keeps one callback per widget event, so both button releases, which translate to
    // EndSelect, share one entry.
    CallbackMapper->SetCallbackMethod(vtkCommand::LeftButtonReleaseEvent, vtkWidgetEvent::EndSelect, this, NoOp);
    CallbackMapper->SetCallbackMethod(vtkCommand::MiddleButtonPressEvent, vtkWidgetEvent::Translate, this, NoOp);
    CallbackMapper->SetCallbackMethod(vtkCommand::MiddleButtonReleaseEvent, vtkWidgetEvent::EndSelect, this, NoOp);
    CallbackMapper->SetCallbackMethod(vtkCommand::MouseMoveEvent, vtkWidgetEvent::Move, this, NoOp);
}

zelLogoWidget::~zelLogoWidget()
{
    // The widget base holds a reference of its own, so the representation lives on until the base
    // destructor has run.
    logoRepresentation->Delete();
}

} // namespace TVX
