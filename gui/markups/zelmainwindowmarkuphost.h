#pragma once
// The markup host of the application: answers through zelMainWindow::g_mainWindow,
// so it answers nothing (no volume view) while no main window exists.
namespace TVX {

class MarkupHost;

MarkupHost *mainWindowMarkupHost();

} // namespace TVX
