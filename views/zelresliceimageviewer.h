#pragma once
// The reslice viewer of the slice views: a coloured cursor whose dragged lines
// move the cursor centre along one axis instead of rotating it.
#include <vtkResliceCursor.h>
#include <vtkResliceCursorLineRepresentation.h>
#include <vtkResliceImageViewer.h>

#include <functional>

class vtkImageData;
class vtkResliceCursorPicker;
class vtkTextActor;

namespace TVX {

// The slice views' shared cursor: its view-ups, after every reset too, are those
// of the axis-aligned views, so the crosshair keeps each view's way up.
class zelResliceCursor : public vtkResliceCursor
{
public:
    static zelResliceCursor *New();
    vtkTypeMacro(zelResliceCursor, vtkResliceCursor);

    void Reset() override;

protected:
    zelResliceCursor();
    ~zelResliceCursor() override = default;

private:
    zelResliceCursor(const zelResliceCursor &) = delete;
    void operator=(const zelResliceCursor &) = delete;
    void setAxisAlignedViewUps();
};

class zelResliceCursorLineRepresentation : public vtkResliceCursorLineRepresentation
{
public:
    static zelResliceCursorLineRepresentation *New();
    vtkTypeMacro(zelResliceCursorLineRepresentation, vtkResliceCursorLineRepresentation);

    void WidgetInteraction(double eventPosition[2]) override;
    void MoveCenterAlongAxis(double eventPosition[2], int axis);

    // The component of the centre that a drag of `axis` in the view named
    // `viewName` keeps at its start value; -1 when none.
    static int heldComponent(const char *viewName, int axis);

    // The cursor text (the stock class keeps it to itself).
    vtkTextActor *textActor() const { return TextActor; }
    vtkResliceCursorPicker *picker() const { return Picker; }

protected:
    zelResliceCursorLineRepresentation();
    ~zelResliceCursorLineRepresentation() override = default;

private:
    zelResliceCursorLineRepresentation(const zelResliceCursorLineRepresentation &) = delete;
    void operator=(const zelResliceCursorLineRepresentation &) = delete;
};

class zelResliceImageViewer : public vtkResliceImageViewer
{
public:
    static zelResliceImageViewer *New();
    vtkTypeMacro(zelResliceImageViewer, vtkResliceImageViewer);

    void InstallPipeline() override;
    // Recentres the cursor; in axis-aligned mode the camera stays as it is.
    void Reset() override;

    // With a request handler set, Render() only asks for a render and the
    // handler's render runs renderNow(); the first render stays immediate so
    // the stock first-render camera set-up happens as usual.
    void Render() override;
    void renderNow();
    // What the stock Render does before drawing; the view calls it when its
    // scheduled render starts.
    void prepareRender();
    // The slice, clamped to the input's range, without the render SetSlice asks for.
    void setSliceWithoutRender(int slice);
    void setRenderRequestHandler(std::function<void()> handler) { renderRequest = std::move(handler); }

    // The oblique camera range [lo - 100 s, hi + 100 s] along `orientation`
    // (0 x, 1 y, 2 z), s the mean spacing; bounds 0..1 and s 1 without an image.
    static void obliqueClippingRange(vtkImageData *image, int orientation, double range[2]);

protected:
    zelResliceImageViewer();
    ~zelResliceImageViewer() override = default;

private:
    zelResliceImageViewer(const zelResliceImageViewer &) = delete;
    void operator=(const zelResliceImageViewer &) = delete;

    std::function<void()> renderRequest;
};

} // namespace TVX
