// The shared view base: construction, the volume-rendering policy, clipping,
// background settings, origin axes and logo. Views here are never shown.
#include "testsupport.h"
#include "views/zelaxes3d.h"
#include "views/zellogowidget.h"
#include "views/zelrenderingwindow.h"
#include "views/zelscreencapturefilter.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkActor.h>
#include <vtkAxesActor.h>
#include <vtkAxisActor2D.h>
#include <vtkCamera.h>
#include <vtkCubeSource.h>
#include <vtkCullerCollection.h>
#include <vtkFixedPointVolumeRayCastMapper.h>
#include <vtkImageData.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkLegendScaleActor.h>
#include <vtkLinearTransform.h>
#include <vtkNew.h>
#include <vtkOpenGLGPUVolumeRayCastMapper.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSmartVolumeMapper.h>
#include <vtkTextProperty.h>
#include <vtkVolume.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using TVX::zelRendererCameraController;
using TVX::zelRenderingWindow;

namespace {

// Builds an actor whose bounds are exactly the given box, for tests that depend on the scene's
// extent. The source and mapper outlive their local handles because the actor references the
// mapper and the mapper its input pipeline.
vtkSmartPointer<vtkActor> boxActor(double x0, double x1, double y0, double y1, double z0, double z1)
{
    vtkNew<vtkCubeSource> cube;
    cube->SetBounds(x0, x1, y0, y1, z0, z1);
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(cube->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

// The scalars are allocated but not filled. The image serves as mapper input in tests that draw
// nothing, so its values don't matter.
vtkSmartPointer<vtkImageData> smallImage()
{
    auto img = vtkSmartPointer<vtkImageData>::New();
    img->SetDimensions(8, 8, 8);
    img->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
    return img;
}

} // namespace

TEST(RenderingWindow, ConstructionPerViewName)
{
    // The same set of defaults must hold for each of these names; the name changes the window, the
    // widget and the capture's base name.
    for (const char *name : {"Volume", "Surface", "Axial: IS", "Coronal: PA", "Sagittal: LR"}) {
        SCOPED_TRACE(name);
        zelRenderingWindow view(name);
        EXPECT_STREQ(name, view.renderWindow()->GetWindowName());
        EXPECT_EQ(QString(name), view.VTKWidget()->objectName());
        EXPECT_EQ(QString(name), view.VTKWidget()->windowTitle());
        EXPECT_EQ(name, view.captureFilter->GetBaseName());
        EXPECT_EQ(0, view.captureFilter->GetShotCounter());

        EXPECT_FALSE(view.orientationWidgetVisible());
        EXPECT_DOUBLE_EQ(0.05, view.zoomFactor());
        // The directions are compared by their integer values, so reordering the enumerators would
        // fail here.
        EXPECT_EQ(0, int(view.pitchDirection()));
        EXPECT_EQ(3, int(view.rollDirection()));
        EXPECT_EQ(4, int(view.yawDirection()));
        // This flag is static in vtkObject, so constructing a view silences VTK warnings for the
        // whole process, not just for this view.
        EXPECT_FALSE(vtkObject::GetGlobalWarningDisplay());

        double f[3];
        view.renderer()->GetActiveCamera()->GetFocalPoint(f);
        EXPECT_NEAR(0, f[0], 1e-9);
        EXPECT_NEAR(0, f[1], 1e-9);
        EXPECT_NEAR(0, f[2], 1e-9);
        // VTK's own camera starts at distance 1 from the origin, so a distance above 100 shows
        // that the view has moved it.
        EXPECT_GT(view.renderer()->GetActiveCamera()->GetDistance(), 100);

        auto *style = vtkInteractorStyleTrackballCamera::SafeDownCast(view.interactor()->GetInteractorStyle());
        ASSERT_NE(nullptr, style);
        EXPECT_EQ(view.renderer(), style->GetDefaultRenderer());
        // This is 20 to the power 1.5, divided by 10: 89.4427191 / 10. It equals what
        // setUpdateRate(20) gives at quality 0.
        EXPECT_NEAR(8.94427191, view.interactor()->GetDesiredUpdateRate(), 1e-8);
        // VTK takes the inverse of the rate as the time a frame may use, so a still image may take
        // up to 10000 seconds and is not coarsened to save time.
        EXPECT_DOUBLE_EQ(0.0001, view.interactor()->GetStillUpdateRate());
        // A VTK renderer starts with a coverage culler, which shares out render time by screen
        // area and can skip small props; the view must have removed it.
        EXPECT_EQ(0, view.renderer()->GetCullers()->GetNumberOfItems());

        vtkLegendScaleActor *ruler = view.ruler;
        EXPECT_FALSE(ruler->GetRightAxisVisibility());
        EXPECT_TRUE(ruler->GetTopAxisVisibility());
        EXPECT_TRUE(ruler->GetLeftAxisVisibility());
        EXPECT_FALSE(ruler->GetBottomAxisVisibility());
        EXPECT_EQ(65, ruler->GetTopBorderOffset());
        EXPECT_EQ(145, ruler->GetLeftBorderOffset());
        EXPECT_FALSE(ruler->GetLegendVisibility());
        // Mode 0 labels the axes with distances, not with x and y coordinates.
        EXPECT_EQ(0, ruler->GetLabelMode());
        EXPECT_FALSE(ruler->GetVisibility());
        // The ruler is fully configured at construction but stays out of the renderer, besides
        // being invisible.
        EXPECT_FALSE(view.renderer()->HasViewProp(ruler));
        // The two axes that are switched on, each with its own font size; their other settings are
        // the same.
        const std::pair<vtkAxisActor2D *, int> axes[2] = {{ruler->GetLeftAxis(), 40}, {ruler->GetTopAxis(), 80}};
        for (const auto &[axis, size] : axes) {
            vtkTextProperty *t = axis->GetLabelTextProperty();
            EXPECT_TRUE(t->GetBold());
            EXPECT_FALSE(t->GetItalic());
            EXPECT_FALSE(t->GetShadow());
            EXPECT_EQ(size, t->GetFontSize());
            EXPECT_STREQ("Arial", t->GetFontFamilyAsString());
            EXPECT_EQ(5, axis->GetNumberOfLabels());
            EXPECT_EQ(4, axis->GetNumberOfMinorTicks());
            EXPECT_TRUE(axis->GetTickVisibility());
            EXPECT_FALSE(axis->GetRulerMode());
            EXPECT_FALSE(axis->GetAdjustLabels());
            EXPECT_FALSE(axis->GetPickable());
            EXPECT_FALSE(axis->GetDragable());
            // Together with the next check this makes the sizes 40 and 80 count. Otherwise VTK
            // would derive the label size from the axis length.
            EXPECT_FALSE(axis->GetSizeFontRelativeToAxis());
            EXPECT_TRUE(axis->GetUseFontSizeFromProperty());
        }

        EXPECT_FALSE(view.renderer()->HasViewProp(view.originAxes));
        EXPECT_FALSE(view.originAxes->GetAxisLabels());
        for (vtkActor *a : {view.cursorAxes->xAxisActor.Get(), view.cursorAxes->yAxisActor.Get(),
                            view.cursorAxes->zAxisActor.Get()})
            EXPECT_FALSE(view.renderer()->HasViewProp(a));
        EXPECT_EQ(nullptr, view.axesCube.Get());
        EXPECT_EQ(0, view.interactiveQuality);
        // Zero stands for no request: the quality test below shows that the mappers then keep
        // their own memory limit.
        EXPECT_EQ(0, view.gpuMemorySize);
    }
}

// The desired rate is the given rate, at least 1e-4, to the power 1.5 and divided by 10. Quality 2
// bypasses this and asks for the lowest rate the interactor accepts.
TEST(RenderingWindow, UpdateRateFollowsTheQuality)
{
    struct Case
    {
        int quality;
        double rate;
        double desired;
    };
    // Rate 20 gives 89.44 / 10 = 8.944 and rate 5 gives 11.18 / 10 = 1.118. Rate 0 counts as 1e-4,
    // which gives 1e-7, below the interactor's minimum of 0.0001.
    const Case cases[] = {
        {0, 20, std::pow(20.0, 1.5) / 10}, {1, 5, std::pow(5.0, 1.5) / 10},
        {1, 0, 0.0001},                    // pow(1e-4, 1.5) / 10 is raised to the interactor's minimum
        {0, -3, 0.0001},                   // negative rates count as 1e-4
        {2, 20, 0.0001},                   // Maximum ignores the rate: full quality while turning
        {2, 0, 0.0001},
    };
    zelRenderingWindow view("Volume");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " rate " << c.rate);
        // The quality is a plain field, so it must be set before setUpdateRate(), which reads it;
        // changing it alone moves no rate.
        view.interactiveQuality = c.quality;
        view.setUpdateRate(c.rate);
        EXPECT_NEAR(c.desired, view.interactor()->GetDesiredUpdateRate(), 1e-9);
    }
}

