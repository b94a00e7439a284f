// The labelled handle without a view: the fit of plate and frame, the copies
// VTK makes from a prototype, and the props leaving the renderer with the handle.
#include "markups/zelorientedpolygonalhandlerepresentation3d.h"

#include <vtkFollower.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <array>

using namespace TVX;

// Checks the plain function with numbers worked out by hand; no VTK object takes part.
TEST(LabelledHandle, FrameGeometryAroundTheText)
{
    struct Case
    {
        std::array<double, 3> scale;
        double padding, width, height;
    };
    // The order is lowest x, highest x, lowest y, highest y.
    const double bounds[4] = {1, 11, -1, 1}; // 10 wide, 2 high
    const double position[3] = {5, 6, 7};
    // The width is scaled text width plus 2.5 paddings, the height scaled text height plus 2:
    // scale (2, 3) and padding 1 give 20 + 2.5 = 22.5 and 6 + 2 = 8. An axis with scale 0 gives 0,
    // without any padding.
    for (const Case &c : {Case{{1, 1, 1}, 1, 12.5, 4}, Case{{2, 3, 1}, 1, 22.5, 8}, Case{{0, 1, 1}, 1, 0, 4},
                          Case{{1, 0, 1}, 1, 12.5, 0}, Case{{1, 1, 1}, 2, 15, 6}}) {
        SCOPED_TRACE(c.width);
        const zelLabelFrameGeometry g = labelFrameGeometry(bounds, c.scale.data(), position, c.padding);
        EXPECT_DOUBLE_EQ(g.width, c.width);
        EXPECT_DOUBLE_EQ(g.height, c.height);
        // The corner moves out by one padding in x and 1.25 in y while z stays: padding 2 turns
        // (5, 6, 7) into (3, 3.5, 7).
        EXPECT_DOUBLE_EQ(g.position[0], 5 - c.padding);
        EXPECT_DOUBLE_EQ(g.position[1], 6 - 1.25 * c.padding);
        EXPECT_DOUBLE_EQ(g.position[2], 7);
    }
}

TEST(LabelledHandle, DefaultsAndFit)
{
    auto handle = vtkSmartPointer<zelOrientedPolygonalHandleRepresentation3D>::New();
    EXPECT_STREQ(handle->GetClassName(), "zelOrientedPolygonalHandleRepresentation3D");
    for (const char *name : {"zelOrientedPolygonalHandleRepresentation3D", "vtkOrientedPolygonalHandleRepresentation3D",
                             "vtkAbstractPolygonalHandleRepresentation3D", "vtkHandleRepresentation"})
        EXPECT_TRUE(handle->IsA(name)) << name;
    double c[3];
    handle->GetProperty()->GetColor(c);
    EXPECT_EQ((std::array<double, 3>{c[0], c[1], c[2]}), (std::array<double, 3>{0, 0.9, 0}));
    handle->GetSelectedProperty()->GetColor(c);
    EXPECT_EQ((std::array<double, 3>{c[0], c[1], c[2]}), (std::array<double, 3>{0.5, 0.5, 0}));
    EXPECT_TRUE(handle->GetLabelVisibility());
    EXPECT_DOUBLE_EQ(handle->framePadding, 1.0);

    vtkProperty *plate = handle->labelPlate->GetProperty();
    vtkProperty *frame = handle->labelFrame->GetProperty();
    plate->GetColor(c);
    EXPECT_EQ((std::array<double, 3>{c[0], c[1], c[2]}), (std::array<double, 3>{0.5, 0.5, 0.5}));
    EXPECT_DOUBLE_EQ(plate->GetOpacity(), 0.3);
    EXPECT_EQ(plate->GetRepresentation(), VTK_SURFACE);
    EXPECT_EQ(frame->GetRepresentation(), VTK_WIREFRAME);
    EXPECT_FLOAT_EQ(frame->GetLineWidth(), 2.0f);
    for (vtkFollower *f : {handle->labelPlate.Get(), handle->labelFrame.Get()}) {
        EXPECT_FALSE(f->GetVisibility());
        EXPECT_FALSE(f->GetPickable());
        // Full ambient and no diffuse light keep the colour independent of the lamps and the
        // viewing angle.
        EXPECT_DOUBLE_EQ(f->GetProperty()->GetAmbient(), 1);
        EXPECT_DOUBLE_EQ(f->GetProperty()->GetDiffuse(), 0);
    }

    // Fitted to the text; frame and plate alike.
    handle->SetLabelText("0 F");
    handle->SetLabelTextScale(2, 2, 2);
    handle->UpdateLabelFrame();
    // The pointer leads to the plate's live scale, so it shows later fits without being read
    // again. That is why the state to compare with is copied into an array further down.
    const double *s = handle->labelPlate->GetScale();
    // Padding 1 alone accounts for 2.5 in width and 2 in height, so larger values show that the
    // size of the text went in.
    EXPECT_GT(s[0], 2.5);
    EXPECT_GT(s[1], 2.0);
    EXPECT_EQ(s[2], 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(handle->labelFrame->GetScale()[k], s[k]);
        EXPECT_EQ(handle->labelFrame->GetPosition()[k], handle->labelPlate->GetPosition()[k]);
    }
    // A hidden label leaves plate and frame as they were.
    const std::array<double, 3> before = {s[0], s[1], s[2]};
    handle->SetLabelVisibility(0);
    handle->SetLabelText("a much longer label");
    handle->UpdateLabelFrame();
    EXPECT_EQ((std::array<double, 3>{s[0], s[1], s[2]}), before);
    handle->SetLabelVisibility(1);
    // The text set while the label was hidden takes effect only now, with the first fit after it
    // is visible again.
    handle->UpdateLabelFrame();
    EXPECT_GT(handle->labelPlate->GetScale()[0], before[0]);
}

