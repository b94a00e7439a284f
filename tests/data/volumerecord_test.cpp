/*
 * Follows a volume record from import to reset: conversion to unsigned 16-bit voxels, statistics,
 * histogram, resampling, transforms and refresh. The tests fill a record through setImageData with
 * a small computed image and then read its public fields. Those fields describe the image as of
 * the last update, so after a change to the grid or the voxels an update call comes before the
 * checks on range, slices or dimensions. VTK's own vtkImageAccumulate serves as the reference for
 * the histogram filter.
 */
#include "data/zelimageaccumulate.h"
#include "data/zelvolumedata.h"
#include "platform/zelmemory.h"
#include "volumetestutil.h"

#include <vtkIdTypeArray.h>
#include <vtkImageAccumulate.h>
#include <vtkPointData.h>
#include <vtkTransform.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using TVX::zelVolumeData;
using voltest::makeImage;

namespace {

// Bins as a flat array, indexed by bin number. The filter must have been updated, and the cast
// relies on its output having the type VTK_ID_TYPE.
const vtkIdType *counts(vtkImageAccumulate *h)
{
    return static_cast<const vtkIdType *>(h->GetOutput()->GetScalarPointer());
}

// Returns a copy, so a snapshot outlives later edits of the record. The image must not be null,
// and voxelCount has to match its present grid.
std::vector<unsigned short> voxels(const zelVolumeData &v)
{
    const auto *p = static_cast<const unsigned short *>(v.image->GetScalarPointer());
    return std::vector<unsigned short>(p, p + v.voxelCount);
}

} // namespace

TEST(VolumeRecord, FreshRecordIsEmptyAndMissingMetadataIsEmpty)
{
    zelVolumeData v(7, "ct", "/data/ct.mha");
    EXPECT_EQ(v.id, 7);
    EXPECT_EQ(v.name, "ct");
    EXPECT_EQ(v.path, "/data/ct.mha");
    EXPECT_EQ(v.image, nullptr);
    EXPECT_EQ(v.histogram, nullptr);
    EXPECT_EQ(v.histogramBins, 1000);
    for (double f : v.resampleFactors)
        EXPECT_EQ(f, 1.0);
    EXPECT_EQ(v.spacingRatioXY, 1.0f);
    EXPECT_EQ(v.metaData("Vendor"), "");
    v.metaDataMap["Vendor"] = "ACME";
    EXPECT_EQ(v.metaData("Vendor"), "ACME");
    EXPECT_EQ(v.metaData("Modality"), "");
}

TEST(VolumeRecord, NullInputLeavesTheRecordAsItWas)
{
    zelVolumeData v(1, "a", "a");
    v.setImageData(makeImage<short>(VTK_SHORT, 4, 4, 4, [](std::int64_t i) { return i; }));
    vtkImageData *before = v.image;
    const double window = v.window;
    // Null does not empty the record, which is what reset() is for; image, window and dimensions
    // must survive the call.
    v.setImageData(nullptr);
    EXPECT_EQ(v.image, before);
    EXPECT_EQ(v.window, window);
    EXPECT_EQ(v.dimensions[0], 4);
}

