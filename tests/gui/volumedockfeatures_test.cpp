// The "Volume" dock's display switches, iso-surface preview and extraction, and
// its Edit > Volume commands (selection, visibility, deletion, inversion) on a
// real, shown main window.
#include "infolog.h"
#include "viewprobe.h"
#include "volumedialogtestutil.h"

#include "data/zelboxwidget.h"
#include "data/zelintensityinversion.h"
#include "data/zelsurface.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/volume/zeltransferfunctioneditorwidget.h"
#include "gui/zel3dmodelpropertiestreewidget.h"
#include "gui/zelqcolorbutton.h"
#include "gui/zelqprojectdocwidget.h"
#include "gui/zelqprojecttree.h"
#include "gui/zelqviewcontainerwidget.h"
#include "views/zelpolywindow.h"
#include "views/zelslicewindow.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidgetItem>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkContourValues.h>
#include <vtkFollower.h>
#include <vtkImagePlaneWidget.h>
#include <vtkLODActor.h>
#include <vtkLODProp3D.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkVolumeMapper.h>
#include <vtkVolumeProperty.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace TVX;

namespace {

using Dock = zelQBasicVolumeControlWidgetsDialog;

// Builds an n-cube of background 0 with a ball of 1000 around its centre, so there is one closed
// surface between the two values.
vtkSmartPointer<vtkImageData> sphere(int n = 16)
{
    // The centre lies between voxels when n is even. With n = 16, c is 7.5, and on the row j = k =
    // 7 the test becomes (i - 7.5)^2 + 0.5 < 25, which holds for i = 3 to 12. The ball therefore
    // stays clear of the image border.
    const double c = (n - 1) / 2.0;
    return qvtest::ushortImage(n, n, n, [c](int i, int j, int k) {
        return (i - c) * (i - c) + (j - c) * (j - c) + (k - c) * (k - c) < 25 ? 1000 : 0;
    });
}

// Shares one shown main window per test. Slots are either called directly on the dock or reached
// through its controls and the window's menus, and results are read from the info log, the
// renderers and the recorded question boxes.
class VolumeDockFeatures : public ::testing::Test
{
public:
    void SetUp() override
    {
        t = std::make_unique<dialogtest::Window>();
        w().layoutManager->applyLayout(zelQLayoutManager::Conventional);
        w().resize(1280, 1000);
        w().show();
        // Waits for the window to be exposed, because the tests send key clicks and look at
        // renderers that belong to a shown window. A failure here ends SetUp and skips the test
        // body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w()));
        // Replaces the modal question box: its text, title and icon are recorded and the preset
        // answer is returned at once, so no test blocks waiting for a user. The lambda holds the
        // fixture's this pointer and must not outlive the fixture's members.
        w().execQuestionBox = [this](QMessageBox &box) {
            questions << box.text();
            titles << box.windowTitle();
            icons << box.icon();
            return int(answer);
        };
    }
    void TearDown() override
    {
        if (!t)
            return;
        // Removes the meshes through the window while it still exists. The loop ends only because
        // deleteMesh takes the front entry out of surfaceList.
        while (!meshView()->surfaceList.empty())
            w().deleteMesh(meshView()->surfaceList.front());
        // Destroyed here rather than by the fixture's destructor: t is declared first, so it would
        // otherwise go last, after the question lists that the window's execQuestionBox lambda
        // writes to.
        t.reset();
    }

