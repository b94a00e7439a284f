// The fused import rescale against the vtkImageShiftScale road it replaces: same
// voxels, grid and statistics, bit for bit.
#include "data/zelimageaccumulate.h"
#include "data/zelrescale.h"
#include "data/zelvolumedata.h"
#include "volumetestutil.h"

#include <vtkImageShiftScale.h>
#include <vtkMatrix3x3.h>
#include <vtkPointData.h>
#include <vtkShortArray.h>
#include <vtkUnsignedShortArray.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

using TVX::zelRescaleResult;
using TVX::zelRescaleToUnsignedShort;
using voltest::makeImage;

namespace {

// The previous import road: full-range shift/scale to unsigned short, clamped.
vtkSmartPointer<vtkImageData> shiftScaleRoad(vtkImageData *input)
{
    double range[2];
    // The project's quick scan supplies the range where it can; otherwise VTK's own range is used.
    if (!TVX::zelFastScalarRange(input, range))
        input->GetScalarRange(range);
    auto filter = vtkSmartPointer<vtkImageShiftScale>::New();
    filter->SetOutputScalarTypeToUnsignedShort();
    filter->ClampOverflowOn();
    filter->SetShift(-range[0]);
    // The filter computes (value + shift) * scale, so the minimum goes to 0 and the maximum to
    // 65535. A constant image would divide by zero; with scale 1 every voxel becomes 0 instead.
    filter->SetScale(range[1] > range[0] ? 65535.0 / (range[1] - range[0]) : 1.0);
    filter->SetInputData(input);
    filter->Update();
    // The smart pointer takes its own reference, so the output outlives the filter, which is
    // released on return.
    vtkSmartPointer<vtkImageData> out = filter->GetOutput();
    return out;
}

// Copies the voxels out, so later changes to the image do not reach the result. The image must
// hold one unsigned short per point, since the type is not checked here.
std::vector<unsigned short> voxelsOf(vtkImageData *image)
{
    const auto *p = static_cast<const unsigned short *>(image->GetScalarPointer());
    return std::vector<unsigned short>(p, p + image->GetNumberOfPoints());
}

// Gives an image with its own voxel array, so nothing recorded for the original object applies to
// it.
vtkSmartPointer<vtkImageData> deepCopy(vtkImageData *image)
{
    auto copy = vtkSmartPointer<vtkImageData>::New();
    copy->DeepCopy(image);
    return copy;
}

// An input recipe rather than an image, because a rescale may use up its input. Random fixtures
// seed their generator inside make, so two calls give the same voxels and the old and new roads
// can each have their own.
struct Fixture
{
    const char *name;
    std::function<vtkSmartPointer<vtkImageData>()> make;
    bool inPlace; // a sole 16-bit buffer is rewritten where it lies
};

// The three values differ in both arrays, so a mix-up of axes shows in the grid comparison.
const double kSpacing[3] = {0.5, 0.75, 2.0};
const double kOrigin[3] = {-10.0, 20.0, 5.0};

std::vector<Fixture> fixtures()
{
    std::vector<Fixture> rows;
    // 256 * 256 voxels hit each of the 65536 short values once. The range is 65535, so the scale
    // is exactly 1 and -32768 becomes 0.
    rows.push_back({"short, every value", [] {
                        return makeImage<short>(VTK_SHORT, 256, 256, 1, [](std::int64_t i) { return i - 32768; });
                    }, true});
    // The first two voxels pin the range, whatever the generator draws.
    rows.push_back({"short CT -1024..3071, shifted extent", [] {
                        std::mt19937 rng(3);
                        std::uniform_int_distribution<int> d(-1024, 3071);
                        auto im = makeImage<short>(VTK_SHORT, 17, 13, 9, [&](std::int64_t i) {
                            return i == 0 ? -1024 : i == 1 ? 3071 : i % 5 == 0 ? -1024 : d(rng);
                        }, kSpacing, kOrigin);
                        // The new extent still spans 17 x 13 x 9 points, so it fits the allocated
                        // array; only the start index moves away from zero, and the output must
                        // keep it.
                        im->SetExtent(2, 18, 3, 15, 4, 12);
                        return im;
                    }, true});
    // Each block of 53 voxels is 29 of air, one maximum and 23 of noise. 53 is not a multiple of
    // the row length 37, so the runs start at varying columns and cross row ends.
    rows.push_back({"short air runs between noise, odd row length", [] {
                        std::mt19937 rng(7);
                        std::normal_distribution<double> d(40.0, 20.0);
                        return makeImage<short>(VTK_SHORT, 37, 29, 11, [&](std::int64_t i) {
                            const std::int64_t block = i % 53;
                            return block < 29 ? -1024.0 : block == 29 ? 3071.0 : std::round(d(rng));
                        });
                    }, true});
    // Runs of 19 voxels step through 0, 100, 200 and 300, which map to 0, 21845, 43690 and 65535
    // at a scale of 218.45.
    rows.push_back({"ushort runs of several values", [] {
                        return makeImage<unsigned short>(VTK_UNSIGNED_SHORT, 45, 13, 7,
                                                         [](std::int64_t i) { return 100 * ((i / 19) % 4); });
                    }, true});
    // Minimum equals maximum, the case where the scale falls back to 1 and -7 becomes 0.
    rows.push_back({"short constant", [] {
                        return makeImage<short>(VTK_SHORT, 5, 4, 3, [](std::int64_t) { return -7; });
                    }, true});
    rows.push_back({"ushort, every value", [] {
                        return makeImage<unsigned short>(VTK_UNSIGNED_SHORT, 256, 256, 1, [](std::int64_t i) { return i; });
                    }, true});
    // The scale is 6553.5, so 60001 maps to 6553.5 and every odd step falls on a half. A
    // difference in rounding between the two roads shows here.
    rows.push_back({"ushort narrow 60000..60010", [] {
                        return makeImage<unsigned short>(VTK_UNSIGNED_SHORT, 11, 7, 3,
                                                         [](std::int64_t i) { return 60000 + i % 11; });
                    }, true});
    // The 8-bit buffer is too small for 16-bit results, so a new one is needed. The scale is 65535
    // / 255 = 257 exactly.
    rows.push_back({"uchar, every value", [] {
                        return makeImage<unsigned char>(VTK_UNSIGNED_CHAR, 16, 16, 3, [](std::int64_t i) { return i % 256; });
                    }, false});
    rows.push_back({"char -5..90", [] {
                        return makeImage<char>(VTK_CHAR, 8, 12, 2, [](std::int64_t i) { return -5 + i % 96; });
                    }, false});
    rows.push_back({"signed char, every value", [] {
                        return makeImage<signed char>(VTK_SIGNED_CHAR, 16, 16, 1, [](std::int64_t i) { return i - 128; });
                    }, false});
    // NaN compares false with every number, so the range scan and the clamp must treat it alike on
    // both roads for the voxels to match.
    rows.push_back({"float noise with a NaN", [] {
                        std::mt19937 rng(9);
                        std::normal_distribution<float> d(40.f, 300.f);
                        return makeImage<float>(VTK_FLOAT, 23, 19, 7, [&](std::int64_t i) {
                            return i == 17 ? std::numeric_limits<float>::quiet_NaN() : d(rng);
                        }, kSpacing, kOrigin);
                    }, false});
    rows.push_back({"float with infinities", [] {
                        return makeImage<float>(VTK_FLOAT, 5, 5, 5, [&](std::int64_t i) {
                            return i == 3 ? std::numeric_limits<float>::infinity()
                                : i == 4 ? -std::numeric_limits<float>::infinity() : float(i);
                        });
                    }, false});
    rows.push_back({"float 0..1 ramp", [] {
                        return makeImage<float>(VTK_FLOAT, 64, 32, 8, [](std::int64_t i) { return float(i) / 16383.0f; });
                    }, false});
    // The values span only 0 to 9.6e-8. Such a range must still be stretched to 0..65535 and not
    // be taken for a constant image.
    rows.push_back({"double tiny range", [] {
                        return makeImage<double>(VTK_DOUBLE, 9, 9, 9, [](std::int64_t i) { return 1e-9 * double(i % 97); });
                    }, false});
    // The span can approach 4e9, more than an int holds, so maximum minus minimum has to be formed
    // in a wider type.
    rows.push_back({"int wide", [] {
                        std::mt19937 rng(11);
                        std::uniform_int_distribution<int> d(-2000000000, 2000000000);
                        return makeImage<int>(VTK_INT, 31, 17, 5, [&](std::int64_t) { return d(rng); });
                    }, false});
    // These values lie above the signed 32-bit maximum, so reading them as int would turn them
    // negative.
    rows.push_back({"unsigned int", [] {
                        return makeImage<unsigned int>(VTK_UNSIGNED_INT, 10, 10, 10,
                                                       [](std::int64_t i) { return 4000000000u - unsigned(i) * 997u; });
                    }, false});
    // The values reach about 7.2e11, beyond 32 bits but still exact in a double.
    rows.push_back({"long long", [] {
                        return makeImage<long long>(VTK_LONG_LONG, 12, 11, 10,
                                                    [](std::int64_t i) { return (i - 600) * 1000000007LL; });
                    }, false});
    return rows;
}

} // namespace

