/*
 * Pins the colour tables the program offers: their order, names, sizes, value ranges, alpha and
 * selected colours. Tables are made by catalogue index, and the tests look indices up by name
 * where the position does not matter. Each factory returns a table the caller owns, so the helpers
 * wrap it at once. Colours are compared as the 8-bit values VTK stores, or within half an 8-bit
 * step where the expected numbers are fractions.
 */
#include "data/zellookuptables.h"

#include <vtkLookupTable.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <array>

namespace {

// The factory's reference is adopted, not added to, which is why a fresh table shows a reference
// count of exactly 1. An index outside the catalogue gives a null pointer.
vtkSmartPointer<vtkLookupTable> make(int index)
{
    vtkSmartPointer<vtkLookupTable> t;
    t.TakeReference(TVX::createLookupTable(index));
    return t;
}

// An unknown name gives -1, for which `make` returns null, so a misspelt name in a test ends in a
// null table.
int indexOf(const std::string &name)
{
    const auto names = TVX::lookupTableNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int>(i);
    return -1;
}

// 8-bit reading of entry i.
std::array<int, 3> rgb8(vtkLookupTable *t, int i)
{
    // GetPointer gives the four stored bytes of the entry, red, green, blue and alpha. Alpha is
    // left out here and checked separately.
    const unsigned char *p = t->GetPointer(i);
    return {p[0], p[1], p[2]};
}

// One expected colour: the entry number in the table, then its three 8-bit channels.
struct Row
{
    int index;
    int r, g, b;
};

} // namespace

TEST(LookupTables, Catalogue)
{
    // The order matters as much as the names, because the position in this list is the index given
    // to createLookupTable.
    const std::vector<std::string> names = {
        "Grayscale", "Inverse Grayscale", "Spectrum", "HotMetal", "GEColor",    "Flow",      "LONI",
        "LONI2",     "Asymmetry",         "P-Value",  "ROI",      "Random",     "Hot Iron",  "Jet",
        "Plasma",    "Inferno",           "Viridis",  "Magma",    "Multilabel", "PET Color", "PET 20"};
    ASSERT_EQ(names, TVX::lookupTableNames());
    // Asked a second time, the list must be the same and not have grown.
    EXPECT_EQ(names, TVX::lookupTableNames());

    // Counts, ranges, references, alpha.
    for (int i = 0; i < 21; ++i) {
        SCOPED_TRACE(names[static_cast<size_t>(i)]);
        auto t = make(i);
        ASSERT_NE(nullptr, t.Get());
        EXPECT_EQ(1, t->GetReferenceCount());
        // 256 entries is the rule, and the four tables named below are the exceptions.
        vtkIdType expectedCount = 256;
        if (names[static_cast<size_t>(i)] == "Random")
            expectedCount = 30;
        else if (names[static_cast<size_t>(i)] == "LONI")
            expectedCount = 203;
        else if (names[static_cast<size_t>(i)] == "LONI2")
            expectedCount = 120;
        else if (names[static_cast<size_t>(i)] == "Multilabel")
            expectedCount = 65536;
        EXPECT_EQ(expectedCount, t->GetNumberOfTableValues());
        // The array behind the table must hold as many tuples as the table reports, or entries
        // would be read that were never filled.
        EXPECT_EQ(expectedCount, t->GetTable()->GetNumberOfTuples());

        const double *range = t->GetTableRange();
        // The range decides which value meets which entry. For index 18 it is as wide as the
        // table, so each whole number from 0 to 65535 has its own entry. For 19 and 20 it spans
        // 65536 values over 256 entries, so one entry covers 256 values.
        if (i == 18) {
            EXPECT_EQ(0, range[0]);
            EXPECT_EQ(65536, range[1]);
        } else if (i == 19 || i == 20) {
            EXPECT_EQ(-32768, range[0]);
            EXPECT_EQ(32768, range[1]);
        } else {
            EXPECT_EQ(0, range[0]);
            EXPECT_EQ(1, range[1]);
        }

        // Alpha: ROI 0.5, Multilabel 0.4 (entry 0 transparent in both), every other 1.
        for (vtkIdType e = 0; e < expectedCount; ++e) {
            // Every entry is read, so a single wrong alpha anywhere in the table is found. The
            // tolerance is half an 8-bit step: 0.5 is stored as 128, which reads back as 0.50196.
            double rgba[4];
            t->GetTableValue(e, rgba);
            double alpha = 1.0;
            if (i == 10)
                alpha = e == 0 ? 0 : 0.5;
            else if (i == 18)
                alpha = e == 0 ? 0 : 0.4;
            ASSERT_NEAR(alpha, rgba[3], 0.5 / 255) << e;
        }
    }

    // Outside the catalogue.
    for (int bad : {21, -1}) {
        testing::internal::CaptureStdout();
        vtkLookupTable *t = TVX::createLookupTable(bad);
        EXPECT_EQ("Unknown Lookup Table\n", testing::internal::GetCapturedStdout());
        EXPECT_EQ(nullptr, t);
    }

    // The named factories are entries 0, 10 and 18.
    vtkSmartPointer<vtkLookupTable> grey, roi, multi;
    grey.TakeReference(TVX::createGrayscaleLookupTable());
    roi.TakeReference(TVX::createROILookupTable());
    multi.TakeReference(TVX::createMultilabelLookupTable());
    for (auto [factory, index] : {std::pair{grey.Get(), 0}, {roi.Get(), 10}, {multi.Get(), 18}}) {
        // The same table made through the catalogue. Sampling every 97th entry keeps the large
        // table quick: a table of 256 is compared at 0, 97 and 194, one of 65536 at 676 places.
        // Each comparison covers four bytes, so alpha is included.
        auto t = make(index);
        ASSERT_EQ(factory->GetNumberOfTableValues(), t->GetNumberOfTableValues());
        for (vtkIdType e = 0; e < t->GetNumberOfTableValues(); e += 97)
            EXPECT_EQ(0, memcmp(factory->GetPointer(e), t->GetPointer(e), 4)) << index << " " << e;
    }
    EXPECT_EQ((std::array<int, 3>{0, 0, 0}), rgb8(grey, 0));
    EXPECT_EQ((std::array<int, 3>{255, 255, 255}), rgb8(grey, 255));
}