namespace {

// Puts one volume per mapper class into a renderer, in a known state, so that a test can tell
// which settings a quality code writes and which it leaves. It has to be built before
// setInteractiveQuality() is called, since that call works on the volumes then present.
struct Mappers
{
    vtkNew<vtkFixedPointVolumeRayCastMapper> cpu;
    vtkNew<vtkOpenGLGPUVolumeRayCastMapper> gpu;
    vtkNew<vtkSmartVolumeMapper> other;
    vtkNew<vtkVolume> cpuVolume, gpuVolume, otherVolume;

    explicit Mappers(vtkRenderer *ren)
    {
        // The mappers keep their own references, so the image survives this local pointer.
        auto img = smallImage();
        cpu->SetInputData(img);
        gpu->SetInputData(img);
        other->SetInputData(img);
        cpuVolume->SetMapper(cpu);
        gpuVolume->SetMapper(gpu);
        otherVolume->SetMapper(other);
        ren->AddVolume(cpuVolume);
        ren->AddVolume(gpuVolume);
        ren->AddVolume(otherVolume);
        // A state that none of the quality codes sets.
        cpu->AutoAdjustSampleDistancesOn();
        cpu->LockSampleDistanceToInputSpacingOn();
        // 0.75 is neither the 1.0 nor the 0.5 that the codes set, so finding it later proves that
        // the value was not written.
        cpu->SetImageSampleDistance(0.75);
        gpu->AutoAdjustSampleDistancesOn();
        gpu->LockSampleDistanceToInputSpacingOn();
        // Jittering starts off because the test expects it on for each code, including one that
        // touches no other switch.
        gpu->UseJitteringOff();
        other->AutoAdjustSampleDistancesOn();
        // The policy caps its distance at 1.0, so 3.0 cannot be mistaken for one of its results.
        other->SetSampleDistance(3.0f);
    }
};

} // namespace