// VTK's seed representation makes each handle from a prototype with NewInstance and DeepCopy, and
// the same two calls are made here by hand.
TEST(LabelledHandle, CopiesFromAPrototypeOwnTheirPlateAndFrame)
{
    auto prototype = vtkSmartPointer<zelOrientedPolygonalHandleRepresentation3D>::New();
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->Update();
    prototype->SetHandle(sphere->GetOutput());
    prototype->GetProperty()->SetColor(1, 0.5, 0.5);
    prototype->SetLabelText("3 F");
    prototype->setLabelFrameShown(true);
    vtkSmartPointer<vtkHandleRepresentation> copy;
    // NewInstance returns a reference the caller owns; TakeReference adopts it without counting it
    // twice.
    copy.TakeReference(vtkHandleRepresentation::SafeDownCast(prototype->NewInstance()));
    copy->DeepCopy(prototype);
    auto *labelled = zelOrientedPolygonalHandleRepresentation3D::SafeDownCast(copy);
    ASSERT_NE(labelled, nullptr);
    EXPECT_STREQ(labelled->GetLabelText(), "3 F");
    // With shared followers, fitting or moving the label of one handle would change that of the
    // other.
    EXPECT_NE(labelled->labelPlate, prototype->labelPlate);
    EXPECT_NE(labelled->labelFrame, prototype->labelFrame);
    // The text is copied but the shown state is not: a copy starts with plate and frame hidden,
    // although the prototype shows its own.
    EXPECT_FALSE(labelled->labelPlate->GetVisibility());
    EXPECT_FALSE(labelled->labelFrame->GetVisibility());
    EXPECT_TRUE(prototype->labelPlate->GetVisibility());
}

TEST(LabelledHandle, PlateAndFrameLeaveTheRendererWithTheHandle)
{
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    auto handle = vtkSmartPointer<zelOrientedPolygonalHandleRepresentation3D>::New();
    // A null renderer is accepted and adds nothing.
    handle->addLabelPropsTo(nullptr);
    handle->addLabelPropsTo(renderer);
    handle->addLabelPropsTo(renderer);
    // Two props, the plate and the frame: adding them again to the same renderer must not enter
    // them twice.
    EXPECT_EQ(renderer->GetViewProps()->GetNumberOfItems(), 2);
    vtkFollower *plate = handle->labelPlate;
    handle->setLabelFrameShown(true);
    // Suspending hides the plate without forgetting that it was switched on, so ending the
    // suspension brings it back without another setLabelFrameShown.
    handle->setLabelPropsSuspended(true);
    EXPECT_FALSE(plate->GetVisibility());
    handle->setLabelPropsSuspended(false);
    EXPECT_TRUE(plate->GetVisibility());
    // This was the last reference, so the handle is destroyed here and has to take its two props
    // out of the renderer itself.
    handle = nullptr;
    EXPECT_EQ(renderer->GetViewProps()->GetNumberOfItems(), 0);

    // A renderer gone first is no trouble.
    auto other = vtkSmartPointer<zelOrientedPolygonalHandleRepresentation3D>::New();
    other->addLabelPropsTo(renderer);
    renderer = nullptr;
    other->removeLabelProps();
}
