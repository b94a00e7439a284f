// The "Surface" dock in the real main window: its form, the display slots on the
// selected meshes, "Show in Volume View", selection and visibility, deleting all
// or the checked meshes, and decimation. Meshes are real STL files loaded the way
// the import command loads them.
#include "testsupport.h"
#include "infolog.h"

#include "data/zelmeshfiles.h"
#include "data/zelsurface.h"
#include "gui/surface/zelqsurfacepropertiesdialog.h"
#include "gui/zel3dmodelpropertiestreewidget.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqcolorbutton.h"
#include "gui/zelqdockwidgetmanager.h"
#include "gui/zelqlayoutmanager.h"
#include "gui/zelqprojectdocwidget.h"
#include "gui/zelqprojecttreeitems.h"
#include "gui/zelqtabwidget.h"
#include "gui/zelqtextbrowerwidget.h"
#include "views/zelpolywindow.h"
#include "views/zelvolumewindow.h"
#include "volumedialogtestutil.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCubeSource.h>
#include <vtkLODActor.h>
#include <vtkLegendScaleActor.h>
#include <vtkPlaneSource.h>
#include <vtkPolyData.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSTLWriter.h>
#include <vtkSphereSource.h>
#include <vtkTriangleFilter.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>

using namespace TVX;

namespace {

using dialogtest::infoLines;

// The order in which the two 3D views finish rendering: "S" surface, "V" volume.
struct RenderLog
{
    // One letter is appended per finished render, so "SV" means that the surface view rendered
    // once and the volume view once after it. settle() empties the text and rendered() reads it.
    std::string order;
    // Each window with the tag that AddObserver gave for it, so that the destructor can take off
    // these observers and leave those the program set itself.
    std::vector<std::pair<vtkRenderWindow *, unsigned long>> tags;
    vtkSmartPointer<vtkCallbackCommand> cb = vtkSmartPointer<vtkCallbackCommand>::New();
    vtkRenderWindow *surface, *volume;

