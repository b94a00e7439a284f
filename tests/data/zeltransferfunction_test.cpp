/*
 * Checks how a transfer function places its opacity, gradient and colour points for built-in
 * presets, opacity ramps and lookup tables. Most tests build an object with a given Min and Max,
 * trigger one rebuild, then read nodes back from the VTK functions it owns. Presets scale by Max
 * alone, while lookup table colours are also shifted by Min. Setting the preset number is a plain
 * field write, so ApplyPreset must follow it before the points are inspected.
 */
#include "data/zellookuptables.h"
#include "data/zeltransferfunction.h"

#include <vtkColorTransferFunction.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkPiecewiseFunction.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>

using TVX::zelTransferFunction;

namespace {

vtkSmartPointer<zelTransferFunction> makeTf(int min, int max)
{
    auto tf = vtkSmartPointer<zelTransferFunction>::New();
    tf->SetMin(min);
    tf->SetMax(max);
    return tf;
}

// VTK fills four doubles per opacity node: position, value, midpoint and sharpness. The buffer
// must hold four even though just the position is returned. Nodes are indexed in ascending
// position.
double opacityX(vtkPiecewiseFunction *f, int i)
{
    double node[4];
    f->GetNodeValue(i, node);
    return node[0];
}

// Colour nodes take six doubles: position, red, green, blue, midpoint and sharpness. The last two
// are dropped, so a node can be compared with a four-element array.
std::array<double, 4> colorNode(vtkColorTransferFunction *f, int i)
{
    double node[6];
    f->GetNodeValue(i, node);
    return {node[0], node[1], node[2], node[3]};
}

// The relative part lets the tolerance grow with the position, about 6.6e-8 at 65535. The fixed
// 1e-12 keeps a tiny allowance when the expected value is 0, where the relative part vanishes.
void expectRelative(double expected, double actual)
{
    EXPECT_NEAR(expected, actual, std::abs(expected) * 1e-12 + 1e-12);
}

} // namespace

TEST(TransferFunction, CreationStateAndType)
{
    auto tf = vtkSmartPointer<zelTransferFunction>::New();
    EXPECT_STREQ("zelTransferFunction", tf->GetClassName());
    EXPECT_TRUE(tf->IsA("zelTransferFunction"));
    EXPECT_TRUE(tf->IsA("vtkObject"));
    EXPECT_FALSE(tf->IsA("vtkLookupTable"));
    // A count of 1 means the smart pointer is the sole owner, so releasing it destroys the object.
    EXPECT_EQ(1, tf->GetReferenceCount());

    ASSERT_EQ(1, tf->GetScalarOpacity()->GetSize());
    double node[4];
    tf->GetScalarOpacity()->GetNodeValue(0, node);
    EXPECT_EQ(0, node[0]);
    EXPECT_EQ(1, node[1]);
    ASSERT_EQ(1, tf->GetGradientOpacity()->GetSize());
    tf->GetGradientOpacity()->GetNodeValue(0, node);
    EXPECT_EQ(0, node[0]);
    EXPECT_EQ(1, node[1]);
    EXPECT_EQ(VTK_CTF_HSV, tf->GetColorTransfer()->GetColorSpace());
    ASSERT_EQ(1, tf->GetColorTransfer()->GetSize());
    const auto c = colorNode(tf->GetColorTransfer(), 0);
    EXPECT_EQ((std::array<double, 4>{0, 1, 1, 1}), c);
    // The table starts with no entries, and the default preset test below depends on this state.
    EXPECT_EQ(0, tf->GetLookupTable()->GetTable()->GetNumberOfTuples());
    EXPECT_EQ(0, tf->GetMin());
    EXPECT_EQ(0, tf->GetMax());
    EXPECT_EQ(0, tf->preset);
}

TEST(TransferFunction, PresetNames)
{
    const std::vector<std::string> expected = {"Default",         "CT Generic", "CT Black & White",
                                               "CT Thorax large", "CT Thorax small", "CT Bone",
                                               "CT Bone (with Gradient)", "CT Cardiac", "MR Generic"};
    EXPECT_EQ(expected, zelTransferFunction::GetPresetNames());
    // The second call catches a list that is rebuilt by appending to shared storage, which would
    // return 18 names instead of 9.
    EXPECT_EQ(expected, zelTransferFunction::GetPresetNames());
}

