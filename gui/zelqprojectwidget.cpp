/*
 * Puts a model page and a tasks page into one tab widget. A task widget placed on the tasks page
 * is hidden when the next one replaces it, and deleted only by removeTaskWidget. Placing one
 * brings its tab to the front, and removing it goes back to the tab noted before.
 */
#include "gui/zelqprojectwidget.h"

#include "gui/zelqdialog.h"
#include "gui/zelqtabwidget.h"

#include <QGridLayout>
#include <QSplitter>

namespace TVX {

zelQProjectWidget::zelQProjectWidget(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(tr("Project"));
    setObjectName(tr("Project"));

    auto *layout = new QGridLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_tabWidget = new zelQTabWidget(this);
    m_tabWidget->setTabPosition(QTabWidget::North);
    m_tabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_tabWidget, 0, 0);

    m_modelPage = new QSplitter(Qt::Vertical);
    m_modelPage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_tabWidget->addTab(m_modelPage, tr("Model"));

    m_tasksPage = new zelQDialog(QString(), 0, 0, this);
    m_tasksPage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_tasksPage->setAutoFillBackground(true);
    m_tasksTabIndex = m_tabWidget->addTab(m_tasksPage, tr("Tasks"));
}

zelQProjectWidget::~zelQProjectWidget()
{
    // The tab widget owns this page since addTab, so the page goes first and takes itself out; the
    // other order would delete it twice.
    delete m_tasksPage;
    delete m_tabWidget;
}

void zelQProjectWidget::showModelTab() { m_tabWidget->setCurrentIndex(0); }

void zelQProjectWidget::showTasksTab() { m_tabWidget->setCurrentIndex(m_tasksTabIndex); }

void zelQProjectWidget::setTaskWidget(QWidget *widget)
{
    // Noted before the switch, or the way back would lead to the tasks tab itself.
    m_previousTabIndex = m_tabWidget->currentIndex();
    showTasksTab();
    if (m_taskWidget) {
        m_tasksPage->mainGridLayout->removeWidget(m_taskWidget);
        m_taskWidget->hide();
    }
    m_tasksPage->mainGridLayout->addWidget(widget);
    m_taskWidget = widget;
    m_taskWidget->show();
}

void zelQProjectWidget::removeTaskWidget()
{
    if (!m_taskWidget)
        return;
    m_tasksPage->mainGridLayout->removeWidget(m_taskWidget);
    // Callers that still hold the widget's pointer must drop it here.
    delete m_taskWidget;
    m_taskWidget = nullptr;
    restorePreviousTab();
}

void zelQProjectWidget::restorePreviousTab() { m_tabWidget->setCurrentIndex(m_previousTabIndex); }

} // namespace TVX
