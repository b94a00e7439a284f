/*
 * Drives the look-up table dialog through its combo boxes and checks the table, the preview and
 * the signals that result. An index chosen in the colour map combo becomes a table, which the
 * dialog shares with its colour bar and passes to receivers through onChanged. The last entry
 * first asks chooseColor for a colour, which Fixture answers from a list so that no window opens.
 * Expected tables are built afresh with the catalogue functions and compared by content. Tables
 * are reference counted, so a receiver that keeps one has to register it.
 */
#include "data/zellookuptables.h"
#include "gui/volume/zellookuptabledialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkCamera.h>
#include <vtkCoordinate.h>
#include <vtkLookupTable.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkScalarBarActor.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TVX;

// Lets the pointer be stored in a QVariant, which is how QSignalSpy keeps signal arguments. The
// macro has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(vtkLookupTable *)

namespace {

// Runs before any test, because QSignalSpy looks the argument type up by name when it is
// constructed. The value itself is not needed, only the registration.
[[maybe_unused]] const int lookupTableType = qRegisterMetaType<vtkLookupTable *>();

// Compares contents, since the two tables are separate objects. A failed ASSERT leaves this
// function but not the calling test, and inside the loops it reports the first wrong component
// instead of up to 1024 for a table of 256 entries.
void expectSameTable(vtkLookupTable *actual, vtkLookupTable *expected)
{
    ASSERT_NE(actual, nullptr);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(actual->GetNumberOfTableValues(), expected->GetNumberOfTableValues());
    for (vtkIdType i = 0; i < actual->GetNumberOfTableValues(); ++i) {
        double a[4], e[4];
        actual->GetTableValue(i, a);
        expected->GetTableValue(i, e);
        for (int c = 0; c < 4; ++c)
            ASSERT_DOUBLE_EQ(a[c], e[c]) << "entry " << i << " component " << c;
    }
    EXPECT_DOUBLE_EQ(actual->GetRange()[0], expected->GetRange()[0]);
    EXPECT_DOUBLE_EQ(actual->GetRange()[1], expected->GetRange()[1]);
}

// The position in the catalogue is also the index in the colour map combo, which lists the names
// in the same order. An unknown name gives -1.
int indexOf(const std::string &name)
{
    const std::vector<std::string> names = lookupTableNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    return -1;
}

// A dialog whose colour chooser answers from a list and records what it offered.
struct Fixture
{
    // Declared before the spies, which are initialised from its address and must be destroyed
    // before it.
    zelLookUpTableDialog dialog;
    QList<QColor> answers;
    QList<QColor> offered;
    // Both spies start after the dialog is complete, so signals sent during its construction are
    // not counted.
    QSignalSpy changed{&dialog, &zelLookUpTableDialog::onChanged};
    QSignalSpy presets{&dialog, &zelLookUpTableDialog::onPresetChanged};
    Fixture()
    {
        // Replies are used up in order. An empty list gives an invalid QColor, which stands for a
        // cancelled chooser, so a test cancels simply by queuing nothing.
        dialog.chooseColor = [this](const QColor &initial) {
            offered << initial;
            return answers.isEmpty() ? QColor() : answers.takeFirst();
        };
    }
};

} // namespace