// First and last positions in reference units, point counts, and the values at the ends.
struct PresetCase
{
    int preset;
    // Divisor for the positions of the row. It equals opacityLastX in each row, which is why the
    // top opacity point lands on Max.
    double R;
    int opacityCount;
    double opacityFirstX, opacityFirstY, opacityLastX, opacityLastY;
    int gradientCount;
    double gradientFirstX, gradientLastX;
    int colorCount;
    double colorFirstX, colorLastX;
    // Colours are compared exactly and unscaled, unlike the positions.
    std::array<double, 3> colorFirstRgb;
};

TEST(TransferFunction, PresetsScaleByMaxOverReference)
{
    const PresetCase cases[] = {
        {1, 1087.917989, 3, 132.108911, 0, 1087.917989, 0.7, 1, 560.695, 560.695, 6, 176.88189, 808.595801,
         {0.65098, 0, 0}},
        {2, 948.137931, 2, 135.063521, 0, 948.137931, 1, 1, 560.695, 560.695, 2, 122.088929, 372.931034,
         {0.352941, 0.352941, 0.352941}},
        {3, 638.420139, 4, 76.721239, 0, 638.420139, 0.721763, 1, 560.695, 560.695, 5, 85.382743, 630.672566,
         {0.478431, 0, 0}},
        {4, 430.330882, 3, 147.216912, 0, 430.330882, 0.675532, 1, 560.695, 560.695, 5, 129.607774, 579.268382,
         {0.478431, 0, 0}},
        {5, 1013.010889, 4, 126.413793, 0, 1013.010889, 1, 1, 485.377495, 485.377495, 7, 312.38294, 1220.604356,
         {1, 0.564706, 0.27451}},
        {6, 1013.010889, 4, 126.413793, 0, 1013.010889, 1, 2, 22.61706, 65.865699, 7, 312.38294, 1220.604356,
         {1, 0.564706, 0.27451}},
        {7, 781.961887, 4, 150.246824, 0, 781.961887, 1, 1, 246.862069, 246.862069, 4, 395.500907, 588.731397,
         {1, 0, 0}},
        {8, 1024, 6, 0, 0, 1024, 0.5, 2, 0, 255, 6, 0, 1024, {0, 0, 0}},
    };
    const int max = 65535;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.preset);
        // Min is deliberately non-zero: if it were added to the positions, each one would be off
        // by 500.
        auto tf = makeTf(500, max);
        tf->preset = c.preset;
        tf->ApplyPreset();
        // For preset 8 this is 65535 / 1024, so the gradient point at 255 moves to about 16319.75.
        const double scale = max * (1.0 / c.R);
        vtkPiecewiseFunction *so = tf->GetScalarOpacity();
        ASSERT_EQ(c.opacityCount, so->GetSize());
        double node[4];
        so->GetNodeValue(0, node);
        expectRelative(c.opacityFirstX * scale, node[0]);
        EXPECT_EQ(c.opacityFirstY, node[1]);
        so->GetNodeValue(c.opacityCount - 1, node);
        expectRelative(c.opacityLastX * scale, node[0]);
        EXPECT_EQ(c.opacityLastY, node[1]);
        // The top opacity point is the reference value: it lands on Max (Min is ignored).
        EXPECT_NEAR(max, node[0], 1e-8);

        vtkPiecewiseFunction *go = tf->GetGradientOpacity();
        ASSERT_EQ(c.gradientCount, go->GetSize());
        expectRelative(c.gradientFirstX * scale, opacityX(go, 0));
        // Rows with one gradient point repeat the same number in both columns, because index 0 is
        // then also the last index.
        expectRelative(c.gradientLastX * scale, opacityX(go, c.gradientCount - 1));

        vtkColorTransferFunction *ct = tf->GetColorTransfer();
        ASSERT_EQ(c.colorCount, ct->GetSize());
        const auto first = colorNode(ct, 0);
        expectRelative(c.colorFirstX * scale, first[0]);
        EXPECT_EQ(c.colorFirstRgb[0], first[1]);
        EXPECT_EQ(c.colorFirstRgb[1], first[2]);
        EXPECT_EQ(c.colorFirstRgb[2], first[3]);
        // Colour points may lie beyond Max: in preset 5 the last one is at 1220.6 against a
        // reference of 1013.0, which scales to roughly 78965.
        expectRelative(c.colorLastX * scale, colorNode(ct, c.colorCount - 1)[0]);
    }
}

