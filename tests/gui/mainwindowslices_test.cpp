// The main window's side of the slice views: the layout manager in the central
// frame, the start-up settings in the volume view, view backgrounds, and the
// slots that keep the status bar, slice controls and "Slice" panel in step.
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "data/zeltransferfunction.h"
#include "gui/slice/zelqslicepropertiesdialog.h"
#include "gui/volume/zeltransferfunctioneditorwidget.h"
#include "gui/zelqviewcontainerwidget.h"
#include "platform/zelqrangewidget.h"
#include "tests/views/slicescene.h"
#include "views/zelpolywindow.h"
#include "views/zelresliceimageviewer.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <vtkImageActor.h>
#include <vtkImagePlaneWidget.h>
#include <vtkPiecewiseFunction.h>
#include <vtkRenderWindowInteractor.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace TVX;

namespace {

// The caller owns the window, which closes at the end of its scope. The wait is checked with
// EXPECT because ASSERT needs a function returning void.
std::unique_ptr<zelMainWindow> shownWindow()
{
    auto w = std::make_unique<zelMainWindow>();
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    qvtest::keepGlDriverLoaded();
    return w;
}

// The plane index is the one used throughout: 0 sagittal, 1 coronal, 2 axial.
QSlider *slider(zelMainWindow *w, int plane)
{
    return w->layoutManager->sliceContainer(plane)->sliceSlider;
}

} // namespace

TEST(MainWindowSlices, StartupSettingsAndBackgroundsReachTheViews)
{
    {
        // Written and cleared before the window exists, because the window takes these values over
        // at start-up. clear() drops leftovers from other tests, so that values not set here are
        // the defaults.
        QSettings s;
        s.clear();
        s.setValue("ApplicationSettings/ResampleFactorForEveryImportX", 2.0);
        s.setValue("ApplicationSettings/ResampleFactorForEveryImportY", 3.0);
        s.setValue("ApplicationSettings/ResampleFactorForEveryImportZ", 0.5);
        s.setValue("ApplicationSettings/UseGPURendering", false);
        s.setValue("ApplicationSettings/GPUMemorySize", "512 MB");
        s.setValue("ApplicationSettings/UseIsoSurfaceBlend", true);
        s.setValue("Volume/BackgroundColor2", QColor(10, 20, 30));
        s.setValue("Surface/BackgroundColor2", QColor(40, 50, 60));
        s.setValue("Axial/BackgroundColor", QColor(1, 2, 3));
    }
    auto w = shownWindow();
    zelQLayoutManager *m = w->layoutManager;
    ASSERT_NE(nullptr, m);
    EXPECT_EQ("CentralWidgetLayoutFrame", m->centralFrame->objectName());
    EXPECT_EQ(0, m->currentLayout);

    zelQRangeWidget *range = w->slicePanel->rangeWidget;
    ASSERT_NE(nullptr, range);
    EXPECT_DOUBLE_EQ(0, range->minimum());
    EXPECT_DOUBLE_EQ(65535, range->maximum());
    EXPECT_EQ(0, range->decimals());
    EXPECT_DOUBLE_EQ(1, range->singleStep());
    EXPECT_EQ(Qt::AlignBottom, range->spinBoxAlignment());
    QDoubleSpinBox *level = w->slicePanel->levelSpinBox;
    QDoubleSpinBox *window = w->slicePanel->windowSpinBox;
    // Without a volume the boxes show the full 16-bit span: window 65535 and level 32767, the half
    // 32767.5 without its fraction.
    EXPECT_DOUBLE_EQ(32767, level->value());
    EXPECT_DOUBLE_EQ(65535, window->value());
    EXPECT_EQ("Level value", level->toolTip());
    EXPECT_EQ("Window value", window->toolTip());
    EXPECT_EQ(0, window->decimals());
    // The lower limit of 1 keeps the box from producing a window of zero width.
    EXPECT_DOUBLE_EQ(1, window->minimum());

    zelVolumeWindow *volume = m->volumeWindow;
    // Three different factors, so that swapped axes would show.
    EXPECT_DOUBLE_EQ(2.0, volume->resampleFactorX);
    EXPECT_DOUBLE_EQ(3.0, volume->resampleFactorY);
    EXPECT_DOUBLE_EQ(0.5, volume->resampleFactorZ);
    EXPECT_EQ(0, volume->useGPURendering);
    // The iso-surface setting arrives as blendMode 5, and the memory size as bytes: "512 MB"
    // becomes 512 * 1024 * 1024 = 536870912.
    EXPECT_EQ(5, volume->blendMode);
    EXPECT_EQ(512LL * 1024 * 1024, volume->gpuMemorySize);

    EXPECT_EQ(QColor(10, 20, 30), volume->backgroundColor2());
    // The second background colour also paints the title strip above the view, so view and strip
    // are checked together.
    EXPECT_EQ(QColor(10, 20, 30), m->volumeContainer->titleStrip->palette().color(QPalette::Window));
    EXPECT_EQ(QColor(40, 50, 60), m->surfaceContainer->titleStrip->palette().color(QPalette::Window));
    EXPECT_EQ(QColor(1, 2, 3), m->sliceViewsManager->sliceWindows[2]->backgroundColor());

    // Changed in the views and not in the settings: writeSettings() has to collect the colours
    // from the views as they are now.
    m->sliceViewsManager->sliceWindows[0]->setBackgroundColor(QColor(7, 8, 9));
    m->polyWindow->setBackgroundColor2(QColor(70, 80, 90));
    w->writeSettings();
    QSettings s;
    EXPECT_EQ(QColor(7, 8, 9), s.value("Sagittal/BackgroundColor").value<QColor>());
    EXPECT_EQ(QColor(70, 80, 90), s.value("Surface/BackgroundColor2").value<QColor>());
    // These two keys were not stored at the top, so their presence shows that writeSettings() also
    // covers views whose colours nobody changed.
    EXPECT_TRUE(s.contains("Coronal/BackgroundColor2"));
    EXPECT_TRUE(s.contains("Volume/BackgroundColor"));
}

