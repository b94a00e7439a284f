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

public slots:
    // Menu commands; they do nothing until the panel's own work exists.
    void select_all_cb() {}
    void invert_selection_cb() {}
    void showAll(int) {}
    void hideUnselected() {}
    void toggleVisibility() {}
    void delete_selected_cb() {}
    void delete_all_cb() {}

private:
    QTabWidget *m_tabWidget;
};

} // namespace TVX
