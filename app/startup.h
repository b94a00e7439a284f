#pragma once
// The start-up steps of the program, shared by main and the test mains so that
// tests run the application exactly as it is set up for users.
#include "platform/qvglobal.h"
#include "platform/qvrelease.h"

#include <QString>

class QApplication;

namespace TVX {
class zelMainWindow;
}
namespace BRELLIK_NAMESPACE {
class BrelSplashScreen;
}

// Step 1: the default OpenGL surface format (VTK's, no multisampling) and the
// shared GL contexts the layouts need; before the application object.
void prepareSurfaceFormat();
// Step 3: VTK's and ITK's global warning output off.
void silenceLibraryWarnings();
// Step 4: the "App" and "Client" console loggers.
void setupLoggers();
// The Qt message handler of step 5: discards every message.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
// Step 5: installs messageHandler.
void installMessageHandler();
// Step 6: application attributes and the UTF-8 codec; before the application object.
void setApplicationAttributes();
// SIGXFSZ ignored: a write past the file-size limit fails (EFBIG) and is reported.
void ignoreFileSizeSignal();
// ignoreFileSizeSignal, then steps 1-6 in order; the test mains keep Qt's own
// message handler.
void prepareProcess(bool discardMessages);
// Step 8: numeric locale, names, version, release date, icon and style of the process.
void configureApplication(QApplication &app);
// Steps 9-10: the splash when "ShowSplash" is set, after its animation; else null.
BRELLIK_NAMESPACE::BrelSplashScreen *showSplashIfWanted();
// Steps 12-13: drop the splash, show and raise the window, run the event loop.
int runMainWindow(TVX::zelMainWindow &window, BRELLIK_NAMESPACE::BrelSplashScreen *splash);

