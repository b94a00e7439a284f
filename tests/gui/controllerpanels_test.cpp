// The 2D and 3D view controller panels: forms, null views, backgrounds, camera,
// stereo, snapshots, animation and the pictures they give, on real views.
#include "modalanswer.h"
#include "gui/zelbackgroundcolordialog.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqactionsignalmapper.h"
#include "gui/zelqbuttongroup.h"
#include "gui/zelqcontrollersnapshot.h"
#include "gui/zelqcontrollerwidget2dviewdialog.h"
#include "gui/zelqcontrollerwidget3dviewdialog.h"
#include "platform/zelqaxeswidget.h"
#include "testsupport.h"
#include "tests/views/keepgldriver.h"
#include "ui_zelqcontrollerwidget2dviewdialog.h"
#include "ui_zelqcontrollerwidget3dviewdialog.h"
#include "views/zelaxesactor.h"
#include "views/zelimagewindow.h"
#include "views/zelpolywindow.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelscreencapturefilter.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCubeSource.h>
#include <vtkFollower.h>
#include <vtkImageActor.h>
#include <vtkImageData.h>
#include <vtkImageProperty.h>
#include <vtkImageDifference.h>
#include <vtkLegendScaleActor.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

using namespace TVX;

namespace {

// ---- helpers ------------------------------------------------------------------

template <typename View>
void showView(View &view, int size = 200)
{
    // The order matters: the widget's GL context is there only once the window has been shown, so
    // the helper waits for exposure, then up to 5 s for a valid context, and renders only after
    // that. ASSERT_ macros return from this helper alone, not from the calling test.
    view.resize(size, size);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.VTKWidget()->isValid(); }, 5000));
    view.forceRender();
    qvtest::keepGlDriverLoaded();
}

// A slice image that looks different under every flip: a bright block in one
// corner, a mid-grey bar along one edge, dark elsewhere.
vtkSmartPointer<vtkImageData> asymmetricSlice(int n = 40)
{
    // Traced for n = 40: x 0 to 9 with y 31 to 39 is the bright block (250), y 0 to 4 the grey bar
    // (140), the rest 30. The block and the bar lie at opposite ends of y, and the block at one
    // end of x, so a flip in x, in y or in both gives three different pictures.
    auto img = vtkSmartPointer<vtkImageData>::New();
    img->SetDimensions(n, n, 1);
    img->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
    // Filled by walking one pointer, which relies on VTK's layout: one unsigned short per point, x
    // running fastest, then y.
    auto *p = static_cast<unsigned short *>(img->GetScalarPointer());
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            unsigned short v = 30;
            if (x < n / 4 && y > 3 * n / 4)
                v = 250;
            else if (y < n / 8)
                v = 140;
            *p++ = v;
        }
    return img;
}

struct SliceView
{
    zelImageWindow view{"Axial"};
    SliceView(bool shown = true)
    {
        view.viewer->SetInputData(asymmetricSlice());
        view.viewer->SetSliceOrientationToXY();
        // Window 255 around level 127.5 maps 0 to black and 255 to white, so the slice values 30,
        // 140 and 250 come out as about those grey levels.
        view.viewer->SetColorWindow(255);
        view.viewer->SetColorLevel(127.5);
        if (shown)
            showView(view);
        // gtest allows one stdout capture at a time, so this one is closed right after the call. A
        // test must not build a SliceView inside a capture of its own.
        testing::internal::CaptureStdout(); // fitImageToView prints its scale
        view.fitImageToView();
        testing::internal::GetCapturedStdout();
    }
};

