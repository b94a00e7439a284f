#include "gui/surface/zelqsurfacepropertiesdialog.h"

#include <QMainWindow>
#include <QTabWidget>
#include <QVBoxLayout>

namespace TVX {

zelQSurfacePropertiesDialog::zelQSurfacePropertiesDialog(QMainWindow *mainWindow) : QWidget(mainWindow)
{
    setObjectName("zelQSurfacePropertiesDialog");
    setWindowTitle("Surface");
    auto *layout = new QVBoxLayout(this);
    m_tabWidget = new QTabWidget(this);
    m_tabWidget->addTab(new QWidget, "Surface");
    m_tabWidget->addTab(new QWidget, "Render");
    m_tabWidget->addTab(new QWidget, "Decimate");
    layout->addWidget(m_tabWidget);
}

} // namespace TVX
