#include "app/brelqapplication.h"
#include "app/brelsplashscreen.h"
#include "app/startup.h"
#include "gui/zelmainwindow.h"

int main(int argc, char **argv)
{
    prepareProcess(true);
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
