// The "Volume" dock on a real main window: its form, the rendering settings,
// presets, colour maps, opacity and lighting of the selected volumes.
#include "volumedialogtestutil.h"

#include "data/zeltransferfunction.h"
#include "data/zelvolumedata.h"
#include "testsupport.h"
#include "gui/volume/zellookuptabledialog.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/volume/zeltransferfunctioneditorwidget.h"
#include "gui/zelqdockwidgetmanager.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelslicewindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QMouseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <vtkCallbackCommand.h>
#include <vtkColorTransferFunction.h>
#include <vtkContourValues.h>
#include <vtkImageMapToColors.h>
#include <vtkImagePlaneWidget.h>
#include <vtkRenderWindow.h>
#include <vtkLookupTable.h>
#include <vtkPiecewiseFunction.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkVolumeMapper.h>
#include <vtkVolumeProperty.h>

#include <array>
#include <cmath>
#include <functional>

using TVX::zelQBasicVolumeControlWidgetsDialog;

namespace {

using Dock = zelQBasicVolumeControlWidgetsDialog;

// Looks a widget up by object name and type. A missing name or another type records a failure with
// that name but lets the test run on, and null is returned, so a caller that wants to continue
// past it has to check.
template <class T>
T *child(QWidget *dock, const char *name)
{
    T *w = dock->findChild<T *>(name);
    EXPECT_TRUE(w) << name;
    return w;
}

// The three terms do not overlap while i, j and k stay below 16, so the 4096 voxels hold the
// values 0 to 4095 once each; voxel (1, 2, 3) holds 256 + 32 + 3 = 291.
vtkSmartPointer<vtkImageData> ramp() { return qvtest::ushortImage(16, 16, 16, [](int i, int j, int k) { return i * 256 + j * 16 + k; }); }

// Googletest builds a new fixture for each test, so a test starts with its own main window, an
// empty volume list and the controls at their initial values. The panel and its editor belong to
// that window and are fetched on demand.
struct DockTest : ::testing::Test
{
    dialogtest::Window t;
    QString folder = qvtest::makeTempDir("volumedock");
    Dock *dock() { return t.window.volumePanel; }
    TVX::zelTransferFunctionEditorWidget *editor() { return dock()->transferFunctionEditor; }

    // The ramp written as a .mha file and imported as the user does: the import makes
    // the new volume the current one and the only one selected.
    TVX::zelVolume *import(const char *name)
    {
        const QString file = folder + "/" + name + ".mha";
        EXPECT_TRUE(TVX::writeVolumeFile(file.toStdString(), ramp()));
        // The size before the import shows that exactly one volume was added; the new one is then
        // taken from the back of the list.
        const size_t before = t.view()->volumeList.size();
        t.window.importVolumeFile(file.toStdString());
        EXPECT_EQ(t.view()->volumeList.size(), before + 1) << name;
        TVX::zelVolume *v = t.view()->volumeList.back();
        // The import's own status message is removed, so a test that checks the message sees only
        // what its next action reports.
        t.clearMessage();
        return v;
    }
    // Imports one volume per entry, then selects those marked.
    std::vector<TVX::zelVolume *> importVolumes(const std::vector<bool> &selected)
    {
        std::vector<TVX::zelVolume *> volumes;
        for (size_t i = 0; i < selected.size(); ++i)
            volumes.push_back(import(("v" + std::to_string(i)).c_str()));
        // The flags need a second pass because an import leaves only its own volume selected. With
        // {true, true, false}, the third volume alone is selected after the first loop, and the
        // first two after this one.
        for (size_t i = 0; i < selected.size(); ++i)
            volumes[i]->selected = selected[i];
        return volumes;
    }
};

} // namespace

