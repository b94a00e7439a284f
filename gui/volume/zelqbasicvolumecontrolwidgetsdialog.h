#pragma once
#include <QWidget>

#include <map>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QMainWindow;
class QSlider;
class QSpinBox;
class vtkLookupTable;

namespace Ui {
class QBasicVolumeControlWidgetsDialog;
}

namespace TVX {

class zelSliceViewsManager;
class zelTransferFunctionEditorWidget;
class zelVolume;
class zelVolumeWindow;

// Content of the "Volume" dock: rendering settings, colour maps, presets,
// opacity and lighting of the selected volumes of the volume view.
class zelQBasicVolumeControlWidgetsDialog : public QWidget
{
    Q_OBJECT
public:
    explicit zelQBasicVolumeControlWidgetsDialog(QMainWindow *mainWindow);
    ~zelQBasicVolumeControlWidgetsDialog() override;

    // Opacity set for every mode but 5 (iso-surface), iso set for mode 5.
    void applyBlendModeToEditor(int blendMode);
    void uncheckSurfacePreview();

    // Editor points of a function's (x, opacity) pairs: key trunc(x) (x clamped
    // to the unsigned range), value trunc(max * opacity); the first of equal keys wins.
    static std::map<unsigned int, unsigned int> opacityPointMap(const std::vector<std::pair<double, double>> &pairs,
                                                                int max);

    QComboBox *p_combo_blending = nullptr; // item index == volume blend mode (0 composite .. 5 iso-surface)
    QSlider *p_slider_iso = nullptr;
    QSpinBox *p_spinbox_iso = nullptr;
    QCheckBox *p_checkbox_surface_prev = nullptr;
    zelTransferFunctionEditorWidget *transferFunctionEditor = nullptr;

    // Runs of material_present_cb, for the construction test.
    int materialPresetRuns = 0;

public slots:
    void setSurfaceWidgetsEnabled(bool _b);
    void update_blending_mode_cb(int _index);
    void update_quality_cb(int _index);
    void update_rate_cb(int _index);
    void updatePreset(int _index);
    void updateLUT(vtkLookupTable *_lut);
    // Display features of the selected volumes; the tool-bar ones end with a
    // rebuild of the tree's volume rows (zelqbasicvolumecontrolwidgetsdialog_features.cpp).
    void slice_planes_enabled_cb(bool _b);
    void clipping_widget_enabled_cb(bool _b);
    void axes_planes_enabled_cb(bool _b);
    void axes_labels_enabled_cb(bool _b);
    void bbox_enabled_cb(bool _b);
    void cbbox_enabled_cb(bool _b);
    void visibility_enabled_cb(bool _b);
    void slice_planes_transparency_cb(double _v);
    // Edit > Volume commands on every loaded volume (zelqbasicvolumecontrolwidgetsdialog_edit.cpp).
    void select_all_cb();
    void invert_selection_cb();
    void showAll(int _arg);
    void hideUnselected();
    void toggleVisibility();
    void delete_all_cb();
    void delete_selected_cb();
    void invert_volume_cb();
    void shading_enabled_cb(bool _b);
    void volume_ambient_cb(int _v);
    void volume_diffuse_cb(int _v);
    void volume_specular_cb(int _v);
    void volume_power_cb(int _v);
    void material_present_cb(int _index);
    // Iso-surface preview and extraction (zelqbasicvolumecontrolwidgetsdialog_isosurface.cpp).
    void slider_iso_cb(int _v);
    void surface_extraction_preview_cb(bool _b);
    void surface_extraction_cb();
    void surface_color_cb();
    void surface_opacity_cb(int _v);
    void surface_ambient_cb(int _v);
    void surface_diffuse_cb(int _v);
    void surface_specular_cb(int _v);
    void surface_power_cb(int _v);
    void render();

private:
    // A Yes/No warning titled with the dock's title; true only for Yes.
    bool confirm(const QString &question);
    // Before volumes go: every preview hidden and released, the Preview box clear,
    // its widgets off, the editor let go, the clipping box off.
    void releaseVolumeLinks(zelVolumeWindow *view);
    // The Slice planes and Axes planes boxes show what the volume shows.
    void showPlaneSwitchesOf(zelVolume *volume);
    zelSliceViewsManager *sliceViews() const;

    Ui::QBasicVolumeControlWidgetsDialog *ui;
    QMainWindow *m_mainWindow;
};

} // namespace TVX
