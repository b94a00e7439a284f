/*
 * Builds the colour tables offered by index, as new vtkLookupTable objects. Many start as knots,
 * which ramp spreads into one colour per entry and storedTable copies into a VTK table; the
 * perceptual maps are read from OpenCV, the plain ramps come from VTK's hue, saturation and value
 * ranges, and the two label tables set their entries directly. The colour lists are function-local
 * statics, computed at first use and then shared, while each table handed out is new and belongs
 * to the caller.
 */
#include "data/zellookuptables.h"

#include <vtkLookupTable.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <iostream>

namespace TVX {

namespace {

using Rgb = std::array<double, 3>;
using Colors = std::vector<Rgb>;

// A knot of one colour channel: entry index and value.
struct Knot
{
    // Indices must rise strictly from knot to knot, because ramp divides by their difference.
    int index;
    double value;
};
using Channel = std::vector<Knot>;

// Piecewise-linear ramp through the knots, over `count` entries.
std::vector<double> ramp(const Channel &knots, int count)
{
    // Needs at least one knot. Entries outside the knots keep the first knot's value, so a list
    // that stopped early would jump back to it; the lists here therefore end at count - 1.
    std::vector<double> out(static_cast<size_t>(count), knots.front().value);
    for (size_t k = 0; k + 1 < knots.size(); ++k) {
        const Knot &a = knots[k];
        const Knot &b = knots[k + 1];
        // Both ends are included, so a shared knot is written by both of its segments with the
        // same value. Between red 255 at 0 and 0 at 64, entry 32 gets 255 - 255 * 32 / 64 = 127.5.
        for (int i = a.index; i <= b.index && i < count; ++i)
            out[static_cast<size_t>(i)] = a.value + (b.value - a.value) * (i - a.index) / (b.index - a.index);
    }
    return out;
}

// 8-bit channels: the ramps are rounded to whole units, as a stored 8-bit table would be.
Colors fromChannels8(const Channel &r, const Channel &g, const Channel &b, int count = 256)
{
    const auto rr = ramp(r, count), gg = ramp(g, count), bb = ramp(b, count);
    Colors out(static_cast<size_t>(count));
    // Halves round away from zero: 127.5 becomes 128 and is stored as 128 / 255, about 0.502.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {std::round(rr[i]) / 255.0, std::round(gg[i]) / 255.0, std::round(bb[i]) / 255.0};
    return out;
}

// Takes knot values that are already 0..1 and keeps them unrounded: in loni, green at entry 25 is
// 0.7561 * 25 / 50 = 0.37805.
Colors fromChannelsFraction(const Channel &r, const Channel &g, const Channel &b, int count)
{
    const auto rr = ramp(r, count), gg = ramp(g, count), bb = ramp(b, count);
    Colors out(static_cast<size_t>(count));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {rr[i], gg[i], bb[i]};
    return out;
}

// Knots shared by the three channels: (index, r, g, b).
struct RowKnot
{
    int index;
    double r, g, b;
};

// eightBit names the unit of the rows: true for 0..255, false for 0..1.
Colors fromRows(const std::vector<RowKnot> &rows, int count, bool eightBit)
{
    Channel r, g, b;
    for (const auto &k : rows) {
        r.push_back({k.index, k.r});
        g.push_back({k.index, k.g});
        b.push_back({k.index, k.b});
    }
    return eightBit ? fromChannels8(r, g, b, count) : fromChannelsFraction(r, g, b, count);
}

// The published perceptual maps, taken from OpenCV (BGR order there).
Colors openCvMap(int map, const Rgb &first, const Rgb &last)
{
    try {
        // A one-row image holding 0..255 makes applyColorMap return the whole map, with entry i in
        // column i.
        cv::Mat ramp8(1, 256, CV_8UC1);
        for (int i = 0; i < 256; ++i)
            ramp8.at<unsigned char>(0, i) = static_cast<unsigned char>(i);
        cv::Mat colored;
        cv::applyColorMap(ramp8, colored, map);
        Colors out(256);
        for (int i = 0; i < 256; ++i) {
            const cv::Vec3b bgr = colored.at<cv::Vec3b>(0, i);
            out[static_cast<size_t>(i)] = {bgr[2] / 255.0, bgr[1] / 255.0, bgr[0] / 255.0};
        }
        return out;
    } catch (const cv::Exception &e) {
        std::cerr << "Colour map unavailable: " << e.what() << std::endl;
        return fromRows({{0, first[0], first[1], first[2]}, {255, last[0], last[1], last[2]}}, 256, true);
    }
}

const Colors &spectrum()
{
    static const Colors c = fromRows(
        {{0, 255, 0, 255}, {64, 0, 65, 255}, {128, 0, 255, 125}, {192, 195, 255, 0}, {255, 255, 0, 0}}, 256, true);
    return c;
}

const Colors &hotMetal()
{
    // Entry 160, halfway between the knots at 128 and 192, gets red 217, green 89.5 rounded to 90,
    // and blue 0.
    static const Colors c = fromRows(
        {{0, 0, 0, 0}, {64, 89, 0, 0}, {128, 179, 0, 0}, {192, 255, 179, 0}, {255, 255, 255, 251}}, 256, true);
    return c;
}

// "PET Color" shares these green and blue channels and most of the red one.
const Channel &geRed()
{
    static const Channel c = {{0, 0}, {64, 1}, {128, 128}, {192, 255}, {255, 255}};
    return c;
}
const Channel &geGreen()
{
    static const Channel c = {{0, 0},     {64, 126},  {68, 118},  {86, 82},  {128, 0},
                              {192, 128}, {205, 154}, {253, 250}, {255, 255}};
    return c;
}
const Channel &geBlue()
{
    static const Channel c = {{0, 0},   {64, 127},  {68, 135},  {86, 171}, {128, 255},
                              {192, 0}, {205, 50},  {253, 242}, {255, 255}};
    return c;
}

const Colors &geColor()
{
    // The channels have knots at different indices but meet at some: entry 64 is (1, 126, 127),
    // 128 is (128, 0, 255), 192 is (255, 128, 0) and 255 is white.
    static const Colors c = fromChannels8(geRed(), geGreen(), geBlue());
    return c;
}

const Colors &petColor()
{
    static const Colors c = [] {
        // GEColor's red outside 68..86; its own ramp inside.
        const auto ge = ramp(geRed(), 256);
        // The knots at 67 and 87 pin red to GEColor's values, about 6.95 and 46.64, right beside
        // the inner ramp. Red thus jumps to 136 at 68 and drops after 172 at 86; without them it
        // would slope across 64..68 and 86..128.
        const Channel red = {{0, 0},       {64, 1},    {67, ge[67]}, {68, 136},  {86, 172},
                             {87, ge[87]}, {128, 128}, {192, 255},   {255, 255}};
        return fromChannels8(red, geGreen(), geBlue());
    }();
    return c;
}

const Colors &flow()
{
    // Black lies at the middle entry, 128, so the lower half shades into blue and the upper half
    // into red.
    static const Colors c = fromRows(
        {{0, 32, 200, 255}, {64, 19, 19, 244}, {128, 0, 0, 0}, {192, 255, 2, 0}, {255, 255, 255, 255}}, 256, true);
    return c;
}

const Colors &loni()
{
    // The count is the last knot plus one. It also becomes the size of the VTK table, which has
    // 203 entries here and not 256.
    static const Colors c = fromRows(
        {{0, 0, 0, 1}, {50, 0, 0.7561, 1}, {101, 0, 1, 0}, {152, 1, 0.7561, 0}, {202, 1, 0, 0}}, 203, false);
    return c;
}

const Colors &loni2()
{
    static const Colors c = fromRows({{0, 0, 0, 1}, {60, 0, 1, 1}, {90, 1, 0.4737, 0}, {119, 1, 0, 1}}, 120, false);
    return c;
}

const Colors &asymmetry()
{
    static const Colors c = fromRows({{0, 0, 0, 1},
                                      {1, 0, 0.0196, 1},
                                      {64, 0, 1, 0.7451},
                                      {128, 0.5098, 1, 0},
                                      {192, 1, 0.2353, 0},
                                      {255, 1, 0, 1}},
                                     256, false);
    return c;
}

const Colors &hotIron()
{
    static const Colors c = fromRows(
        {{0, 0, 0, 0}, {64, 128, 0, 0}, {128, 255, 0, 0}, {192, 255, 128, 4}, {255, 255, 255, 252}}, 256, true);
    return c;
}

const Colors &jet()
{
    // Each channel bends at its own indices, so the knots are given per channel. Entry 127 is
    // halfway on red's rise and blue's fall, giving (128, 255, 128).
    static const Colors c = fromChannels8({{0, 0}, {95, 0}, {159, 255}, {223, 255}, {255, 127}},
                                          {{0, 0}, {31, 0}, {95, 255}, {159, 255}, {223, 0}, {255, 0}},
                                          {{0, 127}, {31, 255}, {95, 255}, {159, 0}, {255, 0}});
    return c;
}

const Colors &plasma()
{
    static const Colors c = openCvMap(cv::COLORMAP_PLASMA, {13 / 255.0, 8 / 255.0, 135 / 255.0},
                                      {240 / 255.0, 249 / 255.0, 33 / 255.0});
    return c;
}
const Colors &inferno()
{
    static const Colors c =
        openCvMap(cv::COLORMAP_INFERNO, {0, 0, 4 / 255.0}, {252 / 255.0, 255 / 255.0, 164 / 255.0});
    return c;
}
const Colors &viridis()
{
    static const Colors c = openCvMap(cv::COLORMAP_VIRIDIS, {68 / 255.0, 1 / 255.0, 84 / 255.0},
                                      {253 / 255.0, 231 / 255.0, 37 / 255.0});
    return c;
}
const Colors &magma()
{
    static const Colors c =
        openCvMap(cv::COLORMAP_MAGMA, {0, 0, 4 / 255.0}, {252 / 255.0, 253 / 255.0, 191 / 255.0});
    return c;
}

const Colors &pet20()
{
    // Entries 0 to 2 are all black and the last two white. Between them the colours run smoothly
    // over 256 entries, not in 20 steps.
    static const Colors c = fromRows({{0, 0, 0, 0},
                                      {2, 0, 0, 0},
                                      {64, 96, 96, 176},
                                      {128, 80, 192, 80},
                                      {192, 208, 144, 0},
                                      {254, 255, 255, 255},
                                      {255, 255, 255, 255}},
                                     256, true);
    return c;
}

const Colors &randomColors()
{
    static const Colors c = [] {
        // A fixed list in spite of the name: the same 30 colours in the same order on every run.
        static const int rgb[30][3] = {
            {255, 0, 0},    {0, 205, 0},    {0, 0, 255},    {0, 255, 255},   {255, 0, 255},   {255, 127, 0},
            {0, 100, 0},    {138, 43, 226}, {139, 35, 35},  {0, 0, 128},     {139, 139, 0},   {255, 62, 150},
            {139, 76, 57},  {0, 134, 139},  {205, 104, 57}, {191, 62, 255},  {0, 139, 69},    {199, 21, 133},
            {205, 55, 0},   {32, 178, 170}, {106, 90, 205}, {255, 20, 147},  {69, 139, 116},  {72, 118, 255},
            {205, 79, 57},  {0, 0, 205},    {139, 34, 82},  {139, 0, 139},   {238, 130, 238}, {139, 0, 0}};
        Colors out;
        for (const auto &e : rgb)
            out.push_back({e[0] / 255.0, e[1] / 255.0, e[2] / 255.0});
        return out;
    }();
    return c;
}

// Label colours 1..12 of "ROI" and "Multilabel".
const Rgb &labelColor(int label)
{
    // The index isn't checked, so label must be 1..12; the callers wrap theirs with % 12 + 1.
    static const Rgb colors[12] = {{1, 0, 0},   {0, 1, 0},   {0, 0, 1},   {1, 1, 0},     {0, 1, 1},   {1, 0, 1},
                                   {1, 0.5, 0}, {0, 1, 0.5}, {0.5, 0, 1}, {1, 1, 0.5}, {0.5, 1, 1}, {1, 0.5, 1}};
    return colors[label - 1];
}

vtkLookupTable *storedTable(const Colors &colors, bool petRange = false)
{
    vtkLookupTable *t = vtkLookupTable::New();
    t->SetNumberOfTableValues(static_cast<vtkIdType>(colors.size()));
    // The range spans 65536 units over 256 entries, 256 units each, which puts value 0 at entry
    // 128. Other tables keep VTK's default range of 0..1.
    if (petRange)
        t->SetTableRange(-32768, 32768);
    // Build() fills the table with VTK's own ramp, and the loop then replaces every entry with an
    // opaque colour.
    t->Build();
    for (size_t i = 0; i < colors.size(); ++i)
        t->SetTableValue(static_cast<vtkIdType>(i), colors[i][0], colors[i][1], colors[i][2], 1.0);
    return t;
}

vtkLookupTable *hsvRamp(double s0, double s1, double h0, double h1, double v0, double v1)
{
    // The size and ramp type stay at VTK's defaults, 256 entries and an S-shaped curve. Grey entry
    // 64 therefore comes out near 38 of 255, darker than a straight line would give.
    vtkLookupTable *t = vtkLookupTable::New();
    t->SetTableRange(0, 1);
    t->SetSaturationRange(s0, s1);
    t->SetHueRange(h0, h1);
    t->SetValueRange(v0, v1);
    t->Build();
    return t;
}

} // namespace

std::vector<std::string> lookupTableNames()
{
    // A name's position is the index createLookupTable expects: "Spectrum" is 2 and "PET 20" is
    // 20. New names and new cases there must be added together.
    static const std::vector<std::string> names = {
        "Grayscale", "Inverse Grayscale", "Spectrum", "HotMetal", "GEColor",    "Flow",      "LONI",
        "LONI2",     "Asymmetry",         "P-Value",  "ROI",      "Random",     "Hot Iron",  "Jet",
        "Plasma",    "Inferno",           "Viridis",  "Magma",    "Multilabel", "PET Color", "PET 20"};
    return names;
}

vtkLookupTable *createGrayscaleLookupTable()
{
    // With saturation 0 the hue has no effect, so only the brightness changes, from black to
    // white.
    return hsvRamp(0, 0, 0, 0, 0, 1);
}

vtkLookupTable *createROILookupTable()
{
    // Left unbuilt on purpose: Build() would overwrite the entries with a ramp.
    vtkLookupTable *t = vtkLookupTable::New();
    t->SetNumberOfTableValues(256);
    // Label 0 is fully transparent, so unlabelled voxels let the image show through.
    t->SetTableValue(0, 0, 0, 0, 0);
    for (int i = 1; i < 256; ++i) {
        // Labels 1 to 11 take their own colour; from 12 on they wrap, so 12 gets colour 1, 13 gets
        // colour 2, and colour 12 first appears at label 23.
        const Rgb &c = labelColor(i < 12 ? i : (i % 12) + 1);
        t->SetTableValue(i, c[0], c[1], c[2], 0.5);
    }
    return t;
}

vtkLookupTable *createMultilabelLookupTable()
{
    static const Rgb leading[25] = {
        {1, 1, 0},      {0, 1, 0},      {0, 0, 1},      {1, 1, 0.4},    {0, 0.4, 0.7},  {1, 0, 1},   {1, 0.5, 0},
        {0, 1, 0.5},    {0.5, 0, 1},    {1, 1, 0.5},    {0.5, 1, 1},    {1, 0.5, 0.6},  {1, 0.3, 0.3},
        {0.4, 0.7, 1},  {0.4, 0.5, 1},  {0.8, 0.5, 1},  {1, 0.3, 1},    {1, 0.5, 0.6},  {1, 0.5, 0.4},
        {0.4, 0.5, 0.4}, {1, 0.5, 0.76}, {0.76, 0.4, 0.4}, {1, 0.5, 0.4}, {0.76, 0.3, 0.4}, {1, 0.3, 0.4}};
    vtkLookupTable *t = vtkLookupTable::New();
    t->SetNumberOfTableValues(65536);
    // As many units as entries, so each entry is one unit wide and label n falls on entry n.
    t->SetTableRange(0, 65536);
    t->Build();
    t->SetTableValue(0, 0, 0, 0, 0);
    for (int i = 1; i < 65536; ++i) {
        // Labels 1 to 25 come from the list above, later ones from the twelve shared colours: 26
        // gives 26 % 12 + 1 = 3, blue, and 36 gives 1, red.
        const Rgb &c = i <= 25 ? leading[i - 1] : labelColor((i % 12) + 1);
        t->SetTableValue(i, c[0], c[1], c[2], 0.4);
    }
    return t;
}

vtkLookupTable *createLookupTable(const int &index)
{
    // The caller owns the single reference to the returned table and must be ready for null, which
    // an index outside 0..20 gives.
    switch (index) {
    case 0: return createGrayscaleLookupTable();
    case 1: return hsvRamp(0, 0, 0, 0, 1, 0);
    case 2: return storedTable(spectrum());
    case 3: return storedTable(hotMetal());
    case 4: return storedTable(geColor());
    case 5: return storedTable(flow());
    case 6: return storedTable(loni());
    case 7: return storedTable(loni2());
    case 8: return storedTable(asymmetry());
    // The arguments are saturation, hue and value: hue runs from blue (0.666) to magenta (0.8333)
    // while value climbs from 0.5 to 1.
    case 9: return hsvRamp(1.0, 1.5, 0.666, 0.8333, 0.5, 1.0);
    case 10: return createROILookupTable();
    case 11: return storedTable(randomColors());
    case 12: return storedTable(hotIron());
    case 13: return storedTable(jet());
    case 14: return storedTable(plasma());
    case 15: return storedTable(inferno());
    case 16: return storedTable(viridis());
    case 17: return storedTable(magma());
    case 18: return createMultilabelLookupTable();
    case 19: return storedTable(petColor(), true);
    case 20: return storedTable(pet20(), true);
    default:
        std::cout << "Unknown Lookup Table" << std::endl;
        return nullptr;
    }
}

} // namespace TVX