TEST(LookUpTableDialog, HsvBuilder)
{
    struct Case
    {
        QColor color;
        double hue, saturation, value;
    };
    // Grey and black have no hue, and QColor reports -1 for them, so the expected 0 shows that
    // this does not reach the table. Blue is 240 of 360 degrees, which is 2/3.
    for (const Case &c : {Case{Qt::red, 0, 1, 1}, Case{QColor(128, 128, 128), 0, 0, 128 / 255.0},
                          Case{QColor(0, 0, 255), 2 / 3.0, 1, 1}, Case{Qt::black, 0, 0, 0}}) {
        SCOPED_TRACE(c.color.name().toStdString());
        vtkSmartPointer<vtkLookupTable> t;
        // The builder returns a table whose single reference belongs to the caller. TakeReference
        // adopts it; a plain assignment would add a second one, and the table would leak.
        t.TakeReference(createHsvBasedLookupTable(c.color));
        EXPECT_EQ(t->GetReferenceCount(), 1);
        EXPECT_EQ(t->GetNumberOfTableValues(), 256);
        EXPECT_DOUBLE_EQ(t->GetRange()[0], 0);
        EXPECT_DOUBLE_EQ(t->GetRange()[1], 1);
        // Both ends of the hue range are equal, so only brightness changes along the table, from 0
        // up to the value of the colour.
        EXPECT_NEAR(t->GetHueRange()[0], c.hue, 1e-3);
        EXPECT_NEAR(t->GetHueRange()[1], c.hue, 1e-3);
        EXPECT_NEAR(t->GetSaturationRange()[0], c.saturation, 1e-3);
        EXPECT_DOUBLE_EQ(t->GetValueRange()[0], 0);
        EXPECT_NEAR(t->GetValueRange()[1], c.value, 1e-3);
        double first[4], last[4];
        t->GetTableValue(0, first);
        t->GetTableValue(255, last);
        EXPECT_EQ(first[0] + first[1] + first[2], 0.0);
        // Table entries have 8 bits per channel. Half a step of 1/255 is about 0.00196, which is
        // just within the tolerance.
        EXPECT_NEAR(last[0], c.color.redF(), 2e-3);
        EXPECT_NEAR(last[1], c.color.greenF(), 2e-3);
        EXPECT_NEAR(last[2], c.color.blueF(), 2e-3);
    }
}

TEST(LookUpTableDialog, FormAndPreview)
{
    zelLookUpTableDialog dialog;
    EXPECT_EQ(dialog.objectName(), "LUTDialog");
    EXPECT_EQ(dialog.parent(), nullptr);
    EXPECT_EQ(dialog.size(), QSize(321, 183));
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->contentsMargins(), QMargins(9, 9, 9, 9));
    auto label = [&](int r) { return qobject_cast<QLabel *>(grid->itemAtPosition(r, 0)->widget())->text(); };
    EXPECT_EQ(label(0), "Preset");
    EXPECT_EQ(label(1), "Color Map");
    EXPECT_EQ(grid->itemAtPosition(0, 1)->widget(), dialog.presetCombo);
    EXPECT_EQ(grid->itemAtPosition(1, 1)->widget(), dialog.colorMapCombo());
    EXPECT_EQ(grid->itemAtPosition(2, 1)->widget(), dialog.preview());
    EXPECT_EQ(dialog.presetCombo->toolTip(), "Select a transfer function preset.");
    EXPECT_EQ(dialog.colorMapCombo()->toolTip(), "Select a color map.");

    QComboBox *maps = dialog.colorMapCombo();
    const std::vector<std::string> names = lookupTableNames();
    // 21 catalogue names fill the indices 0 to 20, and "HSV Based" follows as index 21, which the
    // other tests use as a number. A longer catalogue would move it.
    ASSERT_EQ(names.size(), 21u);
    ASSERT_EQ(maps->count(), 22);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(maps->itemText(i).toStdString(), names[size_t(i)]);
    EXPECT_EQ(maps->itemText(21), "HSV Based");
    EXPECT_EQ(maps->currentIndex(), 0);
    EXPECT_EQ(dialog.hsvColor(), QColor(Qt::white));
    vtkSmartPointer<vtkLookupTable> grey;
    // The dialog starts with the table of entry 0, although no index change has taken place yet.
    grey.TakeReference(createGrayscaleLookupTable());
    expectSameTable(dialog.currentTable(), grey);

    EXPECT_EQ(dialog.preview()->minimumWidth(), 50);
    EXPECT_EQ(dialog.preview()->minimumHeight(), 20);
    EXPECT_EQ(dialog.preview()->maximumHeight(), 20);
    EXPECT_TRUE(dialog.preview()->enableHiDPI());
    vtkScalarBarActor *bar = dialog.colorBar();
    // The bar points to the dialog's own table and not to a copy, so each change has to be handed
    // to the bar too.
    EXPECT_EQ(bar->GetLookupTable(), dialog.currentTable());
    EXPECT_EQ(bar->GetOrientation(), VTK_ORIENT_HORIZONTAL);
    // Sizes are fractions of the viewport: from the corner at (0, 0), 1.0 spans the whole width
    // and 3.0 runs past the top edge of the strip.
    EXPECT_DOUBLE_EQ(bar->GetWidth(), 1.0);
    EXPECT_DOUBLE_EQ(bar->GetHeight(), 3.0);
    EXPECT_DOUBLE_EQ(bar->GetPositionCoordinate()->GetValue()[0], 0);
    EXPECT_DOUBLE_EQ(bar->GetPositionCoordinate()->GetValue()[1], 0);
    EXPECT_FALSE(bar->GetDrawAnnotations());
    EXPECT_FALSE(bar->GetDrawTickLabels());
    EXPECT_EQ(bar->GetNumberOfLabels(), 0);
    EXPECT_EQ(bar->GetTextPad(), 0);
    EXPECT_EQ(bar->GetAnnotationLeaderPadding(), 0);
    EXPECT_EQ(bar->GetVerticalTitleSeparation(), 0);
    vtkRenderer *renderer = dialog.preview()->renderWindow()->GetRenderers()->GetFirstRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(renderer->GetActiveCamera()->GetParallelProjection());
    EXPECT_TRUE(renderer->HasViewProp(bar));
    const QColor background = dialog.palette().color(dialog.backgroundRole());
    EXPECT_NEAR(renderer->GetBackground()[0], background.redF(), 1e-6);

    // Shown: the strip's ends show the table's end colours, without labels.
    Fixture f;
    f.dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.dialog));
    // The answer must be queued before the index changes, because the chooser is asked during
    // setCurrentIndex; with nothing queued the choice would be cancelled.
    f.answers << QColor(Qt::red);
    f.dialog.colorMapCombo()->setCurrentIndex(21);
    QApplication::processEvents();
    f.dialog.preview()->renderWindow()->Render();
    const QImage strip = f.dialog.preview()->grabFramebuffer();
    ASSERT_FALSE(strip.isNull());
    const int y = strip.height() / 2;
    // Samples 2 and 98 percent of the width, columns 6 and 294 of a strip 300 pixels wide. The
    // colours there are close to the ends but not equal to them, hence limits instead of exact
    // values.
    const QColor left = strip.pixelColor(strip.width() * 2 / 100, y);
    const QColor right = strip.pixelColor(strip.width() * 98 / 100, y);
    EXPECT_LT(left.red() + left.green() + left.blue(), 40);
    EXPECT_GT(right.red(), 215);
    EXPECT_LT(right.green() + right.blue(), 40);
}

