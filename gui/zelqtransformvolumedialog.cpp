/*
 * Moves, turns, scales or re-spaces the selected volumes, one kind of change per tab. Apply picks
 * the handler of the open tab, which reads its fields, checks that volumes are loaded and changes
 * each selected volume. The handlers then share the same closing steps: finishVolume for each
 * volume, keepSlices for the slice planes and slice views, and refresh or finishTranslation for
 * the 3D view and property table. Ok and Cancel change no volume; they only return to the earlier
 * project tab.
 */
#include "gui/zelqtransformvolumedialog.h"

#include "data/zelvolume.h"
#include "data/zelvolumegeometry.h"
#include "gui/zel3dmodelpropertiestreewidget.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "gui/zelqprojectdocwidget.h"
#include "markups/zelmarkupmanagers.h"
#include "ui_zelqtransformvolumedialog.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>

#include <algorithm>

#include <vtkImageData.h>
#include <vtkImagePlaneWidget.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

namespace TVX {

namespace {

const int messageTimeout = 8000;
const char *const noVolumeText = "Couldn't find dicom or volume data!";

// Values at or below this are no usable size or spacing.
const double smallestLength = 0.00001;

// The table holds untyped pointers and the cast checks nothing, so Manager must be the class
// stored in that slot. An empty slot is skipped.
template <class Manager>
void translateManager(void *entry, const double offset[3])
{
    if (entry)
        static_cast<Manager *>(entry)->translateAll(offset);
}

} // namespace

// Without a window argument the parent is tried. If that is no main window either, the pointer
// stays null, which hasVolumes and showMessage allow for.
zelQTransformVolumeDialog::zelQTransformVolumeDialog(QWidget *parent, zelMainWindow *window)
    : QDialog(parent), ui(new Ui::QTransformVolumeDialog),
      m_mainWindow(window ? window : qobject_cast<zelMainWindow *>(parent))
{
    ui->setupUi(this);
    setWindowTitle(tr("Transformation"));

    connect(ui->centroidCheckBox, &QCheckBox::stateChanged, this, &zelQTransformVolumeDialog::checkBoxStateChanged);
    // No signal has come from the check box yet, so the centre fields are set by hand; any value
    // but 0 disables them.
    checkBoxStateChanged(1);

    connect(ui->buttonBox->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &zelQTransformVolumeDialog::apply_cb);
    // Fetched before the loop below, as the box no longer finds a button it has given up.
    QPushButton *ok = ui->buttonBox->button(QDialogButtonBox::Ok);
    QPushButton *cancel = ui->buttonBox->button(QDialogButtonBox::Cancel);
    connect(ok, &QPushButton::clicked, this, &zelQTransformVolumeDialog::ok_cb);
    connect(cancel, &QPushButton::clicked, this, &zelQTransformVolumeDialog::cancel_cb);
    // Out of the box: it shows every button it holds again on each style change.
    for (QPushButton *button : {ok, cancel}) {
        ui->buttonBox->removeButton(button);
        // removeButton leaves the button without a parent; the dialog takes it over and so deletes
        // it in the end.
        button->setParent(this);
        button->hide();
    }
    // At the dock's width every field of the shown tab is in view, beside its label,
    // and every tab title whole: no sideways scrolling, no elided tabs.
    ui->tabWidget->setElideMode(Qt::ElideNone);
    ui->tabWidget->setUsesScrollButtons(false);
    ui->scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->scrollAreaWidgetContents->installEventFilter(this);
    fitWidthToForm();
    adjustSize();
}

bool zelQTransformVolumeDialog::eventFilter(QObject *watched, QEvent *event)
{
    // These events can change the width the form needs. They are only watched: the base class
    // result is returned, so the form still handles them.
    if (watched == ui->scrollAreaWidgetContents &&
        (event->type() == QEvent::LayoutRequest || event->type() == QEvent::StyleChange ||
         event->type() == QEvent::FontChange))
        fitWidthToForm();
    return QDialog::eventFilter(watched, event);
}

void zelQTransformVolumeDialog::fitWidthToForm()
{
    const int contents = ui->scrollAreaWidgetContents->minimumSizeHint().width();
    // Room for the vertical scroll bar is included even while it is hidden, so that its appearance
    // doesn't cover fields. With contents of 300, a frame of 1 and a bar of 17 the width is 300 +
    // 2 + 17 = 319.
    const int scrollBar = ui->scrollArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ui->scrollArea);
    const int width = contents + 2 * ui->scrollArea->frameWidth() + scrollBar;
    // Setting a minimum width can bring on another layout pass and so this method again; leaving
    // an equal width alone ends the cycle.
    if (ui->scrollArea->minimumWidth() != width)
        ui->scrollArea->setMinimumWidth(width);
}

zelQTransformVolumeDialog::~zelQTransformVolumeDialog()
{
    delete ui;
}