// Runs each quality code with and without a memory request and with and without a window size. The
// code selects the switches, while the sample distance depends on camera and window alone.
TEST(RenderingWindow, InteractiveQualityTable)
{
    struct Case
    {
        int quality;
        int cpuAuto, cpuLock;
        // The spacing of rays in pixels, for the CPU mapper alone: 0.5 casts two rays along each
        // pixel edge, so four per pixel.
        double imageSampleDistance;
        int gpuAuto, gpuLock;
    };
    // Quality 7 changes no switch: the set-up values stay.
    const Case cases[] = {{0, 1, 0, 1.0, 1, 0}, {1, 0, 1, 1.0, 0, 1}, {2, 0, 0, 0.5, 0, 0}, {7, 1, 1, 0.75, 1, 1}};
    // The second value is 512 shifted by 20 bits, 536870912 bytes.
    for (const std::int64_t memory : {std::int64_t(0), std::int64_t(512) << 20}) {
        // Without a size the window has no height to divide by, so the pixel size is infinite and
        // the cap of 1.0 decides.
        for (const bool sized : {true, false}) {
            for (const Case &c : cases) {
                SCOPED_TRACE(testing::Message() << "quality " << c.quality << " memory " << memory << " sized "
                                                << sized);
                zelRenderingWindow view("Volume");
                view.gpuMemorySize = memory;
                if (sized)
                    view.renderWindow()->SetSize(400, 300);
                Mappers m(view.renderer());
                // Read before the quality is applied, since it is the expected value when no
                // memory size was requested.
                const vtkIdType defaultMemory = m.gpu->GetMaxMemoryInBytes();

                vtkCamera *cam = view.renderer()->GetActiveCamera();
                // The world height of one pixel at the focal point: twice the distance times the
                // tangent of half the view angle, over 300 rows. At 30 degrees and distance 300
                // that is 160.8 / 300 = 0.536. The rounded 3.1416 has to match the view's own
                // formula: it differs from pi by about 2.3 parts in a million, more than
                // EXPECT_FLOAT_EQ tolerates once the value is below the cap.
                const double d = sized ? cam->GetDistance() * 2 * std::tan(cam->GetViewAngle() * 3.1416 / 360) / 300
                                       : INFINITY;
                const double s = std::min(1.0, d);

                testing::internal::CaptureStdout();
                view.setInteractiveQuality(c.quality);
                // The capture ends before the checks start, so that their failure messages still
                // reach the console. A find() result of 0 means that the output begins with this
                // text.
                const std::string out = testing::internal::GetCapturedStdout();
                EXPECT_EQ(0u, out.find("Sample distances: ")) << out;

                EXPECT_EQ(c.quality, view.interactiveQuality);
                EXPECT_EQ(c.cpuAuto, m.cpu->GetAutoAdjustSampleDistances());
                EXPECT_EQ(c.cpuLock, m.cpu->GetLockSampleDistanceToInputSpacing());
                EXPECT_FLOAT_EQ(float(c.imageSampleDistance), m.cpu->GetImageSampleDistance());
                EXPECT_FLOAT_EQ(float(s), m.cpu->GetSampleDistance());
                // The still and the interactive distance are the same, so turning the volume
                // doesn't change the sampling step.
                EXPECT_FLOAT_EQ(float(s), m.cpu->GetInteractiveSampleDistance());

                EXPECT_EQ(c.gpuAuto, m.gpu->GetAutoAdjustSampleDistances());
                EXPECT_EQ(c.gpuLock, m.gpu->GetLockSampleDistanceToInputSpacing());
                EXPECT_FLOAT_EQ(float(s), m.gpu->GetSampleDistance());
                EXPECT_EQ(memory ? vtkIdType(memory) : defaultMemory, m.gpu->GetMaxMemoryInBytes());
                EXPECT_TRUE(m.gpu->GetUseJittering());

                // Other mapper classes are left alone.
                EXPECT_TRUE(m.other->GetAutoAdjustSampleDistances());
                EXPECT_FLOAT_EQ(3.0f, m.other->GetSampleDistance());
            }
        }
    }
}

