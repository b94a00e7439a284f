// The "Slice" dock in the real main window: its form, the range control over the
// histogram with its two markers, the opacity sync, the guards, the resets, the
// crosshair and the reorientor with its rotation callbacks on the real widgets.
#include "infolog.h"
#include "testsupport.h"

#include "data/zeltransferfunction.h"
#include "data/zelvolume.h"
#include "gui/slice/zelqslicepropertiesdialog.h"
#include "gui/volume/zeltransferfunctioneditorwidget.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqresamplevolumedialog.h"
#include "gui/zelqdockwidgetmanager.h"
#include "gui/zelqlayoutmanager.h"
#include "platform/zelqrangewidget.h"
#include "tests/views/slicescene.h"
#include "volumedialogtestutil.h"
#include "views/zelresliceimageviewer.h"

#include "ui_zelqslicepropertiesdialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include <vtkAffineWidget.h>
#include <vtkCallbackCommand.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkImageAccumulate.h>
#include <vtkImagePlaneWidget.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPointData.h>
#include <vtkResliceCursor.h>
#include <vtkVolumeMapper.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

using namespace TVX;

namespace {

// Returns a copy of the opacity curve as (value, opacity) pairs, so a result taken before an edit
// can be compared with one taken after it. GetNodeValue() fills four numbers; the last two,
// midpoint and sharpness, are dropped.
std::vector<std::array<double, 2>> opacityNodes(zelVolume *v)
{
    vtkPiecewiseFunction *f = v->transferFunction->GetScalarOpacity();
    std::vector<std::array<double, 2>> out;
    for (int i = 0; i < f->GetSize(); ++i) {
        double node[4];
        f->GetNodeValue(i, node);
        out.push_back({node[0], node[1]});
    }
    return out;
}

// The rotation callbacks attached to an affine widget, once each (each listens to
// two events). Observer tags count up from 1 per object.
std::vector<zelAffineSliceRotationCallback *> rotationCallbacks(vtkAffineWidget *widget, int *registrations = nullptr)
{
    std::vector<zelAffineSliceRotationCallback *> out;
    int count = 0;
    // VTK offers no list of observers, so the tags are probed one by one. An unused tag gives a
    // null command, which SafeDownCast() passes on as null; an observer with a tag of 200 or more
    // would not be found.
    for (unsigned long tag = 0; tag < 200; ++tag) {
        auto *cb = zelAffineSliceRotationCallback::SafeDownCast(widget->GetCommand(tag));
        if (!cb)
            continue;
        ++count;
        // A command registered for two events has two tags, so it is counted twice but listed
        // once. A widget with one callback on both events therefore gives a list of one and a
        // count of 2.
        if (std::find(out.begin(), out.end(), cb) == out.end())
            out.push_back(cb);
    }
    if (registrations)
        *registrations = count;
    return out;
}

// Builds a complete main window per test and reaches the dock, the slice views and the volume view
// through it. Tests change the real widgets and then compare four holders of the same state: the
// viewers, the volume, the boxes and the markers on the canvas.
class SliceDock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = std::make_unique<zelMainWindow>();
        w->resize(1400, 1000);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        qvtest::keepGlDriverLoaded();
        // The dock on top, so its canvas has a real width.
        if (QDockWidget *dock = zelQDockWidgetManager::instance()->dockWidget("Slice"))
            dock->raise();
        // Lets pending resize and layout events run, since marker positions are computed from the
        // canvas width.
        QTest::qWait(50);
        // Several tests compare the message with an exact text or with an empty one, so whatever
        // startup left there has to go.
        w->statusBar()->clearMessage();
    }
    void TearDown() override
    {
        if (!w)
            return;
        // The views let go of their volume while the window and its widgets still exist;
        // destroying the window comes after.
        views()->clearVolume();
        w.reset();
    }

    // These accessors return plain pointers reached through w, so none of them may be used after
    // TearDown() has reset it.
    zelQSlicePropertiesDialog *dock() const { return w->slicePanel; }
    zelSliceViewsManager *views() const { return w->layoutManager->sliceViewsManager; }
    zelVolumeWindow *volumeView() const { return w->layoutManager->volumeWindow; }
    zelQRangeWidget *range() const { return dock()->rangeWidget; }
    zelTransferFunctionWidget *canvas() const { return dock()->histogramCanvas(); }
    // Finds a child of the dock by object name. A miss is reported with the name but still returns
    // null, so callers that need to stop check the pointer with an ASSERT.
    template <class T> T *control(const char *name) const
    {
        T *found = dock()->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString message() const { return w->statusBar()->currentMessage(); }

    // A 24 x 20 x 16 volume, current as after an import.
    zelVolume *addCurrentVolume()
    {
        zelVolume *v = addVolume();
        // Loading and activating are separate steps: addVolume() alone leaves the views without a
        // current volume, which the guard test relies on.
        w->activateVolume(v);
        return v;
    }
    // The id comes from the window's own counter, so test volumes and volumes the window numbers
    // itself do not clash.
    zelVolume *addVolume() { return slicetest::addVolume(volumeView(), w->nextVolumeId++); }
    // The order matters: the window forgets the volume first, then its props leave the renderer,
    // then the list entry goes, and only then is the object destroyed. Deleting earlier would
    // leave pointers to freed memory. The volume must be in the list, since the result of the
    // search is erased unchecked.
    void deleteVolume(zelVolume *v)
    {
        w->forgetVolume(v);
        removeVolumeFromRenderer(volumeView()->renderer(), v);
        auto &list = volumeView()->volumeList;
        list.erase(std::find(list.begin(), list.end(), v));
        delete v;
    }

    // Index 0 is the level marker and index 1 the window marker; the result is a horizontal
    // position on the canvas, not a scalar value.
    double markerX(int index) const { return canvas()->isoPoints()->pointList()[index].x(); }
    // Converts a value to the position its marker should have, using the program's own mapping.
    // The tests thus check which value reached which marker, not the formula itself.
    int expectedX(double value, zelVolume *v) const
    {
        return windowLevelMarkerX(value, v->scalarMaximum, canvas()->width());
    }
    // Window and level are shared by the slice views, so a change made anywhere has to be found in
    // each viewer.
    void expectViewers(double window, double level) const
    {
        for (const auto &view : views()->sliceWindows) {
            EXPECT_DOUBLE_EQ(window, view->viewer->GetColorWindow());
            EXPECT_DOUBLE_EQ(level, view->viewer->GetColorLevel());
        }
    }

    std::unique_ptr<zelMainWindow> w;
};

} // namespace

