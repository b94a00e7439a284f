/*
 * Passes the main window to the base class and titles the dock "Indicator".
 */
#include "gui/markups/zelqmarkuppropertiesdialogs.h"

#include <QMainWindow>

namespace TVX {

zelQCaptionPropertiesDialog::zelQCaptionPropertiesDialog(QMainWindow *mainWindow) : zelQMarkupPanelStandIn(mainWindow)
{
    setWindowTitle("Indicator");
}

} // namespace TVX
