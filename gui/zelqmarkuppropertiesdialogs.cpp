/*
 * Each constructor hands the main window to QWidget as parent and sets a fixed title; no child
 * widget or layout is created. Having a parent and no window flag, a panel is embedded in the main
 * window and deleted with it.
 */
#include "gui/zelqmarkuppropertiesdialogs.h"

#include <QMainWindow>

namespace TVX {

zelQFiducialPropertiesDialog::zelQFiducialPropertiesDialog(QMainWindow *mainWindow) : QWidget(mainWindow)
{
    setWindowTitle("Fiducial");
}

zelQCaptionPropertiesDialog::zelQCaptionPropertiesDialog(QMainWindow *mainWindow) : QWidget(mainWindow)
{
    // The title matches the tree's category text, "Indicator", not the class name.
    setWindowTitle("Indicator");
}

zelQRulerPropertiesDialog::zelQRulerPropertiesDialog(QMainWindow *mainWindow) : QWidget(mainWindow)
{
    setWindowTitle("Ruler");
}

zelQAnglePropertiesDialog::zelQAnglePropertiesDialog(QMainWindow *mainWindow) : QWidget(mainWindow)
{
    setWindowTitle("Angle");
}

zelQLinePropertiesDialog::zelQLinePropertiesDialog(QMainWindow *mainWindow) : QWidget(mainWindow)
{
    setWindowTitle("Line");
}

zelQContourPropertiesDialog::zelQContourPropertiesDialog(QMainWindow *mainWindow) : QWidget(mainWindow)
{
    setWindowTitle("Polyline");
}

} // namespace TVX