TEST_F(SliceDock, FormCanvasAndControlAsBuilt)
{
    zelQSlicePropertiesDialog *d = dock();
    // The panel is not a direct child of a main window, so code that looks for the main window
    // through parentWidget() would not find it there.
    EXPECT_EQ(nullptr, dynamic_cast<QMainWindow *>(d->parentWidget()));

    struct Text
    {
        const char *name, *text, *toolTip;
    } texts[] = {
        {"syncVolumeOpacityCB", "Sync Volume Opacity",
         "If it is checked, volume opacity transfer\nfunction will be updated in 3D view."},
        {"resetWinLevelBtn", "Reset", "Reset window and level to auto adjustment."},
        {"p_crosshair_checkbox", "", "Show crosshair cursor in all slice views."},
        {"p_widget_visibility_checkbox", "",
         "Show volume reorientor in slice views.\nVolume data can be reoriented using mouse interaction."},
        {"resetDefaultBtn", "Reset All Views", "Reset camera and contrast of the views."},
    };
    for (const Text &t : texts) {
        // Looking the controls up as QAbstractButton lets one loop cover push buttons and check
        // boxes. Two check boxes have an empty text because separate labels, checked below, carry
        // their captions.
        auto *button = control<QAbstractButton>(t.name);
        ASSERT_NE(nullptr, button);
        EXPECT_EQ(t.text, button->text()) << t.name;
        EXPECT_EQ(t.toolTip, button->toolTip()) << t.name;
        if (button->isCheckable()) {
            EXPECT_FALSE(button->isChecked()) << t.name;
        }
    }
    EXPECT_EQ("Show Crosshair", control<QLabel>("label_8")->text());
    EXPECT_EQ("Show Reorientor", control<QLabel>("label_6")->text());
    EXPECT_EQ("Linear Contrast Adjustment (Level, Window)", control<QGroupBox>("groupBox")->title());
    EXPECT_EQ("User Interaction", control<QGroupBox>("groupBox_3")->title());
    auto *tabs = control<QTabWidget>("tabWidget");
    ASSERT_EQ(1, tabs->count());
    EXPECT_EQ("Slice Views", tabs->tabText(0));
    EXPECT_EQ("sliceTab", tabs->widget(0)->objectName());
    EXPECT_EQ(0, tabs->currentIndex());
    EXPECT_TRUE(control<QScrollArea>("scrollArea")->widgetResizable());
    EXPECT_FALSE(control<QScrollArea>("scrollArea")->autoFillBackground());

    // The form as designed: its name the translation context, its size and policy.
    QWidget bare;
    // The bare form is set up without the dialog's own code. That separates what the design holds
    // from what is added at run time: gridLayout is empty here, while in the live dock it contains
    // the canvas and the range control.
    Ui::QSlicePropertiesDialog form;
    form.setupUi(&bare);
    EXPECT_EQ("QSlicePropertiesDialog", bare.objectName());
    EXPECT_EQ("Form", bare.windowTitle());
    EXPECT_EQ(QSize(613, 649), bare.size());
    EXPECT_EQ(QSizePolicy::Ignored, bare.sizePolicy().horizontalPolicy());
    EXPECT_EQ(QSizePolicy::Preferred, bare.sizePolicy().verticalPolicy());
    for (QLayout *l : {static_cast<QLayout *>(form.gridLayout_7), static_cast<QLayout *>(form.gridLayout_10)})
        EXPECT_EQ(QMargins(0, 0, 0, 0), l->contentsMargins());
    EXPECT_EQ(0, form.gridLayout->count());
    int row, column, rowSpan, columnSpan;
    form.gridLayout_4->getItemPosition(form.gridLayout_4->indexOf(form.resetDefaultBtn), &row, &column, &rowSpan,
                                       &columnSpan);
    EXPECT_EQ(4, row);
    EXPECT_EQ(1, column);
    form.gridLayout_4->getItemPosition(form.gridLayout_4->indexOf(form.groupBox), &row, &column, &rowSpan,
                                       &columnSpan);
    EXPECT_EQ(0, row);
    EXPECT_EQ(2, columnSpan);
    // The spacer at index 1 sits before the Reset button at index 2 in the same row, which pushes
    // the button to the right.
    QSpacerItem *spacer = form.horizontalLayout->itemAt(1)->spacerItem();
    ASSERT_NE(nullptr, spacer);
    EXPECT_EQ(QSize(288, 17), spacer->sizeHint());
    EXPECT_EQ(form.resetWinLevelBtn, form.horizontalLayout->itemAt(2)->widget());

    // Canvas above the control in the group box's grid.
    auto *grid = qobject_cast<QGridLayout *>(control<QGroupBox>("groupBox")->layout());
    ASSERT_NE(nullptr, grid);
    EXPECT_EQ("gridLayout", grid->objectName());
    EXPECT_EQ(canvas(), grid->itemAtPosition(0, 0)->widget());
    EXPECT_EQ(range(), grid->itemAtPosition(1, 0)->widget());
    EXPECT_EQ(125, canvas()->minimumHeight());
    EXPECT_EQ(QColor(255, 255, 255), canvas()->gradientColor);
    EXPECT_DOUBLE_EQ(65535, canvas()->scalarMaximum);
    zelTransferFunctionHoverPoints *opacity = canvas()->opacityPoints();
    // The opacity curve is switched off on this canvas, so just the two markers are shown on the
    // histogram, and they cannot be edited by hand either.
    EXPECT_FALSE(opacity->enabled);
    EXPECT_FALSE(opacity->editable);
    zelTransferFunctionHoverPoints *markers = canvas()->isoPoints();
    EXPECT_TRUE(markers->enabled);
    EXPECT_FALSE(markers->editable);
    EXPECT_EQ(1, markers->handlesHidden);
    EXPECT_EQ(0, markers->linkMode);
    EXPECT_TRUE(markers->pointLinesVisible);
    ASSERT_EQ(2, markers->pointList().size());
    EXPECT_EQ((QVector<unsigned>{8, 4}), markers->pins);
    // Without a volume the markers rest on the two edges: level at 0 and window at the full canvas
    // width.
    EXPECT_DOUBLE_EQ(0, markerX(0));
    EXPECT_DOUBLE_EQ(canvas()->width(), markerX(1));

    // Slots 0-9 in order, no signals.
    const QMetaObject *meta = d->metaObject();
    // Callers may address slots by index, so the order is compared along with the signatures. moc
    // lists signals before slots, so a new signal would shift the whole list.
    const QStringList expectedSlots = {"render()",
                               "updateHistogram()",
                               "syncVolumeOpacity(bool)",
                               "updatWindowLevelSpiners(double,double)",
                               "window_cb(double)",
                               "level_cb(double)",
                               "reset_to_default_cb()",
                               "reset_window_level_cb()",
                               "crosshair_visibility_cb(bool)",
                               "reorientation_widget_visibility_cb(bool)"};
    // methodOffset() skips the inherited methods. Equal counts mean the class declares no signal
    // or invokable beyond the ten slots.
    ASSERT_EQ(expectedSlots.size(), meta->methodCount() - meta->methodOffset());
    for (int i = 0; i < expectedSlots.size(); ++i) {
        const QMetaMethod m = meta->method(meta->methodOffset() + i);
        EXPECT_EQ(expectedSlots[i], QString::fromLatin1(m.methodSignature()));
        EXPECT_EQ(QMetaMethod::Slot, m.methodType());
    }

    QCloseEvent close;
    // A new close event starts out accepted. Ignoring it first makes the final check depend on the
    // dialog's handling.
    close.ignore();
    QCoreApplication::sendEvent(d, &close);
    EXPECT_TRUE(close.isAccepted());
}

