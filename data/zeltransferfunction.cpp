/*
 * Maps voxel values to scalar opacity, gradient opacity and colour through three VTK functions
 * that are edited in place. Their objects stay the same for the life of the instance, so a volume
 * property holding them follows each change. Colours come either from a preset's point table or
 * from a private copy of a lookup table spread over the range. Min and Max have to be set before a
 * ramp, table or preset is applied, because the points are computed from them at that moment and
 * are not moved later.
 */
#include "data/zeltransferfunction.h"

#include <vtkColorTransferFunction.h>
#include <vtkLookupTable.h>
#include <vtkObjectFactory.h>
#include <vtkPiecewiseFunction.h>
#include <vtkUnsignedCharArray.h>

#include <initializer_list>

namespace TVX {

vtkStandardNewMacro(zelTransferFunction);

namespace {

struct OpacityPoint
{
    double x, y;
};
struct ColorPoint
{
    double x, r, g, b;
};

// Preset point tables are in the units of a reference volume whose highest
// opacity point is R; they are stretched onto the current range by Max / R.
void addOpacity(vtkPiecewiseFunction *f, double scale, std::initializer_list<OpacityPoint> points)
{
    // Scaling is a plain multiplication of x; opacities are kept, and 0 stays at 0.
    for (const auto &p : points)
        f->AddPoint(p.x * scale, p.y);
}

template <typename Points>
void addColorList(vtkColorTransferFunction *f, double scale, const Points &points)
{
    for (const auto &p : points)
        f->AddRGBPoint(p.x * scale, p.r, p.g, p.b);
}

// A braced list cannot be deduced by the template above, so this overload names its type and the
// presets can write their points inline.
void addColors(vtkColorTransferFunction *f, double scale, std::initializer_list<ColorPoint> points)
{
    for (const auto &p : points)
        f->AddRGBPoint(p.x * scale, p.r, p.g, p.b);
}

// Built once on first use and shared by presets 5 and 6.
const std::vector<ColorPoint> &boneColors()
{
    static const std::vector<ColorPoint> colors = {
        {312.38294, 1, 0.564706, 0.27451},    {455.103448, 1, 0.945098, 0.768627},
        {623.77314, 1, 0.8, 0.333333},        {796.767695, 1, 0.901961, 0.815686},
        {930.838475, 1, 1, 1},                {1073.558984, 1, 0.839216, 0.423529},
        {1220.604356, 1, 0.772549, 0.490196}};
    return colors;
}

} // namespace

zelTransferFunction::zelTransferFunction()
    : ScalarOpacity(vtkSmartPointer<vtkPiecewiseFunction>::New()),
      GradientOpacity(vtkSmartPointer<vtkPiecewiseFunction>::New()),
      ColorTransfer(vtkSmartPointer<vtkColorTransferFunction>::New()),
      LookupTable(vtkSmartPointer<vtkLookupTable>::New())
{
    // One point is enough for a constant: values outside the points take the nearest one, so
    // everything starts fully opaque and white.
    ScalarOpacity->AddPoint(0, 1.0);
    GradientOpacity->AddPoint(0, 1.0);
    // Colours between points are blended in HSV. Removing points does not reset this, so it holds
    // for the presets too.
    ColorTransfer->SetColorSpace(VTK_CTF_HSV);
    ColorTransfer->AddRGBPoint(0, 1, 1, 1);
}

zelTransferFunction::~zelTransferFunction() = default;

std::vector<std::string> zelTransferFunction::GetPresetNames()
{
    // The position in this list is the `preset` index, so the order must match the cases in
    // ApplyPreset.
    static const std::vector<std::string> names = {
        "Default",  "CT Generic",          "CT Black & White", "CT Thorax large",
        "CT Thorax small", "CT Bone", "CT Bone (with Gradient)", "CT Cardiac", "MR Generic"};
    return names;
}

// Expects Min <= lower <= upper <= Max and does not check it. Points with equal x replace each
// other: with Min 0 and lower = upper = 100 the later point wins, and opacity climbs from 0 at 0
// to 1 at 100.
void zelTransferFunction::SetOpacityRamp(double lower, double upper)
{
    ScalarOpacity->RemoveAllPoints();
    ScalarOpacity->AddPoint(Min, 0.0);
    ScalarOpacity->AddPoint(lower, 0.0);
    ScalarOpacity->AddPoint(upper, 1.0);
    ScalarOpacity->AddPoint(Max, 1.0);
    ScalarOpacity->Modified();
}

void zelTransferFunction::SetLookupTable(vtkLookupTable *table)
{
    if (!table)
        return;
    // A deep copy, so later edits to the caller's table do not show here. It must be built before
    // its entries are read below.
    LookupTable->DeepCopy(table);
    LookupTable->Build();
    buildColorsFromTable();
}

// Spreads the table's entries evenly over the range. With Min 0, Max 1024 and 256 entries, the
// first lands on 4 and the last on 1024.
void zelTransferFunction::buildColorsFromTable()
{
    // The entries the table really holds: a fresh vtkLookupTable reports 256
    // values before it has any.
    vtkUnsignedCharArray *entries = LookupTable->GetTable();
    const vtkIdType n = entries ? entries->GetNumberOfTuples() : 0;
    // With no usable entries the colour function is left empty rather than keeping the old
    // colours.
    if (n <= 0 || entries->GetNumberOfComponents() < 3) {
        ColorTransfer->RemoveAllPoints();
        ColorTransfer->Modified();
        return;
    }
    const int comps = entries->GetNumberOfComponents();
    const unsigned char *rgba = entries->GetPointer(0);
    // The bulk build wants tightly packed red, green, blue from 0 to 1, so the alpha byte is
    // dropped and 255 becomes 1.0.
    std::vector<double> rgb(static_cast<size_t>(n) * 3);
    for (vtkIdType i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            rgb[static_cast<size_t>(i * 3 + c)] = rgba[i * comps + c] / 255.0;
    // One bulk build: 65536 single insertions would each re-sort the nodes.
    // Entry i lands on Min + Max * (i + 1) / n.
    ColorTransfer->BuildFunctionFromTable(Min + static_cast<double>(Max) / n, Min + static_cast<double>(Max),
                                          static_cast<int>(n), rgb.data());
    ColorTransfer->Modified();
}

void zelTransferFunction::ApplyPreset()
{
    // Everything is cleared first, since the cases only add points and old ones would mix in.
    ScalarOpacity->RemoveAllPoints();
    GradientOpacity->RemoveAllPoints();
    ColorTransfer->RemoveAllPoints();

    vtkPiecewiseFunction *so = ScalarOpacity;
    vtkPiecewiseFunction *go = GradientOpacity;
    vtkColorTransferFunction *ct = ColorTransfer;
    const double max = Max;

    switch (preset) {
    case 0:
        // With Min 0 and Max 300 the ramp runs from 100 to 150.
        SetOpacityRamp((1.1 * Min + Max) / 3.0, (1.5 * Max + Min) / 3.0);
        go->AddPoint(Min, 1.0);
        go->AddPoint(Max, 1.0);
        // This preset has no colours of its own and takes them from the last table given to
        // SetLookupTable.
        buildColorsFromTable();
        break;
    case 1: {
        // With Max 2175.835978 the scale is 2: the first opacity point moves to 264.217822 and the
        // last falls exactly on Max.
        const double s = max * (1.0 / 1087.917989);
        addOpacity(so, s, {{132.108911, 0}, {197.063492, 0.041333}, {1087.917989, 0.7}});
        // A single gradient point gives a constant 1, so gradients do not alter the opacity; its
        // position has no effect.
        addOpacity(go, s, {{560.695, 1}});
        addColors(ct, s,
                  {{176.88189, 0.65098, 0, 0},
                   {239.427822, 0.933333, 0, 0},
                   {301.973753, 1, 0.8, 0.062745},
                   {495.866142, 1, 0.905882, 0.666667},
                   {677.249344, 1, 0.882353, 0.215686},
                   {808.595801, 1, 1, 1}});
        break;
    }
    case 2: {
        const double s = max * (1.0 / 948.137931);
        addOpacity(so, s, {{135.063521, 0}, {948.137931, 1}});
        addColors(ct, s, {{122.088929, 0.352941, 0.352941, 0.352941}, {372.931034, 1, 1, 1}});
        addOpacity(go, s, {{560.695, 1}});
        break;
    }
    case 3: {
        const double s = max * (1.0 / 638.420139);
        // The two leading zeros keep everything up to the second point transparent before the ramp
        // starts.
        addOpacity(so, s, {{76.721239, 0}, {139.524336, 0}, {274.458333, 0.22865}, {638.420139, 0.721763}});
        addOpacity(go, s, {{560.695, 1}});
        addColors(ct, s,
                  {{85.382743, 0.478431, 0, 0},
                   {198.201327, 0.933333, 0, 0},
                   {254.610619, 1, 0.8, 0.062745},
                   {336.0907085, 1, 0.905882, 0.666667},
                   {630.672566, 1, 1, 1}});
        break;
    }
    case 4: {
        const double s = max * (1.0 / 430.330882);
        addOpacity(so, s, {{147.216912, 0}, {274.458333, 0.22865}, {430.330882, 0.675532}});
        addOpacity(go, s, {{560.695, 1}});
        // The last two colour points lie above the reference 430.330882, so they land beyond Max.
        // They still matter: the colour at Max is a blend towards the fourth point.
        addColors(ct, s,
                  {{129.607774, 0.478431, 0, 0},
                   {213.812721, 0.933333, 0, 0},
                   {348.540636, 1, 0.8, 0.062745},
                   {500.419118, 1, 0.898039, 0.776471},
                   {579.268382, 1, 1, 1}});
        break;
    }
    case 5: {
        const double s = max * (1.0 / 1013.010889);
        // A faint bump precedes the main ramp: opacity rises to 0.014663, returns to 0 and then
        // climbs to 1.
        addOpacity(so, s, {{126.413793, 0}, {178.31216, 0.014663}, {247.509982, 0}, {1013.010889, 1}});
        addOpacity(go, s, {{485.377495, 1}});
        addColorList(ct, s, boneColors());
        break;
    }
    case 6: {
        const double s = max * (1.0 / 1013.010889);
        // The bump is ten times stronger than in preset 5. The gradient function makes up for it
        // by hiding areas where neighbouring values barely differ.
        addOpacity(so, s, {{126.413793, 0}, {186.961887, 0.146628}, {247.509982, 0}, {1013.010889, 1}});
        addOpacity(go, s, {{22.61706, 0}, {65.865699, 1}});
        addColorList(ct, s, boneColors());
        break;
    }
    case 7: {
        const double s = max * (1.0 / 781.961887);
        addOpacity(so, s, {{150.246824, 0}, {179.974592, 0.202346}, {276.589837, 0}, {781.961887, 1}});
        addColors(ct, s,
                  {{395.500907, 1, 0, 0},
                   {410.364791, 1, 0.74902, 0},
                   {484.684211, 1, 0.878431, 0.662745},
                   {588.731397, 1, 0.784314, 0.482353}});
        // The single point applies at every gradient, so the whole volume's opacity is multiplied
        // by 0.215827.
        addOpacity(go, s, {{246.862069, 0.215827}});
        break;
    }
    case 8: {
        // The factor is 1 / 1024, matching the last point of the table. With Max 2048 the point at
        // 40 moves to 80.
        const double s = max * 0.0009765625;
        addOpacity(so, s, {{0, 0}, {20, 0}, {40, 0.15}, {120, 0.3}, {220, 0.375}, {1024, 0.5}});
        addColors(ct, s,
                  {{0, 0, 0, 0},
                   {20, 0.168627, 0, 0},
                   {40, 0.403922, 0.145098, 0.0784314},
                   {120, 0.780392, 0.607843, 0.380392},
                   {220, 0.847059, 0.835294, 0.788235},
                   {1024, 1, 1, 1}});
        addOpacity(go, s, {{0, 1}, {255, 1}});
        break;
    }
    // An index outside 0 to 8 leaves all three functions without points.
    default:
        break;
    }

    ScalarOpacity->Modified();
    GradientOpacity->Modified();
    ColorTransfer->Modified();
}

// Prints one header line per function, not its points.
void zelTransferFunction::PrintSelf(ostream &os, vtkIndent indent)
{
    os << indent << "ScalarOpacity: ";
    ScalarOpacity->PrintHeader(os, vtkIndent());
    os << indent << "GradientOpacity: ";
    GradientOpacity->PrintHeader(os, vtkIndent());
    os << indent << "ColorTransfer: ";
    ColorTransfer->PrintHeader(os, vtkIndent());
    os << indent << "Min: " << Min << ", Max: " << Max << endl;
}

} // namespace TVX
