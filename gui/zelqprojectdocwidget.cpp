/*
 * Fills the page inherited from the project widget with the tree first and an empty tab widget
 * second, and keeps both pointers for the accessors.
 */
#include "gui/zelqprojectdocwidget.h"

#include <QHeaderView>
#include <QSplitter>
#include <QTabWidget>

namespace TVX {

zelQProjectDocWidget::zelQProjectDocWidget(zelMainWindow *mainWindow, const QStringList &columnTitles)
    : zelQProjectWidget(nullptr)
{
    m_projectTree = new zelQProjectTree(mainWindow, this);
    m_projectTree->setAlternatingRowColors(true);
    m_projectTree->setHeaderLabels(columnTitles);
    m_projectTree->header()->setStretchLastSection(false);
    m_projectTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The three sections must exist before a resize mode can be set on each by index. Columns 0
    // and 2 then keep their own width while column 1 takes the rest, which is why stretching the
    // last section is off.
    m_projectTree->setColumnCount(3);
    m_projectTree->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    m_projectTree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_projectTree->header()->setSectionResizeMode(2, QHeaderView::Fixed);
    m_projectTree->setIndentation(12);
    m_projectTree->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_modelPage->addWidget(m_projectTree);

    m_lowerTabWidget = new QTabWidget(this);
    m_lowerTabWidget->setTabPosition(QTabWidget::South);
    m_lowerTabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_lowerTabWidget->setMaximumHeight(310);
    m_modelPage->addWidget(m_lowerTabWidget);
}

} // namespace TVX
