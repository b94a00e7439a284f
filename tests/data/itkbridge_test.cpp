/*
 * Converts ITK volumes to vtkImageData and back, checking geometry, scalar type and voxels on the
 * way. A templated helper does the round trip for one voxel type, and the first test runs it for
 * eight of them. The other tests feed in null or unsuitable images, which must give null, and
 * compare buffer addresses to tell a moved buffer from a copied one. Converted VTK images arrive
 * as raw pointers that the caller must Delete.
 */
#include "data/zelitkbridge.h"

#include <itkImage.h>
#include <vtkImageData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Written and expected values both come from here, so wrapping in narrow types is harmless: i = 2
// gives -14, which is 242 as unsigned char.
template <class T>
T sample(int i)
{
    // Reaches both ends of the type's range, so a wrong type or a cast shows.
    if (i == 0)
        return std::numeric_limits<T>::lowest();
    if (i == 1)
        return std::numeric_limits<T>::max();
    return T(i * 3 - 20);
}

template <class T>
void roundTrip()
{
    using Image = TVX::zelItkVolume<T>;
    auto image = Image::New();
    // Index (2,3,4) with size (5,4,3) makes 60 voxels and the inclusive VTK extent 2..6, 3..6,
    // 4..6, since the last index is start + size - 1.
    typename Image::IndexType index = {{2, 3, 4}};
    typename Image::SizeType size = {{5, 4, 3}};
    image->SetRegions(typename Image::RegionType(index, size));
    const double spacing[3] = {0.5, 0.75, 2.0};
    const double origin[3] = {-10.0, 20.0, 5.0};
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    typename Image::DirectionType dir;
    dir.Fill(0);
    // Swaps x and y. The determinant is -1; ITK throws on a direction whose determinant is zero.
    dir(0, 1) = dir(1, 0) = dir(2, 2) = 1; // ignored on the VTK side
    image->SetDirection(dir);
    image->Allocate();
    T *buffer = image->GetBufferPointer();
    for (int i = 0; i < 60; ++i)
        buffer[i] = sample<T>(i);

    typename Image::Pointer moved = image;
    // Drops the second reference, so moved is the sole owner when it is handed over.
    image = nullptr;
    vtkImageData *vtk = TVX::itkImageToVtk<T>(std::move(moved));
    // A fatal failure leaves only this function; the calling test goes on with the next voxel
    // type.
    ASSERT_NE(vtk, nullptr);
    EXPECT_FALSE(moved);
    int ext[6];
    vtk->GetExtent(ext);
    EXPECT_EQ(ext[0], 2);
    EXPECT_EQ(ext[1], 6);
    EXPECT_EQ(ext[2], 3);
    EXPECT_EQ(ext[3], 6);
    EXPECT_EQ(ext[4], 4);
    EXPECT_EQ(ext[5], 6);
    EXPECT_EQ(vtk->GetScalarType(), TVX::zelVtkScalarTypeOf<T>());
    EXPECT_EQ(vtk->GetNumberOfScalarComponents(), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(vtk->GetSpacing()[i], spacing[i]);
        EXPECT_DOUBLE_EQ(vtk->GetOrigin()[i], origin[i]);
    }
    const T *out = static_cast<const T *>(vtk->GetScalarPointer());
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(out[i], sample<T>(i)) << i;
    // Voxel (2,3,4) is the first one on both sides.
    EXPECT_EQ(*static_cast<T *>(vtk->GetScalarPointer(2, 3, 4)), sample<T>(0));

    auto back = TVX::vtkToItk<T>(vtk);
    ASSERT_TRUE(back);
    const auto region = back->GetBufferedRegion();
    EXPECT_EQ(region.GetIndex()[0], 2);
    EXPECT_EQ(region.GetIndex()[2], 4);
    EXPECT_EQ(region.GetSize()[1], 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(back->GetSpacing()[i], spacing[i]);
        EXPECT_DOUBLE_EQ(back->GetOrigin()[i], origin[i]);
    }
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(back->GetBufferPointer()[i], sample<T>(i));
    // Released after the last read through back, so these checks do not depend on back owning its
    // voxels.
    vtk->Delete();
}

} // namespace

TEST(ItkBridge, RoundTripsEveryVoxelTypeWithAnOffsetRegion)
{
    roundTrip<char>();
    roundTrip<unsigned char>();
    roundTrip<short>();
    roundTrip<unsigned short>();
    roundTrip<int>();
    roundTrip<unsigned int>();
    roundTrip<float>();
    roundTrip<double>();
}

TEST(ItkBridge, NullAndMismatchedInputsGiveNull)
{
    EXPECT_EQ(TVX::itkImageToVtk<short>(nullptr), nullptr);
    EXPECT_FALSE(TVX::vtkToItk<short>(nullptr));
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(2, 2, 2);
    EXPECT_FALSE(TVX::vtkToItk<short>(image)); // no scalars
    image->AllocateScalars(VTK_FLOAT, 1);
    EXPECT_FALSE(TVX::vtkToItk<short>(image)); // other type
    EXPECT_TRUE(TVX::vtkToItk<float>(image));
    // The type now matches, so the component count alone can cause the refusal.
    image->AllocateScalars(VTK_SHORT, 3);
    EXPECT_FALSE(TVX::vtkToItk<short>(image)); // several components
    // VTK gives char and signed char separate type ids; a char volume must accept the signed one
    // too.
    auto signedChar = vtkSmartPointer<vtkImageData>::New();
    signedChar->SetDimensions(2, 1, 1);
    signedChar->AllocateScalars(VTK_SIGNED_CHAR, 1);
    EXPECT_TRUE(TVX::vtkToItk<char>(signedChar));
}

// A sole, self-owned ITK image hands its buffer over; a shared one is copied and
// stays intact. Both give the same kind of array.
TEST(ItkBridge, SoleImagesMoveTheirBufferSharedOnesAreCopied)
{
    using Image = TVX::zelItkVolume<short>;
    auto make = [] {
        auto image = Image::New();
        image->SetRegions(Image::SizeType{{4, 3, 2}});
        image->Allocate();
        for (int i = 0; i < 24; ++i)
            image->GetBufferPointer()[i] = short(i * 100 - 1024);
        return image;
    };
    Image::Pointer sole = make();
    // Read before the handover, because sole gives up the image there.
    const short *soleBuffer = sole->GetBufferPointer();
    vtkImageData *moved = TVX::itkImageToVtk<short>(std::move(sole));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetScalarPointer(), soleBuffer);

    Image::Pointer shared = make();
    // The second reference makes the image shared, which must force a copy.
    Image::Pointer keep = shared;
    vtkImageData *copied = TVX::itkImageToVtk<short>(std::move(shared));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied->GetScalarPointer(), keep->GetBufferPointer());
    // Written after the conversion: voxel 0 of the copy must still read -1024 below.
    keep->GetBufferPointer()[0] = 7;

    vtkDataArray *a = moved->GetPointData()->GetScalars();
    vtkDataArray *b = copied->GetPointData()->GetScalars();
    EXPECT_STREQ(a->GetClassName(), b->GetClassName());
    EXPECT_STREQ(a->GetName(), b->GetName());
    EXPECT_EQ(a->GetNumberOfTuples(), b->GetNumberOfTuples());
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(a->GetComponent(i, 0), i * 100 - 1024);
        EXPECT_EQ(b->GetComponent(i, 0), i * 100 - 1024);
    }
    moved->Delete();
    copied->Delete();
}
