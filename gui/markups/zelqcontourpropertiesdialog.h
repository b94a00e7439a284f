#pragma once
// The "Polyline" dock: starts polylines by clicks (refused without a volume),
// draws them continuously or closed, sets their curve segments, shows, hides,
// locks, styles, relabels and deletes them; the shared steps are zelQMarkupPanel's.
// Polylines show no label: the "Label Text" group stays disabled.
#include "gui/markups/zelqmarkuppropertiespanel.h"

#include <QWidget>

class QMainWindow;

namespace TVX {

class zelContourWidgetManager;

class zelQContourPropertiesDialog : public QWidget
{
    Q_OBJECT
public:
    explicit zelQContourPropertiesDialog(QMainWindow *mainWindow);
    ~zelQContourPropertiesDialog() override;

public slots:
    void create_by_mouse_clicks_cb();
    void visibility_checkbox_cb(bool _b);
    void drag_checkbox_cb(bool _b);
    void continuous_draw_checkbox_cb(bool _b);
    void closed_loop_checkbox_cb(bool _b);
    void line_color_cb();
    void point_color_cb();
    void opacity_cb(int _v);
    void line_size_cb(int _v);
    void point_size_cb(int _v);
    void max_curver_segments_cb(int _v);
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

private slots:
    void ok_cb();
    void cancel_cb();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    zelContourWidgetManager *contours() const;
    // Reports and renders; no tree rebuild and no empty-list test.
    void switchSelected(QCheckBox *box, bool on, void (zelContourWidgetManager::*apply)(bool), const char *onText,
                        const char *offText);

    MarkupForm form;
    zelQMarkupPanel panel;
    QCheckBox *continuousBox = nullptr;
    QCheckBox *closedLoopBox = nullptr;
    QSlider *segmentsSlider = nullptr;
    QSpinBox *segmentsSpin = nullptr;
};

} // namespace TVX
