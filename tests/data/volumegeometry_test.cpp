/*
 * Checks how a wanted physical size becomes voxel spacing, how a record's origin and spacing are
 * edited, and how points move under a rotation about a centre and under a transform made from
 * sixteen matrix elements. The tests share no state: each builds its own input and compares with
 * numbers worked out by hand.
 */
#include "data/zelvolumedata.h"
#include "data/zelvolumegeometry.h"
#include "volumetestutil.h"

#include <vtkImageData.h>
#include <vtkTransform.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace TVX;

TEST(VolumeGeometry, SpacingForPhysicalSize)
{
    struct Row
    {
        int voxels;
        double size, spacing;
    };
    // The size is measured between voxel centres, so it is divided by voxels - 1: 31.5 / 63 = 0.5
    // and 5 / 10 = 0.5. One voxel or none leaves no gap to divide by, and the size itself is
    // expected.
    const Row rows[] = {{64, 31.5, 0.5}, {2, 4.0, 4.0}, {11, 5.0, 0.5}, {1, 2.5, 2.5}, {0, 3.0, 3.0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.voxels);
        const double s = spacingForPhysicalSize(r.voxels, r.size);
        EXPECT_TRUE(std::isfinite(s));
        EXPECT_DOUBLE_EQ(s, r.spacing);
    }
}

TEST(VolumeGeometry, RecordWithoutImageIsLeftAlone)
{
    zelVolumeData record(1, "empty", "");
    const double v[3] = {1, 2, 3};
    EXPECT_FALSE(translateImageOrigin(record, v));
    EXPECT_FALSE(setImageSpacing(record, v));
    EXPECT_FALSE(rescaleImageToPhysicalSize(record, v));
    EXPECT_EQ(record.image, nullptr);
}

TEST(VolumeGeometry, RescaleKeepsImageObjectVoxelsAndOrigin)
{
    zelVolumeData record(1, "v", "");
    const double spacing[3] = {0.5, 2, 1}, origin[3] = {-1, 4, 9};
    auto input = voltest::makeImage<unsigned short>(VTK_UNSIGNED_SHORT, 5, 3, 1, [](std::int64_t i) { return i * 1000; },
                                                    spacing, origin);
    record.setImageData(input);
    vtkImageData *image = record.image;
    ASSERT_NE(image, nullptr);
    const auto *p = static_cast<const unsigned short *>(image->GetScalarPointer());
    const std::vector<unsigned short> before(p, p + image->GetNumberOfPoints());

    // The grid is 5 x 3 x 1, which gives 8 / 4 = 2 and 3 / 2 = 1.5 along x and y.
    const double size[3] = {8, 3, 7};
    ASSERT_TRUE(rescaleImageToPhysicalSize(record, size));
    // The edit has to happen in place, because the pointer taken before the call is read again
    // below.
    EXPECT_EQ(record.image, image);
    double s[3], o[3];
    image->GetSpacing(s);
    image->GetOrigin(o);
    EXPECT_DOUBLE_EQ(s[0], 2.0);
    EXPECT_DOUBLE_EQ(s[1], 1.5);
    EXPECT_DOUBLE_EQ(s[2], 7.0); // one voxel: the size itself
    EXPECT_DOUBLE_EQ(o[0], -1.0);
    EXPECT_DOUBLE_EQ(o[2], 9.0);
    const auto *q = static_cast<const unsigned short *>(image->GetScalarPointer());
    EXPECT_EQ(std::vector<unsigned short>(q, q + image->GetNumberOfPoints()), before);
}

TEST(VolumeGeometry, TransformsOfRotateAndMatrixTabs)
{
    const double axis[3] = {0, 0, 1}, centre[3] = {5, 4, 3};
    vtkSmartPointer<vtkTransform> rotation = rotationAboutCentre(90, axis, centre);
    double p[3];
    rotation->TransformPoint(centre, p);
    EXPECT_NEAR(p[0], 5, 1e-12);
    EXPECT_NEAR(p[1], 4, 1e-12);
    // One unit along +x from the centre must land one unit along +y, which fixes the sense of a
    // positive angle.
    const double east[3] = {6, 4, 3};
    rotation->TransformPoint(east, p);
    EXPECT_NEAR(p[0], 5, 1e-12);
    EXPECT_NEAR(p[1], 5, 1e-12);
    EXPECT_NEAR(p[2], 3, 1e-12);

    // Element (r, c) at r * 4 + c: (0, 3) is the x translation.
    double elements[16] = {1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    vtkSmartPointer<vtkTransform> matrix = matrixTransform(elements);
    const double origin[3] = {0, 0, 0};
    matrix->TransformPoint(origin, p);
    EXPECT_DOUBLE_EQ(p[0], 2.0);
    EXPECT_DOUBLE_EQ(p[1], 0.0);
}
