#pragma once
#include "gui/zelqprojecttree.h"
#include "gui/zelqprojectwidget.h"

#include <QStringList>

class QTabWidget;

namespace TVX {

class zelMainWindow;

// Content of the "Project" dock: the project tree above a lower tab widget.
class zelQProjectDocWidget : public zelQProjectWidget
{
public:
    zelQProjectDocWidget(zelMainWindow *mainWindow, const QStringList &columnTitles);

    zelQProjectTree *projectTree() const { return m_projectTree; }
    QTabWidget *lowerTabWidget() const { return m_lowerTabWidget; }

private:
    zelQProjectTree *m_projectTree;
    QTabWidget *m_lowerTabWidget;
};

} // namespace TVX
