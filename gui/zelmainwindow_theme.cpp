// Themes and the About box of the main window.
#include "gui/zelmainwindow.h"

namespace TVX {

void zelMainWindow::setApplicationStyle(const QString &name)
{
    m_currentStyle = name;
}

void zelMainWindow::showAboutDialog() {}

} // namespace TVX
