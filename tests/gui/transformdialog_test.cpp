/*
 * Drives the volume transformation panel of a main window as a user would: fields are filled, a
 * tab is chosen, Apply is clicked, and the message, the volumes and the rest of the window are
 * compared with what should follow. Form finds the panel's widgets by object name and applyTab
 * presses the real button, so the fields and the current tab are the input. In small synthetic
 * grids a single bright voxel shows by its new index which way the data moved. Further tests
 * follow the effect on markups, the properties table, the layout of the fields and the slice
 * views.
 */
#include "volumedialogtestutil.h"
#include "slicepixels.h"

#include "gui/zel3dmodelpropertiestreewidget.h"
#include "gui/slice/zelqslicepropertiesdialog.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/zelqprojectdocwidget.h"
#include "gui/zelqviewcontainerwidget.h"
#include "gui/zelqtabwidget.h"
#include "gui/zelqtransformvolumedialog.h"
#include "markups/zelmarkupmanagers.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidgetItemIterator>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <vtkCellArray.h>
#include <vtkImagePlaneWidget.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <tuple>
#include <type_traits>
#include <functional>

using namespace dialogtest;
using TVX::zelQLayoutManager;
using TVX::zelQTransformVolumeDialog;

namespace {

// The exact text reported when there is no volume to act on: an empty list, or for resetOrigin
// also a list with nothing selected.
const char *const noVolume = "Couldn't find dicom or volume data!";

// findChild searches the whole tree below parent, not just its direct children. A missing name or
// a widget of another type records a failure and gives null, but doesn't end the test.
template <class T>
T *child(QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The panel's widgets, found by their object names.
struct Form
{
    // Only looks the widgets up and owns none of them, so a Form is usable as long as the panel
    // lives.
    explicit Form(QWidget *panel)
        : tabWidget(child<QTabWidget>(panel, "tabWidget")), buttonBox(child<QDialogButtonBox>(panel, "buttonBox")),
          axisXCheckBox(child<QCheckBox>(panel, "axisXCheckBox")),
          axisYCheckBox(child<QCheckBox>(panel, "axisYCheckBox")),
          axisZCheckBox(child<QCheckBox>(panel, "axisZCheckBox")),
          angleSpinBox(child<QDoubleSpinBox>(panel, "angleSpinBox")),
          centroidCheckBox(child<QCheckBox>(panel, "centroidCheckBox")),
          centerX(child<QDoubleSpinBox>(panel, "centerX")), centerY(child<QDoubleSpinBox>(panel, "centerY")),
          centerZ(child<QDoubleSpinBox>(panel, "centerZ")),
          translateX(child<QDoubleSpinBox>(panel, "translateX")),
          translateY(child<QDoubleSpinBox>(panel, "translateY")),
          translateZ(child<QDoubleSpinBox>(panel, "translateZ")),
          translateMarkupsCheckBox(child<QCheckBox>(panel, "translateMarkupsCheckBox")),
          scaleX(child<QDoubleSpinBox>(panel, "scaleX")), scaleY(child<QDoubleSpinBox>(panel, "scaleY")),
          scaleZ(child<QDoubleSpinBox>(panel, "scaleZ")), spacingX(child<QDoubleSpinBox>(panel, "spacingX")),
          spacingY(child<QDoubleSpinBox>(panel, "spacingY")), spacingZ(child<QDoubleSpinBox>(panel, "spacingZ"))
    {
        // The names carry the row and then the column as digits: r = 0 and c = 3 give "matrix03".
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                matrix[r][c] = child<QDoubleSpinBox>(panel, QByteArray("matrix").append(char('0' + r)).append(char('0' + c)).constData());
    }
    // Lets a Form held by value be written like a pointer, as in ui->scaleX.
    Form *operator->() { return this; }

    QTabWidget *tabWidget;
    QDialogButtonBox *buttonBox;
    QCheckBox *axisXCheckBox, *axisYCheckBox, *axisZCheckBox;
    QDoubleSpinBox *angleSpinBox;
    QCheckBox *centroidCheckBox;
    QDoubleSpinBox *centerX, *centerY, *centerZ;
    QDoubleSpinBox *translateX, *translateY, *translateZ;
    QCheckBox *translateMarkupsCheckBox;
    QDoubleSpinBox *scaleX, *scaleY, *scaleZ;
    QDoubleSpinBox *spacingX, *spacingY, *spacingZ;
    QDoubleSpinBox *matrix[4][4];
};

// Each call does a new lookup, but the result points at the same widgets, so a value set through
// one Form is seen through the next.
Form formOf(TVX::zelMainWindow &w)
{
    return Form(w.transformPanel);
}

// Applies the given tab through the panel's Apply button.
void applyTab(TVX::zelMainWindow &w, int tab)
{
    Form ui = formOf(w);
    // The current tab decides what Apply does, so it is chosen before the click.
    ui->tabWidget->setCurrentIndex(tab);
    QPushButton *apply = ui->buttonBox->button(QDialogButtonBox::Apply);
    // A failed ASSERT leaves this helper only; the calling test carries on.
    ASSERT_NE(apply, nullptr);
    // click() emits its signal before it returns, which is why the tests can read the message and
    // the volume right after applyTab.
    apply->click();
}

// setValue rounds to the box's decimals and clamps to its range, so an out-of-range number isn't
// stored as given: 0 in a scale field becomes 0.00001.
void setTriple(QDoubleSpinBox *x, QDoubleSpinBox *y, QDoubleSpinBox *z, double a, double b, double c)
{
    x->setValue(a);
    y->setValue(b);
    z->setValue(c);
}

// The four translatable kinds of the layout manager, one markup of each placed here.
struct PlacedMarkups
{
    // The cast is unchecked, so M has to be the type of the manager stored at that index.
    template <class M>
    static M &entry(zelQLayoutManager *layout, int index)
    {
        return *static_cast<M *>(layout->managerTable[index]);
    }
    explicit PlacedMarkups(zelQLayoutManager *layout)
        : fiducials(entry<TVX::zelFiducialWidgetManager>(layout, zelQLayoutManager::FiducialManager)),
          lines(entry<TVX::zelLineWidgetManager>(layout, zelQLayoutManager::LineManager)),
          rulers(entry<TVX::zelDistanceWidget3DManager>(layout, zelQLayoutManager::DistanceManager)),
          angles(entry<TVX::zelAngleWidget3DManager>(layout, zelQLayoutManager::AngleManager))
    {
        // These positions are repeated in shifts(), which subtracts them from the current ones, so
        // both lists have to change together.
        fiducials.createPlaced(TVX::zelFiducialWidgetManager::Points{{{3, 2, 1}}});
        lines.createPlaced({{{0, 0, 0}, {0, 5, 0}}});
        rulers.createPlaced({{{1, 2, 3}, {4, 5, 6}}});
        angles.createPlaced({{{2, 0, 0}, {0, 2, 0}, {1, 1, 1}}});
    }
    // The distinct shifts of every point (seeds and end points included) in
    // all their widgets since placement; one entry when they all moved alike.
    std::vector<std::array<double, 3>> shifts() const
    {
        // The set merges equal shifts by exact comparison. The coordinates are small whole
        // numbers, so a fiducial moved from (3, 2, 1) to (13, 2, 1) gives exactly (10, 0, 0), the
        // same as the other points.
        std::set<std::array<double, 3>> out;
        // Works for all four kinds: the length of placed sets how many points are read, from one
        // for a fiducial to three for an angle. Every widget of the group is read, so one that
        // lags behind adds a second entry to the result.
        auto collect = [&](auto &manager, const auto &placed) {
            EXPECT_EQ(manager.groups.size(), 1u);
            for (TVX::MarkupWidgetGroup *g : manager.groups) {
                EXPECT_EQ(g->widgets.size(), 4u);
                for (size_t w = 0; w < g->widgets.size(); ++w) {
                    double p[std::tuple_size<std::decay_t<decltype(placed)>>::value][3];
                    ASSERT_TRUE(manager.widget(g, w)->readPoints(p));
                    for (size_t k = 0; k < placed.size(); ++k)
                        out.insert({p[k][0] - placed[k][0], p[k][1] - placed[k][1], p[k][2] - placed[k][2]});
                }
            }
        };
        collect(fiducials, std::array<std::array<double, 3>, 1>{{{3, 2, 1}}});
        collect(lines, std::array<std::array<double, 3>, 2>{{{0, 0, 0}, {0, 5, 0}}});
        collect(rulers, std::array<std::array<double, 3>, 2>{{{1, 2, 3}, {4, 5, 6}}});
        collect(angles, std::array<std::array<double, 3>, 3>{{{2, 0, 0}, {0, 2, 0}, {1, 1, 1}}});
        return {out.begin(), out.end()};
    }

    TVX::zelFiducialWidgetManager &fiducials;
    TVX::zelLineWidgetManager &lines;
    TVX::zelDistanceWidget3DManager &rulers;
    TVX::zelAngleWidget3DManager &angles;
};

} // namespace

// Pins what a user meets first, before any volume is loaded or any field touched. Other tests lean
// on these defaults, for example on scale and spacing fields that start at a valid 1.
TEST(TransformDialog, FormOfTheMainWindowsPanel)
{
    Window t;
    zelQTransformVolumeDialog *panel = t.window.transformPanel;
    ASSERT_NE(panel, nullptr);
    Form ui(panel);
    EXPECT_EQ(panel->objectName(), "QTransformVolumeDialog");
    EXPECT_EQ(panel->windowTitle(), "Transformation");

    QStringList tabs;
    for (int i = 0; i < ui->tabWidget->count(); ++i)
        tabs << ui->tabWidget->tabText(i);
    // The order matters beyond its looks: applyTab passes constants such as RotateTab to
    // setCurrentIndex, so they have to agree with these positions.
    EXPECT_EQ(tabs, QStringList({"Rotate", "Translate", "Scale", "Voxel Spacing", "Matrix"}));
    EXPECT_EQ(ui->tabWidget->currentIndex(), 0);

    // The decimals are part of the contract because a spin box rounds to them: six are enough to
    // hold the minimum 0.00001, while three would turn it into 0.
    struct Range
    {
        QDoubleSpinBox *box;
        int decimals;
        double minimum, maximum, value;
        const char *toolTip;
    };
    // Of the matrix cells, the diagonal ones start at 1 and the others at 0, so an untouched
    // Matrix tab stands for the identity, which IdentityMatrixKeepsTheVoxels applies.
    const Range ranges[] = {
        {ui->angleSpinBox, 3, -360, 360, 0, ""},
        {ui->centerX, 6, -999999, 999999, 0, ""},
        {ui->centerZ, 6, -999999, 999999, 0, ""},
        {ui->translateX, 6, -999999, 999999, 0, ""},
        {ui->translateZ, 6, -999999, 999999, 0, ""},
        {ui->scaleX, 6, 0.00001, 999999, 1, "Specify the physical dimension along X-axis in millimeter."},
        {ui->scaleY, 6, 0.00001, 999999, 1, "Specify the physical dimension along Y-axis in millimeter."},
        {ui->scaleZ, 6, 0.00001, 999999, 1, "Specify the physical dimension along Z-axis in millimeter."},
        {ui->spacingX, 6, 0.00001, 999999, 1, "Specify the voxel spacing along X-axis in millimeter."},
        {ui->spacingY, 6, 0.00001, 999999, 1, "Specify the voxel spacing along Y-axis in millimeter."},
        {ui->spacingZ, 6, 0.00001, 999999, 1, "Specify the voxel spacing along Z-axis in millimeter."},
        {ui->matrix[0][0], 3, -999999, 999999, 1, ""},
        {ui->matrix[0][3], 3, -999999, 999999, 0, ""},
        {ui->matrix[3][0], 3, -999999, 999999, 0, ""},
        {ui->matrix[3][3], 3, -999999, 999999, 1, ""},
    };
    for (const Range &r : ranges) {
        SCOPED_TRACE(r.box->objectName().toStdString());
        EXPECT_EQ(r.box->decimals(), r.decimals);
        EXPECT_DOUBLE_EQ(r.box->minimum(), r.minimum);
        EXPECT_DOUBLE_EQ(r.box->maximum(), r.maximum);
        EXPECT_DOUBLE_EQ(r.box->value(), r.value);
        EXPECT_EQ(r.box->toolTip(), r.toolTip);
    }
    for (QCheckBox *axis : {ui->axisXCheckBox, ui->axisYCheckBox, ui->axisZCheckBox})
        EXPECT_FALSE(axis->isChecked());
    EXPECT_TRUE(ui->centroidCheckBox->isChecked());
    EXPECT_FALSE(ui->translateMarkupsCheckBox->isChecked());
    EXPECT_TRUE(ui->translateMarkupsCheckBox->text().isEmpty());

    // Ok and Cancel exist but stay hidden, also after the style changes the window's
    // construction made (a button box shows its buttons again on each).
    QStringList hidden, shown;
    // isVisibleTo asks whether a button would show if the panel did. The window is never shown
    // here, so isVisible would be false for Apply too. Removing '&' drops a mnemonic from the
    // text.
    for (QPushButton *button : panel->findChildren<QPushButton *>())
        (button->isVisibleTo(panel) ? shown : hidden) << button->text().remove('&');
    // Sorted because the order in which the buttons are found is not what is being checked.
    hidden.sort();
    EXPECT_EQ(hidden, QStringList({"Cancel", "OK"}));
    EXPECT_EQ(shown, QStringList({"Apply"}));

    // The centre fields follow "Centroid": enabled only while it is unchecked.
    for (QDoubleSpinBox *c : {ui->centerX, ui->centerY, ui->centerZ})
        EXPECT_FALSE(c->isEnabled());
    ui->centroidCheckBox->setChecked(false);
    for (QDoubleSpinBox *c : {ui->centerX, ui->centerY, ui->centerZ})
        EXPECT_TRUE(c->isEnabled());
    ui->centroidCheckBox->setChecked(true);
    for (QDoubleSpinBox *c : {ui->centerX, ui->centerY, ui->centerZ})
        EXPECT_FALSE(c->isEnabled());
}

// One row per tab: the selected volume changes as the tab says, the unselected
// one keeps its voxels, origin and spacing.
TEST(TransformDialog, EachTabChangesOnlySelectedVolumes)
{
    // fill types into the form, tab says which tab is applied, and check looks at the selected
    // volume alone.
    struct Row
    {
        const char *name;
        int tab;
        std::function<void(Form &)> fill;
        const char *message;
        std::function<void(const TVX::zelVolume *)> check;
    };
    // A bright voxel at (7, 4, 3) of an 11 x 9 x 7 grid, centre (5, 4, 3).
    const Row rows[] = {
        {"rotate", zelQTransformVolumeDialog::RotateTab,
         [](Form &ui) {
             ui->axisZCheckBox->setChecked(true);
             ui->angleSpinBox->setValue(90);
         },
         "Volume data been has reoriented!",
         [](const TVX::zelVolume *v) {
             // The output samples the input at T p: the visible turn is -90 degrees.
             const auto peak = brightest(v);
             // The voxel lies at offset (2, 0, 0) from the centre. A turn of -90 degrees about z
             // takes that to (0, -2, 0), hence (5, 4 - 2, 3); a turn the other way would give (5,
             // 6, 3).
             EXPECT_EQ(peak.first, (std::array<int, 3>{5, 2, 3}));
             // A lower bound instead of an exact value leaves room for a small loss in resampling.
             EXPECT_GT(peak.second, 60000);
             // The turn happens inside the grid, which itself stays where it was.
             EXPECT_EQ(origin(v), (std::array<double, 3>{0, 0, 0}));
         }},
        {"translate", zelQTransformVolumeDialog::TranslateTab,
         [](Form &ui) { setTriple(ui->translateX, ui->translateY, ui->translateZ, 10, -2.5, 0); },
         "Origin of the selected volume has been translated successfully!",
         [](const TVX::zelVolume *v) {
             EXPECT_EQ(origin(v), (std::array<double, 3>{10, -2.5, 0}));
             EXPECT_EQ(brightest(v).first, (std::array<int, 3>{7, 4, 3}));
             // The volume's own origin and bounds have to follow as well. The first voxel sits on
             // the origin, so the lower x bound is 10 too.
             EXPECT_DOUBLE_EQ(v->origin[0], 10.0);
             EXPECT_DOUBLE_EQ(v->bounds[0], 10.0);
         }},
        {"scale", zelQTransformVolumeDialog::ScaleTab,
         [](Form &ui) { setTriple(ui->scaleX, ui->scaleY, ui->scaleZ, 20, 16, 3); },
         "Volume data been has rescaled!",
         [](const TVX::zelVolume *v) {
             // The typed values are whole extents in millimetres, and the spacing is the extent
             // divided by dimension - 1: 20 / 10 = 2, 16 / 8 = 2 and 3 / 6 = 0.5.
             EXPECT_EQ(spacing(v), (std::array<double, 3>{2, 2, 0.5}));
             EXPECT_DOUBLE_EQ(v->bounds[1] - v->bounds[0], 20.0);
             EXPECT_DOUBLE_EQ(v->bounds[5] - v->bounds[4], 3.0);
             EXPECT_EQ(brightest(v).first, (std::array<int, 3>{7, 4, 3}));
         }},
        {"voxel spacing", zelQTransformVolumeDialog::VoxelSpacingTab,
         [](Form &ui) { setTriple(ui->spacingX, ui->spacingY, ui->spacingZ, 0.5, 0.25, 2); },
         "Voxel spacing has been adjusted!",
         [](const TVX::zelVolume *v) {
             EXPECT_EQ(spacing(v), (std::array<double, 3>{0.5, 0.25, 2}));
             EXPECT_DOUBLE_EQ(v->spacing[2], 2.0);
             // Only the distance between voxels changes. Nothing is resampled, so the bright voxel
             // keeps its index.
             EXPECT_EQ(brightest(v).first, (std::array<int, 3>{7, 4, 3}));
         }},
        {"matrix", zelQTransformVolumeDialog::MatrixTab,
         // Row 0, column 3: x translation by 2, so the output at p shows the input at p + 2.
         [](Form &ui) { ui->matrix[0][3]->setValue(2); },
         "Volume data been has rescaled!",
         [](const TVX::zelVolume *v) {
             const auto peak = brightest(v);
             // The voxels are one unit apart, so a shift of 2 is two voxels: 7 - 2 = 5.
             EXPECT_EQ(peak.first, (std::array<int, 3>{5, 4, 3}));
             EXPECT_GT(peak.second, 60000);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new window for each row, so that fields filled for one tab can't act on the next.
        Window t;
        TVX::zelVolume *selected = t.addVolume(brightVoxelImage(11, 9, 7, {7, 4, 3}));
        // Holds the same voxels as the selected volume, so a tool that reached it as well would
        // change it in the same visible way.
        TVX::zelVolume *unselected = t.addVolume(brightVoxelImage(11, 9, 7, {7, 4, 3}), false);
        const Snapshot before(unselected);

        Form form = formOf(t.window);
        row.fill(form);
        applyTab(t.window, row.tab);

        EXPECT_EQ(t.message(), row.message);
        row.check(selected);
        EXPECT_TRUE(Snapshot(unselected) == before);
    }
}

// Two ways to ask for no turn: an angle without an axis, then an axis with angle 0. Neither may
// touch the volume or give a message, not even one of success.
TEST(TransformDialog, RotateWithoutAxisOrAngleDoesNothing)
{
    Window t;
    TVX::zelVolume *volume = t.addVolume(brightVoxelImage(11, 9, 7, {7, 4, 3}));
    const Snapshot before(volume);
    Form ui = formOf(t.window);

    ui->angleSpinBox->setValue(45);
    applyTab(t.window, zelQTransformVolumeDialog::RotateTab);
    EXPECT_TRUE(t.message().isEmpty());
    EXPECT_TRUE(Snapshot(volume) == before);

    ui->axisXCheckBox->setChecked(true);
    ui->angleSpinBox->setValue(0);
    applyTab(t.window, zelQTransformVolumeDialog::RotateTab);
    EXPECT_TRUE(t.message().isEmpty());
    EXPECT_TRUE(Snapshot(volume) == before);
}

// X and Z checked: one oblique axis (1, 0, 1). With spacing (1, sqrt 2, 1) the turn of
// 90 degrees about it maps the grid onto itself: the input voxel c + (4, 0, -4)
// (index offsets) is sampled at the output voxel c - 4 along y.
TEST(TransformDialog, RotateAboutObliqueAxisThroughBoundsCentre)
{
    Window t;
    const double root2 = std::sqrt(2.0);
    // The centre is voxel (10, 10, 10). The bright voxel lies (4, 0, -4) from it, at right angles
    // to the axis and 4 * sqrt 2 long. Along y, four voxels of sqrt 2 are just as long, so the
    // quarter turn ends on a grid point.
    TVX::zelVolume *volume = t.addVolume(brightVoxelImage(21, 21, 21, {14, 10, 6}, {1, root2, 1}));
    Form ui = formOf(t.window);
    ui->axisXCheckBox->setChecked(true);
    ui->axisZCheckBox->setChecked(true);
    ui->angleSpinBox->setValue(90);
    applyTab(t.window, zelQTransformVolumeDialog::RotateTab);

    EXPECT_EQ(t.message(), "Volume data been has reoriented!");
    const auto peak = brightest(volume);
    // y is 10 - 4 = 6. A turn the other way would give 14, and separate turns about X and then Z
    // would not end on this line at all.
    EXPECT_EQ(peak.first, (std::array<int, 3>{10, 6, 10}));
    EXPECT_GT(peak.second, 65000);
    // The output grid is the input grid; it is not enlarged to hold turned corners.
    EXPECT_EQ(dimensions(volume), (std::array<int, 3>{21, 21, 21}));

}

// "Centroid" off: the typed centre, here the grid's corner voxel (0, 0, 0).
TEST(TransformDialog, RotateAboutTypedCentre)
{
    Window u;
    // The result tells which centre was used: about the bounds' centre (5, 4, 3) this voxel would
    // go to (3, 9, 0), outside the nine rows of the grid.
    TVX::zelVolume *cornered = u.addVolume(brightVoxelImage(11, 9, 7, {0, 2, 0}));
    Form form = formOf(u.window);
    form->centroidCheckBox->setChecked(false);
    setTriple(form->centerX, form->centerY, form->centerZ, 0, 0, 0);
    form->axisZCheckBox->setChecked(true);
    form->angleSpinBox->setValue(90);
    applyTab(u.window, zelQTransformVolumeDialog::RotateTab);
    // T p = R p about the origin: input (0, 2, 0) is sampled at p = R^T (0, 2, 0) = (2, 0, 0).
    EXPECT_EQ(brightest(cornered).first, (std::array<int, 3>{2, 0, 0}));
}

// Applies the same offset twice, first with the markups box unchecked and then checked, and
// follows the markups that should move as well as two kinds that should not.
TEST(TransformDialog, TranslateMovesMarkupsOnlyWhenAsked)
{
    Window t;
    PlacedMarkups markups(t.window.layoutManager);
    auto &captions = PlacedMarkups::entry<TVX::zelCaptionWidgetManager>(t.window.layoutManager,
                                                                        zelQLayoutManager::CaptionManager);
    const double anchor[3] = {7, 8, 9};
    TVX::MarkupWidgetGroup *indicator = captions.createPlaced(anchor);
    // Indicators stay where they are.
    auto indicatorStays = [&] {
        for (vtkAbstractWidget *w : indicator->widgets) {
            double p[3];
            TVX::zelCaptionWidget::SafeDownCast(w)->captionRepresentation->GetAnchorPosition(p);
            EXPECT_EQ((std::array<double, 3>{p[0], p[1], p[2]}), (std::array<double, 3>{7, 8, 9}));
        }
    };
    TVX::zelVolume *volume = t.addVolume(brightVoxelImage(5, 5, 5, {1, 1, 1}));
    Form ui = formOf(t.window);
    // A polyline's nodes stay where they are.
    TVX::MarkupWidgetGroup *polyline = PlacedMarkups::entry<TVX::zelContourWidgetManager>(t.window.layoutManager,
                                                                          zelQLayoutManager::ContourManager)
                         .createPlaced("P");
    const std::vector<std::array<double, 3>> nodes = {{1, 1, 0}, {4, 1, 0}, {4, 3, 2}};
    {
        // The nodes are handed over as one polyline cell. InsertNextCell(3) announces three point
        // ids, and the loop has to supply exactly that many; InsertNextPoint returns the id of the
        // point it adds, so the cell lists 0, 1, 2.
        vtkNew<vtkPoints> points;
        vtkNew<vtkCellArray> line;
        line->InsertNextCell(3);
        for (const auto &p : nodes)
            line->InsertCellPoint(points->InsertNextPoint(p.data()));
        vtkNew<vtkPolyData> chain;
        chain->SetPoints(points);
        chain->SetLines(line);
        for (vtkAbstractWidget *w : polyline->widgets)
            TVX::zelContourWidget::SafeDownCast(w)->Initialize(chain, 1);
    }
    auto nodesStayPut = [&] {
        for (vtkAbstractWidget *w : polyline->widgets) {
            vtkContourRepresentation *rep = TVX::zelContourWidget::SafeDownCast(w)->contourRepresentation;
            // An ASSERT, since p would stay unset for a node that doesn't exist.
            ASSERT_EQ(rep->GetNumberOfNodes(), 3);
            for (int k = 0; k < 3; ++k) {
                std::array<double, 3> p;
                rep->GetNthNodeWorldPosition(k, p.data());
                EXPECT_EQ(p, nodes[size_t(k)]);
            }
        }
    };
    // Run once before any tool, so that a difference found later comes from the tool and not from
    // how the nodes were set up.
    nodesStayPut();

    // All offsets 0: nothing at all.
    applyTab(t.window, zelQTransformVolumeDialog::TranslateTab);
    EXPECT_TRUE(t.message().isEmpty());
    EXPECT_EQ(origin(volume), (std::array<double, 3>{0, 0, 0}));

    setTriple(ui->translateX, ui->translateY, ui->translateZ, 10, 0, 0);
    applyTab(t.window, zelQTransformVolumeDialog::TranslateTab);
    EXPECT_EQ(origin(volume), (std::array<double, 3>{10, 0, 0}));
    // One entry of zeros means that points were read and none had moved; an empty list would mean
    // that no point was read.
    EXPECT_EQ(markups.shifts(), (std::vector<std::array<double, 3>>{{0, 0, 0}}));

    // The offset fields still hold (10, 0, 0), so the next Apply takes the volume from 10 to 20,
    // while the markups make only this second step and end at a shift of 10.
    ui->translateMarkupsCheckBox->setChecked(true);
    applyTab(t.window, zelQTransformVolumeDialog::TranslateTab);
    EXPECT_EQ(t.message(), "Origin of the selected volume has been translated successfully!");
    EXPECT_EQ(origin(volume), (std::array<double, 3>{20, 0, 0}));
    EXPECT_EQ(markups.shifts(), (std::vector<std::array<double, 3>>{{10, 0, 0}}));
    indicatorStays();
    nodesStayPut();
    // However the markups were moved, rendering must not be left paused afterwards.
    EXPECT_FALSE(t.view()->isRenderPaused());
}

// Two selected volumes with different origins tell one common offset from a reset of each volume.
// The offset is (-5, -6, -7), from the first selected one, so the second goes from (1, 1, 1) to
// (-4, -5, -6). The unselected volume is added before both, so "first" has to mean first among the
// selected.
TEST(TransformDialog, ResetOriginMovesSelectedVolumesAndMarkupsByTheFirstOrigin)
{
    Window t;
    PlacedMarkups markups(t.window.layoutManager);
    // Only the origin counts in this test; the voxel values are filler.
    auto image = [](std::array<double, 3> o) { return ushortImage(4, 4, 4, [](int i, int, int) { return i; }, {1, 1, 1}, o); };
    TVX::zelVolume *unselected = t.addVolume(image({2, 2, 2}), false);
    TVX::zelVolume *first = t.addVolume(image({5, 6, 7}));
    TVX::zelVolume *second = t.addVolume(image({1, 1, 1}));

    // Called directly because it belongs to no tab; users reach it through the "Translate to
    // Origin" menu entry.
    t.window.transformPanel->resetOrigin();
    EXPECT_EQ(t.message(), "Origin of the selected volume has been translated successfully!");
    EXPECT_EQ(origin(first), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(origin(second), (std::array<double, 3>{-4, -5, -6}));
    EXPECT_EQ(origin(unselected), (std::array<double, 3>{2, 2, 2}));
    // The markups move whether or not "Translate Markups:" is checked.
    EXPECT_EQ(markups.shifts(), (std::vector<std::array<double, 3>>{{-5, -6, -7}}));

    // Nothing selected: no volume to take the offset from.
    first->selected = second->selected = false;
    t.clearMessage();
    t.window.transformPanel->resetOrigin();
    EXPECT_EQ(t.message(), noVolume);
    EXPECT_EQ(origin(unselected), (std::array<double, 3>{2, 2, 2}));
    EXPECT_EQ(markups.shifts(), (std::vector<std::array<double, 3>>{{-5, -6, -7}}));
}

// Filling the fields from a volume and applying them unchanged has to be a round trip without
// loss.
TEST(TransformDialog, ScaleFromPrefilledFieldsKeepsTheVolume)
{
    Window t;
    TVX::zelVolume *volume = t.addVolume(ushortImage(11, 9, 7, [](int i, int j, int k) { return i + j + k; },
                                                   {0.5, 1.25, 2}, {3, 4, 5}));
    // Makes this the current volume of the slice views before the fields are filled.
    t.window.layoutManager->sliceViewsManager->setVolume(volume);
    Form ui = formOf(t.window);

    t.window.transformPanel->updateVolumeFields();
    // The size is (dimension - 1) * spacing, from the first voxel centre to the last: 10 * 0.5 =
    // 5, 8 * 1.25 = 10 and 6 * 2 = 12. The Scale tab divides by the same dimension - 1.
    EXPECT_DOUBLE_EQ(ui->scaleX->value(), 5.0);
    EXPECT_DOUBLE_EQ(ui->scaleY->value(), 10.0);
    EXPECT_DOUBLE_EQ(ui->scaleZ->value(), 12.0);
    EXPECT_DOUBLE_EQ(ui->spacingX->value(), 0.5);
    EXPECT_DOUBLE_EQ(ui->spacingY->value(), 1.25);
    EXPECT_DOUBLE_EQ(ui->spacingZ->value(), 2.0);

    const Snapshot before(volume);
    vtkImageData *image = volume->image;
    applyTab(t.window, zelQTransformVolumeDialog::ScaleTab);
    EXPECT_EQ(t.message(), "Volume data been has rescaled!");
    // The image object itself has to stay, not just its contents.
    EXPECT_EQ(volume->image, image);
    // An exact comparison works because these numbers divide without rounding: 10 / 8 is exactly
    // 1.25.
    EXPECT_TRUE(Snapshot(volume) == before);
    EXPECT_DOUBLE_EQ(volume->spacing[1], 1.25);
}

TEST(TransformDialog, ScaleOnOneVoxelAxisStaysFinite)
{
    Window t;
    // With a single voxel along z, dimension - 1 is 0. The size comes out as 0 * 0.7 = 0, and a
    // typed size can't be divided by the number of gaps to give a spacing.
    TVX::zelVolume *volume = t.addVolume(ushortImage(6, 5, 1, [](int i, int j, int) { return i * j; }, {1, 1, 0.7}));
    t.window.layoutManager->sliceViewsManager->setVolume(volume);
    Form ui = formOf(t.window);

    // The one-voxel axis has no extent: its field stops at the minimum and is refused.
    t.window.transformPanel->updateVolumeFields();
    EXPECT_DOUBLE_EQ(ui->scaleZ->value(), 0.00001);
    applyTab(t.window, zelQTransformVolumeDialog::ScaleTab);
    EXPECT_EQ(t.message(), "Please specify valid scale values!");
    // The sizes for x and y were valid, but a refusal holds for all three axes together.
    EXPECT_EQ(spacing(volume), (std::array<double, 3>{1, 1, 0.7}));

    // A typed size on that axis becomes its spacing.
    ui->scaleZ->setValue(3);
    applyTab(t.window, zelQTransformVolumeDialog::ScaleTab);
    EXPECT_EQ(t.message(), "Volume data been has rescaled!");
    // x and y still hold their prefilled sizes 5 and 4, which give back a spacing of 1: 5 / 5 and
    // 4 / 4.
    EXPECT_EQ(spacing(volume), (std::array<double, 3>{1, 1, 3}));
}

// Puts the smallest value the fields let through on one axis at a time and a good one on the other
// two, so each axis needs a check of its own. The minimum itself counts as too small, so the limit
// lies above it.
TEST(TransformDialog, TooSmallSizesAndSpacingsAreRefused)
{
    Window t;
    TVX::zelVolume *volume = t.addVolume(ushortImage(4, 4, 4, [](int i, int, int) { return i; }));
    // Taken once, before the loop, so a change made on any axis would still show at the end.
    const Snapshot before(volume);
    Form ui = formOf(t.window);
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        QDoubleSpinBox *spacingFields[3] = {ui->spacingX, ui->spacingY, ui->spacingZ};
        QDoubleSpinBox *scaleFields[3] = {ui->scaleX, ui->scaleY, ui->scaleZ};
        for (int i = 0; i < 3; ++i) {
            spacingFields[i]->setValue(i == axis ? 0.00001 : 2.0);
            scaleFields[i]->setValue(i == axis ? 0.00001 : 2.0);
        }
        t.clearMessage();
        applyTab(t.window, zelQTransformVolumeDialog::VoxelSpacingTab);
        EXPECT_EQ(t.message(), "Please specify valid spacing values!");
        t.clearMessage();
        applyTab(t.window, zelQTransformVolumeDialog::ScaleTab);
        EXPECT_EQ(t.message(), "Please specify valid scale values!");
        EXPECT_TRUE(Snapshot(volume) == before);
    }
}

// The matrix fields are left at their defaults. The voxel formula makes neighbours differ along
// each axis, so a slip by one voxel would show, and the uneven spacing and origin let rounding
// errors in the mapping come to light.
TEST(TransformDialog, IdentityMatrixKeepsTheVoxels)
{
    Window t;
    TVX::zelVolume *volume = t.addVolume(
        ushortImage(13, 11, 9, [](int i, int j, int k) { return (i * 7919 + j * 104729 + k * 31) % 4096; }, {0.7, 0.9, 1.3},
                  {-4, 2, 8}));
    const Snapshot before(volume);
    applyTab(t.window, zelQTransformVolumeDialog::MatrixTab);
    EXPECT_EQ(t.message(), "Volume data been has rescaled!");
    EXPECT_TRUE(Snapshot(volume) == before);
}

// With no volume loaded every tab reports it, after its own no-op or value check.
TEST(TransformDialog, EmptyListIsReportedOnEveryTab)
{
    Window t;
    Form ui = formOf(t.window);
    // An axis, an angle and an offset are needed first: without them Rotate and Translate do
    // nothing and wouldn't get as far as reporting. The other tabs start with values that pass
    // their checks.
    ui->axisYCheckBox->setChecked(true);
    ui->angleSpinBox->setValue(30);
    ui->translateX->setValue(1);
    for (int tab = 0; tab < 5; ++tab) {
        SCOPED_TRACE(tab);
        // Each tab gives the same text, so without clearing, the message of one tab would pass for
        // that of the next.
        t.clearMessage();
        applyTab(t.window, tab);
        EXPECT_EQ(t.message(), noVolume);
    }
    t.clearMessage();
    t.window.transformPanel->updateVolumeFields();
    EXPECT_EQ(t.message(), noVolume);
    t.clearMessage();
    t.window.transformPanel->resetOrigin();
    EXPECT_EQ(t.message(), noVolume);

    // There is still no volume, yet the complaint is now about the value, which shows that the
    // values are checked first.
    ui->scaleX->setValue(0.00001);
    applyTab(t.window, zelQTransformVolumeDialog::ScaleTab);
    EXPECT_EQ(t.message(), "Please specify valid scale values!");
}

TEST(TransformDialog, OkCancelAndCloseRestoreTheProjectTab)
{
    Window t;
    TVX::zelQTabWidget *tabs = t.window.projectPanel->tabWidget();
    // A dialog separate from the window's own panel but tied to the same window, so the endings
    // act on that window's project tabs.
    zelQTransformVolumeDialog dialog(nullptr, &t.window);
    const std::function<void()> endings[] = {
        [&] { dialog.ok_cb(); },
        [&] { dialog.cancel_cb(); },
        // Not shown: windows of parallel GUI tests would take the focus from each other.
        [&] { EXPECT_TRUE(dialog.close()); },
    };
    for (const auto &end : endings) {
        // Brings the task tab to the front again for each ending, because the one before has just
        // switched back to the first tab.
        t.window.projectPanel->setTaskWidget(new QWidget);
        // Without this, an ending that did nothing could pass by finding tab 0 already current.
        ASSERT_EQ(tabs->currentIndex(), 1);
        end();
        EXPECT_EQ(tabs->currentIndex(), 0);
    }
}

TEST(TransformDialog, ToolsEntriesReachThePanel)
{
    Window t;
    TVX::zelVolume *volume = t.addVolume(ushortImage(11, 9, 7, [](int i, int, int) { return i; }, {0.5, 1, 2}, {3, 4, 5}));
    t.window.layoutManager->sliceViewsManager->setVolume(volume);
    Form ui = formOf(t.window);

    QAction *scale = menuEntry(t.window.volumeMenu, {"Tools", "Scale..."});
    ASSERT_NE(scale, nullptr);
    // The entry has to switch the tab and also refill the fields from the volume. The scale fields
    // start at 1, so 10 * 0.5 = 5 and 6 * 2 = 12 can come only from a refill.
    scale->trigger();
    EXPECT_EQ(ui->tabWidget->currentIndex(), zelQTransformVolumeDialog::ScaleTab);
    EXPECT_DOUBLE_EQ(ui->scaleX->value(), 5.0);
    EXPECT_DOUBLE_EQ(ui->scaleZ->value(), 12.0);
    EXPECT_DOUBLE_EQ(ui->spacingY->value(), 1.0);

    QAction *toOrigin = menuEntry(t.window.volumeMenu, {"Tools", "Translate to Origin"});
    ASSERT_NE(toOrigin, nullptr);
    // Takes effect at once, without a click on Apply.
    toOrigin->trigger();
    EXPECT_EQ(t.message(), "Origin of the selected volume has been translated successfully!");
    EXPECT_EQ(origin(volume), (std::array<double, 3>{0, 0, 0}));
}

// Kept as the panel always did: volumes loaded but none selected changes nothing
// and still reports the tab's outcome.
TEST(TransformDialog, NothingSelectedChangesNothingButReports)
{
    // resetOrigin is different: with nothing selected it reports that there is no volume, as it
    // needs one to take its offset from.
    Window t;
    TVX::zelVolume *volume = t.addVolume(brightVoxelImage(5, 5, 5, {1, 2, 3}), false);
    const Snapshot before(volume);
    Form ui = formOf(t.window);
    ui->spacingX->setValue(3);
    applyTab(t.window, zelQTransformVolumeDialog::VoxelSpacingTab);
    EXPECT_EQ(t.message(), "Voxel spacing has been adjusted!");
    EXPECT_TRUE(Snapshot(volume) == before);
}

namespace {

// Walks the whole tree, nested rows included, and returns the second column of the first row whose
// first column equals label. With no such row the result is an empty string, which then fails
// against the expected text.
QString tableRow(TVX::zelMainWindow &w, const char *label)
{
    for (QTreeWidgetItemIterator it(w.propertiesTable); *it; ++it)
        if ((*it)->text(0) == label)
            return (*it)->text(1);
    return QString();
}

} // namespace

// Each tool leaves the properties table showing the volume as it now is.
TEST(TransformDialog, ToolsLeaveThePropertiesTableTrue)
{
    // label names the row the tool should have changed, or for Rotate should have kept, and
    // expected is its full text afterwards.
    struct Row
    {
        const char *name;
        int tab;
        std::function<void(Form &)> fill;
        const char *label, *expected;
    };
    // The sizes for "Scale x2" are twice (dimension - 1) * spacing: 2 * 19 * 0.957 = 36.366, which
    // over 19 gaps gives 1.914, and 2 * 9 * 2.5 = 45, which over 9 gives 5.
    const Row rows[] = {
        {"Scale x2", zelQTransformVolumeDialog::ScaleTab,
         [](Form &ui) { setTriple(ui->scaleX, ui->scaleY, ui->scaleZ, 2 * 19 * 0.957, 2 * 19 * 0.957, 2 * 9 * 2.5); },
         "Voxel Spacing", "1.914 x 1.914 x 5 mm"},
        {"Spacing", zelQTransformVolumeDialog::VoxelSpacingTab,
         [](Form &ui) { setTriple(ui->spacingX, ui->spacingY, ui->spacingZ, 0.5, 0.75, 3); }, "Voxel Spacing",
         "0.5 x 0.75 x 3 mm"},
        {"Translate", zelQTransformVolumeDialog::TranslateTab,
         [](Form &ui) { setTriple(ui->translateX, ui->translateY, ui->translateZ, 10, -5, 2); }, "Physical Origin",
         "10, -5, 2 mm"},
        {"Rotate", zelQTransformVolumeDialog::RotateTab,
         [](Form &ui) {
             ui->axisZCheckBox->setChecked(true);
             ui->angleSpinBox->setValue(90);
         },
         "Voxel Spacing", "0.957 x 0.957 x 2.5 mm"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Window t;
        // Comes first in the list and has other dimensions, so a table filled from the wrong
        // volume would not match.
        t.addVolume(ushortImage(8, 8, 8, [](int i, int, int) { return i; }), false);
        TVX::zelVolume *ct = t.addVolume(
            ushortImage(20, 20, 10, [](int i, int j, int k) { return i + j + k; }, {0.957, 0.957, 2.5}));
        t.window.activateVolume(ct);
        // The table is filled by hand here and not again, so the text read after Apply has to come
        // from the tool's own refresh.
        t.window.propertiesTable->showVolumeProperties(ct);
        ASSERT_EQ(tableRow(t.window, "Voxel Spacing"), "0.957 x 0.957 x 2.5 mm");
        Form ui = formOf(t.window);
        row.fill(ui);
        applyTab(t.window, row.tab);
        EXPECT_EQ(tableRow(t.window, row.label), row.expected);
        // None of the tools changes the number of voxels, so this row stays the same in each case.
        EXPECT_EQ(tableRow(t.window, "Voxel Dimensions"), "20 x 20 x 10 voxels");
    }
}

// At the dock's default width every field of every tab is in view without scrolling
// and shows whole, beside its label, and every tab title shows whole.
TEST(TransformDialog, EveryFieldIsInViewAtTheDefaultDockWidth)
{
    Window t;
    t.window.show();
    // Widgets get their final geometry only once the window is really on screen, so nothing is
    // measured before.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    QAction *rotate = menuEntry(t.window.volumeMenu, {"Tools", "Rotate..."});
    ASSERT_NE(rotate, nullptr);
    rotate->trigger();
    zelQTransformVolumeDialog *panel = t.window.transformPanel;
    // Lets pending layout requests run before positions and sizes are read.
    QApplication::processEvents();
    ASSERT_TRUE(panel->isVisible());
    Form ui(panel);
    auto *scroll = child<QScrollArea>(panel, "scrollArea");
    ASSERT_NE(scroll, nullptr);
    QTabBar *tabs = ui->tabWidget->tabBar();
    for (int tab = 0; tab < ui->tabWidget->count(); ++tab) {
        SCOPED_TRACE(ui->tabWidget->tabText(tab).toStdString());
        // The whole title, inside the row shown.
        const QRect title = tabs->tabRect(tab);
        // A narrower tab would have to shorten its title.
        EXPECT_GE(title.width(), tabs->fontMetrics().horizontalAdvance(ui->tabWidget->tabText(tab)));
        EXPECT_TRUE(tabs->rect().contains(title));
        // The title is also mapped into the viewport's coordinates, since a tab can lie whole
        // within the tab bar and still be cut off by the scroll area around it.
        EXPECT_TRUE(scroll->viewport()->rect().contains(QRect(tabs->mapTo(scroll->viewport(), title.topLeft()),
                                                              title.size())));
        ui->tabWidget->setCurrentIndex(tab);
        // A page is laid out when it becomes the current one, so the events are processed after
        // each switch.
        QApplication::processEvents();
        QWidget *page = ui->tabWidget->widget(tab);
        QList<QWidget *> fields;
        // findChildren goes down to any depth, and the type test drops helpers such as the line
        // edit inside a spin box.
        for (QWidget *w : page->findChildren<QWidget *>())
            if (qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w))
                fields << w;
        // With no fields found, the loop below would pass without checking anything.
        ASSERT_FALSE(fields.isEmpty());
        // Choosing a tab must not scroll the area; the positions measured below count from an
        // unscrolled view.
        EXPECT_EQ(scroll->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
        for (QWidget *field : fields) {
            SCOPED_TRACE(field->objectName().toStdString());
            EXPECT_TRUE(field->isVisible());
            // Never squeezed below what it needs to show its contents.
            EXPECT_GE(field->width(), field->minimumSizeHint().width());
            EXPECT_GE(field->height(), field->minimumSizeHint().height());
            // Whole inside the viewport as it opens, unscrolled.
            const QRect inViewport(field->mapTo(scroll->viewport(), QPoint(0, 0)), field->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport))
                << inViewport.x() << "," << inViewport.y() << " " << inViewport.width() << "x"
                << inViewport.height() << " in " << scroll->viewport()->width() << "x"
                << scroll->viewport()->height();
        }
    }
}

namespace {

// The window/level the user set before a tool.
constexpr double userWindow = 8000, userLevel = 20000;

// Every slice view, slider, spin box and 3D plane of the current volume on the
// slices given, each view drawn (not black) with the user's window/level.
void expectViewsOn(Window &t, TVX::zelVolume *volume, const std::array<int, 3> &expected)
{
    zelQLayoutManager *layout = t.window.layoutManager;
    TVX::zelSliceViewsManager *slices = layout->sliceViewsManager;
    // The views and controls read below belong to the current volume, so comparing them with
    // another one would be meaningless.
    ASSERT_EQ(slices->currentVolume, volume);
    double origin[3], spacing[3];
    volume->image->GetOrigin(origin);
    volume->image->GetSpacing(spacing);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("plane " + std::to_string(i));
        TVX::zelSliceWindow *view = slices->sliceWindows[i];
        EXPECT_EQ(view->viewer->GetSlice(), expected[i]);
        EXPECT_EQ(volume->currentSlice[i], expected[i]);
        EXPECT_EQ(layout->sliceContainer(i)->sliceSlider->value(), expected[i]);
        EXPECT_EQ(layout->sliceContainer(i)->sliceSpinBox->value(), expected[i]);
        vtkImagePlaneWidget *plane = volume->planeWidgets.widgets[i];
        EXPECT_EQ(plane->GetSliceIndex(), expected[i]);
        // The plane's place in the world is origin + index * spacing, for example 40 + 17 * 0.6 =
        // 50.2. A plane that kept its index but missed a new origin or spacing fails here.
        EXPECT_NEAR(plane->GetSlicePosition(), origin[i] + expected[i] * spacing[i], 1e-6);
        EXPECT_DOUBLE_EQ(view->viewer->GetColorWindow(), userWindow);
        EXPECT_DOUBLE_EQ(view->viewer->GetColorLevel(), userLevel);
        // All the numbers above could agree while nothing is drawn, so the rendered picture is
        // looked at too.
        EXPECT_GT(viewpixels::imagePixels(view), 100) << "a black view";
    }
    EXPECT_DOUBLE_EQ(volume->window, userWindow);
    EXPECT_DOUBLE_EQ(volume->level, userLevel);
}

} // namespace

// No tool changes the grid's dimensions: after each, and after the next slider,
// wheel, crosshair and Set Active steps, the views, the controls and the 3D planes
// agree on the slice, which is the one shown before, and the user's window/level stays.
TEST(TransformDialog, ToolsKeepTheSliceShownAndTheWindowLevel)
{
    struct Row
    {
        const char *name;
        int tab; // -1: Translate to Origin
        std::function<void(Form &)> fill;
    };
    // The scale sizes are 2, 3 and 12 times the present ones, which takes the spacing from 0.8,
    // 0.8, 0.6 to 1.6, 2.4, 7.2. The matrix shift of 1.6 is two voxels of 0.8.
    const Row rows[] = {
        {"Rotate", zelQTransformVolumeDialog::RotateTab,
         [](Form &ui) {
             ui->axisZCheckBox->setChecked(true);
             ui->angleSpinBox->setValue(90);
         }},
        {"Translate", zelQTransformVolumeDialog::TranslateTab,
         [](Form &ui) { setTriple(ui->translateX, ui->translateY, ui->translateZ, 10, -5, 30); }},
        {"Translate to Origin", -1, [](Form &) {}},
        {"Scale", zelQTransformVolumeDialog::ScaleTab,
         [](Form &ui) { setTriple(ui->scaleX, ui->scaleY, ui->scaleZ, 31 * 0.8 * 2, 31 * 0.8 * 3, 23 * 0.6 * 12); }},
        {"Voxel Spacing", zelQTransformVolumeDialog::VoxelSpacingTab,
         [](Form &ui) { setTriple(ui->spacingX, ui->spacingY, ui->spacingZ, 1, 1, 8); }},
        {"Matrix", zelQTransformVolumeDialog::MatrixTab, [](Form &ui) { ui->matrix[0][3]->setValue(1.6); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Window t;
        TVX::zelMainWindow &w = t.window;
        w.layoutManager->applyLayout(zelQLayoutManager::Conventional);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // Blocks of 3 x 3 voxels that swap with each k, so a slice in any of the three directions
        // holds both values.
        const auto checks = [](int i, int j, int k) { return (i / 3 + j / 3 + k) % 2 ? 1000 : 10; };
        TVX::zelVolume *mr = t.addVolume(ushortImage(20, 24, 16, checks, {1, 1, 1}), false);
        TVX::zelVolume *ct = t.addVolume(ushortImage(32, 32, 24, checks, {0.8, 0.8, 0.6}, {-12, -12, 40}));
        // mr is there to be switched to and back in the last step. Its middle slices are 10, 12
        // and 8, so a slice number carried over from it to ct would be noticed.
        w.activateVolume(mr);
        w.activateVolume(ct);
        // The 3D slice planes shown: they follow the slices.
        auto *planes = w.volumePanel->findChild<QCheckBox *>("p_slice_planes_checkbox");
        ASSERT_NE(planes, nullptr);
        planes->setChecked(true);
        ASSERT_TRUE(ct->planeWidgets.widgets[0]->GetEnabled());
        zelQLayoutManager *layout = w.layoutManager;
        TVX::zelSliceViewsManager *slices = layout->sliceViewsManager;
        // Off the middle by the sliders, and the user's window/level.
        std::array<int, 3> shown;
        for (int i = 0; i < 3; ++i) {
            // For 32 x 32 x 24 voxels this gives 19, 20 and 17. They differ from each other and
            // from the middle 16, 16 and 12, so swapped axes or a silent recentring would be
            // found.
            shown[size_t(i)] = ct->dimensions[i] / 2 + 3 + i;
            layout->sliceContainer(i)->sliceSlider->setValue(shown[size_t(i)]);
        }
        slices->setWindowLevel(userWindow, userLevel);
        // The same check before the tool runs, so a later mismatch is down to the tool.
        expectViewsOn(t, ct, shown);

        Form ui = formOf(w);
        row.fill(ui);
        if (row.tab < 0)
            w.transformPanel->resetOrigin();
        else
            applyTab(w, row.tab);
        // A tool that found no volume would leave all as it was and so pass the slice checks
        // below.
        ASSERT_NE(t.message(), noVolume);
        {
            SCOPED_TRACE("after the tool");
            expectViewsOn(t, ct, shown);
            // The status bar's position names the axial slice's new place in the world.
            const double z = ct->image->GetOrigin()[2] + shown[2] * ct->image->GetSpacing()[2];
            EXPECT_TRUE(w.positionLabel()->text().endsWith(", " + QString::number(z, 'f', 3) + " "))
                << w.positionLabel()->text().toStdString() << " for z " << z;
        }
        {
            SCOPED_TRACE("after a slider step");
            // One step from the slice shown: a view or control that had lost its place would jump
            // instead of moving by one.
            layout->sliceContainer(1)->sliceSlider->setValue(shown[1] + 1);
            shown[1] += 1;
            expectViewsOn(t, ct, shown);
        }
        {
            SCOPED_TRACE("after a wheel step");
            // The event goes straight to the view's interactor, so no real pointer is needed. One
            // forward step adds one slice, from 17 to 18.
            slices->sliceWindows[2]->interactor()->InvokeEvent(vtkCommand::MouseWheelForwardEvent);
            shown[2] += 1;
            expectViewsOn(t, ct, shown);
        }
        // Both recentre the slices (the crosshair's rule), and keep the user's pair.
        const std::array<int, 3> middle = {ct->dimensions[0] / 2, ct->dimensions[1] / 2, ct->dimensions[2] / 2};
        {
            SCOPED_TRACE("after a crosshair toggle");
            // Switched on and off again, so the crosshair ends hidden and only its effect on the
            // slices remains, which go to 16, 16 and 12.
            w.slicePanel->crosshair_visibility_cb(true);
            w.slicePanel->crosshair_visibility_cb(false);
            expectViewsOn(t, ct, middle);
        }
        {
            SCOPED_TRACE("after a Set Active away and back");
            // While mr is active the views show another volume, so coming back has to bring the
            // user's window and level back along with ct.
            w.activateVolume(mr);
            w.activateVolume(ct);
            expectViewsOn(t, ct, middle);
        }
    }
}
