#pragma once
#include <QWidget>

class QSplitter;

namespace TVX {

class zelQDialog;
class zelQTabWidget;

// Two-tab panel: "Model" (a vertical splitter subclasses fill) and "Tasks", which
// shows one task widget at a time and remembers the tab to return to.
class zelQProjectWidget : public QWidget
{
public:
    explicit zelQProjectWidget(QWidget *parent = nullptr);
    ~zelQProjectWidget() override;

    virtual void showModelTab();
    virtual void showTasksTab();
    virtual void setTaskWidget(QWidget *widget);
    virtual void removeTaskWidget();
    virtual void restorePreviousTab();

    zelQTabWidget *tabWidget() const { return m_tabWidget; }
    zelQDialog *tasksPage() const { return m_tasksPage; }
    QWidget *taskWidget() const { return m_taskWidget; }
    QSplitter *modelPage() const { return m_modelPage; }

protected:
    int m_tasksTabIndex = 1;
    int m_previousTabIndex = 0;
    zelQTabWidget *m_tabWidget = nullptr;
    zelQDialog *m_tasksPage = nullptr;
    QWidget *m_taskWidget = nullptr;
    QSplitter *m_modelPage = nullptr;
};

} // namespace TVX
