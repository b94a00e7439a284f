#pragma once
#include <QDialog>

class QCloseEvent;

namespace Ui {
class QResampleVolumeDialog;
}

namespace TVX {

class zelMainWindow;

// The "Resampling" panel: resamples every selected volume of the volume view by
// three per-axis magnification factors (0.5 halves the voxels along an axis),
// typed in or fixed by the menu's 10/25/50/75 % entries.
class zelQResampleVolumeDialog : public QDialog
{
    Q_OBJECT
public:
    zelQResampleVolumeDialog(QWidget *parent, zelMainWindow *mainWindow);
    ~zelQResampleVolumeDialog() override;

public slots:
    void custom(double x, double y, double z);
    // The number is the reduction in per cent: factors 0.9, 0.75, 0.5 and 0.25.
    void resample10();
    void resample25();
    void resample50();
    void resample75();
    void apply_cb();
    void closeEvent(QCloseEvent *event) override;

private:
    void showFactor(double factor);

    Ui::QResampleVolumeDialog *ui;
    zelMainWindow *m_mainWindow;
};

} // namespace TVX
