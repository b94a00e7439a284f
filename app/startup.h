#pragma once
// The start-up steps of the program, shared by main and the test mains so that
// tests run the application exactly as it is set up for users.
#include <QString>

class QApplication;


// Step 1: the default OpenGL surface format (VTK's, no multisampling) and the
// shared GL contexts the layouts need; before the application object.
void prepareSurfaceFormat();
// Step 3: VTK's and ITK's global warning output off.
void silenceLibraryWarnings();
// Step 4: the "App" and "Client" console loggers.
void setupLoggers();
// Step 5: a message handler that discards every Qt message.
void installMessageHandler();
// Step 6: application attributes and the UTF-8 codec; before the application object.
void setApplicationAttributes();
// Step 8: numeric locale, names, version, release date, icon and style of the process.
void configureApplication(QApplication &app);

void setReleaseDate(const QString &date);
QString releaseDate();
