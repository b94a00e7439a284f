/*
 * Checks without a display how zelScreenCaptureFilter joins base name, window name and counter
 * into a file name, and that a filter with no window refuses to capture but still takes a name.
 */
#include "views/zelscreencapturefilter.h"

#include <gtest/gtest.h>

using TVX::zelScreenCaptureFilter;

TEST(ScreenCaptureNames, NameBuilder)
{
    struct Case
    {
        const char *base, *window;
        int counter;
        bool numbered;
        const char *expected;
    };
    // The window name and the counter matter only when numbered is true; otherwise the base comes
    // back unchanged.
    const Case cases[] = {
        {"Volume", "Volume", 0, true, "VolumeVolume_0.png"},
        {"/tmp/shots/View_", "Axial", 12, true, "/tmp/shots/View_Axial_12.png"},
        {"/tmp/shot.png", "Axial", 3, false, "/tmp/shot.png"},
        {"/tmp/shot", "Axial", 3, false, "/tmp/shot"}, // no extension added
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.expected, zelScreenCaptureFilter::shotFileName(c.base, c.window, c.counter, c.numbered));
}

TEST(ScreenCaptureNames, NullWindow)
{
    zelScreenCaptureFilter filter(nullptr);
    EXPECT_EQ("", filter.GetBaseName());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(filter.Capture(true));
    EXPECT_EQ("ScreenCaptureFilter: Render window has not been set yet!\n", testing::internal::GetCapturedStdout());
    // A refused shot uses up no number.
    EXPECT_EQ(0, filter.GetShotCounter());

    filter.SetFileName("a");
    filter.SetFileName("a");
    EXPECT_EQ("a", filter.GetBaseName());
}