TEST(VolumeRecord, SignedCtRangeMapsOntoTheFullUnsignedRange)
{
    // -1024, 0 and 3071 among the voxels; the cast truncates toward zero.
    const short values[] = {-1024, 0, 3071, 100};
    const double spacing[3] = {0.5, 0.5, 2.0};
    auto input = makeImage<short>(VTK_SHORT, 2, 2, 1, [&](std::int64_t i) { return values[i]; }, spacing);
    zelVolumeData v(1, "ct", "ct");
    v.setImageData(input);
    ASSERT_NE(v.image, nullptr);
    EXPECT_EQ(v.image->GetScalarType(), VTK_UNSIGNED_SHORT);
    EXPECT_EQ(v.scalarType, VTK_UNSIGNED_SHORT);
    // The range describes the converted voxels and no longer the CT values. The window covers all
    // of it and the level is its middle, 65535 / 2.
    EXPECT_EQ(v.scalarMinimum, 0.0);
    EXPECT_EQ(v.scalarMaximum, 65535.0);
    EXPECT_EQ(v.window, 65535.0);
    EXPECT_EQ(v.level, 32767.5);
    // Each value becomes (value + 1024) * 65535 / 4095. For 0 that is 16387.75, cut to 16387,
    // where rounding would give 16388.
    const auto out = voxels(v);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 16387);
    EXPECT_EQ(out[2], 65535);
    EXPECT_EQ(out[3], unsigned(std::trunc(1124.0 * 65535.0 / 4095.0)));
    // Only the pointer that matches the scalar type is set, and it points into the image's own
    // buffer; it goes stale if the image gets another one.
    EXPECT_EQ(v.ushortVoxels, v.image->GetScalarPointer());
    EXPECT_EQ(v.shortVoxels, nullptr);
    EXPECT_EQ(v.ucharVoxels, nullptr);
    // The input's voxels are released once the 16-bit copy exists.
    EXPECT_EQ(input->GetPointData()->GetScalars() ? input->GetPointData()->GetScalars()->GetNumberOfTuples() : 0, 0);
    // Ratios: exactly 1 where spacings agree.
    EXPECT_EQ(v.spacingRatioXY, 1.0f);
    // In-plane spacing over slice spacing: 0.5 / 2.0 = 0.25.
    EXPECT_EQ(v.spacingRatioYZ, 0.25f);
    EXPECT_EQ(v.spacingRatioXZ, 0.25f);
    EXPECT_EQ(v.voxelCount, 4);
    // Slices start at half the dimension in integer division: 2 / 2 = 1 along x and 1 / 2 = 0
    // along z.
    EXPECT_EQ(v.currentSlice[0], 1);
    EXPECT_EQ(v.currentSlice[2], 0);
}

TEST(VolumeRecord, ConstantInputMapsToZeroWithDefinedStatistics)
{
    zelVolumeData v(1, "c", "c");
    v.setImageData(makeImage<float>(VTK_FLOAT, 3, 3, 3, [](std::int64_t) { return 42.5f; }));
    ASSERT_NE(v.image, nullptr);
    for (unsigned short x : voxels(v))
        ASSERT_EQ(x, 0);
    // A constant image has a range of zero width, which could not be divided by. The record is
    // expected to report -1 to 0, so that the window is 1 and not 0.
    EXPECT_EQ(v.scalarMinimum, -1.0);
    EXPECT_EQ(v.scalarMaximum, 0.0);
    EXPECT_EQ(v.window, 1.0);
    EXPECT_FALSE(std::isnan(v.level));
    ASSERT_NE(v.histogram, nullptr);
    // Every voxel is zero here and the record's histogram leaves zeros out, so all its bins stay
    // empty.
    vtkIdType sum = 0;
    for (int k = 0; k <= 1000; ++k)
        sum += counts(v.histogram)[k];
    EXPECT_EQ(sum, 0);
}