TEST(MainWindowSlices, SlotsFollowTheSliceViewsManager)
{
    auto w = shownWindow();
    zelQLayoutManager *m = w->layoutManager;
    zelSliceViewsManager *views = m->sliceViewsManager;

    // Without a current volume only the oblique position update could happen.
    emit views->incrementSliceDepthChanged(2, 1);
    emit views->resliceAxesChanged(1);
    // This is the start text. An update would write three decimals and a trailing space, so even a
    // report of position zero would be noticed.
    EXPECT_EQ("Pos: 0, 0, 0", w->positionLabel()->text());

    zelVolume *v = slicetest::addVolume(m->volumeWindow, 1);
    views->setVolume(v); // currentSliceDepthChanged brings the controls to the volume
    // Slices count from zero, so the last one is DimZ - 1. The coronal slider starts in the middle
    // of the volume.
    EXPECT_EQ(slicetest::DimZ - 1, slider(w.get(), 2)->maximum());
    EXPECT_EQ(slicetest::DimY / 2, slider(w.get(), 1)->value());

    // Window and level mirrored into the boxes, their span into the range control,
    // nothing coming back.
    views->setWindowLevel(10000, 30000);
    EXPECT_EQ("WL: 10000, 30000 ", w->windowLevelLabel()->text());
    zelQRangeWidget *range = w->slicePanel->rangeWidget;
    EXPECT_DOUBLE_EQ(10000, w->slicePanel->windowSpinBox->value());
    EXPECT_DOUBLE_EQ(30000, w->slicePanel->levelSpinBox->value());
    // The range is level minus and plus half the window: 30000 - 5000 = 25000 and 30000 + 5000 =
    // 35000.
    EXPECT_DOUBLE_EQ(25000, range->minimumValue());
    EXPECT_DOUBLE_EQ(35000, range->maximumValue());
    // A range control left blocked would silently ignore the user's next drag.
    EXPECT_FALSE(range->signalsBlocked());
    for (const auto &view : views->sliceWindows) {
        EXPECT_DOUBLE_EQ(10000, view->viewer->GetColorWindow());
        EXPECT_DOUBLE_EQ(30000, view->viewer->GetColorLevel());
    }
    // The volume keeps its own copy, which is what the views show again after switching volumes.
    EXPECT_EQ(10000, v->window);
    EXPECT_EQ(30000, v->level);

    // The echo moves the dock's control and markers, and under sync the opacity,
    // but never writes back: window 2000 below level 30000 stays as set.
    vtkImagePlaneWidget *plane = v->planeWidgets.widgets[0];
    plane->SetEnabled(1);
    auto *sync = w->slicePanel->findChild<QCheckBox *>("syncVolumeOpacityCB");
    ASSERT_NE(nullptr, sync);
    sync->setChecked(true);
    // Stays at zero through both following calls: neither setWindowLevel() nor the controls it
    // updates may raise this signal, or the values would be set a second time.
    QSignalSpy ownChange(views, &zelSliceViewsManager::windowLevelChanged);
    views->setWindowLevel(2000, 30000);
    for (const auto &view : views->sliceWindows) {
        EXPECT_DOUBLE_EQ(2000, view->viewer->GetColorWindow());
        EXPECT_DOUBLE_EQ(30000, view->viewer->GetColorLevel());
    }
    EXPECT_EQ(2000, v->window);
    EXPECT_EQ(30000, v->level);
    EXPECT_DOUBLE_EQ(2000, plane->GetWindow());
    EXPECT_DOUBLE_EQ(30000, plane->GetLevel());
    EXPECT_DOUBLE_EQ(2000, w->slicePanel->windowSpinBox->value());
    EXPECT_DOUBLE_EQ(30000, w->slicePanel->levelSpinBox->value());
    EXPECT_DOUBLE_EQ(29000, range->minimumValue());
    EXPECT_DOUBLE_EQ(31000, range->maximumValue());
    EXPECT_EQ(0, ownChange.count());
    zelTransferFunctionHoverPoints *markers = w->slicePanel->histogramCanvas()->isoPoints();
    const int width = w->slicePanel->histogramCanvas()->width();
    // Marker 0 stands for the level and marker 1 for the window, both placed on the canvas by the
    // same scale from zero to the scalar maximum.
    EXPECT_DOUBLE_EQ(windowLevelMarkerX(30000, v->scalarMaximum, width), markers->pointList()[0].x());
    EXPECT_DOUBLE_EQ(windowLevelMarkerX(2000, v->scalarMaximum, width), markers->pointList()[1].x());
    vtkPiecewiseFunction *opacity = v->transferFunction->GetScalarOpacity();
    // With sync on, opacity is 0 up to 29000, rises to 1 at 31000 and stays there, the edges being
    // 30000 minus and plus 2000 / 2.
    const double ramp[4][2] = {{0, 0}, {29000, 0}, {31000, 1}, {65535, 1}};
    ASSERT_EQ(4, opacity->GetSize());
    for (int i = 0; i < 4; ++i) {
        // GetNodeValue() fills four numbers, position, value, midpoint and sharpness, so the
        // buffer needs room for four although two are compared.
        double node[4];
        opacity->GetNodeValue(i, node);
        EXPECT_DOUBLE_EQ(ramp[i][0], node[0]);
        EXPECT_DOUBLE_EQ(ramp[i][1], node[1]);
    }
    {
        // Unchecking with signals blocked ends the sync for the steps below without running its
        // slot.
        const QSignalBlocker blocker(sync);
        sync->setChecked(false);
    }

    // A half level: the box shows the whole number toward zero, as the status bar's
    // field does; the viewers keep the exact value.
    views->setWindowLevel(65535, 32767.5);
    EXPECT_EQ(32767, w->slicePanel->levelSpinBox->value());
    EXPECT_EQ("WL: 65535, 32767 ", w->windowLevelLabel()->text());
    for (const auto &view : views->sliceWindows)
        EXPECT_DOUBLE_EQ(32767.5, view->viewer->GetColorLevel());
    EXPECT_EQ(0, ownChange.count());
    plane->SetEnabled(0);

    // Wheel steps clamp at both ends; the controls follow silently.
    QSignalSpy sliderMoved(slider(w.get(), 2), &QSlider::valueChanged);
    QSignalSpy layoutMoved(m, &zelQLayoutManager::sliceSliderPositionChanged);
    // Placed on the last slice, so one step forward has nowhere to go and must leave it there.
    v->currentSlice[2] = slicetest::DimZ - 1;
    emit views->incrementSliceDepthChanged(2, 1);
    EXPECT_EQ(slicetest::DimZ - 1, v->currentSlice[2]);
    EXPECT_EQ(slicetest::DimZ - 1, slider(w.get(), 2)->value());
    EXPECT_EQ(slicetest::DimZ - 1, m->sliceContainer(2)->sliceSpinBox->value());
    v->currentSlice[2] = 0;
    emit views->incrementSliceDepthChanged(2, -1);
    EXPECT_EQ(0, v->currentSlice[2]);
    EXPECT_EQ(0, slider(w.get(), 2)->value());
    // A step away from the end must still work: 0 becomes 1, and slider and spin box show it.
    emit views->incrementSliceDepthChanged(2, 1);
    EXPECT_EQ(1, v->currentSlice[2]);
    EXPECT_EQ(1, m->sliceContainer(2)->sliceSpinBox->value());
    // The slider did move, from the last slice to 0 and then to 1, so a count of zero means its
    // signals were held back. Otherwise the wheel step would come back as a slider drag.
    EXPECT_EQ(0, sliderMoved.count());
    EXPECT_EQ(0, layoutMoved.count());

    // A real wheel step in the axial view ends with the controls on the viewer's slice.
    zelSliceWindow *axial = views->sliceWindows[2];
    axial->viewer->SetSlice(1);
    // Sent through the interactor, so the whole path from wheel event to controls is exercised and
    // not just the last signal. From slice 1 one notch leads to 2.
    axial->interactor()->InvokeEvent(vtkCommand::MouseWheelForwardEvent);
    EXPECT_EQ(2, axial->viewer->GetSlice());
    EXPECT_EQ(2, v->currentSlice[2]);
    EXPECT_EQ(2, slider(w.get(), 2)->value());

    // Axis-aligned slice change: the maximum corner of the slice actor's bounds.
    emit views->slicePositionChanged(2);
    // Bounds come as minimum and maximum for x, y and z in turn, so indices 1, 3 and 5 are the
    // maximum corner.
    const double *b = axial->viewer->GetImageActor()->GetBounds();
    EXPECT_EQ("Pos: " + QString::number(b[1], 'f', 3) + ", " + QString::number(b[3], 'f', 3) + ", "
                  + QString::number(b[5], 'f', 3) + " ",
              w->positionLabel()->text());

    // Axes moved: the slice comes from the plane widget, clamped.
    v->planeWidgets.widgets[0]->SetSliceIndex(5);
    emit views->resliceAxesChanged(0);
    EXPECT_EQ(5, v->currentSlice[0]);
    EXPECT_EQ(5, slider(w.get(), 0)->value());

    // Oblique: the slider slot reports the cursor centre; slice changes report nothing.
    views->setResliceMode(true);
    // Kept for comparison, since switching the mode may itself have changed the text.
    const QString before = w->positionLabel()->text();
    emit views->slicePositionChanged(1);
    EXPECT_EQ(before, w->positionLabel()->text());
    const double *c = views->resliceCursorCenter(1);
    ASSERT_NE(nullptr, c);
    // Raised directly in place of a slider drag on the coronal plane, whose cursor centre was read
    // above.
    emit m->sliceSliderPositionChanged(1);
    EXPECT_EQ("Pos: " + QString::number(c[0], 'f', 3) + ", " + QString::number(c[1], 'f', 3) + ", "
                  + QString::number(c[2], 'f', 3) + " ",
              w->positionLabel()->text());

    // The volume is forgotten before the volume view frees it.
    views->clearVolume();
}