void zelQTransformVolumeDialog::showMessage(const char *text)
{
    if (m_mainWindow)
        m_mainWindow->showStatusMessage(QString::fromLatin1(text), messageTimeout);
}

bool zelQTransformVolumeDialog::hasVolumes() const
{
    // True also means that the main window, layout manager and volume window exist, which the
    // helpers below rely on without checking. It says nothing about selection: the list may hold
    // only unselected volumes.
    zelQLayoutManager *layoutManager = m_mainWindow ? m_mainWindow->layoutManager : nullptr;
    return layoutManager && layoutManager->volumeWindow && !layoutManager->volumeWindow->volumeList.empty();
}

std::vector<zelVolume *> zelQTransformVolumeDialog::selectedVolumes() const
{
    std::vector<zelVolume *> selected;
    if (!hasVolumes())
        return selected;
    // Volumes without an image are left out, so callers may use volume->image unchecked.
    for (zelVolume *volume : m_mainWindow->layoutManager->volumeWindow->volumeList)
        if (volume && volume->selected && volume->image)
            selected.push_back(volume);
    return selected;
}

void zelQTransformVolumeDialog::finishVolume(zelVolume *volume)
{
    volume->updateInformationKeepingView();
    volume->updateOutline();
}

void zelQTransformVolumeDialog::keepSlices(const std::vector<zelVolume *> &changed)
{
    // Keeps each slice's number, not its place in the world: after the planes are reset to the new
    // geometry, the volume's stored index is set on each of the three again.
    for (zelVolume *volume : changed) {
        volume->resetSlicePlanes();
        for (int i = 0; i < 3; ++i) {
            volume->planeWidgets.widgets[i]->SetSliceIndex(volume->currentSlice[i]);
            volume->syncSlicePlane(i);
        }
    }
    zelQLayoutManager *layoutManager = m_mainWindow->layoutManager;
    zelSliceViewsManager *slices = layoutManager->sliceViewsManager;
    zelVolume *current = slices ? slices->currentVolume : nullptr;
    // The slice views show one volume; if that one didn't change, they need no new geometry.
    if (!current || std::find(changed.begin(), changed.end(), current) == changed.end())
        return;
    slices->takeNewGeometry();
    layoutManager->updateSliceControls(current);
    slices->renderAll();
    // The status bar's position: the same slice now lies elsewhere in the world.
    emit slices->slicePositionChanged(2);
}

void zelQTransformVolumeDialog::refresh()
{
    // Needs a main window with layout manager and volume window, so handlers call it only after
    // hasVolumes.
    zelQLayoutManager *layoutManager = m_mainWindow->layoutManager;
    zelVolumeWindow *view = layoutManager->volumeWindow;
    view->fitBoundingBoxToVolumes();
    view->fitBoundingBoxToVisibleProps();
    view->scheduleRender();
    if (layoutManager->sliceViewsManager)
        layoutManager->sliceViewsManager->renderAll();
    showChangedProperties();
}

void zelQTransformVolumeDialog::showChangedProperties()
{
    if (!m_mainWindow->propertiesTable)
        return;
    zelSliceViewsManager *slices = m_mainWindow->layoutManager->sliceViewsManager;
    zelVolume *shown = slices ? slices->currentVolume : nullptr;
    // The slice views' volume comes first, even if it isn't selected; otherwise the first selected
    // one stands in.
    if (!shown) {
        const std::vector<zelVolume *> selected = selectedVolumes();
        if (selected.empty())
            return;
        shown = selected.front();
    }
    m_mainWindow->propertiesTable->showVolumeProperties(shown);
}

void zelQTransformVolumeDialog::finishTranslation()
{
    zelQLayoutManager *layoutManager = m_mainWindow->layoutManager;
    zelVolumeWindow *view = layoutManager->volumeWindow;
    // Unlike refresh, this resets the camera, because moved volumes may have left its view. The
    // clipping range follows, as it depends on where the camera stands.
    view->renderer()->ResetCamera();
    view->updateClippingRange(50);
    view->fitBoundingBoxToVisibleProps();
    view->scheduleRender();
    if (layoutManager->sliceViewsManager)
        layoutManager->sliceViewsManager->renderAll();
    showChangedProperties();
}

void zelQTransformVolumeDialog::translateMarkups(const double offset[3])
{
    // Indicators (4) and polylines (8) stay where they are.
    void **table = m_mainWindow->layoutManager->managerTable;
    translateManager<zelFiducialWidgetManager>(table[zelQLayoutManager::FiducialManager], offset);
    translateManager<zelDistanceWidget3DManager>(table[zelQLayoutManager::DistanceManager], offset);
    translateManager<zelAngleWidget3DManager>(table[zelQLayoutManager::AngleManager], offset);
    translateManager<zelLineWidgetManager>(table[zelQLayoutManager::LineManager], offset);
}

