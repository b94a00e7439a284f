#include "app/startup.h"

#include "data/zelitkfactories.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkObject.h>

#include <clocale>

static QString g_releaseDate;

void setReleaseDate(const QString &date) { g_releaseDate = date; }
QString releaseDate() { return g_releaseDate; }

void prepareSurfaceFormat()
{
    QSurfaceFormat format = QVTKOpenGLNativeWidget::defaultFormat(false);
    format.setSamples(0);
    QSurfaceFormat::setDefaultFormat(format);
    // Views move between layout splitters; without shared contexts a moved view loses its GL context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void silenceLibraryWarnings()
{
    vtkObject::GlobalWarningDisplayOff();
}

void setupLoggers() {}

void installMessageHandler() {}

void setApplicationAttributes() {}

void configureApplication(QApplication &app)
{
    // The application object applies the user's locale; files and messages need '.' decimals.
    setlocale(LC_NUMERIC, "C");
    app.setOrganizationName("BRELLIK");
    app.setApplicationName("Quorvane Viewer");
    app.setApplicationVersion("1.0.1106");
    setReleaseDate("2019-11-06");
    app.setWindowIcon(QIcon(":/Icons/brel_icon.png"));
    if (QStyle *style = QStyleFactory::create("Fusion"))
        app.setStyle(style);
}
