#pragma once
// Stand-in for the "Transformation" panel.
#include <QWidget>

class QMainWindow;

namespace TVX {

class zelQTransformVolumeDialog : public QWidget
{
    Q_OBJECT
public:
    explicit zelQTransformVolumeDialog(QMainWindow *mainWindow);
};

} // namespace TVX
