/*
 * Checks the bounding box outline with its six letter labels, and the three axis planes, by
 * reading back the state of their VTK sources, actors and followers; nothing is rendered. Bounds
 * go into the outline first, which corrects empty or flat boxes and derives the label positions
 * from the corrected box. Visibility is a separate path that adds props to a renderer or removes
 * them, and ties the labels to the camera only if the renderer already has one.
 */
#include "data/zelaxesplanes.h"
#include "data/zelboundingboxoutline.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkFollower.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkOutlineSource.h>
#include <vtkPlaneSource.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkVectorText.h>

#include <gtest/gtest.h>

#include <cmath>

using TVX::zelAxesPlanes;
using TVX::zelBoundingBoxOutline;

namespace {

std::array<double, 6> sourceBounds(zelBoundingBoxOutline &o)
{
    std::array<double, 6> b;
    o.outlineSource->GetBounds(b.data());
    return b;
}

} // namespace

TEST(BoundingBoxOutline, Construction)
{
    zelBoundingBoxOutline o(0.2, 0.4, 0.6);
    // A new outline is a box shrunk to the single point 10, 10, 10, and it stays hidden until it
    // is shown explicitly.
    EXPECT_EQ((std::array<double, 6>{10, 10, 10, 10, 10, 10}), sourceBounds(o));
    EXPECT_FALSE(o.outlineActor->GetVisibility());
    EXPECT_FALSE(o.outlineActor->GetPickable());
    const double *c = o.outlineActor->GetProperty()->GetColor();
    EXPECT_EQ(0.2, c[0]);
    EXPECT_EQ(0.4, c[1]);
    EXPECT_EQ(0.6, c[2]);
    ASSERT_EQ(6u, o.labels.labelActors.size());
    const char *names[6] = {"Left", "Top", "Front", "Right", "Bottom", "Back"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_STREQ(names[i], o.labels.labelTexts[i]->GetText());
        vtkFollower *f = o.labels.labelActors[i];
        EXPECT_EQ(nullptr, f->GetMapper()) << "made when first shown";
        EXPECT_FALSE(f->GetVisibility());
        EXPECT_FALSE(f->GetPickable());
        vtkProperty *p = f->GetProperty();
        // Colour channels lie between 0 and 1, so the product is 1 only for pure white. Together
        // with ambient 1 and no diffuse or specular part, the letters look the same from every
        // direction of light.
        EXPECT_EQ(1, p->GetColor()[0] * p->GetColor()[1] * p->GetColor()[2]);
        EXPECT_EQ(0, p->GetDiffuse());
        EXPECT_EQ(1, p->GetAmbient());
        EXPECT_EQ(0, p->GetSpecular());
    }
}

TEST(BoundingBoxOutline, SetBoundsCases)
{
    struct Case
    {
        std::array<double, 6> in, out;
    };
    // A flat box grows by 5 % of its diagonal on both sides. For the 10 by 10 case the diagonal is
    // sqrt(200) = 14.142, so g = 0.707 and z runs from 4.293 to 5.707.
    const double g = 0.05 * std::sqrt(200.0);
    // Three paths: an inverted axis makes the whole box fall back to -100 to 100, one flat axis is
    // widened alone, and a proper box passes through as it is.
    const Case cases[] = {
        {{5, 1, 0, 1, 0, 1}, {-100, 100, -100, 100, -100, 100}},        // empty: xmax < xmin
        {{0, 10, 0, 10, 5, 5}, {0, 10, 0, 10, 5 - g, 5 + g}},           // flat z widened
        {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},                       // kept
    };
    for (const auto &c : cases) {
        zelBoundingBoxOutline o(1, 1, 1);
        o.setBounds(c.in.data());
        const auto b = sourceBounds(o);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(c.out[static_cast<size_t>(i)], b[static_cast<size_t>(i)], 1e-12) << i;
        double cur[6];
        // The corrected box is stored as well as sent to the source, and the two must agree.
        o.currentBounds.GetBounds(cur);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(c.out[static_cast<size_t>(i)], cur[i], 1e-12) << i;
    }
    EXPECT_NEAR(4.293, 5 - g, 1e-3);

    // Equal bounds leave the source alone; visibility survives both paths.
    zelBoundingBoxOutline o(1, 1, 1);
    o.outlineActor->VisibilityOn();
    const double b[6] = {0, 1, 0, 2, 0, 3};
    o.setBounds(b);
    EXPECT_TRUE(o.outlineActor->GetVisibility());
    // An unchanged modification time proves that the second call returned before touching the
    // source, so VTK has no reason to run the pipeline again.
    const auto mtime = o.outlineSource->GetMTime();
    o.setBounds(b);
    EXPECT_EQ(mtime, o.outlineSource->GetMTime());
    EXPECT_TRUE(o.outlineActor->GetVisibility());
    // The opposite case: a real change of bounds must not bring a hidden outline back.
    o.outlineActor->VisibilityOff();
    const double other[6] = {0, 1, 0, 2, 0, 4};
    o.setBounds(other);
    EXPECT_FALSE(o.outlineActor->GetVisibility());
}