// Follows one dialog through catalogue entries, accepted and cancelled HSV colours, invalid
// indices and presets. The steps build on each other: each expects the table and the colour left
// by the one before.
TEST(LookUpTableDialog, ColorMapsAndPresets)
{
    Fixture f;
    QComboBox *maps = f.dialog.colorMapCombo();

    // Every catalogue entry is the catalogue's table; the receiver does not own it.
    vtkLookupTable *held = nullptr;
    // Acts as a receiver that keeps the table: it registers the new one and gives up the old one.
    // In VTK, Delete drops a reference and destroys the object only with the last.
    QObject::connect(&f.dialog, &zelLookUpTableDialog::onChanged, [&](vtkLookupTable *t, QColor) {
        if (held)
            held->Delete();
        held = t;
        held->Register(nullptr);
    });
    // Index 0 comes last because the combo already stands there, and setting an unchanged index
    // would emit nothing.
    for (int i : {1, 2, 5, 10, 18, 20, 0}) {
        SCOPED_TRACE(i);
        vtkLookupTable *before = held;
        // Keeps the previous table alive past the change so that its count can be read. Dialog,
        // bar and receiver each let go, which leaves 1. In the first round nothing has been
        // emitted yet, so there is no table to hold.
        if (before)
            before->Register(nullptr);
        f.changed.clear();
        maps->setCurrentIndex(i);
        ASSERT_EQ(f.changed.count(), 1);
        EXPECT_EQ(f.changed.at(0).at(0).value<vtkLookupTable *>(), f.dialog.currentTable());
        EXPECT_EQ(f.changed.at(0).at(1).value<QColor>(), QColor(Qt::white));
        EXPECT_EQ(f.dialog.colorBar()->GetLookupTable(), f.dialog.currentTable());
        vtkSmartPointer<vtkLookupTable> expected;
        expected.TakeReference(createLookupTable(i));
        expectSameTable(f.dialog.currentTable(), expected);
        if (before) {
            // The dialog and the bar let go of the previous table: only our reference is left.
            EXPECT_EQ(before->GetReferenceCount(), 1);
            before->Delete();
        }
    }
    maps->setCurrentIndex(indexOf("Jet"));
    // The loop's last round cleared the spy and then recorded index 0; Jet makes the second
    // signal.
    EXPECT_EQ(f.changed.count(), 2);
    EXPECT_TRUE(f.offered.isEmpty());

    // "HSV Based": the chooser starts at white, then at the colour last accepted.
    f.changed.clear();
    f.answers << QColor(Qt::red);
    maps->setCurrentIndex(21);
    ASSERT_EQ(f.changed.count(), 1);
    EXPECT_EQ(f.offered, QList<QColor>({Qt::white}));
    EXPECT_EQ(f.changed.at(0).at(1).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(f.dialog.hsvColor(), QColor(Qt::red));
    vtkSmartPointer<vtkLookupTable> red;
    red.TakeReference(createHsvBasedLookupTable(Qt::red));
    expectSameTable(f.dialog.currentTable(), red);

    // Cancelled: the table stays, nothing is emitted, the combo goes back quietly.
    maps->setCurrentIndex(indexOf("Jet"));
    f.changed.clear();
    vtkLookupTable *jet = f.dialog.currentTable();
    QSignalSpy comboChanges(maps, qOverload<int>(&QComboBox::currentIndexChanged));
    maps->setCurrentIndex(21);
    EXPECT_EQ(f.changed.count(), 0);
    EXPECT_EQ(maps->currentIndex(), indexOf("Jet"));
    // The single signal is the move to 21. The return to Jet is silent; had it been emitted, the
    // count would be 2 and the Jet table would be built again.
    EXPECT_EQ(comboChanges.count(), 1);
    EXPECT_EQ(f.dialog.currentTable(), jet);
    EXPECT_EQ(f.dialog.hsvColor(), QColor(Qt::red));
    EXPECT_EQ(f.offered.size(), 2);
    EXPECT_EQ(f.offered.last(), QColor(Qt::red));
    // Choosing it again asks again.
    f.answers << QColor(0, 0, 255);
    // This works because the cancelled choice put the combo back on Jet. If it still stood at 21,
    // setting 21 again would emit nothing and the chooser would not open.
    maps->setCurrentIndex(21);
    EXPECT_EQ(f.offered.size(), 3);
    ASSERT_EQ(f.changed.count(), 1);
    EXPECT_EQ(f.changed.at(0).at(1).value<QColor>(), QColor(0, 0, 255));

    // Outside the list: nothing.
    f.changed.clear();
    vtkLookupTable *current = f.dialog.currentTable();
    // Called directly, as the combo cannot pass on an index beyond its items. 22 is the first
    // value past the end.
    for (int i : {-1, 22, 100})
        f.dialog.changeLookupTable(i);
    EXPECT_EQ(f.changed.count(), 0);
    EXPECT_EQ(f.dialog.currentTable(), current);

    // The preset combo only forwards its index.
    f.dialog.presetCombo->addItems({"CT-Bone", "CT-Skin"});
    f.dialog.presetCombo->setCurrentIndex(1);
    f.dialog.presetCombo->clear();
    // Filling an empty combo selects item 0, then 1 is set, and clear() reports -1. Receivers of
    // onPresetChanged must therefore expect -1 for no preset.
    ASSERT_EQ(f.presets.count(), 3);
    EXPECT_EQ(f.presets.at(0).at(0).toInt(), 0);
    EXPECT_EQ(f.presets.at(1).at(0).toInt(), 1);
    EXPECT_EQ(f.presets.at(2).at(0).toInt(), -1);
    EXPECT_EQ(f.changed.count(), 0);
    EXPECT_EQ(f.dialog.currentTable(), current);
    EXPECT_EQ(f.dialog.colorBar()->GetLookupTable(), current);
    // Gives back the receiver's last reference; the dialog still holds its own until it is
    // destroyed.
    if (held)
        held->Delete();
}
