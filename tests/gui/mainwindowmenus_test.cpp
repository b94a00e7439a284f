// The menu bar, the import tool bar and the commands of the menu layer itself.
#include "testsupport.h"

#include "gui/zelapplicationsettingsdialog.h"
#include "gui/zelmainwindow.h"
#include "update/brelcheckforupdate.h"
#include "gui/zelqdockwidgetmanager.h"
#include "gui/surface/zelqsurfacepropertiesdialog.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <functional>
#include <cstdio>
#include <unistd.h>

using TVX::zelMainWindow;

namespace {

// Written from the menu tables: "> " opens a submenu (title | icon), "---" is a
// separator, entries are text | shortcut | icon | tool tip | flags; "-" = none.
const char kOutline[] = R"(> File | -
  New | Ctrl+N | new | - | -
  Open... | Ctrl+O | open | - | -
  ---
  > Import | import
    Image Stack... | Ctrl+Shift+O | open | Import Image Stack (Ctrl+Shift+O) | -
    Volume... | Ctrl+Alt+O | volume_icon | Import Meta Volume (Ctrl+Alt+O) | -
    Raw Volume... | Ctrl+Alt+V | import_volume | Import Raw Volume (Ctrl+Alt+V) | -
    ---
    Mesh... | Ctrl+Alt+M | shells_icon | Import Mesh (Ctrl+Alt+M) | -
  > Export | export
    Image Stack... | Ctrl+Shift+S | open | - | -
    Image Stacks (All)... | - | - | - | -
    ---
    Volume... | Ctrl+S | volume_icon | - | -
    ---
    Mesh... | Ctrl+M | shells_icon | - | -
  ---
  > Save Screenshot | screenshot
    Volume View... | - | - | - | -
    Surface View... | - | - | - | -
    Sagittal View... | - | - | - | -
    Coronal View... | - | - | - | -
    Axial View... | - | - | - | -
    ---
    All Views... | Ctrl+Alt+S | all_views_icon | Save Screenshots (Ctrl+Alt+S) | -
  ---
  > Recent Files | -
     | Ctrl+1 | - | - | hidden
     | Ctrl+2 | - | - | hidden
     | Ctrl+3 | - | - | hidden
     | Ctrl+4 | - | - | hidden
     | Ctrl+5 | - | - | hidden
     | Ctrl+6 | - | - | hidden
     | Ctrl+7 | - | - | hidden
     | Ctrl+8 | - | - | hidden
     | Ctrl+9 | - | - | hidden
  --- hidden
  ---
  &Exit | Ctrl+Q | exit | - | -
> Edit | -
  > Volume | import_volume
    Select All | - | selectall_icon | - | -
    Invert Selection | - | invertselection_icon | - | -
    Show All | - | eye_open | - | -
    Hide All | - | eye_close | - | -
    Hide Unselected | - | hideunselected_icon | - | -
    Toggle Visibility | - | togglevisib_icon | - | -
    ---
    > Tools | tools_icon
      Translate... | - | translate_icon | - | -
      Translate to Origin | - | TranslateToOrigin | - | -
      ---
      Rotate... | - | rotation_icon | - | -
      Scale... | - | scale_icon | - | -
      Spacing... | - | voxel_spacing_icon | - | -
      ---
      Invert Voxel Intensity | - | Invert24 | - | -
    > Resample Data | ResampleData
      10% | - | - | - | -
      25% | - | - | - | -
      50% | - | - | - | -
      75% | - | - | - | -
      ---
      Custom... | - | - | - | -
    ---
    Set Active | - | expand_icon | - | -
    ---
    Delete Selected Volume(s) | - | delete_icon | - | -
    ---
    Properties... | - | - | - | -
  > Surface | shells_icon
    Select All | - | selectall_icon | - | -
    Invert Selection | - | invertselection_icon | - | -
    Show All | - | eye_open | - | -
    Hide All | - | eye_close | - | -
    Hide Unselected | - | hideunselected_icon | - | -
    Toggle Visibility | - | togglevisib_icon | - | -
    ---
    > Tools | tools_icon
      Decimate... | - | surface_icon | - | -
    ---
    Delete Selected Surface(s) | - | delete_icon | - | -
    ---
    Properties... | - | - | - | -
  ---
  > Theme | theme_icon
    Gray | - | - | - | checkable
    Dark | - | - | - | checkable
    Default | - | - | - | checkable
  ---
  Settings... | - | settings | - | -
> View | -
  > Layout | LayoutLightboxView
    Conventional | - | LayoutConventionalView | - | -
    Slices Right | - | LayoutSlicesRightView | - | -
    Slices Left | - | LayoutSlicesLeftView | - | -
    Four-Up | - | LayoutFourUpView | - | -
    Five-Up | - | LayoutDual3DView | - | -
    Horizontal Surface and Volume | - | LayoutCompareView | - | -
    Vertical Surface and Volume | - | LayoutSideBySideCompareView | - | -
    3D Volume Only | - | LayoutOneUp3DView | - | -
    3D Surface Only | - | LayoutOneUp3DView | - | -
    Axial Slice Only | - | LayoutOneUpRedSliceView | - | -
    Coronal Slice Only | - | LayoutOneUpGreenSliceView | - | -
    Yellow Slice Only | - | LayoutOneUpYellowSliceView | - | -
  ---
  > Clear View | Window32
    Volume | - | import_volume | - | -
    Surface | - | shells_icon | - | -
    ---
    All Views | - | - | - | -
  ---
  Status bar | - | - | - | checkable checked
> Markup | -
%MARKUP%  ---
  > Crosshair Thickness | SlicesCrosshair
    1.0 | - | - | - | -
    2.0 | - | - | - | -
    4.0 | - | - | - | -
    6.0 | - | - | - | -
  ---
  Save Changes | Shift+S | save | - | -
  Load Changes | Shift+L | import | - | -
  ---
  Save Markups As... | - | - | - | -
  Load Markups... | - | - | - | -
> Help | -
  View Help | - | help_icon | - | -
  ---
  Website | - | website_icon | - | -
  Check for Updates | - | update_icon | - | -
  ---
  About | - | about_icon | - | -)";

