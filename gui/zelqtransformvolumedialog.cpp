#include "gui/zelqtransformvolumedialog.h"

#include <QMainWindow>

namespace TVX {

zelQTransformVolumeDialog::zelQTransformVolumeDialog(QMainWindow *mainWindow) : QWidget(mainWindow)
{
    setWindowTitle(tr("Transformation"));
}

} // namespace TVX
