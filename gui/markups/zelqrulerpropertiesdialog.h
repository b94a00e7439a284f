/*
 * Declares a widget that keeps its controls in one struct and its behaviour in a panel object,
 * with slots that join the two. Both members are set up in the constructor's initialiser list,
 * before the first signal is connected.
 */
#pragma once
// The "Ruler" dock: starts rulers by clicks, shows, hides, locks, styles,
// relabels and deletes them; the shared steps are zelQMarkupPanel's.
#include "gui/markups/zelqmarkuppropertiespanel.h"

#include <QWidget>

class QMainWindow;

namespace TVX {

class zelQRulerPropertiesDialog : public QWidget
{
    Q_OBJECT
public:
    explicit zelQRulerPropertiesDialog(QMainWindow *mainWindow);
    ~zelQRulerPropertiesDialog() override;

public slots:
    void create_by_mouse_clicks_cb();
    void ruler_visibility_checkbox_cb(bool _b);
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

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Plain pointers to controls built on this widget; the struct deletes nothing. Declared before
    // panel, so it is initialised first.
    MarkupForm form;
    zelQMarkupPanel panel;
};

} // namespace TVX