void zelQTransformVolumeDialog::restorePreviousTab()
{
    if (m_mainWindow && m_mainWindow->projectPanel)
        m_mainWindow->projectPanel->restorePreviousTab();
}

void zelQTransformVolumeDialog::apply_cb()
{
    // The cases must match the order of the tabs in the form. With no current tab the index is -1
    // and nothing happens.
    switch (ui->tabWidget->currentIndex()) {
    case RotateTab:
        applyRot_cb();
        break;
    case TranslateTab:
        applyTrans_cb();
        break;
    case ScaleTab:
        applyScale_cb();
        break;
    case VoxelSpacingTab:
        applyVoxelSpacing_cb();
        break;
    case MatrixTab:
        applyMatrix_cb();
        break;
    default:
        break;
    }
}

void zelQTransformVolumeDialog::applyRot_cb()
{
    const bool x = ui->axisXCheckBox->isChecked();
    const bool y = ui->axisYCheckBox->isChecked();
    const bool z = ui->axisZCheckBox->isChecked();
    const double angle = ui->angleSpinBox->value();
    // No axis or no angle means nothing to do, so it ends without a message, even when no volume
    // is loaded.
    if ((!x && !y && !z) || angle == 0.0)
        return;
    if (!hasVolumes()) {
        showMessage(noVolumeText);
        return;
    }
    // The boxes form one axis: X and Y together give (1, 1, 0), a single turn about the diagonal,
    // not two turns in a row.
    const double axis[3] = {x ? 1.0 : 0.0, y ? 1.0 : 0.0, z ? 1.0 : 0.0};
    const bool centroid = ui->centroidCheckBox->isChecked();
    for (zelVolume *volume : selectedVolumes()) {
        // Read anew for each volume, since the centroid option overwrites it. Each volume then
        // turns about its own middle: bounds of 20 to 60 along an axis give (20 + 60) / 2 = 40.
        double centre[3] = {ui->centerX->value(), ui->centerY->value(), ui->centerZ->value()};
        if (centroid) {
            double b[6];
            volume->image->GetBounds(b);
            for (int i = 0; i < 3; ++i)
                centre[i] = (b[2 * i] + b[2 * i + 1]) / 2.0;
        }
        volume->applyTransform(rotationAboutCentre(angle, axis, centre));
        finishVolume(volume);
    }
    // The list is asked for again, so a volume that lost its image in the transform drops out.
    keepSlices(selectedVolumes());
    refresh();
    showMessage("Volume data been has reoriented!");
}

void zelQTransformVolumeDialog::applyTrans_cb()
{
    const double offset[3] = {ui->translateX->value(), ui->translateY->value(), ui->translateZ->value()};
    if (offset[0] == 0.0 && offset[1] == 0.0 && offset[2] == 0.0)
        return;
    if (!hasVolumes()) {
        showMessage(noVolumeText);
        return;
    }
    translateVolumes(offset);
    // Markups move by the same offset as the volumes, but only on request; otherwise they stay put
    // while the volumes move away from them.
    if (ui->translateMarkupsCheckBox->isChecked())
        translateMarkups(offset);
    finishTranslation();
    showMessage("Origin of the selected volume has been translated successfully!");
}

void zelQTransformVolumeDialog::translateVolumes(const double offset[3])
{
    if (!hasVolumes())
        return;
    // One list serves both the loop and keepSlices, so exactly the moved volumes get their slices
    // set again.
    const std::vector<zelVolume *> selected = selectedVolumes();
    for (zelVolume *volume : selected) {
        translateImageOrigin(*volume, offset);
        finishVolume(volume);
        volume->resetSlicePlanes();
    }
    if (zelSliceViewsManager *slices = m_mainWindow->layoutManager->sliceViewsManager)
        slices->resetViews(false);
    // Comes after the planes and views have been reset, because it puts the slice numbers back.
    keepSlices(selected);
}

void zelQTransformVolumeDialog::resetOrigin()
{
    const std::vector<zelVolume *> selected = selectedVolumes();
    // An empty list also covers a missing main window or view, so the lines below need no further
    // checks.
    if (selected.empty()) {
        showMessage(noVolumeText);
        return;
    }
    double origin[3];
    selected.front()->image->GetOrigin(origin);
    // The first selected volume's origin goes to zero and the others move along, keeping their
    // distances. With origins (10, -20, 5) and (15, -20, 5) the offset is (-10, 20, -5), and the
    // second volume ends at (5, 0, 0).
    const double offset[3] = {-origin[0], -origin[1], -origin[2]};
    translateVolumes(offset);
    // Here the markups always move; the check box counts only for Apply.
    translateMarkups(offset);
    finishTranslation();
    showMessage("Origin of the selected volume has been translated successfully!");
}