// Compares the form, as it stands with no volume loaded, with literal tables of tabs, ranges,
// check boxes, combo boxes, labels and buttons. The table loops skip a widget that child() could
// not find, so one missing name does not hide the rows after it. The last part checks behaviour:
// enabling the surface controls and clearing the preview box.
TEST_F(DockTest, FormMatchesTheTables)
{
    auto *tabs = child<QTabWidget>(dock(), "tabWidget");
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->count(), 3);
    const char *titles[] = {"Volume", "Render", "Surface Extraction"};
    const char *names[] = {"volumeTab", "renderTab", "surfaceTab"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tabs->tabText(i), titles[i]);
        EXPECT_EQ(tabs->widget(i)->objectName(), names[i]);
    }
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(dock()->windowTitle(), "Volume");

    // One row describes either a slider or a spin box; which of them it is gets decided from the
    // widget found under the name.
    struct Range
    {
        const char *name;
        int minimum, maximum, value;
        const char *toolTip;
    };
    // A slider and its spin box stand next to each other with the same range and value. The four
    // lighting values 0, 100, 90 and 3 of the "_2" controls are those of the "Bright" preset,
    // which is the current entry of p_material_combo further down, so changing the starting preset
    // means changing these rows too.
    const Range ranges[] = {
        {"p_slider_rate", 1, 100, 20, "Adjust the update rate (interactive speed) of the renderer."},
        {"spinBox", 1, 100, 20, "Specify the update rate (interactive speed) of the renderer."},
        {"p_slider_ambient_2", 0, 100, 0, "Adjust the shading ambient intensity."},
        {"p_spinbox_ambient_2", 0, 100, 0, "Specify the shading ambient intensity."},
        {"p_slider_diffuse_2", 0, 100, 100, "Adjust the shading diffuse intensity."},
        {"p_spinbox_diffuse_2", 0, 100, 100, "Specify the shading diffuse intensity."},
        {"p_slider_specular_2", 0, 100, 90, "Adjust the shading shining intensity."},
        {"p_spinbox_specular_2", 0, 100, 90, "Specify the shading shining intensity."},
        {"p_slider_power_2", 0, 100, 3, "Adjust the shading shininess."},
        {"p_spinbox_power_2", 0, 100, 3, "Specify the shading shininess."},
        {"p_panes_opacity_slider", 0, 100, 100, ""},
        {"p_panes_opacity_spiner", 0, 100, 100, ""},
        {"p_slider_iso", 0, 65535, 0, "Adjust the iso-surface threshold to extract the surface"},
        {"p_spinbox_iso", 0, 65535, 0, "Specify the iso-surface threshold to extract the surface"},
        {"p_slider_opacity", 0, 100, 100, "Adjust the iso-surface opacity."},
        {"p_spinbox_opacity", 0, 100, 100, "Specify the iso-surface opacity."},
        {"p_slider_ambient", 0, 100, 20, "Adjust the shading ambient intensity."},
        {"p_spinbox_ambient", 0, 100, 20, "Specify the shading ambient intensity."},
        {"p_slider_diffuse", 0, 100, 100, "Adjust the shading diffuse intensity."},
        {"p_spinbox_diffuse", 0, 100, 100, "Specify the shading diffuse intensity."},
        {"p_slider_specular", 0, 100, 30, "Adjust the shading shining intensity."},
        {"p_spinbox_specular", 0, 100, 30, "Specify the shading shining intensity."},
        {"p_slider_power", 0, 100, 70, "Adjust the shading shininess."},
        {"p_spinbox_power", 0, 100, 70, "Specify the shading shininess."},
    };
    for (const Range &r : ranges) {
        // Looked up as a plain QWidget, so a control of the wrong kind is still found and gets its
        // own failure in the last branch instead of being reported as missing.
        QWidget *w = child<QWidget>(dock(), r.name);
        if (!w)
            continue;
        EXPECT_EQ(w->toolTip(), r.toolTip) << r.name;
        if (auto *s = qobject_cast<QSlider *>(w)) {
            EXPECT_EQ(s->orientation(), Qt::Horizontal) << r.name;
            EXPECT_EQ(s->minimum(), r.minimum) << r.name;
            EXPECT_EQ(s->maximum(), r.maximum) << r.name;
            EXPECT_EQ(s->value(), r.value) << r.name;
        } else if (auto *b = qobject_cast<QSpinBox *>(w)) {
            EXPECT_EQ(b->minimum(), r.minimum) << r.name;
            EXPECT_EQ(b->maximum(), r.maximum) << r.name;
            EXPECT_EQ(b->value(), r.value) << r.name;
            // Both sides are booleans: the arrow buttons must be absent on every spin box of the
            // table except "spinBox", and present on that one.
            EXPECT_EQ(b->buttonSymbols() == QAbstractSpinBox::NoButtons, std::string(r.name) != "spinBox") << r.name;
        } else {
            ADD_FAILURE() << r.name << " is neither slider nor spin box";
        }
    }

    struct Box
    {
        const char *name;
        bool checked;
        const char *toolTip;
    };
    const Box boxes[] = {
        {"p_visibility_checkbox", true, "Controls the visibility of the volume data."},
        {"p_shading_checkbox", true, "Controls the view lighting."},
        {"p_slice_planes_checkbox", false, "Control the slice planes visibility."},
        {"p_axes_planes_checkbox", false, "Control the axes planes visibility."},
        {"p_axes_labels_checkbox", false, "Control the axes labels visibility."},
        {"p_bbox_checkbox", false, "Control the bounding box visibility."},
        {"p_cbbox_checkbox", true, "Control the corner bounding box visibility."},
        {"p_clip_planes_checkbox", false, "Control the clipping box visibility."},
        {"p_checkbox_surface_prev", false, "Check for the live preview of the extractable iso-surface"},
    };
    // The boxes carry no text of their own; the words beside them, such as "Visibility" and
    // "Shading", are separate labels checked below.
    for (const Box &b : boxes) {
        auto *box = child<QCheckBox>(dock(), b.name);
        if (!box)
            continue;
        EXPECT_EQ(box->isChecked(), b.checked) << b.name;
        EXPECT_EQ(box->toolTip(), b.toolTip) << b.name;
        EXPECT_TRUE(box->text().isEmpty()) << b.name;
    }

    struct Combo
    {
        const char *name;
        QStringList items;
        int current;
        const char *toolTip;
    };
    // The order of the blending entries matters beyond the display: the blend mode test expects
    // the index of an entry to be the mapper's blend mode number, so Isosurface must stay at 5.
    // Likewise the index of a material entry selects its coefficients.
    const Combo combos[] = {
        {"p_combo_blending",
         {"Composite", "Maximum projection", "Minimum projection", "Average", "Additive", "Isosurface"},
         0,
         "Select blending mode for rendering.\nIsosurface and Average modes are only availble in GPU ray casting."},
        {"p_combo_quality", {"Adaptive", "Normal", "Maximum"}, 0, "Select the interactive quality of the renderer."},
        {"p_material_combo", {"Ambient", "Dull", "Smooth", "Shiny", "Bright"}, 4, "Select a lighting preset."},
    };
    for (const Combo &c : combos) {
        auto *combo = child<QComboBox>(dock(), c.name);
        if (!combo)
            continue;
        // The texts are gathered into one list, so an extra, missing or moved entry fails just as
        // a misspelt one does.
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        EXPECT_EQ(items, c.items) << c.name;
        EXPECT_EQ(combo->currentIndex(), c.current) << c.name;
        EXPECT_EQ(combo->toolTip(), c.toolTip) << c.name;
    }

    const std::pair<const char *, const char *> labels[] = {
        {"label_17", "Visibility"},     {"label_4", "Blending"},     {"label", "Quality"},
        {"label_2", "Update Rate"},     {"label_18", "Shading"},     {"p_label_iso_11", "Preset"},
        {"p_label_iso_7", "Ambient"},   {"p_label_iso_8", "Diffuse"}, {"p_label_iso_9", "Specular"},
        {"p_label_iso_10", "Power"},    {"label_13", "Preview"},     {"label_20", "Color"},
        {"p_label_iso", "Iso  "},       {"p_label_iso_2", "Opacity"}, {"p_label_iso_3", "Ambient"},
        {"p_label_iso_4", "Diffuse"},   {"p_label_iso_5", "Specular"}, {"p_label_iso_6", "Power"},
    };
    for (const auto &[name, text] : labels) {
        if (auto *label = child<QLabel>(dock(), name)) {
            EXPECT_EQ(label->text(), text) << name;
        }
    }

    auto *colour = child<QPushButton>(dock(), "p_color_btn");
    auto *extract = child<QPushButton>(dock(), "p_extract_btn");
    ASSERT_TRUE(colour && extract);
    EXPECT_EQ(colour->text(), "...");
    EXPECT_EQ(colour->toolTip(), "Select shading color of the surface.");
    EXPECT_EQ(extract->text(), "Extract");
    EXPECT_EQ(extract->toolTip(), "Extract the iso-surface and display into the surface view");

    // The fourteen preview controls start disabled; the preview box does not.
    const char *surface[] = {"p_slider_iso",      "p_spinbox_iso",      "p_extract_btn",      "p_color_btn",
                             "p_slider_opacity",  "p_slider_ambient",   "p_slider_diffuse",   "p_slider_specular",
                             "p_slider_power",    "p_spinbox_opacity",  "p_spinbox_ambient",  "p_spinbox_diffuse",
                             "p_spinbox_specular", "p_spinbox_power"};
    for (const char *name : surface)
        EXPECT_FALSE(child<QWidget>(dock(), name)->isEnabled()) << name;
    EXPECT_TRUE(dock()->p_checkbox_surface_prev->isEnabled());
    // Called directly, without the preview box, to show that this one call reaches the same
    // fourteen controls that were found disabled above.
    dock()->setSurfaceWidgetsEnabled(true);
    for (const char *name : surface)
        EXPECT_TRUE(child<QWidget>(dock(), name)->isEnabled()) << name;
    dock()->p_checkbox_surface_prev->setChecked(true);
    // The spy starts after the box has been ticked, so it can count only what
    // uncheckSurfacePreview emits. That call has to clear the box without a toggled signal, which
    // would otherwise run whatever is connected to the box.
    QSignalSpy toggled(dock()->p_checkbox_surface_prev, &QCheckBox::toggled);
    dock()->uncheckSurfacePreview();
    EXPECT_FALSE(dock()->p_checkbox_surface_prev->isChecked());
    EXPECT_EQ(toggled.count(), 0);
}

// Ten lighting, opacity and rate pairs and one more follow in both directions at once. The iso
// pair is different: the slider moves the spin box immediately, while the spin box moves the
// slider only when editing ends.
TEST_F(DockTest, PairedControlsFollowEachOtherAndTheIsoSpinBoxWaitsForEditing)
{
    const std::pair<const char *, const char *> pairs[] = {
        {"p_slider_rate", "spinBox"},
        {"p_panes_opacity_slider", "p_panes_opacity_spiner"},
        {"p_slider_opacity", "p_spinbox_opacity"},
        {"p_slider_ambient", "p_spinbox_ambient"},
        {"p_slider_diffuse", "p_spinbox_diffuse"},
        {"p_slider_specular", "p_spinbox_specular"},
        {"p_slider_power", "p_spinbox_power"},
        {"p_slider_ambient_2", "p_spinbox_ambient_2"},
        {"p_slider_diffuse_2", "p_spinbox_diffuse_2"},
        {"p_slider_specular_2", "p_spinbox_specular_2"},
        {"p_slider_power_2", "p_spinbox_power_2"},
    };
    for (const auto &[sliderName, spinName] : pairs) {
        auto *slider = child<QSlider>(dock(), sliderName);
        auto *spin = child<QSpinBox>(dock(), spinName);
        ASSERT_TRUE(slider && spin);
        // 37 and 41 lie inside the ranges of these controls and differ from their starting values
        // and from each other. Both calls therefore really change a value; setting the value
        // already there would emit nothing and prove nothing.
        slider->setValue(37);
        EXPECT_EQ(spin->value(), 37) << sliderName;
        spin->setValue(41);
        EXPECT_EQ(slider->value(), 41) << spinName;
    }

    dock()->setSurfaceWidgetsEnabled(true);
    dock()->p_slider_iso->setValue(1234);
    EXPECT_EQ(dock()->p_spinbox_iso->value(), 1234);
    // A value set from code does not emit editingFinished, so the slider stays at 1234. The signal
    // is then emitted by hand, and only that carries the 500 across.
    dock()->p_spinbox_iso->setValue(500);
    EXPECT_EQ(dock()->p_slider_iso->value(), 1234);
    emit dock()->p_spinbox_iso->editingFinished();
    EXPECT_EQ(dock()->p_slider_iso->value(), 500);
}