    // The callback gets this object's address as its client data, so a log must stay where it was
    // built while the observers are attached. A copy would leave them writing to the original and
    // would remove them twice.
    RenderLog(vtkRenderWindow *s, vtkRenderWindow *v) : surface(s), volume(v)
    {
        cb->SetClientData(this);
        cb->SetCallback([](vtkObject *caller, unsigned long, void *self, void *) {
            auto *log = static_cast<RenderLog *>(self);
            // Only two windows are observed, so a caller that is not the surface window has to be
            // the volume window.
            log->order += caller == log->surface ? "S" : "V";
        });
        for (vtkRenderWindow *w : {s, v})
            tags.emplace_back(w, w->AddObserver(vtkCommand::EndEvent, cb));
    }
    // Runs through raw window pointers, so a log must end before the main window does. In the
    // tests it is a local of the test body, which ends before TearDown() destroys the window.
    ~RenderLog()
    {
        for (auto &t : tags)
            t.first->RemoveObserver(t.second);
    }
    // Lets renders still pending from earlier steps finish, then forgets them. Call it right
    // before the step to be measured, or their letters are counted as that step's.
    void settle()
    {
        QTest::qWait(150);
        order.clear();
    }
    // Waits before reading, so that a render delivered later through the event loop is counted
    // too. The text is not cleared here: without another settle() the next reading still holds
    // these letters.
    std::string rendered()
    {
        QTest::qWait(150);
        return order;
    }
};

// The props of a renderer as plain pointers, for comparing two snapshots with == whatever order
// the props were added in. The set keeps no references, so a pointer in it may outlive its prop
// and is then good for comparison only.
std::set<vtkProp *> propsOf(vtkRenderer *renderer)
{
    std::set<vtkProp *> out;
    vtkPropCollection *props = renderer->GetViewProps();
    // The collection keeps its own cursor. Without the rewind the walk would go on from where an
    // earlier one stopped.
    props->InitTraversal();
    while (vtkProp *p = props->GetNextProp())
        out.insert(p);
    return out;
}

// Bounds in VTK's order, xmin, xmax, ymin, ymax, zmin, zmax. A vector compares by value, and a
// failed expectation prints its six numbers.
std::vector<double> boxOf(const zelBoundingBoxOutline &outline)
{
    double b[6];
    outline.currentBounds.GetBounds(b);
    return std::vector<double>(b, b + 6);
}

// Everything the display slots may change on a mesh, as one comparable text.
std::string drawState(zelSurface *m, vtkRenderer *ren)
{
    // The result is meant for comparison with another call's text, not for parsing: several flags
    // follow each other without a separator. `ren` has to be the surface view's renderer, as the
    // edges and both outlines are looked up in it.
    vtkProperty *p = m->property;
    const double *c = p->GetDiffuseColor();
    std::ostringstream out;
    out << m->actor->GetVisibility() << p->GetRepresentation() << p->GetInterpolation() << ' ' << p->GetLineWidth()
        << ' ' << p->GetPointSize() << ' ' << p->GetOpacity() << ' ' << p->GetAmbient() << ' ' << p->GetDiffuse()
        << ' ' << p->GetSpecular() << ' ' << p->GetSpecularPower() << ' ' << c[0] << ' ' << c[1] << ' ' << c[2]
        << ' ' << p->GetFrontfaceCulling() << p->GetBackfaceCulling() << ren->HasViewProp(m->edgesActor)
        << ren->HasViewProp(m->outline.outlineActor) << m->outline.outlineActor->GetVisibility()
        << ren->HasViewProp(m->cornerOutline.actor) << m->cornerOutline.actor->GetVisibility();
    return out.str();
}

// The bounds the surface view's bounding box is expected to have once the last mesh is gone: 200
// long on each axis and centred on the origin.
const std::vector<double> kEmptyBox = {-100, 100, -100, 100, -100, 100};

// Each test gets a main window of its own, shown on screen, with question boxes answered by
// `answer` instead of a user. Meshes belong to the program, so the raw pointers kept here are
// stale once a deletion slot has removed the mesh.
class SurfaceDock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = std::make_unique<zelMainWindow>();
        w->layoutManager->applyLayout(zelQLayoutManager::FiveUp);
        w->resize(1280, 1000);
        w->show();
        // Render counts need a window that is really on screen. If it is not exposed, the
        // assertion skips the test body, but TearDown() still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // Replaces the modal question, which would otherwise wait for a click. The text and the
        // title are recorded at the same index, and the answer is read when the question comes up,
        // so a test can change it between two calls.
        w->execQuestionBox = [this](QMessageBox &box) {
            questions << box.text();
            titles << box.windowTitle();
            return int(answer);
        };
        // The running test's name goes into the directory request; the STL and OBJ files the test
        // writes are put into that directory.
        dir = qvtest::makeTempDir(
            QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override
    {
        // Tests that check the window's destruction reset it themselves and leave nothing to do
        // here.
        if (!w)
            return;
        // Meshes go while the views that show them still exist. The front is read anew each round
        // because deleteMesh() takes the mesh off the list; an iterator kept across the call could
        // be invalid.
        while (!surfaceView()->surfaceList.empty())
            w->deleteMesh(surfaceView()->surfaceList.front());
        w.reset();
    }

    zelQSurfacePropertiesDialog *dock() const { return w->surfacePanel; }
    // Looks a control up by object name and class, so the right name on another class counts as
    // missing. A miss records a non-fatal failure and gives null, and a caller that must not go on
    // needs its own ASSERT.
    template <class T> T *control(const char *name) const
    {
        T *found = dock()->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    zelPolyWindow *surfaceView() const { return w->layoutManager->polyWindow; }
    zelVolumeWindow *volumeView() const { return w->layoutManager->volumeWindow; }
    static QString lastInfo() { return dialogtest::lastInfo(); }

    // Sends a VTK source through a file and the program's own loading, so the tests work on a mesh
    // as a user would have it. It takes the next mesh id, and the view's list holds the result. A
    // failed load is reported and gives null.
    zelSurface *loadStl(const char *name, vtkAlgorithm *source)
    {
        // STL stores triangles only, so polygons are split first: the cube's 6 squares become 12
        // triangles.
        auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
        triangles->SetInputConnection(source->GetOutputPort());
        auto writer = vtkSmartPointer<vtkSTLWriter>::New();
        const QString path = dir + "/" + name;
        writer->SetFileName(path.toUtf8().constData());
        writer->SetInputConnection(triangles->GetOutputPort());
        writer->SetFileTypeToBinary();
        writer->Write();
        zelSurface *mesh = surfaceView()->loadMesh(w->nextMeshId++, name, path.toStdString());
        EXPECT_NE(mesh, nullptr) << name;
        return mesh;
    }
    // A 10 mm cube at the origin (selected) and a 64 x 64 sphere beside it (not selected).
    void loadFixtures()
    {
        auto cube = vtkSmartPointer<vtkCubeSource>::New();
        cube->SetBounds(0, 10, 0, 10, 0, 10);
        auto sphere = vtkSmartPointer<vtkSphereSource>::New();
        // The sphere spans x from 22 to 38 and the cube 0 to 10, so they do not overlap and the
        // overall bounds change when either is deleted.
        sphere->SetCenter(30, 0, 0);
        sphere->SetRadius(8);
        sphere->SetThetaResolution(64);
        sphere->SetPhiResolution(64);
        first = loadStl("cube.stl", cube);
        second = loadStl("sphere.stl", sphere);
        // The flags are set directly on the meshes, so the tree has to be updated afterwards.
        // Tests that read the row boxes rely on both steps in this order.
        first->selected = true;
        second->selected = false;
        w->updateProjectTree(8);
    }
    // Empties the surface list through the dock and drops the question this raised, so a later
    // check of `questions` sees only what came after. It leaves `answer` at Yes, and `first` and
    // `second` point to deleted meshes from here on.
    void deleteAllQuietly()
    {
        answer = QMessageBox::Yes;
        dock()->delete_all_cb();
        questions.clear();
        titles.clear();
    }
    // Finds the row by mesh id, not by name. Children of another item class are passed over, and a
    // missing category or row gives null.
    QTreeWidgetItem *meshRow(const zelSurface *mesh) const
    {
        QTreeWidgetItem *category = w->projectPanel->projectTree()->controller()->current->surface;
        // The category is tested in the loop condition, so a project without a surface category
        // gives no rounds instead of a null access.
        for (int i = 0; category && i < category->childCount(); ++i)
            if (auto *row = dynamic_cast<zelQSurfaceItem *>(category->child(i)))
                if (row->objectId() == mesh->id)
                    return row;
        return nullptr;
    }
    // A mesh without a row reads as PartiallyChecked, so an expectation of Checked or Unchecked
    // fails with a message instead of crashing.
    Qt::CheckState rowBox(const zelSurface *mesh) const
    {
        QTreeWidgetItem *row = meshRow(mesh);
        return row ? row->checkState(zelQProjectTreeItemBase::SelectionColumn) : Qt::PartiallyChecked;
    }

    std::unique_ptr<zelMainWindow> w;
    QString dir;
    // One entry in each list per question box, in the order asked. Tests clear them before a step
    // whose questions they count.
    QStringList questions, titles;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    // Set by loadFixtures(): the cube, selected, and the sphere, not selected. Null until then.
    zelSurface *first = nullptr, *second = nullptr;
};

// ---- form ----

TEST_F(SurfaceDock, FormHasItsTabsControlsAndSlots)
{
    EXPECT_EQ(dock()->windowTitle(), "Surface");
    EXPECT_EQ(dock()->objectName(), "QSurfacePropertiesDialog");
    QTabWidget *tabs = dock()->tabWidget();
    ASSERT_EQ(tabs, control<QTabWidget>("tabWidget"));
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Surface");
    EXPECT_EQ(tabs->tabText(1), "Render");
    EXPECT_EQ(tabs->tabText(2), "Decimate");
    EXPECT_EQ(tabs->currentIndex(), 0);

    // One row for each slider and the spin box tied to it. Both must have the same range and
    // starting value; `arrows` tells whether the spin box shows step buttons.
    const struct
    {
        const char *slider, *spin;
        int minimum, maximum, value;
        const char *sliderTip, *spinTip;
        bool arrows;
    } pairs[] = {
        {"p_slider_rate", "spinBox", 1, 100, 20, "Adjust the update rate (interactive speed) of the renderer.",
         "Specify the update rate (interactive speed) of the renderer.", true},
        {"p_pointSize_slider", "p_pointSize_spiner", 1, 16, 1, "Adjust the point size.", "Specify the point size.",
         false},
        {"p_lineWidth_slider", "p_lineWidth_spiner", 1, 16, 1, "Adjust the line width.", "Specify the line width",
         false},
        {"p_opacity_slider", "p_opacity_spiner", 0, 100, 100, "Adjust the opacity of the mesh.",
         "Specify the opacity of the mesh.", false},
        {"p_slider_ambient", "p_spinbox_ambient", 0, 100, 10, "Adjust the shading ambient intensity.",
         "Specify the shading ambient intensity.", false},
        {"p_slider_diffuse", "p_spinbox_diffuse", 0, 100, 90, "Adjust the shading diffuse intensity.",
         "Specify the shading diffuse intensity.", false},
        {"p_slider_specular", "p_spinbox_specular", 0, 100, 50, "Adjust the shading shining intensity.",
         "Specify the shading shining intensity.", false},
        {"p_slider_power", "p_spinbox_power", 0, 100, 70, "Adjust the shading shininess.",
         "Specify the shading shininess.", false},
    };
    for (const auto &p : pairs) {
        auto *slider = control<QSlider>(p.slider);
        auto *spin = control<QSpinBox>(p.spin);
        // Both were looked up by name and may be null, so the test stops here before using them.
        ASSERT_TRUE(slider && spin);
        EXPECT_EQ(slider->orientation(), Qt::Horizontal) << p.slider;
        EXPECT_EQ(slider->minimum(), p.minimum) << p.slider;
        EXPECT_EQ(slider->maximum(), p.maximum) << p.slider;
        EXPECT_EQ(slider->value(), p.value) << p.slider;
        EXPECT_EQ(spin->minimum(), p.minimum) << p.spin;
        EXPECT_EQ(spin->maximum(), p.maximum) << p.spin;
        EXPECT_EQ(spin->value(), p.value) << p.spin;
        EXPECT_EQ(slider->toolTip(), p.sliderTip) << p.slider;
        EXPECT_EQ(spin->toolTip(), p.spinTip) << p.spin;
        // Compared as yes or no, so any button style that shows buttons passes.
        EXPECT_EQ(spin->buttonSymbols() != QAbstractSpinBox::NoButtons, p.arrows) << p.spin;
        // Both ways (no mesh: the slots only report).
        slider->setValue(p.minimum + 1);
        // Both steps really change the value, so both directions are exercised. For the point size
        // the slider goes from 1 to 2 and the spin box follows, then the spin box goes to 16 and
        // the slider follows.
        EXPECT_EQ(spin->value(), p.minimum + 1) << p.spin;
        spin->setValue(p.maximum);
        EXPECT_EQ(slider->value(), p.maximum) << p.slider;
    }

    const struct
    {
        const char *name, *text, *tip;
        bool checked;
    } boxes[] = {
        {"p_visibility_checkbox", "", "Controls visibility of the mesh.", true},
        {"p_frontFace_checkbox", "FrontFace", "Enable front face culling.", false},
        {"p_backFace_checkbox", "BackFace", "Enable back face culling.", false},
        {"p_show_quennet_checkbox", "", "Check to view the selected mesh in the Volume view.", false},
        {"p_bbox_checkbox", "", "Controls the visibility of the bounding box.", false},
        {"p_cbbox_checkbox", "", "Controls the visibility of the corner bounding box.", false},
        {"p_flatlines_checkbox", "", "Controls the visibility of the flat lines.", false},
    };
    for (const auto &b : boxes) {
        auto *box = control<QCheckBox>(b.name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), b.text) << b.name;
        EXPECT_EQ(box->toolTip(), b.tip) << b.name;
        EXPECT_EQ(box->isChecked(), b.checked) << b.name;
    }
    auto *draw = control<QComboBox>("p_polygone_mode_combo");
    auto *interpolation = control<QComboBox>("p_interpolation_combo");
    ASSERT_TRUE(draw && interpolation);
    EXPECT_EQ(draw->count(), 3);
    // Joining the texts checks the wording and the order of all three entries at once. The display
    // slot receives these words as its argument, so a reworded entry would also change what the
    // slot is given.
    EXPECT_EQ(draw->itemText(0) + draw->itemText(1) + draw->itemText(2), "SurfaceWireframePoints");
    EXPECT_EQ(draw->currentText(), "Surface");
    EXPECT_EQ(draw->toolTip(), "Select the rendering primitive type.");
    EXPECT_EQ(interpolation->count(), 2);
    EXPECT_EQ(interpolation->itemText(0) + interpolation->itemText(1), "PhongFlat");
    EXPECT_EQ(interpolation->toolTip(), "Select rendering interpolation type.");

    auto *color = control<zelQColorButton>("p_color_btn");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->text(), "...");
    EXPECT_EQ(color->color(), QColor(232, 202, 142, 255));
    EXPECT_EQ(color->toolTip(), "Select the mesh color.");