// Runs the eight combinations of edited box, sync switch and blend mode, each with a volume of its
// own, and checks that one edit reaches the viewers, the volume, both boxes, the markers and the
// span control.
TEST_F(SliceDock, BoxEditsReachViewsVolumeMarkerAndUnderSyncTheOpacity)
{
    struct Case
    {
        bool windowBox, sync, average;
    };
    std::vector<Case> cases;
    for (bool box : {true, false})
        for (bool sync : {false, true})
            for (bool average : {false, true})
                cases.push_back({box, sync, average});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.windowBox ? "window" : "level") + (c.sync ? " sync" : "")
                     + (c.average ? " average" : " composite"));
        zelVolume *v = addCurrentVolume();
        vtkVolumeMapper *mapper = v->activeMapper();
        ASSERT_NE(nullptr, mapper);
        // The blend mode decides where a synced pair goes: into the mapper's average intensity
        // range or into the opacity curve.
        mapper->SetBlendMode(c.average ? vtkVolumeMapper::AVERAGE_INTENSITY_BLEND
                                       : vtkVolumeMapper::COMPOSITE_BLEND);
        // Sets the starting pair, a span of 20000 to 40000, before sync is switched on and before
        // the state is recorded, so that the edit below is the sole change measured.
        views()->setWindowLevel(20000, 30000);
        control<QCheckBox>("syncVolumeOpacityCB")->setChecked(c.sync);
        const auto nodesBefore = opacityNodes(v);
        double averageBefore[2];
        mapper->GetAverageIPScalarRange(averageBefore);

        // The spies are created after the preparation, so the signals of setWindowLevel() above
        // are not counted.
        QSignalSpy spy(views(), &zelSliceViewsManager::windowLevelChanged);
        QSignalSpy interaction(views(), &zelSliceViewsManager::windowLevelChangedOnInteraction);
        // The window case ends at 30000 around 30000, a span of 15000 to 45000; the level case at
        // 20000 around 25000, a span of 15000 to 35000. The value not edited keeps its starting
        // number.
        const double window = c.windowBox ? 30000 : 20000;
        const double level = c.windowBox ? 30000 : 25000;
        if (c.windowBox)
            dock()->windowSpinBox->setValue(window);
        else
            dock()->levelSpinBox->setValue(level);

        expectViewers(window, level);
        EXPECT_EQ(window, v->window);
        EXPECT_EQ(level, v->level);
        EXPECT_EQ(window, dock()->windowSpinBox->value());
        EXPECT_EQ(level, dock()->levelSpinBox->value());
        // One edit gives one signal. Boxes, markers and span are updated from it, and a second
        // signal would mean that one of those updates was taken for a new edit.
        ASSERT_EQ(1, spy.count());
        EXPECT_EQ(window, spy[0][0].toDouble());
        EXPECT_EQ(level, spy[0][1].toDouble());
        // The interaction signal belongs to drags in a view, so typing in a box must not raise it.
        EXPECT_EQ(0, interaction.count());
        EXPECT_DOUBLE_EQ(expectedX(window, v), markerX(1));
        EXPECT_DOUBLE_EQ(expectedX(level, v), markerX(0));
        // The control shows the span of the pair.
        const double lower = level - window / 2, upper = level + window / 2;
        EXPECT_DOUBLE_EQ(lower, range()->minimumValue());
        EXPECT_DOUBLE_EQ(upper, range()->maximumValue());

        double averageAfter[2];
        mapper->GetAverageIPScalarRange(averageAfter);
        // In average mode the span becomes the mapper's range and the opacity nodes stay as they
        // were.
        if (c.sync && c.average) {
            EXPECT_EQ(lower, averageAfter[0]);
            EXPECT_EQ(upper, averageAfter[1]);
            EXPECT_EQ(nodesBefore, opacityNodes(v));
        } else if (c.sync) {
            // The composite ramp is 0 up to the lower end and 1 from the upper end on, with outer
            // nodes at 0 and 65535. For the window case that is {0,0}, {15000,0}, {45000,1},
            // {65535,1}.
            const std::vector<std::array<double, 2>> ramp = {{0, 0}, {lower, 0}, {upper, 1}, {65535, 1}};
            EXPECT_EQ(ramp, opacityNodes(v));
        } else {
            EXPECT_EQ(nodesBefore, opacityNodes(v));
            EXPECT_EQ(averageBefore[0], averageAfter[0]);
            EXPECT_EQ(averageBefore[1], averageAfter[1]);
        }
        {
            // Clears the switch with its signals blocked, so the next case starts unlinked without
            // the slot running on this volume.
            const QSignalBlocker blocker(control<QCheckBox>("syncVolumeOpacityCB"));
            control<QCheckBox>("syncVolumeOpacityCB")->setChecked(false);
        }
        deleteVolume(v);
    }
}

// Moving a handle of the span moves that end and keeps the other, also where the
// control shows it clamped.
TEST_F(SliceDock, SpanHandlesMoveOneEndOfTheWindow)
{
    zelVolume *v = addCurrentVolume();
    // 10000 - 20000 = -10000 and 10000 + 20000 = 30000; the control cannot show the negative end
    // and displays 0.
    views()->setWindowLevel(40000, 10000); // the span -10000 .. 30000, shown from 0
    EXPECT_DOUBLE_EQ(0, range()->minimumValue());
    // The hidden end of -10000 is what stays, not the displayed 0: 50000 + 10000 = 60000 wide,
    // centred at 20000. Working from the displayed 0 would give 50000 and 25000.
    range()->setMaximumValue(50000);
    expectViewers(60000, 20000);
    EXPECT_EQ(60000, dock()->windowSpinBox->value());
    EXPECT_EQ(20000, dock()->levelSpinBox->value());
    EXPECT_EQ(60000, v->window);
    // Now both ends lie within the range: 50000 - 49000 = 1000 wide, centred at 49500.
    range()->setMinimumValue(49000);
    expectViewers(1000, 49500);
    EXPECT_DOUBLE_EQ(49000, range()->minimumValue());
    EXPECT_DOUBLE_EQ(50000, range()->maximumValue());
}

TEST_F(SliceDock, SyncSwitchAppliesThePairOnceAndUnlinksWithoutChange)
{
    zelVolume *v = addCurrentVolume();
    views()->setWindowLevel(30000, 25000);
    auto *sync = control<QCheckBox>("syncVolumeOpacityCB");
    // Switching on applies the present pair at once, without waiting for an edit: 25000 - 15000 =
    // 10000 and 25000 + 15000 = 40000.
    sync->setChecked(true);
    EXPECT_EQ("Volume opacity has been synced with Window and Level!", message());
    const std::vector<std::array<double, 2>> ramp = {{0, 0}, {10000, 0}, {40000, 1}, {65535, 1}};
    EXPECT_EQ(ramp, opacityNodes(v));
    // Unlinking does not restore the curve from before the sync; the ramp stays as the volume's
    // opacity.
    sync->setChecked(false);
    EXPECT_EQ("Volume opacity has been unlinked from Window and Level!", message());
    EXPECT_EQ(ramp, opacityNodes(v));
    // A synced edit would move the ramp to 5000 and 45000, so an unchanged curve shows that the
    // link is gone.
    dock()->windowSpinBox->setValue(40000);
    EXPECT_EQ(ramp, opacityNodes(v));
}