TEST(VolumeRecord, HistogramMatchesTheStockFilterAndIgnoresZeros)
{
    // The fixed seed makes each run see the same noise.
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(40.0, 300.0);
    auto input = makeImage<short>(VTK_SHORT, 37, 29, 11, [&](std::int64_t i) {
        if (i % 7 == 0)
            return -1024.0;
        return std::round(noise(rng));
    });
    zelVolumeData v(1, "h", "h");
    v.setImageData(input);
    ASSERT_NE(v.histogram, nullptr);
    EXPECT_TRUE(v.histogram->IsA("zelImageAccumulate"));
    vtkImageData *out = v.histogram->GetOutput();
    int ext[6];
    out->GetExtent(ext);
    // The component extent 0 to 1000 includes both ends, so 1000 histogram bins make 1001 entries.
    EXPECT_EQ(ext[1] - ext[0] + 1, 1001);
    EXPECT_EQ(out->GetScalarType(), VTK_ID_TYPE);

    // Set up with the record's own range, so that bin k starts at scalarMinimum + k * range / 1000
    // in both filters and the counts can be compared one by one.
    auto stock = vtkSmartPointer<vtkImageAccumulate>::New();
    stock->SetInputData(v.image);
    stock->SetComponentExtent(0, 1000, 0, 0, 0, 0);
    stock->SetComponentSpacing((v.scalarMaximum - v.scalarMinimum) / 1000, 0, 0);
    stock->SetComponentOrigin(v.scalarMinimum, 0, 0);
    stock->IgnoreZeroOn();
    stock->Update();

    // The stock filter leaves zeros out of its statistics but still bins them;
    // the record's histogram leaves them out of the bins as well.
    vtkIdType sum = 0, nonZero = 0, zeros = 0;
    for (unsigned short x : voxels(v)) {
        nonZero += x != 0;
        zeros += x == 0;
    }
    // The smallest input value maps to 0, so there has to be a zero voxel. Without one, the
    // correction for bin 0 below would go untested.
    ASSERT_GT(zeros, 0);
    for (int k = 0; k <= 1000; ++k) {
        ASSERT_EQ(counts(v.histogram)[k], counts(stock)[k] - (k == 0 ? zeros : 0)) << "bin " << k;
        sum += counts(v.histogram)[k];
    }
    EXPECT_EQ(sum, nonZero);
    EXPECT_EQ(v.histogram->GetVoxelCount(), stock->GetVoxelCount());
    EXPECT_DOUBLE_EQ(v.histogram->GetMin()[0], stock->GetMin()[0]);
    EXPECT_DOUBLE_EQ(v.histogram->GetMax()[0], stock->GetMax()[0]);
    // Sums added up in another order can round differently, so mean and deviation get a relative
    // tolerance, while counts must agree exactly.
    EXPECT_NEAR(v.histogram->GetMean()[0], stock->GetMean()[0], 1e-9 * stock->GetMean()[0]);
    EXPECT_NEAR(v.histogram->GetStandardDeviation()[0], stock->GetStandardDeviation()[0],
                1e-9 * stock->GetStandardDeviation()[0]);
}

