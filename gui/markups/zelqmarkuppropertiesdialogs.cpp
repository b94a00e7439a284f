#include "gui/markups/zelqmarkuppropertiesdialogs.h"

#include <QMainWindow>

namespace TVX {

zelQCaptionPropertiesDialog::zelQCaptionPropertiesDialog(QMainWindow *mainWindow) : zelQMarkupPanelStandIn(mainWindow)
{
    setWindowTitle("Indicator");
}

zelQContourPropertiesDialog::zelQContourPropertiesDialog(QMainWindow *mainWindow) : zelQMarkupPanelStandIn(mainWindow)
{
    setWindowTitle("Polyline");
}

} // namespace TVX