// The fit scale is half the world height needed to show the whole plane: half of the larger of the
// vertical extent and the horizontal extent times height / width.
TEST(RenderingWindow, FitScaleTable)
{
    struct Case
    {
        int planeCode;
        // In VTK order: xmin, xmax, ymin, ymax, zmin, zmax.
        double bounds[6];
        int w, h;
        double scale;
    };
    // In the 600x200 row the width needs 200 * 200 / 600 = 66.7, less than the height's 100, so
    // the scale is 50. In the 200x400 row the width needs 200 * 400 / 200 = 400, so it is 200.
    const Case cases[] = {
        {1, {0, 200, 0, 100, 0, 50}, 400, 400, 100}, // x/z: the width limits
        {2, {0, 200, 0, 100, 0, 50}, 400, 400, 50},  // y/z
        {0, {0, 200, 0, 100, 0, 50}, 400, 400, 100}, // x/y
        {7, {0, 200, 0, 100, 0, 50}, 400, 400, 100}, // any other code: x/y
        {0, {0, 100, 0, 200, 0, 1}, 400, 400, 100},  // the height limits
        {0, {0, 200, 0, 100, 0, 1}, 600, 200, 50},
        {0, {0, 200, 0, 100, 0, 1}, 200, 400, 200},
        {2, {0, 4, -2, 1, 0, 0}, 400, 400, 1.5},     // a flat extent divides nothing
        {0, {0, 0, 0, 6, 0, 4}, 400, 400, 3},        // one voxel wide: the other extent
        {2, {0, 6, 0, 0, 0, 4}, 400, 200, 2},        // and with a wide viewport
        {0, {3, 3, 2, 2, 0, 4}, 400, 400, 0.5},      // one voxel in the plane: its spacing
        {1, {3, 3, 2, 2, 1, 1}, 400, 400, 0.5},      // a one-voxel image
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.planeCode << " " << c.w << "x" << c.h);
        vtkNew<vtkRenderWindow> window;
        vtkNew<vtkRenderer> ren;
        // The renderer gets its size from the window it belongs to, so it must be added before the
        // scale is computed. Nothing is rendered.
        window->AddRenderer(ren);
        window->SetSize(c.w, c.h);
        vtkNew<zelRendererCameraController> controller;
        EXPECT_STREQ("zelRendererCameraController", controller->GetClassName());
        EXPECT_TRUE(controller->IsA("vtkObject"));
        // The controller is filled through its fields. No spacing is set, so the one-voxel rows
        // rely on its initial one.
        controller->controllerRenderer = ren;
        controller->planeCode = c.planeCode;
        std::copy(c.bounds, c.bounds + 6, controller->imageBounds);
        EXPECT_DOUBLE_EQ(c.scale, controller->computeFitScale());
    }
}

