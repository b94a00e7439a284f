/*
 * Tests the panel that resamples the loaded volumes, working through real widgets in a main
 * window. Each test builds a Window of its own, so volumes, messages and factors don't carry over
 * between tests. Most then add synthetic volumes, start a run with the Apply button, a panel slot
 * or a menu entry, and compare the reported message and the resulting grid with values worked out
 * by hand. A factor divides the spacing, so factors below 1 give fewer, larger voxels. The last
 * two tests also need the main window shown on screen, because they read pixels from the slice
 * views.
 */
#include "volumedialogtestutil.h"

#include "gui/zel3dmodelpropertiestreewidget.h"
#include "gui/zelqresamplevolumedialog.h"
#include "gui/zelqviewcontainerwidget.h"
#include "platform/zelmemory.h"
#include "slicepixels.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelslicewindow.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <vtkImagePlaneWidget.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace dialogtest;
using TVX::zelQResampleVolumeDialog;
using viewpixels::imagePixels;

namespace {

// These texts are compared word for word with the window's message, so a change of wording in the
// panel has to be made here too.
const char *const noVolume = "Couldn't find dicom or volume data!";
const char *const resampled = "Volume data has been resampled!";

// Finds the three factor boxes of a panel by object name. The pointers belong to the panel, so a
// Factors must not be used after its panel is gone.
struct Factors
{
    QDoubleSpinBox *x, *y, *z;

    explicit Factors(QWidget *panel)
        : x(panel->findChild<QDoubleSpinBox *>("factorX")), y(panel->findChild<QDoubleSpinBox *>("factorY")),
          z(panel->findChild<QDoubleSpinBox *>("factorZ"))
    {
        // EXPECT is used because gtest's ASSERT macros return from the function, which a
        // constructor doesn't allow. A missing box is recorded as a failure here, but the test
        // carries on.
        EXPECT_TRUE(x && y && z);
    }
    std::array<double, 3> values() const { return {x->value(), y->value(), z->value()}; }
    void set(double a, double b, double c)
    {
        x->setValue(a);
        y->setValue(b);
        z->setValue(c);
    }
};

// Presses Apply as a user would, so the panel takes its factors from the boxes. A failed ASSERT
// leaves only this helper; the calling test goes on.
void clickApply(QWidget *panel)
{
    auto *box = panel->findChild<QDialogButtonBox *>("buttonBox");
    ASSERT_NE(box, nullptr);
    box->button(QDialogButtonBox::Apply)->click();
}

// Gives voxels a value that changes along all three axes, so the image has a pattern that can be
// seen to change. The remainder keeps values in 0..999, within 16 bits.
auto ramp = [](int i, int j, int k) { return (i * 13 + j * 7 + k * 3) % 1000; };

} // namespace

TEST(ResampleDialog, Form)
{
    Window t;
    zelQResampleVolumeDialog *panel = t.window.resamplePanel;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->objectName(), "QResampleVolumeDialog");
    EXPECT_EQ(panel->windowTitle(), "Resampling");

    auto *description = panel->findChild<QGroupBox *>("descriptionGroupBox");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->title(), "Description");
    auto *text = description->findChild<QLabel *>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Rescale the voxel spacing according to a resampling factor.\nNote: This filter "
                            "modifies the original data that means the exported data will be the modified data.");
    EXPECT_TRUE(text->wordWrap());

    Factors f(panel);
    const char *const axes[] = {"X", "Y", "Z"};
    QDoubleSpinBox *boxes[] = {f.x, f.y, f.z};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(axes[i]);
        EXPECT_EQ(boxes[i]->decimals(), 6);
        // The range lets zero and negative factors be entered, so refusing them is left to the run
        // itself; FactorsAtOrBelowZeroAreRefused relies on this.
        EXPECT_DOUBLE_EQ(boxes[i]->minimum(), -10.0);
        EXPECT_DOUBLE_EQ(boxes[i]->maximum(), 10.0);
        EXPECT_DOUBLE_EQ(boxes[i]->singleStep(), 0.1);
        EXPECT_DOUBLE_EQ(boxes[i]->value(), 1.0);
        EXPECT_EQ(boxes[i]->toolTip(), QString("Rescale the voxel spacing along %1-axis.").arg(axes[i]));
    }
    auto *box = panel->findChild<QDialogButtonBox *>("buttonBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Apply);
}