// Gives an axis-aligned cube whose bounds are centred on centre, the point the camera tests expect
// a reset to focus on. The local source and mapper may go out of scope: the actor holds the
// mapper, and the mapper's input connection holds the source.
vtkSmartPointer<vtkActor> cube(std::array<double, 3> centre, double size)
{
    vtkNew<vtkCubeSource> source;
    source->SetCenter(centre.data());
    source->SetXLength(size);
    source->SetYLength(size);
    source->SetZLength(size);
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(source->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

struct SurfaceView
{
    zelPolyWindow view;
    // Spans x 25 to 35, y 5 to 15 and z -10 to 0. It is off the origin on each axis, so a focal
    // point left at the origin, or moved along one axis too few, is noticed.
    vtkSmartPointer<vtkActor> actor = cube({30, 10, -5}, 10);
    explicit SurfaceView(bool shown = true)
    {
        view.renderer()->AddActor(actor);
        // Done after the actor is in, so the camera starts framed on the visible props, the cube
        // among them.
        view.renderer()->ResetCamera();
        if (shown)
            showView(view);
    }
};

// A copy of the camera's state at one moment, taken before an action and compared with a second
// copy afterwards. It must copy the numbers, since the renderer's active camera is changed in
// place and a kept pointer would compare equal to itself.
struct Camera
{
    std::array<double, 3> p, f, up;
    double scale, angle;
    bool parallel;
    explicit Camera(vtkRenderer *ren)
    {
        vtkCamera *c = ren->GetActiveCamera();
        c->GetPosition(p.data());
        c->GetFocalPoint(f.data());
        c->GetViewUp(up.data());
        scale = c->GetParallelScale();
        angle = c->GetViewAngle();
        parallel = c->GetParallelProjection();
    }
    bool operator==(const Camera &o) const
    {
        // Each component may differ by 1e-9, which absorbs rounding but not a real move. The
        // clipping range is not part of the comparison, so a changed near or far plane does not
        // make two cameras unequal.
        auto near = [](const std::array<double, 3> &a, const std::array<double, 3> &b) {
            for (int i = 0; i < 3; ++i)
                if (std::abs(a[i] - b[i]) > 1e-9)
                    return false;
            return true;
        };
        return near(p, o.p) && near(f, o.f) && near(up, o.up) && std::abs(scale - o.scale) < 1e-9 &&
               std::abs(angle - o.angle) < 1e-9 && parallel == o.parallel;
    }
};

QImage grab(zelQRenderView &view)
{
    // Renders first, so the grabbed framebuffer holds the changes just made and not the last
    // frame. RGB888 drops the alpha channel, which leaves three bytes a pixel for the comparisons.
    view.forceRender();
    return view.VTKWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
}

vtkSmartPointer<vtkImageData> toVtk(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    auto data = vtkSmartPointer<vtkImageData>::New();
    data->SetDimensions(rgb.width(), rgb.height(), 1);
    data->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    // Copied row by row because QImage pads each line to a multiple of 4 bytes and VTK does not:
    // 201 pixels take 603 bytes in VTK but 604 in QImage. QImage's top row becomes VTK's y = 0, so
    // the picture is upside down there; both sides of a comparison are turned alike.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(data->GetScalarPointer(0, y, 0), rgb.constScanLine(y), size_t(rgb.width()) * 3);
    return data;
}

// The comparison VTK's regression tests make: thresholded error at most 10.
double regressionError(const QImage &a, const QImage &b)
{
    // Both pictures must have the same size. Thresholding and the small shifts allowed are left at
    // the filter's defaults, so edge pixels that rasterise slightly differently count for little.
    vtkNew<vtkImageDifference> diff;
    diff->SetInputData(toVtk(a));
    diff->SetImageData(toVtk(b));
    diff->Update();
    return diff->GetThresholdedError();
}

void expectColour(const QColor &got, const QColor &want, int tol = 3)
{
    EXPECT_NEAR(got.red(), want.red(), tol) << got.name().toStdString() << " vs " << want.name().toStdString();
    EXPECT_NEAR(got.green(), want.green(), tol) << got.name().toStdString() << " vs " << want.name().toStdString();
    EXPECT_NEAR(got.blue(), want.blue(), tol) << got.name().toStdString() << " vs " << want.name().toStdString();
}

using qvtest::answerModal;

// Flattens a menu or group to one comparable list. The separator test comes first, so a separator
// gives "|" whatever its name or text; an action without an object name falls back to its text.
QStringList actionNames(const QList<QAction *> &actions)
{
    QStringList names;
    for (QAction *a : actions)
        names << (a->isSeparator() ? QStringLiteral("|") : a->objectName().isEmpty() ? a->text() : a->objectName());
    return names;
}

// methodOffset skips what the base classes declare, so only the panel's own signals, slots and
// invokables remain, in moc's order: signals first, then slots, each as declared. A slot added,
// renamed or moved in the class must be followed in the lists the form tests compare with.
QStringList ownMethods(const QMetaObject *mo)
{
    QStringList names;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        names << QString::fromLatin1(mo->method(i).name());
    return names;
}

// Same picture: the icon of a button against the resource file.
bool sameIcon(const QIcon &icon, const QString &path, QIcon::State state = QIcon::Off)
{
    // Rejected before the pictures are compared, so a missing resource and an icon without a
    // picture cannot pass as two equal blanks.
    if (!QFile::exists(path) || icon.isNull())
        return false;
    const QImage want = QIcon(path).pixmap(24, 24).toImage();
    const QImage got = icon.pixmap(24, 24, QIcon::Normal, state).toImage();
    return !want.isNull() && want == got;
}

struct ActionRow
{
    const char *name, *text, *tip;
    bool checked;
};

struct ButtonRow
{
    // Place in the panel's button grid, checked in the 3D form test. The 2D table gives -1, and
    // its test only asks that the button is in the grid.
    int row, column;
    const char *name, *icon, *tip;
    bool checkable, checked;
    QToolButton::ToolButtonPopupMode popup;
};

// Prompt answers for the snapshot tests.
struct PromptScript
{
    // Swaps the program-wide name prompt for one that answers at once, so a snapshot opens no
    // dialog and the calls can be counted. The new prompt keeps a pointer to this object, which
    // must therefore stay in place until its destructor puts the former prompt back.
    explicit PromptScript(QString answer, bool accept = true)
    {
        snapshotNamePrompt() = [this, answer, accept](QWidget *parent, QString *name) {
            ++asked;
            askedWith = parent;
            *name = answer;
            return accept;
        };
    }
    ~PromptScript() { snapshotNamePrompt() = saved; }
    // Default member initialisers run before the constructor's body, so this holds the prompt in
    // force before the swap. That makes nesting work: the inner script gives back the outer one's
    // prompt, not the program's.
    zelSnapshotNamePrompt saved = snapshotNamePrompt();
    int asked = 0;
    QWidget *askedWith = nullptr;
};

QString picturesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

QStringList pngsUnderHome()
{
    // Looks through the whole home folder, not just Pictures, so a file written to an unexpected
    // place is found too. Sorted because the iterator promises no order and two lists are
    // compared, one from before and one from after.
    QStringList found;
    QDirIterator it(QDir::homePath(), {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    found.sort();
    return found;
}

void freshPictures()
{
    const QString folder = picturesFolder();
    // Clears either form the path may have: remove takes a plain file and fails harmlessly on a
    // folder, removeRecursively takes the folder. Starting empty matters, since shot names are
    // numbered and a left-over file could satisfy a check for a new one.
    QFile::remove(folder);
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
}

} // namespace

// ---- forms ---------------------------------------------------------------------

TEST(ControllerPanelForms, TwoDimensionalFormFollowsItsTables)
{
    zelQControllerWidget2DViewDialog panel(nullptr, nullptr);
    Ui::QControllerWidget2DView *f = panel.form;
    EXPECT_EQ(panel.objectName(), "QControllerWidget2DView");
    EXPECT_EQ(panel.windowTitle(), "Form");
    EXPECT_EQ(panel.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(panel.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(panel.maximumSize(), QSize(251, 98));
    ASSERT_NE(f->AxesWidget, nullptr);
    EXPECT_EQ(f->AxesWidget->objectName(), "AxesWidget");
    EXPECT_TRUE(f->AxesWidget->autoReset());
    EXPECT_TRUE(qobject_cast<QFrame *>(f->AxesWidget->parentWidget()));

    // Object name, text, tool tip and start check mark. The names are what findChild looks for, so
    // a renamed action fails at the ASSERT and ends the test there.
    const ActionRow actions[] = {
        {"actionFlipHorizontal", "Horizontal", "Flip in horizontal direction.", false},
        {"actionFlipVertical", "Vertical", "Flip in vertical direction.", false},
        {"actionFlipBoth", "Both", "Flip in both directions.", false},
        {"actionSetLightBlueBackground", "Light blue background", "Set light blue background", false},
        {"actionSetBlackBackground", "Black background", "Set black background", true},
        {"actionSetWhiteBackground", "White background", "Set white background", false},
        {"actionSet3DOriginAxisVisible", "Scene origin axes", "Visibility of the 3D origin axes", false},
        {"actionInterpolationNearest", "Nearest Neighbor Interpolation", "Set interpolation mode to Nearest Neighbor.",
         false},
        {"actionInterpolationLinear", "Linear Interpolation", "Set interpolation mode to Linear.", true},
        {"actionInterpolationCubic", "Cubic Interpolation", "Set interpolation mode to Cubic.", false},
        {"actionSetBackgroundColor", "Choose background...", "Set background color", false},
    };
    for (const ActionRow &row : actions) {
        SCOPED_TRACE(row.name);
        auto *a = panel.findChild<QAction *>(row.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), row.text);
        EXPECT_EQ(a->toolTip(), row.tip);
        EXPECT_TRUE(a->isCheckable());
        EXPECT_EQ(a->isChecked(), row.checked);
    }

    const auto instant = QToolButton::InstantPopup, delayed = QToolButton::DelayedPopup;
    const ButtonRow buttons[] = {
        {-1, -1, "CenterButton", ":/Icons/ViewCenter.png", "Center this view on the scene.", false, false, delayed},
        {-1, -1, "ScreenshotButton", ":/Icons/ViewCapture.png", "Capture a screenshot of this view.", false, false,
         delayed},
        {-1, -1, "FlipButton", ":/Icons/flip_vertical.png", "Flip in horizontal and vertical directions.", false,
         false, instant},
        {-1, -1, "ZoomOutButton", ":/Icons/ViewZoomOut.png", "Zoom out of the scene by a small amount.", false, false,
         delayed},
        {-1, -1, "ZoomInButton", ":/Icons/ViewZoomIn.png", "Zoom in on the scene by a small amount.", false, false,
         delayed},
        {-1, -1, "RulerButton", ":/Icons/scene_ruler.png", "Control the visibility of the scene ruler.", true, false,
         delayed},
        {-1, -1, "MoreOptions", ":/Icons/SliceMoreOptions.png", "Control the states of elements in this view.", false,
         false, instant},
        {-1, -1, "VisibilityButton", ":/Icons/VisibleOn.png", "Toggle visibility of elements in the this view.", false,
         false, instant},
        {-1, -1, "SceneAxisButton", ":/Icons/3d_axis.png", "Control the visibility of 3D axis.", true, false, delayed},
    };
    // Nine widgets for the nine rows above, so an extra button added to the grid is noticed even
    // though no row names it.
    EXPECT_EQ(f->gridLayout->count(), 9);
    for (const ButtonRow &row : buttons) {
        SCOPED_TRACE(row.name);
        auto *b = panel.findChild<QToolButton *>(row.name);
        ASSERT_NE(b, nullptr);
        EXPECT_GE(f->gridLayout->indexOf(b), 0);
        EXPECT_TRUE(sameIcon(b->icon(), row.icon));
        EXPECT_EQ(b->toolTip(), row.tip);
        EXPECT_TRUE(b->text().isEmpty());
        EXPECT_EQ(b->isCheckable(), row.checkable);
        EXPECT_EQ(b->isChecked(), row.checked);
        EXPECT_EQ(b->popupMode(), row.popup);
    }

    ASSERT_EQ(f->FlipButton->menu(), panel.flipMenu);
    EXPECT_EQ(panel.flipMenu->title(), "Flip Options");
    EXPECT_EQ(actionNames(panel.flipMenu->actions()),
              QStringList({"actionFlipHorizontal", "actionFlipVertical", "actionFlipBoth"}));
    ASSERT_EQ(f->MoreOptions->menu(), panel.interpolationMenu);
    EXPECT_EQ(panel.interpolationMenu->title(), "Interpolation");
    EXPECT_EQ(actionNames(panel.interpolationMenu->actions()),
              QStringList({"actionInterpolationNearest", "actionInterpolationLinear", "actionInterpolationCubic"}));
    ASSERT_EQ(f->VisibilityButton->menu(), panel.visibilityMenu);
    EXPECT_EQ(panel.visibilityMenu->title(), "Visibility");
    EXPECT_EQ(actionNames(panel.visibilityMenu->actions()),
              QStringList({"actionSet3DOriginAxisVisible", "actionSetLightBlueBackground", "actionSetBlackBackground",
                           "actionSetWhiteBackground", "actionSetBackgroundColor"}));
    // One exclusive group per menu; the origin axes stand outside any.
    EXPECT_EQ(f->actionSet3DOriginAxisVisible->actionGroup(), nullptr);
    // The flip and interpolation groups must hold exactly their menu's actions in the same order;
    // both are reached through the menu's first action. The visibility menu is left out of the
    // loop because its first action, the origin axes, belongs to no group.
    for (QMenu *menu : {panel.flipMenu, panel.interpolationMenu}) {
        QActionGroup *group = menu->actions().first()->actionGroup();
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(group->isExclusive());
        EXPECT_EQ(group->actions(), menu->actions());
    }
    QActionGroup *backgrounds = f->actionSetLightBlueBackground->actionGroup();
    ASSERT_NE(backgrounds, nullptr);
    EXPECT_TRUE(backgrounds->isExclusive());
    EXPECT_EQ(backgrounds->actions().size(), 4);
    EXPECT_EQ(f->actionSetBackgroundColor->actionGroup(), backgrounds);

    // The ids run 0, 1, 2, as do the codes these tests hand to setFlipType and
    // setInterpolationMode. For interpolation they equal VTK's own codes for nearest, linear and
    // cubic.
    EXPECT_EQ(panel.flipMapper->mapping(0), f->actionFlipHorizontal);
    EXPECT_EQ(panel.flipMapper->mapping(1), f->actionFlipVertical);
    EXPECT_EQ(panel.flipMapper->mapping(2), f->actionFlipBoth);
    EXPECT_EQ(panel.interpolationMapper->mapping(0), f->actionInterpolationNearest);
    EXPECT_EQ(panel.interpolationMapper->mapping(1), f->actionInterpolationLinear);
    EXPECT_EQ(panel.interpolationMapper->mapping(2), f->actionInterpolationCubic);

    // The spin and rock slots are listed although this form has no button for them.
    // createSceneSnaphot is spelled as the class spells it; the names must match exactly.
    EXPECT_EQ(ownMethods(panel.metaObject()),
              QStringList({"zoomIn", "zoomOut", "resetFocalPoint", "setFlipType", "setInterpolationMode",
                           "set3DOriginAxisVisible", "setLightBlueBackground", "setBlackBackground",
                           "setWhiteBackground", "setBackgroundColor", "chooseBackgroundColor", "createSceneSnaphot",
                           "onSpinViewButtonToggled", "onRockViewButtonToggled", "lookFromAxis",
                           "setRulerVisibility", "set3DAxis"}));
}

TEST(ControllerPanelForms, ThreeDimensionalFormFollowsItsTables)
{
    zelQControllerWidget3DViewDialog panel(nullptr, nullptr);
    Ui::QControllerWidget3DView *f = panel.form;
    EXPECT_EQ(panel.objectName(), "QControllerWidget3DView");
    EXPECT_EQ(panel.parent(), nullptr);
    EXPECT_EQ(panel.windowTitle(), "Form");
    EXPECT_EQ(panel.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(panel.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(panel.maximumSize(), QSize(251, 98));
    // Two grids are at work: gridLayout_2 is the panel's own layout and holds the frame with the
    // axes widget, gridLayout holds the buttons. createForPopup later hands gridLayout_2 to the
    // popup, so it must be the panel's top layout.
    EXPECT_EQ(panel.layout(), f->gridLayout_2);
    EXPECT_EQ(f->frame->minimumSize(), QSize(80, 80));
    EXPECT_EQ(f->frame->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(f->frame->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(f->frame->frameShadow(), QFrame::Raised);
    EXPECT_EQ(f->AxesWidget->parentWidget(), f->frame);
    EXPECT_TRUE(f->AxesWidget->autoReset());
    EXPECT_EQ(f->verticalLayout->spacing(), 0);
    EXPECT_EQ(f->verticalLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    // Start values no item can have: getItemPosition leaves them alone when the index is -1, so a
    // frame missing from the grid fails the checks for 0, 0.
    int row = -1, column = -1, rs = 0, cs = 0;
    f->gridLayout_2->getItemPosition(f->gridLayout_2->indexOf(f->frame), &row, &column, &rs, &cs);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 0);

    const ActionRow actions[] = {
        {"actionNoStereo", "No Stereo", "No Stereo", true},
        {"actionSwitchToRedBlueStereo", "Red/blue", "Red/blue", false},
        {"actionSwitchToAnaglyphStereo", "Anaglyph", "Anaglyph", false},
        {"actionSwitchToCrystalEyesStereo", "CrystalEyes", "CrystalEyes", false},
        {"actionSwitchToInterlacedStereo", "Interlaced", "Switch to interlaced stereo mode", false},
        {"actionSet3DAxisVisible", "Scene bounding box", "Visibility of the bounding box of all visible objects", true},
        {"actionSet3DAxisLabelVisible", "Scene axis labels", "Visibility of the 3D labels of scene bounding box", true},
        {"actionSetLightBlueBackground", "Light blue background", "Set light blue background", false},
        {"actionSetBlackBackground", "Black background", "Set black background", false},
        {"actionSetWhiteBackground", "White background", "Set white background", false},
        {"actionSet3DOriginAxisVisible", "Scene origin axes", "Visibility of the 3D origin axes", false},
        {"actionDepthPeeling", "Depth Peeling", "Use depth peeling", false},
        {"actionShowFPS", "Show FPS", "Show frame per second", false},
        {"actionSetBackgroundColor", "Choose background...", "Set background color", false},
        {"actionSetDefaultBackgroundColor", "Default background", "Set default background color", true},
    };
    for (const ActionRow &r : actions) {
        SCOPED_TRACE(r.name);
        auto *a = panel.findChild<QAction *>(r.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->parent(), &panel);
        EXPECT_EQ(a->text(), r.text);
        EXPECT_EQ(a->toolTip(), r.tip); // without a tool tip Qt shows the text
        EXPECT_TRUE(a->isCheckable());
        EXPECT_EQ(a->isChecked(), r.checked);
    }

    const auto instant = QToolButton::InstantPopup, delayed = QToolButton::DelayedPopup;
    // Rows and columns number the cells from 0: three rows of five buttons. The count of 15 below,
    // together with the fifteen positions, leaves no cell for an unlisted button.
    const ButtonRow buttons[] = {
        {0, 0, "CenterButton", ":/Icons/ViewCenter.png", "Center the 3D view on the scene.", false, false, delayed},
        {0, 1, "OrthoButton", ":/Icons/ViewPerspective.png",
         "Toggle between orthographic and perspective rendering in the 3D view.", true, false, delayed},
        {0, 2, "PitchButton", ":/Icons/ViewPitch.png", "Pitch the view of the scene.", false, false, delayed},
        {0, 3, "ScreenshotButton", ":/Icons/ViewCapture.png", "Capture a screenshot of the 3D view.", false, false,
         delayed},
        {0, 4, "StereoButton", ":/Icons/ViewStereo.png", "Select among stereo viewing options.", false, false, instant},
        {1, 0, "ZoomInButton", ":/Icons/ViewZoomIn.png", "Zoom in on the scene by a small amount.", false, false,
         delayed},
        {1, 1, "SpinButton", ":/Icons/ViewSpin.png", "Spin the 3D view.", true, false, delayed},
        {1, 2, "RollButton", ":/Icons/ViewRoll.png", "Roll the view of the scene.", false, false, delayed},
        {1, 3, "RulerButton", ":/Icons/scene_ruler.png", "Control the visibility of the scene ruler.", true, false,
         delayed},
        {1, 4, "MoreOptions", ":/Icons/SliceMoreOptions.png", "Control the states of elements in the 3D view.", false,
         false, instant},
        {2, 0, "ZoomOutButton", ":/Icons/ViewZoomOut.png", "Zoom out of the scene by a small amount.", false, false,
         delayed},
        {2, 1, "RockButton", ":/Icons/ViewRock.png", "Rock the 3D view.", true, false, delayed},
        {2, 2, "YawButton", ":/Icons/ViewYaw.png", "Yaw the view of the scene.", false, false, delayed},
        {2, 3, "SceneAxisButton", ":/Icons/3d_axis.png", "Control the visibility of 3D axis.", true, true, delayed},
        {2, 4, "VisibilityButton", ":/Icons/VisibleOn.png", "Toggle visibility of elements in the 3D view.", false,
         false, instant},
    };
    EXPECT_EQ(f->gridLayout->count(), 15);
    for (const ButtonRow &r : buttons) {
        SCOPED_TRACE(r.name);
        auto *b = panel.findChild<QToolButton *>(r.name);
        ASSERT_NE(b, nullptr);
        // Reset for each row, so a button missing from the grid cannot pass on the position read
        // for the one before it.
        int br = -1, bc = -1;
        f->gridLayout->getItemPosition(f->gridLayout->indexOf(b), &br, &bc, &rs, &cs);
        EXPECT_EQ(br, r.row);
        EXPECT_EQ(bc, r.column);
        EXPECT_TRUE(b->isEnabled());
        EXPECT_TRUE(sameIcon(b->icon(), r.icon));
        EXPECT_EQ(b->toolTip(), r.tip);
        EXPECT_TRUE(b->text().isEmpty());
        EXPECT_EQ(b->isCheckable(), r.checkable);
        EXPECT_EQ(b->isChecked(), r.checked);
        EXPECT_EQ(b->popupMode(), r.popup);
    }
    EXPECT_TRUE(sameIcon(f->OrthoButton->icon(), ":/Icons/ViewOrtho.png", QIcon::On));

    ASSERT_EQ(f->StereoButton->menu(), panel.stereoMenu);
    EXPECT_EQ(panel.stereoMenu->title(), "Stereo Modes");
    // The menu lists Interlaced before CrystalEyes, while the mapper gives CrystalEyes 3 and
    // Interlaced 4. The value is therefore not the position in the menu and must not be derived
    // from it.
    const QStringList stereoOrder = {"actionNoStereo", "actionSwitchToRedBlueStereo", "actionSwitchToAnaglyphStereo",
                                     "actionSwitchToInterlacedStereo", "actionSwitchToCrystalEyesStereo"};
    EXPECT_EQ(actionNames(panel.stereoMenu->actions()), stereoOrder);
    QActionGroup *stereoGroup = f->actionNoStereo->actionGroup();
    ASSERT_NE(stereoGroup, nullptr);
    EXPECT_TRUE(stereoGroup->isExclusive());
    EXPECT_EQ(actionNames(stereoGroup->actions()), stereoOrder);
    const std::pair<QAction *, int> stereoValues[] = {{f->actionNoStereo, 0},
                                                      {f->actionSwitchToRedBlueStereo, 1},
                                                      {f->actionSwitchToAnaglyphStereo, 2},
                                                      {f->actionSwitchToCrystalEyesStereo, 3},
                                                      {f->actionSwitchToInterlacedStereo, 4}};
    for (const auto &[action, value] : stereoValues)
        EXPECT_EQ(panel.stereoMapper->mapping(value), action) << value;

    ASSERT_EQ(f->VisibilityButton->menu(), panel.visibilityMenu);
    EXPECT_EQ(panel.visibilityMenu->title(), "Visibility");
    EXPECT_EQ(actionNames(panel.visibilityMenu->actions()),
              QStringList({"actionSet3DOriginAxisVisible", "|", "actionSet3DAxisVisible", "actionSet3DAxisLabelVisible",
                           "|", "actionSetDefaultBackgroundColor", "actionSetLightBlueBackground",
                           "actionSetBlackBackground", "actionSetWhiteBackground", "|", "actionSetBackgroundColor"}));
    // The group leaves out the separators and the three decoration actions, which can be on
    // together. Among its five members only one mark can stand, so triggering a preset takes the
    // mark from "Default background".
    QActionGroup *backgrounds = f->actionSetDefaultBackgroundColor->actionGroup();
    ASSERT_NE(backgrounds, nullptr);
    EXPECT_TRUE(backgrounds->isExclusive());
    EXPECT_EQ(actionNames(backgrounds->actions()),
              QStringList({"actionSetDefaultBackgroundColor", "actionSetLightBlueBackground",
                           "actionSetBlackBackground", "actionSetWhiteBackground", "actionSetBackgroundColor"}));
    EXPECT_EQ(f->actionDepthPeeling->associatedWidgets().size(), 0) << "placed in no menu";
    EXPECT_EQ(f->actionShowFPS->associatedWidgets().size(), 0) << "placed in no menu";

    // With no menu set, an InstantPopup tool button shows the actions added to it. These two are
    // not the form's actionDepthPeeling and actionShowFPS, which sit in no widget, but separate
    // actions that the panel owns.
    EXPECT_EQ(f->MoreOptions->menu(), nullptr);
    const QList<QAction *> more = f->MoreOptions->actions();
    ASSERT_EQ(more.size(), 2);
    EXPECT_EQ(more[0]->text(), "Use depth peeling");
    EXPECT_EQ(more[1]->text(), "Show FPS");
    for (QAction *a : more) {
        EXPECT_TRUE(a->isCheckable());
        EXPECT_FALSE(a->isChecked());
        EXPECT_EQ(a->parent(), &panel);
    }

    ASSERT_NE(panel.animationButtonGroup, nullptr);
    EXPECT_TRUE(panel.animationButtonGroup->exclusive());
    EXPECT_EQ(panel.animationButtonGroup->buttons(), QList<QAbstractButton *>({f->SpinButton, f->RockButton}));

    const QMetaObject *mo = panel.metaObject();
    // moc places signals before slots, so the first own method has to be a signal; the list below
    // shows it is rendererToColorChanged.
    EXPECT_EQ(mo->method(mo->methodOffset()).methodType(), QMetaMethod::Signal);
    EXPECT_EQ(ownMethods(mo),
              QStringList({"rendererToColorChanged", "setOrthographicModeEnabled", "pitchActiveView",
                           "rollActiveView", "yawActiveView", "zoomIn", "zoomOut", "resetFocalPoint", "setStereoType",
                           "set3DOriginAxisVisible", "set3DAxisVisible", "set3DAxisLabelVisible",
                           "setDefaultBackground", "setLightBlueBackground", "setBlackBackground",
                           "setWhiteBackground", "setBackgroundColor", "chooseBackgroundColor", "createSceneSnaphot",
                           "onSpinViewButtonToggled", "onRockViewButtonToggled", "setAnimationMode", "lookFromAxis",
                           "setRulerVisibility", "set3DAxis", "useDepthPeeling", "showFPS"}));
}

// ---- without a view -------------------------------------------------------------

TEST(ControllerPanelNullView, TwoDimensionalSlotsDoNothing)
{
    // Answers in place of the real prompt: if a slot asked for a name without a view, the count
    // would show it instead of a dialog blocking the run.
    PromptScript prompt("CT");
    zelQControllerWidget2DViewDialog panel(nullptr, nullptr);
    Ui::QControllerWidget2DView *f = panel.form;
    const double grey[3] = {0.5, 0.5, 0.5};
    panel.zoomIn();
    panel.zoomOut();
    panel.resetFocalPoint();
    for (int flip : {0, 1, 2, 5})
        panel.setFlipType(flip);
    panel.setInterpolationMode(2);
    panel.set3DOriginAxisVisible(true);
    panel.setLightBlueBackground();
    panel.setWhiteBackground();
    panel.setBlackBackground();
    panel.setBackgroundColor(grey);
    panel.setBackgroundColor(nullptr);
    panel.chooseBackgroundColor(); // would block if it opened a dialog
    panel.createSceneSnaphot();
    panel.onSpinViewButtonToggled(true);
    panel.onRockViewButtonToggled(true);
    // Runs through the enum by its integer values, from None, which is no direction, to Posterior;
    // this covers the directions only while those two stay first and last.
    for (int axis = zelQAxes::None; axis <= zelQAxes::Posterior; ++axis)
        panel.lookFromAxis(zelQAxes::Axis(axis));
    panel.setRulerVisibility(true);
    panel.set3DAxis(true);
    EXPECT_EQ(prompt.asked, 0);
    // Nothing moved its check marks: the form's start states stand.
    EXPECT_TRUE(f->actionSetBlackBackground->isChecked());
    EXPECT_FALSE(f->actionSetWhiteBackground->isChecked());
    EXPECT_FALSE(f->actionSetLightBlueBackground->isChecked());
    EXPECT_FALSE(f->actionSet3DOriginAxisVisible->isChecked());
    // The buttons and menus reach the slots without a view as well.
    f->actionFlipBoth->trigger();
    f->actionInterpolationCubic->trigger();
    f->actionSetWhiteBackground->trigger();
    f->RulerButton->toggle();
    f->SceneAxisButton->toggle();
    f->CenterButton->click();
    f->ScreenshotButton->click();
    // Still 0 after the screenshot button, so the view is tested before the name is asked for.
    EXPECT_EQ(prompt.asked, 0);
}

TEST(ControllerPanelNullView, ThreeDimensionalDecorationMarksAndAnimationStatesFollowWithoutView)
{
    // Unlike the background slots, those for the three decorations and the animation mode keep
    // their marks and buttons right even without a view. The spy on the colour signal shows that
    // no background slot emits when there is no view to colour.
    PromptScript prompt("CT");
    zelQControllerWidget3DViewDialog panel(nullptr, nullptr);
    Ui::QControllerWidget3DView *f = panel.form;
    QSignalSpy colours(&panel, &zelQControllerWidget3DViewDialog::rendererToColorChanged);

    struct Toggle
    {
        void (zelQControllerWidget3DViewDialog::*slot)(bool);
        QAction *action;
    };
    const Toggle toggles[] = {{&zelQControllerWidget3DViewDialog::set3DOriginAxisVisible, f->actionSet3DOriginAxisVisible},
                              {&zelQControllerWidget3DViewDialog::set3DAxisVisible, f->actionSet3DAxisVisible},
                              {&zelQControllerWidget3DViewDialog::set3DAxisLabelVisible, f->actionSet3DAxisLabelVisible}};
    for (const Toggle &t : toggles) {
        SCOPED_TRACE(t.action->objectName().toStdString());
        // On, off and on again, so the mark has to change in both directions whatever state the
        // form started it in.
        for (bool on : {true, false, true}) {
            (panel.*t.slot)(on);
            EXPECT_EQ(t.action->isChecked(), on);
        }
    }

    struct Mode
    {
        int mode;
        bool spin, rock;
    };
    // The order covers the changes that matter: spin to rock, rock to none, and rock to 7, an
    // unknown mode that has to act like 0 and release both buttons, followed by a fresh start from
    // there.
    for (const Mode &m : {Mode{1, true, false}, Mode{2, false, true}, Mode{0, false, false}, Mode{2, false, true},
                          Mode{7, false, false}, Mode{1, true, false}, Mode{0, false, false}}) {
        SCOPED_TRACE(m.mode);
        panel.setAnimationMode(m.mode);
        EXPECT_EQ(f->SpinButton->isChecked(), m.spin);
        EXPECT_EQ(f->RockButton->isChecked(), m.rock);
    }

    const double grey[3] = {0.5, 0.5, 0.5};
    panel.setOrthographicModeEnabled(true);
    panel.pitchActiveView();
    panel.rollActiveView();
    panel.yawActiveView();
    panel.zoomIn();
    panel.zoomOut();
    panel.resetFocalPoint();
    for (int s = 0; s <= 5; ++s)
        panel.setStereoType(s);
    panel.setDefaultBackground();
    panel.setLightBlueBackground();
    panel.setBlackBackground();
    panel.setWhiteBackground();
    panel.setBackgroundColor(grey);
    panel.chooseBackgroundColor();
    panel.createSceneSnaphot();
    panel.onSpinViewButtonToggled(true);
    panel.onRockViewButtonToggled(true);
    for (int axis = zelQAxes::None; axis <= zelQAxes::Posterior; ++axis)
        panel.lookFromAxis(zelQAxes::Axis(axis));
    panel.setRulerVisibility(true);
    panel.set3DAxis(false);
    panel.useDepthPeeling(true);
    panel.showFPS(true);
    EXPECT_EQ(prompt.asked, 0);
    EXPECT_EQ(colours.count(), 0);
    EXPECT_FALSE(f->actionSetWhiteBackground->isChecked());
    EXPECT_FALSE(f->actionSetLightBlueBackground->isChecked());
    // setDefaultBackground, the presets and setBackgroundColor have all run by now, yet the mark
    // the form starts with is unmoved: without a view they leave the marks alone.
    EXPECT_TRUE(f->actionSetDefaultBackgroundColor->isChecked());
    f->actionSwitchToAnaglyphStereo->trigger();
    panel.depthPeelingAction->trigger();
    panel.showFPSAction->trigger();
    f->OrthoButton->toggle();
    EXPECT_TRUE(f->OrthoButton->isChecked());
}

// A view that was never shown and holds no props of its own: no bounds, no axes cube.
TEST(ControllerPanelNullView, BareViewsWithoutPropsSurviveEverySlot)
{
    PromptScript prompt("CT");
    zelRenderingWindow bare("Volume");
    // With no props the renderer has no visible bounds, so a camera reset made by a slot has to
    // cope with empty bounds.
    bare.renderer()->RemoveAllViewProps();
    zelQControllerWidget3DViewDialog panel3(nullptr, &bare);
    const double grey[3] = {0.5, 0.5, 0.5};
    panel3.setOrthographicModeEnabled(true);
    // On and then off, here and for the ruler and the axes cube, so that the path that undoes
    // something is run as well as the one that sets it up.
    panel3.setOrthographicModeEnabled(false);
    panel3.pitchActiveView();
    panel3.rollActiveView();
    panel3.yawActiveView();
    panel3.zoomIn();
    panel3.zoomOut();
    panel3.resetFocalPoint();
    for (int s = 0; s <= 5; ++s)
        panel3.setStereoType(s);
    panel3.set3DOriginAxisVisible(true);
    panel3.set3DAxisVisible(true);
    panel3.set3DAxisLabelVisible(true);
    panel3.setDefaultBackground();
    panel3.setBackgroundColor(grey);
    for (int axis = zelQAxes::None; axis <= zelQAxes::Posterior; ++axis)
        panel3.lookFromAxis(zelQAxes::Axis(axis));
    panel3.setRulerVisibility(true);
    panel3.setRulerVisibility(false);
    panel3.set3DAxis(true);
    panel3.set3DAxis(false);
    panel3.useDepthPeeling(true);
    panel3.showFPS(true);
    panel3.setAnimationMode(1);
    panel3.setAnimationMode(0);
    testing::internal::CaptureStderr();
    panel3.createSceneSnaphot(); // nothing to grab: reported, no crash
    testing::internal::GetCapturedStderr();
    // Asked once: with a view present the name is asked for before the grab is tried, so the
    // failure comes after the prompt.
    EXPECT_EQ(prompt.asked, 1);

    zelImageWindow slice("Axial");
    zelQControllerWidget2DViewDialog panel2(nullptr, &slice);
    testing::internal::CaptureStdout();
    panel2.zoomIn();
    panel2.zoomOut();
    panel2.resetFocalPoint();
    for (int flip : {0, 1, 2, 5})
        panel2.setFlipType(flip);
    panel2.setInterpolationMode(0);
    panel2.set3DOriginAxisVisible(true);
    panel2.set3DOriginAxisVisible(false);
    panel2.setBackgroundColor(grey);
    for (int axis = zelQAxes::None; axis <= zelQAxes::Posterior; ++axis)
        panel2.lookFromAxis(zelQAxes::Axis(axis));
    panel2.setRulerVisibility(true);
    panel2.set3DAxis(true);
    panel2.set3DAxis(false);
    panel2.onSpinViewButtonToggled(true);
    panel2.onSpinViewButtonToggled(false);
    testing::internal::GetCapturedStdout();
    // The 2D panel has no spin button, but its slot is there and has to leave the view at rest
    // once switched off.
    EXPECT_FALSE(slice.spinEnabled());
}

// ---- backgrounds ----------------------------------------------------------------

TEST(ControllerPanelBackground, CheckMarksViewColoursAndEmittedColourFollowTheColour)
{
    SurfaceView surface;
    SliceView slice;
    zelQControllerWidget3DViewDialog panel3(nullptr, &surface.view);
    zelQControllerWidget2DViewDialog panel2(nullptr, &slice.view);
    QSignalSpy colours(&panel3, &zelQControllerWidget3DViewDialog::rendererToColorChanged);

    struct Row
    {
        std::array<double, 3> c;
        const char *checked;
    };
    // In these rows only an exact (0, 0, 0) or (1, 1, 1) marks black or white; the others, grey
    // included, mark light blue. The last row is the edge: 0.999 becomes 255 in QColor's 8-bit
    // channel and looks white, yet light blue must be marked, so the test on the colour has to be
    // made before it is cut to 8 bits.
    const Row rows[] = {{{0.5, 0.5, 0.5}, "actionSetLightBlueBackground"},
                        {{1, 1, 1}, "actionSetWhiteBackground"},
                        {{0, 0, 0}, "actionSetBlackBackground"},
                        {{0.70196, 0.70196, 0.90588}, "actionSetLightBlueBackground"},
                        {{0.2, 0.4, 0.6}, "actionSetLightBlueBackground"},
                        {{1, 1, 0.999}, "actionSetLightBlueBackground"}};
    const char *presets[] = {"actionSetLightBlueBackground", "actionSetWhiteBackground", "actionSetBlackBackground"};
    for (const Row &row : rows) {
        SCOPED_TRACE(QString("%1 %2 %3").arg(row.c[0]).arg(row.c[1]).arg(row.c[2]).toStdString());
        const QColor want = QColor::fromRgbF(row.c[0], row.c[1], row.c[2], 1.0);
        // Cleared so that exactly one signal per setBackgroundColor call can be demanded below;
        // the 2D panel has no such signal.
        colours.clear();
        panel3.setBackgroundColor(row.c.data());
        panel2.setBackgroundColor(row.c.data());
        for (QWidget *panel : {static_cast<QWidget *>(&panel3), static_cast<QWidget *>(&panel2)})
            for (const char *name : presets)
                EXPECT_EQ(panel->findChild<QAction *>(name)->isChecked(), QString(name) == row.checked)
                    << panel->objectName().toStdString() << " " << name;
        for (zelQRenderView *view : {static_cast<zelQRenderView *>(&surface.view), static_cast<zelQRenderView *>(&slice.view)}) {
            EXPECT_EQ(view->backgroundColor(), want);
            EXPECT_EQ(view->backgroundColor2(), want);
        }
        ASSERT_EQ(colours.count(), 1);
        // Receivers get the view's upper colour. With one plain colour for both halves it equals
        // the lower one; the cancelled dialog test below tells them apart.
        EXPECT_EQ(colours.at(0).at(0).value<QColor>(), surface.view.backgroundColor2());
    }

    // The presets go through the same path.
    colours.clear();
    panel3.form->actionSetWhiteBackground->trigger();
    EXPECT_EQ(surface.view.backgroundColor(), QColor(255, 255, 255));
    panel2.form->actionSetLightBlueBackground->trigger();
    EXPECT_EQ(slice.view.backgroundColor2(), QColor::fromRgbF(0.70196, 0.70196, 0.90588));
    panel3.setBlackBackground();
    EXPECT_EQ(surface.view.backgroundColor2(), QColor(0, 0, 0));
    // White and black on the 3D panel, one signal each. The light blue set on the 2D panel is not
    // counted.
    EXPECT_EQ(colours.count(), 2);
}

TEST(ControllerPanelBackground, DefaultBackgroundKeepsPresetMarksAndEmits)
{
    SurfaceView surface;
    zelQControllerWidget3DViewDialog panel(nullptr, &surface.view);
    QSignalSpy colours(&panel, &zelQControllerWidget3DViewDialog::rendererToColorChanged);
    // White first, so a mark that is not the form's start state is standing when the default is
    // set; its signal is cleared to count only the next.
    panel.setWhiteBackground();
    colours.clear();
    panel.setDefaultBackground();
    // Called directly, the slot colours the view and emits but leaves the marks alone, so white
    // stays checked over a view that now shows (82, 87, 110).
    EXPECT_TRUE(panel.form->actionSetWhiteBackground->isChecked());
    EXPECT_FALSE(panel.form->actionSetDefaultBackgroundColor->isChecked());
    EXPECT_EQ(surface.view.backgroundColor(), QColor(82, 87, 110));
    EXPECT_EQ(surface.view.backgroundColor2(), QColor(82, 87, 110));
    ASSERT_EQ(colours.count(), 1);
    EXPECT_EQ(colours.at(0).at(0).value<QColor>(), QColor(82, 87, 110));

    // Chosen from the menu, the group moves the mark onto "Default background".
    panel.form->actionSetDefaultBackgroundColor->trigger();
    EXPECT_TRUE(panel.form->actionSetDefaultBackgroundColor->isChecked());
    EXPECT_FALSE(panel.form->actionSetWhiteBackground->isChecked());
}

TEST(ControllerPanelBackground, CancelledDialogStillEmitsTheViewsTopColour)
{
    SurfaceView surface;
    zelQControllerWidget3DViewDialog panel(nullptr, &surface.view);
    // Two different colours, so the emitted one can be told to be the upper, (40, 50, 60), and not
    // the lower.
    surface.view.setBackgroundColor(QColor(10, 20, 30));
    surface.view.setBackgroundColor2(QColor(40, 50, 60));
    QSignalSpy colours(&panel, &zelQControllerWidget3DViewDialog::rendererToColorChanged);
    bool seen = false;
    // Armed before the trigger, which does not return until the dialog closes. The flag proves
    // that a dialog really opened.
    answerModal<zelBackgroundColorDialog>([&](zelBackgroundColorDialog *d) {
        seen = true;
        d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    panel.form->actionSetBackgroundColor->trigger();
    EXPECT_TRUE(seen);
    ASSERT_EQ(colours.count(), 1);
    EXPECT_EQ(colours.at(0).at(0).value<QColor>(), QColor(40, 50, 60));
    EXPECT_EQ(surface.view.backgroundColor(), QColor(10, 20, 30));

    // The 2D panel runs the same dialog on its view.
    SliceView slice;
    zelQControllerWidget2DViewDialog panel2(nullptr, &slice.view);
    seen = false;
    answerModal<zelBackgroundColorDialog>([&](zelBackgroundColorDialog *d) {
        seen = true;
        d->reject();
    });
    panel2.chooseBackgroundColor();
    EXPECT_TRUE(seen);
}

// ---- camera -----------------------------------------------------------------

TEST(ControllerPanelCamera, TwoDimensionalLookFromAxisKeepsScaleAndAngle)
{
    SliceView slice;
    zelQControllerWidget2DViewDialog panel(nullptr, &slice.view);
    vtkCamera *camera = slice.view.renderer()->GetActiveCamera();
    // Values a reset would hardly arrive at by itself, so finding them again after the turn means
    // that the panel kept or restored them.
    camera->SetParallelScale(7.25);
    camera->SetViewAngle(41.0);
    const Camera before(slice.view.renderer());
    panel.lookFromAxis(zelQAxes::None);
    EXPECT_TRUE(Camera(slice.view.renderer()) == before) << "None is no direction";

    panel.lookFromAxis(zelQAxes::Anterior);
    double d[3];
    camera->GetDirectionOfProjection(d);
    EXPECT_NEAR(d[1], 1.0, 1e-9); // looking from -y, the patient's front
    EXPECT_DOUBLE_EQ(camera->GetParallelScale(), 7.25);
    EXPECT_DOUBLE_EQ(camera->GetViewAngle(), 41.0);
}

TEST(ControllerPanelCamera, OrthoOnAndOffRestoresScaleAndAngleAndLookFromAxisToo)
{
    SurfaceView surface;
    zelQControllerWidget3DViewDialog panel(nullptr, &surface.view);
    vtkCamera *camera = surface.view.renderer()->GetActiveCamera();
    camera->SetParallelScale(12.5);
    camera->SetViewAngle(25.0);

    // The click goes through the button, the switch back through the slot, so the slot has to
    // uncheck the button itself. Scale and angle must hold across both changes, although resetting
    // the camera to the props would by itself overwrite the parallel scale.
    panel.form->OrthoButton->click();
    EXPECT_TRUE(panel.form->OrthoButton->isChecked());
    EXPECT_TRUE(camera->GetParallelProjection());
    EXPECT_DOUBLE_EQ(camera->GetParallelScale(), 12.5);
    EXPECT_DOUBLE_EQ(camera->GetViewAngle(), 25.0);
    panel.setOrthographicModeEnabled(false);
    EXPECT_FALSE(panel.form->OrthoButton->isChecked());
    EXPECT_FALSE(camera->GetParallelProjection());
    EXPECT_DOUBLE_EQ(camera->GetParallelScale(), 12.5);
    EXPECT_DOUBLE_EQ(camera->GetViewAngle(), 25.0);
    // Reset to the visible props each time: the focal point is the actor's centre.
    double f[3];
    camera->GetFocalPoint(f);
    EXPECT_NEAR(f[0], 30, 1e-6);
    EXPECT_NEAR(f[1], 10, 1e-6);
    EXPECT_NEAR(f[2], -5, 1e-6);

    panel.lookFromAxis(zelQAxes::Superior);
    double d[3];
    camera->GetDirectionOfProjection(d);
    EXPECT_NEAR(d[2], -1.0, 1e-9);
    EXPECT_DOUBLE_EQ(camera->GetParallelScale(), 12.5);
    EXPECT_DOUBLE_EQ(camera->GetViewAngle(), 25.0);
    double range[2];
    // The cube is 10 across, so a range fitted to it alone would be far shorter than 1000; the
    // rest has to come from the panel's margin.
    camera->GetClippingRange(range);
    EXPECT_GE(range[1] - range[0], 1000.0) << "far plane with the panel's margin";
}

TEST(ControllerPanelCamera, ResetFocalPointIgnoresTheBoxAndRestoresItsVisibility)
{
    // Run with the box on and off: the reset has to keep box and labels out of the count and
    // afterwards leave just what was there, not switch them on.
    for (bool boxShown : {true, false}) {
        SCOPED_TRACE(boxShown);
        SurfaceView surface;
        zelRenderingWindow &view = surface.view;
        // A box far off the actor: counted, it would pull the focal point to the origin.
        const double box[6] = {-100, 100, -100, 100, -100, 100};
        view.boundingBox.setBounds(box);
        view.boundingBox.setVisible(view.renderer(), boxShown ? 1 : 0);
        view.boundingBox.setLabelsVisible(view.renderer(), boxShown ? 1 : 0);
        vtkCamera *camera = view.renderer()->GetActiveCamera();
        // Moves the camera off the actor, so that the expected focal point can only come from the
        // reset.
        camera->SetFocalPoint(-40, 0, 0);
        camera->SetPosition(-40, 0, 200);
        zelQControllerWidget3DViewDialog panel(nullptr, &view);
        panel.form->CenterButton->click();
        double f[3];
        camera->GetFocalPoint(f);
        EXPECT_NEAR(f[0], 30, 1e-6);
        EXPECT_NEAR(f[1], 10, 1e-6);
        EXPECT_NEAR(f[2], -5, 1e-6);
        // The visibility flag and membership in the renderer are two separate states, and both are
        // compared. The labels also hold a camera to face, which must be the active one while they
        // are shown and must not be while they are hidden.
        EXPECT_EQ(bool(view.boundingBox.outlineActor->GetVisibility()), boxShown);
        EXPECT_EQ(view.renderer()->HasViewProp(view.boundingBox.outlineActor), boxShown);
        for (auto &label : view.boundingBox.labels.labelActors) {
            EXPECT_EQ(bool(label->GetVisibility()), boxShown);
            EXPECT_EQ(view.renderer()->HasViewProp(label), boxShown);
            EXPECT_EQ(label->GetCamera() == camera, boxShown);
        }
    }
}

TEST(ControllerPanelCamera, ZoomInThenOutRestoresTheCameraAndMovesAreRendered)
{
    SurfaceView surface;
    SliceView slice;
    zelQControllerWidget3DViewDialog panel3(nullptr, &surface.view);
    zelQControllerWidget2DViewDialog panel2(nullptr, &slice.view);

    // In 3D the two zooms are held to undo each other only up to rounding, so the positions are
    // compared to 1e-6 and not with Camera's 1e-9.
    const Camera start3(surface.view.renderer());
    panel3.form->ZoomInButton->click();
    EXPECT_FALSE(Camera(surface.view.renderer()) == start3);
    panel3.form->ZoomOutButton->click();
    const Camera back3(surface.view.renderer());
    EXPECT_NEAR(back3.p[2], start3.p[2], 1e-6);
    EXPECT_NEAR(back3.p[0], start3.p[0], 1e-6);

    const Camera start2(slice.view.renderer());
    panel2.form->ZoomInButton->click();
    // In parallel projection the scale is half the height shown, so zooming in makes it smaller.
    EXPECT_LT(slice.view.renderer()->GetActiveCamera()->GetParallelScale(), start2.scale);
    panel2.form->ZoomOutButton->click();
    EXPECT_TRUE(Camera(slice.view.renderer()) == start2);

    // Pitch, roll and yaw each move the 3D camera.
    for (QToolButton *b : {panel3.form->PitchButton, panel3.form->RollButton, panel3.form->YawButton}) {
        // Taken inside the loop, since each turn starts from where the last one left the camera.
        const Camera before(surface.view.renderer());
        b->click();
        EXPECT_FALSE(Camera(surface.view.renderer()) == before) << b->objectName().toStdString();
    }
}

TEST(ControllerPanelCamera, AxesWidgetClickTurnsTheViewOnceAndResetsSilently)
{
    SurfaceView surface;
    zelQControllerWidget3DViewDialog panel(nullptr, &surface.view);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    zelQAxesWidget *axes = panel.form->AxesWidget;
    QSignalSpy picks(axes, &zelQAxesWidget::currentAxisChanged);
    vtkCamera *camera = surface.view.renderer()->GetActiveCamera();
    QTest::mouseClick(axes, Qt::LeftButton, {}, axes->axisPosition(zelQAxes::Left).toPoint());
    // One signal for the click and none for the automatic return to None that follows it, so the
    // view is not asked to turn a second time. The picked axis has to be read from the signal,
    // since currentAxis is None again by now.
    ASSERT_EQ(picks.count(), 1);
    EXPECT_EQ(picks.at(0).at(0).value<zelQAxes::Axis>(), zelQAxes::Left);
    EXPECT_EQ(axes->currentAxis(), zelQAxes::None);
    double d[3];
    camera->GetDirectionOfProjection(d);
    EXPECT_NEAR(d[0], -1.0, 1e-9); // looking from +x, the patient's left
}

// ---- stereo -----------------------------------------------------------------

TEST(ControllerPanelStereo, MenuIndicesSetTheRenderWindowsStereoState)
{
    SurfaceView surface;
    zelQControllerWidget3DViewDialog panel(nullptr, &surface.view);
    vtkRenderWindow *window = surface.view.renderWindow();
    struct Row
    {
        QAction *action;
        int index;
        bool on;
        // The VTK constant expected; -1 when stereo is off, where the type is not compared because
        // the window keeps one all the same.
        int type;
    };
    Ui::QControllerWidget3DView *f = panel.form;
    // Mapper values and VTK's types are numbered differently: 1 is red/blue (VTK 2), 2 anaglyph
    // (7), 3 CrystalEyes (1), 4 interlaced (3). Anaglyph comes twice, so it is reached from
    // red/blue and from interlaced, and no stereo comes last because it has to undo a mode that is
    // on.
    const Row rows[] = {{f->actionSwitchToRedBlueStereo, 1, true, VTK_STEREO_RED_BLUE},
                        {f->actionSwitchToAnaglyphStereo, 2, true, VTK_STEREO_ANAGLYPH},
                        {f->actionSwitchToCrystalEyesStereo, 3, true, VTK_STEREO_CRYSTAL_EYES},
                        {f->actionSwitchToInterlacedStereo, 4, true, VTK_STEREO_INTERLACED},
                        {f->actionSwitchToAnaglyphStereo, 2, true, VTK_STEREO_ANAGLYPH},
                        {f->actionNoStereo, 0, false, -1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.index);
        row.action->trigger(); // through the group and the mapper
        EXPECT_TRUE(row.action->isChecked());
        EXPECT_EQ(bool(window->GetStereoRender()), row.on);
        if (row.on) {
            EXPECT_EQ(window->GetStereoType(), row.type);
        }
        // A frame in each mode, so a type that the render path cannot take shows up here.
        surface.view.forceRender();
    }
    EXPECT_EQ(VTK_STEREO_CRYSTAL_EYES, 1);
    EXPECT_EQ(VTK_STEREO_RED_BLUE, 2);
    EXPECT_EQ(VTK_STEREO_INTERLACED, 3);
    EXPECT_EQ(VTK_STEREO_ANAGLYPH, 7);
}

// ---- decorations ---------------------------------------------------------------

TEST(ControllerPanelDecorations, RulerAxesCubeOriginAxesDepthPeelingAndFps)
{
    SurfaceView surface;
    SliceView slice;
    zelQControllerWidget3DViewDialog panel3(nullptr, &surface.view);
    zelQControllerWidget2DViewDialog panel2(nullptr, &slice.view);
    struct Pair
    {
        zelRenderingWindow *view;
        QToolButton *ruler, *cube;
        QAction *origin;
    };
    for (const Pair &p : {Pair{&surface.view, panel3.form->RulerButton, panel3.form->SceneAxisButton,
                               panel3.form->actionSet3DOriginAxisVisible},
                          Pair{&slice.view, panel2.form->RulerButton, panel2.form->SceneAxisButton,
                               panel2.form->actionSet3DOriginAxisVisible}}) {
        SCOPED_TRACE(p.view->renderWindow()->GetWindowName());
        vtkRenderer *ren = p.view->renderer();
        p.ruler->click();
        // Both states must move together: switched off, the ruler leaves the renderer and is
        // hidden as well.
        EXPECT_TRUE(ren->HasViewProp(p.view->ruler));
        EXPECT_TRUE(p.view->ruler->GetVisibility());
        p.ruler->click();
        EXPECT_FALSE(ren->HasViewProp(p.view->ruler));
        EXPECT_FALSE(p.view->ruler->GetVisibility());

        vtkOrientationMarkerWidget *marker = p.view->axesCube->markerWidget;
        // The axes cube starts on in 3D and off in 2D, so the checks are relative to the start:
        // one click inverts it, the second brings it back.
        const bool startsOn = p.cube->isChecked();
        EXPECT_EQ(bool(marker->GetEnabled()), startsOn);
        p.cube->click();
        EXPECT_EQ(bool(marker->GetEnabled()), !startsOn);
        // A marker widget needs an interactor before it can be enabled, and it has to be this
        // view's own.
        EXPECT_EQ(marker->GetInteractor(), p.view->interactor());
        p.cube->click();
        EXPECT_EQ(bool(marker->GetEnabled()), startsOn);

        p.origin->trigger();
        EXPECT_TRUE(p.origin->isChecked());
        EXPECT_TRUE(ren->HasViewProp(p.view->originAxes));
        p.origin->trigger();
        EXPECT_FALSE(p.origin->isChecked());
        EXPECT_FALSE(ren->HasViewProp(p.view->originAxes));
    }

    // Bounding box and labels of the 3D view.
    panel3.form->actionSet3DAxisVisible->trigger();
    EXPECT_FALSE(panel3.form->actionSet3DAxisVisible->isChecked());
    EXPECT_FALSE(surface.view.renderer()->HasViewProp(surface.view.boundingBox.outlineActor));
    panel3.form->actionSet3DAxisVisible->trigger();
    EXPECT_TRUE(surface.view.renderer()->HasViewProp(surface.view.boundingBox.outlineActor));
    panel3.set3DAxisLabelVisible(true);
    EXPECT_TRUE(surface.view.renderer()->HasViewProp(surface.view.boundingBox.labels.labelActors[0]));
    panel3.form->actionSet3DAxisLabelVisible->trigger();
    EXPECT_FALSE(surface.view.renderer()->HasViewProp(surface.view.boundingBox.labels.labelActors[0]));

    panel3.depthPeelingAction->trigger();
    EXPECT_TRUE(surface.view.useDepthPeeling());
    panel3.showFPSAction->trigger();
    EXPECT_TRUE(surface.view.isFPSVisible());
    surface.view.forceRender();
    panel3.depthPeelingAction->trigger();
    panel3.showFPSAction->trigger();
    EXPECT_FALSE(surface.view.useDepthPeeling());
    EXPECT_FALSE(surface.view.isFPSVisible());

    // Flip and interpolation menus reach the view.
    panel2.form->actionInterpolationNearest->trigger();
    EXPECT_EQ(slice.view.viewer->GetImageActor()->GetProperty()->GetInterpolationType(), 0);
    panel2.form->actionInterpolationCubic->trigger();
    EXPECT_EQ(slice.view.viewer->GetImageActor()->GetProperty()->GetInterpolationType(), 2);
}

// ---- snapshots ---------------------------------------------------------------

TEST(ControllerPanelSnapshot, NamedShotsAreNumberedPngsOfTheViewsSize)
{
    freshPictures();
    SliceView slice;
    zelQControllerWidget2DViewDialog panel(nullptr, &slice.view);
    {
        PromptScript prompt("CT");
        // Button and slot share one counter and the same name, so the two shots become _0 and _1
        // instead of the second overwriting the first. The file name is the answer, the view's
        // name and the number: CT, Axial, 0.
        panel.form->ScreenshotButton->click();
        panel.createSceneSnaphot();
        EXPECT_EQ(prompt.asked, 2);
        EXPECT_EQ(prompt.askedWith, &panel);
    }
    const QString folder = picturesFolder();
    EXPECT_EQ(folder, QDir::homePath() + "/Pictures");
    // The picture has to match the render window in real pixels, not the widget's size in Qt
    // units, which differs on a scaled screen.
    const int *size = slice.view.renderWindow()->GetSize();
    for (const char *name : {"CT_Axial_0.png", "CT_Axial_1.png"}) {
        SCOPED_TRACE(name);
        QImage shot(folder + "/" + name);
        ASSERT_FALSE(shot.isNull());
        EXPECT_EQ(shot.width(), size[0]);
        EXPECT_EQ(shot.height(), size[1]);
    }

    SurfaceView surface;
    zelQControllerWidget3DViewDialog panel3(nullptr, &surface.view);
    {
        PromptScript prompt("Scan 1");
        panel3.form->ScreenshotButton->click();
    }
    EXPECT_FALSE(QImage(folder + "/Scan 1_Surface_0.png").isNull());

    // Cancel and an empty name take no picture.
    const QStringList before = pngsUnderHome();
    {
        // Two refusals kept apart: the first has a usable name but is cancelled, the second is
        // accepted with no name. The scripts are nested and unwind in reverse, which leaves the
        // original prompt in place.
        PromptScript cancel("Other", false);
        panel3.createSceneSnaphot();
        PromptScript empty("");
        panel3.createSceneSnaphot();
    }
    EXPECT_EQ(pngsUnderHome(), before);
}

TEST(ControllerPanelSnapshot, TheDefaultPromptIsTheStaysOnTopNameDialog)
{
    freshPictures();
    SurfaceView surface;
    zelQControllerWidget3DViewDialog panel(nullptr, &surface.view);
    QString title, label, text;
    QWidget *parent = nullptr;
    bool onTop = false;
    // No PromptScript here, so the real name dialog opens and has to be answered from inside its
    // loop. Its properties are copied to locals because the dialog may be gone once
    // createSceneSnaphot returns.
    answerModal<QInputDialog>([&](QInputDialog *d) {
        title = d->windowTitle();
        label = d->labelText();
        text = d->textValue();
        parent = d->parentWidget();
        onTop = d->windowFlags() & Qt::WindowStaysOnTopHint;
        // Accepted untouched, so the suggested name View goes into the file name.
        d->accept();
    });
    panel.createSceneSnaphot();
    EXPECT_EQ(title, "Snapshot (Saving in Pictures folder)");
    EXPECT_EQ(label, "Name:");
    EXPECT_EQ(text, "View");
    EXPECT_EQ(parent, &panel);
    EXPECT_TRUE(onTop);
    EXPECT_TRUE(QFile::exists(picturesFolder() + "/View_Surface_0.png"));
}

TEST(ControllerPanelSnapshot, NamesThatLeaveThePicturesFolderAreRefused)
{
    freshPictures();
    SliceView slice;
    zelQControllerWidget2DViewDialog panel(nullptr, &slice.view);
    // Taken first and compared at the end, so a picture written elsewhere under home counts as a
    // failure too.
    const QStringList before = pngsUnderHome();
    // A slash inside a name, ".." alone and both together; "/abs" is the absolute case. Joined to
    // the folder unchecked, "../x" would give x_Axial_0.png in home, the file looked for at the
    // end.
    for (const char *name : {"a/b", "..", "../x", "x/../y", "/abs"}) {
        SCOPED_TRACE(name);
        PromptScript prompt(name);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(createNamedSnapshot(&panel, &slice.view));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(kSnapshotNameRefused), std::string::npos) << err;
        EXPECT_EQ(std::string(kSnapshotNameRefused), "Snapshot name may not contain \"/\" or \"..\"!");
    }
    EXPECT_EQ(pngsUnderHome(), before);
    EXPECT_TRUE(QDir(picturesFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_FALSE(QFile::exists(QDir::homePath() + "/x_Axial_0.png"));
}

TEST(ControllerPanelSnapshot, MissingFolderIsCreatedAndAFileInItsPlaceFails)
{
    const QString folder = picturesFolder();
    QDir(folder).removeRecursively();
    ASSERT_FALSE(QFileInfo::exists(folder));
    SliceView slice;
    zelQControllerWidget2DViewDialog panel(nullptr, &slice.view);
    {
        PromptScript prompt("CT");
        EXPECT_TRUE(createNamedSnapshot(&panel, &slice.view));
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFile::exists(folder + "/CT_Axial_0.png"));

    // A plain file where the folder should be: the failure is told, nothing claimed.
    QDir(folder).removeRecursively();
    {
        // The inner scope closes the file, which puts its text on disk before the snapshot runs
        // into it.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
    }
    // Constructing the window makes it g_mainWindow, whose status bar is where the failure message
    // is expected.
    zelMainWindow window;
    window.resize(1800, 600);
    ASSERT_EQ(zelMainWindow::g_mainWindow, &window);
    {
        PromptScript prompt("Scan");
        testing::internal::CaptureStdout();
        EXPECT_FALSE(createNamedSnapshot(&panel, &slice.view));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("saved as"), std::string::npos) << out;
    }
    EXPECT_EQ(window.statusBar()->currentMessage(),
              "Couldn't save the snapshot " + folder + "/Scan_Axial_0.png!");
    EXPECT_TRUE(QFileInfo(folder).isFile());
    // A failed shot must not use up a number. The view has already taken CT_Axial_0, so 0 also
    // shows that another name starts the count afresh.
    EXPECT_EQ(slice.view.captureFilter->GetShotCounter(), 0);

    // The same name once the folder is back starts at 0.
    QFile::remove(folder);
    {
        PromptScript prompt("Scan");
        EXPECT_TRUE(createNamedSnapshot(&panel, &slice.view));
    }
    EXPECT_TRUE(QFile::exists(folder + "/Scan_Axial_0.png"));
}

// ---- animation ---------------------------------------------------------------

namespace {
// Angle of the camera about the vertical y axis, in radians, seen from its focal point: 0 when it
// stands on the +z side, pi/2 on the +x side. atan2 jumps from pi to -pi, which does no harm where
// only a difference from the start is looked for.
double azimuthOf(vtkCamera *camera)
{
    double p[3], f[3];
    camera->GetPosition(p);
    camera->GetFocalPoint(f);
    return std::atan2(p[0] - f[0], p[2] - f[2]);
}
} // namespace

TEST(ControllerPanelAnimation, SpinStartsAndStopsByModeAndTheButtonsAreExclusive)
{
    SurfaceView surface;
    zelQControllerWidget3DViewDialog panel(nullptr, &surface.view);
    vtkCamera *camera = surface.view.renderer()->GetActiveCamera();
    const double start = azimuthOf(camera);
    panel.setAnimationMode(1);
    EXPECT_TRUE(panel.form->SpinButton->isChecked());
    EXPECT_TRUE(surface.view.spinEnabled());
    // A loaded machine may need longer than 300 ms for the first step.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(azimuthOf(camera) - start) > 1e-6; }, 1000));
    panel.setAnimationMode(0);
    EXPECT_FALSE(surface.view.spinEnabled());
    EXPECT_FALSE(panel.form->SpinButton->isChecked());
    // Copied right after the stop: 300 ms of running events without a change show that no timer
    // keeps turning the camera.
    const Camera stopped(surface.view.renderer());
    QTest::qWait(300);
    EXPECT_TRUE(Camera(surface.view.renderer()) == stopped);

    panel.setAnimationMode(2);
    EXPECT_TRUE(surface.view.rockEnabled());
    EXPECT_FALSE(surface.view.spinEnabled());
    panel.setAnimationMode(0);
    EXPECT_FALSE(surface.view.rockEnabled());

    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Real clicks from here on, which go through the button group. A click on rock releases spin
    // and has to stop it in the view. The last click unchecks rock and leaves no button down,
    // which a plain exclusive QButtonGroup does not allow; this group has to.
    QTest::mouseClick(panel.form->SpinButton, Qt::LeftButton);
    EXPECT_TRUE(panel.form->SpinButton->isChecked());
    EXPECT_TRUE(surface.view.spinEnabled());
    QTest::mouseClick(panel.form->RockButton, Qt::LeftButton);
    EXPECT_FALSE(panel.form->SpinButton->isChecked());
    EXPECT_TRUE(panel.form->RockButton->isChecked());
    EXPECT_FALSE(surface.view.spinEnabled());
    EXPECT_TRUE(surface.view.rockEnabled());
    QTest::mouseClick(panel.form->RockButton, Qt::LeftButton);
    EXPECT_FALSE(panel.form->RockButton->isChecked());
    EXPECT_FALSE(surface.view.rockEnabled());
    EXPECT_FALSE(surface.view.spinEnabled());
}

// ---- pictures ------------------------------------------------------------------

TEST(ControllerPanelPixels, FlipBothShowsTheUnflippedPictureTurnedHalfRound)
{
    SliceView slice;
    zelQControllerWidget2DViewDialog panel(nullptr, &slice.view);
    // Nearest neighbour keeps each slice pixel a hard-edged block, so a flipped frame can be
    // matched against a mirrored one.
    panel.setInterpolationMode(0);
    panel.resetFocalPoint();
    const QImage plain = grab(slice.view);
    panel.form->actionFlipBoth->trigger();
    const QImage flipped = grab(slice.view);
    const QImage turned = plain.mirrored(true, true);
    EXPECT_LE(regressionError(flipped, turned), 10.0);
    // Not a picture that looks the same either way.
    EXPECT_GT(regressionError(flipped, plain), 10.0);

    // Other codes only render.
    const Camera before(slice.view.renderer());
    panel.setFlipType(5);
    EXPECT_TRUE(Camera(slice.view.renderer()) == before);
}

TEST(ControllerPanelPixels, AxesCubeOffLeavesPlainBackgroundAndWhiteTurnsTheCornerWhite)
{
    // No actor is added, so apart from the axes cube the corner should hold only background.
    zelPolyWindow view;
    showView(view);
    zelQControllerWidget3DViewDialog panel(nullptr, &view);
    const double blue[3] = {0.2, 0.4, 0.6};
    panel.setBackgroundColor(blue);
    const QColor background = QColor::fromRgbF(0.2, 0.4, 0.6);
    // The marker sits in the lower left 17 % of the view.
    auto cornerDiffers = [&](const QImage &image) {
        // Counts pixels more than 3 levels off in some channel. For a 200 by 200 picture that is y
        // 170 to 199 and x 0 to 29, 900 pixels; QImage counts y from the top, so these are the
        // lowest rows. The area is kept a little inside the marker's 17 %.
        const int w = image.width(), h = image.height();
        int differing = 0;
        for (int y = int(h * 0.85); y < h; ++y)
            for (int x = 0; x < int(w * 0.15); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - background.red()) > 3 || std::abs(c.green() - background.green()) > 3 ||
                    std::abs(c.blue() - background.blue()) > 3)
                    ++differing;
            }
        return differing;
    };
    ASSERT_TRUE(panel.form->SceneAxisButton->isChecked());
    // More than 20 of those pixels have to be cube, a low bar that a stray pixel still does not
    // reach; with the cube off not one may differ.
    EXPECT_GT(cornerDiffers(grab(view)), 20) << "the axes cube shows";
    panel.form->SceneAxisButton->click();
    EXPECT_EQ(cornerDiffers(grab(view)), 0);

    panel.form->actionSetWhiteBackground->trigger();
    const QImage white = grab(view);
    expectColour(white.pixelColor(white.width() - 3, 2), QColor(255, 255, 255));
    expectColour(white.pixelColor(2, 2), QColor(255, 255, 255));
}

// ---- the layout manager's hook ---------------------------------------------------

TEST(ControllerPanelPopup, CreateForPopupMovesTheControlsAndKeepsThePanelHidden)
{
    SurfaceView surface;
    SliceView slice(false);
    // Declared after the views, so the popups and the controls in them are destroyed while the
    // views still exist.
    QWidget popup3, popup2;
    auto *panel3 = zelQControllerWidget3DViewDialog::createForPopup(&surface.view, "Surface", &popup3);
    auto *panel2 = zelQControllerWidget2DViewDialog::createForPopup(&slice.view, "Axial", &popup2);
    EXPECT_EQ(panel3->windowTitle(), "Surface");
    EXPECT_EQ(panel2->windowTitle(), "Axial");
    // The popup takes over the panel's top layout, and with it the controls become children of the
    // popup; the panel is left with no layout and only serves as the object behind them.
    EXPECT_EQ(popup3.layout(), panel3->form->gridLayout_2);
    EXPECT_EQ(panel3->layout(), nullptr);
    EXPECT_EQ(panel3->form->OrthoButton->window(), &popup3);
    EXPECT_EQ(panel2->form->ZoomInButton->window(), &popup2);
    EXPECT_FALSE(panel3->isVisible());
    // The controls still drive the view from their new home.
    popup3.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup3));
    // The click is on the button in the popup while the panel that owns the slot stays hidden, so
    // the connections have to survive the move.
    QTest::mouseClick(panel3->form->OrthoButton, Qt::LeftButton);
    EXPECT_TRUE(surface.view.renderer()->GetActiveCamera()->GetParallelProjection());
    EXPECT_FALSE(panel3->isVisible());
    // For people to look at.
    popup3.grab().save(qvtest::outputDir() + "/controller-panel-3d.png");
    popup2.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup2));
    popup2.grab().save(qvtest::outputDir() + "/controller-panel-2d.png");
    // Controls go with their popup; the panels keep their actions and menus.
    delete panel3;
    delete panel2;
}