TEST(VolumeRecord, ParallelAccumulateMatchesStockOnOtherTypesAndSettings)
{
    struct Row
    {
        int type;
        bool ignoreZero;
        double origin, spacing;
        int bins;
    };
    // bins is the index of the last bin. The short row thus has 41 bins from -10 to 92.5, while
    // its values can lie anywhere from -60 to 250.
    const Row rows[] = {
        {VTK_UNSIGNED_CHAR, false, 0.0, 1.0, 255},
        {VTK_FLOAT, true, -50.0, 0.37, 300},
        {VTK_SHORT, false, -10.0, 2.5, 40}, // values outside the bins are dropped
    };
    for (const Row &r : rows) {
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> d(-60, 250);
        vtkSmartPointer<vtkImageData> image;
        // Every fifth voxel is zero, which gives the ignoreZero row something to leave out.
        auto gen = [&](std::int64_t i) { return i % 5 == 0 ? 0 : d(rng); };
        if (r.type == VTK_UNSIGNED_CHAR)
            image = makeImage<unsigned char>(r.type, 33, 17, 9, [&](std::int64_t i) { return std::abs(gen(i)) % 256; });
        else if (r.type == VTK_FLOAT)
            image = makeImage<float>(r.type, 33, 17, 9, [&](std::int64_t i) { return gen(i) * 0.77f; });
        else
            image = makeImage<short>(r.type, 33, 17, 9, gen);
        // Entry 0 is the filter under test and entry 1 the stock one; both get the same input and
        // settings in the loop below.
        vtkSmartPointer<vtkImageAccumulate> filters[2] = {vtkSmartPointer<TVX::zelImageAccumulate>::New(),
                                                          vtkSmartPointer<vtkImageAccumulate>::New()};
        for (auto &f : filters) {
            f->SetInputData(image);
            f->SetComponentExtent(0, r.bins, 0, 0, 0, 0);
            f->SetComponentOrigin(r.origin, 0, 0);
            f->SetComponentSpacing(r.spacing, 0, 0);
            f->SetIgnoreZero(r.ignoreZero);
            f->Update();
        }
        vtkIdType zeros = 0;
        for (vtkIdType i = 0; i < image->GetNumberOfPoints(); ++i)
            zeros += image->GetPointData()->GetScalars()->GetTuple1(i) == 0.0;
        // Bin that zero falls into, the only one where the two filters may differ: for the float
        // row floor(50 / 0.37) = 135.
        const int zeroBin = int(std::floor((0.0 - r.origin) / r.spacing));
        for (int k = 0; k <= r.bins; ++k) {
            const vtkIdType dropped = r.ignoreZero && k == zeroBin ? zeros : 0;
            ASSERT_EQ(counts(filters[0])[k], counts(filters[1])[k] - dropped) << "type " << r.type << " bin " << k;
        }
        EXPECT_EQ(filters[0]->GetVoxelCount(), filters[1]->GetVoxelCount());
        EXPECT_DOUBLE_EQ(filters[0]->GetMin()[0], filters[1]->GetMin()[0]);
        EXPECT_DOUBLE_EQ(filters[0]->GetMax()[0], filters[1]->GetMax()[0]);
        EXPECT_NEAR(filters[0]->GetMean()[0], filters[1]->GetMean()[0], 1e-9);
        EXPECT_NEAR(filters[0]->GetStandardDeviation()[0], filters[1]->GetStandardDeviation()[0], 1e-9);
    }
}

TEST(VolumeRecord, ResampleHalvesTheGridAndRefusesBadFactors)
{
    zelVolumeData v(1, "r", "r");
    v.setImageData(makeImage<short>(VTK_SHORT, 64, 64, 20, [](std::int64_t i) { return i % 1000; }));
    ASSERT_NE(v.image, nullptr);
    vtkImageData *image = v.image;

    // NAN compares false with every number, so a check such as factor <= 0 would not catch it. The
    // factor 1e7 would ask for 200 million slices.
    const double refused[][3] = {{0, 1, 1}, {1, -1, 1}, {1, 1, 1e7}, {NAN, 1, 1}};
    for (const auto &f : refused) {
        EXPECT_FALSE(v.resample(f[0], f[1], f[2]));
        // A refusal must leave no trace: same image object, same grid, same factors.
        EXPECT_EQ(v.image, image);
        EXPECT_EQ(v.image->GetDimensions()[0], 64);
        EXPECT_EQ(v.resampleFactors[0], 1.0);
        EXPECT_EQ(v.resampleFactors[1], 1.0);
    }
    // A machine that is too small refuses too.
    TVX::setPhysicalMemoryBytesOverride(1000);
    EXPECT_FALSE(v.resample(0.5, 0.5, 0.5));
    // Zero ends the override. The setting outlives the record, so leaving it at 1000 bytes would
    // make the resampling below fail too.
    TVX::setPhysicalMemoryBytesOverride(0);

    ASSERT_TRUE(v.resample(0.5, 0.5, 0.5));
    EXPECT_EQ(v.image->GetDimensions()[0], 32);
    EXPECT_EQ(v.image->GetDimensions()[2], 10);
    // The image was made with VTK's default spacing of 1, which doubles as the number of voxels
    // halves.
    EXPECT_DOUBLE_EQ(v.image->GetSpacing()[0], 2.0);
    // Puts the slices back in the middle of the new grid: 32 / 2 = 16 and 10 / 2 = 5.
    v.updateInformation();
    EXPECT_EQ(v.currentSlice[0], 16);
    EXPECT_EQ(v.currentSlice[2], 5);
    EXPECT_EQ(v.ushortVoxels, v.image->GetScalarPointer());
    // The last factors applied, not their product.
    ASSERT_TRUE(v.resample(0.5, 1.0, 1.0));
    // The product of both calls would be 0.25 here and 0.5 along y.
    EXPECT_EQ(v.resampleFactors[0], 0.5);
    EXPECT_EQ(v.resampleFactors[1], 1.0);

    zelVolumeData empty(2, "e", "e");
    EXPECT_FALSE(empty.resample(0.5, 0.5, 0.5));
}