// Builds a second panel next to the window's own one. Its constructor fills combo boxes and sets
// controls, and of the resulting slots only the lighting preset may run, once. The status bar is
// emptied first, so any message found afterwards came from the construction.
TEST_F(DockTest, ConstructionRunsOnlyTheLightingPresetAndShowsNothing)
{
    t.clearMessage();
    Dock fresh(&t.window);
    EXPECT_EQ(fresh.materialPresetRuns, 1);
    EXPECT_TRUE(t.message().isEmpty());
    // The window is passed as an argument but does not become the Qt parent, so the panel on the
    // stack is destroyed by its own scope alone.
    EXPECT_EQ(fresh.parentWidget(), nullptr);
    EXPECT_TRUE(fresh.transferFunctionEditor->canvas()->isoPoints()->pointLinesVisible);
    auto *dialog = fresh.findChild<TVX::zelLookUpTableDialog *>();
    ASSERT_TRUE(dialog);
    QStringList presets;
    for (int i = 0; i < dialog->presetCombo->count(); ++i)
        presets << dialog->presetCombo->itemText(i);
    // The order is relied on elsewhere: other tests choose presets by number, and index 5 has to
    // remain "CT Bone".
    EXPECT_EQ(presets, QStringList({"Default", "CT Generic", "CT Black & White", "CT Thorax large", "CT Thorax small",
                                    "CT Bone", "CT Bone (with Gradient)", "CT Cardiac", "MR Generic"}));
}

// Calls the panel's slots directly while the volume list is empty. The slots that change a
// rendering setting report that there is no data; the lighting coefficients, the lighting preset
// and render() stay silent. None of them may depend on a volume being there.
TEST_F(DockTest, EmptyListReportsFromTheSettingSlotsOnly)
{
    struct Case
    {
        const char *slot;
        std::function<void()> run;
        bool reports;
    };
    // The slots are called rather than the widgets operated, so a slot runs even if its argument
    // equals the value its control already shows.
    const Case cases[] = {
        {"blend", [&] { dock()->update_blending_mode_cb(1); }, true},
        {"quality", [&] { dock()->update_quality_cb(1); }, true},
        {"rate", [&] { dock()->update_rate_cb(30); }, true},
        {"preset", [&] { dock()->updatePreset(1); }, true},
        {"colour map", [&] { dock()->updateLUT(nullptr); }, true},
        {"shading", [&] { dock()->shading_enabled_cb(true); }, true},
        {"ambient", [&] { dock()->volume_ambient_cb(30); }, false},
        {"diffuse", [&] { dock()->volume_diffuse_cb(30); }, false},
        {"specular", [&] { dock()->volume_specular_cb(30); }, false},
        {"power", [&] { dock()->volume_power_cb(30); }, false},
        {"lighting preset", [&] { dock()->material_present_cb(1); }, false},
        {"render", [&] { dock()->render(); }, false},
    };
    for (const Case &c : cases) {
        // Cleared before each call, so an empty message proves that the slot was silent, and a
        // report cannot be left over from the row before.
        t.clearMessage();
        c.run();
        EXPECT_EQ(t.message(), c.reports ? "Couldn't find dicom or volume data!" : "") << c.slot;
    }
    // The box starts ticked and the slot was asked to turn shading on, yet without a volume the
    // box ends up unticked.
    EXPECT_FALSE(child<QCheckBox>(dock(), "p_shading_checkbox")->isChecked());
    // Every step of the rate slider reports again.
    for (int rate : {21, 22}) {
        t.clearMessage();
        child<QSlider>(dock(), "p_slider_rate")->setValue(rate);
        EXPECT_EQ(t.message(), "Couldn't find dicom or volume data!") << rate;
    }
}

// Drives the blending combo through the six modes with two selected volumes and one unselected.
// The mode must reach the mappers of the selected two and leave the third alone, and the editor
// must switch between its opacity points and its iso points along with it. After each switch the
// scene is rendered, and at the end the opacity curve that leaving Isosurface writes is compared
// with the canvas.
TEST_F(DockTest, BlendModesReachTheSelectedVolumesAndSwitchTheEditor)
{
    // Shown: a hidden view renders nothing, and the render of each mode below must
    // run (modes 3 and 5 on b's CPU mapper).
    t.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    // Counts finished renders through the render window's EndEvent. VTK wants a plain function
    // pointer here, so the lambda captures nothing and reaches the counter through the client
    // data.
    int renders = 0;
    auto counter = vtkSmartPointer<vtkCallbackCommand>::New();
    counter->SetClientData(&renders);
    counter->SetCallback([](vtkObject *, unsigned long, void *count, void *) { ++*static_cast<int *>(count); });
    t.view()->renderWindow()->AddObserver(vtkCommand::EndEvent, counter);
    const std::vector<TVX::zelVolume *> volumes = importVolumes({true, true, false});
    TVX::zelVolume *a = volumes[0], *b = volumes[1], *c = volumes[2];
    b->setMapperType(TVX::FixedPointMapper);
    ASSERT_TRUE(a->activeMapper() && b->activeMapper() && c->activeMapper());
    // The unselected volume's mode is remembered, since the check is that it never changes, not
    // that it has a certain value.
    const int cMode = c->activeMapper()->GetBlendMode();
    t.window.activateVolume(a);
    auto *canvas = editor()->canvas();
    // The combo starts at 0, so Composite comes last: Isosurface -> Composite.
    for (int mode : {1, 2, 3, 4, 5, 0}) {
        t.clearMessage();
        dock()->p_combo_blending->setCurrentIndex(mode);
        EXPECT_EQ(t.message(), "Selected blend mode is activated!") << mode;
        EXPECT_EQ(a->activeMapper()->GetBlendMode(), mode);
        EXPECT_EQ(b->activeMapper()->GetBlendMode(), mode);
        EXPECT_EQ(c->activeMapper()->GetBlendMode(), cMode);
        if (mode == 3) {
            for (TVX::zelVolume *v : {a, b}) {
                const double *range = v->activeMapper()->GetAverageIPScalarRange();
                EXPECT_EQ(range[0], v->level);
                EXPECT_EQ(range[1], v->window);
            }
        }
        // Exactly one of the two point sets is enabled: the iso points in mode 5, the opacity
        // points in the other modes.
        EXPECT_EQ(canvas->opacityPoints()->enabled, mode != 5) << mode;
        EXPECT_EQ(canvas->isoPoints()->enabled, mode == 5) << mode;
        // The iso value starts in the middle of the scalar range: 65535 / 2 = 32767.5, without the
        // fraction.
        if (mode == 5) {
            EXPECT_EQ(editor()->isoValue(), 32767);
        }
        // Read after the combo has changed, so renders started by the mode switch itself do not
        // count and the increase belongs to the explicit Render below.
        const int before = renders;
        t.view()->renderWindow()->Render();
        EXPECT_GT(renders, before) << mode;
    }
    // Leaving Isosurface rebuilt the current volume's opacity from the four points shown
    // (canvas x over the width is the share of the scalar maximum, y from the top).
    vtkPiecewiseFunction *opacity = a->volumeProperty->GetScalarOpacity(0);
    const QPolygonF &points = canvas->opacityPoints()->pointList();
    ASSERT_EQ(points.size(), 4);
    ASSERT_EQ(opacity->GetSize(), 4);
    for (int i = 0; i < 4; ++i) {
        // VTK fills four numbers per node: position, opacity, midpoint and sharpness. The first
        // two are compared. On a canvas 400 wide with a maximum of 65535, a point at x = 100
        // stands for 16383.75, and one a quarter of the height from the top has opacity 0.75.
        double node[4];
        opacity->GetNodeValue(i, node);
        EXPECT_NEAR(node[0], points[i].x() * editor()->scalarMaximum() / canvas->width(), 1e-6) << i;
        EXPECT_NEAR(node[1], 1.0 - points[i].y() / canvas->height(), 1e-9) << i;
    }
}

