// Main of the GUI test executables: the real application object on the X server,
// set up as the program's main sets it up, with settings in a throw-away location.
#include "testsupport.h"
#include "keepgldriver.h"
#include "quietexit.h"

#include "app/brelqapplication.h"
#include "app/startup.h"

#include <QApplication>
#include <QSettings>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

static bool listingOnly(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}

// Several suites may share one machine's X servers; a connection refused for a moment
// should not fail a test, so wait briefly until the display answers.
static bool waitForDisplay()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        int screen = 0;
        xcb_connection_t *connection = xcb_connect(nullptr, &screen);
        const bool ok = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        if (ok)
            return true;
        usleep(100 * 1000);
    }
    return false;
}

int main(int argc, char **argv)
{
    qvtest::prepareQuietExit();
    qvtest::isolateSettings();
    ::testing::InitGoogleTest(&argc, argv);
    if (listingOnly(argc, argv))
        return RUN_ALL_TESTS();

    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (qvtest::onCi()) {
            fprintf(stderr, "GUI tests need an X server (DISPLAY is not set)\n");
            return 1;
        }
        fprintf(stderr, "no DISPLAY: GUI tests skipped\n");
        return 125;
    }
    if (!waitForDisplay())
        fprintf(stderr, "the X server on %s does not answer\n", qgetenv("DISPLAY").constData());
    qputenv("QT_QPA_PLATFORM", "xcb");

    {
        // Written before the application object: no splash, no exit question, no update check.
        QSettings s(qvtest::settingsFilePath(), QSettings::IniFormat);
        s.setValue("ApplicationSettings/ShowSplash", false);
        s.setValue("ApplicationSettings/ConfirmOnExit", false);
        s.setValue("CheckForUpdate/CheckOnStartup", false);
        // A port nothing listens on: a main window's update address never leaves the machine.
        s.setValue("CheckForUpdate/ServerUrl", "https://127.0.0.1:1");
    }

    // The program's start-up minus the discarding message handler: tests want Qt's warnings.
    prepareProcess(false);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    BRELLIK_NAMESPACE::BrelQApplication app(argc, argv);
    configureApplication(app);
    // Any test may have rendered: keep the GL driver mapped for the leak checker,
    // before the X connection closes.
    struct KeepGlDriver : ::testing::EmptyTestEventListener
    {
        void OnTestEnd(const ::testing::TestInfo &) override { qvtest::keepGlDriverLoaded(); }
    };
    ::testing::UnitTest::GetInstance()->listeners().Append(new KeepGlDriver);
    const int result = RUN_ALL_TESTS();
    // The application's own threads (X event reader) and Qt's D-Bus thread end after
    // this; prepareQuietExit's wait at exit sees them gone.
    qvtest::endWorkerThreads();
    return result;
}