TEST(ResampleDialog, UnitFactorsKeepTheGridAndReportSuccess)
{
    Window t;
    TVX::zelVolume *volume = t.addVolume(ushortImage(9, 8, 7, ramp, {0.5, 0.75, 2}, {1, 2, 3}));
    const Snapshot before(volume);
    clickApply(t.window.resamplePanel);
    EXPECT_EQ(t.message(), resampled);
    EXPECT_TRUE(Snapshot(volume) == before);
    // Rendering must not stay paused after a run. The tests for refused factors, an empty list and
    // a failed volume check the same on their paths.
    EXPECT_FALSE(t.view()->isRenderPaused());
}

TEST(ResampleDialog, HalfFactorsHalveTheSelectedVolumesOnly)
{
    Window t;
    TVX::zelVolume *a = t.addVolume(ushortImage(64, 64, 20, ramp, {0.5, 0.5, 1.5}));
    TVX::zelVolume *b = t.addVolume(ushortImage(64, 64, 20, ramp, {1, 1, 1}));
    TVX::zelVolume *unselected = t.addVolume(ushortImage(64, 64, 20, ramp), false);
    const Snapshot before(unselected);

    Factors f(t.window.resamplePanel);
    f.set(0.5, 0.5, 0.5);
    clickApply(t.window.resamplePanel);
    EXPECT_EQ(t.message(), resampled);

    // The new count per axis is the old extent divided by the new spacing, rounded down, plus one.
    // For 64 voxels at factor 0.5 that is 63 * 0.5 = 31.5, so 31 + 1 = 32; for 20 voxels it is
    // 9.5, so 10.
    EXPECT_EQ(dimensions(a), (std::array<int, 3>{32, 32, 10}));
    EXPECT_EQ(spacing(a), (std::array<double, 3>{1, 1, 3}));
    EXPECT_EQ(dimensions(b), (std::array<int, 3>{32, 32, 10}));
    EXPECT_EQ(spacing(b), (std::array<double, 3>{2, 2, 2}));
    // The statistics follow the new grid.
    EXPECT_EQ(a->dimensions[0], 32);
    EXPECT_EQ(a->dimensions[2], 10);
    EXPECT_EQ(a->voxelCount, 32 * 32 * 10);
    // The current slice is expected at the middle of the new grid: 32 / 2 = 16 and 10 / 2 = 5.
    EXPECT_EQ(a->currentSlice[0], 16);
    EXPECT_EQ(a->currentSlice[2], 5);
    EXPECT_DOUBLE_EQ(a->spacing[2], 3.0);
    EXPECT_EQ(a->resampleFactors[0], 0.5);
    EXPECT_TRUE(Snapshot(unselected) == before);
    EXPECT_FALSE(t.view()->isRenderPaused());
}

// The fixed factors run and then show their factor, with or without volumes.
TEST(ResampleDialog, FixedFactorsShowTheirFactor)
{
    struct Row
    {
        void (zelQResampleVolumeDialog::*slot)();
        double factor;
    };
    // The number in a slot's name is the percentage taken off, not the factor: resample10 keeps
    // 0.9 and resample75 keeps 0.25.
    const Row rows[] = {{&zelQResampleVolumeDialog::resample10, 0.9},
                        {&zelQResampleVolumeDialog::resample25, 0.75},
                        {&zelQResampleVolumeDialog::resample50, 0.5},
                        {&zelQResampleVolumeDialog::resample75, 0.25}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.factor);
        Window t;
        zelQResampleVolumeDialog *panel = t.window.resamplePanel;
        Factors f(panel);
        (panel->*row.slot)();
        EXPECT_EQ(t.message(), noVolume);
        // Exact comparison works because the boxes round to six decimals and these factors have at
        // most two.
        EXPECT_EQ(f.values(), (std::array<double, 3>{row.factor, row.factor, row.factor}));
    }

    Window t;
    TVX::zelVolume *volume = t.addVolume(ushortImage(40, 20, 10, ramp));
    Factors f(t.window.resamplePanel);
    t.window.resamplePanel->resample50();
    EXPECT_EQ(t.message(), resampled);
    EXPECT_EQ(f.values(), (std::array<double, 3>{0.5, 0.5, 0.5}));
    EXPECT_EQ(dimensions(volume), (std::array<int, 3>{20, 10, 5}));
}

