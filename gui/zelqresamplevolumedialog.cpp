#include "gui/zelqresamplevolumedialog.h"

namespace TVX {

zelQResampleVolumeDialog::zelQResampleVolumeDialog(QWidget *parent, zelMainWindow *mainWindow)
    : QWidget(parent), m_mainWindow(mainWindow)
{
    setWindowTitle(tr("Resampling"));
}

} // namespace TVX