TEST(FusedRescale, GivesTheShiftScaleVoxelsGridRangeAndCounts)
{
    // Both roads: the tables of every value, and voxel by voxel for small images.
    for (const vtkIdType countFrom : {vtkIdType(0), TVX::zelRescaleCountsFrom})
    for (const Fixture &row : fixtures()) {
        SCOPED_TRACE(std::string(row.name) + (countFrom == 0 ? ", counted" : ", voxel by voxel"));
        vtkSmartPointer<vtkImageData> oldInput = row.make();
        vtkSmartPointer<vtkImageData> newInput = row.make();
        // The scalar array is named on both sides so that the name check below has something to
        // lose.
        oldInput->GetPointData()->GetScalars()->SetName("voxels");
        newInput->GetPointData()->GetScalars()->SetName("voxels");
        vtkSmartPointer<vtkImageData> expected = shiftScaleRoad(oldInput);

        zelRescaleResult result;
        // With countFrom 0 every image is counted; with the library's own threshold, images of
        // fewer points go voxel by voxel. Both must give the same voxels.
        ASSERT_TRUE(zelRescaleToUnsignedShort(newInput, result, countFrom));
        vtkImageData *got = result.image;
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(result.reusedInputBuffer, row.inPlace);
        EXPECT_EQ(got->GetScalarType(), VTK_UNSIGNED_SHORT);
        EXPECT_EQ(got->GetNumberOfScalarComponents(), 1);
        EXPECT_EQ(got->GetPointData()->GetNumberOfArrays(), expected->GetPointData()->GetNumberOfArrays());
        EXPECT_STREQ(got->GetPointData()->GetScalars()->GetName(), expected->GetPointData()->GetScalars()->GetName());
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(got->GetExtent()[i], expected->GetExtent()[i]);
        for (int i = 0; i < 3; ++i) {
            // Exact equality is intended: the grid is carried over, not computed again, so no
            // tolerance is needed.
            EXPECT_EQ(got->GetSpacing()[i], expected->GetSpacing()[i]);
            EXPECT_EQ(got->GetOrigin()[i], expected->GetOrigin()[i]);
        }
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(got->GetDirectionMatrix()->GetData()[i], expected->GetDirectionMatrix()->GetData()[i]);

        const std::vector<unsigned short> want = voxelsOf(expected), have = voxelsOf(got);
        ASSERT_EQ(have.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(have[i], want[i]) << "voxel " << i;

        double range[2];
        expected->GetScalarRange(range);
        EXPECT_EQ(result.outputRange[0], range[0]);
        EXPECT_EQ(result.outputRange[1], range[1]);
        // The output knows its range without another pass; a later change still counts.
        double own[2], finite[2];
        got->GetScalarRange(own);
        got->GetPointData()->GetScalars()->GetFiniteRange(finite, 0);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(own[i], range[i]);
            EXPECT_EQ(finite[i], range[i]);
        }
        auto *scalars = vtkUnsignedShortArray::SafeDownCast(got->GetPointData()->GetScalars());
        ASSERT_NE(scalars, nullptr);
        // SetValue does not touch the modification time, so Modified must follow for the array to
        // drop its remembered range. The old value is put back afterwards in the same way.
        const unsigned short kept = scalars->GetValue(0);
        scalars->SetValue(0, 65535);
        scalars->Modified();
        EXPECT_EQ(scalars->GetRange(0)[1], 65535.0);
        scalars->SetValue(0, kept);
        scalars->Modified();
        // One bin for each unsigned short value. The counts are of the output voxels, not of the
        // input values.
        std::vector<vtkIdType> counts(65536, 0);
        for (unsigned short v : want)
            ++counts[v];
        if (newInput->GetNumberOfPoints() < countFrom)
            EXPECT_TRUE(result.valueCounts.empty()) << "a small image is not counted";
        else
            EXPECT_EQ(result.valueCounts, counts);
        // A rewritten input holds no voxels any more; any other input is untouched.
        if (row.inPlace)
            EXPECT_EQ(newInput->GetPointData()->GetScalars()->GetNumberOfTuples(), 0);
        else
            EXPECT_EQ(newInput->GetPointData()->GetScalars()->GetNumberOfTuples(), newInput->GetNumberOfPoints());
    }
}

