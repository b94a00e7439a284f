#pragma once
#include <QDialog>

#include <vector>

class QCloseEvent;
class QDoubleSpinBox;

namespace Ui {
class QTransformVolumeDialog;
}

namespace TVX {

class zelMainWindow;
class zelVolume;

// The "Transformation" panel: rotates, translates (with the markups), rescales,
// re-spaces or matrix-transforms every selected volume of the volume view, then
// refreshes the views. Outcomes go to the main window's status bar.
class zelQTransformVolumeDialog : public QDialog
{
    Q_OBJECT
public:
    // Tab indices, in the form's order.
    enum Tab { RotateTab = 0, TranslateTab = 1, ScaleTab = 2, VoxelSpacingTab = 3, MatrixTab = 4 };

    // Without a main window the parent is taken for one when it is one.
    explicit zelQTransformVolumeDialog(QWidget *parent = nullptr, zelMainWindow *window = nullptr);
    ~zelQTransformVolumeDialog() override;

    // Moves every selected volume's image by the offset and resets the slice views.
    void translateVolumes(const double offset[3]);
    // Brings the first selected volume's origin to 0, every selected volume and the
    // markups moving by the same offset.
    Q_INVOKABLE void resetOrigin();
    // Scale tab := the current volume's bounds extents, Voxel Spacing tab := its spacing.
    Q_INVOKABLE void updateVolumeFields();

public slots:
    void applyRot_cb();
    void applyTrans_cb();
    void applyScale_cb();
    void applyVoxelSpacing_cb();
    void applyMatrix_cb();
    void checkBoxStateChanged(int state);
    void ok_cb();
    void apply_cb();
    void cancel_cb();
    void closeEvent(QCloseEvent *event) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The form never scrolls sideways: the scroll area (and so the dock) is as wide as
    // the widest tab and the whole tab row, in the font and style in force.
    void fitWidthToForm();
    void showMessage(const char *text);
    bool hasVolumes() const;
    // Selected volumes holding an image, in list order.
    std::vector<zelVolume *> selectedVolumes() const;
    // The end of a tool's work on one volume. No tool changes the grid's
    // dimensions, so the volume keeps its slices and the user's window/level.
    static void finishVolume(zelVolume *volume);
    // The changed volumes' 3D planes, and the slice views, sliders and spin boxes
    // when the current volume is among them, take the new geometry at the same
    // slice indices.
    void keepSlices(const std::vector<zelVolume *> &changed);
    // Bounding box fitted, volume view and slice views rendered.
    void refresh();
    // Camera, clipping range, box and renders after a translation.
    void finishTranslation();
    // The properties table shows the current volume (else the first selected) as it is now.
    void showChangedProperties();
    void translateMarkups(const double offset[3]);
    void restorePreviousTab();

    Ui::QTransformVolumeDialog *ui;
    zelMainWindow *m_mainWindow;
};

} // namespace TVX
