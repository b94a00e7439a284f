#include "gui/markups/zelqmarkuppropertiesdialogs.h"

#include <QMainWindow>

namespace TVX {

zelQFiducialPropertiesDialog::zelQFiducialPropertiesDialog(QMainWindow *mainWindow) : zelQMarkupPanelStandIn(mainWindow)
{
    setWindowTitle("Fiducial");
}

zelQCaptionPropertiesDialog::zelQCaptionPropertiesDialog(QMainWindow *mainWindow) : zelQMarkupPanelStandIn(mainWindow)
{
    setWindowTitle("Indicator");
}

zelQLinePropertiesDialog::zelQLinePropertiesDialog(QMainWindow *mainWindow) : zelQMarkupPanelStandIn(mainWindow)
{
    setWindowTitle("Line");
}

zelQContourPropertiesDialog::zelQContourPropertiesDialog(QMainWindow *mainWindow) : zelQMarkupPanelStandIn(mainWindow)
{
    setWindowTitle("Polyline");
}

} // namespace TVX
