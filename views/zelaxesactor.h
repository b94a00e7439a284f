#pragma once
// Corner orientation markers of the views: axes with captions, optionally with an
// annotated cube, shown through a marker widget that ignores the mouse.
#include <vtkAnnotatedCubeActor.h>
#include <vtkAxesActor.h>
#include <vtkOrientationMarkerWidget.h>

#include <array>
#include <string>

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

// The stock cube places its faces anew, and so reruns its text pipelines (vector
// text, transforms, feature edges), on every render; the marker renders and asks
// for their bounds each frame. Here that happens only when what the placement
// reads (the texts, their scale and turns, the cube's own matrix) has changed.
class zelAnnotatedCubeActor : public vtkAnnotatedCubeActor
{
public:
    static zelAnnotatedCubeActor *New();
    vtkTypeMacro(zelAnnotatedCubeActor, vtkAnnotatedCubeActor);

    int RenderOpaqueGeometry(vtkViewport *viewport) override;
    int RenderTranslucentPolygonalGeometry(vtkViewport *viewport) override;
    vtkTypeBool HasTranslucentPolygonalGeometry() override;
    // How often the faces were placed (for tests).
    int placements() const { return m_placements; }

protected:
    zelAnnotatedCubeActor() = default;
    ~zelAnnotatedCubeActor() override = default;

private:
    void placeFaces();

    std::array<double, 20> m_placedFor{}; // text scale, the three turns, the matrix
    std::string m_placedTexts;
    int m_placements = 0;

    zelAnnotatedCubeActor(const zelAnnotatedCubeActor &) = delete;
    void operator=(const zelAnnotatedCubeActor &) = delete;
};

class zelAxesCubeActor : public zelAxesActor
{
public:
    static zelAxesCubeActor *New();
    vtkTypeMacro(zelAxesCubeActor, zelAxesActor);

    zelAnnotatedCubeActor *annotatedCube = nullptr;

protected:
    zelAxesCubeActor();
    ~zelAxesCubeActor() override;

private:
    zelAxesCubeActor(const zelAxesCubeActor &) = delete;
    void operator=(const zelAxesCubeActor &) = delete;
};

} // namespace TVX