TEST(VolumeRecord, ImportFactorsResampleOnSetAndExactOnesSkip)
{
    zelVolumeData v(1, "r", "r");
    // Factors set before the import are applied during it: 20 voxels become 10 and 10 become 5,
    // and the x slice starts at 10 / 2 = 5.
    v.resampleFactors[0] = v.resampleFactors[1] = v.resampleFactors[2] = 0.5;
    v.setImageData(makeImage<short>(VTK_SHORT, 20, 20, 10, [](std::int64_t i) { return i; }));
    ASSERT_NE(v.image, nullptr);
    EXPECT_EQ(v.dimensions[0], 10);
    EXPECT_EQ(v.dimensions[2], 5);
    EXPECT_EQ(v.currentSlice[0], 5);

    zelVolumeData bad(2, "b", "b");
    // One bad factor is enough to fail the import. It is reported on stderr and leaves the record
    // without an image, whereas resample() returns false and keeps the image it had.
    bad.resampleFactors[1] = 0.0;
    testing::internal::CaptureStderr();
    bad.setImageData(makeImage<short>(VTK_SHORT, 4, 4, 4, [](std::int64_t i) { return i; }));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Exception in resampling volume data.\n"),
              std::string::npos);
    EXPECT_EQ(bad.image, nullptr);
}

TEST(VolumeRecord, IdentityTransformKeepsVoxelsAndRotateIgnoresNull)
{
    zelVolumeData v(1, "t", "t");
    const double spacing[3] = {0.5, 0.75, 2.0};
    const double origin[3] = {-10, 20, 5};
    // Neighbours along x differ by 1919 or -1081 before scaling, so a shift by one voxel cannot go
    // unnoticed.
    v.setImageData(makeImage<short>(VTK_SHORT, 9, 7, 5, [](std::int64_t i) { return (i * 7919) % 3000 - 1024; },
                                    spacing, origin));
    ASSERT_NE(v.image, nullptr);
    const auto before = voxels(v);
    auto identity = vtkSmartPointer<vtkTransform>::New();
    v.applyTransform(identity);
    EXPECT_EQ(voxels(v), before);
    EXPECT_EQ(v.ushortVoxels, v.image->GetScalarPointer());

    // A shift by one voxel along x moves the values by one voxel.
    auto shift = vtkSmartPointer<vtkTransform>::New();
    // 0.5 is the x spacing, hence one voxel. The transform takes output points to input points, so
    // output voxel 0 reads the old voxel 1 and the content moves towards lower x.
    shift->Translate(0.5, 0, 0);
    v.applyTransform(shift);
    const auto after = voxels(v);
    EXPECT_EQ(after[0], before[1]);
    EXPECT_EQ(v.image->GetDimensions()[0], 9);

    auto target = vtkSmartPointer<vtkImageData>::New();
    TVX::rotateImageData(nullptr, target, 90, 0, 0, 1);
    EXPECT_EQ(target->GetNumberOfPoints(), 0);
    // Each voxel holds its own index, so the centre (2, 2, 0) holds 2 + 5 * 2 = 12, which a turn
    // about the centre must leave in place.
    auto square = makeImage<unsigned short>(VTK_UNSIGNED_SHORT, 5, 5, 1, [](std::int64_t i) { return i; });
    TVX::rotateImageData(square, target, 90, 0, 0, 1);
    ASSERT_EQ(target->GetNumberOfPoints(), 25);
    // The centre stays where it is.
    EXPECT_EQ(*static_cast<unsigned short *>(target->GetScalarPointer(2, 2, 0)), 12);
}