    zelMainWindow &w() { return t->window; }
    Dock *dock() { return w().volumePanel; }
    template <class T>
    T *control(const char *name)
    {
        // Looks the control up by object name and type, so renaming a widget in the form breaks
        // the tests here. A miss is only a non-fatal failure, since ASSERT cannot be used in a
        // function that returns a value; the caller then receives null.
        T *found = dock()->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    zelVolumeWindow *view() { return t->view(); }
    zelPolyWindow *meshView() { return w().layoutManager->polyWindow; }
    vtkRenderer *renderer() { return view()->renderer(); }
    zelSliceViewsManager *slices() { return w().layoutManager->sliceViewsManager; }
    zelBoxWidgetManager *boxes()
    {
        return static_cast<zelBoxWidgetManager *>(w().layoutManager->managerTable[zelQLayoutManager::BoxWidgetManager]);
    }
    zelVolume *add(vtkImageData *image, bool selected = true) { return t->addVolume(image, selected); }
    QTreeWidgetItem *volumeCategory()
    {
        // Goes through the current project's nodes, which are null when no project is current;
        // callers have to cope with a null category.
        ProjectTreeNodes *nodes = w().projectPanel->projectTree()->controller()->current;
        return nodes ? nodes->volume : nullptr;
    }
    // Returns -1 when there is no category at all, which keeps that case apart from a category
    // with 0 rows.
    int volumeRows() { return volumeCategory() ? volumeCategory()->childCount() : -1; }
    // Marks the volume rows; a rebuild makes new, unmarked ones.
    static constexpr int kMark = Qt::UserRole + 77;
    void markRows()
    {
        // The tree is brought up to date first, so that the marks land on rows for the volumes
        // present now and not on a stale set.
        w().updateProjectTree(2);
        for (int i = 0; volumeCategory() && i < volumeCategory()->childCount(); ++i)
            volumeCategory()->child(i)->setData(0, kMark, true);
    }
    bool rowsRebuilt()
    {
        // An absent or empty category counts as not rebuilt; otherwise the loop below would find
        // no marked row and report success without having looked at anything.
        if (volumeRows() <= 0)
            return false;
        // A single surviving mark is enough to show that the old items were kept, as the mark is
        // stored in the item itself and new items start without it.
        for (int i = 0; i < volumeCategory()->childCount(); ++i)
            if (volumeCategory()->child(i)->data(0, kMark).toBool())
                return false;
        return true;
    }
    static QString lastInfo() { return dialogtest::lastInfo(); }
    bool boxesEnabled()
    {
        for (zelBoxWidget *b : boxes()->boxes)
            if (b->GetEnabled())
                return true;
        return false;
    }

    // Owns the window, and through it the dock, the views and the volumes whose raw pointers the
    // tests hold.
    std::unique_ptr<dialogtest::Window> t;
    QStringList questions, titles;
    QList<QMessageBox::Icon> icons;
    // Yes by default, so deletions go through unless a test sets No before it triggers the
    // command.
    QMessageBox::StandardButton answer = QMessageBox::Yes;
};

// ---- display switches ----

struct Toggle
{
    const char *box;
    void (Dock::*slot)(bool);
    // True when the slot itself moves its check box to the requested state; false when a direct
    // call of the slot leaves the box as it was.
    bool setsBox;
    const char *onText, *offText;
    // The switch's effect is on for this volume.
    std::function<bool(VolumeDockFeatures &, zelVolume *)> shown;
};

// Asks for both conditions because a switch may take effect by adding and removing the prop or by
// changing its visibility. Either one missing means that nothing is drawn.
bool inRenderer(vtkRenderer *r, vtkProp *p) { return r->HasViewProp(p) && p->GetVisibility(); }

// One row per check box, in the field order of Toggle. A new switch needs only a row here to go
// through every step of ToggleTable.
std::vector<Toggle> toggles()
{
    return {
        {"p_slice_planes_checkbox", &Dock::slice_planes_enabled_cb, true,
         "Slice planes of selected volumes are turned on!", "Slice planes of selected volumes are turned off!",
         [](VolumeDockFeatures &, zelVolume *v) {
             // Counts as on only if each plane widget is enabled and has its interaction off, so
             // planes that are shown but can be dragged do not pass.
             bool all = true;
             for (auto &widget : v->planeWidgets.widgets)
                 all = all && widget->GetEnabled() && !widget->GetInteraction();
             return all;
         }},
        {"p_clip_planes_checkbox", &Dock::clipping_widget_enabled_cb, true,
         "Clipping planes of selected volume(s) are turned on!", "Clipping planes of selected volume(s) are turned off!",
         [](VolumeDockFeatures &f, zelVolume *v) { return f.boxes()->volume == v && f.boxesEnabled(); }},
        {"p_axes_planes_checkbox", &Dock::axes_planes_enabled_cb, true, "Axis planes of selected volumes are on!",
         "Axis planes of selected volumes are off!",
         [](VolumeDockFeatures &f, zelVolume *v) { return inRenderer(f.renderer(), v->slicePlanes.xPlaneActor); }},
        {"p_axes_labels_checkbox", &Dock::axes_labels_enabled_cb, false,
         "Axes labels of selected volumes are turned on!", "Axes labels of selected volumes are turned off!",
         [](VolumeDockFeatures &f, zelVolume *v) {
             // Six labels are required up front, since an empty list would otherwise leave the
             // result true. Each label is a follower and turns towards the camera it was given, so
             // that must be the renderer's active one or the text would face the wrong way.
             bool all = v->cornerOutline.labels.labelActors.size() == 6;
             for (auto &label : v->cornerOutline.labels.labelActors)
                 all = all && inRenderer(f.renderer(), label) &&
                       label->GetCamera() == f.renderer()->GetActiveCamera();
             return all;
         }},
        {"p_bbox_checkbox", &Dock::bbox_enabled_cb, false, "Axis bounding box of selected volume(s) is turned on!",
         "Axis bounding box of selected volume(s) is turned off!",
         [](VolumeDockFeatures &f, zelVolume *v) { return inRenderer(f.renderer(), v->outline.outlineActor); }},
        {"p_cbbox_checkbox", &Dock::cbbox_enabled_cb, true, "Corner bounding box of selected volume is turned on!",
         "Corner bounding box of selected volume is turned off!",
         [](VolumeDockFeatures &f, zelVolume *v) { return inRenderer(f.renderer(), v->cornerOutline.actor); }},
        {"p_visibility_checkbox", &Dock::visibility_enabled_cb, false,
         "Visibility of the selected volume(s) is turned on!", "Visibility of the selected volume(s) is turned off!",
         [](VolumeDockFeatures &, zelVolume *v) { return v->lodProp->GetVisibility() != 0; }},
    };
}

// Runs each switch through the same steps: no volume, then on and off with one selected and one
// unselected volume. Deleting the volumes at the end gives the next row an empty view again.
TEST_F(VolumeDockFeatures, ToggleTable)
{
    for (const Toggle &toggle : toggles()) {
        SCOPED_TRACE(toggle.box);
        auto *box = control<QCheckBox>(toggle.box);
        ASSERT_TRUE(box);
        // Every setChecked in this test is done under a QSignalBlocker, so any toggled signal
        // counted here must come from the slot changing its own box without blocking signals.
        QSignalSpy runs(box, &QCheckBox::toggled);

        // Without volumes: the box is cleared quietly and the missing data reported.
        {
            const QSignalBlocker blocker(box);
            box->setChecked(true);
        }
        (dock()->*toggle.slot)(true);
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(lastInfo(), "Couldn't find dicom or volume data!");

        zelVolume *first = add(sphere(), true);
        zelVolume *second = add(sphere(), false);
        // The state before the call is the reference, not plain false, because some effects may
        // already be on for a newly added volume. The unselected volume just has to stay as it
        // was.
        const bool secondBefore = toggle.shown(*this, second);
        for (bool on : {true, false}) {
            SCOPED_TRACE(on);
            {
                const QSignalBlocker blocker(box);
                // Starting from a cleared box shows whether the slot sets it: after a call with
                // true it is checked only for rows with setsBox, and stays clear for the others.
                box->setChecked(false);
            }
            markRows();
            (dock()->*toggle.slot)(on);
            EXPECT_EQ(box->isChecked(), toggle.setsBox && on);
            EXPECT_EQ(lastInfo(), on ? toggle.onText : toggle.offText);
            EXPECT_EQ(toggle.shown(*this, first), on);
            EXPECT_EQ(toggle.shown(*this, second), secondBefore);
            EXPECT_TRUE(rowsRebuilt());
            EXPECT_EQ(volumeRows(), 2);
        }
        EXPECT_EQ(runs.count(), 0) << "the slot ran again through its own box";
        // Turns the box widgets off before the volumes they may be attached to are deleted.
        boxes()->setEnabled(false);
        dock()->delete_all_cb();
        ASSERT_TRUE(view()->volumeList.empty());
    }
}

TEST_F(VolumeDockFeatures, SwitchesWithNothingSelectedStillReport)
{
    zelVolume *v = add(sphere(), false);
    const bool corner = v->cornerOutline.actor->GetVisibility();
    // Asks for the opposite of the present state, so the test works whichever default the corner
    // outline has: a slot that ignored the selection would visibly flip it.
    dock()->cbbox_enabled_cb(!corner);
    EXPECT_EQ(v->cornerOutline.actor->GetVisibility() != 0, corner);
    EXPECT_EQ(lastInfo(), corner ? "Corner bounding box of selected volume is turned off!"
                                 : "Corner bounding box of selected volume is turned on!");
}

TEST_F(VolumeDockFeatures, BoundingBoxOnTwiceIsHeldOnce)
{
    zelVolume *v = add(sphere());
    dock()->bbox_enabled_cb(true);
    dock()->bbox_enabled_cb(true);
    int held = 0;
    // Walks the whole prop list and counts, because HasViewProp could only tell that the actor is
    // present, not how many times. InitTraversal puts the collection's shared cursor back at the
    // start.
    vtkPropCollection *props = renderer()->GetViewProps();
    props->InitTraversal();
    while (vtkProp *p = props->GetNextProp())
        held += p == v->outline.outlineActor.Get();
    EXPECT_EQ(held, 1);
}

TEST_F(VolumeDockFeatures, PlanesOpacityReachesTheSelectedPlanesSilently)
{
    zelVolume *a = add(sphere(), true);
    zelVolume *b = add(sphere(), false);
    t->clearMessage();
    // Remembers the number of log lines, so that an added message is noticed even if its text
    // equals the one before.
    const int lines = dialogtest::infoLines().size();
    // The slider is in percent, so 40 has to arrive as opacity 0.4. Both the texture and the plane
    // property of each widget must take it, as must the axis planes; the unselected volume keeps
    // 1.0.
    control<QSlider>("p_panes_opacity_slider")->setValue(40);
    EXPECT_EQ(dialogtest::infoLines().size(), lines);
    for (auto &widget : a->planeWidgets.widgets) {
        EXPECT_DOUBLE_EQ(widget->GetTexturePlaneProperty()->GetOpacity(), 0.4);
        EXPECT_DOUBLE_EQ(widget->GetPlaneProperty()->GetOpacity(), 0.4);
    }
    EXPECT_DOUBLE_EQ(a->slicePlanes.xPlaneActor->GetProperty()->GetOpacity(), 0.4);
    EXPECT_DOUBLE_EQ(b->slicePlanes.xPlaneActor->GetProperty()->GetOpacity(), 1.0);
}

TEST_F(VolumeDockFeatures, ClippingBox)
{
    zelVolume *a = add(sphere());
    zelVolume *b = add(sphere());
    // Makes a current while b is the last selected, so the test can tell whether the box goes by
    // the selection or by the current volume.
    w().activateVolume(a);
    zelSliceWindow *axial = slices()->sliceWindows[2];
    // A scale this small volume would not get from a fit. If it is still 1000 after the switch,
    // the slice camera was not touched.
    axial->renderer()->GetActiveCamera()->SetParallelScale(1000);

    dock()->clipping_widget_enabled_cb(true);
    EXPECT_EQ(boxes()->volume, b) << "the last selected volume stays the box's";
    EXPECT_TRUE(boxesEnabled());
    EXPECT_NE(axial->renderer()->GetActiveCamera()->GetParallelScale(), 1000) << "the slice views are refitted";

    // Off acts whatever the selection.
    a->selected = b->selected = false;
    dock()->clipping_widget_enabled_cb(false);
    EXPECT_FALSE(boxesEnabled());
    // Hiding the box is not enough: with cropping left on in the mapper, the volume would stay cut
    // with no handles to show why.
    EXPECT_FALSE(b->activeMapper()->GetCropping());
    EXPECT_EQ(lastInfo(), "Clipping planes of selected volume(s) are turned off!");
}

// ---- iso-surface preview and extraction ----

TEST_F(VolumeDockFeatures, PreviewOnTuneAndOff)
{
    auto *preview = control<QCheckBox>("p_checkbox_surface_prev");
    auto *extract = control<QPushButton>("p_extract_btn");
    // Without volumes the box clears itself silently.
    const int lines = dialogtest::infoLines().size();
    // Signals are not blocked here, so the slot runs from the box itself, as it does for a user.
    preview->setChecked(true);
    EXPECT_FALSE(preview->isChecked());
    EXPECT_EQ(dialogtest::infoLines().size(), lines);

    zelVolume *a = add(sphere());
    zelVolume *b = add(sphere());
    preview->setChecked(true);
    EXPECT_TRUE(a->isoSurfacePreview.visible);
    EXPECT_TRUE(b->isoSurfacePreview.visible);
    EXPECT_TRUE(renderer()->HasViewProp(a->isoSurfacePreview.prop));
    EXPECT_TRUE(renderer()->HasViewProp(b->isoSurfacePreview.prop));
    EXPECT_TRUE(extract->isEnabled());
    EXPECT_EQ(lastInfo(), "Live surface preview has turned on!");

    // Typing 500 and Return: the slider follows and both previews take it.
    auto *spin = control<QSpinBox>("p_spinbox_iso");
    spin->setFocus();
    // Selects the old number so that the typed digits replace it; otherwise they would be inserted
    // next to the existing ones. Return then commits the value.
    spin->selectAll();
    QTest::keyClicks(spin, "500");
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(control<QSlider>("p_slider_iso")->value(), 500);
    for (zelVolume *v : {a, b})
        EXPECT_EQ(v->isoSurfacePreview.property->GetIsoSurfaceValues()->GetValue(0), 500);

    control<QSlider>("p_slider_opacity")->setValue(50);
    control<QSlider>("p_slider_ambient")->setValue(45);
    control<QSlider>("p_slider_power")->setValue(12);
    for (zelVolume *v : {a, b}) {
        // The two sliders scale differently: ambient is in percent, so 45 becomes 0.45, while
        // specular power is passed on unchanged as 12.
        EXPECT_DOUBLE_EQ(v->isoSurfacePreview.property->GetAmbient(0), 0.45);
        EXPECT_DOUBLE_EQ(v->isoSurfacePreview.property->GetSpecularPower(0), 12);
    }

    // Off after deselecting one: both previews are released.
    b->selected = false;
    preview->setChecked(false);
    for (zelVolume *v : {a, b}) {
        EXPECT_FALSE(v->isoSurfacePreview.visible);
        EXPECT_EQ(v->isoSurfacePreview.prop, nullptr);
    }
    EXPECT_FALSE(extract->isEnabled());
    EXPECT_EQ(lastInfo(), "Live surface preview has turned off!");
}

// Feeds colours in as the colour dialog would: setColor stores the value and the changed signal,
// emitted by hand, makes the dock apply it.
TEST_F(VolumeDockFeatures, PreviewColour)
{
    zelVolume *a = add(sphere());
    control<QCheckBox>("p_checkbox_surface_prev")->setChecked(true);
    // Reads the colour at scalar 0. The transfer function is expected to hold one point, so it
    // gives this colour for any scalar.
    auto colourOf = [a] {
        double rgb[3];
        a->isoSurfacePreview.color->GetColor(0, rgb);
        return std::array<double, 3>{rgb[0], rgb[1], rgb[2]};
    };
    auto *button = control<zelQColorButton>("p_color_btn");
    button->setColor(Qt::red);
    emit button->changed();
    EXPECT_EQ(colourOf(), (std::array<double, 3>{1, 0, 0}));
    // One point means that the new colour replaced the old one; adding a point per change would
    // blend colours along the scalar range.
    EXPECT_EQ(a->isoSurfacePreview.color->GetSize(), 1);
    // A cancelled dialog gives the old colour back.
    button->setColor(QColor(232, 202, 142));
    emit button->changed();
    // Channels go from 0 to 255 down to 0 to 1, so 232 becomes 232 / 255, about 0.91.
    EXPECT_EQ(colourOf(), (std::array<double, 3>{232 / 255.0, 202 / 255.0, 142 / 255.0}));
    // An invalid colour changes nothing.
    button->setColor(QColor());
    emit button->changed();
    EXPECT_EQ(colourOf(), (std::array<double, 3>{232 / 255.0, 202 / 255.0, 142 / 255.0}));
}

// One flat volume among the selected ones stops the preview for all of them. The image of 16 x 16
// x 1 has a single slice and so no cells in depth to run an iso-surface through.
TEST_F(VolumeDockFeatures, FlatVolumeBlocksThePreview)
{
    add(sphere());
    add(qvtest::ushortImage(16, 16, 1, [](int i, int, int) { return i * 100; }));
    // The prop count shows that nothing was left half done: the first volume is fine by itself,
    // and a preview started for it before the flat one was found would raise the count.
    const int props = renderer()->GetViewProps()->GetNumberOfItems();
    auto *preview = control<QCheckBox>("p_checkbox_surface_prev");
    preview->setChecked(true);
    EXPECT_FALSE(preview->isChecked());
    EXPECT_EQ(lastInfo(), "Couldn't find three-dimensional data!");
    EXPECT_EQ(renderer()->GetViewProps()->GetNumberOfItems(), props);
    EXPECT_FALSE(control<QPushButton>("p_extract_btn")->isEnabled());
}

TEST_F(VolumeDockFeatures, ExtractionMakesMeshesInFiveUp)
{
    zelVolume *a = add(sphere());
    zelVolume *b = add(sphere());
    // Starting at 3 fixes the names and ids to expect: two volumes give surface-3.stl and
    // surface-4.stl, and the counter ends at 5.
    w().nextMeshId = 3;
    control<QSlider>("p_slider_iso")->setValue(30000);
    control<QCheckBox>("p_checkbox_surface_prev")->setChecked(true);
    ASSERT_TRUE(a->isoSurfacePreview.visible && b->isoSurfacePreview.visible);

    control<QPushButton>("p_extract_btn")->click();
    const QStringList lines = dialogtest::infoLines();
    // Guards the index size() - 2 below. The last line is the result, so the notice about waiting
    // is the one before it.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.at(lines.size() - 2), "Extracting surfaces (please wait...)!");

    const auto &list = meshView()->surfaceList;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->name, "surface-3.stl");
    EXPECT_EQ(list[1]->name, "surface-4.stl");
    EXPECT_EQ(list[0]->id, 3);
    EXPECT_EQ(w().nextMeshId, 5);
    EXPECT_FALSE(list[0]->selected);
    // Of the new meshes only the last one ends up selected.
    EXPECT_TRUE(list[1]->selected);
    vtkIdType cells = 0, points = 0;
    for (zelSurface *s : list) {
        EXPECT_TRUE(meshView()->renderer()->HasViewProp(s->actor));
        EXPECT_GT(s->area, 0);
        EXPECT_EQ(s->normals->GetFeatureAngle(), 80);
        // The final message reports totals over both meshes, so cells and points are summed here
        // to build the expected text.
        cells += s->mesh->GetNumberOfCells();
        points += s->mesh->GetNumberOfPoints();
    }
    EXPECT_GT(cells, 0);
    EXPECT_EQ(lastInfo(), QString("Surfaces have been extracted! (%1 triangles and %2 vertices are added to the renderer.")
                              .arg(cells)
                              .arg(points));
    EXPECT_EQ(w().currentLayout(), 4);
    EXPECT_FALSE(control<QCheckBox>("p_checkbox_surface_prev")->isChecked());
    EXPECT_FALSE(control<QPushButton>("p_extract_btn")->isEnabled());
    for (zelVolume *v : {a, b}) {
        EXPECT_FALSE(v->isoSurfacePreview.visible);
        EXPECT_FALSE(renderer()->HasViewProp(v->isoSurfacePreview.prop));
    }
    // Both windows must be drawing again afterwards; a render pause left behind would freeze the
    // view.
    EXPECT_FALSE(meshView()->isRenderPaused());
    EXPECT_FALSE(view()->isRenderPaused());
}

// Covers two ways to fail: having no volume opens an information box, while having a volume
// without a preview only writes to the log. Neither may leave a changed mesh list or a paused
// view.
TEST_F(VolumeDockFeatures, ExtractionFailures)
{
    // No volume: the information box only.
    control<QPushButton>("p_extract_btn")->setEnabled(true);
    dock()->surface_extraction_cb();
    EXPECT_EQ(questions, QStringList{"Couldn't find dicom or volume data!"});
    EXPECT_EQ(titles, QStringList{"Information"});
    EXPECT_EQ(icons, QList<QMessageBox::Icon>{QMessageBox::Information});

    // No preview shown: the failure text, nothing else changes.
    add(sphere());
    // A recognisable counter value, to show that a failed extraction uses up no id.
    w().nextMeshId = 7;
    const int layout = w().currentLayout();
    dock()->surface_extraction_cb();
    EXPECT_EQ(lastInfo(), "Something went wrong, couldn't extract the surfaces!");
    EXPECT_EQ(w().nextMeshId, 7);
    EXPECT_TRUE(meshView()->surfaceList.empty());
    EXPECT_EQ(w().currentLayout(), layout);
    EXPECT_FALSE(meshView()->isRenderPaused());
    EXPECT_FALSE(view()->isRenderPaused());
    // Still the one box from the first part, so the second failure asked nothing.
    EXPECT_EQ(questions.size(), 1);
}

TEST_F(VolumeDockFeatures, ExtractionSkipsATakenId)
{
    zelVolume *a = add(sphere());
    control<QSlider>("p_slider_iso")->setValue(30000);
    control<QCheckBox>("p_checkbox_surface_prev")->setChecked(true);
    w().nextMeshId = 2;
    // Occupies the id that the extraction would take next. The new surface is then not added, the
    // list keeps its single entry and the counter stays at 2, yet the preview is still taken down.
    ASSERT_TRUE(addSurface(meshView()->surfaceList, 2, "taken", ""));
    dock()->surface_extraction_cb();
    EXPECT_EQ(meshView()->surfaceList.size(), 1u);
    EXPECT_EQ(w().nextMeshId, 2);
    EXPECT_EQ(lastInfo(), "Something went wrong, couldn't extract the surfaces!");
    EXPECT_FALSE(a->isoSurfacePreview.visible);
}

// ---- selection and visibility ----

TEST_F(VolumeDockFeatures, SelectionAndVisibility)
{
    // Without volumes every command only reports it.
    for (auto slot : {&Dock::select_all_cb, &Dock::invert_selection_cb, &Dock::hideUnselected,
                      &Dock::toggleVisibility, &Dock::delete_all_cb, &Dock::delete_selected_cb,
                      &Dock::invert_volume_cb}) {
        // Clears the previous message first; all the commands give the same text, so a silent one
        // would otherwise pass on the line left by its predecessor.
        t->clearMessage();
        (dock()->*slot)();
        EXPECT_EQ(lastInfo(), "Couldn't find dicom or volume data!");
    }
    // Called apart from the loop because it takes an argument and does not fit the slot type used
    // there.
    dock()->showAll(1);
    EXPECT_EQ(lastInfo(), "Couldn't find dicom or volume data!");
    // The delete commands are among those just run, so this shows that they check for volumes
    // before asking for confirmation.
    EXPECT_TRUE(questions.isEmpty());

    zelVolume *v[3] = {add(sphere(), true), add(sphere(), false), add(sphere(), false)};
    auto selected = [&v] { return std::vector<bool>{v[0]->selected, v[1]->selected, v[2]->selected}; };
    auto visible = [&v] {
        return std::vector<bool>{v[0]->lodProp->GetVisibility() != 0, v[1]->lodProp->GetVisibility() != 0,
                                 v[2]->lodProp->GetVisibility() != 0};
    };
    markRows();
    // Flips each flag separately: true, false, false becomes false, true, true.
    dock()->invert_selection_cb();
    EXPECT_EQ(selected(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(lastInfo(), "Invert selection of Volumes is done!");
    EXPECT_TRUE(rowsRebuilt());
    EXPECT_EQ(volumeRows(), 3);
    dock()->select_all_cb();
    EXPECT_EQ(selected(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(lastInfo(), "All Volumes have been selected!");

    v[1]->selected = false;
    // Ignores the selection: the two selected volumes and the unselected one are all hidden.
    dock()->showAll(0);
    EXPECT_EQ(visible(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(lastInfo(), "All Volumes are turned off!");
    // This command only hides. With everything already off, the selected volumes must not come
    // back on.
    dock()->hideUnselected();
    EXPECT_EQ(visible(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(lastInfo(), "Unselected Volumes are turned off!");
    dock()->showAll(1);
    EXPECT_EQ(visible(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(lastInfo(), "All Volumes are turned on!");
    dock()->hideUnselected();
    EXPECT_EQ(visible(), (std::vector<bool>{true, false, true}));

    // Each volume flips its own state, whatever its selection: true, false, true becomes false,
    // true, false.
    dock()->toggleVisibility();
    EXPECT_EQ(visible(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(lastInfo(), "Toggle Volume(s) visibility done!");
}

// ---- deletion ----

TEST_F(VolumeDockFeatures, DeleteSelectedLeavesTheFirstCurrent)
{
    zelVolume *v[3] = {add(sphere(), false), add(sphere(), true), add(sphere(), true)};
    w().activateVolume(v[2]);
    w().updateProjectTree(2);
    control<QSlider>("p_slider_iso")->setValue(30000);
    // Only v[1] and v[2] are selected at this point, so the preview is running on exactly the
    // volumes that are deleted later.
    control<QCheckBox>("p_checkbox_surface_prev")->setChecked(true);
    v[1]->selected = false;
    dock()->clipping_widget_enabled_cb(true);
    ASSERT_EQ(boxes()->volume, v[2]);
    v[1]->selected = true;
    w().updateProjectTree(2);
    // Watches the images themselves, so the checks below prove that the pixel data was released
    // and not merely that the volumes left the list. From the deletion on, v[1] and v[2] are
    // dangling and must not be dereferenced.
    qvtest::DeleteFlag freed1(v[1]->image), freed2(v[2]->image);

    dock()->delete_selected_cb();
    EXPECT_EQ(questions, QStringList{"Are you sure you want to delete?"});
    EXPECT_EQ(titles, QStringList{"Volume"});
    EXPECT_EQ(icons, QList<QMessageBox::Icon>{QMessageBox::Warning});
    EXPECT_TRUE(freed1.fired);
    EXPECT_TRUE(freed2.fired);
    ASSERT_EQ(view()->volumeList, std::vector<zelVolume *>{v[0]});
    EXPECT_TRUE(v[0]->selected);
    // The survivor was neither selected nor current before. It must now be both, and the transfer
    // function editor has to move to its property, since the old one belonged to a deleted volume.
    EXPECT_EQ(slices()->currentVolume, v[0]);
    EXPECT_EQ(dock()->transferFunctionEditor->volumeProperty, v[0]->volumeProperty);
    EXPECT_EQ(v[0]->isoSurfacePreview.prop, nullptr);
    EXPECT_FALSE(control<QCheckBox>("p_checkbox_surface_prev")->isChecked());
    EXPECT_FALSE(control<QPushButton>("p_extract_btn")->isEnabled());
    EXPECT_FALSE(boxesEnabled());
    EXPECT_EQ(boxes()->volume, nullptr);
    EXPECT_EQ(lastInfo(), "All selected volumes have been deleted and the last volume has been activated!");
    EXPECT_EQ(volumeRows(), 1);
    EXPECT_GT(w().propertiesTable->topLevelItemCount(), 0);
    EXPECT_FALSE(view()->isRenderPaused());
    // Nothing left points at a freed volume.
    for (int i = 0; i < 5; ++i)
        QTest::qWait(20);
    view()->forceRender();
    slices()->renderAll();

    // Another, then View > Clear View > Volume.
    add(sphere());
    w().updateProjectTree(2);
    questions.clear();
    QAction *clear = dialogtest::menuEntry(w().viewMenu, {"Clear View", "Volume"});
    ASSERT_TRUE(clear);
    clear->trigger();
    EXPECT_EQ(questions, QStringList{"Are you sure you want to delete all Volumes?"});
    EXPECT_TRUE(view()->volumeList.empty());
    EXPECT_EQ(slices()->currentVolume, nullptr);
    const double *b = view()->boundingBox.currentBounds.GetMinPoint();
    // With no volume left, the view falls back to its own default box, which starts at -100, and
    // shows it again with its labels.
    EXPECT_DOUBLE_EQ(b[0], -100);
    EXPECT_TRUE(inRenderer(renderer(), view()->boundingBox.outlineActor));
    EXPECT_TRUE(inRenderer(renderer(), view()->boundingBox.labels.labelActors[0]));
    // The slice controls return to position 0 and a range up to 65535, so they keep no limits from
    // the deleted volume.
    for (int i = 0; i < 3; ++i) {
        zelQSliceViewContainerWidget *c = w().layoutManager->sliceContainer(i);
        EXPECT_EQ(c->sliceSlider->value(), 0);
        EXPECT_EQ(c->sliceSlider->maximum(), 65535);
        EXPECT_EQ(c->sliceSpinBox->value(), 0);
        EXPECT_EQ(c->sliceSpinBox->maximum(), 65535);
    }
    EXPECT_EQ(w().propertiesTable->topLevelItemCount(), 0);
    EXPECT_EQ(lastInfo(), "Volume and slice views have been cleaned up!");
    EXPECT_EQ(dock()->transferFunctionEditor->volumeProperty, nullptr);
}

// With a single volume the command turns into deleting everything: it asks the other question and,
// after Yes, removes the volume although it is not selected.
TEST_F(VolumeDockFeatures, DeleteSelectedWithOneVolumeAsksTheDeleteAllQuestion)
{
    zelVolume *v = add(sphere(), false);
    w().updateProjectTree(2);
    answer = QMessageBox::No;
    QAction *entry = dialogtest::menuEntry(w().volumeMenu, {"Delete Selected Volume(s)"});
    ASSERT_TRUE(entry);
    entry->trigger();
    EXPECT_EQ(questions, QStringList{"Are you sure you want to delete all Volumes?"});
    EXPECT_EQ(view()->volumeList, std::vector<zelVolume *>{v});
    EXPECT_TRUE(renderer()->HasViewProp(v->lodProp));

    answer = QMessageBox::Yes;
    entry->trigger();
    EXPECT_TRUE(view()->volumeList.empty());
}

TEST_F(VolumeDockFeatures, DeclinedDeleteSelectedChangesNothing)
{
    zelVolume *a = add(sphere());
    zelVolume *b = add(sphere());
    w().updateProjectTree(2);
    control<QCheckBox>("p_checkbox_surface_prev")->setChecked(true);
    answer = QMessageBox::No;
    // The question has to come before any clean-up. If the preview were taken down first,
    // answering No would still have changed the scene.
    dock()->delete_selected_cb();
    EXPECT_EQ(view()->volumeList, (std::vector<zelVolume *>{a, b}));
    EXPECT_TRUE(a->isoSurfacePreview.visible);
    EXPECT_TRUE(control<QCheckBox>("p_checkbox_surface_prev")->isChecked());
}

// ---- inversion ----

template <class T>
vtkSmartPointer<vtkImageData> typedImage(int type, std::vector<double> values)
{
    // Makes a one-row image with one voxel per value. T must be the C++ type of the given VTK
    // type, because the buffer is written through a T pointer; a wider T would run past its end.
    // The values have to fit into T.
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(int(values.size()), 1, 1);
    image->AllocateScalars(type, 1);
    auto *p = static_cast<T *>(image->GetScalarPointer());
    for (size_t i = 0; i < values.size(); ++i)
        p[i] = static_cast<T>(values[i]);
    return image;
}

template <class T>
std::vector<double> valuesOf(vtkImageData *image)
{
    auto *p = static_cast<T *>(image->GetScalarPointer());
    // T must match the image's scalar type here too. Doubles hold every 8-bit and 16-bit value
    // exactly, so the results can be compared with plain equality.
    return std::vector<double>(p, p + image->GetNumberOfPoints());
}

// Checks the rule maximum - v for each integer type on a few values. Applying it twice with the
// same maximum brings the values back as long as nothing was clamped: 1000 becomes 64535 and then
// 1000 again.
TEST(IntensityInversion, PerVoxelType)
{
    auto u16 = typedImage<unsigned short>(VTK_UNSIGNED_SHORT, {0, 1000, 65535});
    ASSERT_TRUE(invertIntensities(u16, 65535));
    EXPECT_EQ(valuesOf<unsigned short>(u16), (std::vector<double>{65535, 64535, 0}));
    ASSERT_TRUE(invertIntensities(u16, 65535));
    EXPECT_EQ(valuesOf<unsigned short>(u16), (std::vector<double>{0, 1000, 65535}));

    auto u8 = typedImage<unsigned char>(VTK_UNSIGNED_CHAR, {0, 55, 255});
    ASSERT_TRUE(invertIntensities(u8, 255));
    EXPECT_EQ(valuesOf<unsigned char>(u8), (std::vector<double>{255, 200, 0}));

    // Outside the type: clamped, never an undefined cast.
    auto s16 = typedImage<short>(VTK_SHORT, {-1000, 0, 1000});
    // 65535 + 1000, 65535 and 65535 - 1000 are all above 32767, so all three voxels end at the top
    // of the type.
    ASSERT_TRUE(invertIntensities(s16, 65535));
    EXPECT_EQ(valuesOf<short>(s16), (std::vector<double>{32767, 32767, 32767}));
    auto s8 = typedImage<signed char>(VTK_SIGNED_CHAR, {-100, 0, 100});
    // The fraction is cut off after the subtraction, towards zero: 27.9 + 100 = 127.9 gives 127,
    // 27.9 gives 27, and 27.9 - 100 = -72.1 gives -72, where rounding down would give -73.
    ASSERT_TRUE(invertIntensities(s8, 27.9));
    EXPECT_EQ(valuesOf<signed char>(s8), (std::vector<double>{127, 27, -72}));
    auto c8 = typedImage<char>(VTK_CHAR, {10});
    EXPECT_TRUE(invertIntensities(c8, 20));
    EXPECT_EQ(valuesOf<char>(c8), (std::vector<double>{10}));

    auto f = typedImage<float>(VTK_FLOAT, {1.5, 2.5});
    // Floating-point images are refused and left untouched, and a null image is reported with
    // false as well.
    EXPECT_FALSE(invertIntensities(f, 10));
    EXPECT_EQ(valuesOf<float>(f), (std::vector<double>{1.5, 2.5}));
    EXPECT_FALSE(invertIntensities(nullptr, 10));
}

// Every value of the 16-bit types, several times over (more voxels than one task
// takes), against trunc(maximum - v) clamped into the type, for whole and other maxima.
TEST(IntensityInversion, EveryValueMatchesTheFormula)
{
    // The first argument serves only to carry the voxel type, which decltype takes from it. An
    // ASSERT inside returns from the lambda alone, so the remaining maxima are still tried.
    auto check = [](auto zero, int type, double maximum) {
        using T = decltype(zero);
        // The limits and the loop counter are int, not T: a 16-bit counter would wrap round at the
        // highest value and the loop would never end. Three copies of the range make 3 x 65536 =
        // 196608 voxels.
        constexpr int lowest = std::numeric_limits<T>::lowest(), highest = std::numeric_limits<T>::max();
        std::vector<double> values;
        for (int copy = 0; copy < 3; ++copy)
            for (int v = lowest; v <= highest; ++v)
                values.push_back(v);
        auto image = typedImage<T>(type, values);
        ASSERT_TRUE(invertIntensities(image, maximum));
        const std::vector<double> got = valuesOf<T>(image);
        for (size_t i = 0; i < values.size(); ++i) {
            // The reference truncates first and clamps second. For maximum 40000.5 the value 40000
            // leaves 0.5 and gives 0, and 50000 leaves a negative number and is clamped to 0 in
            // the unsigned type.
            const double expected = std::clamp(std::trunc(maximum - values[i]), double(lowest), double(highest));
            ASSERT_EQ(got[i], expected) << "maximum " << maximum << ", voxel " << values[i];
        }
    };
    // The maxima include fractions, a negative one and 1e10, which no 32-bit integer can hold; an
    // implementation that converted the maximum to int first would fail there.
    for (double maximum : {65535.0, 4095.0, 40000.5, -0.5, 1e10})
        check((unsigned short)0, VTK_UNSIGNED_SHORT, maximum);
    for (double maximum : {65535.0, 0.0, -100.0, 27.9, -1e10})
        check((short)0, VTK_SHORT, maximum);
}

TEST_F(VolumeDockFeatures, InvertThroughTheMenu)
{
    zelVolume *a = add(qvtest::ushortImage(4, 4, 4, [](int i, int, int) { return i; }), false);
    QAction *entry = dialogtest::menuEntry(w().volumeMenu, {"Tools", "Invert Voxel Intensity"});
    ASSERT_TRUE(entry);
    const auto before = dialogtest::voxels(a);
    entry->trigger();
    EXPECT_EQ(lastInfo(), "Couldn't find any selected volume data!");
    EXPECT_EQ(dialogtest::voxels(a), before);

    // Selected, and no volume current in the slice views: inverted all the same.
    a->selected = true;
    // Adding and selecting a volume does not make it current, so the inversion must not rely on
    // the slice views having one.
    ASSERT_EQ(slices()->currentVolume, nullptr);
    // Copied before the inversion, as the fields themselves are compared with these values
    // afterwards.
    const double range[2] = {a->scalarMinimum, a->scalarMaximum};
    entry->trigger();
    EXPECT_EQ(lastInfo(), "Volume intensity has been inverted successfully!");
    const auto after = dialogtest::voxels(a);
    // The expected value is the volume's maximum minus the old voxel, so a voxel at the maximum
    // becomes 0.
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], static_cast<unsigned short>(a->scalarMaximum - before[i])) << i;
    EXPECT_EQ(a->scalarMinimum, range[0]) << "statistics are kept";
    EXPECT_EQ(a->scalarMaximum, range[1]);

    // With one current, its table goes to the slice viewers.
    w().activateVolume(a);
    entry->trigger();
    // The second run restores the original voxels, since maximum - (maximum - v) = v. This works
    // only because the stored maximum was kept by the first run.
    EXPECT_EQ(dialogtest::voxels(a), before);
    EXPECT_EQ(lastInfo(), "Volume intensity has been inverted successfully!");
}

} // namespace

// The Slice planes and Axes planes boxes show the current volume's planes whenever
// another volume becomes current: by Set Active and by deleting the current one.
TEST_F(VolumeDockFeatures, PlaneSwitchesFollowTheCurrentVolume)
{
    zelVolume *v[3] = {add(sphere(), false), add(sphere(), false), add(sphere(), false)};
    w().activateVolume(v[2]);
    // Selects exactly one volume, because the switches and commands used here act on the
    // selection. The array still holds the addresses of deleted volumes, so each is looked up in
    // the list before it is written to.
    auto selectOnly = [&](zelVolume *chosen) {
        for (zelVolume *each : v)
            if (std::find(view()->volumeList.begin(), view()->volumeList.end(), each) != view()->volumeList.end())
                each->selected = each == chosen;
    };
    // v1 with its axes planes, v2 with both kinds, v0 with none.
    selectOnly(v[1]);
    // Switched on while v[2] is the current volume, so the planes of v[1] are set independently of
    // what the slice views show.
    dock()->axes_planes_enabled_cb(true);
    selectOnly(v[2]);
    dock()->slice_planes_enabled_cb(true);
    dock()->axes_planes_enabled_cb(true);
    auto planesOf = [](zelVolume *volume) {
        bool widgets = false;
        for (const auto &widget : volume->planeWidgets.widgets)
            widgets = widgets || widget->GetEnabled();
        // The pair is the slice planes first and the axis planes second, the same order as the
        // pair of check boxes below, so the two can be compared directly.
        return std::make_pair(widgets, volume->slicePlanes.isAnyVisible());
    };
    ASSERT_EQ(planesOf(v[0]), std::make_pair(false, false));
    ASSERT_EQ(planesOf(v[1]), std::make_pair(false, true));
    ASSERT_EQ(planesOf(v[2]), std::make_pair(true, true));
    auto boxes = [&] {
        return std::make_pair(control<QCheckBox>("p_slice_planes_checkbox")->isChecked(),
                              control<QCheckBox>("p_axes_planes_checkbox")->isChecked());
    };
    ASSERT_EQ(boxes(), planesOf(v[2]));

    QAction *setActive = dialogtest::menuEntry(w().volumeMenu, {"Set Active"});
    ASSERT_TRUE(setActive);
    // The order takes the boxes from both on to none, then axes only, both and none again, so each
    // box is seen to switch on as well as off.
    for (int i : {0, 1, 2, 0}) {
        SCOPED_TRACE("Set Active " + std::to_string(i));
        selectOnly(v[i]);
        setActive->trigger();
        ASSERT_EQ(slices()->currentVolume, v[i]);
        EXPECT_EQ(boxes(), planesOf(v[i]));
    }

    // Delete Selected of the current volume, the others left: the last one becomes current.
    selectOnly(v[0]);
    setActive->trigger();
    w().updateProjectTree(2);
    dock()->delete_selected_cb();
    // v[1] and v[2] remain, and the last in the list takes over, so both boxes must come on.
    // Deleting v[2] next leaves v[1], where only the axes box may stay checked.
    ASSERT_EQ(slices()->currentVolume, v[2]);
    EXPECT_EQ(boxes(), planesOf(v[2]));
    selectOnly(v[2]);
    w().updateProjectTree(2);
    dock()->delete_selected_cb();
    ASSERT_EQ(slices()->currentVolume, v[1]);
    EXPECT_EQ(boxes(), planesOf(v[1]));
}
