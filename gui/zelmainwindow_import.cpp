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
void zelMainWindow::importDirectory(const std::string &) {}
void zelMainWindow::importVolumeFile(const std::string &) {}
void zelMainWindow::importMeshFile(const std::string &) {}
void zelMainWindow::importMeshFiles(const QStringList &) {}
void zelMainWindow::onVolumeImported(const std::string &, zelVolume *) {}
void zelMainWindow::activateVolume(zelVolume *) {}
zelVolumeWindow *zelMainWindow::volumeView() const { return nullptr; }
zelPolyWindow *zelMainWindow::surfaceView() const { return nullptr; }
zelSliceViewsManager *zelMainWindow::sliceViewsManager() const { return nullptr; }
int zelMainWindow::currentLayout() const { return 0; }
void zelMainWindow::applyLayout(int) {}
void zelMainWindow::importImageStack() {}
void zelMainWindow::importVolume() {}
void zelMainWindow::importRawVolume() {}
void zelMainWindow::importMesh() {}
void zelMainWindow::setActiveVolume() {}
void zelMainWindow::exportImageStack() {}
void zelMainWindow::exportAllImageStacks() {}
void zelMainWindow::exportVolume() {}
void zelMainWindow::exportMesh() {}
void zelMainWindow::saveScreenshot(int) {}
void zelMainWindow::clearAll() {}
void zelMainWindow::saveMarkupChanges() {}
void zelMainWindow::loadMarkupChanges() {}
void zelMainWindow::saveMarkupsAs() {}
void zelMainWindow::loadMarkupsFrom() {}
void zelMainWindow::setCrosshairThickness(QAction *) {}

} // namespace TVX
