/*
 * Drives the settings form through its child widgets, found by object name, and compares what they
 * show with what a QSettings store holds. The fixture empties the store before a test runs, so the
 * dialog comes up with its defaults unless storeValues() fills the store first; that has to happen
 * before the dialog is built, because it has loaded its values by the end of construction. Writes
 * are read back with storedValue() through a separate QSettings object, under the same
 * "ApplicationSettings/" prefix that storeValues() uses.
 */
#include "gui/zelapplicationsettingsdialog.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using TVX::zelApplicationSettingsDialog;

namespace {

// A key that was not written comes back as an invalid QVariant, which lets a test tell "no write
// happened" from "the default was written".
QVariant storedValue(const QString &key)
{
    QSettings settings;  // a fresh store: what the next start would read
    return settings.value("ApplicationSettings/" + key);
}

// Replaces the whole store: clear() removes keys of other groups too, and an empty list leaves
// nothing behind. Keys are passed without the group prefix.
void storeValues(const QList<QPair<QString, QVariant>> &values)
{
    QSettings settings;
    settings.clear();
    for (const auto &v : values)
        settings.setValue("ApplicationSettings/" + v.first, v.second);
}

class SettingsDialog : public ::testing::Test
{
protected:
    // The store outlives a single test, so values written by one would otherwise be loaded by the
    // next one's dialog.
    void SetUp() override { storeValues({}); }
};

} // namespace

TEST_F(SettingsDialog, FormHasItsTitleSizePagesAndHiddenBox)
{
    zelApplicationSettingsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Application Settings");
    EXPECT_EQ(dialog.size(), QSize(605, 449));
    EXPECT_EQ(dialog.objectName(), "zelApplicationSettingsDialog");

    auto *list = dialog.findChild<QListWidget *>("listWidget");
    auto *stack = dialog.findChild<QStackedWidget *>("stackedWidget");
    ASSERT_TRUE(list && stack);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "User Interface");
    EXPECT_EQ(list->item(1)->text(), "Volume Rendering");
    for (int i = 0; i < 2; ++i) {
        // An icon whose image cannot be loaded yields a null pixmap, so this fails when the
        // picture is missing although the item itself exists.
        EXPECT_FALSE(list->item(i)->icon().pixmap(20, 20).isNull()) << i;
        EXPECT_EQ(list->item(i)->sizeHint(), QSize(120, 40));
    }
    EXPECT_EQ(list->iconSize(), QSize(20, 20));
    EXPECT_EQ(list->minimumWidth(), 130);
    EXPECT_EQ(list->maximumWidth(), 130);
    EXPECT_EQ(stack->currentIndex(), 0);
    // Row 1 and then row 0 are selected because page 0 is already current at the start; going
    // straight to row 0 would prove no link between list and stack.
    list->setCurrentRow(1);
    EXPECT_EQ(stack->currentWidget()->objectName(), "page_2");
    list->setCurrentRow(0);
    EXPECT_EQ(stack->currentWidget()->objectName(), "page");

    auto *buttons = dialog.findChild<QDialogButtonBox *>("buttonBox");
    ASSERT_TRUE(buttons);
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Close);

    auto *combo = dialog.findChild<QComboBox *>("gpuMemorySizeComboBox");
    ASSERT_TRUE(combo);
    // The order counts as well as the texts: EachControlWritesItsKeyAtOnce picks index 6 and
    // expects "2 GB" in the store.
    const QStringList texts = {"0 MB (Auto)", "128 MB", "256 MB", "512 MB", "1024 MB", "1.5 GB", "2 GB",
                               "3 GB",        "4 GB",   "6 GB",   "8 GB",   "12 GB",   "16 GB"};
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    EXPECT_EQ(items, texts);

    for (const char *axis : {"X", "Y", "Z"}) {
        auto *spin = dialog.findChild<QDoubleSpinBox *>(QString("volResampleFactor") + axis);
        ASSERT_TRUE(spin) << axis;
        EXPECT_EQ(spin->decimals(), 6);
        EXPECT_DOUBLE_EQ(spin->minimum(), 0.001);
        EXPECT_DOUBLE_EQ(spin->maximum(), 10);
        EXPECT_DOUBLE_EQ(spin->singleStep(), 0.1);
        EXPECT_TRUE(spin->toolTip().startsWith(QString("Rescale the voxel spacing along %1-axis.\n").arg(axis)));
    }

    auto *onExit = dialog.findChild<QCheckBox *>("onExitCheckBox");
    ASSERT_TRUE(onExit);
    EXPECT_EQ(onExit->text(), "Confirm on exit");
    EXPECT_EQ(onExit->toolTip(), "A confirmation dialog will be popup on exit.");

    // Showing a parent also shows the children that were not hidden explicitly, so isHidden()
    // after this call means the box was hidden on its own account.
    dialog.show();
    auto *leftSide = dialog.findChild<QCheckBox *>("showOnLeftSideCheckBox");
    ASSERT_TRUE(leftSide);
    EXPECT_TRUE(leftSide->isHidden());
}

