/*
 * Gives the selected volumes of the volume view a new grid, scaled by one factor per axis. The
 * fixed reductions and the Apply button all end in custom, which checks the factors, resamples
 * volume by volume with the view's rendering paused, and then brings the slice views, bounding box
 * and property table up to date. The slice views are touched only if the volume they show was
 * resampled.
 */
#include "gui/zelqresamplevolumedialog.h"

#include "data/zelvolume.h"
#include "gui/zel3dmodelpropertiestreewidget.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "ui_zelqresamplevolumedialog.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <array>

#include <QCloseEvent>
#include <QPushButton>

namespace TVX {

namespace {

const int messageTimeout = 8000;

// Holds the view's renders back for one scope, whichever way it is left.
class RenderPause
{
public:
    // The view must not be null: custom checks it before making this object.
    explicit RenderPause(zelVolumeWindow *view) : m_view(view) { m_view->pauseRender(); }
    ~RenderPause() { release(); }
    void release()
    {
        if (m_view)
            m_view->resumeRender();
        // Cleared so that the destructor doesn't resume a second time after an early release.
        m_view = nullptr;
    }
    RenderPause(const RenderPause &) = delete;
    RenderPause &operator=(const RenderPause &) = delete;

private:
    zelVolumeWindow *m_view;
};

} // namespace

zelQResampleVolumeDialog::zelQResampleVolumeDialog(QWidget *parent, zelMainWindow *mainWindow)
    : QDialog(parent), ui(new Ui::QResampleVolumeDialog), m_mainWindow(mainWindow)
{
    ui->setupUi(this);
    setWindowTitle(tr("Resampling"));
    connect(ui->buttonBox->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &zelQResampleVolumeDialog::apply_cb);
    showFactor(1.0);
    adjustSize();
}

zelQResampleVolumeDialog::~zelQResampleVolumeDialog()
{
    delete ui;
}

void zelQResampleVolumeDialog::custom(double x, double y, double z)
{
    if (!m_mainWindow)
        return;
    // Factors are magnifications: zero or negative ones describe no grid.
    if (x <= 0.0 || y <= 0.0 || z <= 0.0) {
        m_mainWindow->showStatusMessage("Please specify valid resampling factors!", messageTimeout);
        return;
    }
    zelQLayoutManager *layoutManager = m_mainWindow->layoutManager;
    zelVolumeWindow *view = layoutManager ? layoutManager->volumeWindow : nullptr;
    if (!view || view->volumeList.empty()) {
        m_mainWindow->showStatusMessage("Couldn't find dicom or volume data!", messageTimeout);
        return;
    }

    // The slice views show the current volume's image object: after its resample they
    // take the new grid, each slice where it was in the world.
    zelSliceViewsManager *slices = layoutManager->sliceViewsManager;
    zelVolume *current = slices ? slices->currentVolume : nullptr;
    // Read before the loop, while the old grid is still in place.
    const std::array<double, 3> slicePositions = current ? slices->slicePositions() : std::array<double, 3>{};

    bool allResampled = true;
    zelVolume *firstResampled = nullptr;
    bool currentResampled = false;
    RenderPause pause(view);
    for (zelVolume *volume : view->volumeList) {
        if (!volume || !volume->selected)
            continue;
        // A volume that can't be resampled keeps its image; the others go on.
        if (!volume->resample(x, y, z)) {
            allResampled = false;
            continue;
        }
        // Information, outline and slice planes depend on the grid, so they follow the resample.
        volume->updateInformation();
        volume->updateOutline();
        volume->resetSlicePlanes();
        if (!firstResampled)
            firstResampled = volume;
        currentResampled = currentResampled || volume == current;
    }
    // This implies that slices is not null, since a match needs a current volume and that comes
    // from slices.
    if (currentResampled) {
        slices->takeNewGrid(slicePositions);
        layoutManager->updateSliceControls(current);
        // At once: until then they would draw the old grid's picture and size.
        slices->renderAll();
    }
    view->fitBoundingBoxToVolumes();
    // Ends the pause by hand, so that the render below is asked for on a view that is running
    // again.
    pause.release();
    view->scheduleRender();
    // The slice views' volume is preferred even if it was not among those resampled.
    if (firstResampled && m_mainWindow->propertiesTable)
        m_mainWindow->propertiesTable->showVolumeProperties(current ? current : firstResampled);

    // One failed volume is enough for the failure text, though others may have their new grid.
    m_mainWindow->showStatusMessage(allResampled ? "Volume data has been resampled!"
                                                 : "Couldn't resample volume data!",
                                    messageTimeout);
}

void zelQResampleVolumeDialog::showFactor(double factor)
{
    ui->factorX->setValue(factor);
    ui->factorY->setValue(factor);
    ui->factorZ->setValue(factor);
}

void zelQResampleVolumeDialog::resample10()
{
    custom(0.9, 0.9, 0.9);
    // The fields only show the factor afterwards; custom got it directly and never reads them.
    showFactor(0.9);
}

void zelQResampleVolumeDialog::resample25()
{
    custom(0.75, 0.75, 0.75);
    showFactor(0.75);
}

void zelQResampleVolumeDialog::resample50()
{
    // Half the voxels along each axis leaves about an eighth in all: 100 x 100 x 100 becomes about
    // 50 x 50 x 50.
    custom(0.5, 0.5, 0.5);
    showFactor(0.5);
}

void zelQResampleVolumeDialog::resample75()
{
    custom(0.25, 0.25, 0.25);
    showFactor(0.25);
}

void zelQResampleVolumeDialog::apply_cb()
{
    custom(ui->factorX->value(), ui->factorY->value(), ui->factorZ->value());
}

void zelQResampleVolumeDialog::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
}

} // namespace TVX