TEST(BoundingBoxOutline, LabelsSitBeyondTheFaces)
{
    zelBoundingBoxOutline o(1, 1, 1);
    const double b[6] = {0, 30, 0, 40, 0, 0};
    o.setBounds(b); // z widened by 0.05 * 50 = 2.5 on both sides
    // The label size depends on the diagonal of the widened box, 30 by 40 by 5: d = 50.25, letter
    // scale s = 1.507 and margin m = 2.261. The first label therefore sits at x = 32.261, level
    // with the middle of the face in y and z.
    const double d = std::sqrt(30.0 * 30 + 40 * 40 + 5 * 5);
    const double s = 0.03 * d, m = 1.5 * s;
    // Rows follow the order of labelActors: the high x, y and z faces first, then the low ones.
    // Index 0, whose text is Left, thus belongs to the high x face.
    const double expected[6][3] = {{30 + m, 20, 0}, {15, 40 + m, 0},  {15, 20, 2.5 + m},
                                   {-m, 20, 0},     {15, -m, 0},      {15, 20, -2.5 - m}};
    for (size_t i = 0; i < 6; ++i) {
        vtkFollower *f = o.labels.labelActors[i];
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(expected[i][k], f->GetPosition()[k], 1e-9) << i << " " << k;
            EXPECT_NEAR(s, f->GetScale()[k], 1e-12);
            EXPECT_EQ(0.5, f->GetOrigin()[k]);
        }
    }
}

TEST(BoundingBoxOutline, VisibilityAndLabelCameras)
{
    zelBoundingBoxOutline o(1, 1, 1);
    vtkNew<vtkRenderer> r;
    // Only 0 and 1 are commands; 2 must neither add the prop nor change its visibility.
    o.setVisible(r, 2);
    EXPECT_EQ(0, r->GetViewProps()->GetNumberOfItems());
    EXPECT_FALSE(o.outlineActor->GetVisibility());
    o.setVisible(r, 1);
    // Showing twice must not add the actor a second time.
    o.setVisible(r, 1);
    EXPECT_EQ(1, r->GetViewProps()->GetNumberOfItems());
    EXPECT_TRUE(o.outlineActor->GetVisibility());

    // No active camera yet: the labels follow none and none is created.
    o.setLabelsVisible(r, 1);
    // GetActiveCamera would create a camera as a side effect, so the test asks this way. The count
    // below is the outline plus six labels.
    EXPECT_FALSE(r->IsActiveCameraCreated());
    EXPECT_EQ(7, r->GetViewProps()->GetNumberOfItems());
    for (size_t i = 0; i < o.labels.labelActors.size(); ++i) {
        vtkFollower *f = o.labels.labelActors[i];
        EXPECT_EQ(nullptr, f->GetCamera());
        EXPECT_TRUE(f->GetVisibility());
        // Shown, each label draws its own text.
        ASSERT_NE(nullptr, f->GetMapper());
        EXPECT_EQ(o.labels.labelTexts[i].Get(), f->GetMapper()->GetInputAlgorithm());
    }
    // This call creates the camera. Showing the labels again then attaches them to it, although
    // they are already in the renderer.
    vtkCamera *cam = r->GetActiveCamera();
    o.setLabelsVisible(r, 1);
    for (auto &f : o.labels.labelActors)
        EXPECT_EQ(cam, f->GetCamera());
    o.setLabelsVisible(r, 5);
    EXPECT_EQ(7, r->GetViewProps()->GetNumberOfItems());
    o.setLabelsVisible(r, 0);
    o.setVisible(r, 0);
    EXPECT_EQ(0, r->GetViewProps()->GetNumberOfItems());
    // Hiding also detaches the camera, so hidden labels hold no reference to one that belongs to a
    // renderer.
    for (auto &f : o.labels.labelActors) {
        EXPECT_EQ(nullptr, f->GetCamera());
        EXPECT_FALSE(f->GetVisibility());
    }
    vtkNew<vtkCamera> other;
    // Setting a camera directly works on hidden labels too.
    o.setLabelsCamera(other);
    EXPECT_EQ(other.Get(), o.labels.labelActors[3]->GetCamera());
}

