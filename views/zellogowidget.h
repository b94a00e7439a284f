/*
 * Declares a logo widget that makes its own representation, exposes it so that an image can be
 * set, and has an empty function to put in place of the base's mouse callbacks.
 */
#pragma once
// The logo overlay in a view corner; it ignores the mouse.
#include <vtkLogoRepresentation.h>
#include <vtkLogoWidget.h>

namespace TVX {

// Adds no behaviour; it only gives the logo a type of its own in VTK's run-time type checks.
class zelLogoRepresentation : public vtkLogoRepresentation
{
public:
    static zelLogoRepresentation *New();
    vtkTypeMacro(zelLogoRepresentation, vtkLogoRepresentation);

protected:
    zelLogoRepresentation() = default;
    ~zelLogoRepresentation() override = default;

private:
    zelLogoRepresentation(const zelLogoRepresentation &) = delete;
    void operator=(const zelLogoRepresentation &) = delete;
};

class zelLogoWidget : public vtkLogoWidget
{
public:
    static zelLogoWidget *New();
    vtkTypeMacro(zelLogoWidget, vtkLogoWidget);

    // Held by the widget from constructor to destructor: callers may use it but must not Delete
    // it, nor keep it longer than the widget.
    zelLogoRepresentation *logoRepresentation = nullptr;

protected:
    zelLogoWidget();
    ~zelLogoWidget() override;

private:
    zelLogoWidget(const zelLogoWidget &) = delete;
    void operator=(const zelLogoWidget &) = delete;

    // Static because the callback mapper takes a plain function pointer.
    static void NoOp(vtkAbstractWidget *) {}
};

} // namespace TVX