// Two ramp volumes "a" and "b" imported into the window, b last (current).
std::vector<TVX::zelVolume *> importAB(dialogtest::Window &window, const QString &folder)
{
    std::vector<TVX::zelVolume *> volumes;
    for (const char *name : {"a", "b"}) {
        const QString file = folder + "/" + name + ".mha";
        EXPECT_TRUE(TVX::writeVolumeFile(file.toStdString(), ramp()));
        const size_t before = window.view()->volumeList.size();
        window.window.importVolumeFile(file.toStdString());
        // Nothing is added when the list did not grow by exactly one, so a failed import makes the
        // returned vector shorter. Callers must check for two entries before they use them.
        if (window.view()->volumeList.size() == before + 1)
            volumes.push_back(window.view()->volumeList.back());
    }
    return volumes;
}

// The opacity curve of each volume through a series of blend modes: no mode writes a
// curve into a volume it does not reach, nor another volume's curve, nor undoes a ramp.
TEST(VolumeDockCurves, BlendModesWriteNoCurveTheyShouldNot)
{
    using Nodes = std::vector<std::array<double, 2>>;
    // Copies the curve out of the volume's transfer function, so a later change to the function
    // does not alter a copy taken earlier.
    auto nodesOf = [](TVX::zelVolume *v) {
        Nodes out;
        vtkPiecewiseFunction *f = v->transferFunction->GetScalarOpacity();
        for (int i = 0; i < f->GetSize(); ++i) {
            double n[4];
            f->GetNodeValue(i, n);
            out.push_back({n[0], n[1]});
        }
        return out;
    };
    // Up to the round trip through canvas pixels.
    auto expectNodes = [](const Nodes &actual, const Nodes &expected) {
        // A fatal check inside the lambda leaves only the lambda. It keeps the loop from indexing
        // past the shorter curve, while the calling test goes on with its next mode.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            EXPECT_NEAR(actual[i][0], expected[i][0], 1e-6) << i;
            EXPECT_NEAR(actual[i][1], expected[i][1], 1e-9) << i;
        }
    };
    struct Case
    {
        const char *name;
        bool aSelected;
        bool presetOnB; // "CT Bone" on b, which the canvas then shows
        bool sync;      // the Slice dock's opacity sync on a
        bool syncedLevel; // then a new level typed in the Slice dock while synced
    };
    const Case cases[] = {
        {"a current and unselected, b selected with a preset", false, true, false, false},
        {"a current and selected: leaving Isosurface rebuilds its curve from the canvas", true, false, false, false},
        {"a's ramp from the Slice dock's sync", true, false, true, false},
        {"a's ramp moved by a level typed while synced", true, false, true, true},
    };
    const QString folder = qvtest::makeTempDir("volumedockcurves");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window per case, so no curve, combo index or sync setting carries over from the
        // case before.
        dialogtest::Window fresh;
        const std::vector<TVX::zelVolume *> volumes = importAB(fresh, folder);
        ASSERT_EQ(volumes.size(), 2u);
        TVX::zelVolume *a = volumes[0], *b = volumes[1];
        a->selected = c.aSelected;
        b->selected = !c.aSelected;
        fresh.window.activateVolume(a);
        // Set again after the activation, so the case starts with exactly the one volume selected
        // that it asks for, whatever making a volume current does to the flags.
        a->selected = c.aSelected;
        b->selected = !c.aSelected;
        zelQBasicVolumeControlWidgetsDialog *panel = fresh.window.volumePanel;
        if (c.presetOnB) {
            auto *dialog = panel->findChild<TVX::zelLookUpTableDialog *>();
            ASSERT_TRUE(dialog);
            // "CT Bone" goes to b, the only selected volume in this case, while a is the current
            // one. The canvas and the current volume then disagree, which is the situation in
            // which a curve could be written into the wrong volume.
            dialog->presetCombo->setCurrentIndex(5);
            ASSERT_EQ(fresh.message(), "Selected preset has been applied!");
        }
        // Taken before the sync, so the check further down can tell that the sync really gave a
        // another ramp. Without that difference, a mode that put the old curve back would go
        // unnoticed.
        const Nodes start = nodesOf(a);
        if (c.sync) {
            auto *sync = fresh.window.findChild<QCheckBox *>("syncVolumeOpacityCB");
            ASSERT_TRUE(sync);
            sync->setChecked(true);
            ASSERT_EQ(fresh.message(), "Volume opacity has been synced with Window and Level!");
        }
        if (c.syncedLevel) {
            const Nodes synced = nodesOf(a);
            auto *level = fresh.window.findChild<QDoubleSpinBox *>("levelSpinBox");
            ASSERT_TRUE(level);
            // Halving the level makes the spin box emit a change. While the sync is on, the ramp
            // must follow, so a's curve has to differ from the one recorded just before.
            level->setValue(level->value() / 2);
            EXPECT_NE(nodesOf(a), synced);
        }
        // The curve that the modes must preserve is taken after the sync and the level change.
        // Returning to the ramp from before either of them would therefore fail.
        const Nodes expected = nodesOf(a);
        if (c.sync) {
            EXPECT_NE(expected, start);
        }
        const Nodes bBefore = nodesOf(b);
        // The combo starts at 0: every other mode, Isosurface left for Composite and
        // for another mode.
        for (int mode : {1, 2, 3, 4, 5, 0, 5, 2}) {
            SCOPED_TRACE(mode);
            panel->p_combo_blending->setCurrentIndex(mode);
            ASSERT_EQ(fresh.message(), "Selected blend mode is activated!");
            // Here the modes reach b, which is selected but not current. Neither curve may change
            // in any of them, not even in Isosurface.
            if (!c.aSelected) {
                expectNodes(nodesOf(a), expected);
                expectNodes(nodesOf(b), bBefore);
            } else if (mode != 5) {
                // Isosurface itself draws a selected current volume opaque.
                expectNodes(nodesOf(a), expected);
            }
        }
        const QPolygonF &points = panel->transferFunctionEditor->canvas()->opacityPoints()->pointList();
        // The series ends in mode 2, outside Isosurface, so the canvas must again show as many
        // points as a's curve has nodes.
        if (c.aSelected) {
            EXPECT_EQ(points.size(), int(expected.size()));
        }
    }
}