TEST(AxesPlanes, GeometryAndVisibility)
{
    zelAxesPlanes planes;
    // Borrows the pointers from `planes`, which must outlive the table. `constantAxis` is the axis
    // along which the plane has no thickness.
    struct Expect
    {
        vtkPlaneSource *source;
        vtkActor *actor;
        std::array<double, 3> normal, color;
        int constantAxis;
    };
    const Expect expected[3] = {
        {planes.xPlaneSource, planes.xPlaneActor, {1, 0, 0}, {0.8, 0.2, 0}, 0},
        {planes.yPlaneSource, planes.yPlaneActor, {0, 1, 0}, {0, 0.8, 0.2}, 1},
        {planes.zPlaneSource, planes.zPlaneActor, {0, 0, 1}, {0, 0.2, 0.8}, 2},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.constantAxis);
        // The output has no points until the source has run, so the bounds below depend on this
        // update.
        e.source->Update();
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(e.normal[static_cast<size_t>(k)], e.source->GetNormal()[k], 1e-12);
        EXPECT_EQ(1, e.source->GetXResolution());
        EXPECT_EQ(1, e.source->GetYResolution());
        double b[6];
        e.source->GetOutput()->GetBounds(b);
        // Bounds come as min and max pairs, so axis k uses entries 2k and 2k + 1. A plane is flat
        // at 0 on its own axis and reaches from -100 to 100 on the other two.
        for (int k = 0; k < 3; ++k) {
            if (k == e.constantAxis) {
                EXPECT_NEAR(0, b[2 * k], 1e-9);
                EXPECT_NEAR(0, b[2 * k + 1], 1e-9);
            } else {
                EXPECT_NEAR(-100, b[2 * k], 1e-9);
                EXPECT_NEAR(100, b[2 * k + 1], 1e-9);
            }
        }
        vtkProperty *p = e.actor->GetProperty();
        EXPECT_EQ(VTK_WIREFRAME, p->GetRepresentation());
        EXPECT_FALSE(p->GetLighting());
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(e.color[static_cast<size_t>(k)], p->GetColor()[k]);
        EXPECT_FALSE(e.actor->GetVisibility());
    }

    vtkNew<vtkRenderer> r;
    planes.setVisible(r, 2);
    EXPECT_FALSE(planes.isAnyVisible());
    EXPECT_EQ(0, r->GetViewProps()->GetNumberOfItems());
    planes.setVisible(r, 1);
    planes.setVisible(r, 1);
    EXPECT_TRUE(planes.isAnyVisible());
    EXPECT_EQ(3, r->GetViewProps()->GetNumberOfItems());
    planes.setVisible(r, 0);
    EXPECT_FALSE(planes.isAnyVisible());
    EXPECT_EQ(0, r->GetViewProps()->GetNumberOfItems());
    // The actor is no longer in any renderer here, so the answer comes from the visibility flags
    // alone, and one visible plane is enough.
    planes.yPlaneActor->VisibilityOn();
    EXPECT_TRUE(planes.isAnyVisible());
}
