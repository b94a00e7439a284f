/*
 * Wires the controls of the volume dock to slots that push rendering settings into the loaded
 * volumes. Most slots here fetch the volume view through volumesOrReport, return when it holds no
 * volume, change the selected volumes and then schedule a render. Presets, colour maps and blend
 * modes also have to keep the transfer-function editor or the slice views in step with the
 * volumes. When a slot writes values back into widgets or the editor, signals are blocked so that
 * the display does not start another round of changes. The volumes belong to the view, so they are
 * looked up again on each call and no volume pointer is kept here.
 */
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog_p.h"

#include "ui_zelqbasicvolumecontrolwidgetsdialog.h"

#include "data/zeltransferfunction.h"
#include "data/zelvolume.h"
#include "gui/volume/zellookuptabledialog.h"
#include "gui/volume/zeltransferfunctioneditorwidget.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelslicewindow.h"
#include "views/zelvolumewindow.h"

#include <QGridLayout>
#include <QSignalBlocker>

#include <vtkImagePlaneWidget.h>
#include <vtkPiecewiseFunction.h>
#include <vtkVolumeMapper.h>
#include <vtkVolumeProperty.h>

#include <algorithm>
#include <cmath>

namespace TVX {

namespace {

struct LightingPreset
{
    // These values go to the volume property unscaled. The sliders show the first three times 100
    // and the power as it is.
    double ambient, diffuse, specular, power;
};

// Ambient, Dull, Smooth, Shiny, Bright: the order of "p_material_combo".
constexpr LightingPreset kLightingPresets[] = {
    {1.0, 0.0, 0.0, 1.0}, {0.2, 1.0, 0.0, 1.0}, {0.1, 0.9, 0.2, 10.0}, {0.1, 0.6, 0.5, 40.0}, {0.0, 1.0, 0.9, 3.0},
};

} // namespace

// The order of connecting and setting matters throughout: a value set before its connect stays
// silent, one set after it runs the slot if the value changes. Slots that run this early must cope
// with a view that has no volumes yet.
zelQBasicVolumeControlWidgetsDialog::zelQBasicVolumeControlWidgetsDialog(QMainWindow *mainWindow)
    : QWidget(nullptr), ui(new Ui::QBasicVolumeControlWidgetsDialog), m_mainWindow(mainWindow)
{
    setObjectName("zelQBasicVolumeControlWidgetsDialog");
    transferFunctionEditor = new zelTransferFunctionEditorWidget;
    transferFunctionEditor->setObjectName("transferFunctionEditor");
    ui->setupUi(this);
    p_combo_blending = ui->p_combo_blending;
    p_slider_iso = ui->p_slider_iso;
    p_spinbox_iso = ui->p_spinbox_iso;
    p_checkbox_surface_prev = ui->p_checkbox_surface_prev;
    setWindowTitle(QCoreApplication::translate("zelQBasicVolumeControlWidgetsDialog", "Volume"));

    using Self = zelQBasicVolumeControlWidgetsDialog;
    const auto sliderChanged = &QSlider::valueChanged;
    connect(ui->p_combo_blending, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Self::update_blending_mode_cb);
    connect(ui->p_combo_quality, qOverload<int>(&QComboBox::currentIndexChanged), this, &Self::update_quality_cb);
    connect(ui->p_slider_rate, sliderChanged, this, &Self::update_rate_cb);
    // Both already show item 0: no slot runs.
    ui->p_combo_blending->setCurrentIndex(0);
    ui->p_combo_quality->setCurrentIndex(0);

    connect(ui->p_slice_planes_checkbox, &QCheckBox::toggled, this, &Self::slice_planes_enabled_cb);
    connect(ui->p_clip_planes_checkbox, &QCheckBox::toggled, this, &Self::clipping_widget_enabled_cb);
    connect(ui->p_axes_planes_checkbox, &QCheckBox::toggled, this, &Self::axes_planes_enabled_cb);
    connect(ui->p_axes_labels_checkbox, &QCheckBox::toggled, this, &Self::axes_labels_enabled_cb);
    connect(ui->p_bbox_checkbox, &QCheckBox::toggled, this, &Self::bbox_enabled_cb);
    connect(ui->p_cbbox_checkbox, &QCheckBox::toggled, this, &Self::cbbox_enabled_cb);
    connect(ui->p_visibility_checkbox, &QCheckBox::toggled, this, &Self::visibility_enabled_cb);
    connect(ui->p_panes_opacity_slider, sliderChanged, this,
            [this](int v) { slice_planes_transparency_cb(static_cast<double>(v)); });
    // Typing alone moves nothing: the slider follows on Return or focus loss.
    connect(ui->p_spinbox_iso, &QSpinBox::editingFinished, this,
            [this] { ui->p_slider_iso->setValue(ui->p_spinbox_iso->value()); });
    connect(ui->p_slider_iso, sliderChanged, this, &Self::slider_iso_cb);
    connect(ui->p_shading_checkbox, &QCheckBox::toggled, this, &Self::shading_enabled_cb);
    connect(ui->p_slider_ambient_2, sliderChanged, this, &Self::volume_ambient_cb);
    connect(ui->p_slider_diffuse_2, sliderChanged, this, &Self::volume_diffuse_cb);
    connect(ui->p_slider_specular_2, sliderChanged, this, &Self::volume_specular_cb);
    connect(ui->p_slider_power_2, sliderChanged, this, &Self::volume_power_cb);
    connect(ui->p_material_combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Self::material_present_cb);
    // Set after the connect, so moving to item 4 runs material_present_cb during construction.
    // With no volumes loaded that call only counts itself and returns, leaving the lighting
    // sliders as they were.
    ui->p_material_combo->setCurrentIndex(4);

    connect(ui->p_checkbox_surface_prev, &QCheckBox::toggled, this, &Self::surface_extraction_preview_cb);
    connect(ui->p_extract_btn, &QPushButton::clicked, this, &Self::surface_extraction_cb);
    ui->p_color_btn->setModal(false);
    // The start colour is set before changed is connected, so it does not reach surface_color_cb.
    ui->p_color_btn->setColor(QColor(232, 202, 142));
    connect(ui->p_color_btn, &zelQColorButton::changed, this, &Self::surface_color_cb);
    connect(ui->p_slider_opacity, sliderChanged, this, &Self::surface_opacity_cb);
    connect(ui->p_slider_ambient, sliderChanged, this, &Self::surface_ambient_cb);
    connect(ui->p_slider_diffuse, sliderChanged, this, &Self::surface_diffuse_cb);
    connect(ui->p_slider_specular, sliderChanged, this, &Self::surface_specular_cb);
    connect(ui->p_slider_power, sliderChanged, this, &Self::surface_power_cb);

    // The iso and surface controls start disabled. The preview checkbox is not among them and
    // stays usable.
    setSurfaceWidgetsEnabled(false);

    // Created without a parent; adding it to the grid layout below gives it to the widget that
    // holds the layout, which then deletes it. The same goes for the editor.
    auto *lutDialog = new zelLookUpTableDialog;
    lutDialog->layout()->setContentsMargins(0, 0, 0, 0);
    // The preset list is filled before onPresetChanged is connected. Adding the first item to an
    // empty combo box moves its index from -1 to 0, and that must not apply a preset to the
    // volumes.
    lutDialog->presetCombo->clear();
    for (const std::string &name : zelTransferFunction::GetPresetNames())
        lutDialog->presetCombo->addItem(QString::fromStdString(name));
    // The colour that comes with the table is dropped, since updateLUT needs only the table.
    connect(lutDialog, &zelLookUpTableDialog::onChanged, lutDialog,
            [this](vtkLookupTable *table, QColor) { updateLUT(table); });
    connect(lutDialog, &zelLookUpTableDialog::onPresetChanged, this, &Self::updatePreset);
    ui->gridLayout_7->addWidget(lutDialog, 0, 0);
    // An edit of the curve ends in render, which redraws both the volume view and the slice views.
    connect(transferFunctionEditor, &zelTransferFunctionEditorWidget::onUpdate, this, &Self::render);
    ui->gridLayout_7->addWidget(transferFunctionEditor, 1, 0);

    // The two callbacks below find the owner of a curve by comparing function pointers, not
    // contents. They search the current list on each call, so a deleted volume is simply no longer
    // found.
    transferFunctionEditor->setIsoPointLineEnabled(true);
    // The editor learns each curve's volume mode from the list it belongs to.
    transferFunctionEditor->blendModeOf = [this](vtkPiecewiseFunction *function) {
        zelVolumeWindow *view = volumesOrReport(m_mainWindow, false);
        if (!view || !function)
            return -1;
        for (zelVolume *v : view->volumeList) {
            if (v && v->transferFunction && v->transferFunction->GetScalarOpacity() == function) {
                vtkVolumeMapper *mapper = v->activeMapper();
                // -1 stands for no known mode: no view, no function, no owner in the list or an
                // owner without an active mapper.
                return mapper ? mapper->GetBlendMode() : -1;
            }
        }
        return -1;
    };
    transferFunctionEditor->volumePropertyOf = [this](vtkPiecewiseFunction *function) -> vtkVolumeProperty * {
        zelVolumeWindow *view = volumesOrReport(m_mainWindow, false);
        if (view && function)
            for (zelVolume *v : view->volumeList)
                if (v && v->transferFunction && v->transferFunction->GetScalarOpacity() == function)
                    return v->volumeProperty;
        return nullptr;
    };
    // The handler captures this widget, so the destructor has to take it back. If there is no
    // slice view manager yet, no handler is installed.
    if (zelSliceViewsManager *slices = sliceViews())
        slices->volumeShownHandler = [this](zelVolume *volume) { showPlaneSwitchesOf(volume); };
    adjustSize();
}

zelQBasicVolumeControlWidgetsDialog::~zelQBasicVolumeControlWidgetsDialog()
{
    // Must come before the ui is deleted: the handler writes to checkboxes of the ui and would
    // otherwise be left calling into a destroyed widget.
    if (zelSliceViewsManager *slices = sliceViews())
        slices->volumeShownHandler = nullptr;
    delete ui;
}

zelSliceViewsManager *zelQBasicVolumeControlWidgetsDialog::sliceViews() const
{
    // The cast is unchecked, so the window given to the constructor must be a zelMainWindow or
    // null. A missing window, layout manager or slice view manager gives null, which callers test
    // for.
    auto *w = static_cast<zelMainWindow *>(m_mainWindow);
    return w && w->layoutManager ? w->layoutManager->sliceViewsManager : nullptr;
}

void zelQBasicVolumeControlWidgetsDialog::showPlaneSwitchesOf(zelVolume *volume)
{
    // Without a volume the boxes keep their last state.
    if (!volume)
        return;
    // One enabled plane widget is enough to tick the box; empty slots in the list are skipped.
    bool planeWidgetsOn = false;
    for (const auto &widget : volume->planeWidgets.widgets)
        planeWidgetsOn = planeWidgetsOn || (widget && widget->GetEnabled());
    // Blocked until the function returns. Otherwise showing the state of one volume would emit
    // toggled and run the slots that switch planes on and off.
    const QSignalBlocker sliceBlocker(ui->p_slice_planes_checkbox);
    const QSignalBlocker axesBlocker(ui->p_axes_planes_checkbox);
    ui->p_slice_planes_checkbox->setChecked(planeWidgetsOn);
    ui->p_axes_planes_checkbox->setChecked(volume->slicePlanes.isAnyVisible());
}

void zelQBasicVolumeControlWidgetsDialog::setSurfaceWidgetsEnabled(bool _b)
{
    // Sliders and their spin boxes are listed together so that neither half of a pair stays
    // editable while the other is disabled.
    QWidget *const widgets[] = {ui->p_slider_iso,      ui->p_spinbox_iso,      ui->p_extract_btn,
                                ui->p_color_btn,       ui->p_slider_opacity,   ui->p_slider_ambient,
                                ui->p_slider_diffuse,  ui->p_slider_specular,  ui->p_slider_power,
                                ui->p_spinbox_opacity, ui->p_spinbox_ambient,  ui->p_spinbox_diffuse,
                                ui->p_spinbox_specular, ui->p_spinbox_power};
    for (QWidget *widget : widgets)
        widget->setEnabled(_b);
}

void zelQBasicVolumeControlWidgetsDialog::uncheckSurfacePreview()
{
    // Clearing the box here is display only; surface_extraction_preview_cb must not run in
    // response.
    const QSignalBlocker blocker(ui->p_checkbox_surface_prev);
    ui->p_checkbox_surface_prev->setChecked(false);
}

void zelQBasicVolumeControlWidgetsDialog::applyBlendModeToEditor(int blendMode)
{
    zelTransferFunctionEditorWidget *editor = transferFunctionEditor;
    // The editor writes the opacity of the volume it is linked to: only when that
    // volume is selected, since the blend mode reaches only the selected ones.
    zelVolume *linked = nullptr;
    if (zelVolumeWindow *view = volumesOrReport(m_mainWindow, false))
        for (zelVolume *v : view->volumeList)
            if (v && v->selected && v->transferFunction && editor->scalarOpacityFunction
                && v->transferFunction->GetScalarOpacity() == editor->scalarOpacityFunction)
                linked = v;
    // In iso-surface mode the opacity points are switched off and the iso points on. That disabled
    // state also serves further down as the record that mode 5 was active.
    if (blendMode == 5) {
        editor->setOpacityPointsEnabled(false);
        if (linked)
            editor->setLinkedIsoValue(32767.5);
        else
            editor->showIsoValue(32767.5);
        editor->setIsoPointsEnabled(true);
        return;
    }
    // Has to be read before the next line enables the points again. Going from mode 5 to 0 gives
    // true, going from 0 to 1 gives false, and only the first may rebuild the opacity.
    const bool leavingIsosurface = !editor->canvas()->opacityPoints()->enabled;
    editor->setOpacityPointsEnabled(true);
    editor->setIsoPointsEnabled(false);
    // Isosurface mode set the linked volume's opacity to 1 everywhere: rebuild it from
    // the points shown, when they are its own curve (after a preset they may be another
    // volume's). The other modes keep whatever curve each volume has.
    if (leavingIsosurface && linked && editor->shownOpacityFunction() == editor->scalarOpacityFunction)
        editor->updateOpacity();
}

zelVolumeWindow *volumesOrReport(QMainWindow *mainWindow, bool report)
{
    auto *w = static_cast<zelMainWindow *>(mainWindow);
    // Tested before the report, since the message needs the window. A non-null result therefore
    // promises both a valid main window and a non-empty list, and callers use the window
    // afterwards without testing it.
    if (!w)
        return nullptr;
    // Single entries of the list may still be null, which is why the loops over it check each one.
    zelVolumeWindow *view = w->volumeView();
    if (view && !view->volumeList.empty())
        return view;
    if (report)
        w->showStatusMessage("Couldn't find dicom or volume data!", 8000);
    return nullptr;
}

void zelQBasicVolumeControlWidgetsDialog::update_blending_mode_cb(int _index)
{
    zelVolumeWindow *view = volumesOrReport(m_mainWindow);
    if (!view)
        return;
    {
        // The pause covers the mapper changes and the editor update together, and its scope closes
        // before the render is scheduled.
        zelRenderPause pause(view);
        for (zelVolume *v : view->volumeList) {
            if (!v || !v->selected)
                continue;
            // A volume without an active mapper is passed over and keeps its mode, while the
            // others still change.
            vtkVolumeMapper *mapper = v->activeMapper();
            if (!mapper)
                continue;
            // The combo index is used directly as the VTK blend mode, so the items must stay in
            // the order of the VTK constants. Index 3 is average intensity, the one mode that also
            // needs a scalar range.
            mapper->SetBlendMode(_index);
            if (_index == 3)
                mapper->SetAverageIPScalarRange(v->level, v->window);
        }
        // Called once after the loop, even if no volume was selected, so that the editor follows
        // the combo box in any case.
        applyBlendModeToEditor(_index);
    }
    view->scheduleRender();
    static_cast<zelMainWindow *>(m_mainWindow)->showStatusMessage("Selected blend mode is activated!", 8000);
}

void zelQBasicVolumeControlWidgetsDialog::update_quality_cb(int _index)
{
    zelVolumeWindow *view = volumesOrReport(m_mainWindow);
    if (!view)
        return;
    view->setInteractiveQuality(_index);
    // The slider's rate is set after the quality, so that the rate in force is the one the slider
    // shows.
    view->setUpdateRate(ui->p_slider_rate->value());
    view->scheduleRender();
    static_cast<zelMainWindow *>(m_mainWindow)->showStatusMessage("Selected interactive quality is activated!", 8000);
}

void zelQBasicVolumeControlWidgetsDialog::update_rate_cb(int _index)
{
    // The argument is the value of the rate slider, not an index, and is handed on unchanged.
    zelVolumeWindow *view = volumesOrReport(m_mainWindow);
    if (!view)
        return;
    view->setUpdateRate(_index);
    view->scheduleRender();
}

std::map<unsigned int, unsigned int> zelQBasicVolumeControlWidgetsDialog::opacityPointMap(
    const std::vector<std::pair<double, double>> &pairs, int max)
{
    // Converting a double outside the unsigned range is undefined in C++, so the value is brought
    // into 0..4294967295 before the cast.
    auto toKey = [](double x) {
        constexpr double kTop = 4294967295.0;
        // Written as a negated comparison so that NaN, for which every ordering test is false,
        // also becomes 0 along with zero and negative numbers.
        if (!(x > 0.0))
            return 0u;
        return static_cast<unsigned int>(std::trunc(std::min(x, kTop)));
    };
    std::map<unsigned int, unsigned int> points;
    for (const auto &[x, opacity] : pairs)
        points.emplace(toKey(x), toKey(max * opacity));
    return points;
}

void zelQBasicVolumeControlWidgetsDialog::updatePreset(int _index)
{
    zelVolumeWindow *view = volumesOrReport(m_mainWindow);
    if (!view)
        return;
    auto *w = static_cast<zelMainWindow *>(m_mainWindow);
    // The preset goes to every selected volume, but the editor can show only one curve and takes
    // that of this volume.
    zelVolume *first = firstSelectedVolume(view->volumeList);
    if (!first) {
        w->showStatusMessage("No volume is selected in the tree!", 8000);
        return;
    }
    {
        zelRenderPause pause(view);
        for (zelVolume *v : view->volumeList) {
            if (!v || !v->selected || !v->transferFunction)
                continue;
            // ApplyPreset takes no argument, so the index has to be stored first.
            v->transferFunction->preset = _index;
            v->transferFunction->ApplyPreset();
        }
        if (zelTransferFunction *tf = first->transferFunction) {
            // The stored pairs are rebuilt from the function, since the preset may have replaced
            // its nodes. Without an opacity function they stay empty and the editor receives no
            // points.
            tf->opacityPairs.clear();
            if (vtkPiecewiseFunction *opacity = tf->GetScalarOpacity()) {
                // GetNodeValue fills four numbers: position, value, midpoint and sharpness. Only
                // the first two are kept, hence the array of four for a pair of two.
                double node[4];
                for (int i = 0; i < opacity->GetSize(); ++i) {
                    opacity->GetNodeValue(i, node);
                    tf->opacityPairs.emplace_back(node[0], node[1]);
                }
            }
            // Keeps the editor from emitting onUpdate while it takes the new points; one render is
            // scheduled below instead.
            const QSignalBlocker blocker(transferFunctionEditor);
            transferFunctionEditor->setOpacityPoints(opacityPointMap(tf->opacityPairs, tf->GetMax()),
                                                     tf->GetScalarOpacity());
        }
    }
    view->scheduleRender();
    w->showStatusMessage("Selected preset has been applied!", 8000);
}

void zelQBasicVolumeControlWidgetsDialog::updateLUT(vtkLookupTable *_lut)
{
    zelVolumeWindow *view = volumesOrReport(m_mainWindow);
    if (!view)
        return;
    auto *w = static_cast<zelMainWindow *>(m_mainWindow);
    // The table is borrowed from the sender and is neither kept nor released here.
    if (!_lut) {
        w->showStatusMessage("Couldn't apply the selected transfer function.", 8000);
        return;
    }
    // Either may be null: the volumes still get the table and only the slice part is skipped.
    zelSliceViewsManager *slices = w->sliceViewsManager();
    zelVolume *current = slices ? slices->currentVolume : nullptr;
    {
        zelRenderPause pause(view);
        for (zelVolume *v : view->volumeList)
            if (v && v->selected)
                v->applyLookupTable(_lut);
        // The slice views show the current volume: only its table, window and level
        // belong in their viewers, in all three alike.
        if (current && current->selected)
            for (const auto &slice : slices->sliceWindows)
                if (slice)
                    current->showLookupTableIn(slice->viewer);
    }
    view->scheduleRender();
    if (slices)
        slices->renderAll();
    w->showStatusMessage("Selected color map has been applied!", 8000);
}

// One lighting coefficient on component 0 of every selected volume; silent
// without volumes.
template <class Set>
static void setSelectedLighting(QMainWindow *mainWindow, Set set)
{
    zelVolumeWindow *view = volumesOrReport(mainWindow, false);
    if (!view)
        return;
    // The setter runs at once for each volume, on a pointer that the volume continues to own.
    for (zelVolume *v : view->volumeList)
        if (v && v->selected && v->volumeProperty)
            set(v->volumeProperty.Get());
    view->scheduleRender();
}

void zelQBasicVolumeControlWidgetsDialog::volume_ambient_cb(int _v)
{
    // The slider counts in hundredths, so 35 becomes an ambient coefficient of 0.35. Diffuse and
    // specular are scaled in the same way.
    setSelectedLighting(m_mainWindow, [_v](vtkVolumeProperty *p) { p->SetAmbient(0, _v / 100.0); });
}

void zelQBasicVolumeControlWidgetsDialog::volume_diffuse_cb(int _v)
{
    setSelectedLighting(m_mainWindow, [_v](vtkVolumeProperty *p) { p->SetDiffuse(0, _v / 100.0); });
}

void zelQBasicVolumeControlWidgetsDialog::volume_specular_cb(int _v)
{
    setSelectedLighting(m_mainWindow, [_v](vtkVolumeProperty *p) { p->SetSpecular(0, _v / 100.0); });
}

void zelQBasicVolumeControlWidgetsDialog::volume_power_cb(int _v)
{
    // The power is an exponent, not a fraction, so it is not divided: 40 on the slider is a power
    // of 40.
    setSelectedLighting(m_mainWindow, [_v](vtkVolumeProperty *p) { p->SetSpecularPower(0, _v); });
}

void zelQBasicVolumeControlWidgetsDialog::material_present_cb(int _index)
{
    // Counted before the early return, so runs without volumes are included.
    ++materialPresetRuns;
    zelVolumeWindow *view = volumesOrReport(m_mainWindow, false);
    if (!view)
        return;
    // An index outside the table, such as the -1 of an empty combo box, changes no property, but
    // the sliders below are still refreshed.
    if (_index >= 0 && _index < 5) {
        const LightingPreset &p = kLightingPresets[_index];
        for (zelVolume *v : view->volumeList) {
            if (!v || !v->selected || !v->volumeProperty)
                continue;
            v->volumeProperty->SetAmbient(0, p.ambient);
            v->volumeProperty->SetDiffuse(0, p.diffuse);
            v->volumeProperty->SetSpecular(0, p.specular);
            v->volumeProperty->SetSpecularPower(0, p.power);
        }
    }
    view->scheduleRender();
    // The sliders show what the first selected volume now holds, not the preset itself. After item
    // 3 they read 10, 60, 50 and 40, from 0.1, 0.6, 0.5 and a power of 40.
    zelVolume *first = firstSelectedVolume(view->volumeList);
    if (first && first->volumeProperty) {
        vtkVolumeProperty *property = first->volumeProperty;
        const int values[] = {static_cast<int>(property->GetAmbient(0) * 100),
                              static_cast<int>(property->GetDiffuse(0) * 100),
                              static_cast<int>(property->GetSpecular(0) * 100),
                              static_cast<int>(property->GetSpecularPower(0))};
        QSlider *const sliders[] = {ui->p_slider_ambient_2, ui->p_slider_diffuse_2, ui->p_slider_specular_2,
                                    ui->p_slider_power_2};
        QSpinBox *const spins[] = {ui->p_spinbox_ambient_2, ui->p_spinbox_diffuse_2, ui->p_spinbox_specular_2,
                                   ui->p_spinbox_power_2};
        for (int i = 0; i < 4; ++i) {
            // Without the blocks, each setValue on a slider would run its lighting slot and write
            // the whole-number value back to all selected volumes. As a blocked slider cannot pass
            // its value on, the spin box is set by hand as well.
            const QSignalBlocker sliderBlocker(sliders[i]);
            const QSignalBlocker spinBlocker(spins[i]);
            sliders[i]->setValue(values[i]);
            spins[i]->setValue(values[i]);
        }
    }
    static_cast<zelMainWindow *>(m_mainWindow)->showStatusMessage("Selected lighting preset is applied.", 8000);
}

void zelQBasicVolumeControlWidgetsDialog::render()
{
    // Runs on editor updates, so the lack of volumes is not reported here.
    zelVolumeWindow *view = volumesOrReport(m_mainWindow, false);
    if (!view)
        return;
    view->scheduleRender();
    if (zelSliceViewsManager *slices = static_cast<zelMainWindow *>(m_mainWindow)->sliceViewsManager())
        slices->renderAll();
}

} // namespace TVX