TEST_F(SettingsDialog, EachControlWritesItsKeyAtOnce)
{
    zelApplicationSettingsDialog dialog;
    dialog.show();
    // The factor boxes below take focus and key events, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *list = dialog.findChild<QListWidget *>("listWidget");

    // Controls start from their defaults; each change must reach the store before the next.
    const auto clickBox = [&](const char *name) {
        auto *box = dialog.findChild<QCheckBox *>(name);
        EXPECT_TRUE(box) << name;
        // EXPECT_TRUE records the failure but carries on, so a missing box must not be
        // dereferenced here.
        if (box)
            box->click();
    };
    const auto typeFactor = [&](const char *name) {
        auto *spin = dialog.findChild<QDoubleSpinBox *>(name);
        EXPECT_TRUE(spin) << name;
        if (!spin)
            return;
        spin->setFocus();
        // Without the selection the typed characters would be inserted into the present text
        // instead of replacing it. No Enter and no loss of focus follows, so the store must be
        // written from the typing alone.
        spin->selectAll();
        QTest::keyClicks(spin, "0.5");
    };
    // The expected values are the opposite of the defaults: four boxes start ticked and one click
    // stores false, while the iso blend box starts clear and stores true.
    const struct {
        int page;
        std::function<void()> change;
        const char *key;
        QVariant expected;
    } cases[] = {
        {0, [&] { clickBox("onExitCheckBox"); }, "ConfirmOnExit", false},
        {0, [&] { clickBox("saveSizePositionCheckBox"); }, "SaveSizePositionOnExit", false},
        {0, [&] { clickBox("showSplashCheckBox"); }, "ShowSplash", false},
        {1, [&] { clickBox("useGPUCheckBox"); }, "UseGPURendering", false},
        {1, [&] { dialog.findChild<QComboBox *>("gpuMemorySizeComboBox")->setCurrentIndex(6); },
         "GPUMemorySize", "2 GB"},
        {1, [&] { clickBox("useIsoBlendCheckBox"); }, "UseIsoSurfaceBlend", true},
        {1, [&] { typeFactor("volResampleFactorX"); }, "ResampleFactorForEveryImportX", 0.5},
        {1, [&] { typeFactor("volResampleFactorY"); }, "ResampleFactorForEveryImportY", 0.5},
        {1, [&] { typeFactor("volResampleFactorZ"); }, "ResampleFactorForEveryImportZ", 0.5},
    };
    for (const auto &c : cases) {
        // The page is brought to the front before the change, since a spin box on a hidden page
        // cannot take the focus.
        list->setCurrentRow(c.page);
        c.change();
        const QVariant stored = storedValue(c.key);
        ASSERT_TRUE(stored.isValid()) << c.key;
        // The type of the expected value picks the comparison, because a store may hand a bool or
        // a number back as text.
        if (c.expected.type() == QVariant::Bool)
            EXPECT_EQ(stored.toBool(), c.expected.toBool()) << c.key;
        else if (c.expected.type() == QVariant::Double)
            EXPECT_DOUBLE_EQ(stored.toDouble(), c.expected.toDouble()) << c.key;
        else
            EXPECT_EQ(stored.toString(), c.expected.toString()) << c.key;
    }
}

TEST_F(SettingsDialog, ChoosingAGpuSizePrintsItsBytes)
{
    zelApplicationSettingsDialog dialog;
    auto *combo = dialog.findChild<QComboBox *>("gpuMemorySizeComboBox");
    ASSERT_TRUE(combo);
    ::testing::internal::CaptureStdout();
    // 1.5 GB is 1.5 * 2^30 = 1610612736 bytes. The printed text ends with the number, without a
    // line break.
    combo->setCurrentIndex(combo->findText("1.5 GB"));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "s: 1610612736");
    EXPECT_EQ(storedValue("GPUMemorySize").toString(), "1.5 GB");
}

