#pragma once
// Stand-in for the "Slice" panel: the window/level range control and what it
// does to the slice views.
#include <QWidget>

class QMainWindow;

namespace TVX {

class zelQRangeWidget;

class zelQSlicePropertiesDialog : public QWidget
{
    Q_OBJECT
public:
    explicit zelQSlicePropertiesDialog(QMainWindow *mainWindow);

    // Lower value the level, upper value the window.
    zelQRangeWidget *rangeWidget = nullptr;

public slots:
    void window_cb(double w);
    void level_cb(double l);
    // The slice views in crosshair (oblique) or axis-aligned mode.
    void crosshair_visibility_cb(bool _b);

private:
    QMainWindow *m_mainWindow = nullptr;
};

} // namespace TVX
