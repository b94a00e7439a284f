/*
 * Drives the box widget and its group manager without an interactor, against volumes made by the
 * render test helpers. A test places a widget, runs the group's shared callback by hand, then
 * reads the result from the cropping planes of the volume's GPU mapper and from the boxes' own
 * geometry. The manager's `volume` pointer links both sides: it has to be set before enabling can
 * switch cropping on, and dropped through forgetVolume before the volume is freed.
 */
#include "data/zelboxwidget.h"
#include "zelvolumerendertestutil.h"

#include <vtkLODProp3D.h>
#include <vtkOpenGLGPUVolumeRayCastMapper.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

using namespace TVX;

namespace {

// Frees the volumes even when an ASSERT leaves the test early. It is declared before the manager,
// so it is destroyed after it and the manager's bare pointer never outlives the volume.
struct Volumes
{
    std::vector<zelVolume *> list;
    ~Volumes() { destroyVolumeList(list); }
};

// The mapper returns a pointer into its own storage, so the values are copied; otherwise the
// `before` snapshot below would change along with the mapper.
std::array<double, 6> planes(vtkVolumeMapper *m)
{
    const double *p = m->GetCroppingRegionPlanes();
    return {p[0], p[1], p[2], p[3], p[4], p[5]};
}

} // namespace

TEST(ClippingBox, WidgetDefaults)
{
    auto box = vtkSmartPointer<zelBoxWidget>::New();
    EXPECT_STREQ("zelBoxWidget", box->GetClassName());
    for (const char *base : {"vtkBoxWidget", "vtk3DWidget", "vtkInteractorObserver", "vtkObject"})
        EXPECT_TRUE(box->IsA(base)) << base;
    // With factor 1 the box takes exactly the bounds given to PlaceWidget; VTK's default of 0.5
    // would halve it.
    EXPECT_EQ(1.0, box->GetPlaceFactor());
    EXPECT_TRUE(box->GetInsideOut());
    EXPECT_FALSE(box->GetRotationEnabled());
    EXPECT_TRUE(box->GetTranslationEnabled());
    EXPECT_EQ(0.004, box->GetHandleSize());
    EXPECT_EQ(1, box->GetSelectedOutlineProperty()->GetAmbientColor()[0]);
    EXPECT_EQ(0, box->GetSelectedOutlineProperty()->GetAmbientColor()[1]);
    EXPECT_EQ(0.9, box->GetOutlineProperty()->GetOpacity());
    EXPECT_FALSE(box->GetOutlineFaceWires());
    EXPECT_FALSE(box->GetOutlineCursorWires());
}

TEST(ClippingBox, GroupOnOffAndCallback)
{
    Volumes vs;
    zelVolume *v = voltest::renderedVolume(vs.list, 1, voltest::ball(16, 5));
    zelBoxWidgetManager group;
    zelBoxWidget *a = group.addWidget(nullptr, 0.5);
    zelBoxWidget *b = group.addWidget(nullptr, 1.0);
    ASSERT_EQ(2u, group.boxes.size());

    // Without a volume: only interactors and priorities.
    group.setEnabled(true);
    EXPECT_FLOAT_EQ(0.51f, a->GetPriority());
    EXPECT_FALSE(a->HasObserver(vtkCommand::InteractionEvent));
    EXPECT_FALSE(v->gpuMapper->GetCropping());

    group.volume = v;
    group.setEnabled(true);
    group.setEnabled(true);
    EXPECT_TRUE(v->gpuMapper->GetCropping());
    EXPECT_EQ(v->image, a->GetInput());
    EXPECT_TRUE(a->HasObserver(vtkCommand::InteractionEvent, group.callback));

    // A face dragged beyond the volume: the plane is clamped and the boxes snap to it.
    const double placed[6] = {-10, 7, 2, 30, 3, 12};
    // PlaceWidget takes a non-const array, hence the cast. The image spans 0 to 15 on each axis,
    // so x from -10 becomes 0 and y up to 30 becomes 15, while the other four planes pass
    // unchanged.
    a->PlaceWidget(const_cast<double *>(placed));
    group.callback->Execute(a, vtkCommand::InteractionEvent, nullptr);
    EXPECT_EQ((std::array<double, 6>{0, 7, 2, 15, 3, 12}), planes(v->gpuMapper));
    for (zelBoxWidget *box : {a, b}) {
        vtkNew<vtkPolyData> poly;
        box->GetPolyData(poly);
        // In vtkBoxWidget's points 0 to 7 are corners and 8 to 13 face centres: 8 lies on the low
        // x face, 11 on the high y face. Both boxes must follow, not just the dragged one.
        EXPECT_NEAR(0, poly->GetPoints()->GetPoint(8)[0], 1e-9);
        EXPECT_NEAR(15, poly->GetPoints()->GetPoint(11)[1], 1e-9);
    }

    // A hidden preview keeps its own planes; a visible one follows.
    const double range[2] = {0, 65535};
    v->isoSurfacePreview.build(v->gpuMapper, range, 30000);
    const auto before = planes(v->isoSurfacePreview.mapper);
    const double moved[6] = {1, 9, 1, 9, 1, 9};
    a->PlaceWidget(const_cast<double *>(moved));
    group.callback->Execute(a, vtkCommand::InteractionEvent, nullptr);
    EXPECT_EQ(before, planes(v->isoSurfacePreview.mapper));
    v->isoSurfacePreview.visible = true;
    group.callback->Execute(a, vtkCommand::InteractionEvent, nullptr);
    EXPECT_EQ(planes(v->gpuMapper), planes(v->isoSurfacePreview.mapper));

    // Null caller and no volume do nothing.
    group.callback->Execute(nullptr, vtkCommand::InteractionEvent, nullptr);

    group.setEnabled(false);
    group.setEnabled(false);
    EXPECT_FALSE(v->gpuMapper->GetCropping());
}

TEST(ClippingBox, ForgetVolumeBeforeDelete)
{
    std::vector<zelVolume *> list;
    zelVolume *v = voltest::renderedVolume(list, 1, voltest::ball(16, 5));
    zelVolume *other = voltest::renderedVolume(list, 2, voltest::ball(16, 5));
    zelBoxWidgetManager group;
    group.addWidget(nullptr, 0);
    group.volume = v;
    group.setEnabled(true);
    // Forgetting a volume the group does not hold must leave the held one attached.
    group.forgetVolume(other);
    EXPECT_EQ(v, group.volume);
    group.forgetVolume(v);
    EXPECT_EQ(nullptr, group.volume);
    EXPECT_FALSE(v->gpuMapper->GetCropping());
    deleteAllVolumes(list);
    // Nothing points at the freed volume any more (the sanitizer build checks this).
    group.setEnabled(false);
    group.setEnabled(true);
    group.callback->Execute(group.boxes[0], vtkCommand::InteractionEvent, nullptr);
}