// Flips asked of the rescale give the rescale of the flipped image, whichever road
// takes the input: every combination of axes over odd and even sizes (rows and
// slices that pair with themselves), in place and into a copy, counted and not.
TEST(FusedRescale, FlipsGiveTheRescaleOfTheFlippedImage)
{
    std::vector<Fixture> rows = fixtures();
    rows.push_back({"short CT, even sizes", [] {
                        std::mt19937 rng(5);
                        std::uniform_int_distribution<int> d(-1024, 3071);
                        return makeImage<short>(VTK_SHORT, 32, 18, 6, [&](std::int64_t i) {
                            return (i / 9) % 3 == 0 ? -1024 : d(rng);
                        });
                    }, true});
    for (const vtkIdType countFrom : {vtkIdType(0), TVX::zelRescaleCountsFrom})
    for (const Fixture &row : rows)
    for (int mask = 1; mask < 8; ++mask)
    for (const bool shared : {false, true}) {
        // Bit j of the mask flips axis j, so mask 5 flips X and Z. Mask 0 is left out because the
        // test above covers the unflipped case.
        TVX::zelAxisFlips flips;
        for (int j = 0; j < 3; ++j)
            flips.axis[j] = (mask >> j) & 1;
        SCOPED_TRACE(std::string(row.name) + ", flips " + std::to_string(mask) + (shared ? ", shared" : "")
                     + (countFrom == 0 ? ", counted" : ", voxel by voxel"));
        vtkSmartPointer<vtkImageData> flipped = row.make();
        // The expected image is flipped first and rescaled by the library filter afterwards, while
        // the tested call does both at once.
        ASSERT_TRUE(TVX::zelFlipVoxels(flipped, flips));
        vtkSmartPointer<vtkImageData> expected = shiftScaleRoad(flipped);

        vtkSmartPointer<vtkImageData> input = row.make();
        auto holder = vtkSmartPointer<vtkImageData>::New();
        // ShallowCopy makes holder share the scalar array, so the input is no longer its only user
        // and must not be rewritten in place.
        if (shared)
            holder->ShallowCopy(input);
        // Taken as raw bytes so that one comparison serves every voxel type. Points times scalar
        // size is the full length, as the fixtures have one component.
        const std::vector<char> before(static_cast<const char *>(input->GetScalarPointer()),
                                       static_cast<const char *>(input->GetScalarPointer())
                                           + input->GetNumberOfPoints() * input->GetScalarSize());
        zelRescaleResult result;
        ASSERT_TRUE(zelRescaleToUnsignedShort(input, result, countFrom, flips));
        EXPECT_EQ(result.reusedInputBuffer, row.inPlace && !shared);
        ASSERT_EQ(voxelsOf(result.image), voxelsOf(expected));
        double range[2];
        expected->GetScalarRange(range);
        EXPECT_EQ(result.outputRange[0], range[0]);
        EXPECT_EQ(result.outputRange[1], range[1]);
        if (!result.valueCounts.empty()) {
            std::vector<vtkIdType> counts(65536, 0);
            for (unsigned short v : voxelsOf(expected))
                ++counts[v];
            EXPECT_EQ(result.valueCounts, counts);
        }
        // Without this check, a rescale that overwrote the shared array could still return the
        // right output and pass.
        if (shared) {
            const char *kept = static_cast<const char *>(holder->GetScalarPointer());
            EXPECT_TRUE(std::equal(before.begin(), before.end(), kept)) << "another holder's voxels stay as they were";
        }
    }
}