    auto *angle = control<QDoubleSpinBox>("p_feature_angle_spiner");
    auto *percent = control<QDoubleSpinBox>("p_percent_spiner");
    auto *apply = control<QPushButton>("p_decimate_apply_btn");
    ASSERT_TRUE(angle && percent && apply);
    EXPECT_EQ(angle->minimum(), -90);
    EXPECT_EQ(angle->maximum(), 90);
    EXPECT_EQ(angle->decimals(), 2);
    EXPECT_EQ(angle->singleStep(), 1);
    EXPECT_EQ(angle->value(), 45);
    EXPECT_EQ(angle->toolTip(), "Specify the maximum feature angle.");
    EXPECT_NE(angle->buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_EQ(percent->minimum(), 0);
    EXPECT_EQ(percent->decimals(), 0);
    EXPECT_EQ(percent->suffix(), "%");
    EXPECT_EQ(percent->prefix(), "");
    EXPECT_EQ(percent->value(), 75);
    EXPECT_EQ(percent->toolTip(), "Specify the polygon removal percentage.");
    EXPECT_NE(percent->buttonSymbols(), QAbstractSpinBox::NoButtons);
    // The box has no direct check of its maximum. setValue() cuts a value to the range, so reading
    // 100 back shows that the maximum is at least 100.
    percent->setValue(100);
    EXPECT_EQ(percent->value(), 100);
    EXPECT_EQ(apply->text(), "Apply");
    EXPECT_EQ(apply->toolTip(), "Click to decimate the selected mesh.");

    // The dialog's own slots in the order its meta-object lists them. Adding, removing, renaming
    // or moving a slot needs the same change here.
    const QStringList names = {"update_rate_cb", "show_in_volume_view_cb", "surface_visibility_cb",
                               "flatlines_visibility_cb", "surface_representation_cb", "bbox_visibility_cb",
                               "cbbox_visibility_cb", "surface_interpolation_cb", "surface_linewidth_cb",
                               "surface_pointsize_cb", "surface_frontFaceCulling_cb", "surface_backFaceCulling_cb",
                               "surface_color_cb", "surface_opacity_cb", "surface_ambient_cb", "surface_diffuse_cb",
                               "surface_specular_cb", "surface_power_cb", "decimate_cb", "select_all_cb",
                               "invert_selection_cb", "showAll", "hideUnselected", "toggleVisibility",
                               "delete_all_cb", "delete_selected_cb"};
    const QMetaObject *meta = dock()->metaObject();
    // Subtracting the offset leaves out methods inherited from the base classes. The assertion
    // comes first because the loop below indexes the methods by position in `names`. A slot with a
    // default argument would be listed twice and upset the count.
    ASSERT_EQ(meta->methodCount() - meta->methodOffset(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        const QMetaMethod m = meta->method(meta->methodOffset() + i);
        EXPECT_EQ(QString(m.name()), names[i]) << i;
        EXPECT_EQ(m.methodType(), QMetaMethod::Slot) << i;
    }
}

TEST_F(SurfaceDock, ConstructionRunsNoSlotAndWithoutAWindowNothingActs)
{
    loadFixtures();
    // Half opacity differs from the slider's starting 100, so an opacity slot run while a second
    // dialog is built would overwrite it and be noticed.
    first->property->SetOpacity(0.5);
    const int before = infoLines().size();
    {
        // A block of its own ends the second dialog before the checks, so they cover its
        // destruction as well as its construction.
        zelQSurfacePropertiesDialog another(w.get());
        // The window passed in is not made the Qt parent, so Qt's parent and child ownership does
        // not delete this dialog.
        EXPECT_EQ(another.parent(), nullptr);
        EXPECT_EQ(another.windowTitle(), "Surface");
    }
    EXPECT_EQ(infoLines().size(), before);
    EXPECT_DOUBLE_EQ(first->property->GetOpacity(), 0.5);

    // No main window: every slot returns at once, and a close event is left as it came.
    zelQSurfacePropertiesDialog alone(nullptr);
    const QMetaObject *meta = alone.metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        // invoke() fails when the argument does not fit the parameter, so each slot gets one of
        // its own type: none, bool, int, and otherwise a QString. A slot with another parameter
        // type would need a branch here.
        const QMetaMethod m = meta->method(i);
        if (m.parameterCount() == 0)
            m.invoke(&alone, Qt::DirectConnection);
        else if (m.parameterType(0) == QMetaType::Bool)
            m.invoke(&alone, Qt::DirectConnection, Q_ARG(bool, true));
        else if (m.parameterType(0) == QMetaType::Int)
            m.invoke(&alone, Qt::DirectConnection, Q_ARG(int, 1));
        else
            m.invoke(&alone, Qt::DirectConnection, Q_ARG(QString, "Points"));
    }
    EXPECT_EQ(infoLines().size(), before);
    EXPECT_DOUBLE_EQ(first->property->GetOpacity(), 0.5);
    // The text slots were called with "Points", so a representation that is still VTK_SURFACE
    // shows that the call did not reach the mesh.
    EXPECT_EQ(first->property->GetRepresentation(), VTK_SURFACE);
    QCloseEvent ignored;
    // A new event starts as accepted. Ignoring it first makes it visible whether the handler
    // touched it, and sendEvent() delivers it before returning.
    ignored.ignore();
    QCoreApplication::sendEvent(&alone, &ignored);
    EXPECT_FALSE(ignored.isAccepted());

    // With the window: the project panel returns to the tab it showed before, and
    // the event is accepted.
    zelQProjectDocWidget *project = w->projectPanel;
    project->tabWidget()->setCurrentIndex(0);
    project->setTaskWidget(new QWidget); // remembers tab 0, shows "Tasks"
    // Without this check, tab 0 at the end could also mean that the panel had never left it.
    ASSERT_EQ(project->tabWidget()->currentIndex(), 1);
    QCloseEvent close;
    // Starts from the opposite state again, so the accepted event below has to come from the dock.
    close.ignore();
    QCoreApplication::sendEvent(dock(), &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_EQ(project->tabWidget()->currentIndex(), 0);
    project->removeTaskWidget();

}

// ---- display slots ----

TEST_F(SurfaceDock, DisplaySlotsChangeTheSelectedMeshOnly)
{
    loadFixtures();
    RenderLog log(surfaceView()->renderWindow(), volumeView()->renderWindow());
    vtkRenderer *ren = surfaceView()->renderer();
    // Sets the opposite state silently first, so the real setChecked() is a change every time and
    // the slot runs once, whatever state the box was in.
    auto check = [this](const char *name, bool on) {
        auto *box = control<QCheckBox>(name);
        {
            const QSignalBlocker b(box);
            box->setChecked(!on);
        }
        box->setChecked(on);
    };
    auto slide = [this](const char *name, int v) { control<QSlider>(name)->setValue(v); };
    auto spin = [this](const char *name, int v) { control<QSpinBox>(name)->setValue(v); };
    auto combo = [this](const char *name, const char *text) { control<QComboBox>(name)->setCurrentText(text); };

    // The rows run in order on one mesh and build on each other: the "off" rows need what the "on"
    // rows switched on, and the checks after the loop rely on the representation that "points"
    // left. Insert or move rows with that in mind.
    const struct Row
    {
        const char *what;
        // The actions capture locals of this test by reference and are called only inside it.
        std::function<void()> drive;
        std::function<bool(zelSurface *)> changed; // true once the row acted on the mesh
        QString message;                           // empty: the slot shows none
    } rows[] = {
        {"visibility off", [&] { check("p_visibility_checkbox", false); },
         [](zelSurface *m) { return m->actor->GetVisibility() == 0; },
         "Visibility of the selected surface(s) is turned off!"},
        {"visibility on", [&] { check("p_visibility_checkbox", true); },
         [](zelSurface *m) { return m->actor->GetVisibility() == 1; },
         "Visibility of the selected surface(s) is turned on!"},
        {"flat lines on", [&] { check("p_flatlines_checkbox", true); },
         [ren](zelSurface *m) { return ren->HasViewProp(m->edgesActor) != 0; },
         "Flat lines on the selected surface(s) is turned on!"},
        {"bounding box on", [&] { check("p_bbox_checkbox", true); },
         [ren](zelSurface *m) { return ren->HasViewProp(m->outline.outlineActor) && m->outline.outlineActor->GetVisibility(); },
         "Bounding box of the selected surface(s) is turned on!"},
        {"corner box on", [&] { check("p_cbbox_checkbox", true); },
         [ren](zelSurface *m) { return ren->HasViewProp(m->cornerOutline.actor) && m->cornerOutline.actor->GetVisibility(); },
         "Corner bounding box of the selected surface(s) is turned on!"},
        {"wireframe", [&] { combo("p_polygone_mode_combo", "Wireframe"); },
         [](zelSurface *m) { return m->property->GetRepresentation() == VTK_WIREFRAME; },
         "Surface representation mode has been updated to Wireframe!"},
        {"points", [&] { combo("p_polygone_mode_combo", "Points"); },
         [](zelSurface *m) { return m->property->GetRepresentation() == VTK_POINTS; },
         "Surface representation mode has been updated to Points!"},
        {"flat", [&] { combo("p_interpolation_combo", "Flat"); },
         [](zelSurface *m) { return m->property->GetInterpolation() == VTK_FLAT; },
         "Surface interpolation has been updated to Flat!"},
        {"line width by spin box", [&] { spin("p_lineWidth_spiner", 7); },
         [](zelSurface *m) { return m->property->GetLineWidth() == 7.0f; }, ""},
        {"point size", [&] { slide("p_pointSize_slider", 16); },
         [](zelSurface *m) { return m->property->GetPointSize() == 16.0f; }, ""},
        {"opacity 0", [&] { slide("p_opacity_slider", 0); },
         [](zelSurface *m) { return m->property->GetOpacity() == 0.0; }, ""},
        {"ambient", [&] { slide("p_slider_ambient", 35); },
         [](zelSurface *m) { return m->property->GetAmbient() == 0.35; }, ""},
        {"diffuse", [&] { spin("p_spinbox_diffuse", 20); },
         [](zelSurface *m) { return m->property->GetDiffuse() == 0.2; }, ""},
        {"specular", [&] { slide("p_slider_specular", 100); },
         [](zelSurface *m) { return m->property->GetSpecular() == 1.0; }, ""},
        {"power", [&] { slide("p_slider_power", 100); },
         [](zelSurface *m) { return m->property->GetSpecularPower() == 100.0; }, ""},
        {"colour", [&] {
             auto *button = control<zelQColorButton>("p_color_btn");
             button->setColor(QColor(255, 0, 51));
             // The signal is emitted by hand, as after a user's choice of colour, and the slot
             // then takes the colour from the button.
             emit button->changed();
         },
         [](zelSurface *m) {
             const double *c = m->property->GetDiffuseColor();
             // The division is done in float and then widened, so 51 gives about 0.200000003. The
             // comparison is exact, and a plain 0.2 would not match.
             return c[0] == 1.0 && c[1] == 0.0 && c[2] == double(51 / 255.0f);
         }, ""},
        {"flat lines off", [&] { check("p_flatlines_checkbox", false); },
         [ren](zelSurface *m) { return !ren->HasViewProp(m->edgesActor); },
         "Flat lines on the selected surface(s) is turned off!"},
        {"bounding box off", [&] { check("p_bbox_checkbox", false); },
         [ren](zelSurface *m) { return !ren->HasViewProp(m->outline.outlineActor) && !m->outline.outlineActor->GetVisibility(); },
         "Bounding box of the selected surface(s) is turned off!"},
    };
    for (const Row &row : rows) {
        // Has to come before the action, or renders left from the previous row would be added to
        // this row's "SV".
        log.settle();
        const int before = infoLines().size();
        // The unselected sphere is recorded before the action and compared after it, which catches
        // a slot that acts on every mesh.
        const std::string untouched = drawState(second, ren);
        row.drive();
        EXPECT_TRUE(row.changed(first)) << row.what;
        EXPECT_EQ(drawState(second, ren), untouched) << row.what;
        // Just the lines this row added. Comparing the whole list also fails on a second message,
        // or on any message from a slot that should stay quiet.
        const QStringList shown = infoLines().mid(before);
        EXPECT_EQ(shown, row.message.isEmpty() ? QStringList() : QStringList{row.message}) << row.what;
        // Each of these slots renders both views once, the surface view first. A missing, doubled
        // or swapped render changes the text.
        EXPECT_EQ(log.rendered(), "SV") << row.what;
    }

    // Flat lines added once however often the box is ticked.
    check("p_flatlines_checkbox", true);
    check("p_flatlines_checkbox", true);
    int edges = 0;
    for (vtkProp *p : propsOf(ren))
        edges += p == first->edgesActor.Get();
    EXPECT_EQ(edges, 1);

    // An unknown name changes nothing but is still reported.
    dock()->surface_representation_cb("Hologram");
    // Still the value the "points" row set, since the unknown name matched no mode.
    EXPECT_EQ(first->property->GetRepresentation(), VTK_POINTS);
    EXPECT_EQ(lastInfo(), "Surface representation mode has been updated to Hologram!");

    // The update rate acts on the surface view alone.
    for (const auto &r : {std::pair<int, double>{1, 0.1}, {100, 100.0}}) {
        // The two rounds take the ends of the slider: 1 must give a rate of 0.1 and 100 a rate of
        // 100, so the slider's value is not simply passed on.
        log.settle();
        slide("p_slider_rate", r.first);
        EXPECT_NEAR(surfaceView()->interactor()->GetDesiredUpdateRate(), r.second, 1e-9) << r.first;
        EXPECT_EQ(log.rendered(), "S") << r.first;
    }

    // With meshes but none selected, the messages still come and nothing changes.
    check("p_flatlines_checkbox", false);
    // The lines are switched off while the mesh is still selected. Deselecting it first would
    // leave the edges in the renderer and the check below would fail.
    first->selected = false;
    check("p_flatlines_checkbox", true);
    EXPECT_FALSE(ren->HasViewProp(first->edgesActor));
    EXPECT_EQ(lastInfo(), "Flat lines on the selected surface(s) is turned on!");
}

TEST_F(SurfaceDock, CullingFollowsTheCaptions)
{
    loadFixtures();
    const struct
    {
        const char *box;
        int front, back;
    } rows[] = {{"p_frontFace_checkbox", 1, 0}, {"p_backFace_checkbox", 0, 1}};
    for (const auto &r : rows) {
        // Both flags are cleared first, so each row's result comes from its own box alone.
        first->property->SetFrontfaceCulling(0);
        first->property->SetBackfaceCulling(0);
        auto *box = control<QCheckBox>(r.box);
        box->setChecked(true);
        EXPECT_EQ(first->property->GetFrontfaceCulling(), r.front) << r.box;
        EXPECT_EQ(first->property->GetBackfaceCulling(), r.back) << r.box;
        // The flags are 0 or 1, so a sum of 0 means that neither is set.
        EXPECT_EQ(second->property->GetFrontfaceCulling() + second->property->GetBackfaceCulling(), 0) << r.box;
        box->setChecked(false);
        EXPECT_EQ(first->property->GetFrontfaceCulling() + first->property->GetBackfaceCulling(), 0) << r.box;
    }
}

TEST_F(SurfaceDock, EmptyListReportsAndClearsOnlyTheDisplayBoxes)
{
    // The list is filled and emptied again, so this is the state after a deletion rather than that
    // of a window that never had a mesh. The two fixture pointers must not be used below.
    loadFixtures();
    deleteAllQuietly();
    ASSERT_TRUE(surfaceView()->surfaceList.empty());
    const QString none = "Couldn't find any mesh surface!";

    // `cleared` tells whether the slot unticks its box again when there is no mesh. The two
    // culling boxes report as well but keep their tick.
    const struct
    {
        const char *box;
        bool cleared;
    } boxes[] = {{"p_visibility_checkbox", true}, {"p_flatlines_checkbox", true}, {"p_bbox_checkbox", true},
                 {"p_cbbox_checkbox", true},      {"p_show_quennet_checkbox", true},
                 {"p_frontFace_checkbox", false}, {"p_backFace_checkbox", false}};
    for (const auto &b : boxes) {
        auto *box = control<QCheckBox>(b.box);
        {
            // Unticks without running the slot, so the tick that follows is a change and the only
            // one that can report.
            const QSignalBlocker quiet(box);
            box->setChecked(false);
        }
        const int before = infoLines().size();
        box->setChecked(true);
        EXPECT_EQ(box->isChecked(), !b.cleared) << b.box;
        EXPECT_EQ(infoLines().mid(before), QStringList{none}) << b.box; // reported once: no second run
    }

    // `reported` is false for the slots that return without a message when the list is empty; the
    // rest must show the same line once.
    const struct
    {
        const char *what;
        std::function<void()> drive;
        bool reported;
    } rows[] = {
        {"draw", [this] { control<QComboBox>("p_polygone_mode_combo")->setCurrentText("Points"); }, true},
        {"interpolation", [this] { control<QComboBox>("p_interpolation_combo")->setCurrentText("Flat"); }, true},
        {"line width", [this] { control<QSlider>("p_lineWidth_slider")->setValue(3); }, true},
        {"point size", [this] { control<QSlider>("p_pointSize_slider")->setValue(3); }, true},
        {"update rate", [this] { control<QSlider>("p_slider_rate")->setValue(3); }, true},
        {"opacity", [this] { control<QSlider>("p_opacity_slider")->setValue(3); }, false},
        {"ambient", [this] { control<QSlider>("p_slider_ambient")->setValue(3); }, false},
        {"diffuse", [this] { control<QSlider>("p_slider_diffuse")->setValue(3); }, false},
        {"specular", [this] { control<QSlider>("p_slider_specular")->setValue(3); }, false},
        {"power", [this] { control<QSlider>("p_slider_power")->setValue(3); }, false},
        {"colour", [this] { emit control<zelQColorButton>("p_color_btn")->changed(); }, false},
        {"decimate", [this] { control<QPushButton>("p_decimate_apply_btn")->click(); }, true},
        {"select all", [this] { dock()->select_all_cb(); }, true},
        {"invert", [this] { dock()->invert_selection_cb(); }, true},
        {"show all", [this] { dock()->showAll(1); }, true},
        {"hide unselected", [this] { dock()->hideUnselected(); }, true},
        {"toggle", [this] { dock()->toggleVisibility(); }, true},
        {"delete all", [this] { dock()->delete_all_cb(); }, true},
        {"delete selected", [this] { dock()->delete_selected_cb(); }, true},
    };
    for (const auto &r : rows) {
        const int before = infoLines().size();
        r.drive();
        EXPECT_EQ(infoLines().mid(before), r.reported ? QStringList{none} : QStringList()) << r.what;
    }
    // With no mesh the combo boxes keep the chosen entry, unlike the display boxes above.
    EXPECT_EQ(control<QComboBox>("p_polygone_mode_combo")->currentText(), "Points");
    EXPECT_EQ(control<QComboBox>("p_interpolation_combo")->currentText(), "Flat");
    // The deletion slots look for meshes before they ask, so an empty list raises no question.
    EXPECT_TRUE(questions.isEmpty());
}

// ---- the volume view ----

TEST_F(SurfaceDock, ShowInVolumeViewAddsTheSelectedActorsOnce)
{
    loadFixtures();
    vtkRenderer *volumes = volumeView()->renderer();
    auto count = [volumes](vtkProp *prop) {
        int n = 0;
        for (vtkProp *p : propsOf(volumes))
            n += p == prop;
        return n;
    };
    auto *box = control<QCheckBox>("p_show_quennet_checkbox");
    vtkCamera *camera = volumes->GetActiveCamera();
    // Puts the camera about 8660 from the origin, far more than the meshes need. A distance under
    // 1000 afterwards can then only come from a camera reset.
    camera->SetPosition(5000, 5000, 5000);
    box->setChecked(true);
    EXPECT_EQ(count(first->actor), 1);
    EXPECT_EQ(count(second->actor), 0);
    EXPECT_EQ(lastInfo(), "Selected surfaces are added to the Volume View!");
    EXPECT_LT(camera->GetDistance(), 1000.0); // reset to what is visible
    {
        // Unticking silently leaves the actor in the volume view, so the next tick meets an actor
        // that is already there.
        const QSignalBlocker quiet(box);
        box->setChecked(false);
    }
    box->setChecked(true);
    EXPECT_EQ(count(first->actor), 1);
    // The slot puts the actors into the renderer without entering the meshes in this list. Tests
    // that need an entry add it by hand.
    EXPECT_TRUE(volumeView()->volumeSurfaceList.empty());
    // A pause left on would keep the view from showing later changes.
    EXPECT_FALSE(volumeView()->isRenderPaused());

    // Unticking removes every mesh's actor, selected or not.
    first->selected = false;
    // The slot would not add an unselected mesh, so its actor is put in directly to show that
    // unticking removes that one too.
    volumes->AddViewProp(second->actor);
    box->setChecked(false);
    EXPECT_EQ(count(first->actor) + count(second->actor), 0);
    EXPECT_EQ(lastInfo(), "All surfaces are removed from the Volume View.");

    // Nothing selected: nothing added, still reported.
    box->setChecked(true);
    EXPECT_EQ(count(first->actor) + count(second->actor), 0);
    EXPECT_EQ(lastInfo(), "Selected surfaces are added to the Volume View!");
}

// ---- selection and visibility ----

TEST_F(SurfaceDock, SelectionAndVisibilityFromTheMenu)
{
    loadFixtures();
    RenderLog log(surfaceView()->renderWindow(), volumeView()->renderWindow());
    // The assertion leaves only this lambda: a missing menu entry fails the test, but the body
    // goes on with its next line.
    auto trigger = [this](const char *text) {
        QAction *entry = dialogtest::menuEntry(w->surfaceMenu, {text});
        ASSERT_NE(entry, nullptr) << text;
        entry->trigger();
    };

    log.settle();
    trigger("Select All");
    EXPECT_TRUE(first->selected && second->selected);
    EXPECT_EQ(rowBox(first), Qt::Checked);
    EXPECT_EQ(rowBox(second), Qt::Checked);
    EXPECT_EQ(lastInfo(), "All surfaces have been selected!");
    // Selecting changes flags and tree boxes only, so neither view renders.
    EXPECT_EQ(log.rendered(), "");

    // Makes the selection mixed, so that inverting has to turn one mesh off and the other on.
    second->selected = false;
    trigger("Invert Selection");
    EXPECT_FALSE(first->selected);
    EXPECT_TRUE(second->selected);
    EXPECT_EQ(rowBox(first), Qt::Unchecked);
    EXPECT_EQ(rowBox(second), Qt::Checked);
    EXPECT_EQ(lastInfo(), "Invert selection of surfaces is done!");

    log.settle();
    trigger("Hide All");
    // Visibility is 0 or 1 for each actor: a sum of 0 means both are hidden and 2 means both are
    // shown.
    EXPECT_EQ(first->actor->GetVisibility() + second->actor->GetVisibility(), 0);
    EXPECT_EQ(lastInfo(), "Visibility of all surfaces is turned off!");
    EXPECT_EQ(log.rendered(), "S");
    // showAll() takes a number: 0 hides, and both 1 and 2 show. Hiding first in each round makes
    // sure that the argument under test is what brings the meshes back.
    for (int arg : {1, 2}) {
        dock()->showAll(0);
        dock()->showAll(arg);
        EXPECT_EQ(first->actor->GetVisibility() + second->actor->GetVisibility(), 2) << arg;
        EXPECT_EQ(lastInfo(), "Visibility of all surfaces is turned on!") << arg;
    }

    // Hide Unselected never shows a hidden selected mesh.
    second->selected = true;
    // A selected but hidden mesh is the telling case: setting visibility equal to the selection
    // would show it, while hiding only the unselected leaves it hidden.
    second->actor->VisibilityOff();
    first->selected = false;
    log.settle();
    trigger("Hide Unselected");
    EXPECT_EQ(first->actor->GetVisibility(), 0);
    EXPECT_EQ(second->actor->GetVisibility(), 0);
    EXPECT_EQ(lastInfo(), "Unselected surfaces are turned off!");
    EXPECT_EQ(log.rendered(), "S");

    // One mesh shown and one hidden, so a toggle has to flip each mesh by itself. Setting both to
    // one common value would fail.
    first->actor->VisibilityOn();
    trigger("Toggle Visibility");
    EXPECT_EQ(first->actor->GetVisibility(), 0);
    EXPECT_EQ(second->actor->GetVisibility(), 1);
    trigger("Toggle Visibility");
    EXPECT_EQ(first->actor->GetVisibility(), 1);
    EXPECT_EQ(second->actor->GetVisibility(), 0);
    EXPECT_EQ(lastInfo(), "Toggle surface(s) visibility done!");
    EXPECT_TRUE(questions.isEmpty());
}

// ---- deletion ----

TEST_F(SurfaceDock, DeleteAllKeepsTheDecorationsAndEmptiesBothViews)
{
    // Three ways for a user to delete all meshes, which have to ask the same question and leave
    // the same state behind.
    const struct
    {
        const char *how;
        std::function<void(zelMainWindow &)> run;
    } paths[] = {
        {"dock", [](zelMainWindow &win) { win.surfacePanel->delete_all_cb(); }},
        {"Clear View > Surface",
         [](zelMainWindow &win) { dialogtest::menuEntry(win.viewMenu, {"Clear View", "Surface"})->trigger(); }},
        {"File > New", [](zelMainWindow &win) { dialogtest::menuEntry(win.fileMenu, {"New"})->trigger(); }},
    };
    for (const auto &path : paths) {
        // Each round deletes its meshes, so the next needs new ones, and `first` and `second` are
        // set again.
        loadFixtures();
        // Switches on the axes, the bounding box and the ruler, so that a deletion which simply
        // emptied the renderer would be noticed.
        surfaceView()->setOriginAxesVisible(true);
        surfaceView()->boundingBox.setVisible(surfaceView()->renderer(), 1);
        if (!surfaceView()->renderer()->HasViewProp(surfaceView()->ruler))
            surfaceView()->renderer()->AddViewProp(surfaceView()->ruler);
        surfaceView()->ruler->VisibilityOn();
        // A change in every round, since the end of each round unticks the box. Only the selected
        // cube's actor enters the volume view.
        control<QCheckBox>("p_show_quennet_checkbox")->setChecked(true);
        // Entered by hand, because the box above does not fill this list, and the deletion has to
        // drop the mesh from it.
        volumeView()->volumeSurfaceList.push_back(first);
        // Everything drawn in the surface view except the two mesh actors: what has to remain
        // after the deletion.
        std::set<vtkProp *> decorations = propsOf(surfaceView()->renderer());
        for (zelSurface *m : {first, second})
            decorations.erase(m->actor);
        const std::set<vtkProp *> volumeProps = propsOf(volumeView()->renderer());

        // Refusing comes first, while there is still something to lose: lists and props must be
        // unchanged before the same path runs again with Yes.
        answer = QMessageBox::No;
        questions.clear();
        path.run(*w);
        // Looks for the question among those asked, since a path may ask others too. The count
        // after Yes is limited to texts with "Meshes" and must be one.
        EXPECT_TRUE(questions.contains("Are you sure you want to delete all Meshes?")) << path.how;
        EXPECT_EQ(surfaceView()->surfaceList.size(), 2u) << path.how;
        EXPECT_EQ(volumeView()->volumeSurfaceList.size(), 1u) << path.how;
        EXPECT_EQ(propsOf(volumeView()->renderer()), volumeProps) << path.how;

        answer = QMessageBox::Yes;
        questions.clear();
        titles.clear();
        path.run(*w);
        EXPECT_EQ(questions.filter("Meshes").size(), 1) << path.how;
        EXPECT_TRUE(titles.contains("Surface")) << path.how;
        EXPECT_TRUE(surfaceView()->surfaceList.empty()) << path.how;
        EXPECT_TRUE(volumeView()->volumeSurfaceList.empty()) << path.how;
        EXPECT_EQ(propsOf(surfaceView()->renderer()), decorations) << path.how;
        // One prop fewer, not two: the unselected sphere was never added to the volume view.
        EXPECT_EQ(propsOf(volumeView()->renderer()).size(), volumeProps.size() - 1) << path.how;
        EXPECT_EQ(boxOf(surfaceView()->boundingBox), kEmptyBox) << path.how;
        EXPECT_TRUE(infoLines().contains("All surfaces have been deleted!")) << path.how;
        EXPECT_FALSE(surfaceView()->isRenderPaused()) << path.how;
        EXPECT_EQ(w->projectPanel->projectTree()->controller()->current->surface->childCount(), 0) << path.how;
        // Nothing left in the volume view to touch the freed meshes.
        control<QCheckBox>("p_show_quennet_checkbox")->setChecked(false);
        // Rendering makes VTK use every prop still in the view, so one that depends on a deleted
        // mesh would show up here.
        volumeView()->forceRender();
        surfaceView()->forceRender();
    }
    // The window is destroyed inside the test, so trouble with leftover references belongs to this
    // test. TearDown() then finds no window and returns.
    w.reset();
}

TEST_F(SurfaceDock, DeleteSelectedThroughTheTreeBoxes)
{
    loadFixtures();
    control<QCheckBox>("p_show_quennet_checkbox")->setChecked(true);
    volumeView()->volumeSurfaceList.push_back(first);
    // Kept for its address alone. After the deletion it is compared with the props in the views
    // and never dereferenced.
    vtkLODActor *firstActor = first->actor;
    // The deletion below goes by the boxes in the tree, so their starting state is checked first.
    ASSERT_EQ(rowBox(first), Qt::Checked);
    ASSERT_EQ(rowBox(second), Qt::Unchecked);

    answer = QMessageBox::No;
    dock()->delete_selected_cb();
    EXPECT_EQ(questions, QStringList{"Are you sure you want to delete?"});
    EXPECT_EQ(titles, QStringList{"Surface"});
    EXPECT_EQ(surfaceView()->surfaceList.size(), 2u);

    answer = QMessageBox::Yes;
    dock()->delete_selected_cb();
    // An assertion, because front() on an empty list is undefined.
    ASSERT_EQ(surfaceView()->surfaceList.size(), 1u);
    EXPECT_EQ(surfaceView()->surfaceList.front(), second);
    EXPECT_TRUE(volumeView()->volumeSurfaceList.empty());
    EXPECT_EQ(propsOf(volumeView()->renderer()).count(firstActor), 0u);
    EXPECT_EQ(propsOf(surfaceView()->renderer()).count(firstActor), 0u);
    double b[6];
    second->mesh->GetBounds(b);
    // The view's box has to shrink to the sphere that is left. A box still reaching x = 0 would
    // mean that the cube is still counted.
    EXPECT_EQ(boxOf(surfaceView()->boundingBox), std::vector<double>(b, b + 6));
    EXPECT_EQ(lastInfo(), "All selected surfaces have been deleted!");
    EXPECT_EQ(rowBox(second), Qt::Unchecked);

    // Nothing checked: nothing deleted, still reported.
    dock()->delete_selected_cb();
    EXPECT_EQ(surfaceView()->surfaceList.size(), 1u);
    EXPECT_EQ(lastInfo(), "All selected surfaces have been deleted!");

    // Ticking the row is enough here: the test does not set the mesh's `selected` flag itself.
    meshRow(second)->setCheckState(zelQProjectTreeItemBase::SelectionColumn, Qt::Checked);
    dock()->delete_selected_cb();
    EXPECT_TRUE(surfaceView()->surfaceList.empty());
    EXPECT_EQ(boxOf(surfaceView()->boundingBox), kEmptyBox);
    EXPECT_FALSE(surfaceView()->isRenderPaused());

    control<QCheckBox>("p_show_quennet_checkbox")->setChecked(false);
    // The slot looks for meshes before it looks at the tick, so unticking with an empty list gives
    // this message and not the one about removed surfaces.
    EXPECT_EQ(lastInfo(), "Couldn't find any mesh surface!");
    volumeView()->forceRender();
    w.reset();
}

// ---- decimation ----

TEST_F(SurfaceDock, DecimationReportsTheTotalsAndRefreshesTheMeasures)
{
    loadFixtures();
    auto plane = vtkSmartPointer<vtkPlaneSource>::New(); // two triangles: too few to decimate
    plane->SetOrigin(0, -20, 0);
    plane->SetPoint1(5, -20, 0);
    plane->SetPoint2(0, -15, 0);
    zelSurface *flat = loadStl("plane.stl", plane);
    // Two triangles are the precondition for the unchanged mesh below; with more, decimation could
    // remove some.
    ASSERT_EQ(flat->mesh->GetNumberOfCells(), 2);
    auto *apply = control<QPushButton>("p_decimate_apply_btn");

    // All are deselected first to reach the message for "meshes, but none selected", which differs
    // from the one for an empty list.
    for (zelSurface *m : {first, second, flat})
        m->selected = false;
    apply->click();
    EXPECT_EQ(lastInfo(), "No surface is selected!");

    for (zelSurface *m : {first, second, flat})
        m->selected = true;
    // The table shows the sphere before the decimation, so its rows can match the new mesh only if
    // the slot refreshes them.
    w->propertiesTable->showMeshProperties(second);
    // Taken before the click, because the slot changes the mesh and its stored measures.
    const double sphereArea = second->area;
    const vtkIdType sphereCells = second->mesh->GetNumberOfCells();
    const int before = infoLines().size();
    RenderLog log(surfaceView()->renderWindow(), volumeView()->renderWindow());
    log.settle();
    apply->click();
    const QStringList shown = infoLines().mid(before);
    // The message gives one total over all selected meshes, so both sums run over the three,
    // including the plane that stays as it was.
    vtkIdType cells = 0, points = 0;
    for (zelSurface *m : {first, second, flat}) {
        cells += m->mesh->GetNumberOfCells();
        points += m->mesh->GetNumberOfPoints();
        double area = 0, volume = 0, centroid[3] = {0, 0, 0};
        // Measures computed afresh from the reduced mesh must equal the stored ones, which would
        // differ if they still belonged to the old mesh.
        m->computeMeasures(&area, &volume, centroid);
        EXPECT_DOUBLE_EQ(m->area, area) << m->name;
        EXPECT_DOUBLE_EQ(m->volume, volume) << m->name;
    }
    EXPECT_EQ(shown, QStringList{QString("Decimated surface has %1 triangles and %2 vertices.").arg(cells).arg(points)});
    EXPECT_EQ(log.rendered(), "SV");
    // The dock starts at 75 percent removal, which would leave about a quarter. Half is a loose
    // limit that does not depend on the exact count reached.
    EXPECT_LT(second->mesh->GetNumberOfCells(), sphereCells / 2);
    EXPECT_LT(second->area, sphereArea);
    EXPECT_EQ(flat->mesh->GetNumberOfCells(), 2);

    // The "Data" tab shows the reduced sphere.
    QTreeWidgetItem *heading = w->propertiesTable->heading();
    ASSERT_NE(heading, nullptr);
    // Collected by label, so the order of the rows does not matter. A missing label reads as an
    // empty text and fails the comparison.
    QMap<QString, QString> rows;
    for (int i = 0; i < heading->childCount(); ++i)
        rows[heading->child(i)->text(0)] = heading->child(i)->text(1);
    EXPECT_EQ(rows["Faces"], QString::number(second->mesh->GetNumberOfCells()));
    // Six significant digits followed by a space. The space makes the number end there, so a
    // longer number with the same first digits does not pass.
    EXPECT_TRUE(rows["Surface area"].startsWith(QString::number(second->area, 'g', 6) + " ")) << rows["Surface area"].toStdString();

    // The outline follows the reduced mesh.
    double b[6];
    second->mesh->GetBounds(b);
    double box[6];
    second->outline.currentBounds.GetBounds(box);
    // The box may be wider than the mesh but must contain it along x, so this check is for
    // containment and not for equality.
    EXPECT_LE(box[0], b[0]);
    EXPECT_GE(box[1], b[1]);
}

// A flat n x n grid of unit cells as an OBJ file; `cells` writes the faces of the
// cell at column i, row j (1-based vertex index v(i, j)) and returns how many columns
// it took.
using ObjCells = std::function<int(std::ostream &, int i, int j, int n, const std::function<int(int, int)> &v)>;
// Writes (n + 1) x (n + 1) vertices row by row, then the faces. A file that can't be opened
// records a failure, but the path is returned all the same.
QString writeGridObj(const QString &path, int n, const ObjCells &cells)
{
    std::ostringstream out;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            out << "v " << i << ' ' << j << " 0\n";
    // OBJ counts vertices from 1, and a row holds n + 1 of them. With n = 50, v(0, 0) is 1, v(50,
    // 0) is 51 and v(0, 1) is 52. The order has to match that of the vertex loop above.
    const auto v = [n](int i, int j) { return j * (n + 1) + i + 1; };
    // The column moves on by what `cells` returns, so a writer has to return at least 1 or the row
    // never ends.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n;)
            i += cells(out, i, j, n, v);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is closed, and its buffer written out, when `file` goes out of scope on return.
    // That is before a caller loads it.
    file.write(QByteArray::fromStdString(out.str()));
    return path;
}

// Goes round the cell counterclockwise as seen from +z. The other writers keep the same turn, so
// all faces of a grid point the same way.
int quadCell(std::ostream &out, int i, int j, int, const std::function<int(int, int)> &v)
{
    out << "f " << v(i, j) << ' ' << v(i + 1, j) << ' ' << v(i + 1, j + 1) << ' ' << v(i, j + 1) << "\n";
    return 1;
}

// Splits the cell along the diagonal from v(i, j) to v(i + 1, j + 1), which both triangles share.
int triangleCell(std::ostream &out, int i, int j, int, const std::function<int(int, int)> &v)
{
    out << "f " << v(i, j) << ' ' << v(i + 1, j) << ' ' << v(i + 1, j + 1) << "\n";
    out << "f " << v(i, j) << ' ' << v(i + 1, j + 1) << ' ' << v(i, j + 1) << "\n";
    return 1;
}

// Along each row: a quad, two triangles, then a hexagon over two cells.
int mixedCell(std::ostream &out, int i, int j, int n, const std::function<int(int, int)> &v)
{
    // The hexagon starts at remainder 2 and also takes the column with remainder 3, so the next
    // cell is a quad again. For n = 48 a row has 12 quads, 12 pairs of triangles and 12 hexagons.
    switch (i % 4) {
    case 0: return quadCell(out, i, j, n, v);
    case 1: return triangleCell(out, i, j, n, v);
    default:
        // A hexagon needs two columns. In the last single column it would use vertices outside the
        // row, so a quad fills the gap. With n = 48 this does not happen: the last hexagon starts
        // at column 46 and ends at 48.
        if (i + 2 > n)
            return quadCell(out, i, j, n, v);
        // Six corners triangulate into four triangles, as many as the two cells it covers. The
        // grid therefore comes to 2 x n x n triangles whatever the mix of faces.
        out << "f " << v(i, j) << ' ' << v(i + 1, j) << ' ' << v(i + 2, j) << ' ' << v(i + 2, j + 1) << ' '
            << v(i + 1, j + 1) << ' ' << v(i, j + 1) << "\n";
        return 2;
    }
}

TEST_F(SurfaceDock, DecimationOfAnyMeshReportsTheCountsItHas)
{
    struct Case
    {
        const char *name;
        int n;
        ObjCells cells;
        // False where the mesh is too small to lose a triangle; the dock then has to say so and
        // leave the mesh alone.
        bool decimated;
    };
    const Case cases[] = {
        {"quad plane", 50, quadCell, true},
        {"quads, triangles and hexagons", 48, mixedCell, true},
        {"triangles", 50, triangleCell, true},
        {"two triangles", 1, triangleCell, false},
    };
    // Removal of half the triangles, set here because the limits below are worked out for it and
    // not for the starting 75 percent.
    control<QDoubleSpinBox>("p_percent_spiner")->setValue(50);
    control<QDoubleSpinBox>("p_feature_angle_spiner")->setValue(45);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Meshes from earlier cases stay loaded. Deselecting them keeps them out of this
        // decimation and out of the totals it reports.
        for (zelSurface *m : surfaceView()->surfaceList)
            m->selected = false;
        // The position in the table goes into the file name, so each case gets its own file and
        // the case name may contain spaces and commas.
        const QString path = writeGridObj(dir + "/mesh" + QString::number(&c - cases) + ".obj", c.n, c.cells);
        zelSurface *mesh = surfaceView()->loadMesh(w->nextMeshId++, c.name, path.toStdString());
        ASSERT_NE(mesh, nullptr);
        mesh->selected = true;
        // Two triangles per unit cell: 5000 for n = 50, 4608 for n = 48 and 2 for n = 1.
        const long long triangulated = 2LL * c.n * c.n;
        ASSERT_EQ(meshTriangleCount(mesh->mesh), triangulated);
        // Counts faces, not triangles: the quad plane has 2500 cells but 5000 triangles. It serves
        // to show that a mesh reported as unchanged really is.
        const vtkIdType cellsBefore = mesh->mesh->GetNumberOfCells();
        control<QPushButton>("p_decimate_apply_btn")->click();
        const long long triangles = meshTriangleCount(mesh->mesh);
        // Built from the mesh as it is after the click, so the message is held against the real
        // counts and not against a fixed number.
        const QString counts =
            QString("%1 triangles and %2 vertices.").arg(triangles).arg(mesh->mesh->GetNumberOfPoints());
        if (!c.decimated) {
            EXPECT_EQ(lastInfo().toStdString(), ("Decimation removed nothing: the surface still has " + counts).toStdString());
            EXPECT_EQ(mesh->mesh->GetNumberOfCells(), cellsBefore);
            continue;
        }
        EXPECT_EQ(lastInfo().toStdString(), ("Decimated surface has " + counts).toStdString());
        // IsHomogeneous() gives the common number of points when all cells agree, so 3 means that
        // the decimated mesh consists of triangles alone.
        EXPECT_EQ(mesh->mesh->GetPolys()->IsHomogeneous(), 3);
        EXPECT_EQ(triangles, mesh->mesh->GetNumberOfCells());
        // A little above the half that was asked for, as the filter may stop short of it: below
        // 3000 of 5000 triangles for n = 50, and below 2764 of 4608 for n = 48.
        EXPECT_LT(triangles, triangulated * 6 / 10);
        if (std::string(c.name) == "quad plane") {
            // The even quad grid gets a closer check: 2500 triangles, give or take 250.
            EXPECT_NEAR(double(triangles), triangulated / 2.0, triangulated / 20.0);
        }
    }
}

} // namespace
