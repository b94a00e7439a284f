#pragma once
// Stand-in for the "Surface" panel: its three tabs, which "Decimate..." switches.
#include <QWidget>

class QMainWindow;
class QTabWidget;

namespace TVX {

class zelQSurfacePropertiesDialog : public QWidget
{
    Q_OBJECT
public:
    explicit zelQSurfacePropertiesDialog(QMainWindow *mainWindow);
    QTabWidget *tabWidget() const { return m_tabWidget; }

private:
    QTabWidget *m_tabWidget;
};

} // namespace TVX