TEST(ResampleDialog, FactorsAtOrBelowZeroAreRefused)
{
    Window t;
    TVX::zelVolume *volume = t.addVolume(ushortImage(8, 8, 8, ramp));
    const Snapshot before(volume);
    Factors f(t.window.resamplePanel);
    // The first three rows spoil one axis each and leave the others valid, so a check that skips
    // an axis would be noticed. The values lie within the boxes' range of -10 to 10, so they
    // aren't clamped before Apply.
    const std::array<double, 3> rows[] = {{0, 1, 1}, {1, 0, 1}, {1, 1, -0.5}, {-1, -1, -1}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row[0] + row[1] * 10 + row[2] * 100);
        // Each row expects the same text, so without clearing, the message of the row before could
        // make this one pass.
        t.clearMessage();
        f.set(row[0], row[1], row[2]);
        clickApply(t.window.resamplePanel);
        EXPECT_EQ(t.message(), "Please specify valid resampling factors!");
        EXPECT_TRUE(Snapshot(volume) == before);
        EXPECT_FALSE(t.view()->isRenderPaused());
    }
}

TEST(ResampleDialog, EmptyListIsReported)
{
    Window t;
    clickApply(t.window.resamplePanel);
    EXPECT_EQ(t.message(), noVolume);
    EXPECT_FALSE(t.view()->isRenderPaused());

    // Without a main window nothing happens at all.
    zelQResampleVolumeDialog alone(nullptr, nullptr);
    EXPECT_EQ(alone.windowTitle(), "Resampling");
    alone.custom(0.5, 0.5, 0.5);
    alone.resample25();
    // The boxes take the factor even though there was nothing to resample.
    EXPECT_EQ(Factors(&alone).values(), (std::array<double, 3>{0.75, 0.75, 0.75}));
}

// A result too large for memory is refused before it is allocated; that volume
// keeps its image, the others are resampled, and the panel says it failed.
TEST(ResampleDialog, TooLargeResultIsRefusedAndReported)
{
    Window t;
    TVX::zelVolume *large = t.addVolume(ushortImage(64, 64, 64, ramp));
    TVX::zelVolume *small = t.addVolume(ushortImage(4, 4, 4, ramp));
    const Snapshot before(large);

    // Factor 10 would turn 64 voxels per axis into 63 * 10 + 1 = 631, about 251 million in all,
    // which exceeds 64 MiB even at one byte per voxel. The 4-voxel cube grows to only 29791 voxels
    // and fits.
    TVX::setPhysicalMemoryBytesOverride(64LL << 20);
    t.window.resamplePanel->custom(10, 10, 10);
    // The override isn't tied to the Window, so it is set back right after the run, before any
    // check, to keep it from reaching later tests.
    TVX::setPhysicalMemoryBytesOverride(0);

    EXPECT_EQ(t.message(), "Couldn't resample volume data!");
    EXPECT_TRUE(Snapshot(large) == before);
    // The factors are recorded only for a volume that was really resampled, so this one still has
    // 1.0.
    EXPECT_EQ(large->resampleFactors[0], 1.0);
    // Extent 0..3 at spacing 0.1: 31 voxels per axis.
    EXPECT_EQ(dimensions(small), (std::array<int, 3>{31, 31, 31}));
    EXPECT_EQ(small->dimensions[0], 31);
    EXPECT_FALSE(t.view()->isRenderPaused());
}

TEST(ResampleDialog, ResampleDataEntriesReachThePanel)
{
    Window t;
    TVX::zelVolume *volume = t.addVolume(ushortImage(40, 20, 12, ramp));
    QAction *half = menuEntry(t.window.volumeMenu, {"Resample Data", "50%"});
    ASSERT_NE(half, nullptr);
    half->trigger();
    EXPECT_EQ(t.message(), resampled);
    EXPECT_EQ(dimensions(volume), (std::array<int, 3>{20, 10, 6}));
    EXPECT_EQ(Factors(t.window.resamplePanel).values(), (std::array<double, 3>{0.5, 0.5, 0.5}));

    QAction *tenPercent = menuEntry(t.window.volumeMenu, {"Resample Data", "10%"});
    ASSERT_NE(tenPercent, nullptr);
    tenPercent->trigger();
    EXPECT_EQ(Factors(t.window.resamplePanel).values(), (std::array<double, 3>{0.9, 0.9, 0.9}));
    // The volume keeps the factor of the latest run, not the product of both runs, which would be
    // 0.45.
    EXPECT_EQ(volume->resampleFactors[0], 0.9);
}

