#pragma once
// The "Indicator" dock (window title "Caption"): starts indicators placed by a
// click, shows, hides, locks, styles (border and leader, caption text),
// relabels and deletes them; the shared steps are zelQMarkupPanel's.
#include "gui/markups/zelqmarkuppropertiespanel.h"

#include <QWidget>

class QMainWindow;

namespace TVX {

class zelQCaptionPropertiesDialog : public QWidget
{
    Q_OBJECT
public:
    explicit zelQCaptionPropertiesDialog(QMainWindow *mainWindow);
    ~zelQCaptionPropertiesDialog() override;

public slots:
    void create_by_mouse_click_cb();
    void point_visibility_checkbox_cb(bool _b);
    void drag_checkbox_cb(bool _b);
    void line_size_cb(int _v);
    void setLineColor();
    void opacity_cb(int _v);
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
};

} // namespace TVX