TEST(FusedRescale, SharedBuffersAreCopiedAndOddInputsRefused)
{
    // Another image holds the same array: its voxels must survive.
    auto input = makeImage<short>(VTK_SHORT, 8, 8, 8, [](std::int64_t i) { return i - 100; });
    auto holder = vtkSmartPointer<vtkImageData>::New();
    holder->ShallowCopy(input);
    zelRescaleResult result;
    ASSERT_TRUE(zelRescaleToUnsignedShort(input, result));
    EXPECT_FALSE(result.reusedInputBuffer);
    const short *kept = static_cast<const short *>(holder->GetScalarPointer());
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(kept[i], i - 100);
    // The expected voxels can be computed from holder only because its values were just shown to
    // be intact.
    EXPECT_EQ(voxelsOf(result.image), voxelsOf(shiftScaleRoad(holder)));

    // Memory the array does not own is never handed on.
    std::vector<short> outside(64, 5);
    // One voxel differs so that the range is not constant. A rewrite in place would turn -3 into 0
    // and 5 into 65535, which the checks below would catch.
    outside[0] = -3;
    auto borrowed = vtkSmartPointer<vtkImageData>::New();
    borrowed->SetDimensions(4, 4, 4);
    auto array = vtkSmartPointer<vtkShortArray>::New();
    // The last argument, 1, tells VTK not to free the memory. The vector keeps ownership and is
    // declared earlier, so it outlives the array.
    array->SetArray(outside.data(), 64, 1);
    borrowed->GetPointData()->SetScalars(array);
    ASSERT_TRUE(zelRescaleToUnsignedShort(borrowed, result));
    EXPECT_FALSE(result.reusedInputBuffer);
    EXPECT_EQ(outside[0], -3);
    EXPECT_EQ(outside[1], 5);

    // Extra point arrays, several components or no voxels take the library road.
    auto extra = makeImage<short>(VTK_SHORT, 4, 4, 4, [](std::int64_t i) { return i; });
    auto second = vtkSmartPointer<vtkShortArray>::New();
    second->SetName("labels");
    second->SetNumberOfValues(64);
    second->FillValue(1);
    extra->GetPointData()->AddArray(second);
    // False means the call declined the input, so the caller has to use the ordinary filter.
    EXPECT_FALSE(zelRescaleToUnsignedShort(extra, result));
    auto rgb = vtkSmartPointer<vtkImageData>::New();
    rgb->SetDimensions(2, 2, 2);
    rgb->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    EXPECT_FALSE(zelRescaleToUnsignedShort(rgb, result));
    auto empty = vtkSmartPointer<vtkImageData>::New();
    EXPECT_FALSE(zelRescaleToUnsignedShort(empty, result));
    EXPECT_FALSE(zelRescaleToUnsignedShort(nullptr, result));
}

