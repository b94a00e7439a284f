#pragma once
// The "Slice" dock: window and level of the three slice views on a two-handle
// range control over the current volume's histogram (two marker lines), the
// volume opacity tied to them on request, resets, the crosshair and the
// reorientation widgets. It keeps no state beyond its form: window and level
// live in the viewers and the current volume of the slice views manager.
#include <QVector>
#include <QWidget>

class QCloseEvent;
class QDoubleSpinBox;
class QMainWindow;
class vtkImageData;

namespace Ui {
class QSlicePropertiesDialog;
}

namespace TVX {

class zelMainWindow;
class zelQRangeWidget;
class zelSliceViewsManager;
class zelTransferFunctionWidget;
class zelVolume;

// A marker's x on a canvas `width` pixels wide for a value of a volume whose
// scalar maximum is `maximum`: trunc(value / maximum * width), kept on the canvas;
// 0 when the maximum or the width is not positive.
int windowLevelMarkerX(double value, double maximum, int width);

// One value per bin of a histogram accumulator's output: its count (read as a
// 64-bit integer) over `maximum`, 0 when the maximum is not positive. False, and
// `values` untouched, when the output has no scalars or they are not integers.
bool histogramValues(vtkImageData *accumulatorOutput, double maximum, QVector<double> &values);

class zelQSlicePropertiesDialog : public QWidget
{
    Q_OBJECT
public:
    // Without parent: the dock registry reparents it. A null (or foreign) main
    // window leaves every slot inert.
    explicit zelQSlicePropertiesDialog(QMainWindow *mainWindow);
    ~zelQSlicePropertiesDialog() override;

    zelTransferFunctionWidget *histogramCanvas() const { return m_canvas; }

    // Window and level are the two boxes, independent of each other (window >= 1,
    // a negative window of the views shown as its magnitude). The range control
    // shows the span they give, level -+ window / 2 clamped to its range; moving a
    // handle moves that end of the span and keeps the other.
    zelQRangeWidget *rangeWidget = nullptr;
    QDoubleSpinBox *windowSpinBox = nullptr;
    QDoubleSpinBox *levelSpinBox = nullptr;

public slots:
    void render();
    void updateHistogram();
    void syncVolumeOpacity(bool _b);
    // The echo of a window/level set in the views: the control, the markers and,
    // under sync, the opacity follow; nothing is written back into the views.
    void updatWindowLevelSpiners(double _w, double _l);
    void window_cb(double w);
    void level_cb(double l);
    void reset_to_default_cb();
    void reset_window_level_cb();
    void crosshair_visibility_cb(bool _b);
    void reorientation_widget_visibility_cb(bool _b);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    zelSliceViewsManager *manager() const;
    bool hasVolume() const;
    zelVolume *currentVolume() const;
    // The current volume, or null after the status message that says why.
    zelVolume *currentVolumeOrSay() const;
    bool syncChecked() const;
    void placeMarker(int index, double value);
    void applyWindowLevel(double w, double l);
    void spanHandleMoved(bool lowerHandle, double value);
    // The boxes, the range control and the markers show (w, l); nothing is emitted.
    void showWindowLevel(double w, double l);
    // Under the sync box: the span's ramp into the volume and the editor's canvas.
    void applySyncedRamp(zelVolume *volume);
    // The switches show the state of the views after clearVolume().
    void followClearedViews();
    void resetWindowLevel(zelVolume *volume);
    void say(const char *text) const;

    Ui::QSlicePropertiesDialog *ui;
    zelMainWindow *m_mainWindow = nullptr;
    zelTransferFunctionWidget *m_canvas = nullptr;
};

} // namespace TVX