// The slice views show the current volume through its own table, window and level,
// whichever other volumes the colour map reached.
TEST(VolumeDockCurves, ColourMapsGiveTheSliceViewsTheCurrentVolumesTable)
{
    const QString folder = qvtest::makeTempDir("volumedockcolours");
    // b is selected in both runs, so the colour map reaches it each time, while a, the current
    // volume, is reached only in the first. The slice views must use a's table in both.
    for (bool aSelected : {true, false}) {
        SCOPED_TRACE(aSelected ? "a selected" : "a not selected");
        dialogtest::Window fresh;
        const std::vector<TVX::zelVolume *> volumes = importAB(fresh, folder);
        ASSERT_EQ(volumes.size(), 2u);
        TVX::zelVolume *a = volumes[0], *b = volumes[1];
        fresh.window.activateVolume(a);
        // Different from b's, so a viewer shows which volume it came from.
        a->window = 1234;
        a->level = 4321;
        a->selected = aSelected;
        b->selected = true;
        auto *dialog = fresh.window.volumePanel->findChild<TVX::zelLookUpTableDialog *>();
        ASSERT_TRUE(dialog);
        // The colour map is chosen by its text, so the position of "Jet" in the list does not
        // matter here.
        dialog->colorMapCombo()->setCurrentIndex(dialog->colorMapCombo()->findText("Jet"));
        ASSERT_EQ(fresh.message(), "Selected color map has been applied!");
        ASSERT_EQ(fresh.window.sliceViewsManager()->currentVolume, a);
        for (int i = 0; i < 3; ++i) {
            TVX::zelSliceWindow *slice = fresh.window.sliceViewsManager()->sliceWindows[i];
            ASSERT_TRUE(slice);
            EXPECT_EQ(slice->viewer->GetLookupTable(), a->transferFunction->GetLookupTable()) << i;
            // The window and level written into a above are expected in the viewers only in the
            // run where the colour map reaches a.
            if (aSelected) {
                EXPECT_EQ(slice->viewer->GetColorWindow(), 1234) << i;
                EXPECT_EQ(slice->viewer->GetColorLevel(), 4321) << i;
            }
        }
        // The plane widgets belong to their volume: b's keep b's table even though the slice views
        // show a's.
        EXPECT_EQ(b->planeWidgets.widgets[0]->GetColorMap()->GetLookupTable(), b->transferFunction->GetLookupTable());
    }
}

// The desired update rate depends on both controls. Quality index 2 pins it to 0.0001, whatever
// the slider says; index 1 computes it from the slider as rate to the power 1.5, divided by 10.
TEST_F(DockTest, QualityAndRateSetTheInteractorsDesiredRate)
{
    import("a");
    vtkRenderWindowInteractor *interactor = t.view()->interactor();
    auto *rate = child<QSlider>(dock(), "p_slider_rate");
    auto *quality = child<QComboBox>(dock(), "p_combo_quality");
    rate->setValue(20);
    quality->setCurrentIndex(2);
    EXPECT_EQ(t.message(), "Selected interactive quality is activated!");
    EXPECT_DOUBLE_EQ(interactor->GetDesiredUpdateRate(), 0.0001);
    // At maximum quality the slider moves but the interactor's rate stays pinned. The new value is
    // not lost, as the next switch of quality shows.
    rate->setValue(50);
    EXPECT_DOUBLE_EQ(interactor->GetDesiredUpdateRate(), 0.0001);
    quality->setCurrentIndex(1);
    // Switching to index 1 picks up the 50 set meanwhile: 50 to the power 1.5 is about 353.6,
    // which gives a rate of about 35.4.
    EXPECT_NEAR(interactor->GetDesiredUpdateRate(), std::pow(50, 1.5) / 10, 1e-9);
    t.clearMessage();
    rate->setValue(20);
    // Now the slider acts at once: 20 to the power 1.5 is about 89.4, so the rate falls to about
    // 8.9. With a volume in the list this step reports nothing, unlike with an empty one.
    EXPECT_NEAR(interactor->GetDesiredUpdateRate(), std::pow(20, 1.5) / 10, 1e-9);
    EXPECT_TRUE(t.message().isEmpty());
}

