// The "Slice" dock's two pure computations: where a window or level marker sits
// on the histogram canvas, and the histogram values it draws.
#include "data/zelimageaccumulate.h"
#include "gui/slice/zelqslicepropertiesdialog.h"
#include "ushortimage.h"

#include <vtkDoubleArray.h>
#include <vtkIdTypeArray.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>

#include <gtest/gtest.h>

#include <cstdint>

using namespace TVX;

TEST(SliceDockValues, MarkerXIsTheTruncatedShareOfTheCanvasWidth)
{
    struct Case
    {
        double value, maximum;
        int width, x;
    } cases[] = {
        {65535, 65535, 300, 300}, // the right edge
        {32767, 65535, 300, 149},
        {0, 65535, 300, 0},
        {70000, 65535, 300, 300}, // above the maximum: stops at the edge
        {-10, 65535, 300, 0},
        {100, 0, 300, 0},         // a constant volume: no division by zero
        {100, -5, 300, 0},
        {100, 65535, 0, 0},       // a collapsed canvas
        {1000, 2000, 301, 150},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.x, windowLevelMarkerX(c.value, c.maximum, c.width))
            << c.value << " / " << c.maximum << " x " << c.width;
}

TEST(SliceDockValues, HistogramValuesAreCountsOverTheScalarMaximum)
{
    // 4 x 2 x 1 voxels: 0, 0, 1, 1, 1, 3, 3, 3 into four unit bins.
    auto image = qvtest::ushortImage(4, 2, 1, [](int x, int y, int) {
        const int v[2][4] = {{0, 0, 1, 1}, {1, 3, 3, 3}};
        return v[y][x];
    });
    vtkNew<zelImageAccumulate> accumulate;
    accumulate->SetInputData(image);
    accumulate->SetComponentExtent(0, 3, 0, 0, 0, 0);
    accumulate->SetComponentOrigin(0, 0, 0);
    accumulate->SetComponentSpacing(1, 1, 1);
    accumulate->Update();
    QVector<double> values;
    ASSERT_TRUE(histogramValues(accumulate->GetOutput(), 4.0, values));
    EXPECT_EQ((QVector<double>{0.5, 0.75, 0.0, 0.75}), values);

    // A maximum of 0 gives zeros, not infinities.
    ASSERT_TRUE(histogramValues(accumulate->GetOutput(), 0.0, values));
    EXPECT_EQ((QVector<double>{0, 0, 0, 0}), values);

    // Counts past 2^31 are read whole.
    vtkNew<vtkImageData> big;
    big->SetDimensions(3, 1, 1);
    vtkNew<vtkIdTypeArray> counts;
    const std::int64_t large = (std::int64_t(1) << 31) + 7;
    counts->InsertNextValue(0);
    counts->InsertNextValue(large);
    counts->InsertNextValue(65535);
    big->GetPointData()->SetScalars(counts);
    ASSERT_TRUE(histogramValues(big, 65535.0, values));
    ASSERT_EQ(3, values.size());
    EXPECT_EQ(0.0, values[0]);
    EXPECT_EQ(double(large) / 65535.0, values[1]);
    EXPECT_EQ(1.0, values[2]);
}

TEST(SliceDockValues, OutputsWithoutIntegerCountsAreRefused)
{
    const QVector<double> before{0.25, 0.5};
    QVector<double> values = before;

    vtkNew<vtkImageData> none;
    none->SetDimensions(2, 1, 1);
    EXPECT_FALSE(histogramValues(none, 65535.0, values));
    EXPECT_EQ(before, values);
    EXPECT_FALSE(histogramValues(nullptr, 65535.0, values));
    EXPECT_EQ(before, values);

    vtkNew<vtkImageData> real;
    real->SetDimensions(2, 1, 1);
    vtkNew<vtkDoubleArray> doubles;
    doubles->InsertNextValue(1.5);
    doubles->InsertNextValue(2.5);
    real->GetPointData()->SetScalars(doubles);
    EXPECT_FALSE(histogramValues(real, 65535.0, values));
    EXPECT_EQ(before, values);
}