// One kind submenu; %W% is the menu word.
const char kMarkupKind[] = R"(  > %W% | %ICON%
    Select All | - | selectall_icon | - | -
    Invert Selection | - | invertselection_icon | - | -
    Show All | - | eye_open | - | -
    Hide All | - | eye_close | - | -
    Hide Unselected | - | hideunselected_icon | - | -
    Toggle Visibility | - | togglevisib_icon | - | -
    ---
    Create | - | %CREATE% | - | -
%EXTRA%    ---
    Update Text... | - | AnnotationText | - | -
    ---
    Delete Selected %W%(s) | - | delete_icon | - | -
    Delete Last %W% | - | - | - | -
    ---
    Properties... | - | %PROPS% | - | -
)";

// Expands the two templates into the expected lines, one list entry per menu line, in the form
// walk() produces. The kind template is filled in six times, and the joined blocks replace
// %MARKUP%. That placeholder shares its line with the separator after it, so the joined text has
// to end in a line break, which the template's last line supplies.
QStringList expectedOutline()
{
    // The word serves as menu title and inside the two delete entries, so the Ruler row gives
    // "Delete Selected Ruler(s)" and "Delete Last Ruler".
    struct Kind
    {
        const char *word, *icon, *create, *props;
    };
    // The row order is the order of the submenus in the Markup menu, because the blocks are
    // appended in sequence and the comparison is line by line. A "-" in the last column, as for
    // Line, means that Properties... carries no icon.
    const Kind kinds[] = {
        {"Fiducial", "AnnotationPoint", "AnnotationPoint", "AnnotationEditPoint"},
        {"Indicator", "AnnotationNote", "AnnotationNote", "AnnotationEditNote"},
        {"Ruler", "scene_ruler", "AnnotationEditDistance", "AnnotationEditDistance"},
        {"Angle", "AnnotationAngle", "AnnotationAngle", "AnnotationEditAngle"},
        {"Polyline", "AnnotationSpline", "AnnotationSpline", "AnnotationEditSpline"},
        {"Line", "lines_icon", "lines_icon", "-"},
    };
    QString markup;
    for (const Kind &k : kinds) {
        QString block = QString::fromLatin1(kMarkupKind);
        block.replace("%W%", k.word).replace("%ICON%", k.icon).replace("%CREATE%", k.create).replace("%PROPS%", k.props);
        // %EXTRA% stands directly in front of a separator on the same line. Its replacement must
        // therefore be either empty or a whole line with its own line break; without the break the
        // separator would be glued to the entry and one expected line would be lost.
        block.replace("%EXTRA%", QString(k.word) == "Fiducial"
                                     ? "    Create at Crosshair Center | Shift+A | AnnotationResetView | - | -\n"
                                     : "");
        markup += block;
    }
    return QString::fromLatin1(kOutline).replace("%MARKUP%", markup).split('\n');
}

