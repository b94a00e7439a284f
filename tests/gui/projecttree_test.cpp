// The project tree in the real main window: structure, rows, clicks, context
// menus, deletion of checked rows and the rows' tool bars.
#include "testsupport.h"
#include "viewprobe.h"

#include "data/zelboxwidget.h"
#include "data/zelsurface.h"
#include "data/zelvolume.h"
#include "gui/zel3dmodelpropertiestreewidget.h"
#include "gui/zelmainwindow.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/volume/zeltransferfunctioneditorwidget.h"
#include "gui/zelqlayoutmanager.h"
#include "gui/zelqprojectdocwidget.h"
#include "gui/zelqprojecttreeitems.h"
#include "markups/zelmarkupmanagers.h"
#include "views/zelpolywindow.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelslicewindow.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QCheckBox>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCubeSource.h>
#include <vtkDistanceRepresentation.h>
#include <vtkImagePlaneWidget.h>
#include <vtkImageData.h>
#include <vtkLODActor.h>
#include <vtkLODProp3D.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkVolumeProperty.h>
#include <vtkProperty.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkWeakPointer.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace TVX;

namespace {

// Every voxel gets its own value, i * 97. The largest is 255 * 97 = 24735, which fits an unsigned
// short without wrapping.
vtkSmartPointer<vtkImageData> smallImage()
{
    auto img = vtkSmartPointer<vtkImageData>::New();
    img->SetDimensions(8, 8, 4);
    img->SetSpacing(1, 1, 2);
    img->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
    auto *p = static_cast<unsigned short *>(img->GetScalarPointer());
    for (int i = 0; i < 8 * 8 * 4; ++i)
        p[i] = static_cast<unsigned short>(i * 97);
    return img;
}

// Counts finished renders of the five views.
struct RenderCounter
{
    std::map<std::string, int> counts;
    // Pairs each window with its observer id, which the destructor needs to detach the callback.
    std::vector<std::pair<vtkRenderWindow *, unsigned long>> tags;
    vtkSmartPointer<vtkCallbackCommand> cb = vtkSmartPointer<vtkCallbackCommand>::New();

    // The callback gets this object's address as client data, so a counter must stay where it was
    // built: a copy or move would leave the windows reporting to the old address.
    explicit RenderCounter(zelQLayoutManager *layout)
    {
        cb->SetClientData(this);
        // VTK takes a plain function pointer, so the lambda captures nothing and finds the counter
        // through the client data. The calling window is then matched against the list to get the
        // view's name.
        cb->SetCallback([](vtkObject *caller, unsigned long, void *self, void *) {
            auto *rc = static_cast<RenderCounter *>(self);
            for (auto &t : rc->tags)
                if (t.first == caller)
                    ++rc->counts[rc->names[t.first]];
        });
        add("Volume", layout->volumeWindow->renderWindow());
        add("Surface", layout->polyWindow->renderWindow());
        const char *sliceNames[3] = {"Sagittal", "Coronal", "Axial"};
        for (int i = 0; i < 3; ++i)
            add(sliceNames[i], layout->sliceViewsManager->sliceWindows[i]->renderWindow());
    }
    // The windows belong to the fixture's main window and outlive a counter local to a test.
    // Without this, a later render would call back into a destroyed object.
    ~RenderCounter()
    {
        for (auto &t : tags)
            t.first->RemoveObserver(t.second);
    }
    // EndEvent fires when a render has finished, so a render that is only scheduled does not count
    // yet.
    void add(const char *name, vtkRenderWindow *rw)
    {
        names[rw] = name;
        tags.emplace_back(rw, rw->AddObserver(vtkCommand::EndEvent, cb));
    }
    // Lets scheduled renders happen, then counts from zero.
    void settle()
    {
        // Renders still pending from earlier steps run during this wait and are then dropped, so
        // that they are not blamed on the action under test.
        QTest::qWait(120);
        counts.clear();
    }
    // Gives the names in a fixed order, whatever order the views rendered in, so tests can compare
    // one string. It reports whether a view rendered, not how often. The counts are not reset
    // here: without another settle() a second call would list the earlier views again.
    std::string rendered()
    {
        QTest::qWait(120);
        std::string out;
        for (const char *n : {"Volume", "Surface", "Sagittal", "Coronal", "Axial"})
            if (counts[n] > 0)
                out += std::string(out.empty() ? "" : " ") + n;
        return out;
    }
    std::map<vtkRenderWindow *, std::string> names;
};

struct TreeTest : ::testing::Test
{
    // Must stay the first member: the manager references below are bound from its layout manager
    // while the fixture is being constructed.
    zelMainWindow w;
    // The layout manager's own managers.
    template <class M>
    M &entry(int index)
    {
        // The cast is unchecked, so the type M has to match the manager stored at that index.
        return *static_cast<M *>(w.layoutManager->managerTable[index]);
    }
    zelFiducialWidgetManager &fiducials = entry<zelFiducialWidgetManager>(zelQLayoutManager::FiducialManager);
    zelCaptionWidgetManager &captions = entry<zelCaptionWidgetManager>(zelQLayoutManager::CaptionManager);
    zelDistanceWidget3DManager &rulers = entry<zelDistanceWidget3DManager>(zelQLayoutManager::DistanceManager);
    zelAngleWidget3DManager &angles = entry<zelAngleWidget3DManager>(zelQLayoutManager::AngleManager);
    zelLineWidgetManager &lines = entry<zelLineWidgetManager>(zelQLayoutManager::LineManager);
    zelContourWidgetManager &contours = entry<zelContourWidgetManager>(zelQLayoutManager::ContourManager);

