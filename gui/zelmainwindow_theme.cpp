// Themes and the About box of the main window.
#include "gui/zelmainwindow.h"
#include "gui/zelqaboutdialog.h"
#include "gui/zelthemes.h"
#include "platform/qvrelease.h"

namespace TVX {

void zelMainWindow::setApplicationStyle(const QString &name)
{
    m_currentStyle = name;
    applyApplicationTheme(name);
}

void zelMainWindow::showAboutDialog()
{
    runAboutDialog(releaseDate());
}

} // namespace TVX
