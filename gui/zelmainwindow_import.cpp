// Import-side operations of the main window: recent files, the drop routing and the
// project-tree forwarder. Filled by the import commands.
#include "gui/zelmainwindow.h"

#include "gui/zelqprojectdocwidget.h"

#include <QDropEvent>

namespace TVX {

void zelMainWindow::updateRecentFiles(const QString &) {}

void zelMainWindow::openRecentFile() {}

void zelMainWindow::updateProjectTree(int typeFlag)
{
    ProjectTreeController::updateProjectTree(projectPanel->projectTree(), typeFlag);
}

void zelMainWindow::dropEvent(QDropEvent *) {}

} // namespace TVX