    void SetUp() override
    {
        // Shows all five views, which the render checks expect to report. The window must also be
        // exposed before the tests work out click positions from the tree's geometry.
        w.layoutManager->applyLayout(zelQLayoutManager::FiveUp);
        w.resize(1280, 1000);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
    void TearDown() override
    {
        // Rows go first: they point at the groups the managers free.
        tree()->clear();
        // Meshes belong to the commands that made them, here the test.
        for (zelSurface *s : surfaceView()->surfaceList) {
            // The renderer lets go of the surface's props before the surface is deleted. The list
            // still holds the stale pointers until it is cleared after the loop.
            removeSurfaceFromRenderer(surfaceView()->renderer(), s);
            delete s;
        }
        surfaceView()->surfaceList.clear();
        // Runs pending deleteLater() calls now, while the main window and its managers still
        // exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::vector<vtkRenderWindowInteractor *> interactors()
    {
        std::vector<vtkRenderWindowInteractor *> out;
        for (int i = 0; i < 3; ++i)
            out.push_back(w.layoutManager->sliceViewsManager->sliceWindows[i]->interactor());
        out.push_back(w.layoutManager->volumeWindow->interactor());
        return out;
    }

    zelQProjectTree *tree() { return w.projectPanel->projectTree(); }
    zelVolumeWindow *volumeView() { return w.layoutManager->volumeWindow; }
    zelPolyWindow *surfaceView() { return w.layoutManager->polyWindow; }
    zelBoxWidgetManager *boxes()
    {
        return static_cast<zelBoxWidgetManager *>(w.layoutManager->managerTable[zelQLayoutManager::BoxWidgetManager]);
    }
    ProjectTreeNodes *nodes() { return tree()->controller()->current; }

    // Registers a volume with an image and adds it to the volume view. It does not touch the tree,
    // so tests call updateProjectTree() to get a row. The selected flag becomes the row's check
    // state, which in turn decides what deleteCheckedItems() removes.
    zelVolume *addVolume(int id, const std::string &name, bool selected = true)
    {
        // The TVX:: prefix is needed because this method hides the free function of the same name.
        zelVolume *v = TVX::addVolume(volumeView()->volumeList, id, name, "");
        v->setImageData(smallImage());
        volumeView()->addVolume(v);
        v->selected = selected;
        return v;
    }

    // Builds a surface without loading a file: a cube with sides of 10 is copied into the
    // surface's own mesh, then the normals and measures are computed from it. The outline is
    // updated last, when the mesh is in place. TearDown deletes whatever is still in the surface
    // list.
    zelSurface *addMesh(int id, const std::string &name)
    {
        zelSurface *s = addSurface(surfaceView()->surfaceList, id, name, "");
        auto cube = vtkSmartPointer<vtkCubeSource>::New();
        cube->SetBounds(0, 10, 0, 10, 0, 10);
        cube->Update();
        s->mesh->DeepCopy(cube->GetOutput());
        s->normals->SetInputData(s->mesh);
        s->normals->Update();
        s->computeMeasures(&s->area, &s->volume, s->centroid);
        surfaceView()->renderer()->AddActor(s->actor);
        s->updateOutline();
        return s;
    }

    // The label ends up in the row text after the group's index, so the first ruler named "a"
    // reads "0 a". The manager owns the group; tests must not delete it. The other markup helpers
    // below work the same way.
    MarkupWidgetGroup *addRuler(const std::string &label)
    {
        MarkupWidgetGroup *g = rulers.createPlaced({{{0, 0, 0}, {5, 0, 0}}});
        zelDistanceWidget3DManager::setGroupLabel(g, label);
        return g;
    }
    MarkupWidgetGroup *addLine(const std::string &label)
    {
        const double a[3] = {0, 0, 0}, b[3] = {0, 5, 0};
        MarkupWidgetGroup *g = lines.createPlaced(a, b);
        zelLineWidgetManager::setGroupLabel(g, label);
        return g;
    }
    MarkupWidgetGroup *addIndicator(const std::string &label)
    {
        const double p[3] = {1, 2, 0};
        MarkupWidgetGroup *g = captions.createPlaced(p);
        zelCaptionWidgetManager::setGroupLabel(g, label);
        return g;
    }
    MarkupWidgetGroup *addFiducial(const std::string &label)
    {
        const double p[3] = {1, 2, 0};
        MarkupWidgetGroup *g = fiducials.createPlaced(p);
        zelFiducialWidgetManager::setGroupLabel(g, label);
        return g;
    }
    MarkupWidgetGroup *addAngle(const std::string &label)
    {
        MarkupWidgetGroup *g = angles.createPlaced({{{5, 0, 0}, {0, 5, 0}, {0, 0, 0}}});
        zelAngleWidget3DManager::setGroupLabel(g, label);
        return g;
    }

    // Fetch a row again after every rebuild instead of keeping the pointer, since rebuilding a
    // category replaces its rows. An index past the end gives null.
    QTreeWidgetItem *row(int flag, int index) { return nodes()->category(flag)->child(index); }
    // Column 2 holds the row's tool bar as an item widget. The result is null for an item that has
    // none.
    QToolBar *toolBarOf(QTreeWidgetItem *item)
    {
        return qobject_cast<QToolBar *>(tree()->itemWidget(item, 2));
    }
    // Finds an action by its visible text and returns null if there is none, so a changed caption
    // shows up as a null action in the tests that trigger it.
    QAction *actionOf(QToolBar *bar, const QString &text)
    {
        for (QAction *a : bar->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    // The item's rectangle supplies only the vertical position; the horizontal one comes from the
    // header section, because the rectangle is not that of a single column.
    QPoint cellCenter(QTreeWidgetItem *item, int column)
    {
        const QRect r = tree()->visualItemRect(item);
        const int x0 = tree()->header()->sectionViewportPosition(column);
        return QPoint(x0 + tree()->header()->sectionSize(column) / 2, r.center().y());
    }
    // Rebuilds the style option for the name cell and asks the style where it draws the check box.
    // A click elsewhere in the cell would not toggle the box, and the box's place depends on the
    // style in use.
    QPoint checkBoxCenter(QTreeWidgetItem *item)
    {
        const QRect r = tree()->visualItemRect(item);
        QStyleOptionViewItem opt;
        opt.initFrom(tree()->viewport());
        opt.rect = QRect(tree()->header()->sectionViewportPosition(1), r.top(), tree()->header()->sectionSize(1),
                         r.height());
        // The style lays out the indicator from these features, so the option has to announce both
        // a check box and a text.
        opt.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        opt.text = item->text(1);
        opt.state |= QStyle::State_Enabled;
        return tree()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, tree()).center();
    }
    // Scrolls first, because the positions are in viewport coordinates and a row out of view could
    // not be hit. Column 1 aims at the check box, the other columns at the middle of the cell.
    void click(QTreeWidgetItem *item, int column)
    {
        tree()->scrollToItem(item);
        const QPoint p = column == 1 ? checkBoxCenter(item) : cellCenter(item, column);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    }

    // Replaced tool bars are removed with a deferred delete and would still be found as children
    // of the viewport until these events run.
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// QIcon has no equality operator, so the drawn 16 x 16 images are compared. Two icons that fail to
// load give equal null images; NewIconsLoad checks loading separately.
bool sameIcon(const QIcon &a, const QIcon &b)
{
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

} // namespace

TEST_F(TreeTest, PanelAndTableAreSetUp)
{
    zelQProjectTree *t = tree();
    EXPECT_EQ(t->columnCount(), 3);
    EXPECT_EQ(t->headerItem()->text(0), "Attributes");
    EXPECT_EQ(t->headerItem()->text(1), "Names");
    EXPECT_EQ(t->headerItem()->text(2), "Render");
    EXPECT_EQ(t->header()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(t->header()->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_EQ(t->header()->sectionResizeMode(2), QHeaderView::Fixed);
    EXPECT_EQ(t->indentation(), 12);
    EXPECT_TRUE(t->alternatingRowColors());
    QTabWidget *lower = w.projectPanel->lowerTabWidget();
    EXPECT_EQ(lower->tabPosition(), QTabWidget::South);
    EXPECT_EQ(lower->maximumHeight(), 310);
    EXPECT_EQ(lower->widget(0), w.propertiesTable);
    EXPECT_EQ(lower->tabText(0), "Data");

    // Each category flag is paired with its menu. QList compares in order, so the sequence matters
    // too; it is the order in which the categories stand in the tree. The flag 1 asks for a full
    // rebuild and has no menu.
    const QList<QPair<int, QMenu *>> expected = {
        {2, w.volumeMenu},  {8, w.surfaceMenu}, {16, w.fiducialMenu},  {512, w.indicatorMenu},
        {128, w.rulerMenu}, {64, w.angleMenu},  {256, w.polylineMenu}, {32, w.lineMenu},
    };
    EXPECT_EQ(t->contextMenus(), expected);

    zel3DModelPropertiesTreeWidget *table = w.propertiesTable;
    EXPECT_FALSE(table->rootIsDecorated());
    EXPECT_TRUE(table->alternatingRowColors());
    EXPECT_EQ(table->headerItem()->text(0), "Information");
    EXPECT_EQ(table->headerItem()->text(1), "Value");
    EXPECT_TRUE(table->header()->stretchLastSection());
    EXPECT_EQ(table->columnWidth(0), 115);
    EXPECT_EQ(table->indentation(), 12);
    // Compared character by character; the adjacent literals join into one string with nothing
    // between them.
    EXPECT_EQ(table->styleSheet(),
              "QTreeWidget::item:!selected {border: 1px solid gainsboro; border-left: none; border-top: none; }"
              "QTreeWidget::item:selected {}QTreeWidget::item { height: 20px; }");
}

TEST_F(TreeTest, FullRebuildShowsRootCategoriesAndRows)
{
    // The ids 0 and 3 differ from the positions 0 and 1, which shows that the row text starts with
    // the volume's id and not with its place in the list.
    addVolume(0, "head.mhd", false);
    addVolume(3, "knee.mhd", true);
    addMesh(0, "cube.stl");
    w.updateProjectTree(1);

    ASSERT_EQ(tree()->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree()->topLevelItem(0);
    EXPECT_EQ(root, nodes()->root);
    EXPECT_EQ(root->text(0), "Project");
    // Enabled is the only flag, so the root can be neither selected nor checked.
    EXPECT_EQ(root->flags(), Qt::ItemIsEnabled);
    EXPECT_TRUE(root->isExpanded());
    const QStringList names = {"Volume", "Surface", "Fiducial", "Indicator", "Ruler", "Angle", "Polyline", "Line"};
    const char *icons[] = {"import_volume", "shells_icon", "AnnotationPoint", "AnnotationNote",
                           "scene_ruler",   "AnnotationAngle", "AnnotationSpline", "lines_icon"};
    ASSERT_EQ(root->childCount(), 8);
    for (int i = 0; i < 8; ++i) {
        QTreeWidgetItem *c = root->child(i);
        EXPECT_EQ(c->text(0), names[i]);
        EXPECT_TRUE(sameIcon(c->icon(0), QIcon(QString(":/Icons/%1.png").arg(icons[i])))) << icons[i];
        // Only the first two categories, Volume and Surface, start expanded.
        EXPECT_EQ(c->isExpanded(), i < 2) << names[i].toStdString();
        EXPECT_EQ(c->childCount(), i == 0 ? 2 : i == 1 ? 1 : 0) << names[i].toStdString();
    }
    EXPECT_EQ(nodes()->volume, root->child(0));
    EXPECT_EQ(nodes()->line, root->child(7));

    QTreeWidgetItem *v0 = row(2, 0), *v1 = row(2, 1), *m0 = row(8, 0);
    EXPECT_EQ(v0->text(1), "0 head.mhd");
    EXPECT_EQ(v1->text(1), "3 knee.mhd");
    EXPECT_EQ(m0->text(1), "0 cube.stl");
    for (QTreeWidgetItem *r : {v0, v1, m0}) {
        EXPECT_TRUE(r->text(0).isEmpty());
        // Type 0 is Qt's default item type, so the type number cannot tell the row classes apart;
        // code that needs the class has to use dynamic_cast, as below.
        EXPECT_EQ(r->type(), 0);
        ASSERT_TRUE(toolBarOf(r));
        EXPECT_EQ(toolBarOf(r)->actions().size(), 5);
    }
    EXPECT_EQ(v0->checkState(1), Qt::Unchecked);
    EXPECT_EQ(v1->checkState(1), Qt::Checked);
    EXPECT_EQ(m0->checkState(1), Qt::Checked);
    auto *item = dynamic_cast<zelQVolumeItem *>(v0);
    ASSERT_TRUE(item);
    EXPECT_TRUE(sameIcon(v0->icon(0), item->eyeOpenIcon));
    // A class without its own Q_OBJECT would report the name of its base here.
    EXPECT_EQ(QString(item->metaObject()->className()), "TVX::zelQVolumeItem");
}

// Text and tool tips of the eight row classes; a markup row without group reads "0 Untitled".
TEST_F(TreeTest, RowTextsAndToolTips)
{
    zelVolume *v = addVolume(3, "head.mhd");
    zelSurface *s = addMesh(5, "skull.ply");
    struct Case
    {
        // A function and not a finished item: each row, and for most markups its group, is created
        // only when the loop reaches the case.
        std::function<QTreeWidgetItem *()> make;
        QString text, what, className;
    };
    zelQLayoutManager *layout = w.layoutManager;
    // The leading number of a markup row is the group's index in its own manager, so each kind
    // starts at 0 again. The tool tips use fewer words than there are kinds: indicators are called
    // "fiducial", while angles and rulers are called "line".
    const std::vector<Case> cases = {
        {[&] { return new zelQVolumeItem(v, &w); }, "3 head.mhd", "volume", "TVX::zelQVolumeItem"},
        {[&] { return new zelQSurfaceItem(s, &w); }, "5 skull.ply", "surface", "TVX::zelQSurfaceItem"},
        {[&] { return new zelQFiducialItem(addFiducial("F"), layout); }, "0 F",
         "fiducial", "TVX::zelQFiducialItem"},
        {[&] { return new zelQCaptionItem(addIndicator("Indicator"), layout); },
         "0 Indicator", "fiducial", "TVX::zelQCaptionItem"},
        {[&] { return new zelQLineItem(addLine("Line"), layout); }, "0 Line", "line",
         "TVX::zelQLineItem"},
        {[&] { return new zelQAngleItem(addAngle("Angle"), layout); }, "0 Angle", "line",
         "TVX::zelQAngleItem"},
        {[&] { return new zelQRulerItem(addRuler("Ruler"), layout); }, "0 Ruler", "line", "TVX::zelQRulerItem"},
        {[&] { return new zelQContourItem(contours.createPlaced("P"), layout); }, "0 P", "polyline",
         "TVX::zelQContourItem"},
        {[&] { return new zelQAngleItem(nullptr, layout); }, "0 Untitled", "line", "TVX::zelQAngleItem"},
    };
    for (const Case &c : cases) {
        // These rows never enter a tree, so the test owns and deletes them. The check further down
        // that they have no QObject parent rules out a second owner.
        std::unique_ptr<QTreeWidgetItem> item(c.make());
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(item->text(1), c.text);
        EXPECT_TRUE(item->text(0).isEmpty());
        EXPECT_EQ(item->toolTip(0), "Toggle visibility of this " + c.what + " " + c.text);
        EXPECT_EQ(item->toolTip(1), "Toggle selection of this " + c.what + " " + c.text);
        EXPECT_EQ(item->toolTip(2), "Toggle rendering features of this " + c.what + " " + c.text);
        // A cross cast from the item side to the QObject side of the same row; it works only
        // because the row classes inherit from both.
        auto *obj = dynamic_cast<QObject *>(item.get());
        ASSERT_TRUE(obj);
        EXPECT_EQ(QString(obj->metaObject()->className()), c.className);
        EXPECT_EQ(obj->parent(), nullptr);
        if (auto *m = dynamic_cast<zelQMarkupItem *>(item.get())) {
            // A row without a group has no tool bar, and every other markup row has one. No tree
            // has taken the bar over, so it is deleted by hand; deleting null does nothing.
            EXPECT_EQ(m->toolBar == nullptr, c.text == "0 Untitled");
            delete m->toolBar;
        }
    }
}

TEST_F(TreeTest, CategoryRebuildsKeepOneRowPerObjectAndExpansion)
{
    zelVolume *v = addVolume(0, "a");
    addMesh(0, "m");
    w.updateProjectTree(1);
    // Each pass must replace the rows of its category. If old rows were kept, the counts below
    // would grow to 4.
    for (int i = 0; i < 3; ++i) {
        w.updateProjectTree(2);
        w.updateProjectTree(8);
    }
    EXPECT_EQ(nodes()->volume->childCount(), 1);
    EXPECT_EQ(nodes()->surface->childCount(), 1);
    flushDeletes();
    // One bar for each of the two rows. The bars of the replaced rows go away only with the flush
    // above.
    EXPECT_EQ(tree()->viewport()->findChildren<QToolBar *>().size(), 2);

    // The last volume goes: its row goes, the category stays expanded.
    removeVolumeFromRenderer(volumeView()->renderer(), v);
    // The list is emptied before the rebuild, because the rows are made from it and the volume is
    // about to be freed.
    volumeView()->volumeList.clear();
    delete v;
    w.updateProjectTree(2);
    EXPECT_EQ(nodes()->volume->childCount(), 0);
    EXPECT_TRUE(nodes()->volume->isExpanded());

    // Unknown flags change nothing.
    QTreeWidgetItem *root = nodes()->root;
    // 3 equals 1 | 2 and still changes nothing: the argument is compared as a single value and not
    // read as a set of bits.
    for (int flag : {0, 3, 4, 1024, -1})
        w.updateProjectTree(flag);
    EXPECT_EQ(nodes()->root, root);
    EXPECT_EQ(nodes()->surface->childCount(), 1);

    // A category before the first full rebuild does nothing.
    zelQProjectTree fresh(&w);
    // A tree that has never had a full rebuild has no category to refill, so it must stay empty.
    ProjectTreeController::updateProjectTree(&fresh, 8);
    EXPECT_EQ(fresh.topLevelItemCount(), 0);
}

TEST_F(TreeTest, ClicksOnEyeAndBox)
{
    zelVolume *v = addVolume(0, "vol");
    zelSurface *s = addMesh(0, "mesh");
    MarkupWidgetGroup *ruler = addRuler("Ruler");
    w.updateProjectTree(1);
    RenderCounter renders(w.layoutManager);

    struct Case
    {
        // The flag selects the category, and column 0 is the eye while column 1 is the check box.
        int flag, column;
        std::function<bool()> visible;
        std::function<bool()> selected;
        std::string rendered;
        QString heading; // what the properties table shows afterwards
    };
    auto first = [ruler] { return firstWidget(ruler); };
    // The expected renders depend on the kind: hiding a volume redraws its own view, a mesh the
    // volume and surface views, and a ruler all five. The check box only changes the selection and
    // so renders nothing.
    const std::vector<Case> cases = {
        {2, 0, [v] { return v->lodProp->GetVisibility() != 0; }, [v] { return v->selected; }, "Volume", "vol"},
        {2, 1, [v] { return v->lodProp->GetVisibility() != 0; }, [v] { return v->selected; }, "", "vol"},
        {8, 0, [s] { return s->actor->GetVisibility() != 0; }, [s] { return s->selected; }, "Volume Surface", "mesh"},
        {8, 1, [s] { return s->actor->GetVisibility() != 0; }, [s] { return s->selected; }, "", "mesh"},
        {128, 0, [first] { return first()->GetEnabled() != 0; },
         [first] { return markupTag(first())->selected != 0; }, "Volume Surface Sagittal Coronal Axial", "none"},
        {128, 1, [first] { return first()->GetEnabled() != 0; },
         [first] { return markupTag(first())->selected != 0; }, "", "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.flag) + " column " + std::to_string(c.column));
        // Empties the properties table so that a heading seen afterwards must come from this
        // click. Markup rows leave the table alone, hence "none" for the ruler.
        w.propertiesTable->showVolumeProperties(nullptr);
        w.propertiesTable->showMeshProperties(nullptr);
        auto *item = dynamic_cast<zelQProjectTreeItemBase *>(row(c.flag, 0));
        const bool wasVisible = c.visible(), wasSelected = c.selected();
        ASSERT_TRUE(wasSelected);
        renders.settle();
        click(item, c.column);
        EXPECT_EQ(renders.rendered(), c.rendered);
        if (c.column == 0) {
            EXPECT_EQ(c.visible(), !wasVisible);
            EXPECT_TRUE(sameIcon(item->icon(0), wasVisible ? item->eyeCloseIcon : item->eyeOpenIcon));
            // The second click restores visibility, so the next case for the same object starts
            // from the state this one found.
            click(item, 0); // and back
            EXPECT_EQ(c.visible(), wasVisible);
        } else {
            EXPECT_EQ(item->checkState(1), Qt::Unchecked);
            EXPECT_FALSE(c.selected());
            if (c.flag == 128) {
                // A ruler consists of several widgets, and the selection has to reach each of
                // them, not just the first one that the case looks at.
                for (vtkAbstractWidget *wd : ruler->widgets)
                    EXPECT_EQ(markupTag(wd)->selected, 0);
            }
            // Space on the box toggles it back; the flag follows.
            tree()->setCurrentItem(item, 1);
            // The key acts on the current item, so this covers changing the check state without
            // the mouse.
            QTest::keyClick(tree()->viewport(), Qt::Key_Space);
            EXPECT_EQ(item->checkState(1), Qt::Checked);
            EXPECT_TRUE(c.selected());
        }
        QTreeWidgetItem *heading = w.propertiesTable->heading();
        EXPECT_EQ(heading ? heading->text(1) : QString("none"), c.heading);
    }

    // Root and categories do nothing.
    renders.settle();
    click(nodes()->root, 0);
    click(nodes()->volume, 1);
    EXPECT_EQ(renders.rendered(), "");
    // The ruler cases left the table empty, so a heading here could only come from the clicks on
    // the root or the category.
    EXPECT_EQ(w.propertiesTable->heading(), nullptr);
}

// Rulers "a" and "c" stay checked and are deleted, while "b" is unchecked first and has to survive
// between them.
TEST_F(TreeTest, DeleteCheckedRulersKeepsTheUncheckedOne)
{
    MarkupWidgetGroup *g[3] = {addRuler("a"), addRuler("b"), addRuler("c")};
    // Weak pointers turn null when their object is destroyed, so they show that the widgets were
    // really freed and not merely removed from the list.
    vtkWeakPointer<vtkAbstractWidget> weak[3];
    for (int i = 0; i < 3; ++i)
        weak[i] = g[i]->widgets[1];
    w.updateProjectTree(1);
    row(128, 1)->setCheckState(1, Qt::Unchecked);

    nodes()->deleteCheckedItems(128);
    ASSERT_EQ(nodes()->ruler->childCount(), 1);
    // The surviving row is now child 0 but still reads "1 b": the text keeps the index it was
    // built with.
    EXPECT_EQ(row(128, 0)->text(1), "1 b");
    EXPECT_EQ(rulers.groups, std::vector<MarkupWidgetGroup *>{g[1]});
    EXPECT_EQ(weak[0], nullptr);
    EXPECT_EQ(weak[2], nullptr);
    ASSERT_NE(weak[1], nullptr);
    EXPECT_TRUE(weak[1]->GetEnabled());

    // Nothing checked, or a flag without category: nothing happens.
    nodes()->deleteCheckedItems(128);
    // 4 lies between the category flags but belongs to none of them.
    nodes()->deleteCheckedItems(4);
    EXPECT_EQ(nodes()->ruler->childCount(), 1);
}

// Makes the transfer function editor, the slice views and the box group all refer to volume a,
// then deletes it through its checked row. Each of them must drop its pointer, and the unchecked
// volume b must remain usable.
TEST_F(TreeTest, DeletedVolumeIsForgottenEverywhere)
{
    zelVolume *a = addVolume(0, "a");
    zelVolume *b = addVolume(1, "b", false);
    w.activateVolume(a);
    ASSERT_EQ(w.volumePanel->transferFunctionEditor->volumeProperty, a->volumeProperty);
    boxes()->volume = a;
    boxes()->setEnabled(true);
    w.updateProjectTree(1);

    // The static form finds the nodes from the main window; other tests call the member function
    // of the same name on the nodes directly.
    ProjectTreeNodes::deleteCheckedItems(&w, 2);
    EXPECT_EQ(w.volumePanel->transferFunctionEditor->volumeProperty, nullptr);
    EXPECT_EQ(w.volumePanel->transferFunctionEditor->scalarOpacityFunction, nullptr);
    EXPECT_EQ(volumeView()->volumeList, std::vector<zelVolume *>{b});
    EXPECT_EQ(nodes()->volume->childCount(), 1);
    EXPECT_EQ(w.layoutManager->sliceViewsManager->currentVolume, nullptr);
    EXPECT_EQ(boxes()->volume, nullptr);
    for (zelBoxWidget *box : boxes()->boxes)
        EXPECT_FALSE(box->GetEnabled());
    // Nothing left points at the freed volume.
    boxes()->setEnabled(false);
    // Switching to b makes the panel and the slice views replace what they held, which would touch
    // a if any pointer to it had been left behind.
    w.activateVolume(b);
    w.layoutManager->sliceViewsManager->setVolume(b);
    w.layoutManager->sliceViewsManager->renderAll();
    QTest::qWait(50);
}

TEST_F(TreeTest, DeletedShownVolumeIsFreedAndTheSliceViewsGoBlank)
{
    zelVolume *a = addVolume(0, "a");
    w.activateVolume(a);
    w.updateProjectTree(1);
    zelSliceViewsManager *slices = w.layoutManager->sliceViewsManager;
    for (const auto &view : slices->sliceWindows) {
        // Renders at once, so the pixels counted next belong to the current state. A nonzero count
        // here gives the blank check after the deletion its meaning.
        view->forceRender();
        EXPECT_GT(qvtest::nonBackgroundPixels(view), 0);
    }
    // Set up before the deletion, since it has to watch the image while the image still exists. It
    // fires only when the last reference is gone, so any view still holding the image fails the
    // test.
    qvtest::DeleteFlag freed(a->image);
    ProjectTreeNodes::deleteCheckedItems(&w, 2);
    EXPECT_TRUE(freed.fired) << "the deleted volume's image is still held";
    QTest::qWait(50);
    for (const auto &view : slices->sliceWindows) {
        // The deleted image was 8 voxels wide. A width of 4 proves that the viewer now has a
        // different input instead of the old one.
        EXPECT_EQ(4, view->viewer->GetInput()->GetDimensions()[0]);
        view->forceRender();
        EXPECT_EQ(0, qvtest::nonBackgroundPixels(view));
    }
}

// The box belongs to a, which is unchecked, while the checked b is deleted. The box is switched
// off all the same, yet it keeps a as its volume, so it can be switched on again for a.
TEST_F(TreeTest, DeletingAVolumeSwitchesTheBoxOffEvenForAnother)
{
    zelVolume *a = addVolume(0, "a", false);
    zelVolume *b = addVolume(1, "b", true);
    boxes()->volume = a;
    boxes()->setEnabled(true);
    w.updateProjectTree(1);
    nodes()->deleteCheckedItems(2);
    EXPECT_EQ(volumeView()->volumeList, std::vector<zelVolume *>{a});
    for (zelBoxWidget *box : boxes()->boxes)
        EXPECT_FALSE(box->GetEnabled());
    EXPECT_EQ(boxes()->volume, a);
    (void)b;
}

// The rows stay checked while their objects have been removed and freed. Deleting them must remove
// the rows only; "other" has no row in the tree and must stay in the volume list.
TEST_F(TreeTest, RowWhoseObjectIsGoneIsDeletedAlone)
{
    zelVolume *a = addVolume(0, "a");
    zelSurface *s = addMesh(4, "m");
    w.updateProjectTree(1);
    // Both leave their lists behind the tree's back.
    removeVolumeFromRenderer(volumeView()->renderer(), a);
    volumeView()->volumeList.clear();
    delete a;
    // Added without a rebuild, so the list is not empty when the stale row is deleted, and taking
    // the wrong entry out of it would be noticed.
    zelVolume *other = addVolume(7, "other", false);
    removeSurfaceFromRenderer(surfaceView()->renderer(), s);
    surfaceView()->surfaceList.clear();
    delete s;

    nodes()->deleteCheckedItems(2);
    nodes()->deleteCheckedItems(8);
    EXPECT_EQ(nodes()->volume->childCount(), 0);
    EXPECT_EQ(nodes()->surface->childCount(), 0);
    EXPECT_EQ(volumeView()->volumeList, std::vector<zelVolume *>{other});
}

// The row's button rebuilds every volume row while its own signal runs.
TEST_F(TreeTest, VolumeToolBarThroughTheRealButton)
{
    zelVolume *a = addVolume(0, "a", true);
    zelVolume *b = addVolume(1, "b", false);
    for (zelVolume *v : {a, b}) {
        // Switched off for both volumes, so that the corner box and shading actions start
        // unchecked in the loop below and a later check can only come from a click.
        v->cornerOutline.actor->VisibilityOff();
        v->volumeProperty->ShadeOff();
    }
    w.updateProjectTree(1);

    // Takes the bar of b's row on purpose: a is the selected volume, and the commands act on the
    // selection and not on the row whose button was pressed.
    QToolBar *bar = toolBarOf(row(2, 1));
    ASSERT_TRUE(bar);
    const QStringList texts = {"Corner Bounding Box", "Slice Planes", "Axes Planes", "Clip Planes", "Shading"};
    ASSERT_EQ(bar->actions().size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        QAction *act = bar->actions()[i];
        EXPECT_EQ(act->text(), texts[i]);
        EXPECT_EQ(act->toolTip(), texts[i]);
        EXPECT_TRUE(act->isCheckable());
        // Parented to the bar, so the actions are destroyed together with it.
        EXPECT_EQ(act->parent(), bar);
        EXPECT_FALSE(act->isChecked());
    }
    EXPECT_EQ(bar->iconSize(), QSize(14, 14));

    // Clicks the button widget itself instead of triggering the action, so the button is still
    // handling its mouse event when the rows are rebuilt. That works only if the old bar is
    // deleted later and not on the spot.
    QWidget *button = bar->widgetForAction(actionOf(bar, "Corner Bounding Box"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(a->cornerOutline.actor->GetVisibility());
    EXPECT_FALSE(b->cornerOutline.actor->GetVisibility());
    EXPECT_TRUE(volumeView()->renderer()->HasViewProp(a->cornerOutline.actor));
    EXPECT_TRUE(w.volumePanel->findChild<QCheckBox *>("p_cbbox_checkbox")->isChecked());
    // After this flush the old bar and button no longer exist, so every later step fetches the bar
    // from the row again.
    flushDeletes();

    EXPECT_TRUE(actionOf(toolBarOf(row(2, 0)), "Corner Bounding Box")->isChecked());
    EXPECT_FALSE(actionOf(toolBarOf(row(2, 1)), "Corner Bounding Box")->isChecked());
    EXPECT_EQ(tree()->viewport()->findChildren<QToolBar *>().size(), 2);

    // Clip Planes reads the box group: the same in every row.
    button = toolBarOf(row(2, 1))->widgetForAction(actionOf(toolBarOf(row(2, 1)), "Clip Planes"));
    QTest::mouseClick(button, Qt::LeftButton);
    flushDeletes();
    EXPECT_EQ(boxes()->volume, a);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(actionOf(toolBarOf(row(2, i)), "Clip Planes")->isChecked()) << i;

    // Shading and axes planes act on the selected volume only.
    actionOf(toolBarOf(row(2, 0)), "Shading")->trigger();
    actionOf(toolBarOf(row(2, 0)), "Axes Planes")->trigger();
    flushDeletes();
    EXPECT_TRUE(a->volumeProperty->GetShade(0));
    EXPECT_FALSE(b->volumeProperty->GetShade(0));
    EXPECT_TRUE(a->slicePlanes.xPlaneActor->GetVisibility());
    EXPECT_TRUE(actionOf(toolBarOf(row(2, 0)), "Shading")->isChecked());
    EXPECT_TRUE(actionOf(toolBarOf(row(2, 0)), "Axes Planes")->isChecked());
    EXPECT_FALSE(actionOf(toolBarOf(row(2, 1)), "Axes Planes")->isChecked());

    // Again triggered from b's row, and again only a's three plane widgets switch on. The action
    // reads as checked in a's row alone.
    actionOf(toolBarOf(row(2, 1)), "Slice Planes")->trigger();
    flushDeletes();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(a->planeWidgets.widgets[i]->GetEnabled()) << i;
        EXPECT_FALSE(b->planeWidgets.widgets[i]->GetEnabled()) << i;
    }
    EXPECT_TRUE(actionOf(toolBarOf(row(2, 0)), "Slice Planes")->isChecked());
    EXPECT_FALSE(actionOf(toolBarOf(row(2, 1)), "Slice Planes")->isChecked());
    actionOf(toolBarOf(row(2, 0)), "Slice Planes")->trigger();
    EXPECT_FALSE(a->planeWidgets.widgets[0]->GetEnabled());
    boxes()->setEnabled(false);
}

// With no volume loaded, both callbacks are asked to switch on and must put their box back to
// unchecked. The boxes start checked, so the change can only come from the callbacks.
TEST_F(TreeTest, VolumePanelSwitchesWithoutVolumes)
{
    auto *shading = w.volumePanel->findChild<QCheckBox *>("p_shading_checkbox");
    auto *cornerBox = w.volumePanel->findChild<QCheckBox *>("p_cbbox_checkbox");
    ASSERT_TRUE(shading && cornerBox);
    ASSERT_TRUE(shading->isChecked());
    w.volumePanel->shading_enabled_cb(true);
    EXPECT_FALSE(shading->isChecked());
    ASSERT_TRUE(cornerBox->isChecked());
    w.volumePanel->cbbox_enabled_cb(true);
    EXPECT_FALSE(cornerBox->isChecked());
}

TEST_F(TreeTest, MeshToolBar)
{
    zelSurface *s = addMesh(0, "m");
    vtkRenderer *r = surfaceView()->renderer();
    // Edges and wireframe are set before the tree is built, because the actions take their checked
    // state from the surface when the row is created.
    r->AddActor(s->edgesActor);
    s->actor->GetProperty()->SetRepresentation(VTK_WIREFRAME);
    w.updateProjectTree(1);
    QToolBar *bar = toolBarOf(row(8, 0));
    ASSERT_TRUE(bar);
    const QStringList texts = {"Corner Bounding Box", "Bounding Box", "Flat Lines", "Wireframe", "Points"};
    ASSERT_EQ(bar->actions().size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(bar->actions()[i]->text(), texts[i]);
        EXPECT_EQ(bar->actions()[i]->toolTip(), texts[i]);
    }
    EXPECT_EQ(bar->iconSize(), QSize(14, 14));
    EXPECT_TRUE(actionOf(bar, "Flat Lines")->isChecked());
    EXPECT_TRUE(actionOf(bar, "Wireframe")->isChecked());
    EXPECT_FALSE(actionOf(bar, "Points")->isChecked());

    // Counts how often the edges actor occurs in the renderer, so an actor added twice would show
    // as 2. Traversal has to be restarted on each call, or a second count would begin at the end.
    auto edgeCount = [r, s] {
        int n = 0;
        vtkPropCollection *props = r->GetViewProps();
        props->InitTraversal();
        while (vtkProp *p = props->GetNextProp())
            n += p == s->edgesActor.Get();
        return n;
    };
    actionOf(bar, "Flat Lines")->trigger();
    EXPECT_EQ(edgeCount(), 0);
    actionOf(bar, "Flat Lines")->trigger();
    EXPECT_EQ(edgeCount(), 1);

    // The representation actions are independent: switching Points on replaces the wireframe, but
    // the Wireframe action stays checked. Switching Points off goes to the plain surface and not
    // back to the wireframe set at the start.
    actionOf(bar, "Points")->trigger();
    EXPECT_EQ(s->actor->GetProperty()->GetRepresentation(), VTK_POINTS);
    EXPECT_TRUE(actionOf(bar, "Wireframe")->isChecked());
    actionOf(bar, "Points")->trigger();
    EXPECT_EQ(s->actor->GetProperty()->GetRepresentation(), VTK_SURFACE);
    EXPECT_TRUE(actionOf(bar, "Wireframe")->isChecked());

    actionOf(bar, "Bounding Box")->trigger();
    EXPECT_TRUE(s->outline.outlineActor->GetVisibility());
    EXPECT_TRUE(r->HasViewProp(s->outline.outlineActor));
    // The starting state is read instead of assumed. The action must flip the actor's visibility
    // and its presence in the renderer together.
    const bool corner = s->cornerOutline.actor->GetVisibility();
    actionOf(bar, "Corner Bounding Box")->trigger();
    EXPECT_EQ(s->cornerOutline.actor->GetVisibility() != 0, !corner);
    EXPECT_EQ(r->HasViewProp(s->cornerOutline.actor) != 0, !corner);

    // The mesh commands rebuild nothing: the same tool bar stays.
    EXPECT_EQ(toolBarOf(row(8, 0)), bar);
}

TEST_F(TreeTest, ContextMenuRouting)
{
    addVolume(0, "a");
    addAngle("Angle");
    w.updateProjectTree(1);
    struct Case
    {
        QTreeWidgetItem *item;
        QMenu *menu;
        bool modal;
    };
    // A category opens its menu modally, a row opens the same menu without blocking. The root and
    // a click on no item give no menu at all.
    const std::vector<Case> cases = {
        {nodes()->angle, w.angleMenu, true},       {row(64, 0), w.angleMenu, false},
        {nodes()->volume, w.volumeMenu, true},     {row(2, 0), w.volumeMenu, false},
        {nodes()->surface, w.surfaceMenu, true},   {nodes()->fiducial, w.fiducialMenu, true},
        {nodes()->indicator, w.indicatorMenu, true}, {nodes()->ruler, w.rulerMenu, true},
        {nodes()->polyline, w.polylineMenu, true}, {nodes()->line, w.lineMenu, true},
        {nodes()->root, nullptr, false},           {nullptr, nullptr, false},
    };
    for (const Case &c : cases) {
        const zelQProjectTree::MenuRoute r = tree()->contextMenuFor(c.item);
        EXPECT_EQ(r.menu, c.menu) << (c.item ? c.item->text(0).toStdString() : "null");
        EXPECT_EQ(r.modal, c.modal) << (c.item ? c.item->text(0).toStdString() : "null");
    }
}

TEST_F(TreeTest, RightClickOpensTheMenu)
{
    addAngle("Angle");
    w.updateProjectTree(1);
    // The context menu event is built and sent directly. sendEvent() returns only when the handler
    // has finished, so the helper blocks as long as a modal menu stays open.
    auto rightClick = [this](QTreeWidgetItem *item) {
        tree()->scrollToItem(item);
        const QPoint p = cellCenter(item, 1);
        QContextMenuEvent ev(QContextMenuEvent::Mouse, p, tree()->viewport()->mapToGlobal(p));
        QApplication::sendEvent(tree()->viewport(), &ev);
    };

    // Category: blocks until the menu closes.
    QWidget *seen = nullptr;
    // Has to be armed before the click: the category's menu runs its own event loop, and only a
    // timer firing inside that loop can note the popup and close it. Without it, the test would
    // hang at the click.
    QTimer::singleShot(200, [&] {
        seen = QApplication::activePopupWidget();
        if (seen)
            seen->close();
    });
    rightClick(nodes()->angle);
    EXPECT_EQ(seen, w.angleMenu);

    // Row: returns at once with the menu open.
    rightClick(row(64, 0));
    EXPECT_EQ(QApplication::activePopupWidget(), w.angleMenu);
    // Closed by hand so that the check for the root starts without an open popup.
    w.angleMenu->close();

    // Root: nothing.
    rightClick(nodes()->root);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(TreeTest, MarkupToolBarPerKind)
{
    struct Case
    {
        int flag;
        std::function<MarkupWidgetGroup *()> make;
        QString second, icon;
        // Reads the label state from a widget of the given kind, so the test can compare the
        // action with the widget itself.
        std::function<bool(vtkAbstractWidget *)> labelShown;
    };
    // What the second action switches depends on the kind. Fiducials, indicators and lines have a
    // visibility state, angles and rulers hide the text by emptying the label format, and
    // polylines have no text switch but one that closes the loop.
    const std::vector<Case> cases = {
        {16, [&] { return addFiducial("F"); }, "Annotated Text", "AnnotationText",
         [](vtkAbstractWidget *x) {
             return zelFiducialWidget::SafeDownCast(x)->GetHandleRepresentation()->GetLabelVisibility() != 0;
         }},
        {512, [&] { return addIndicator("I"); }, "Annotated Text", "AnnotationText",
         [](vtkAbstractWidget *x) { return zelCaptionWidget::SafeDownCast(x)->captionVisible(); }},
        {32, [&] { return addLine("L"); }, "Annotated Text", "AnnotationText",
         [](vtkAbstractWidget *x) { return zelLineWidget::SafeDownCast(x)->distanceAnnotationVisible(); }},
        {64, [&] { return addAngle("A"); },
         "Annotated Text", "AnnotationText",
         [](vtkAbstractWidget *x) { return !zelAngleWidget3D::SafeDownCast(x)->labelFormat().empty(); }},
        {128, [&] { return addRuler("R"); }, "Annotated Text", "AnnotationText",
         [](vtkAbstractWidget *x) { return !zelDistanceWidget3D::SafeDownCast(x)->labelFormat().empty(); }},
        {256, [&] { return contours.createPlaced("P"); }, "Closed Loop", "LinkOn",
         [](vtkAbstractWidget *x) { return zelContourWidget::SafeDownCast(x)->closedLoop(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flag);
        MarkupWidgetGroup *g = c.make();
        w.updateProjectTree(c.flag);
        QToolBar *bar = toolBarOf(row(c.flag, 0));
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->iconSize(), QSize(14, 14));
        ASSERT_EQ(bar->actions().size(), 2);
        QAction *drag = bar->actions()[0], *label = bar->actions()[1];
        EXPECT_EQ(drag->text(), "Dragable");
        EXPECT_EQ(drag->toolTip(), "Dragable");
        EXPECT_TRUE(sameIcon(drag->icon(), QIcon(":/Icons/AnnotationMouseModePick.png")));
        EXPECT_EQ(label->text(), c.second);
        EXPECT_EQ(label->toolTip(), c.second);
        EXPECT_TRUE(sameIcon(label->icon(), QIcon(":/Icons/" + c.icon + ".png")));
        // Here the row owns the actions, unlike the volume rows, whose actions belong to the tool
        // bar.
        EXPECT_EQ(drag->parent(), dynamic_cast<QObject *>(row(c.flag, 0)));
        EXPECT_TRUE(drag->isChecked());
        EXPECT_EQ(label->isChecked(), c.labelShown(g->widgets[0]));

        // The switch flips the state of every widget and the next rebuild reads it.
        const bool shown = label->isChecked();
        // Must reach all widgets of the group, although the action's checked state was compared
        // with the first one only.
        label->trigger();
        for (vtkAbstractWidget *x : g->widgets)
            EXPECT_EQ(c.labelShown(x), !shown);
        w.updateProjectTree(c.flag);
        // The bar is fetched anew because the rebuild replaced the row; the new action has to read
        // its state from the widgets.
        EXPECT_EQ(toolBarOf(row(c.flag, 0))->actions()[1]->isChecked(), !shown);
    }

    // "Dragable" off: no widget of the group reacts to the mouse; all five views render.
    MarkupWidgetGroup *g = angles.groups[0];
    // Created after the loop, and settled first, so renders caused by the toggles above are not
    // counted.
    RenderCounter renders(w.layoutManager);
    renders.settle();
    toolBarOf(row(64, 0))->actions()[0]->trigger();
    // With event processing off a widget ignores the mouse but is not hidden, so it stays visible
    // in the views.
    for (vtkAbstractWidget *x : g->widgets)
        EXPECT_EQ(x->GetProcessEvents(), 0);
    EXPECT_EQ(renders.rendered(), "Volume Surface Sagittal Coronal Axial");
    w.updateProjectTree(64);
    // The rebuilt row reads the drag state back from the widgets, so it survives the replacement
    // of the tool bar.
    EXPECT_FALSE(toolBarOf(row(64, 0))->actions()[0]->isChecked());
}

// A wrong resource path raises no error, it just gives an empty picture, so each name is loaded as
// a pixmap and tested for null.
TEST_F(TreeTest, NewIconsLoad)
{
    for (const char *name : {"corner_bbox", "SliceViewerOR", "SliceWidgetOn", "smoothshade", "cube_icon", "flat_icon",
                             "wireframe_icon", "points_icon", "AnnotationMouseModePick", "LinkOn", "eye_open",
                             "eye_close"})
        EXPECT_FALSE(QPixmap(QString(":/Icons/%1.png").arg(name)).isNull()) << name;
}