TEST(TransferFunction, PresetOutOfRangeLeavesFunctionsEmptyAndMaxZeroCollapses)
{
    // These are the values just outside the valid range 0 to 8. A new object has one point in each
    // function, so sizes of 0 show that the old points are cleared even when no preset matches.
    for (int preset : {9, -1}) {
        SCOPED_TRACE(preset);
        auto tf = makeTf(0, 1000);
        tf->preset = preset;
        tf->ApplyPreset();
        EXPECT_EQ(0, tf->GetScalarOpacity()->GetSize());
        EXPECT_EQ(0, tf->GetGradientOpacity()->GetSize());
        EXPECT_EQ(0, tf->GetColorTransfer()->GetSize());
    }
    // Max 0: every point collapses onto 0, the last value set there wins.
    auto tf = makeTf(0, 0);
    // Preset 2 has opacity points with values 0 and then 1. With a scale of 0 both fall on
    // position 0, leaving a single node with value 1.
    tf->preset = 2;
    tf->ApplyPreset();
    ASSERT_EQ(1, tf->GetScalarOpacity()->GetSize());
    double node[4];
    tf->GetScalarOpacity()->GetNodeValue(0, node);
    EXPECT_EQ(0, node[0]);
    EXPECT_EQ(1, node[1]);
    ASSERT_EQ(1, tf->GetColorTransfer()->GetSize());
    EXPECT_EQ(0, colorNode(tf->GetColorTransfer(), 0)[0]);
}

TEST(TransferFunction, DefaultPresetWithAndWithoutTable)
{
    // No table yet: the fresh vtkLookupTable holds no entries, so no colour points
    // (and no reads past its end under the sanitizer build).
    auto tf = makeTf(0, 1000);
    tf->preset = 0;
    tf->ApplyPreset();
    ASSERT_EQ(4, tf->GetScalarOpacity()->GetSize());
    EXPECT_EQ(2, tf->GetGradientOpacity()->GetSize());
    EXPECT_EQ(0, tf->GetColorTransfer()->GetSize());
    EXPECT_NEAR(1000.0 / 3, opacityX(tf->GetScalarOpacity(), 1), 1e-9);
    EXPECT_NEAR(1500.0 / 3, opacityX(tf->GetScalarOpacity(), 2), 1e-9);
    EXPECT_EQ(1000, opacityX(tf->GetScalarOpacity(), 3));

    vtkSmartPointer<vtkLookupTable> grey;
    // The factory returns a raw pointer whose reference belongs to the caller. TakeReference
    // adopts it; a plain assignment would add a second reference and leak the table.
    grey.TakeReference(TVX::createGrayscaleLookupTable());
    tf->SetLookupTable(grey);
    // Clearing first proves that the 256 points counted below come from ApplyPreset reading the
    // stored table, not from the SetLookupTable call.
    tf->GetColorTransfer()->RemoveAllPoints();
    tf->ApplyPreset();
    EXPECT_EQ(256, tf->GetColorTransfer()->GetSize());
    // Entry i sits at (i + 1) / 256 of Max, so entry 0 is at 3.90625 rather than 0.
    EXPECT_NEAR(1000.0 / 256, colorNode(tf->GetColorTransfer(), 0)[0], 1e-9);
}

TEST(TransferFunction, OpacityRampSortsAndReplacesDuplicates)
{
    auto tf = makeTf(0, 100);
    // The bounds are passed in reverse. They are not swapped: 20, the second argument, still
    // carries opacity 1, and sorting by position makes it the second node.
    tf->SetOpacityRamp(80, 20);
    vtkPiecewiseFunction *so = tf->GetScalarOpacity();
    ASSERT_EQ(4, so->GetSize());
    // Starting below 0 allows a first point at 0, and the strict comparison rules out two nodes at
    // one position.
    double prev = -1;
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(opacityX(so, i), prev);
        prev = opacityX(so, i);
    }
    double node[4];
    so->GetNodeValue(1, node);
    EXPECT_EQ(20, node[0]);
    EXPECT_EQ(1, node[1]);
    // upper == Max: the later point (Max, 1) replaces (upper, 1).
    tf->SetOpacityRamp(10, 100);
    // A count of 3 also shows that the points at 20 and 80 from the previous ramp are gone.
    EXPECT_EQ(3, so->GetSize());
}

