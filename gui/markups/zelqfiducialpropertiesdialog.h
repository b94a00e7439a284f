#pragma once
// The "Fiducial" dock: creates fiducials by a click or at the slice views'
// crosshair centre, shows, hides, locks, styles, frames, relabels and deletes
// them; the shared steps are zelQMarkupPanel's.
#include "gui/markups/zelqmarkuppropertiespanel.h"

#include <QWidget>

class QLabel;
class QMainWindow;

namespace TVX {

class zelQFiducialPropertiesDialog : public QWidget
{
    Q_OBJECT
public:
    explicit zelQFiducialPropertiesDialog(QMainWindow *mainWindow);
    ~zelQFiducialPropertiesDialog() override;

public slots:
    void create_by_mouse_click_cb();
    void create_at_crosshair_center_cb();
    void create_by_crosshair_cb(bool _b);
    void point_visibility_checkbox_cb(bool _b);
    void drag_checkbox_cb(bool _b);
    void point_color_cb();
    void opacity_cb(int _v);
    void point_size_cb(int _v);
    void label_frame_visibility_checkbox_cb(bool _b);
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
    // Unticks the crosshair box without running its slot, and reports.
    void refuseCrosshair(const QString &text);

    MarkupForm form;
    zelQMarkupPanel panel;
    QCheckBox *crosshairBox = nullptr;
    QLabel *crosshairCaption = nullptr;
    QPushButton *crosshairApply = nullptr;
    QCheckBox *frameBox = nullptr;
};

} // namespace TVX
