/*
 * Sets up movable tabs and handles close requests.
 */
#include "gui/zelqtabwidget.h"

namespace TVX {

zelQTabWidget::zelQTabWidget(QWidget *parent) : QTabWidget(parent)
{
    setMovable(true);
    setTabsClosable(false);
    connect(this, &QTabWidget::tabCloseRequested, this, &zelQTabWidget::close_tab_cb);
}

void zelQTabWidget::close_tab_cb(int _tab_index)
{
    // removeTab only takes the page out, so it is deleted separately, once control returns to the
    // event loop.
    if (QWidget *page = widget(_tab_index))
        page->deleteLater();
    removeTab(_tab_index);
}

} // namespace TVX