TEST(TransferFunction, LookupTablePositionsAndColours)
{
    auto tf = makeTf(0, 65535);
    vtkSmartPointer<vtkLookupTable> grey;
    grey.TakeReference(TVX::createGrayscaleLookupTable());
    tf->SetLookupTable(grey);
    vtkColorTransferFunction *ct = tf->GetColorTransfer();
    ASSERT_EQ(256, ct->GetSize());
    EXPECT_DOUBLE_EQ(255.99609375, colorNode(ct, 0)[0]);
    EXPECT_DOUBLE_EQ(65535, colorNode(ct, 255)[0]);
    EXPECT_DOUBLE_EQ(65535.0 * 100 / 256, colorNode(ct, 99)[0]);
    EXPECT_EQ(VTK_CTF_HSV, ct->GetColorSpace());
    // The object works on its own copy, so the caller's table is not the one it hands out.
    EXPECT_NE(grey.Get(), tf->GetLookupTable());

    // The unbuilt ROI table keeps its colours through the copy and Build().
    auto shifted = makeTf(100, 1000);
    vtkSmartPointer<vtkLookupTable> roi;
    roi.TakeReference(TVX::createROILookupTable());
    shifted->SetLookupTable(roi);
    ct = shifted->GetColorTransfer();
    ASSERT_EQ(256, ct->GetSize());
    // The position is Min + (i + 1) * Max / 256. The span is Max itself, not Max - Min, so the
    // last entry lands on 1100.
    EXPECT_DOUBLE_EQ(100 + 1000.0 / 256, colorNode(ct, 0)[0]);
    EXPECT_DOUBLE_EQ(1100, colorNode(ct, 255)[0]);
    for (int i : {1, 2, 12, 77, 255}) {
        double rgba[4];
        roi->GetTableValue(i, rgba);
        const auto node = colorNode(ct, i);
        EXPECT_DOUBLE_EQ(rgba[0], node[1]) << i;
        EXPECT_DOUBLE_EQ(rgba[1], node[2]) << i;
        EXPECT_DOUBLE_EQ(rgba[2], node[3]) << i;
    }
    // Entry 1 is pure red at 107.8125, checked against literal values rather than against the
    // source table.
    EXPECT_EQ((std::array<double, 4>{100 + 2000.0 / 256, 1, 0, 0}), colorNode(ct, 1));

    // Null changes nothing.
    const auto mtime = ct->GetMTime();
    shifted->SetLookupTable(nullptr);
    // The modification time would reveal points being removed and added again, which the size
    // alone would miss.
    EXPECT_EQ(mtime, ct->GetMTime());
    EXPECT_EQ(256, ct->GetSize());
}

TEST(TransferFunction, MultilabelTableIsFast)
{
    auto tf = makeTf(0, 65535);
    vtkSmartPointer<vtkLookupTable> multi;
    multi.TakeReference(TVX::createMultilabelLookupTable());
    // The table is created before the clock starts, so just SetLookupTable is timed. With 65536
    // entries, work that grows with the square of the count would reach about 4.3 billion steps
    // and overrun the limit.
    const auto t0 = std::chrono::steady_clock::now();
    tf->SetLookupTable(multi);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(seconds, 1.0);
    ASSERT_EQ(65536, tf->GetColorTransfer()->GetSize());
    EXPECT_DOUBLE_EQ(65535, colorNode(tf->GetColorTransfer(), 65535)[0]);
}

TEST(TransferFunction, PrintSelf)
{
    auto tf = makeTf(3, 70);
    std::ostringstream os;
    tf->Print(os);
    const std::string text = os.str();
    // The nested object texts stop at the bracket because an address that varies between runs
    // follows it. The newline after 70 stops a longer number such as 700 from matching.
    for (const char *part : {"ScalarOpacity: vtkPiecewiseFunction (", "GradientOpacity: vtkPiecewiseFunction (",
                             "ColorTransfer: vtkColorTransferFunction (", "Min: 3, Max: 70\n"})
        EXPECT_NE(std::string::npos, text.find(part)) << part << "\n" << text;
}