TEST_F(SettingsDialog, StoredValuesLoadWithDefaultsClampingAndUnknownTexts)
{
    // X lies above the box's maximum of 10, Y is a number held as text, and "2 gb" differs from
    // the list entry in case only. Keys left out here test the defaults.
    storeValues({{"ResampleFactorForEveryImportX", 20}, {"ResampleFactorForEveryImportY", "0.25"},
                 {"GPUMemorySize", "2 gb"}, {"UseIsoSurfaceBlend", "true"}, {"ShowSplash", "false"}});
    zelApplicationSettingsDialog dialog;

    EXPECT_DOUBLE_EQ(dialog.findChild<QDoubleSpinBox *>("volResampleFactorX")->value(), 10);
    // The clamped value has replaced the 20 in the store, so the next start reads 10 directly.
    EXPECT_DOUBLE_EQ(storedValue("ResampleFactorForEveryImportX").toDouble(), 10);
    EXPECT_DOUBLE_EQ(dialog.findChild<QDoubleSpinBox *>("volResampleFactorY")->value(), 0.25);
    EXPECT_DOUBLE_EQ(dialog.findChild<QDoubleSpinBox *>("volResampleFactorZ")->value(), 1);
    EXPECT_EQ(dialog.findChild<QComboBox *>("gpuMemorySizeComboBox")->currentIndex(), 0);
    // An unknown text converts to 0 bytes, the same result as "0 MB (Auto)", which matches the
    // combo box falling back to index 0.
    EXPECT_EQ(zelApplicationSettingsDialog::gpuMemorySizeInBytes(storedValue("GPUMemorySize").toString()), 0);
    EXPECT_TRUE(dialog.findChild<QCheckBox *>("useIsoBlendCheckBox")->isChecked());
    EXPECT_FALSE(dialog.findChild<QCheckBox *>("showSplashCheckBox")->isChecked());
    EXPECT_TRUE(dialog.findChild<QCheckBox *>("onExitCheckBox")->isChecked());
    EXPECT_TRUE(dialog.findChild<QCheckBox *>("useGPUCheckBox")->isChecked());
    // The form's unticked box differs from the default true: loading wrote it back.
    EXPECT_TRUE(dialog.findChild<QCheckBox *>("saveSizePositionCheckBox")->isChecked());
    EXPECT_EQ(storedValue("SaveSizePositionOnExit").toString(), "true");
    // A state already matching the form writes nothing.
    EXPECT_FALSE(storedValue("ConfirmOnExit").isValid());
}

TEST_F(SettingsDialog, GpuTextsToBytes)
{
    // 64-bit units are needed because 16 * 2^30 = 17179869184 does not fit in 32 bits.
    const qint64 MB = qint64(1) << 20, GB = qint64(1) << 30;
    // Matching is exact: another case, a leading space, a size outside the list or an empty text
    // gives 0.
    const struct { const char *text; qint64 bytes; } cases[] = {
        {"0 MB (Auto)", 0},  {"128 MB", 128 * MB}, {"256 MB", 256 * MB}, {"512 MB", 512 * MB},
        {"1024 MB", 1024 * MB}, {"1.5 GB", 1610612736}, {"2 GB", 2 * GB}, {"3 GB", 3 * GB},
        {"4 GB", 4 * GB},    {"6 GB", 6 * GB},     {"8 GB", 8 * GB},     {"12 GB", 12 * GB},
        {"16 GB", 16 * GB},  {"", 0},              {"32 GB", 0},         {"16 gb", 0},
        {"128 mb", 0},       {" 2 GB", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zelApplicationSettingsDialog::gpuMemorySizeInBytes(c.text), c.bytes) << c.text;
}

TEST_F(SettingsDialog, CloseOnlyHidesAndWritesNothing)
{
    auto dialog = std::make_unique<zelApplicationSettingsDialog>();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    auto *onExit = dialog->findChild<QCheckBox *>("onExitCheckBox");
    onExit->click();
    // Forces the click's pending write to disk; otherwise the bytes read next might lack it and
    // differ later for a reason unrelated to closing.
    QSettings().sync();
    QFile file(qvtest::settingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    EXPECT_TRUE(dialog->close());
    EXPECT_FALSE(dialog->isVisible());
    dialog->show();
    // The second way to close: the form's own button must hide the dialog just as close() does.
    dialog->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Close)->click();
    EXPECT_FALSE(dialog->isVisible());
    // The box is read through the pointer taken before closing, so the dialog must still exist and
    // keep its state after being closed twice.
    EXPECT_FALSE(onExit->isChecked());

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}
