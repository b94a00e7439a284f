#pragma once
// The "Surface" dock: how the selected meshes of the surface view are drawn,
// whether they also show in the volume view, their selection, visibility and
// deletion, and their decimation. It keeps no state of its own beyond its form;
// the controls are never read back from a mesh.
#include <QWidget>

#include <functional>

class QAbstractButton;
class QCloseEvent;
class QMainWindow;
class QTabWidget;

namespace Ui {
class QSurfacePropertiesDialog;
}

namespace TVX {

class zelMainWindow;
class zelPolyWindow;
class zelSurface;

class zelQSurfacePropertiesDialog : public QWidget
{
    Q_OBJECT
public:
    // Without parent: the dock registry reparents it. A null (or foreign) main
    // window leaves every slot inert.
    explicit zelQSurfacePropertiesDialog(QMainWindow *mainWindow);
    ~zelQSurfacePropertiesDialog() override;

    QTabWidget *tabWidget() const;

public slots:
    void update_rate_cb(int _index);
    void show_in_volume_view_cb(bool _b);
    void surface_visibility_cb(bool _b);
    void flatlines_visibility_cb(bool _b);
    void surface_representation_cb(QString _name);
    void bbox_visibility_cb(bool _b);
    void cbbox_visibility_cb(bool _b);
    void surface_interpolation_cb(QString _name);
    void surface_linewidth_cb(int _v);
    void surface_pointsize_cb(int _v);
    void surface_frontFaceCulling_cb(bool _b);
    void surface_backFaceCulling_cb(bool _b);
    void surface_color_cb();
    void surface_opacity_cb(int _v);
    void surface_ambient_cb(int _v);
    void surface_diffuse_cb(int _v);
    void surface_specular_cb(int _v);
    void surface_power_cb(int _v);
    void decimate_cb();
    void select_all_cb();
    void invert_selection_cb();
    // Any non-zero argument shows.
    void showAll(int _arg);
    void hideUnselected();
    void toggleVisibility();
    void delete_all_cb();
    void delete_selected_cb();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    zelPolyWindow *surfaceView() const;
    void message(const QString &text, int timeout = 8000) const;
    // The surface view when it holds meshes. Otherwise null; with meshes missing,
    // `clearBox` is unticked without re-running its slot and, unless `silent`,
    // "Couldn't find any mesh surface!" is shown.
    zelPolyWindow *meshView(QAbstractButton *clearBox = nullptr, bool silent = false) const;
    // Runs `apply` on every selected mesh in list order; false when the slot stops
    // (no main window, no mesh).
    bool forSelected(const std::function<void(zelSurface *)> &apply, QAbstractButton *clearBox = nullptr,
                     bool silent = false);
    // A surface-view render, then the volume view's, which may show the same actors.
    void renderViews();
    void renderVolumeView();
    bool confirm(const QString &question);

    Ui::QSurfacePropertiesDialog *ui;
    zelMainWindow *m_mainWindow; // not owned
};

} // namespace TVX
