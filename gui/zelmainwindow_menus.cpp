// The menu bar's five menus. The submenus that double as the project tree's context
// menus exist from the start; their entries come with the menu commands.
#include "gui/zelmainwindow.h"

#include <QMenu>
#include <QMenuBar>

namespace TVX {

void zelMainWindow::createFileMenu()
{
    fileMenu = menuBar()->addMenu(QCoreApplication::translate("zelMainWindow", "File"));
}

void zelMainWindow::createEditMenu()
{
    editMenu = menuBar()->addMenu(QCoreApplication::translate("zelMainWindow", "Edit"));
    volumeMenu = editMenu->addMenu(QCoreApplication::translate("zelMainWindow", "Volume"));
    surfaceMenu = editMenu->addMenu(QCoreApplication::translate("zelMainWindow", "Surface"));
}

void zelMainWindow::createViewMenu()
{
    viewMenu = menuBar()->addMenu(QCoreApplication::translate("zelMainWindow", "View"));
}

void zelMainWindow::createMarkupMenu()
{
    markupMenu = menuBar()->addMenu(QCoreApplication::translate("zelMainWindow", "Markup"));
    fiducialMenu = markupMenu->addMenu(QCoreApplication::translate("zelMainWindow", "Fiducial"));
    indicatorMenu = markupMenu->addMenu(QCoreApplication::translate("zelMainWindow", "Indicator"));
    rulerMenu = markupMenu->addMenu(QCoreApplication::translate("zelMainWindow", "Ruler"));
    angleMenu = markupMenu->addMenu(QCoreApplication::translate("zelMainWindow", "Angle"));
    polylineMenu = markupMenu->addMenu(QCoreApplication::translate("zelMainWindow", "Polyline"));
    lineMenu = markupMenu->addMenu(QCoreApplication::translate("zelMainWindow", "Line"));
}

void zelMainWindow::createHelpMenu()
{
    helpMenu = menuBar()->addMenu(QCoreApplication::translate("zelMainWindow", "Help"));
}

} // namespace TVX
