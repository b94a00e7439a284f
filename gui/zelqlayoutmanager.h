#pragma once
// Everything that fills the main window's central frame: the two 3D views, the
// slice views manager with its three slice views, the five view containers, the
// markup managers and the clipping-box group; and the twelve arrangements.
#include <QObject>

#include <vtkSmartPointer.h>

#include <array>

#include <vector>

class QLayout;
class QVBoxLayout;
class QHBoxLayout;
class QWidget;
class vtkImageData;

namespace TVX {

class zelPolyWindow;
class zelRenderingWindow;
class zelQ3DViewContainerWidget;
class zelQSliceViewContainerWidget;
class zelSliceViewsManager;
class zelVolume;
class zelVolumeWindow;

// The logo both 3D views show, from the program's resources; null without it.
vtkSmartPointer<vtkImageData> loadLogoImage();
// What the layout gives each 3D view after creating it: perspective camera,
// the logo (when there is one) and no multisampling.
void setUpMain3DView(zelRenderingWindow *view, vtkImageData *logo);

class zelQLayoutManager : public QObject
{
    Q_OBJECT
public:
    enum ViewLayout {
        Conventional = 0,
        SlicesRight = 1,
        SlicesLeft = 2,
        FourUp = 3,
        FiveUp = 4,
        HorizontalSurfaceAndVolume = 5,
        VerticalSurfaceAndVolume = 6,
        SurfaceOnly = 7,
        VolumeOnly = 8,
        AxialOnly = 9,
        CoronalOnly = 10,
        SagittalOnly = 11,
    };

    // managerTable indices.
    enum ManagerIndex {
        SagittalContainer = 0,
        CoronalContainer = 1,
        AxialContainer = 2,
        FiducialManager = 3,
        CaptionManager = 4,
        DistanceManager = 5,
        AngleManager = 6,
        LineManager = 7,
        ContourManager = 8,
        BoxWidgetManager = 9,
    };

    explicit zelQLayoutManager(QWidget *centralFrame);
    ~zelQLayoutManager() override;

    void applyLayout(int layout);
    void renderAllViews();
    // Volume, surface, then the sagittal, coronal and axial slice windows; a missing one is null.
    std::array<zelRenderingWindow *, 5> renderingWindows() const;

    // Takes every widget out of the layout (hidden, never destroyed) and deletes
    // the layout; a null layout does nothing.
    static void clearLayout(QLayout *layout);

    QVBoxLayout *createConventionalLayout(QWidget *sagittal, QWidget *coronal, QWidget *axial, QWidget *volume);
    QVBoxLayout *createSlicesRightLayout(QWidget *sagittal, QWidget *coronal, QWidget *axial, QWidget *volume);
    QVBoxLayout *createSlicesLeftLayout(QWidget *sagittal, QWidget *coronal, QWidget *axial, QWidget *volume);
    QVBoxLayout *createFourUpLayout(QWidget *sagittal, QWidget *coronal, QWidget *axial, QWidget *volume);
    QVBoxLayout *createFiveUpLayout(QWidget *sagittal, QWidget *coronal, QWidget *axial, QWidget *volume,
                                    QWidget *surface);
    QHBoxLayout *createHorizontalSurfaceAndVolumeLayout(QWidget *volume, QWidget *surface);
    QVBoxLayout *createVerticalSurfaceAndVolumeLayout(QWidget *volume, QWidget *surface);
    QHBoxLayout *createSingleViewLayout(QWidget *container);

    // Single-view arrangements; currentLayout stays and nothing is rendered.
    void maximizeSurfaceView();
    void maximizeVolumeView();
    void maximizeAxialView();
    void maximizeCoronalView();
    void maximizeSagittalView();

    void updateSliceControls(zelVolume *volume);

    zelQSliceViewContainerWidget *sliceContainer(int planeIndex) const;
    // The six markup managers of entries 3 to 8, attached to the four markup views.
    void createMarkupManagers();
    void deleteMarkupManagers();

    QWidget *centralFrame = nullptr;
    int currentLayout = 0;
    zelVolumeWindow *volumeWindow = nullptr;
    zelPolyWindow *polyWindow = nullptr;
    zelSliceViewsManager *sliceViewsManager = nullptr;
    zelQ3DViewContainerWidget *volumeContainer = nullptr;
    zelQ3DViewContainerWidget *surfaceContainer = nullptr;
    void *managerTable[10] = {};

signals:
    void sliceSliderPositionChanged(int _planeIndex);

public slots:
    void setViewContainersMaximumButtonChecked(bool _b);
    void layout_volume_maximum_btn_cb(bool _b);
    void layout_surface_maximum_btn_cb(bool _b);
    void layout_axial_maximum_btn_cb(bool _b);
    void layout_coronal_maximum_btn_cb(bool _b);
    void layout_sagittal_maximum_btn_cb(bool _b);
    void slider_sagital_cb(int value);
    void slider_coronal_cb(int value);
    void slider_axial_cb(int value);

private:
    void maximize(QWidget *container);
    void releaseMaximized(int ownLayout);
    void sliderMoved(int planeIndex, int value);

    std::vector<QWidget *> controllerPanels; // never shown; their layouts live in the pop-ups
};

} // namespace TVX
