#include "app/brelqapplication.h"
#include "app/brelsplashscreen.h"
#include "app/startup.h"
#include "fileservice/zelfileservice.h"
#include "gui/zelmainwindow.h"

int main(int argc, char **argv)
{
    prepareProcess(true);
    // Started now, not waited for: it is ready by the time a file is asked for.
    TVX::zelFileService::instance().start();
    BRELLIK_NAMESPACE::BrelQApplication app(argc, argv);
    configureApplication(app);
    BRELLIK_NAMESPACE::BrelSplashScreen *splash = showSplashIfWanted();
    int exitCode = 0;
    {
        TVX::zelMainWindow window;
        exitCode = runMainWindow(window, splash);
    }
    return exitCode;
}
