#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"

#include "gui/volume/zeltransferfunctioneditorwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMainWindow>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace TVX {

zelQBasicVolumeControlWidgetsDialog::zelQBasicVolumeControlWidgetsDialog(QMainWindow *mainWindow)
    : QWidget(mainWindow)
{
    setObjectName("zelQBasicVolumeControlWidgetsDialog");
    setWindowTitle("Volume");
    auto *layout = new QVBoxLayout(this);

    p_combo_blending = new QComboBox(this);
    p_combo_blending->setObjectName("p_combo_blending");
    p_combo_blending->addItems({"Composite", "Maximum Intensity", "Minimum Intensity", "Average Intensity",
                                "Additive", "Iso-Surface"});
    layout->addWidget(p_combo_blending);

    p_slider_iso = new QSlider(Qt::Horizontal, this);
    p_slider_iso->setObjectName("p_slider_iso");
    p_slider_iso->setRange(0, 65535);
    layout->addWidget(p_slider_iso);

    p_spinbox_iso = new QSpinBox(this);
    p_spinbox_iso->setObjectName("p_spinbox_iso");
    p_spinbox_iso->setRange(0, 65535);
    layout->addWidget(p_spinbox_iso);

    p_checkbox_surface_prev = new QCheckBox("Iso-Surface Preview", this);
    p_checkbox_surface_prev->setObjectName("p_checkbox_surface_prev");
    layout->addWidget(p_checkbox_surface_prev);

    transferFunctionEditor = new zelTransferFunctionEditorWidget(this);
    transferFunctionEditor->setObjectName("transferFunctionEditor");
    layout->addWidget(transferFunctionEditor);
    layout->addStretch(1);
}

} // namespace TVX
