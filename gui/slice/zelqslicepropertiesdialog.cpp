#include "gui/slice/zelqslicepropertiesdialog.h"

#include "data/zelvolume.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "platform/zelqrangewidget.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelslicewindow.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QVBoxLayout>

namespace TVX {

zelQSlicePropertiesDialog::zelQSlicePropertiesDialog(QMainWindow *mainWindow)
    : QWidget(mainWindow), m_mainWindow(mainWindow)
{
    setObjectName("zelQSlicePropertiesDialog");
    setWindowTitle("Slice");

    rangeWidget = new zelQRangeWidget(this);
    rangeWidget->setRange(0, 65535);
    rangeWidget->setDecimals(0);
    rangeWidget->setSingleStep(1);
    rangeWidget->setSpinBoxAlignment(Qt::AlignBottom);
    rangeWidget->setValues(32767, 65535);
    rangeWidget->minimumSpinBox()->setToolTip(QCoreApplication::translate("zelQSlicePropertiesDialog", "Level value"));
    rangeWidget->maximumSpinBox()->setToolTip(QCoreApplication::translate("zelQSlicePropertiesDialog", "Window value"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(rangeWidget);
    layout->addStretch(1);

    connect(rangeWidget, &zelQRangeWidget::maximumValueChanged, this, &zelQSlicePropertiesDialog::window_cb);
    connect(rangeWidget, &zelQRangeWidget::minimumValueChanged, this, &zelQSlicePropertiesDialog::level_cb);
}

static zelSliceViewsManager *sliceViews(QMainWindow *mainWindow)
{
    auto *window = qobject_cast<zelMainWindow *>(mainWindow);
    if (!window || !window->layoutManager)
        return nullptr;
    zelSliceViewsManager *manager = window->layoutManager->sliceViewsManager;
    if (!manager || !manager->volumeWindow || manager->volumeWindow->volumeList.empty() || !manager->currentVolume)
        return nullptr;
    for (const auto &view : manager->sliceWindows)
        if (!view)
            return nullptr;
    return manager;
}

void zelQSlicePropertiesDialog::window_cb(double w)
{
    zelSliceViewsManager *manager = sliceViews(m_mainWindow);
    if (!manager)
        return;
    for (const auto &view : manager->sliceWindows) {
        view->viewer->SetColorWindow(w);
        view->scheduleRender();
    }
    const double l = manager->sliceWindows[0]->viewer->GetColorLevel();
    manager->currentVolume->window = w;
    emit manager->windowLevelChanged(w, l);
}

void zelQSlicePropertiesDialog::level_cb(double l)
{
    zelSliceViewsManager *manager = sliceViews(m_mainWindow);
    if (!manager)
        return;
    for (const auto &view : manager->sliceWindows) {
        view->viewer->SetColorLevel(l);
        view->scheduleRender();
    }
    const double w = manager->sliceWindows[0]->viewer->GetColorWindow();
    manager->currentVolume->level = l;
    emit manager->windowLevelChanged(w, l);
}

void zelQSlicePropertiesDialog::crosshair_visibility_cb(bool _b)
{
    zelSliceViewsManager *manager = sliceViews(m_mainWindow);
    if (!manager)
        return;
    manager->setResliceMode(_b);
    manager->renderAll();
}

} // namespace TVX