// Checks the conversion of (scalar, opacity) pairs into whole-numbered editor points. The scalar
// becomes the key and the opacity is multiplied by the maximum; both lose their fraction rather
// than being rounded.
TEST(VolumeDockPoints, OpacityPairsBecomeEditorPoints)
{
    struct Case
    {
        std::vector<std::pair<double, double>> pairs;
        int max;
        std::map<unsigned, unsigned> points;
    };
    // In order: 10.7 is cut to 10 and 0.5 * 100 gives 50; of two scalars cut to 10 the first pair
    // stays; 0.333 * 65535 = 21823.155 gives 21823; a negative scalar becomes 0; and a scalar
    // beyond the range of unsigned becomes its largest value, 4294967295.
    const Case cases[] = {
        {{{10.7, 0.5}}, 100, {{10, 50}}},
        {{{10.2, 0.25}, {10.7, 0.75}}, 100, {{10, 25}}},
        {{{0, 0}, {300, 0.333}, {65535, 1}}, 65535, {{0, 0}, {300, 21823}, {65535, 65535}}},
        {{{-5, 0.5}}, 10, {{0, 5}}},
        {{{1e12, 1}}, 1, {{4294967295u, 1}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Dock::opacityPointMap(c.pairs, c.max), c.points);
}

// Applies preset 5 to two selected volumes and compares their curves with one computed
// independently. The panel loads the points of the first selected volume into its editor. The
// unselected volume, and later a run with nothing selected, must stay as they were.
TEST_F(DockTest, PresetsReachTheSelectedVolumesAndLoadTheFirstOnesPoints)
{
    const std::vector<TVX::zelVolume *> volumes = importVolumes({true, true, false});
    TVX::zelVolume *a = volumes[0], *b = volumes[1], *c = volumes[2];
    t.window.activateVolume(a);
    auto *dialog = dock()->findChild<TVX::zelLookUpTableDialog *>();
    ASSERT_TRUE(dialog);
    const int cNodes = c->transferFunction->GetScalarOpacity()->GetSize();
    // Loading the points into the editor must not look like an edit by the user, so onUpdate may
    // not fire. The editor's signals must also be unblocked afterwards, or later edits would be
    // lost silently.
    QSignalSpy updates(editor(), &TVX::zelTransferFunctionEditorWidget::onUpdate);
    dialog->presetCombo->setCurrentIndex(5);
    EXPECT_EQ(t.message(), "Selected preset has been applied!");
    EXPECT_EQ(updates.count(), 0);
    EXPECT_FALSE(editor()->signalsBlocked());

    // The expected curve comes from a separate function given a's range and the same preset. It
    // serves for b as well because both volumes were imported from the same ramp, and the same
    // computation allows an exact comparison of the nodes.
    auto reference = vtkSmartPointer<TVX::zelTransferFunction>::New();
    reference->SetMin(a->transferFunction->GetMin());
    reference->SetMax(a->transferFunction->GetMax());
    reference->preset = 5;
    reference->ApplyPreset();
    vtkPiecewiseFunction *expected = reference->GetScalarOpacity();
    for (TVX::zelVolume *v : {a, b}) {
        EXPECT_EQ(v->transferFunction->preset, 5);
        vtkPiecewiseFunction *got = v->transferFunction->GetScalarOpacity();
        ASSERT_EQ(got->GetSize(), expected->GetSize());
        for (int i = 0; i < got->GetSize(); ++i) {
            double n[4], e[4];
            got->GetNodeValue(i, n);
            expected->GetNodeValue(i, e);
            EXPECT_EQ(n[0], e[0]);
            EXPECT_EQ(n[1], e[1]);
        }
    }
    EXPECT_NE(c->transferFunction->preset, 5);
    EXPECT_EQ(c->transferFunction->GetScalarOpacity()->GetSize(), cNodes);
    // Only the first selected volume collects its opacity pairs, since these are what fills the
    // canvas; b gets the curve but its list stays empty.
    const auto &pairs = a->transferFunction->opacityPairs;
    ASSERT_EQ(static_cast<int>(pairs.size()), expected->GetSize());
    EXPECT_TRUE(b->transferFunction->opacityPairs.empty());
    // The count is taken from opacityPointMap and not from the pairs, because pairs that fall on
    // the same whole scalar become one point.
    EXPECT_EQ(editor()->canvas()->opacityPoints()->pointList().size(),
              static_cast<int>(Dock::opacityPointMap(pairs, a->transferFunction->GetMax()).size()));

    for (TVX::zelVolume *v : {a, b, c})
        v->selected = false;
    t.clearMessage();
    // With nothing selected the change of index is reported but applied to no volume, so a still
    // holds preset 5 while the dialog shows 1.
    dialog->presetCombo->setCurrentIndex(1);
    EXPECT_EQ(t.message(), "No volume is selected in the tree!");
    EXPECT_EQ(a->transferFunction->preset, 5);
}

// Chooses a colour map first with no volume selected and then with both. The message is the same
// in both cases, so only the colours tell whether a volume was reached.
TEST_F(DockTest, ColourMapsReachTheSelectedVolumesAndTheSliceViews)
{
    const std::vector<TVX::zelVolume *> volumes = importVolumes({true, true});
    TVX::zelVolume *a = volumes[0], *b = volumes[1];
    auto *dialog = dock()->findChild<TVX::zelLookUpTableDialog *>();
    ASSERT_TRUE(dialog);
    const int jet = dialog->colorMapCombo()->findText("Jet");
    ASSERT_GE(jet, 0);
    auto sample = [](TVX::zelVolume *v) {
        double rgb[3];
        v->transferFunction->GetColorTransfer()->GetColor(v->transferFunction->GetMin() + 0.3 * v->transferFunction->GetMax(), rgb);
        return std::vector<double>(rgb, rgb + 3);
    };

    for (TVX::zelVolume *v : {a, b})
        v->selected = false;
    const auto aBefore = sample(a);
    dialog->colorMapCombo()->setCurrentIndex(jet);
    EXPECT_EQ(t.message(), "Selected color map has been applied!");
    EXPECT_EQ(sample(a), aBefore);

    // The combo already stands on "Jet", and choosing the same index again emits nothing. Going
    // back to 0 while no volume is selected makes the second choice a real change and leaves the
    // volumes untouched.
    dialog->colorMapCombo()->setCurrentIndex(0);
    for (TVX::zelVolume *v : {a, b})
        v->selected = true;
    const auto before = sample(a);
    t.clearMessage();
    dialog->colorMapCombo()->setCurrentIndex(jet);
    EXPECT_EQ(t.message(), "Selected color map has been applied!");
    EXPECT_NE(sample(a), before);
    EXPECT_EQ(sample(b), sample(a));
    TVX::zelSliceWindow *sagittal = t.window.sliceViewsManager()->sliceWindows[0];
    ASSERT_TRUE(sagittal);
    // Each volume's plane widgets take the viewer's table as it is set for that
    // volume; the viewer keeps the last one's.
    EXPECT_EQ(sagittal->viewer->GetLookupTable(), b->transferFunction->GetLookupTable());
    EXPECT_EQ(b->planeWidgets.widgets[0]->GetColorMap()->GetLookupTable(), sagittal->viewer->GetLookupTable());
    EXPECT_EQ(a->planeWidgets.widgets[0]->GetColorMap()->GetLookupTable(), a->transferFunction->GetLookupTable());

    t.clearMessage();
    // A null function is refused with its own message here, while with an empty list the same call
    // reports missing data. The list is therefore examined before the function.
    dock()->updateLUT(nullptr);
    EXPECT_EQ(t.message(), "Couldn't apply the selected transfer function.");
}

// Runs the five lighting presets against two selected volumes and one unselected, then moves
// single sliders, then picks a preset with nothing selected. Presets write the coefficients and
// the controls; sliders write one coefficient of the selected volumes.
TEST_F(DockTest, LightingPresetsAndCoefficients)
{
    const std::vector<TVX::zelVolume *> volumes = importVolumes({true, true, false});
    TVX::zelVolume *a = volumes[0], *b = volumes[1], *c = volumes[2];
    auto *combo = child<QComboBox>(dock(), "p_material_combo");
    const char *sliders[] = {"p_slider_ambient_2", "p_slider_diffuse_2", "p_slider_specular_2", "p_slider_power_2"};
    const char *spins[] = {"p_spinbox_ambient_2", "p_spinbox_diffuse_2", "p_spinbox_specular_2", "p_spinbox_power_2"};
    // Watches the ambient slider during the presets. It has to be moved without valueChanged,
    // otherwise its slot would run in the middle of applying a preset.
    QSignalSpy ambientMoves(child<QSlider>(dock(), sliders[0]), &QSlider::valueChanged);
    const double cAmbient = c->volumeProperty->GetAmbient(0);

    // controls holds what the four slider and spin box pairs should show. Ambient, diffuse and
    // specular are percentages, and the power is shown as it is: 0.1, 0.6, 0.5 and 40 appear as
    // 10, 60, 50 and 40.
    struct Case
    {
        int index;
        double ambient, diffuse, specular, power;
        int controls[4];
    };
    // The combo starts at index 4, and selecting the current index does nothing. Preset 4
    // therefore comes last, after the others have moved the combo away from it.
    const Case cases[] = {
        {3, 0.1, 0.6, 0.5, 40, {10, 60, 50, 40}}, {0, 1.0, 0.0, 0.0, 1, {100, 0, 0, 1}},
        {1, 0.2, 1.0, 0.0, 1, {20, 100, 0, 1}},   {2, 0.1, 0.9, 0.2, 10, {10, 90, 20, 10}},
        {4, 0.0, 1.0, 0.9, 3, {0, 100, 90, 3}},
    };
    // Shading is turned off beforehand so that the loop can show that a preset changes the
    // coefficients and never switches shading on.
    for (TVX::zelVolume *v : {a, b})
        v->volumeProperty->SetShade(0, 0);
    for (const Case &k : cases) {
        t.clearMessage();
        combo->setCurrentIndex(k.index);
        EXPECT_EQ(t.message(), "Selected lighting preset is applied.") << k.index;
        for (TVX::zelVolume *v : {a, b}) {
            vtkVolumeProperty *p = v->volumeProperty;
            EXPECT_DOUBLE_EQ(p->GetAmbient(0), k.ambient) << k.index;
            EXPECT_DOUBLE_EQ(p->GetDiffuse(0), k.diffuse) << k.index;
            EXPECT_DOUBLE_EQ(p->GetSpecular(0), k.specular) << k.index;
            EXPECT_DOUBLE_EQ(p->GetSpecularPower(0), k.power) << k.index;
            EXPECT_EQ(p->GetShade(0), 0) << k.index;
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(child<QSlider>(dock(), sliders[i])->value(), k.controls[i]) << k.index << sliders[i];
            EXPECT_EQ(child<QSpinBox>(dock(), spins[i])->value(), k.controls[i]) << k.index << spins[i];
        }
    }
    EXPECT_EQ(ambientMoves.count(), 0);
    EXPECT_DOUBLE_EQ(c->volumeProperty->GetAmbient(0), cAmbient);

    // Moved directly, the sliders do reach the volumes: 37 becomes an ambient of 0.37, while the
    // power is taken unscaled, so 0 stays 0.0.
    child<QSlider>(dock(), sliders[0])->setValue(37);
    child<QSlider>(dock(), sliders[3])->setValue(0);
    EXPECT_DOUBLE_EQ(a->volumeProperty->GetAmbient(0), 0.37);
    EXPECT_DOUBLE_EQ(b->volumeProperty->GetAmbient(0), 0.37);
    EXPECT_DOUBLE_EQ(a->volumeProperty->GetSpecularPower(0), 0.0);
    EXPECT_DOUBLE_EQ(c->volumeProperty->GetAmbient(0), cAmbient);

    for (TVX::zelVolume *v : {a, b})
        v->selected = false;
    t.clearMessage();
    // Without a selection the message still appears, but neither the volume nor the form changes:
    // the slider keeps its 37 where preset 3 would have put 10.
    combo->setCurrentIndex(3);
    EXPECT_EQ(t.message(), "Selected lighting preset is applied.");
    EXPECT_DOUBLE_EQ(a->volumeProperty->GetAmbient(0), 0.37);
    EXPECT_EQ(child<QSlider>(dock(), sliders[0])->value(), 37);
}

// Requests shading off and then on through the slot itself. The volume and the message must follow
// the request, and the box must be brought into line without emitting toggled.
TEST_F(DockTest, ShadingFollowsTheRequestAndTicksTheBox)
{
    TVX::zelVolume *a = import("a");
    auto *box = child<QCheckBox>(dock(), "p_shading_checkbox");
    QSignalSpy toggled(box, &QCheckBox::toggled);
    // Off comes first because the box starts ticked. Both rounds then have to change it, which
    // gives the count of toggled signals something to catch.
    for (bool on : {false, true}) {
        dock()->shading_enabled_cb(on);
        EXPECT_EQ(box->isChecked(), on);
        EXPECT_EQ(a->volumeProperty->GetShade(0), on ? 1 : 0);
        EXPECT_EQ(t.message(), on ? "Shading of selected volume(s) is turned on!"
                                  : "Shading of selected volume(s) is turned off!");
    }
    EXPECT_EQ(toggled.count(), 0);
}

namespace {

using CurveNodes = std::vector<std::array<double, 2>>;

// Copies position and opacity of the nodes and leaves out the midpoint and sharpness that
// GetNodeValue also returns. Being a copy, the result still holds the old curve after an edit.
CurveNodes curveOf(TVX::zelVolume *v)
{
    CurveNodes out;
    vtkPiecewiseFunction *f = v->transferFunction->GetScalarOpacity();
    for (int i = 0; i < f->GetSize(); ++i) {
        double n[4];
        f->GetNodeValue(i, n);
        out.push_back({n[0], n[1]});
    }
    return out;
}

// The scalar tolerance is the caller's choice: 0 demands unchanged positions, and 1 allows for
// whole-numbered scalars. The size check returns before the loop could read past the shorter
// curve.
void expectCurve(const CurveNodes &actual, const CurveNodes &expected, double scalarTolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i][0], expected[i][0], scalarTolerance) << "node " << i;
        EXPECT_NEAR(actual[i][1], expected[i][1], 1e-6) << "node " << i;
    }
}