TEST(RenderingWindow, ClippingRange)
{
    {
        SCOPED_TRACE("empty scene");
        zelRenderingWindow view("Volume");
        vtkCamera *cam = view.renderer()->GetActiveCamera();
        cam->SetClippingRange(12, 34);
        // With no visible prop there are no bounds to fit, so the range must stay as it was.
        view.updateClippingRange(50);
        double r[2];
        cam->GetClippingRange(r);
        EXPECT_DOUBLE_EQ(12, r[0]);
        EXPECT_DOUBLE_EQ(34, r[1]);
    }
    {
        SCOPED_TRACE("camera along -z: near kept, far = near + z extent + margin");
        zelRenderingWindow view("Volume");
        view.renderer()->AddActor(boxActor(0, 100, 0, 100, 0, 100));
        vtkCamera *cam = view.renderer()->GetActiveCamera();
        cam->SetFocalPoint(50, 50, 50);
        cam->SetPosition(50, 50, 500);
        cam->SetViewUp(0, 1, 0);
        // The box spans distances 400 to 500 from the camera. The near plane at 450 already lies
        // inside it and must still be kept, while the far plane at 460 falls short of the back
        // face and has to move.
        cam->SetClippingRange(450, 460);
        view.updateClippingRange(200);
        double r[2];
        cam->GetClippingRange(r);
        EXPECT_DOUBLE_EQ(450, r[0]);
        EXPECT_DOUBLE_EQ(450 + 100 + 200, r[1]);
    }
    {
        SCOPED_TRACE("camera along +x on a long box: far covers the box");
        zelRenderingWindow view("Volume");
        view.renderer()->AddActor(boxActor(0, 500, 0, 50, 0, 50));
        vtkCamera *cam = view.renderer()->GetActiveCamera();
        cam->SetFocalPoint(250, 25, 25);
        // The view looks along the 500 long side. Near plus z extent plus margin would give 10 +
        // 50 + 50 = 110 and cut the box off, so the far plane has to follow the depth along the
        // view direction.
        cam->SetPosition(-100, 25, 25);
        cam->SetViewUp(0, 0, 1);
        cam->SetClippingRange(10, 20);
        view.updateClippingRange(50);
        double r[2];
        cam->GetClippingRange(r);
        EXPECT_DOUBLE_EQ(10, r[0]);
        EXPECT_GE(r[1], 600); // the far end of the box is 600 away
    }
}

// Writes two colours from one view, checks the stored keys directly and reads them back into
// another view, so a matching mistake in writing and reading would still show.
TEST(RenderingWindow, BackgroundSettingsRoundTripPerViewName)
{
    for (const char *name : {"Volume", "Surface", "Axial", "Coronal", "Sagittal"}) {
        SCOPED_TRACE(name);
        const QColor bottom(10, 20, 30), top(200, 150, 100);
        {
            zelRenderingWindow view("x");
            // The view was built as "x", so the keys checked below prove that the group is the
            // window's current name and not the one given at construction.
            view.renderWindow()->SetWindowName(name); // as the slice views manager renames them
            view.setBackgroundColor(bottom);
            view.setBackgroundColor2(top);
            view.writeBackgroundSettings();
        }
        {
            QSettings s(QCoreApplication::organizationName(), QCoreApplication::applicationName());
            EXPECT_EQ(bottom, s.value(QString(name) + "/BackgroundColor").value<QColor>());
            EXPECT_EQ(top, s.value(QString(name) + "/BackgroundColor2").value<QColor>());
        }
        // This view is given no colours by the test; they have to come from the settings.
        zelRenderingWindow view(name);
        view.readBackgroundSettings();
        EXPECT_EQ(bottom, view.backgroundColor());
        EXPECT_EQ(top, view.backgroundColor2());
    }
    EXPECT_TRUE(QFile::exists(qvtest::settingsFilePath()));
}

