#pragma once
// Corner orientation markers of the views: axes with captions, optionally with an
// annotated cube, shown through a marker widget that ignores the mouse.
#include <vtkAxesActor.h>
#include <vtkOrientationMarkerWidget.h>

class vtkAnnotatedCubeActor;

// The stock marker widget without its mouse handling: it can't be moved or resized.
class zelvtkOrientationMarkerWidget : public vtkOrientationMarkerWidget
{
public:
    static zelvtkOrientationMarkerWidget *New();
    vtkTypeMacro(zelvtkOrientationMarkerWidget, vtkOrientationMarkerWidget);

protected:
    zelvtkOrientationMarkerWidget();
    ~zelvtkOrientationMarkerWidget() override = default;

private:
    zelvtkOrientationMarkerWidget(const zelvtkOrientationMarkerWidget &) = delete;
    void operator=(const zelvtkOrientationMarkerWidget &) = delete;
};

namespace TVX {

class zelAxesActor : public vtkAxesActor
{
public:
    static zelAxesActor *New();
    vtkTypeMacro(zelAxesActor, vtkAxesActor);

    // The true union of the shaft and tip actors (the stock box is mirrored
    // about the origin).
    using vtkAxesActor::GetBounds;
    double *GetBounds() override;

    // The widget and its marker hold each other: the owner calls this before
    // Delete, or neither is ever freed.
    void release();

    zelvtkOrientationMarkerWidget *markerWidget = nullptr;

protected:
    zelAxesActor();
    ~zelAxesActor() override;

private:
    zelAxesActor(const zelAxesActor &) = delete;
    void operator=(const zelAxesActor &) = delete;
};

class zelAxesCubeActor : public zelAxesActor
{
public:
    static zelAxesCubeActor *New();
    vtkTypeMacro(zelAxesCubeActor, zelAxesActor);

    vtkAnnotatedCubeActor *annotatedCube = nullptr;

protected:
    zelAxesCubeActor();
    ~zelAxesCubeActor() override;

private:
    zelAxesCubeActor(const zelAxesCubeActor &) = delete;
    void operator=(const zelAxesCubeActor &) = delete;
};

} // namespace TVX
