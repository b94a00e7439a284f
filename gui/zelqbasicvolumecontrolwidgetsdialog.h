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

public slots:
    // Menu commands; they do nothing until the panel's own work exists.
    void select_all_cb() {}
    void invert_selection_cb() {}
    void showAll(int) {}
    void hideUnselected() {}
    void toggleVisibility() {}
    void invert_volume_cb() {}
    void delete_selected_cb() {}
    void delete_all_cb() {}
};

} // namespace TVX
