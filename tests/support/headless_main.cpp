// Main of the headless test executables: settings are isolated before anything runs.
#include "testsupport.h"

#include <gtest/gtest.h>
#include <clocale>

int main(int argc, char **argv)
{
    qvtest::isolateSettings();
    setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