// Kept as the panel always did: with none selected nothing changes and success is shown.
TEST(ResampleDialog, NothingSelectedChangesNothingButReports)
{
    Window t;
    // The volume is in the list but not selected. That is why the success text is expected here,
    // while an empty list gives the "Couldn't find" message.
    TVX::zelVolume *volume = t.addVolume(ushortImage(8, 8, 8, ramp), false);
    const Snapshot before(volume);
    t.window.resamplePanel->custom(0.5, 0.5, 0.5);
    EXPECT_EQ(t.message(), resampled);
    EXPECT_TRUE(Snapshot(volume) == before);
}

namespace {

// The properties table's value of a row, by its label.
QString tableRow(TVX::zelMainWindow &w, const char *label)
{
    // The iterator also visits nested rows, and the first match wins. An unknown label gives an
    // empty string, which then fails the caller's comparison.
    QTreeWidget *table = w.propertiesTable;
    for (QTreeWidgetItemIterator it(table); *it; ++it)
        if ((*it)->text(0) == label)
            return (*it)->text(1);
    return QString();
}

} // namespace

// The slice views show the current volume's image object: after its resample they, the
// slice controls and the properties table show the new grid, each slice where it was.
TEST(ResampleDialog, SliceViewsAndTablesTakeTheNewGrid)
{
    struct Row
    {
        const char *name;
        // A std::function is used instead of a slot pointer because custom() takes arguments. The
        // factors beside it must match what the call applies, since the expected spacing is
        // computed from them.
        std::function<void(zelQResampleVolumeDialog *)> run;
        std::array<double, 3> factors;
    };
    const Row rows[] = {
        {"10%", [](zelQResampleVolumeDialog *p) { p->resample10(); }, {0.9, 0.9, 0.9}},
        {"25%", [](zelQResampleVolumeDialog *p) { p->resample25(); }, {0.75, 0.75, 0.75}},
        {"50%", [](zelQResampleVolumeDialog *p) { p->resample50(); }, {0.5, 0.5, 0.5}},
        {"75%", [](zelQResampleVolumeDialog *p) { p->resample75(); }, {0.25, 0.25, 0.25}},
        {"Custom...", [](zelQResampleVolumeDialog *p) { p->custom(0.5, 0.75, 0.25); }, {0.5, 0.75, 0.25}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Window t;
        TVX::zelMainWindow &w = t.window;
        w.layoutManager->applyLayout(TVX::zelQLayoutManager::Conventional);
        w.show();
        // The window must be on screen before the views are drawn and their pixels read.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // A history: a second volume, the first shown in the slice views and drawn there,
        // its slices moved off the middle.
        TVX::zelVolume *other = t.addVolume(ushortImage(30, 20, 10, ramp, {1, 1, 1}), false);
        TVX::zelVolume *ct = t.addVolume(ushortImage(64, 64, 28, ramp, {0.957, 0.957, 2.5}, {-30, -30, 10}));
        w.activateVolume(other);
        w.activateVolume(ct);
        TVX::zelSliceViewsManager *slices = w.layoutManager->sliceViewsManager;
        ASSERT_EQ(slices->currentVolume, ct);
        // The middles are 32, 32 and 14. Starting elsewhere tells a slice that kept its place from
        // one that was reset to the middle.
        const int moved[3] = {40, 20, 21};
        for (int i = 0; i < 3; ++i) {
            slices->sliceWindows[i]->viewer->SetSlice(moved[i]);
            ASSERT_EQ(slices->sliceWindows[i]->viewer->GetSlice(), moved[i]);
            EXPECT_GT(imagePixels(slices->sliceWindows[i]), 0) << "before, view " << i;
        }
        // Copied before the run, because the expected positions need the old grid and the run
        // changes the volume's image.
        double oldOrigin[3], oldSpacing[3];
        ct->image->GetOrigin(oldOrigin);
        ct->image->GetSpacing(oldSpacing);

        row.run(w.resamplePanel);
        ASSERT_EQ(t.message(), resampled);

        const std::array<int, 3> dims = dimensions(ct);
        const std::array<double, 3> sp = spacing(ct);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(sp[i], oldSpacing[i] / row.factors[i], 1e-9) << i;
        EXPECT_NE(dims, (std::array<int, 3>{64, 64, 28}));
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("plane " + std::to_string(i));
            TVX::zelResliceImageViewer *viewer = slices->sliceWindows[i]->viewer;
            int shown[3];
            viewer->GetInput()->GetDimensions(shown);
            EXPECT_EQ((std::array<int, 3>{shown[0], shown[1], shown[2]}), dims);
            // The same place in the world, on the new grid.
            const double position = oldOrigin[i] + moved[i] * oldSpacing[i];
            // At 50% the third plane starts at slice 21, world position 10 + 21 * 2.5 = 62.5. On
            // the new spacing of 5 that is 52.5 / 5 = 10.5, which lround takes to 11, within
            // 0..13. The clamp matters only near the end: old slice 27 would give 13.5, rounded to
            // 14, one past the last slice. No row here gets that far.
            const int expected = std::clamp(int(std::lround((position - oldOrigin[i]) / sp[i])), 0, dims[i] - 1);
            EXPECT_EQ(viewer->GetSlice(), expected);
            EXPECT_EQ(ct->currentSlice[i], expected);
            TVX::zelQSliceViewContainerWidget *c = w.layoutManager->sliceContainer(i);
            // Slices count from zero, so the highest value of both controls is one less than the
            // number of voxels.
            EXPECT_EQ(c->sliceSlider->maximum(), dims[i] - 1);
            EXPECT_EQ(c->sliceSlider->value(), expected);
            EXPECT_EQ(c->sliceSpinBox->maximum(), dims[i] - 1);
            EXPECT_EQ(c->sliceSpinBox->value(), expected);
            EXPECT_EQ(ct->planeWidgets.widgets[i]->GetSliceIndex(), expected);
        }
        EXPECT_EQ(tableRow(w, "Voxel Dimensions"),
                  QString("%1 x %2 x %3 voxels").arg(dims[0]).arg(dims[1]).arg(dims[2]));
        // QString::arg writes a double with up to six significant digits, so the table has to
        // format its numbers the same way to match.
        EXPECT_EQ(tableRow(w, "Voxel Spacing"),
                  QString("%1 x %2 x %3 mm").arg(sp[0]).arg(sp[1]).arg(sp[2]));
        // Their next render draws the new grid.
        for (int i = 0; i < 3; ++i)
            EXPECT_GT(imagePixels(slices->sliceWindows[i]), 0) << "after, view " << i;
    }
}