// Returns the file names with their extensions, as needed to build resource paths. Sub-directories
// of the resource folder are left out by the Files filter.
QStringList iconNames()
{
    QStringList names;
    for (const QString &file : QDir(":/Icons").entryList(QDir::Files))
        names << file;
    return names;
}

// Identifies an action's icon by its picture among the bundle's icons.
class IconIndex
{
public:
    // Renders each bundled icon at 24 by 24 once, so that name() can compare plain images. An
    // action's QIcon does not tell which resource it was made from, hence the comparison by
    // pixels. The key drops the last four characters, a dot and a three-letter extension, which
    // gives the bare names used in the outline.
    IconIndex()
    {
        for (const QString &file : iconNames())
            m_images.insert(file.chopped(4), QIcon(":/Icons/" + file).pixmap(24, 24).toImage());
    }
    // Gives "-" for an action without an icon and "?" for a picture that matches nothing in the
    // bundle. The map is searched in key order, so when two files hold the same picture the
    // alphabetically first name is returned, and the outline has to use that one.
    QString name(const QIcon &icon) const
    {
        if (icon.isNull())
            return "-";
        // Must be the size used in the constructor, since images of different sizes compare
        // unequal.
        const QImage image = icon.pixmap(24, 24).toImage();
        for (auto it = m_images.cbegin(); it != m_images.cend(); ++it)
            if (it.value() == image)
                return it.key();
        return "?";
    }

private:
    QMap<QString, QImage> m_images;
};

// Rebuilds the tool tip that QAction derives from its text when none was set: "Volume..." gives
// "Volume" and "&Exit" gives "Exit". The text is taken by value because remove() edits it in
// place.
QString defaultToolTip(QString text)
{
    return text.remove("...").remove('&').trimmed();
}

// Writes the menu tree depth first in the notation of kOutline, two spaces of indent per level.
// New at depth 1 becomes "  New | Ctrl+N | new | - | -". A recent-file entry without text keeps
// its indent of four, followed by the space that opens the first " | ", which is why those outline
// lines start with five spaces.
void walk(const QList<QAction *> &actions, int depth, const IconIndex &icons, QStringList &out)
{
    const QString indent(depth * 2, ' ');
    for (QAction *a : actions) {
        // Separators are actions too and are handled first, as they have no text or icon to
        // report. The hidden suffix is what tells the separator below the empty recent-file list
        // from the one after it.
        if (a->isSeparator()) {
            out << indent + "---" + (a->isVisible() ? "" : " hidden");
        } else if (QMenu *menu = a->menu()) {
            // A submenu line shows title and icon alone; checked, hidden or disabled states of
            // submenus do not appear in the outline.
            out << indent + "> " + menu->title() + " | " + icons.name(menu->icon());
            walk(menu->actions(), depth + 1, icons, out);
        } else {
            QStringList flags;
            if (a->isCheckable())
                flags << "checkable";
            if (a->isChecked())
                flags << "checked";
            if (!a->isVisible())
                flags << "hidden";
            // A hidden action also reports itself disabled (its shortcut is off).
            if (a->isVisible() && !a->isEnabled())
                flags << "disabled";
            // PortableText spells keys the same way on each platform and in each language, so the
            // outline can hold "Ctrl+N" literally.
            const QString shortcut = a->shortcut().toString(QKeySequence::PortableText);
            // A tool tip is listed when it differs from the derived one. "Import Mesh
            // (Ctrl+Alt+M)" is printed for the import entry, while the export entry of the same
            // text shows "-".
            const QString tip = a->toolTip() == defaultToolTip(a->text()) ? "-" : a->toolTip();
            out << indent + a->text() + " | " + (shortcut.isEmpty() ? "-" : shortcut) + " | " + icons.name(a->icon())
                       + " | " + tip + " | " + (flags.isEmpty() ? "-" : flags.join(' '));
        }
    }
}

