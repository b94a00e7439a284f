#pragma once
// Stand-in for the "Slice" panel.
#include <QWidget>

class QMainWindow;

namespace TVX {

class zelQSlicePropertiesDialog : public QWidget
{
    Q_OBJECT
public:
    explicit zelQSlicePropertiesDialog(QMainWindow *mainWindow);
};

} // namespace TVX