TEST(MainWindowSlices, TheStatusFieldsForgetTheLastVolume)
{
    // The start texts have no trailing space while updated ones do, so the comparison tells a real
    // reset from an update with zeros.
    const std::string noWindowLevel = "WL: 0, 0", noPosition = "Pos: 0, 0, 0";
    struct Case
    {
        const char *name;
        std::function<void(zelMainWindow *)> removeAll;
    };
    // Three ways to empty the volume list, run one after the other in a new window each, must lead
    // to the same labels.
    const Case cases[] = {
        {"New", [](zelMainWindow *w) { w->clearAll(); }},
        {"delete all", [](zelMainWindow *w) { w->volumePanel->delete_all_cb(); }},
        // Two selected of two: the project tree's delete, one row after the other.
        {"delete selected", [](zelMainWindow *w) { w->volumePanel->delete_selected_cb(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = shownWindow();
        EXPECT_EQ(noWindowLevel, w->windowLevelLabel()->text().toStdString());
        EXPECT_EQ(noPosition, w->positionLabel()->text().toStdString());
        // Answers confirmation boxes with Yes at once; a real box would wait for a click and block
        // the test.
        w->execQuestionBox = [](QMessageBox &) { return int(QMessageBox::Yes); };
        zelQLayoutManager *m = w->layoutManager;
        zelVolume *v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = slicetest::addVolume(m->volumeWindow, i + 1);
        w->activateVolume(v[0]);
        m->sliceViewsManager->setWindowLevel(1200, 3400);
        // Gives the position field a text that is not the start text, so that a later reset can be
        // seen.
        w->updatePositionLabel(1, 2, 3);
        ASSERT_EQ("WL: 1200, 3400 ", w->windowLevelLabel()->text().toStdString());

        // One volume of three gone, the shown one: the next one's values are shown.
        for (zelVolume *volume : v)
            volume->selected = volume == v[0];
        w->updateProjectTree(2);
        w->volumePanel->delete_selected_cb();
        ASSERT_EQ(2u, m->volumeWindow->volumeList.size());
        // The program chooses the successor, so the expected numbers are read from that volume.
        // The array still holds the pointer to the deleted one and is not used from here on.
        const zelVolume *next = m->sliceViewsManager->currentVolume;
        ASSERT_NE(nullptr, next);
        // The label shows whole numbers, hence the casts that cut off fractions.
        EXPECT_EQ("WL: " + std::to_string(int(next->window)) + ", " + std::to_string(int(next->level)) + " ",
                  w->windowLevelLabel()->text().toStdString());
        // Set again after the first deletion, so that the final check cannot pass on a field that
        // was already reset.
        w->updatePositionLabel(1, 2, 3);

        // The selection matters to the delete-selected case; the other two empty the list
        // regardless of it.
        setAllVolumesSelected(m->volumeWindow->volumeList, true);
        w->updateProjectTree(2);
        c.removeAll(w.get());
        // The labels are judged once the list is really empty, as a remaining volume would rightly
        // keep its values on display.
        ASSERT_TRUE(m->volumeWindow->volumeList.empty());
        EXPECT_EQ(noWindowLevel, w->windowLevelLabel()->text().toStdString());
        EXPECT_EQ(noPosition, w->positionLabel()->text().toStdString());
    }
}