// The record over the fused road against the record as the library road built it:
// voxels, statistics and the histogram with its statistics.
TEST(FusedRescale, RecordMatchesTheLibraryRoad)
{
    for (const Fixture &row : fixtures()) {
        SCOPED_TRACE(row.name);
        vtkSmartPointer<vtkImageData> expected = shiftScaleRoad(row.make());
        TVX::zelVolumeData v(1, "r", "r");
        v.setImageData(row.make());
        ASSERT_NE(v.image, nullptr);
        EXPECT_EQ(voxelsOf(v.image), voxelsOf(expected));

        double range[2];
        expected->GetScalarRange(range);
        // A constant image gets a range one unit wide: its voxels are all 0, so the record holds
        // -1 to 0 and a window of 1. This also keeps the bin spacing below from being zero.
        if (range[0] == range[1])
            range[0] = range[1] - 1.0;
        EXPECT_EQ(v.scalarMinimum, range[0]);
        EXPECT_EQ(v.scalarMaximum, range[1]);
        EXPECT_EQ(v.window, range[1] - range[0]);
        // A pointer into the image's own buffer, not a copy, so it is valid only as long as that
        // buffer.
        EXPECT_EQ(v.ushortVoxels, v.image->GetScalarPointer());

        // The same filter counting the voxels afresh on a copy.
        auto fresh = vtkSmartPointer<TVX::zelImageAccumulate>::New();
        fresh->SetInputData(deepCopy(v.image));
        // The extent includes both ends, so there are 1001 bins. With the full range the spacing
        // is 65.535, and the maximum 65535 lands in the last bin, 1000.
        fresh->SetComponentExtent(0, 1000, 0, 0, 0, 0);
        fresh->SetComponentSpacing((v.scalarMaximum - v.scalarMinimum) / 1000, 0, 0);
        fresh->SetComponentOrigin(v.scalarMinimum, 0, 0);
        fresh->IgnoreZeroOn();
        fresh->Update();
        const auto *a = static_cast<const vtkIdType *>(v.histogram->GetOutput()->GetScalarPointer());
        const auto *b = static_cast<const vtkIdType *>(fresh->GetOutput()->GetScalarPointer());
        for (int k = 0; k <= 1000; ++k)
            ASSERT_EQ(a[k], b[k]) << "bin " << k;
        EXPECT_EQ(v.histogram->GetVoxelCount(), fresh->GetVoxelCount());
        EXPECT_EQ(v.histogram->GetMin()[0], fresh->GetMin()[0]);
        EXPECT_EQ(v.histogram->GetMax()[0], fresh->GetMax()[0]);
        // Mean and deviation are compared without a tolerance, so the record's histogram must
        // agree with a fresh count to the last bit.
        EXPECT_EQ(v.histogram->GetMean()[0], fresh->GetMean()[0]);
        EXPECT_EQ(v.histogram->GetStandardDeviation()[0], fresh->GetStandardDeviation()[0]);
    }
}

