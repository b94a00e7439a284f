// Main of the headless test executables: settings are isolated before anything runs.
#include "testsupport.h"
#include "quietexit.h"

#include <gtest/gtest.h>
#include <clocale>

int main(int argc, char **argv)
{
    qvtest::prepareQuietExit();
    qvtest::isolateSettings();
    setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    qvtest::endWorkerThreads();
    return result;
}