// Tries the dock's controls first with nothing loaded and then with a volume that is loaded but
// not current. The two situations have different messages, and neither may change a viewer or a
// marker.
TEST_F(SliceDock, GuardsWithoutVolumeOrCurrentVolume)
{
    enum Action { Reset, ResetAll, Crosshair, Reorientor, Sync, Control };
    for (bool loaded : {false, true}) {
        zelVolume *v = loaded ? addVolume() : nullptr; // loaded, never made current
        const QString expected = loaded ? "No volume is selected!" : "Couldn't find dicom or volume data!";
        // Sync and Control come last because they leave something behind, a ticked box and a
        // changed pair, which is put back after the loop.
        for (Action a : {Reset, ResetAll, Crosshair, Reorientor, Sync, Control}) {
            SCOPED_TRACE(std::to_string(int(a)) + (loaded ? " loaded" : " empty"));
            w->statusBar()->clearMessage();
            // Counting the log lines before and after shows that a refused action reported itself
            // exactly once, which a look at the status bar alone could not.
            const int linesBefore = dialogtest::infoLines().size();
            const double windowBefore = views()->sliceWindows[0]->viewer->GetColorWindow();
            const double markerBefore = markerX(1);
            switch (a) {
            case Reset:
                control<QPushButton>("resetWinLevelBtn")->click();
                break;
            case ResetAll:
                control<QPushButton>("resetDefaultBtn")->click();
                break;
            case Crosshair:
                control<QCheckBox>("p_crosshair_checkbox")->click();
                // The click ticks the box before its slot runs, so the refusal has to clear it
                // again; otherwise the box would show a mode that is not on.
                EXPECT_FALSE(control<QCheckBox>("p_crosshair_checkbox")->isChecked());
                EXPECT_FALSE(views()->resliceMode);
                break;
            case Reorientor:
                control<QCheckBox>("p_widget_visibility_checkbox")->click();
                EXPECT_FALSE(control<QCheckBox>("p_widget_visibility_checkbox")->isChecked());
                EXPECT_EQ(nullptr, views()->rotationSourceImage);
                for (const auto &view : views()->sliceWindows)
                    EXPECT_FALSE(view->affineWidget->GetEnabled());
                break;
            case Sync:
                control<QCheckBox>("syncVolumeOpacityCB")->click();
                // Unlike the two mode boxes, the sync switch keeps its tick: it is a setting for
                // later edits and needs no volume to be turned on.
                EXPECT_TRUE(control<QCheckBox>("syncVolumeOpacityCB")->isChecked());
                break;
            case Control:
                dock()->windowSpinBox->setValue(12345);
                range()->setMinimumValue(1000);
                break;
            }
            // Sync and the range control are refused silently, with no message and no log line;
            // the other four actions report the reason.
            if (a == Sync || a == Control) {
                EXPECT_EQ("", message());
                EXPECT_EQ(linesBefore, dialogtest::infoLines().size());
            } else {
                EXPECT_EQ(expected, message());
                EXPECT_EQ(linesBefore + 1, dialogtest::infoLines().size()); // ran once
            }
            EXPECT_EQ(windowBefore, views()->sliceWindows[0]->viewer->GetColorWindow());
            EXPECT_EQ(markerBefore, markerX(1));
            if (v) {
                EXPECT_EQ(nullptr, views()->currentVolume);
            }
        }
        {
            // The second round clicks this box again and expects it ticked, so it has to be clear
            // by then. Blocking the signals keeps the slot from running.
            const QSignalBlocker blocker(control<QCheckBox>("syncVolumeOpacityCB"));
            control<QCheckBox>("syncVolumeOpacityCB")->setChecked(false);
        }
        // Returns the window box to full width, so the second round does not begin with the 12345
        // typed in the first.
        dock()->windowSpinBox->setValue(65535);
        if (v)
            deleteVolume(v);
    }
}

TEST_F(SliceDock, ResetsAfterAnInteractiveChange)
{
    zelVolume *v = addCurrentVolume();
    // The default pair covers the volume's own range of values, so the window is maximum minus
    // minimum and the level the midpoint, not the full 16-bit range.
    const double fullWindow = v->scalarMaximum - v->scalarMinimum;
    const double centre = (v->scalarMinimum + v->scalarMaximum) * 0.5;

    views()->setWindowLevel(1000, 5000); // as a drag in a view leaves it
    control<QPushButton>("resetWinLevelBtn")->click();
    EXPECT_EQ("Slice views have been updated with the default Window and Level!", message());
    expectViewers(fullWindow, centre);
    EXPECT_EQ(fullWindow, v->window);
    EXPECT_EQ(centre, v->level);
    EXPECT_NEAR(centre, dock()->levelSpinBox->value(), 0.5); // shown without decimals
    EXPECT_DOUBLE_EQ(fullWindow, dock()->windowSpinBox->value());
    EXPECT_DOUBLE_EQ(expectedX(centre, v), markerX(0));
    EXPECT_DOUBLE_EQ(expectedX(fullWindow, v), markerX(1));

    // Reset All Views under the crosshair: recentred, still oblique.
    control<QCheckBox>("p_crosshair_checkbox")->click();
    EXPECT_EQ("Slice Crosshair is turned on!", message());
    EXPECT_TRUE(views()->resliceMode);
    views()->setWindowLevel(2000, 9000);
    // Moves the cursor centre and the slice index off their defaults; without that, the checks
    // after the reset would hold even if it did nothing.
    double moved[3] = {3, 4, 5};
    views()->sliceWindows[0]->viewer->GetResliceCursor()->SetCenter(moved);
    v->currentSlice[2] = 1;
    control<QPushButton>("resetDefaultBtn")->click();
    EXPECT_EQ("Slice views have been reset to default settings!", message());
    expectViewers(fullWindow, centre);
    EXPECT_EQ(fullWindow, v->window);
    // The reset returns to the middle slice, counted as half the number of slices along z.
    EXPECT_EQ(slicetest::DimZ / 2, v->currentSlice[2]);
    EXPECT_TRUE(views()->resliceMode);
    for (const auto &view : views()->sliceWindows)
        EXPECT_EQ(vtkResliceImageViewer::RESLICE_OBLIQUE, view->viewer->GetResliceMode());
    double b[6], c[3];
    // The centre is compared with the middle of the image bounds, in the image's own coordinates.
    // The bounds are min and max pairs per axis, so b[0], b[1] belong to x and b[4], b[5] to z.
    v->image->GetBounds(b);
    views()->sliceWindows[0]->viewer->GetResliceCursor()->GetCenter(c);
    EXPECT_NEAR((b[0] + b[1]) / 2, c[0], 1e-9);
    EXPECT_NEAR((b[4] + b[5]) / 2, c[2], 1e-9);
    EXPECT_DOUBLE_EQ(expectedX(centre, v), markerX(0));
    EXPECT_DOUBLE_EQ(expectedX(fullWindow, v), markerX(1));

    control<QCheckBox>("p_crosshair_checkbox")->click();
    EXPECT_EQ("Slice Crosshair is turned off!", message());
    EXPECT_FALSE(views()->resliceMode);

    // A direct caller (the "Fiducial" dock): the box shows the mode it left.
    dock()->crosshair_visibility_cb(true);
    EXPECT_TRUE(views()->resliceMode);
    EXPECT_TRUE(control<QCheckBox>("p_crosshair_checkbox")->isChecked());
}

