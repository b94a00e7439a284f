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
    // Display features of the selected volumes; each ends with a rebuild of the
    // tree's volume rows (zelqbasicvolumecontrolwidgetsdialog_features.cpp).
    void cbbox_enabled_cb(bool on);
    void slice_planes_enabled_cb(bool on);
    void axes_planes_enabled_cb(bool on);
    void clipping_widget_enabled_cb(bool on);
    void shading_enabled_cb(bool on);

public:
    // Stand-ins for the panel's own check boxes of those features.
    bool cornerBoxChecked = false;
    bool slicePlanesChecked = false;
    bool axesPlanesChecked = false;
    bool clippingChecked = false;
    bool shadingChecked = false;
};

} // namespace TVX