TEST(LookupTables, TellingRows)
{
    // Samples are taken mostly at the ends and at the quarters, where the ramps of a table change
    // direction. A shift by one entry or a swapped channel shows up there.
    const std::vector<std::pair<std::string, std::vector<Row>>> rows = {
        {"Spectrum", {{0, 255, 0, 255}, {64, 0, 65, 255}, {128, 0, 255, 125}, {192, 195, 255, 0}, {255, 255, 0, 0}}},
        {"HotMetal", {{0, 0, 0, 0}, {64, 89, 0, 0}, {128, 179, 0, 0}, {192, 255, 179, 0}, {255, 255, 255, 251}}},
        {"GEColor", {{0, 0, 0, 0}, {64, 1, 126, 127}, {128, 128, 0, 255}, {192, 255, 128, 0}, {255, 255, 255, 255}}},
        {"Flow", {{0, 32, 200, 255}, {64, 19, 19, 244}, {128, 0, 0, 0}, {192, 255, 2, 0}, {255, 255, 255, 255}}},
        {"Hot Iron", {{0, 0, 0, 0}, {64, 128, 0, 0}, {128, 255, 0, 0}, {192, 255, 128, 4}, {255, 255, 255, 252}}},
        {"Jet", {{0, 0, 0, 127}, {128, 131, 255, 124}, {255, 127, 0, 0}}},
        {"Viridis", {{0, 68, 1, 84}, {255, 253, 231, 37}}},
        {"Plasma", {{0, 13, 8, 135}, {255, 240, 249, 33}}},
        {"Inferno", {{0, 0, 0, 4}, {255, 252, 255, 164}}},
        {"Magma", {{0, 0, 0, 4}, {255, 252, 253, 191}}},
        {"PET Color",
         {{0, 0, 0, 0},
          {68, 136, 118, 135},
          {86, 172, 82, 171},
          {128, 128, 0, 255},
          {192, 255, 128, 0},
          {205, 255, 154, 50},
          {253, 255, 250, 242},
          {255, 255, 255, 255}}},
        {"PET 20",
         {{0, 0, 0, 0},
          {1, 0, 0, 0},
          {2, 0, 0, 0},
          {64, 96, 96, 176},
          {128, 80, 192, 80},
          {192, 208, 144, 0},
          {254, 255, 255, 255},
          {255, 255, 255, 255}}},
    };
    for (const auto &[name, list] : rows) {
        // Looked up by name, so these rows stay valid if the catalogue order changes.
        auto t = make(indexOf(name));
        for (const Row &r : list)
            EXPECT_EQ((std::array<int, 3>{r.r, r.g, r.b}), rgb8(t, r.index)) << name << " " << r.index;
    }

    // "PET Color" differs from "GEColor" only in red, and only in entries 68..86 and 205..253.
    auto ge = make(indexOf("GEColor"));
    auto pet = make(indexOf("PET Color"));
    for (int i = 0; i < 256; ++i) {
        const auto a = rgb8(ge, i), b = rgb8(pet, i);
        EXPECT_EQ(a[1], b[1]) << i;
        EXPECT_EQ(a[2], b[2]) << i;
        if (!((i >= 68 && i <= 86) || (i >= 205 && i <= 253))) {
            EXPECT_EQ(a[0], b[0]) << i;
        }
    }

    // Fractional tables, stored in 8 bits.
    const std::vector<std::pair<std::string, std::vector<std::array<double, 4>>>> fractional = {
        {"LONI", {{0, 0, 0, 1}, {50, 0, 0.7561, 1}, {101, 0, 1, 0}, {152, 1, 0.7561, 0}, {202, 1, 0, 0}}},
        {"LONI2", {{0, 0, 0, 1}, {60, 0, 1, 1}, {90, 1, 0.4737, 0}, {119, 1, 0, 1}}},
        {"Asymmetry",
         {{0, 0, 0, 1}, {1, 0, 0.0196, 1}, {64, 0, 1, 0.7451}, {128, 0.5098, 1, 0}, {192, 1, 0.2353, 0},
          {255, 1, 0, 1}}},
    };
    for (const auto &[name, list] : fractional) {
        auto t = make(indexOf(name));
        for (const auto &r : list) {
            double rgba[4];
            t->GetTableValue(static_cast<vtkIdType>(r[0]), rgba);
            // Column 0 is the entry number, so channel c is found in column c + 1.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(r[static_cast<size_t>(c + 1)], rgba[c], 0.5 / 255) << name << " " << r[0];
        }
    }

    // Despite its name the table is a fixed list, and every one of its 30 colours is compared.
    const int random[30][3] = {
        {255, 0, 0},    {0, 205, 0},    {0, 0, 255},    {0, 255, 255},  {255, 0, 255},  {255, 127, 0},
        {0, 100, 0},    {138, 43, 226}, {139, 35, 35},  {0, 0, 128},    {139, 139, 0},  {255, 62, 150},
        {139, 76, 57},  {0, 134, 139},  {205, 104, 57}, {191, 62, 255}, {0, 139, 69},   {199, 21, 133},
        {205, 55, 0},   {32, 178, 170}, {106, 90, 205}, {255, 20, 147}, {69, 139, 116}, {72, 118, 255},
        {205, 79, 57},  {0, 0, 205},    {139, 34, 82},  {139, 0, 139},  {238, 130, 238}, {139, 0, 0}};
    auto r = make(indexOf("Random"));
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ((std::array<int, 3>{random[i][0], random[i][1], random[i][2]}), rgb8(r, i)) << i;
}