TEST(RenderingWindow, AbsentOrGarbageColoursKeepTheCurrentOnes)
{
    {
        QSettings s(QCoreApplication::organizationName(), QCoreApplication::applicationName());
        // Removing the group also clears keys left there by an earlier run, so "Lonely" really has
        // none.
        s.remove("Lonely");
        // Neither this string nor the number 17 converts to a valid QColor, unlike the real colour
        // stored for "Half".
        s.setValue("Garbled/BackgroundColor", "no colour at all");
        s.setValue("Garbled/BackgroundColor2", 17);
        s.setValue("Half/BackgroundColor2", QColor(1, 2, 3));
    }
    struct Case
    {
        const char *name;
        QColor bottom, top;
    };
    const QColor bottom(40, 50, 60), top(70, 80, 90);
    // "Half" has one stored colour, so the two are read independently: the missing one keeps its
    // value while the other is replaced.
    const Case cases[] = {{"Lonely", bottom, top}, {"Garbled", bottom, top}, {"Half", bottom, QColor(1, 2, 3)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zelRenderingWindow view(c.name);
        // Colours chosen by the test make a kept value distinguishable from the view's initial
        // one.
        view.setBackgroundColor(bottom);
        view.setBackgroundColor2(top);
        view.readBackgroundSettings();
        EXPECT_EQ(c.bottom, view.backgroundColor());
        EXPECT_EQ(c.top, view.backgroundColor2());
    }
}

TEST(RenderingWindow, OriginAxesScaleAndVisibility)
{
    zelRenderingWindow view("Volume");
    // The square root of 900 + 1600 + 14400 is 130. The axes are scaled by this diagonal over the
    // divisor, and their own size must not enter it.
    view.renderer()->AddActor(boxActor(0, 30, 0, 40, 0, 120)); // diagonal 130
    // A zero divisor must not reach the division; showing the axes replaces it by 1, so the scale
    // is 130 / 1.
    view.originAxesScaleDivisor = 0;
    view.setOriginAxesVisible(true);
    EXPECT_DOUBLE_EQ(1.0, view.originAxesScaleDivisor);
    EXPECT_TRUE(view.renderer()->HasViewProp(view.originAxes));
    EXPECT_TRUE(view.originAxes->GetVisibility());
    ASSERT_NE(nullptr, view.originAxes->GetUserTransform());
    // A unit step along x, sent through the axes' transform, gives the scale directly.
    double p[3] = {1, 0, 0}, q[3];
    view.originAxes->GetUserTransform()->TransformPoint(p, q);
    EXPECT_NEAR(130, q[0], 1e-9);

    view.setOriginAxesVisible(false);
    EXPECT_FALSE(view.renderer()->HasViewProp(view.originAxes));
    EXPECT_FALSE(view.originAxes->GetVisibility());
}

TEST(RenderingWindow, NewLogoReplacesTheOldOne)
{
    zelRenderingWindow view("Volume");
    auto img = vtkSmartPointer<vtkImageData>::New();
    img->SetDimensions(4, 4, 1);
    img->AllocateScalars(VTK_UNSIGNED_CHAR, 4);
    // The smart pointer keeps the first logo alive after the view has dropped it; a raw pointer
    // could dangle in the checks below.
    vtkSmartPointer<TVX::zelLogoWidget> first = view.setLogoImage(img);
    ASSERT_NE(nullptr, first.Get());
    EXPECT_TRUE(first->GetEnabled());
    EXPECT_EQ(view.interactor(), first->GetInteractor());
    EXPECT_EQ(img.Get(), first->logoRepresentation->GetImage());

    TVX::zelLogoWidget *second = view.setLogoImage(img);
    EXPECT_NE(first.Get(), second);
    EXPECT_EQ(second, view.logoWidget.Get());
    // The old logo must be disabled and detached from the interactor, or it would stay on screen
    // and keep receiving events beside the new one.
    EXPECT_FALSE(first->GetEnabled());
    EXPECT_EQ(nullptr, first->GetInteractor());
    EXPECT_TRUE(second->GetEnabled());
}