// Flattens the whole menu bar in display order. The result also contains separators and the
// actions that open submenus, so callers filter what they do not want.
QList<QAction *> allActions(QMenuBar *bar)
{
    QList<QAction *> result;
    // A std::function rather than a plain lambda, because the body has to call itself by name
    // through the captured reference.
    std::function<void(const QList<QAction *> &)> collect = [&](const QList<QAction *> &actions) {
        for (QAction *a : actions) {
            result << a;
            if (a->menu())
                collect(a->menu()->actions());
        }
    };
    collect(bar->actions());
    return result;
}

// Finds an action on this one level by its exact text, including dots and ampersand, so Exit is
// looked up as "&Exit". The first match wins and null means no match. The menu pointer itself must
// not be null.
QAction *entry(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Null stands both for a missing title and for an entry that opens no submenu. Nested calls pass
// the inner result straight to entry(), which dereferences it, so the outer title has to exist.
QMenu *submenu(QMenu *menu, const QString &title)
{
    QAction *a = entry(menu, title);
    return a ? a->menu() : nullptr;
}

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // The handler slot has to take a single QUrl; the name is passed as the text "open" when the
    // handler is registered.
    void open(const QUrl &url) { urls << url; }
};

// googletest builds a new fixture for each test, so each one starts with its own main window and
// no menu state carries over inside the window.
struct MenusTest : ::testing::Test
{
    zelMainWindow w;
    void SetUp() override
    {
        w.show();
        // show() merely requests the window. Waiting for exposure gives the tests a window that is
        // really on screen before they check visibility, and a failed ASSERT here keeps the test
        // body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
};

} // namespace