void zelQTransformVolumeDialog::applyScale_cb()
{
    // These are target lengths along each axis, not factors, and every selected volume gets the
    // same ones.
    const double size[3] = {ui->scaleX->value(), ui->scaleY->value(), ui->scaleZ->value()};
    if (size[0] <= smallestLength || size[1] <= smallestLength || size[2] <= smallestLength) {
        showMessage("Please specify valid scale values!");
        return;
    }
    if (!hasVolumes()) {
        showMessage(noVolumeText);
        return;
    }
    for (zelVolume *volume : selectedVolumes()) {
        rescaleImageToPhysicalSize(*volume, size);
        finishVolume(volume);
    }
    keepSlices(selectedVolumes());
    refresh();
    showMessage("Volume data been has rescaled!");
}

void zelQTransformVolumeDialog::applyVoxelSpacing_cb()
{
    // Spacing is the distance between neighbouring voxels, so volumes with different voxel counts
    // end up with different sizes for the same entry.
    const double spacing[3] = {ui->spacingX->value(), ui->spacingY->value(), ui->spacingZ->value()};
    if (spacing[0] <= smallestLength || spacing[1] <= smallestLength || spacing[2] <= smallestLength) {
        showMessage("Please specify valid spacing values!");
        return;
    }
    if (!hasVolumes()) {
        showMessage(noVolumeText);
        return;
    }
    for (zelVolume *volume : selectedVolumes()) {
        setImageSpacing(*volume, spacing);
        finishVolume(volume);
    }
    keepSlices(selectedVolumes());
    refresh();
    showMessage("Voxel spacing has been adjusted!");
}

void zelQTransformVolumeDialog::applyMatrix_cb()
{
    // Row by row: the field for row r and column c lands at index 4 * r + c, so matrix13 is
    // element 7. Reordering the list would change the transform.
    QDoubleSpinBox *const fields[16] = {ui->matrix00, ui->matrix01, ui->matrix02, ui->matrix03,
                                        ui->matrix10, ui->matrix11, ui->matrix12, ui->matrix13,
                                        ui->matrix20, ui->matrix21, ui->matrix22, ui->matrix23,
                                        ui->matrix30, ui->matrix31, ui->matrix32, ui->matrix33};
    double elements[16];
    for (int i = 0; i < 16; ++i)
        elements[i] = fields[i]->value();
    if (!hasVolumes()) {
        showMessage(noVolumeText);
        return;
    }
    for (zelVolume *volume : selectedVolumes()) {
        volume->applyTransform(matrixTransform(elements));
        finishVolume(volume);
    }
    keepSlices(selectedVolumes());
    refresh();
    showMessage("Volume data been has rescaled!");
}

void zelQTransformVolumeDialog::updateVolumeFields()
{
    if (!hasVolumes()) {
        showMessage(noVolumeText);
        return;
    }
    // The fields are filled from the slice views' volume, while Apply changes the selected ones.
    // Without a current volume they keep their values.
    zelSliceViewsManager *slices = m_mainWindow->layoutManager->sliceViewsManager;
    zelVolume *volume = slices ? slices->currentVolume : nullptr;
    if (!volume || !volume->image)
        return;
    double b[6];
    volume->image->GetBounds(b);
    // VTK's bounds run between the outer voxel centres: 100 voixels at spacing 0.5 give 49.5, not
    // 50. A single slice gives 0, which applyScale_cb refuses.
    ui->scaleX->setValue(b[1] - b[0]);
    ui->scaleY->setValue(b[3] - b[2]);
    ui->scaleZ->setValue(b[5] - b[4]);
    double spacing[3];
    volume->image->GetSpacing(spacing);
    ui->spacingX->setValue(spacing[0]);
    ui->spacingY->setValue(spacing[1]);
    ui->spacingZ->setValue(spacing[2]);
}

void zelQTransformVolumeDialog::checkBoxStateChanged(int state)
{
    for (QDoubleSpinBox *field : {ui->centerX, ui->centerY, ui->centerZ}) {
        // blockSignals returns the earlier state, which is put back below, so a block set
        // elsewhere stays in force.
        const bool wasBlocked = field->blockSignals(true);
        // Only 0, unchecked, opens the centre fields for typing; otherwise each volume's own
        // middle is used.
        field->setEnabled(state == 0);
        field->blockSignals(wasBlocked);
    }
}

void zelQTransformVolumeDialog::ok_cb()
{
    // Pending entries are not applied here; that is left to Apply.
    restorePreviousTab();
}

void zelQTransformVolumeDialog::cancel_cb()
{
    restorePreviousTab();
}

void zelQTransformVolumeDialog::closeEvent(QCloseEvent *event)
{
    // Closing the dialog returns to the earlier tab just as Ok and Cancel do.
    restorePreviousTab();
    event->accept();
}

} // namespace TVX
