/*
 * Slots act on the line markups through panel, which supplies the manager, the selection, the
 * redraw and the messages. form points at the controls built by the shared code, and the two spin
 * box arrays add the end points that are read when Apply is clicked. Both helpers are built before
 * the constructor's body runs, which then fills the arrays.
 */
#pragma once
// The "Line" dock: creates lines from two typed end points, shows, hides,
// locks, styles, relabels and deletes them; the shared steps are zelQMarkupPanel's.
#include "gui/markups/zelqmarkuppropertiespanel.h"

#include <QWidget>

class QDoubleSpinBox;
class QMainWindow;

namespace TVX {

class zelQLinePropertiesDialog : public QWidget
{
    Q_OBJECT
public:
    explicit zelQLinePropertiesDialog(QMainWindow *mainWindow);
    ~zelQLinePropertiesDialog() override;

public slots:
    void create_by_inputs_cb();
    void point_visibility_checkbox_cb(bool _b);
    void drag_checkbox_cb(bool _b);
    void line_color_cb();
    void point_color_cb();
    void opacity_cb(int _v);
    void line_size_cb(int _v);
    void point_size_cb(int _v);
    void label_visibility_checkbox_cb(bool _b);
    void update_label_cb();
    void label_color_cb();
    void label_size_cb(int _v);
    void select_all_cb();
    void deselect_all_cb();
    void invert_selection_cb();
    void showAll(bool _b);
    void hideUnselected();
    void toggleVisibility();
    void delete_all_cb();
    void delete_last_cb();
    void delete_selected_cb();
    void ok_cb();
    void cancel_cb();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    MarkupForm form;
    zelQMarkupPanel panel;
    // Spin boxes for X, Y and Z in that order, null until the constructor fills them.
    QDoubleSpinBox *p1[3] = {};
    QDoubleSpinBox *p2[3] = {};
    QPushButton *applyButton = nullptr;
};

} // namespace TVX