// A refresh after an edit in place: the statistics follow the voxels, the user's
// window, level and slice indices stay (indices within a grid that shrank).
TEST(VolumeRecord, RefreshKeepingTheViewKeepsWindowLevelAndSlices)
{
    zelVolumeData v(1, "t", "t");
    v.setImageData(makeImage<unsigned short>(VTK_UNSIGNED_SHORT, 8, 6, 4, [](std::int64_t i) { return i; }));
    ASSERT_NE(v.image, nullptr);
    // None of these equals what the import chose, 65535 and 32767.5 for window and level and 4, 3,
    // 2 for the slices, so a refresh that started them afresh would show.
    v.window = 1307;
    v.level = 17389;
    v.currentSlice[0] = 1;
    v.currentSlice[1] = 5;
    v.currentSlice[2] = 0;
    // Halving brings the largest voxel from 65535 to 32767 in integer division, the maximum
    // expected after the refresh.
    auto *p = static_cast<unsigned short *>(v.image->GetScalarPointer());
    for (std::int64_t i = 0; i < v.voxelCount; ++i)
        p[i] = static_cast<unsigned short>(p[i] / 2);
    // Writes through a raw pointer do not change VTK's modification time, so the image has to be
    // marked as changed before the refresh.
    v.image->Modified();
    v.updateInformationKeepingView();
    EXPECT_DOUBLE_EQ(32767, v.scalarMaximum);
    EXPECT_DOUBLE_EQ(1307, v.window);
    EXPECT_DOUBLE_EQ(17389, v.level);
    EXPECT_EQ(1, v.currentSlice[0]);
    EXPECT_EQ(5, v.currentSlice[1]);
    EXPECT_EQ(0, v.currentSlice[2]);

    // The grid shrinks to 4 x 3 x 2. Slice 5 along y no longer exists and must be pulled back to
    // 2, while 1 and 0 still fit.
    ASSERT_TRUE(v.resample(0.5, 0.5, 0.5));
    v.updateInformationKeepingView();
    EXPECT_EQ(4, v.dimensions[0]);
    EXPECT_EQ(1, v.currentSlice[0]);
    EXPECT_EQ(2, v.currentSlice[1]); // the last of three
    EXPECT_DOUBLE_EQ(1307, v.window);

    // Where updateInformation() starts them afresh.
    v.updateInformation();
    // Along y this is 3 / 2 = 1, no longer the 2 kept by the refresh above.
    EXPECT_EQ(v.dimensions[1] / 2, v.currentSlice[1]);
    EXPECT_DOUBLE_EQ(v.scalarMaximum - v.scalarMinimum, v.window);
}

TEST(VolumeRecord, ResetKeepsFactorsMetadataAndIdentity)
{
    zelVolumeData v(3, "n", "p");
    // A factor other than the default 1 is needed to tell a kept value from one that was set back.
    v.resampleFactors[0] = 2.0;
    v.metaDataMap["Modality"] = "CT";
    v.setImageData(makeImage<short>(VTK_SHORT, 4, 4, 4, [](std::int64_t i) { return i; }));
    double size[3];
    v.physicalSize(size);
    EXPECT_GT(size[0], 0.0);
    // Drops what was derived from the image, while id, factors and metadata stay, so the factors
    // still hold for a next import.
    v.reset();
    EXPECT_EQ(v.image, nullptr);
    EXPECT_EQ(v.histogram, nullptr);
    EXPECT_EQ(v.dimensions[0], 0);
    EXPECT_EQ(v.window, 0.0);
    EXPECT_EQ(v.resampleFactors[0], 2.0);
    EXPECT_EQ(v.metaData("Modality"), "CT");
    EXPECT_EQ(v.id, 3);
}
