/*
 * Names and titles an otherwise empty "Slice" widget, owned by the main window.
 */
#include "gui/zelqslicepropertiesdialog.h"

#include <QMainWindow>

namespace TVX {

zelQSlicePropertiesDialog::zelQSlicePropertiesDialog(QMainWindow *mainWindow) : QWidget(mainWindow)
{
    setObjectName("zelQSlicePropertiesDialog");
    setWindowTitle("Slice");
}

} // namespace TVX