TEST_F(SliceDock, HistogramFromTheCurrentVolumeAndItsRefusals)
{
    zelVolume *v = addCurrentVolume();
    // The output object belongs to the volume's histogram filter, so the changes made to it below
    // act on what updateHistogram() reads and must be undone.
    vtkImageData *out = v->histogram->GetOutput();
    QVector<double> expected;
    ASSERT_TRUE(histogramValues(out, v->scalarMaximum, expected));
    // An empty expectation would also match a canvas that was not filled, so it is ruled out
    // first.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(expected, canvas()->histogram);

    // Output without scalars: the line on stdout, the canvas as it was.
    vtkSmartPointer<vtkDataArray> counts = out->GetPointData()->GetScalars();
    // The smart pointer above holds a reference to the array; without it, taking the scalars out
    // could free them before they are put back.
    out->GetPointData()->SetScalars(nullptr);
    testing::internal::CaptureStdout();
    dock()->updateHistogram();
    EXPECT_EQ("Error: cannot cast point data to integers for histogram computation.\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(expected, canvas()->histogram);
    out->GetPointData()->SetScalars(counts);

    // No current volume: nothing at all.
    views()->clearVolume();
    // Emptied by hand after the volume is gone, so a refresh that still used the old histogram
    // would show up as new entries.
    canvas()->histogram.clear();
    dock()->updateHistogram();
    EXPECT_TRUE(canvas()->histogram.isEmpty());
}

TEST_F(SliceDock, ReorientorSwitchCopiesAttachesAndReleases)
{
    zelVolume *v = addCurrentVolume();
    auto *box = control<QCheckBox>("p_widget_visibility_checkbox");
    box->click();
    EXPECT_EQ("Reorientation has turned on!", message());
    vtkImageData *copy = views()->rotationSourceImage;
    ASSERT_NE(nullptr, copy);
    // The reference image must be a separate object with equal voxels: a drag writes its result
    // into the volume's image while reading from the copy.
    EXPECT_NE(v->image, copy);
    EXPECT_TRUE(slicetest::sameVoxels(v->image, copy));
    // The copy is tagged with the id of its volume, which is how a drag can tell whether it still
    // belongs to the current one.
    EXPECT_EQ(v->id, views()->rotationSourceVolumeId);
    // Held here as well: VTK 9.1 frees a command without clearing weak pointers, so
    // "freed by the widget" shows as our reference being the last one.
    vtkSmartPointer<zelAffineSliceRotationCallback> first[3];
    for (int i = 0; i < 3; ++i) {
        zelSliceWindow *view = views()->sliceWindows[i];
        EXPECT_TRUE(view->affineWidget->GetEnabled());
        int registrations = 0;
        auto callbacks = rotationCallbacks(view->affineWidget, &registrations);
        ASSERT_EQ(1u, callbacks.size());
        // One callback on two events, which the two HasObserver() checks below name: the drag step
        // and the end of the drag.
        EXPECT_EQ(2, registrations);
        EXPECT_EQ(views(), callbacks[0]->sliceViewsManager);
        EXPECT_EQ(volumeView(), callbacks[0]->volumeWindow);
        EXPECT_TRUE(view->affineWidget->HasObserver(vtkCommand::InteractionEvent, callbacks[0]));
        EXPECT_TRUE(view->affineWidget->HasObserver(vtkCommand::EndInteractionEvent, callbacks[0]));
        first[i] = callbacks[0];
    }

    // On twice (a direct call): a fresh copy, the first callbacks freed, one of each.
    dock()->reorientation_widget_visibility_cb(true);
    EXPECT_NE(nullptr, views()->rotationSourceImage);
    for (int i = 0; i < 3; ++i) {
        // A count of 1 means the widget has dropped its references and just the one held here
        // remains. A higher count would mean that the first callback is still attached or kept
        // elsewhere.
        EXPECT_EQ(1, first[i]->GetReferenceCount());
        int registrations = 0;
        EXPECT_EQ(1u, rotationCallbacks(views()->sliceWindows[i]->affineWidget, &registrations).size());
        EXPECT_EQ(2, registrations);
    }

    // Off: disabled, the copy's voxels released, the object and the owner kept; drags inert.
    box->click();
    EXPECT_EQ("Reorientation has turned off!", message());
    ASSERT_NE(nullptr, views()->rotationSourceImage);
    // Only the voxel arrays are released. Code that tests the copy for null alone would take the
    // reorientor to be on, so the scalars have to be checked as well.
    EXPECT_EQ(nullptr, views()->rotationSourceImage->GetPointData()->GetScalars());
    EXPECT_EQ(v->id, views()->rotationSourceVolumeId);
    const dialogtest::Snapshot before(v);
    for (const auto &view : views()->sliceWindows) {
        EXPECT_FALSE(view->affineWidget->GetEnabled());
        // The callback stays attached while the widget is disabled, and an event invoked directly
        // still reaches it. The snapshot taken above shows that it then leaves the volume alone.
        EXPECT_EQ(1u, rotationCallbacks(view->affineWidget).size());
        view->affineWidget->InvokeEvent(vtkCommand::InteractionEvent);
    }
    EXPECT_TRUE(before == dialogtest::Snapshot(v));
}

TEST_F(SliceDock, RotationStartsFromTheCopyAndTurnsOnlyItsOwner)
{
    zelVolume *a = addCurrentVolume();
    // Replaces the widgets' representations with ones whose angle the test sets through degrees,
    // so that invoking an event acts as a drag step of a known size without any mouse input.
    vtkNew<slicetest::FixedTurnRepresentation> reps[3];
    for (int i = 0; i < 3; ++i)
        views()->sliceWindows[i]->affineWidget->SetRepresentation(reps[i]);
    control<QCheckBox>("p_widget_visibility_checkbox")->click();
    // A private copy, so the expected result is computed from the voxels as they were before the
    // first drag.
    vtkNew<vtkImageData> copy;
    copy->DeepCopy(views()->rotationSourceImage);

    reps[0]->degrees = 30;
    views()->sliceWindows[0]->affineWidget->InvokeEvent(vtkCommand::InteractionEvent);
    reps[1]->degrees = 10;
    views()->sliceWindows[1]->affineWidget->InvokeEvent(vtkCommand::InteractionEvent);
    // Only the second turn is expected, 10 degrees about y. The first view's 30 degrees must not
    // be in it, because each drag starts from the reference copy and not from the last result.
    vtkNew<vtkImageData> expected;
    expected->DeepCopy(copy);
    rotateImageData(copy, expected, 10, 0, 1, 0);
    // Makes sure the turn changes voxels at all; if it did not, the comparison below would hold
    // even without a rotation.
    ASSERT_FALSE(slicetest::sameVoxels(expected, copy));
    EXPECT_TRUE(slicetest::sameVoxels(expected, a->image));

    // Another volume set active: a drag turns neither.
    zelVolume *b = addVolume();
    // The reference copy was made from the first volume, so after this call its owner is no longer
    // the current volume.
    w->activateVolume(b);
    const dialogtest::Snapshot aBefore(a), bBefore(b);
    // The events go to the third widget, which has not been used before, and cover both the step
    // and the end of a drag.
    views()->sliceWindows[2]->affineWidget->InvokeEvent(vtkCommand::InteractionEvent);
    views()->sliceWindows[2]->affineWidget->InvokeEvent(vtkCommand::EndInteractionEvent);
    EXPECT_TRUE(aBefore == dialogtest::Snapshot(a));
    EXPECT_TRUE(bBefore == dialogtest::Snapshot(b));

    // Back on A, the reorientor on; A deleted: events change nothing and crash nothing.
    w->activateVolume(a);
    control<QCheckBox>("p_widget_visibility_checkbox")->click(); // off
    control<QCheckBox>("p_widget_visibility_checkbox")->click(); // on, a copy of A
    EXPECT_EQ(a->id, views()->rotationSourceVolumeId);
    deleteVolume(a);
    // Deleting the owner removes the copy altogether and sets the id to -1, unlike switching off,
    // which keeps the object and the id.
    EXPECT_EQ(nullptr, views()->rotationSourceImage);
    EXPECT_EQ(-1, views()->rotationSourceVolumeId);
    EXPECT_FALSE(control<QCheckBox>("p_widget_visibility_checkbox")->isChecked());
    // The widgets live on after the volume, so late events must find neither a copy nor a freed
    // volume to work on.
    for (const auto &view : views()->sliceWindows) {
        view->affineWidget->InvokeEvent(vtkCommand::InteractionEvent);
        view->affineWidget->InvokeEvent(vtkCommand::EndInteractionEvent);
    }
    EXPECT_TRUE(bBefore == dialogtest::Snapshot(b));
}

// Finished renders per render window while it lives.
class RenderCounts
{
public:
    // Registers one command on each window's EndEvent. The command holds the address of m_counts,
    // so an instance must stay where it was built and not be copied or moved.
    explicit RenderCounts(std::vector<vtkRenderWindow *> windows) : m_windows(std::move(windows))
    {
        m_command->SetClientData(&m_counts);
        m_command->SetCallback([](vtkObject *caller, unsigned long, void *counts, void *) {
            // The window that fired the event is the key, so one callback can serve all windows; a
            // missing entry starts at 0.
            ++(*static_cast<std::map<vtkObject *, int> *>(counts))[caller];
        });
        for (vtkRenderWindow *window : m_windows)
            m_tags.push_back(window->AddObserver(vtkCommand::EndEvent, m_command));
    }
    // Detaches before m_counts goes away, since a later render would otherwise write into a
    // destroyed map. The windows must still exist at this point, so the counter has to be
    // destroyed before the main window.
    ~RenderCounts()
    {
        for (size_t i = 0; i < m_windows.size(); ++i)
            m_windows[i]->RemoveObserver(m_tags[i]);
    }
    // A window that has not rendered since construction or the last clear() reads as 0.
    int operator[](vtkRenderWindow *window) { return m_counts[window]; }
    void clear() { m_counts.clear(); }

private:
    std::vector<vtkRenderWindow *> m_windows;
    std::vector<unsigned long> m_tags;
    std::map<vtkObject *, int> m_counts;
    vtkNew<vtkCallbackCommand> m_command;
};

// Each drag step redraws the slice views and the volume view, the volume view's ray
// casts coalesced to one per event-loop turn; each step turns the reference copy,
// which neither the renders nor the end of the drag make look edited.
TEST_F(SliceDock, DragStepsRedrawEveryViewAndTurnTheCopy)
{
    zelVolume *v = addCurrentVolume();
    vtkNew<slicetest::FixedTurnRepresentation> reps[2];
    for (int i = 0; i < 2; ++i)
        views()->sliceWindows[i]->affineWidget->SetRepresentation(reps[i]);
    control<QCheckBox>("p_widget_visibility_checkbox")->click();
    vtkNew<vtkImageData> copy;
    copy->DeepCopy(views()->rotationSourceImage);
    std::vector<vtkRenderWindow *> windows = {volumeView()->renderWindow()};
    for (const auto &view : views()->sliceWindows)
        windows.push_back(view->renderWindow());
    RenderCounts renders(windows);
    // Renders still pending from the switch are allowed to finish and are then discarded, so the
    // counts start with the first drag step.
    QTest::qWait(120);
    renders.clear();

    vtkAffineWidget *sagittal = views()->sliceWindows[0]->affineWidget;
    const int steps = 4;
    for (int step = 1; step <= steps; ++step) {
        // The angle is the total since the start of the drag, here 5, 10, 15 and 20, not the
        // increase over the step before.
        reps[0]->degrees = 5 * step;
        sagittal->InvokeEvent(vtkCommand::InteractionEvent);
        // Returning to the event loop lets the delayed ray cast of the volume view run, so it too
        // has drawn once per step when the counts are compared.
        QTest::qWait(60);
        for (const auto &view : views()->sliceWindows)
            EXPECT_EQ(step, renders[view->renderWindow()]) << step;
        EXPECT_EQ(step, renders[volumeView()->renderWindow()]) << step;
    }
    // Three steps in one turn of the event loop: one ray cast.
    for (int step = 1; step <= 3; ++step) {
        reps[0]->degrees = 20 + 5 * step;
        sagittal->InvokeEvent(vtkCommand::InteractionEvent);
    }
    QTest::qWait(60);
    // The three steps ran without a turn of the event loop between them, so their requests merge
    // into one: 4 + 1 = 5.
    EXPECT_EQ(steps + 1, renders[volumeView()->renderWindow()]);
    vtkNew<vtkImageData> expected;
    expected->DeepCopy(copy);
    // The last angle was 20 + 5 * 3 = 35, and the image equals one turn by that amount from the
    // copy; added steps would give far more. As the expected results show, view 0 turns about x
    // with the sign reversed, view 1 about y with the sign kept.
    rotateImageData(copy, expected, -35, 1, 0, 0);
    EXPECT_TRUE(slicetest::sameVoxels(expected, v->image));

    sagittal->InvokeEvent(vtkCommand::EndInteractionEvent);
    QTest::qWait(120);
    // The end of the drag adds one more ray cast: 4 + 1 + 1 = 6.
    EXPECT_EQ(steps + 2, renders[volumeView()->renderWindow()]);
    // The next drag, in another view, starts from the copy again.
    reps[1]->degrees = 10;
    // The result holds 10 degrees about y and nothing of the earlier 35 about x, which also shows
    // that the renders and the end event did not make the result the new reference.
    views()->sliceWindows[1]->affineWidget->InvokeEvent(vtkCommand::InteractionEvent);
    rotateImageData(copy, expected, 10, 0, 1, 0);
    EXPECT_TRUE(slicetest::sameVoxels(expected, v->image));
}

// An edit in place while the reorientor is on (before or after a first drag) is
// what the next drag turns: the inverted voxels and the resampled grid stay.
TEST_F(SliceDock, ReorientationKeepsEditsMadeWhileItIsOn)
{
    // Each case pairs an edit with whether a drag came before it, since the edit has to be noticed
    // both on an untouched copy and on one already used for turning.
    struct Case
    {
        const char *name;
        std::function<void(zelMainWindow *)> edit;
        bool dragFirst;
    };
    const auto invert = [](zelMainWindow *mw) { mw->volumePanel->invert_volume_cb(); };
    const auto resample = [](zelMainWindow *mw) { mw->resamplePanel->custom(0.5, 0.5, 0.5); };
    const Case cases[] = {{"invert", invert, false},
                          {"invert after a drag", invert, true},
                          {"resample", resample, false},
                          {"resample after a drag", resample, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zelVolume *v = addCurrentVolume();
        v->selected = true;
        vtkNew<slicetest::FixedTurnRepresentation> rep;
        views()->sliceWindows[2]->affineWidget->SetRepresentation(rep);
        control<QCheckBox>("p_widget_visibility_checkbox")->click();
        ASSERT_TRUE(control<QCheckBox>("p_widget_visibility_checkbox")->isChecked());
        vtkAffineWidget *axial = views()->sliceWindows[2]->affineWidget;
        if (c.dragFirst) {
            rep->degrees = 10;
            axial->InvokeEvent(vtkCommand::InteractionEvent);
            axial->InvokeEvent(vtkCommand::EndInteractionEvent);
            QTest::qWait(30);
        }
        // Keeps the reference from before the edit; a drag that still started from it would
        // produce the "stale" image compared below.
        vtkNew<vtkImageData> original;
        original->DeepCopy(views()->rotationSourceImage);
        // rfind() with position 0 is a test for the prefix, so it covers both invert cases and
        // neither resample case.
        const bool inverted = std::string(c.name).rfind("invert", 0) == 0;
        const int x = 5, y = 7, z = 3;
        const int before = int(v->image->GetScalarComponentAsDouble(x, y, z, 0));
        const int maximum = int(v->scalarMaximum);
        c.edit(w.get());
        vtkNew<vtkImageData> edited;
        // Copied because the drag that follows overwrites the volume's image.
        edited->DeepCopy(v->image);
        if (inverted) {
            // Inversion maps a value to maximum minus value, checked at one voxel away from the
            // borders.
            EXPECT_EQ(maximum - before, int(edited->GetScalarComponentAsDouble(x, y, z, 0)));
        }

        // After a first drag the angle goes from 10 to 25. The edited image already contains the
        // first 10 degrees, so just the 15 added here may be applied to it.
        rep->degrees += 15;
        axial->InvokeEvent(vtkCommand::InteractionEvent);
        axial->InvokeEvent(vtkCommand::EndInteractionEvent);
        QTest::qWait(30);
        // Turned by this drag's 15 degrees from the edited image, not from the
        // voxels or the grid before the edit.
        vtkNew<vtkImageData> expected, stale;
        rotateImageData(edited, expected, -15, 0, 0, 1);
        // The wrong result to tell apart: the whole angle applied to the reference from before the
        // edit.
        rotateImageData(original, stale, -rep->degrees, 0, 0, 1);
        EXPECT_TRUE(slicetest::sameVoxels(expected, v->image));
        EXPECT_FALSE(slicetest::sameVoxels(stale, v->image));
        if (inverted) {
            const int now = int(v->image->GetScalarComponentAsDouble(x, y, z, 0));
            EXPECT_EQ(int(expected->GetScalarComponentAsDouble(x, y, z, 0)), now);
            EXPECT_NE(int(stale->GetScalarComponentAsDouble(x, y, z, 0)), now);
        } else {
            // A factor of 0.5 halves each dimension, so 24 x 20 x 16 becomes 12 x 10 x 8, and the
            // turn must keep that smaller grid.
            EXPECT_EQ((std::array<int, 3>{slicetest::DimX / 2, slicetest::DimY / 2, slicetest::DimZ / 2}),
                      dialogtest::dimensions(v));
        }
        // Switched off before the deletion, so the click at the start of the next case switches
        // on.
        control<QCheckBox>("p_widget_visibility_checkbox")->click(); // off
        deleteVolume(v);
    }
}

// The pair set in the boxes is the one the volume, the viewers and the boxes hold
// after a reorientation drag and after the crosshair box is toggled.
TEST_F(SliceDock, PairFromTheBoxesSurvivesADragAndACrosshairToggle)
{
    zelVolume *v = addCurrentVolume();
    vtkNew<slicetest::FixedTurnRepresentation> rep;
    views()->sliceWindows[2]->affineWidget->SetRepresentation(rep);
    control<QCheckBox>("p_widget_visibility_checkbox")->click();
    // An odd width makes the ends of the span fractional: 17389 - 653.5 = 16735.5 and 17389 +
    // 653.5 = 18042.5. A pair recomputed from rounded ends would not match the typed one.
    dock()->windowSpinBox->setValue(1307);
    dock()->levelSpinBox->setValue(17389);
    // Indices away from the middle slices, so a drag that recentred the views would be noticed.
    const int slices[3] = {3, 4, 5};
    std::copy(slices, slices + 3, v->currentSlice);

    // Checks viewers, volume and boxes together; the label is attached to failures because the
    // same checks run three times.
    const auto expectPair = [&](const char *when) {
        SCOPED_TRACE(when);
        expectViewers(1307, 17389);
        EXPECT_EQ(1307, v->window);
        EXPECT_EQ(17389, v->level);
        EXPECT_EQ(1307, dock()->windowSpinBox->value());
        EXPECT_EQ(17389, dock()->levelSpinBox->value());
    };
    rep->degrees = 20;
    vtkAffineWidget *axial = views()->sliceWindows[2]->affineWidget;
    axial->InvokeEvent(vtkCommand::InteractionEvent);
    axial->InvokeEvent(vtkCommand::EndInteractionEvent);
    expectPair("after the drag");
    EXPECT_EQ(std::vector<int>(slices, slices + 3), std::vector<int>(v->currentSlice, v->currentSlice + 3));
    control<QCheckBox>("p_crosshair_checkbox")->click();
    expectPair("crosshair on");
    control<QCheckBox>("p_crosshair_checkbox")->click();
    expectPair("crosshair off");
}

// Window and level are two values: any pair typed in is the pair of the viewers,
// the volume and the boxes, in either order of typing; the control shows its span.
TEST_F(SliceDock, WindowAndLevelBoxesHoldAnyPair)
{
    zelVolume *v = addCurrentVolume();
    // Three of the pairs reach outside the range: 500 - 1000 = -500, 0 - 0.5 = -0.5 and 65535 +
    // 32767.5 = 98302.5. The viewers must keep the full pair even though the control can show just
    // the part inside.
    const std::array<double, 2> pairs[] = {{1307, 17389}, {2000, 500}, {1, 0}, {65535, 65535}};
    for (const auto &pair : pairs) {
        for (bool windowFirst : {true, false}) {
            SCOPED_TRACE(std::to_string(pair[0]) + ", " + std::to_string(pair[1]) + (windowFirst ? " window first" : ""));
            // Both typing orders start from the default pair, so the second does not find the
            // values already in place.
            control<QPushButton>("resetWinLevelBtn")->click();
            if (windowFirst) {
                dock()->windowSpinBox->setValue(pair[0]);
                dock()->levelSpinBox->setValue(pair[1]);
            } else {
                dock()->levelSpinBox->setValue(pair[1]);
                dock()->windowSpinBox->setValue(pair[0]);
            }
            expectViewers(pair[0], pair[1]);
            EXPECT_EQ(pair[0], v->window);
            EXPECT_EQ(pair[1], v->level);
            EXPECT_EQ(pair[0], dock()->windowSpinBox->value());
            EXPECT_EQ(pair[1], dock()->levelSpinBox->value());
            // For {2000, 500} the control shows 0 to 1500, the true span of -500 to 1500 cut at
            // zero.
            EXPECT_DOUBLE_EQ(std::clamp(pair[1] - pair[0] / 2, 0.0, 65535.0), range()->minimumValue());
            EXPECT_DOUBLE_EQ(std::clamp(pair[1] + pair[0] / 2, 0.0, 65535.0), range()->maximumValue());
            // One step up on the window moves the window by one, the level not at all.
            dock()->windowSpinBox->stepUp();
            expectViewers(pair[0] + 1, pair[1]);
        }
    }
    // Typed below 1, the window stays at 1.
    dock()->windowSpinBox->setValue(0);
    // A window of 0 would leave no span to spread the grey values over, so the box's lower limit
    // is 1.
    EXPECT_EQ(1, dock()->windowSpinBox->value());

    // A drag in a view to the left: VTK's window goes negative; the boxes show it
    // as its magnitude and the level as it is.
    views()->setWindowLevel(1000, 17389);
    zelSliceWindow *axial = views()->sliceWindows[2];
    vtkRenderWindowInteractor *interactor = axial->renderWindow()->GetInteractor();
    const int *size = axial->renderWindow()->GetSize();
    // The drag runs from nine tenths of the width to one tenth at constant height; in a window 400
    // pixels wide, from 360 to 40.
    const int x = size[0] * 9 / 10, y = size[1] / 2;
    // The first move places the pointer before the button goes down, so the press does not start
    // from a stale position.
    for (const auto &[event, at] : std::vector<std::pair<unsigned long, int>>{
             {vtkCommand::MouseMoveEvent, x},
             {vtkCommand::LeftButtonPressEvent, x},
             {vtkCommand::MouseMoveEvent, x - size[0] * 8 / 10},
             {vtkCommand::LeftButtonReleaseEvent, x - size[0] * 8 / 10}}) {
        interactor->SetEventInformation(at, y);
        interactor->InvokeEvent(event);
    }
    const double window = axial->viewer->GetColorWindow();
    const double level = axial->viewer->GetColorLevel();
    // The steps below depend on a negative window, so the test stops here if the drag was too
    // short to produce one.
    ASSERT_LT(window, 0);
    expectViewers(window, level);
    EXPECT_EQ(window, v->window);
    // Whole numbers as the status bar shows them.
    EXPECT_EQ(std::trunc(-window), dock()->windowSpinBox->value());
    EXPECT_EQ(std::trunc(level), dock()->levelSpinBox->value());
    // int() cuts towards zero just as std::trunc() does, so the label and the boxes agree on the
    // digits; the label keeps the sign while the window box drops it.
    EXPECT_EQ(QString("WL: %1, %2 ").arg(int(window)).arg(int(level)), w->windowLevelLabel()->text());

    // A step on either box keeps the picture's polarity: the magnitude moves, the sign stays.
    dock()->windowSpinBox->stepUp();
    // With a window of -500.7 the box shows 500, and one step up makes it 501, which is stored as
    // -501. The fraction is lost with the step, but the level, which was not touched, keeps its
    // own.
    expectViewers(std::trunc(window) - 1, level);
    EXPECT_EQ(std::trunc(window) - 1, v->window);
    EXPECT_EQ(std::trunc(-window) + 1, dock()->windowSpinBox->value());
    // Two steps down from 501 give 499, stored as -499, one closer to zero than the truncated
    // start.
    dock()->windowSpinBox->stepDown();
    dock()->windowSpinBox->stepDown();
    expectViewers(std::trunc(window) + 1, level);
    dock()->levelSpinBox->stepUp();
    // Stepping the level starts from the whole number in its box, so its fraction disappears now
    // as well.
    expectViewers(std::trunc(window) + 1, std::trunc(level) + 1);
    EXPECT_EQ(QString("WL: %1, %2 ").arg(int(std::trunc(window) + 1)).arg(int(std::trunc(level) + 1)),
              w->windowLevelLabel()->text());
    EXPECT_EQ(std::trunc(level) + 1, dock()->levelSpinBox->value());
    // The span's handles too: the window's magnitude changes, its sign stays.
    range()->setMaximumValue(range()->maximumValue() + 10);
    EXPECT_LT(views()->sliceWindows[0]->viewer->GetColorWindow(), 0);
}

// Every switch shows the state of the current volume: none after the last one is
// deleted, so that after an import the first click switches on, and no mode comes
// back that its box does not show.
TEST_F(SliceDock, SwitchesFollowTheVolumeThroughDeletionAndImport)
{
    // Answers the confirmation with Yes in place of a modal box, which would wait for a user and
    // block the test.
    w->execQuestionBox = [](QMessageBox &) { return int(QMessageBox::Yes); };
    zelVolume *v = addCurrentVolume();
    v->selected = true;
    QWidget *volumeDock = w->volumePanel;
    const char *volumeSwitches[] = {"p_slice_planes_checkbox", "p_axes_planes_checkbox", "p_clip_planes_checkbox"};
    const char *sliceSwitches[] = {"p_crosshair_checkbox", "p_widget_visibility_checkbox"};
    // Collects the switches of two docks, three of the volume panel and two of the slice panel,
    // because deleting the last volume has to clear them all.
    std::vector<QCheckBox *> boxes;
    for (const char *name : volumeSwitches)
        boxes.push_back(volumeDock->findChild<QCheckBox *>(name));
    for (const char *name : sliceSwitches)
        boxes.push_back(control<QCheckBox>(name));
    for (QCheckBox *box : boxes) {
        ASSERT_NE(nullptr, box);
        box->click();
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    }
    ASSERT_TRUE(views()->resliceMode);

    // Goes through the panel's own command rather than the fixture's deleteVolume(), so the
    // clearing of the switches is tested along the path a user takes.
    w->volumePanel->delete_all_cb();
    ASSERT_TRUE(volumeView()->volumeList.empty());
    for (QCheckBox *box : boxes)
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_FALSE(views()->resliceMode);

    // The import: axis-aligned, as the clear crosshair box says.
    zelVolume *again = addCurrentVolume();
    again->selected = true;
    // The mode is read from the viewers themselves, since a clear box and a false resliceMode
    // would not reveal a viewer still left oblique.
    for (const auto &view : views()->sliceWindows)
        EXPECT_EQ(vtkResliceImageViewer::RESLICE_AXIS_ALIGNED, view->viewer->GetResliceMode());
    for (QCheckBox *box : boxes) {
        // A box left ticked from the deleted volume would be switched off by this click, so ending
        // up ticked proves that it started clear.
        box->click();
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    }
    EXPECT_TRUE(views()->resliceMode);
    for (const auto &view : views()->sliceWindows) {
        EXPECT_EQ(vtkResliceImageViewer::RESLICE_OBLIQUE, view->viewer->GetResliceMode());
        EXPECT_TRUE(view->affineWidget->GetEnabled());
    }
    // The box states alone do not prove anything is shown, so the plane widget and the slice
    // planes are asked as well.
    EXPECT_TRUE(again->planeWidgets.widgets[0]->GetEnabled());
    EXPECT_TRUE(again->slicePlanes.isAnyVisible());
}

TEST_F(SliceDock, ConstantVolumeDividesByNothing)
{
    const int id = w->nextVolumeId++;
    // Builds the volume by hand because the fixture's helper makes one with varying values. The
    // TVX:: prefix is needed, as the fixture's own addVolume() hides the function of that name.
    zelVolume *v = TVX::addVolume(volumeView()->volumeList, id, "flat", "");
    // All voxels are 0, so minimum and maximum coincide and the default window is 0; a marker
    // position or histogram height scaled by either would divide by zero.
    v->setImageData(qvtest::ushortImage(8, 8, 8, [](int, int, int) { return 0; }));
    volumeView()->addVolume(v);
    w->activateVolume(v);
    control<QPushButton>("resetWinLevelBtn")->click();
    control<QPushButton>("resetDefaultBtn")->click();
    range()->maximumSpinBox()->setValue(500);
    // When the maximum is not above zero there is no scale to place a marker on, and it is
    // expected at 0 whatever value was typed.
    EXPECT_DOUBLE_EQ(v->scalarMaximum > 0 ? expectedX(500, v) : 0, markerX(1));
    // A division of zero by zero gives NaN and any other value over zero gives infinity;
    // isfinite() rejects both.
    for (const double x : {markerX(0), markerX(1)})
        EXPECT_TRUE(std::isfinite(x));
    for (const double value : canvas()->histogram)
        EXPECT_TRUE(std::isfinite(value));
}