TEST_F(MenusTest, MenuBarMatchesTheOutline)
{
    const IconIndex icons;
    QStringList actual;
    walk(w.menuBar()->actions(), 0, icons, actual);
    const QStringList expected = expectedOutline();
    // Joined into one string on both sides so that a mismatch is reported as a line-by-line
    // difference of the whole outline instead of two unequal lists.
    EXPECT_EQ(actual.join('\n').toStdString(), expected.join('\n').toStdString());

    int withShortcut = 0;
    for (QAction *a : allActions(w.menuBar())) {
        if (!a->menu() && !a->isSeparator())
        {
            // Entries belong to the main window and not to the menu they appear in, so their
            // lifetime does not hang on that menu.
            EXPECT_EQ(a->parent(), &w) << a->text().toStdString();
        }
        if (!a->shortcut().isEmpty()) {
            ++withShortcut;
            // With the application context a shortcut also works while another window of the
            // program, such as a floating dock, is active.
            EXPECT_EQ(a->shortcutContext(), Qt::ApplicationShortcut) << a->text().toStdString();
        }
        if (a->text().contains('&'))
        {
            // An ampersand marks a keyboard mnemonic. Exit is the one text that may have it,
            // submenu titles included, because this loop also visits the actions that open
            // submenus.
            EXPECT_EQ(a->text(), "&Exit");
        }
    }
    // The outline has 11 shortcuts in File outside the recent files, Shift+A for the fiducials,
    // and Shift+S and Shift+L in Markup, together 14. The nine recent-file slots keep Ctrl+1 to
    // Ctrl+9 even while hidden.
    EXPECT_EQ(withShortcut, 14 + 9);

    // The tree's context menus are the menus themselves.
    EXPECT_EQ(w.volumeMenu, submenu(w.editMenu, "Volume"));
    EXPECT_EQ(w.surfaceMenu, submenu(w.editMenu, "Surface"));
    EXPECT_EQ(w.lineMenu, submenu(w.markupMenu, "Line"));
    EXPECT_EQ(w.rulerMenu, submenu(w.markupMenu, "Ruler"));
    EXPECT_EQ(w.layoutMenu, submenu(w.viewMenu, "Layout"));
    EXPECT_EQ(w.importMenu, submenu(w.fileMenu, "Import"));
    EXPECT_EQ(w.exportMenu, submenu(w.fileMenu, "Export"));

    // Slot i must sit at position i of the submenu so that Ctrl+1 belongs to the first file.
    // value(i) returns null past the end, which turns a short menu into a failed comparison
    // instead of an out-of-range access.
    for (int i = 0; i < zelMainWindow::MaxRecentFiles; ++i)
        EXPECT_EQ(zelMainWindow::recentFileActions[i], submenu(w.fileMenu, "Recent Files")->actions().value(i));
    ASSERT_NE(zelMainWindow::recentFilesSeparator, nullptr);
    // The separator is hidden as long as the recent-file list is empty.
    EXPECT_FALSE(zelMainWindow::recentFilesSeparator->isVisible());
}

TEST_F(MenusTest, EveryIconOfTheBundleLoads)
{
    const QStringList names = iconNames();
    // A lower bound, so added icons pass and lost ones are noticed. It also keeps the loop below
    // from passing on an empty or wrongly named resource folder.
    EXPECT_GE(names.size(), 61);
    for (const QString &name : names) {
        QPixmap pixmap(":/Icons/" + name);
        // QPixmap reports a missing or undecodable file by being null and raises no error of its
        // own.
        EXPECT_FALSE(pixmap.isNull()) << name.toStdString();
    }
    const IconIndex icons;
    // The "?" of name() exposes an action whose icon has a picture from outside the bundle.
    // Actions without an icon give "-" and pass.
    for (QAction *a : allActions(w.menuBar()))
        EXPECT_NE(icons.name(a->menu() ? a->menu()->icon() : a->icon()), "?") << a->text().toStdString();
}

TEST_F(MenusTest, ToolBarHoldsTheMenuActions)
{
    QToolBar *bar = w.findChild<QToolBar *>("ImportToolBar");
    ASSERT_NE(bar, nullptr);
    // Looking the bar up by object name and comparing it with the member checks that both lead to
    // the same object.
    EXPECT_EQ(bar, w.importToolBar);
    EXPECT_EQ(bar->windowTitle(), "Import Toolbar");
    EXPECT_EQ(bar->iconSize(), QSize(18, 18));
    EXPECT_EQ(w.toolBarArea(bar), Qt::TopToolBarArea);
    const QList<QAction *> tools = bar->actions();
    // Stops here on a wrong size, because the checks below index the list directly. Two of the
    // seven are separators.
    ASSERT_EQ(tools.size(), 7);
    // Compared by pointer: the bar shows the very actions of the menu, so enabling, text and
    // shortcut cannot drift apart between the two.
    EXPECT_EQ(tools[0], entry(w.importMenu, "Image Stack..."));
    EXPECT_EQ(tools[1], entry(w.importMenu, "Volume..."));
    EXPECT_EQ(tools[2], entry(w.importMenu, "Raw Volume..."));
    EXPECT_TRUE(tools[3]->isSeparator());
    EXPECT_EQ(tools[4], entry(w.importMenu, "Mesh..."));
    EXPECT_TRUE(tools[5]->isSeparator());
    EXPECT_EQ(tools[6], entry(submenu(w.fileMenu, "Save Screenshot"), "All Views..."));
}