TEST(FusedRescale, KnownCountsServeOnlyTheUnmodifiedImage)
{
    auto image = makeImage<unsigned short>(VTK_UNSIGNED_SHORT, 4, 4, 4, [](std::int64_t i) { return 1 + i % 4; });
    // The same voxels in a second object: counts tied to the image must not be used here, even
    // though the contents match.
    auto other = makeImage<unsigned short>(VTK_UNSIGNED_SHORT, 4, 4, 4, [](std::int64_t i) { return 1 + i % 4; });
    // Deliberately wrong counts show which road an update took.
    std::vector<vtkIdType> fake(65536, 0);
    // Value 2 falls in bin (2 - 1) / 1 = 1, so use of the given counts shows as 0, 1000, 0, 0.
    // Counting the 64 voxels gives 16 in each bin.
    fake[2] = 1000;
    // Sets four bins of width 1 starting at value 1, one for each value in the images, and returns
    // a copy of their counts.
    auto binned = [](vtkImageData *input, TVX::zelImageAccumulate *h) {
        h->SetInputData(input);
        h->SetComponentExtent(0, 3, 0, 0, 0, 0);
        h->SetComponentOrigin(1, 0, 0);
        h->SetComponentSpacing(1, 0, 0);
        h->Update();
        const auto *c = static_cast<const vtkIdType *>(h->GetOutput()->GetScalarPointer());
        return std::vector<vtkIdType>(c, c + 4);
    };
    const std::vector<vtkIdType> real = {16, 16, 16, 16}, known = {0, 1000, 0, 0};

    // In the record's order: counts first, then input and update.
    auto h = vtkSmartPointer<TVX::zelImageAccumulate>::New();
    h->SetKnownValueCounts(image, fake);
    EXPECT_EQ(binned(image, h), known);
    EXPECT_EQ(h->GetVoxelCount(), 1000);
    EXPECT_EQ(binned(other, h), real); // another image

    // The counts are given again before each change, so they match the image at that moment and
    // only the following Modified call can rule them out.
    h->SetKnownValueCounts(image, fake);
    image->GetPointData()->GetScalars()->Modified();
    EXPECT_EQ(binned(image, h), real); // voxels changed
    h->SetKnownValueCounts(image, fake);
    // Marks the image object itself, where the step before marked only its scalar array. Either
    // change must lead to a fresh count.
    image->Modified();
    EXPECT_EQ(binned(image, h), real); // image changed
    EXPECT_EQ(h->GetVoxelCount(), 64);
}
