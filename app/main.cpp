#include "app/startup.h"
#include "data/zelitkfactories.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    prepareSurfaceFormat();
    TVX::registerItkFactories();
    silenceLibraryWarnings();
    setupLoggers();
    installMessageHandler();
    setApplicationAttributes();
    QApplication app(argc, argv);
    configureApplication(app);
    QMainWindow window;
    window.setWindowTitle(QCoreApplication::applicationName());
    window.show();
    return app.exec();
}