TEST_F(MenusTest, ThemesStatusBarSettingsAndExit)
{
    QMenu *theme = submenu(w.editMenu, "Theme");
    ASSERT_NE(theme, nullptr);
    // No theme is marked before the user picks one, although the entries are checkable.
    for (QAction *a : theme->actions())
        EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
    entry(theme, "Dark")->trigger();
    EXPECT_TRUE(entry(theme, "Dark")->isChecked());
    EXPECT_EQ(w.currentStyle(), "Dark");
    // The second choice must take the mark away from Dark, which shows that the themes exclude one
    // another.
    entry(theme, "Gray")->trigger();
    EXPECT_FALSE(entry(theme, "Dark")->isChecked());
    EXPECT_TRUE(entry(theme, "Gray")->isChecked());
    EXPECT_EQ(w.currentStyle(), "Gray");
    entry(theme, "Default")->trigger();

    QMenu *crosshair = submenu(w.markupMenu, "Crosshair Thickness");
    for (QAction *a : crosshair->actions()) {
        a->trigger();
        // The thickness entries sit in an action group but are not checkable, so triggering one
        // leaves no mark in the menu.
        EXPECT_FALSE(a->isChecked());
        EXPECT_NE(a->actionGroup(), nullptr);
    }

    QAction *statusBar = entry(w.viewMenu, "Status bar");
    statusBar->trigger();
    EXPECT_FALSE(statusBar->isChecked());
    // isHidden() asks whether the bar itself was hidden. isVisible() further down also needs the
    // window to be on screen, which SetUp() has ensured.
    EXPECT_TRUE(w.statusBar()->isHidden());
    statusBar->trigger();
    EXPECT_TRUE(w.statusBar()->isVisible());

    entry(w.editMenu, "Settings...")->trigger();
    // This line is reached because the dialog is shown without blocking. A dialog run with its own
    // event loop would hold trigger() until somebody closed it.
    EXPECT_TRUE(w.settingsDialog->isVisible());
    EXPECT_FALSE(w.settingsDialog->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    w.settingsDialog->hide();

    // ConfirmOnExit is off in tests: Exit runs the close handler at once, which writes
    // the settings before it ends the (here absent) event loop.
    EXPECT_FALSE(QSettings().contains("CurDir"));
    entry(w.fileMenu, "&Exit")->trigger();
    // The key was absent one step earlier, so its presence proves that the close handler ran.
    // QSettings objects in one process share their state, which makes the write visible here
    // without a sync.
    EXPECT_TRUE(QSettings().contains("CurDir"));
}

TEST_F(MenusTest, ShowADockEntries)
{
    auto *registry = TVX::zelQDockWidgetManager::instance();
    // Hides the dock before the entry is triggered, so that a visible dock afterwards can be
    // credited to that entry and not to an earlier one.
    auto hidden = [registry](const char *name) {
        QDockWidget *dock = registry->dockWidget(name);
        dock->hide();
        return dock;
    };
    struct Case
    {
        QMenu *menu;
        const char *text;
        const char *dock;
    };
    // The last column is the name under which the dock is registered. Several entries share a
    // dock, and for lines even Create opens the panel.
    const Case cases[] = {
        {w.volumeMenu, "Properties...", "Volume"},
        {submenu(w.volumeMenu, "Resample Data"), "Custom...", "Resampling"},
        {submenu(w.volumeMenu, "Tools"), "Translate...", "Transformation"},
        {submenu(w.volumeMenu, "Tools"), "Spacing...", "Transformation"},
        {w.surfaceMenu, "Properties...", "Surface"},
        {w.fiducialMenu, "Properties...", "Fiducial"},
        {w.indicatorMenu, "Properties...", "Indicator"},
        {w.rulerMenu, "Properties...", "Ruler"},
        {w.angleMenu, "Properties...", "Angle"},
        {w.polylineMenu, "Properties...", "Polyline"},
        {w.lineMenu, "Properties...", "Line"},
        {w.lineMenu, "Create", "Line"},
    };
    for (const Case &c : cases) {
        QDockWidget *dock = hidden(c.dock);
        // Checked before the trigger so that a renamed entry fails with its text instead of
        // dereferencing null.
        ASSERT_NE(entry(c.menu, c.text), nullptr) << c.text;
        entry(c.menu, c.text)->trigger();
        EXPECT_TRUE(dock->isVisible()) << c.dock << " via " << c.text;
    }

    // The transformation entries pick their tab.
    QTabWidget *transformTabs = registry->dockWidget("Transformation")->findChild<QTabWidget *>();
    ASSERT_NE(transformTabs, nullptr);
    // Tab order differs from menu order: Translate is second in the tabs and Rotate first.
    // Neighbouring rows expect different tabs, and the loop above ended on Spacing, tab 3, so an
    // entry that fails to switch is noticed at every step.
    const QPair<const char *, int> tools[] = {{"Translate...", 1}, {"Rotate...", 0}, {"Scale...", 2}, {"Spacing...", 3}};
    for (const auto &tool : tools) {
        entry(submenu(w.volumeMenu, "Tools"), tool.first)->trigger();
        EXPECT_EQ(transformTabs->currentIndex(), tool.second) << tool.first;
    }

    // The percentages reach the resampling panel's fixed factors, which it shows even
    // without a volume.
    QDoubleSpinBox *factorX = registry->dockWidget("Resampling")->findChild<QDoubleSpinBox *>("factorX");
    ASSERT_NE(factorX, nullptr);
    // The expected factor is one minus the percentage on the label: 10% sets 0.9 and 75% sets
    // 0.25.
    const QPair<const char *, double> percentages[] = {{"10%", 0.9}, {"25%", 0.75}, {"50%", 0.5}, {"75%", 0.25}};
    for (const auto &p : percentages) {
        entry(submenu(w.volumeMenu, "Resample Data"), p.first)->trigger();
        EXPECT_DOUBLE_EQ(factorX->value(), p.second) << p.first;
    }

    // Decimate picks tab 2 only when the panel has more than two tabs.
    QAction *decimate = entry(submenu(w.surfaceMenu, "Tools"), "Decimate...");
    QTabWidget *tabs = w.surfacePanel->tabWidget();
    // Starts from tab 0 so that the move to tab 2 can be seen.
    tabs->setCurrentIndex(0);
    hidden("Surface");
    decimate->trigger();
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_TRUE(registry->dockWidget("Surface")->isVisible());
    // Takes the third tab away to reach the other case: the current tab must stay at 0 while the
    // dock is still shown. removeTab() does not delete the page.
    tabs->removeTab(2);
    tabs->setCurrentIndex(0);
    hidden("Surface");
    decimate->trigger();
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(registry->dockWidget("Surface")->isVisible());
}

TEST_F(MenusTest, HelpLinksGoToTheMakersSite)
{
    UrlCatcher catcher;
    // Both schemes are diverted, so no browser starts and a link with the wrong scheme is still
    // recorded and then fails the comparison.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    entry(w.helpMenu, "View Help")->trigger();
    entry(w.helpMenu, "Website")->trigger();
    // Handlers are registered for the whole process while the catcher lives on this stack. They
    // are removed ahead of the ASSERT, which would leave the function at once on failure.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
    ASSERT_EQ(catcher.urls.size(), 2);
    // The order follows the two triggers, help first. The address is put together by joining
    // adjacent literals, so the host macro has to be a string literal.
    EXPECT_EQ(catcher.urls[0], QUrl("https://" QV_MAKER_HOST "/quorvaneviewer/"));
    EXPECT_EQ(catcher.urls[1], QUrl("https://" QV_MAKER_HOST));
}

// Shift+S, Shift+A and Shift+L are application-wide, yet typing capitals into a text
// field of a modal dialog must only insert text.
TEST_F(MenusTest, TypingCapitalsInADialogTriggersNoShortcut)
{
    QAction *save = entry(w.markupMenu, "Save Changes");
    QAction *load = entry(w.markupMenu, "Load Changes");
    QAction *crosshair = entry(w.fiducialMenu, "Create at Crosshair Center");
    // The spies count activations of the real menu entries, whichever way they are triggered.
    QSignalSpy saves(save, &QAction::triggered), loads(load, &QAction::triggered),
        creates(crosshair, &QAction::triggered);

    // Without a dialog the shortcut reaches its entry: the spy can see it.
    w.activateWindow();
    // Shortcuts are matched for the active window, so the key press has to wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_S, Qt::ShiftModifier);
    EXPECT_EQ(saves.count(), 1);
    // "Save Changes" writes into the test's HOME and asks nothing.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Saving succeeds and reports so even though this test created no markups.
    EXPECT_EQ(w.statusBar()->currentMessage().toStdString(), "Markups have been saved to Documents folder successfully!");

    QDialog dialog(&w);
    // Modal but opened with show(), so the test keeps control and can type into the dialog. Being
    // declared after the fixture's window, the dialog is destroyed before its parent.
    dialog.setModal(true);
    auto *edit = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(edit);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Focus can be given reliably once the dialog is active, hence the wait before it.
    edit->setFocus();
    QTest::keyClicks(edit, "SAL");
    EXPECT_EQ(edit->text(), "SAL");
    // Still the one activation from the key press before the dialog; the typed S must not add a
    // second.
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(loads.count(), 0);
    EXPECT_EQ(creates.count(), 0);
}


TEST(MainWindowUpdater, AServerUrlThatIsNoTextFallsBackWithTheSameLine)
{
    // The store reads "a, b" as a list: refused like any other value, and said so.
    const QString line = "CheckForUpdate/ServerUrl is not a bare https address; using the built-in server";
    // The value is a QVariant so that a case can store a list as well as a text. Empty text counts
    // as no setting and falls back without the warning.
    struct Case
    {
        const char *name;
        QVariant value;
        bool warned;
    } cases[] = {
        {"list", QStringList{"https://a.example", "https://b.example"}, true},
        {"http text", QString("http://a.example"), true},
        {"empty text", QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Stored before the window is built, since the address is read from a window made
        // afterwards.
        QSettings().setValue("CheckForUpdate/ServerUrl", c.value);
        const QString path = qvtest::makeTempDir("stderr") + "/err.txt";
        fflush(stderr);
        // Keeps a duplicate of the real stderr. Redirecting descriptor 2 itself catches messages
        // whichever library writes them, which replacing a stream object would not do.
        const int saved = dup(2);
        FILE *sink = fopen(path.toLocal8Bit().constData(), "w");
        ASSERT_NE(sink, nullptr);
        dup2(fileno(sink), 2);
        QUrl url;
        {
            // The inner scope ends the window while stderr is still redirected, so output from its
            // destruction lands in the file too. The address is copied out first.
            zelMainWindow w;
            url = w.updateDialog->updaterUrl();
        }
        // Flush, then restore: text still in the buffer has to reach the file before descriptor 2
        // points to the real stderr again. The file is read back after the sink is closed.
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        fclose(sink);
        QFile err(path);
        ASSERT_TRUE(err.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromLocal8Bit(err.readAll()).contains(line), c.warned);
        // a.example is both the first list entry and the refused http host, so this fails if
        // either were accepted.
        EXPECT_NE(url.host(), "a.example");
        EXPECT_EQ(url.path(), BRELLIK_NAMESPACE::BrelCheckForUpdate::updaterPath());
    }
    // The last case leaves an empty text behind, and settings outlive this test. A loopback
    // address takes its place for windows created later.
    QSettings().setValue("CheckForUpdate/ServerUrl", "https://127.0.0.1:1");
}

#include "mainwindowmenus_test.moc"