// The canvas's opacity points as function nodes.
CurveNodes canvasCurve(TVX::zelTransferFunctionEditorWidget *editor)
{
    TVX::zelTransferFunctionWidget *canvas = editor->canvas();
    CurveNodes out;
    // Turns canvas pixels back into scalars and opacities. The y axis of the canvas points down,
    // hence the subtraction: on a canvas of 200 by 100 with a maximum of 65535, the point (100,
    // 20) becomes scalar 32767.5 and opacity 0.8.
    for (const QPointF &p : canvas->opacityPoints()->pointList())
        out.push_back({p.x() * editor->scalarMaximum() / canvas->width(), 1.0 - p.y() / canvas->height()});
    return out;
}

// Delivers the event straight to the widget, and its handler has finished when this returns.
// button is the one that caused the event and buttons are those held afterwards, so a drag is
// press (left, left), move (none, left), release (left, none).
void sendMouse(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, at, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The window shown with the Volume dock in front, as the user sees it.
void showWithVolumeDock(dialogtest::Window &t)
{
    t.window.show();
    // A fatal failure here leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    if (QDockWidget *dock = TVX::zelQDockWidgetManager::instance()->dockWidget("Volume"))
        dock->raise();
    // Lets the pending show and layout events run, so that the canvas has its real size before
    // pixel positions are computed from it.
    QApplication::processEvents();
}

// A value typed into the editor's iso box over the one there, ended by Return.
void typeIso(TVX::zelTransferFunctionEditorWidget *editor, const char *value)
{
    QSpinBox *iso = editor->isoSpinBox();
    iso->setFocus();
    // Ctrl+A selects the old text, so the typed digits replace it instead of being inserted into
    // it. Return then ends the editing, which is what this kind of input waits for.
    QTest::keyClick(iso, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(iso, value);
    QTest::keyClick(iso, Qt::Key_Return);
}

} // namespace

// With a preset's curve of another volume on the canvas, a drag, Reset and an iso
// change write only the function the canvas shows, and only into a volume blending in
// the mode of the edit; each volume's nodes against what it should hold.
TEST(VolumeDockCurves, EditorWritesOnlyTheCurveItShows)
{
    dialogtest::Window t;
    ASSERT_NO_FATAL_FAILURE(showWithVolumeDock(t));
    // Imported: the import gives each its default curve.
    const std::vector<TVX::zelVolume *> volumes = importAB(t, qvtest::makeTempDir("volumedockshown"));
    ASSERT_EQ(volumes.size(), 2u);
    TVX::zelVolume *a = volumes[0], *b = volumes[1];
    t.window.activateVolume(a);
    zelQBasicVolumeControlWidgetsDialog *panel = t.window.volumePanel;
    TVX::zelTransferFunctionEditorWidget *editor = panel->transferFunctionEditor;
    TVX::zelTransferFunctionWidget *canvas = editor->canvas();
    // Positions are computed from the canvas width and points are dragged by a few pixels, so a
    // canvas that was not laid out is ruled out first.
    ASSERT_GT(canvas->width(), 50);
    const CurveNodes aRamp = curveOf(a);
    // The default curve is 0 up to a third of the range (65535 / 3 = 21845), rises to 1 at the
    // middle (32767) and stays there.
    const CurveNodes defaultRamp = {{0, 0}, {21845, 0}, {32767, 1}, {65535, 1}};
    expectCurve(aRamp, defaultRamp, 1);

    // "CT Bone" on b alone, a current: the canvas shows b's curve.
    a->selected = false;
    b->selected = true;
    auto *dialog = panel->findChild<TVX::zelLookUpTableDialog *>();
    ASSERT_TRUE(dialog);
    dialog->presetCombo->setCurrentIndex(5);
    ASSERT_EQ(t.message(), "Selected preset has been applied!");
    // Recorded to confirm that the preset really changed b. a is compared with a tolerance of 0,
    // since a volume that was not selected must not even be rewritten.
    const CurveNodes bPreset = curveOf(b);
    ASSERT_NE(bPreset, aRamp);
    expectCurve(curveOf(a), aRamp, 0);

    // A step performs one action and then names the curve that either volume should hold. The
    // expectations are functions, not values, because the canvas's curve exists only once the
    // action has run.
    struct Step
    {
        const char *name;
        std::function<void()> run;
        // What each volume holds after it; empty: the canvas's curve.
        std::function<CurveNodes()> aHolds, bHolds;
        double tolerance;
    };
    // The steps run in this order on the same two volumes and build on one another: the drag
    // starts from the preset, Reset undoes the drag, and the last step needs b to be in Isosurface
    // mode already.
    const Step steps[] = {
        {"a drag of one of b's points",
         [&] {
             const QPolygonF before = canvas->opacityPoints()->pointList();
             const int i = before.size() / 2;
             // The middle point goes three pixels to the right and to 0.4 of the height from the
             // top, which is an opacity of 0.6. b must hold whatever the canvas then shows, and a,
             // though current, its old ramp.
             const QPointF to(before[i].x() + 3, canvas->height() * 0.4);
             sendMouse(canvas, QEvent::MouseButtonPress, before[i], Qt::LeftButton, Qt::LeftButton);
             sendMouse(canvas, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
             sendMouse(canvas, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
             EXPECT_NE(canvas->opacityPoints()->pointList(), before);
         },
         [&] { return aRamp; }, [&] { return canvasCurve(editor); }, 1e-6},
        {"Reset",
         [&] {
             // Reset gives b the default ramp and does not return to the preset it had before the
             // drag.
             QPushButton *reset = editor->findChild<QPushButton *>();
             ASSERT_TRUE(reset);
             QTest::mousePress(reset, Qt::LeftButton);
             QTest::mouseRelease(reset, Qt::LeftButton);
         },
         [&] { return aRamp; }, [&] { return defaultRamp; }, 1},
        {"Isosurface for b; an iso value typed while a, current, still composites",
         [&] {
             // Only b is selected, so only b changes its mode. a stays in Composite and remains
             // the current volume, which is what the iso value below must not be misled by.
             panel->p_combo_blending->setCurrentIndex(5);
             ASSERT_EQ(b->activeMapper()->GetBlendMode(), vtkVolumeMapper::ISOSURFACE_BLEND);
             ASSERT_EQ(a->activeMapper()->GetBlendMode(), vtkVolumeMapper::COMPOSITE_BLEND);
             const double aIso = a->volumeProperty->GetIsoSurfaceValues()->GetValue(0);
             typeIso(editor, "20000");
             EXPECT_NEAR(editor->isoValue(), 20000, 1);
             // The value goes to b, whose curve the canvas shows, and draws it opaque.
             EXPECT_NEAR(b->volumeProperty->GetIsoSurfaceValues()->GetValue(0), 20000, 1);
             EXPECT_EQ(a->volumeProperty->GetIsoSurfaceValues()->GetValue(0), aIso);
         },
         [&] { return aRamp; }, [&] { return CurveNodes{{0, 1}, {65535, 1}}; }, 1},
        {"Isosurface for a too: its iso curve is opaque",
         [&] {
             // The combo already stands at 5 from the step before, so it has to go through 0 for
             // the mode to be sent again, this time to both selected volumes.
             a->selected = true;
             panel->p_combo_blending->setCurrentIndex(0);
             panel->p_combo_blending->setCurrentIndex(5);
         },
         [&] { return CurveNodes{{0, 1}, {65535, 1}}; }, [&] { return CurveNodes{{0, 1}, {65535, 1}}; }, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        {
            SCOPED_TRACE("a");
            // Both volumes are compared after each step, so a curve written into the wrong one
            // shows up under the step that did it.
            expectCurve(curveOf(a), step.aHolds(), step.tolerance);
        }
        {
            SCOPED_TRACE("b");
            expectCurve(curveOf(b), step.bHolds(), step.tolerance);
        }
    }
}

// Each volume keeps the curve and iso value the user gave it, however often it stops
// and starts being the current one; the canvas shows the current one's; only an
// import brings the defaults.
TEST(VolumeDockCurves, EachVolumeKeepsItsCurveAndIsoValueWhenMadeCurrent)
{
    dialogtest::Window t;
    ASSERT_NO_FATAL_FAILURE(showWithVolumeDock(t));
    const QString folder = qvtest::makeTempDir("volumedockown");
    const std::vector<TVX::zelVolume *> volumes = importAB(t, folder);
    ASSERT_EQ(volumes.size(), 2u);
    TVX::zelVolume *a = volumes[0], *b = volumes[1];
    zelQBasicVolumeControlWidgetsDialog *panel = t.window.volumePanel;
    TVX::zelTransferFunctionEditorWidget *editor = panel->transferFunctionEditor;
    TVX::zelTransferFunctionWidget *canvas = editor->canvas();
    ASSERT_GT(canvas->width(), 50);
    // The ramp a new import is given; it is compared with a tolerance of 1 for whole-numbered
    // scalars.
    const CurveNodes defaultRamp = {{0, 0}, {21845, 0}, {32767, 1}, {65535, 1}};
    auto isoOf = [](TVX::zelVolume *v) { return v->volumeProperty->GetIsoSurfaceValues()->GetValue(0); };

    // b, current after its import: a drag on the canvas and an iso value.
    ASSERT_EQ(t.window.layoutManager->sliceViewsManager->currentVolume, b);
    {
        const QPolygonF before = canvas->opacityPoints()->pointList();
        // The four points are those of the default ramp, which the index 2 used below depends on.
        ASSERT_EQ(before.size(), 4);
        // The point at index 2, where the ramp reaches 1, moves ten pixels to the right and down
        // to half the height, so to an opacity of 0.5.
        const QPointF to(before[2].x() + 10, canvas->height() * 0.5);
        sendMouse(canvas, QEvent::MouseButtonPress, before[2], Qt::LeftButton, Qt::LeftButton);
        sendMouse(canvas, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        sendMouse(canvas, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    typeIso(editor, "20000");
    const CurveNodes bCurve = curveOf(b);
    ASSERT_NE(bCurve.size(), 0u);
    // a must not have received b's edit; the two curves were equal after the imports.
    EXPECT_NE(bCurve, curveOf(a));
    EXPECT_NEAR(isoOf(b), 20000, 1);

    // a made current, then a preset on it alone and an iso value of its own.
    t.window.activateVolume(a);
    // Making a current must not pass on the curve that the canvas showed for b: a still has its
    // default ramp.
    expectCurve(curveOf(a), defaultRamp, 1);
    a->selected = true;
    b->selected = false;
    auto *dialog = panel->findChild<TVX::zelLookUpTableDialog *>();
    ASSERT_TRUE(dialog);
    dialog->presetCombo->setCurrentIndex(5);
    ASSERT_EQ(t.message(), "Selected preset has been applied!");
    // Different from b's 20000, so a value that landed in the wrong volume or box can be told
    // apart in the loop below.
    typeIso(editor, "15000");
    const CurveNodes aCurve = curveOf(a);
    EXPECT_NE(aCurve, bCurve);
    EXPECT_NEAR(isoOf(a), 15000, 1);

    // a is current at this point, so beginning with b makes each of the three rounds a real change
    // of the current volume, and b is returned to after a has been visited again.
    for (TVX::zelVolume *current : {b, a, b}) {
        SCOPED_TRACE(current == a ? "a current" : "b current");
        t.window.activateVolume(current);
        // The stored curves must come through unchanged, so the tolerance is tiny. The comparison
        // with the canvas allows 1, because its points go through a conversion to pixels.
        expectCurve(curveOf(a), aCurve, 1e-9);
        expectCurve(curveOf(b), bCurve, 1e-9);
        EXPECT_NEAR(isoOf(a), 15000, 1);
        EXPECT_NEAR(isoOf(b), 20000, 1);
        // The canvas and the iso box show the current volume's own.
        expectCurve(canvasCurve(editor), curveOf(current), 1);
        EXPECT_EQ(editor->isoSpinBox()->value(), current == a ? 15000 : 20000);
    }

    // A volume imported now gets the defaults; the others keep theirs.
    const QString file = folder + "/c.mha";
    ASSERT_TRUE(TVX::writeVolumeFile(file.toStdString(), ramp()));
    t.window.importVolumeFile(file.toStdString());
    TVX::zelVolume *c = t.view()->volumeList.back();
    // The last volume in the list was b until now, so a different one shows that the import added
    // a volume.
    ASSERT_NE(c, b);
    expectCurve(curveOf(c), defaultRamp, 1);
    // The default iso value is half of 65535; the 20000 that the box showed for b must not be
    // carried over.
    EXPECT_NEAR(isoOf(c), 32767.5, 1);
    expectCurve(curveOf(a), aCurve, 1e-9);
    expectCurve(curveOf(b), bCurve, 1e-9);
}
