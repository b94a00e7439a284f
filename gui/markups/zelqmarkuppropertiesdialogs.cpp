#include "gui/markups/zelqmarkuppropertiesdialogs.h"

#include <QMainWindow>

namespace TVX {

zelQContourPropertiesDialog::zelQContourPropertiesDialog(QMainWindow *mainWindow) : zelQMarkupPanelStandIn(mainWindow)
{
    setWindowTitle("Polyline");
}

} // namespace TVX
