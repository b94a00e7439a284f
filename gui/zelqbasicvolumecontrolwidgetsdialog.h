#pragma once
// Stand-in for the "Volume" panel: the form members the main window reads and sets.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QMainWindow;
class QSlider;
class QSpinBox;

namespace TVX {

class zelTransferFunctionEditorWidget;

class zelQBasicVolumeControlWidgetsDialog : public QWidget
{
    Q_OBJECT
public:
    explicit zelQBasicVolumeControlWidgetsDialog(QMainWindow *mainWindow);

    QComboBox *p_combo_blending;   // item index == volume blend mode (0 composite .. 5 iso-surface)
    QSlider *p_slider_iso;
    QSpinBox *p_spinbox_iso;
    QCheckBox *p_checkbox_surface_prev;
    zelTransferFunctionEditorWidget *transferFunctionEditor;
};

} // namespace TVX