// The slice views draw the new grid at once: what they show changes at Apply,
// without a wheel step or any other render asked for.
TEST(ResampleDialog, SliceViewsRedrawAtApply)
{
    Window t;
    TVX::zelMainWindow &w = t.window;
    w.layoutManager->applyLayout(TVX::zelQLayoutManager::Conventional);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TVX::zelVolume *ct = t.addVolume(ushortImage(64, 64, 28, ramp, {0.957, 0.957, 2.5}));
    w.activateVolume(ct);
    TVX::zelSliceViewsManager *slices = w.layoutManager->sliceViewsManager;
    std::vector<unsigned char> before[3];
    for (int i = 0; i < 3; ++i) {
        // Each view is rendered and pending events are handled before its picture is saved, so the
        // saved picture really shows the old grid.
        qvtest::renderedPixels(*slices->sliceWindows[i]);
        QApplication::processEvents();
        before[i] = viewpixels::shownPixels(slices->sliceWindows[i]);
        ASSERT_GT(imagePixels(slices->sliceWindows[i]), 0) << i;
    }
    Factors factors(w.resamplePanel);
    // Strong reduction makes the change easy to see: 64 voxels become 16 and 28 become 14.
    factors.set(0.25, 0.25, 0.5);
    clickApply(w.resamplePanel);
    ASSERT_EQ(t.message(), resampled);
    // Several turns let queued updates, and events they post in turn, be handled. The test asks
    // for no render here, since that would hide a redraw missing at Apply.
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    // A view passes only if its picture differs by more than 40 somewhere, so slight differences
    // don't count as a redraw.
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(qvtest::largestDifference(viewpixels::shownPixels(slices->sliceWindows[i]), before[i]), 40)
            << "view " << i << " still shows the old grid";
}
