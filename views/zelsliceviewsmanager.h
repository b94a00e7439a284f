#pragma once
// The three orthogonal slice views kept in step with one another, with the
// current volume and with the 3D volume view: one shared reslice cursor, one
// window/level, one slice position per plane.
#include <QObject>
#include <QPointer>

#include <vtkCommand.h>
#include <vtkSmartPointer.h>

#include <array>
#include <functional>
#include <string>

class QWidget;
class vtkImageData;
class vtkTransform;

namespace TVX {

class zelSliceViewsManager;
class zelSliceWindow;
class zelVolume;
class zelVolumeWindow;

// The one observer of every slice-view event.
class zelResliceCursorCallback : public vtkCommand
{
public:
    static zelResliceCursorCallback *New();
    vtkTypeMacro(zelResliceCursorCallback, vtkCommand);

    void Execute(vtkObject *caller, unsigned long eventId, void *callData) override;

    zelSliceViewsManager *sliceViewsManager = nullptr; // not owned
    zelVolumeWindow *volumeWindow = nullptr;           // not owned

protected:
    zelResliceCursorCallback() = default;
    ~zelResliceCursorCallback() override = default;

private:
    zelResliceCursorCallback(const zelResliceCursorCallback &) = delete;
    void operator=(const zelResliceCursorCallback &) = delete;
};

// Turns the current volume in a slice view's plane from that view's affine widget.
class zelAffineSliceRotationCallback : public vtkCommand
{
public:
    static zelAffineSliceRotationCallback *New();
    vtkTypeMacro(zelAffineSliceRotationCallback, vtkCommand);

    void Execute(vtkObject *caller, unsigned long eventId, void *callData) override;

    zelSliceViewsManager *sliceViewsManager = nullptr; // not owned
    zelVolumeWindow *volumeWindow = nullptr;           // not owned
    vtkTransform *rotationTransform = nullptr;         // owned

protected:
    zelAffineSliceRotationCallback();
    ~zelAffineSliceRotationCallback() override;

private:
    zelAffineSliceRotationCallback(const zelAffineSliceRotationCallback &) = delete;
    void operator=(const zelAffineSliceRotationCallback &) = delete;
};

class zelSliceViewsManager : public QObject
{
    Q_OBJECT
public:
    // Plane index: 0 sagittal (YZ), 1 coronal (XZ), 2 axial (XY).
    static constexpr double planeColors[3][3] = {{0.8, 0.2, 0.0}, {0.0, 0.8, 0.2}, {0.0, 0.2, 0.8}};
    static const char *const viewNames[3];
    static const char *const cornerTitles[3];

    // "Axial" 2, "Coronal" 1, any other name (or none) 0.
    static int planeIndexOfName(const char *name);

    zelSliceViewsManager(zelVolumeWindow *volumeWindow, QWidget *parent);
    ~zelSliceViewsManager() override;

    void createSagittalWindow(QWidget *parent);
    void createCoronalWindow(QWidget *parent);
    void createAxialWindow(QWidget *parent);

    // Makes the volume current and shows it; null only clears the pointer.
    void setVolume(zelVolume *volume);
    // Detaches the volume from the slice views; afterwards everything is inert.
    void clearVolume();
    // Takes the reorientors' reference copy of the volume's image as it is now. With
    // `keepAngles` the views' current reorientor angles become its starting point
    // (an edit between drags); without, the reorientors were just placed (angle 0).
    void takeRotationSource(zelVolume *volume, bool keepAngles);
    void renderAll();
    // Where each plane's slice lies in the world (0 x, 1 y, 2 z): the slice shown
    // when axis-aligned, the cursor centre when oblique. Read before a command
    // changes the current volume's grid in place.
    std::array<double, 3> slicePositions() const;
    // The current volume's image took a new grid in place (a resample): the viewers
    // and the cursor take it, each slice at `positions` (slicePositions() before the
    // change), clamped to the new grid, and window and level stay as the views show
    // them; each view's camera stays in front of the new bounds. Nothing is
    // rendered: the caller renders.
    void takeNewGrid(const std::array<double, 3> &positions);
    // The same for a new geometry of the same dimensions (a moved, stretched or
    // resampled-in-place image): each slice keeps the index the volume holds.
    void takeNewGeometry();
    void setWindowLevel(double window, double level);
    // The current volume's enabled, textured plane widgets; a volume-view render when any.
    void setPlaneWidgetsWindowLevel(double window, double level);
    void setResliceMode(bool oblique);
    void resetViews(bool windowLevelFromVolume);
    void onResliceAxesChanged(int planeIndex);
    void incrementSlice(int planeIndex, int sign);
    // Centre of the cursor representation's plane source in that plane's view.
    double *resliceCursorCenter(int planeIndex);
    // The volume view's 3D cursor is shown (in its renderer and visible).
    bool cursorAxesVisible() const;
    void updateCornerAnnotations(const int dims[3], std::string modality, std::string vendor);
    zelSliceWindow *sliceWindowByName(std::string name);

    // Guarded: the windows belong to their Qt parent and may go first.
    QPointer<zelSliceWindow> sliceWindows[3];
    zelVolumeWindow *volumeWindow = nullptr;
    zelVolume *currentVolume = nullptr;
    vtkImageData *rotationSourceImage = nullptr; // owned reference
    // Id of the volume the copy was taken from; -1 while none (ids start at 0).
    int rotationSourceVolumeId = -1;
    // The volume image's modification time when the copy was taken or last turned
    // from it: a later one means another command edited the image in place.
    unsigned long rotationSourceImageTime = 0;
    // Per view (plane index): the reorientor's angle (degrees) the copy stands for,
    // and the angle its last drag step turned the image to.
    double rotationStartAngles[3] = {0.0, 0.0, 0.0};
    double rotationAngles[3] = {0.0, 0.0, 0.0};
    zelResliceCursorCallback *resliceCursorCallback = nullptr;
    bool resliceMode = false;
    // Called at the end of clearVolume(), when the reorientors are off and, with no
    // volume left, so is the crosshair mode: the "Slice" dock's switches follow.
    std::function<void()> volumeClearedHandler;
    // Called at the end of setVolume() with the volume now shown, so the docks'
    // per-volume switches can show that volume's state.
    std::function<void(zelVolume *)> volumeShownHandler;

signals:
    void windowLevelChanged(double _window, double _level);
    void windowLevelChangedOnInteraction(double _window, double _level);
    void currentSliceDepthChanged();
    void incrementSliceDepthChanged(int _planeIndex, int _sign);
    void resliceAxesChanged(int _planeIndex);
    void slicePositionChanged(int _planeIndex);

private:
    void createSliceWindow(int planeIndex, int cameraPlaneCode, QWidget *parent);
    // A plane widget enabled or an axes plane shown: the 3D side follows the slices.
    bool slicePlanesShown() const;
};

} // namespace TVX