TEST(LookupTables, LabelTables)
{
    vtkSmartPointer<vtkLookupTable> roi;
    roi.TakeReference(TVX::createROILookupTable());
    double rgba[4];
    roi->GetTableValue(0, rgba);
    // None of the four values can be negative, so a sum of 0 means that each is 0: the background
    // is black and fully transparent.
    EXPECT_EQ(0, rgba[0] + rgba[1] + rgba[2] + rgba[3]);
    const std::array<int, 3> red = {255, 0, 0};
    // Red returns at entry 12 and again at 24. The first run of colours is therefore one entry
    // shorter than the next, because entry 0 is taken by the background.
    EXPECT_EQ(red, rgb8(roi, 1));
    EXPECT_EQ(red, rgb8(roi, 12));
    EXPECT_EQ(red, rgb8(roi, 24));
    EXPECT_EQ((std::array<int, 3>{255, 128, 255}), rgb8(roi, 23)); // label 12
    EXPECT_EQ((std::array<int, 3>{128, 255, 255}), rgb8(roi, 11)); // label 11
    // Alpha 0.5 is 127.5 on the 8-bit scale and is stored as 128.
    EXPECT_EQ(128, roi->GetPointer(5)[3]);

    vtkSmartPointer<vtkLookupTable> multi;
    multi.TakeReference(TVX::createMultilabelLookupTable());
    EXPECT_EQ(0, multi->GetPointer(0)[3]);
    EXPECT_EQ((std::array<int, 3>{255, 255, 0}), rgb8(multi, 1));
    // These two entries are given as fractions, so they are compared within half an 8-bit step:
    // green 0.4 is stored as 102.
    multi->GetTableValue(5, rgba);
    EXPECT_NEAR(0.4, rgba[1], 0.5 / 255);
    EXPECT_NEAR(0.7, rgba[2], 0.5 / 255);
    multi->GetTableValue(25, rgba);
    EXPECT_NEAR(0.3, rgba[1], 0.5 / 255);
    EXPECT_EQ((std::array<int, 3>{0, 0, 255}), rgb8(multi, 26));       // label (26 mod 12) + 1 = 3
    // The last entry follows the same rule as 26: 65535 mod 12 is 3, and adding 1 gives label 4.
    EXPECT_EQ((std::array<int, 3>{255, 255, 0}), rgb8(multi, 65535));  // label 4
    // Alpha 0.4 times 255 is 102, and it still holds at the very end of the table.
    EXPECT_EQ(102, multi->GetPointer(65535)[3]);
}
