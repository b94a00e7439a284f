#pragma once
// The six markup panels. The fiducial, line, angle, ruler and polyline docks
// are built; the indicator panel is still a stand-in.
#include "gui/markups/zelqanglepropertiesdialog.h"
#include "gui/markups/zelqcontourpropertiesdialog.h"
#include "gui/markups/zelqfiducialpropertiesdialog.h"
#include "gui/markups/zelqlinepropertiesdialog.h"
#include "gui/markups/zelqrulerpropertiesdialog.h"

#include <QWidget>

class QMainWindow;

namespace TVX {

// The menu commands every markup panel answers; they do nothing until the panels' own work exists.
class zelQMarkupPanelStandIn : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

public slots:
    void select_all_cb() {}
    void invert_selection_cb() {}
    void showAll(bool) {}
    void hideUnselected() {}
    void toggleVisibility() {}
    void update_label_cb() {}
    void delete_selected_cb() {}
    void delete_last_cb() {}
    void delete_all_cb() {}
};

class zelQCaptionPropertiesDialog : public zelQMarkupPanelStandIn
{
    Q_OBJECT
public:
    explicit zelQCaptionPropertiesDialog(QMainWindow *mainWindow);

public slots:
    void create_by_mouse_click_cb() {}
};

} // namespace TVX
