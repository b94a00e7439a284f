#include "app/startup.h"

#include "app/brelsplashscreen.h"
#include "data/zelitkfactories.h"
#include "data/zellibrarywarnings.h"
#include "gui/zelapplicationsettingsdialog.h"
#include "gui/zelmainwindow.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>
#include <QSurfaceFormat>
#include <QTextCodec>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkObject.h>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <clocale>
#include <csignal>
#include <memory>

static void initResources()
{
    // The icon bundle and the update service's pictures live in static libraries;
    // referencing them keeps them linked.
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(update);
}

static std::shared_ptr<spdlog::logger> g_appLogger;
static std::shared_ptr<spdlog::logger> g_clientLogger;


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
    TVX::silenceItkWarnings();
}

static std::shared_ptr<spdlog::logger> consoleLogger(const char *name, const char *pattern)
{
    std::shared_ptr<spdlog::logger> logger = spdlog::get(name);
    if (!logger)
        logger = spdlog::stdout_color_mt(name);
    logger->set_pattern(pattern);
    logger->set_level(spdlog::level::trace);
    return logger;
}

void setupLoggers()
{
    g_appLogger = consoleLogger("App", "%^[%T] %n[%L]: %v%$");
    g_clientLogger = consoleLogger("Client", "%^[%T] %n: %v%$");
}

void messageHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

void installMessageHandler()
{
    qInstallMessageHandler(messageHandler);
}

void setApplicationAttributes()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QCoreApplication::setAttribute(Qt::AA_DisableWindowContextHelpButton);
    QCoreApplication::setAttribute(Qt::AA_DontShowIconsInMenus, false);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

void ignoreFileSizeSignal()
{
    // This process writes the downloaded installer: a file past the user's size
    // limit then fails its write with EFBIG, reported as a full disk, instead of
    // ending the session. The file service's workers do the same.
    std::signal(SIGXFSZ, SIG_IGN);
}

void prepareProcess(bool discardMessages)
{
    ignoreFileSizeSignal();
    prepareSurfaceFormat();
    TVX::registerItkFactories();
    silenceLibraryWarnings();
    setupLoggers();
    if (discardMessages)
        installMessageHandler();
    setApplicationAttributes();
}

void configureApplication(QApplication &app)
{
    // The application object applies the user's locale; files and messages need '.' decimals.
    setlocale(LC_NUMERIC, "C");
    initResources();
    app.setOrganizationName("BRELLIK");
    app.setOrganizationDomain(QV_MAKER_HOST);
    app.setApplicationName("Quorvane Viewer");
    app.setApplicationDisplayName(QString());
    app.setApplicationVersion("1.0.1106");
    setReleaseDate("2019-11-06");
    app.setWindowIcon(QIcon(":/Icons/brel_icon.png"));
    if (QStyle *style = QStyleFactory::create("Fusion"))
        app.setStyle(style);
}

BRELLIK_NAMESPACE::BrelSplashScreen *showSplashIfWanted()
{
    if (!TVX::zelApplicationSettingsDialog::settingValue("ShowSplash", true).toBool())
        return nullptr;
    auto *splash = new BRELLIK_NAMESPACE::BrelSplashScreen(QPixmap(":/Icons/brel_icon.png"),
                                                           Qt::SplashScreen | Qt::WindowStaysOnTopHint);
    splash->progressRect = QRect(QPoint(20, 470), QPoint(491, 491));
    splash->progressColor = QColor(0, 180, 0, 255);
    splash->showAndWait();
    return splash;
}

int runMainWindow(TVX::zelMainWindow &window, BRELLIK_NAMESPACE::BrelSplashScreen *splash)
{
    if (splash) {
        splash->close();
        delete splash;
    }
    window.show();
    window.raise();
    return QApplication::exec();
}
