// The menu bar's five menus, the import tool bar and the recent-file entries. Almost
// every entry forwards to one command of the main window, a dock panel or the layout.
// The "Volume" and "Surface" submenus of "Edit" and the six kind submenus of "Markup"
// are also the project tree's context menus: they are built once and never replaced.
#include "gui/zelmainwindow.h"

#include "gui/zel3dmodelpropertiestreewidget.h"
#include "gui/zelapplicationsettingsdialog.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/zelqdockwidgetmanager.h"
#include "gui/markups/zelqmarkuppropertiesdialogs.h"
#include "gui/zelqresamplevolumedialog.h"
#include "gui/surface/zelqsurfacepropertiesdialog.h"
#include "gui/zelqtransformvolumedialog.h"
#include "update/brelcheckforupdate.h"

#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>

#include <functional>
#include <type_traits>

namespace TVX {

// Builds the main window's menus and the import tool bar, and wires their entries to window
// commands, panel slots and docks. Each create function adds its top-level menu to the menu bar,
// fills it through addEntry and addSubmenu, and connects the actions it gets back. Most panel
// entries go through onPanel, which reads the window's panel member at click time. The recent-file
// slots and their separator are static, so all windows share them and the last window to run
// createFileMenu holds them. A second call on the same window would add a second menu and replace
// the stored menu pointers.
QAction *zelMainWindow::recentFileActions[zelMainWindow::MaxRecentFiles] = {};
// Null before the first File menu is built and again once the separator it points to is destroyed,
// so a reader has to test it, as with the slots above.
QAction *zelMainWindow::recentFilesSeparator = nullptr;

namespace {

// The two literals are joined at compile time, so the macro has to expand to a string literal. It
// should not end in a slash, because the help entry appends a path that begins with one.
const char kMakerSite[] = "https://" QV_MAKER_HOST;

// Free functions have no tr() of their own, so the translation context is named by hand. Without a
// matching translation Qt returns the source text, and the label appears as written here.
QString tr10(const char *text)
{
    return QCoreApplication::translate("zelMainWindow", text);
}

// One entry: the icon (when given) at construction, shortcuts application-wide.
QAction *addEntry(QMenu *menu, QObject *parent, const char *text, const char *icon = nullptr,
                  const QKeySequence &shortcut = QKeySequence(), const char *toolTip = nullptr)
{
    // The parent is the object passed in, not the menu. The menu only lists the action, so the
    // same action can also sit on a tool bar and survives as long as its parent.
    QAction *action = icon ? new QAction(QIcon(QString::fromLatin1(icon)), tr10(text), parent)
                           : new QAction(tr10(text), parent);
    // An entry without a key keeps Qt's default context. For the others the application-wide
    // context lets the key work while another window of the program, such as a floating dock, is
    // active. In return a sequence has to be unique: Qt treats two enabled actions with the same
    // key as ambiguous and triggers neither.
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
    // Without an explicit tool tip Qt derives one from the action's text.
    if (toolTip)
        action->setToolTip(tr10(toolTip));
    menu->addAction(action);
    // The action is returned unconnected; until the caller connects it, choosing the entry has no
    // effect.
    return action;
}

// QMenu::addMenu makes the new submenu a child of the given menu, so it is freed with that menu
// and needs no separate owner.
QMenu *addSubmenu(QMenu *menu, const char *title, const char *icon = nullptr)
{
    return icon ? menu->addMenu(QIcon(QString::fromLatin1(icon)), tr10(title)) : menu->addMenu(tr10(title));
}

// Looks the dock up by its untranslated name, so the strings used here have to match the
// registered names in any interface language. An unknown name does nothing. Both calls are needed:
// show() opens a closed dock, and raise() brings it forward when it is tabbed behind another.
void showDock(const char *name)
{
    if (QDockWidget *dock = zelQDockWidgetManager::instance()->dockWidget(QString::fromLatin1(name))) {
        dock->show();
        dock->raise();
    }
}

// Opens the dock even when the panel is still null, then refreshes the fields before switching
// pages, so the page that comes up shows the current volume fields. The callers read the panel
// member at click time and pass its value in.
void showTransformTab(zelQTransformVolumeDialog *panel, int tab)
{
    showDock("Transformation");
    if (!panel)
        return;
    panel->updateVolumeFields();
    // findChild searches all descendants and returns one tab widget, so a second one inside the
    // panel would make the choice uncertain. The tab value is used directly as a page index;
    // reordering the pages means reordering the dialog's tab constants too.
    if (QTabWidget *tabs = panel->findChild<QTabWidget *>())
        tabs->setCurrentIndex(tab);
}

// The docks are built after the menus, so an entry finds its panel through the main
// window's member when it fires.
template <typename Panel, typename Owner>
std::function<void()> onPanel(zelMainWindow *window, Panel *zelMainWindow::*panel, void (Owner::*slot)())
{
    // Keeps the pointer to the member, not the panel it holds now, which would still be null while
    // the menus are built. A null panel at click time makes the entry do nothing. Owner is
    // separate from Panel because the address of an inherited slot has the base class in its type.
    return [window, panel, slot] {
        if (Panel *target = window->*panel)
            (target->*slot)();
    };
}

// Entries shared by the eight selection submenus.
template <typename Panel, typename ShowArg>
void addSelectionEntries(QMenu *menu, zelMainWindow *window, Panel *zelMainWindow::*panel, ShowArg shown,
                         ShowArg hidden)
{
    // Builds a click handler with the value fixed in advance. The markup menus pass true and
    // false, the volume and surface menus 1 and 0; both values share one template type, so a call
    // cannot mix the two forms.
    auto showAll = [window, panel](ShowArg value) {
        return [window, panel, value] {
            if (Panel *target = window->*panel)
                target->showAll(value);
        };
    };
    // Slots are named through Panel, so a panel type used with this template needs select_all_cb,
    // invert_selection_cb, hideUnselected, toggleVisibility and showAll. A type lacking one of
    // them fails at compile time.
    QObject::connect(addEntry(menu, window, "Select All", ":/Icons/selectall_icon.png"), &QAction::triggered,
                     window, onPanel(window, panel, &Panel::select_all_cb));
    QObject::connect(addEntry(menu, window, "Invert Selection", ":/Icons/invertselection_icon.png"),
                     &QAction::triggered, window, onPanel(window, panel, &Panel::invert_selection_cb));
    QObject::connect(addEntry(menu, window, "Show All", ":/Icons/eye_open.png"), &QAction::triggered, window,
                     showAll(shown));
    QObject::connect(addEntry(menu, window, "Hide All", ":/Icons/eye_close.png"), &QAction::triggered, window,
                     showAll(hidden));
    QObject::connect(addEntry(menu, window, "Hide Unselected", ":/Icons/hideunselected_icon.png"),
                     &QAction::triggered, window, onPanel(window, panel, &Panel::hideUnselected));
    QObject::connect(addEntry(menu, window, "Toggle Visibility", ":/Icons/togglevisib_icon.png"),
                     &QAction::triggered, window, onPanel(window, panel, &Panel::toggleVisibility));
}

// Holds bare pointers to string literals. The struct is a temporary in each createMarkupMenu call,
// but a handler that copies one of its pointers stays valid because literals live as long as the
// program.
struct MarkupKind
{
    // Used translated as the submenu title and in the two delete labels, and untranslated as the
    // dock name given to showDock. Changing the word for the sake of the label would therefore
    // also change which dock is looked up.
    const char *word;
    const char *icon; // submenu
    const char *createIcon;
    const char *propertiesIcon; // null: none
};

template <typename Panel>
QMenu *addMarkupMenu(QMenu *markupMenu, zelMainWindow *window, Panel *zelMainWindow::*panel,
                     const MarkupKind &kind, void (Panel::*create)())
{
    // The submenu's entries follow one fixed order for all kinds; the differences come from the
    // kind's icons, the create slot and the extra fiducial entry.
    QMenu *menu = addSubmenu(markupMenu, kind.word, kind.icon);
    addSelectionEntries(menu, window, panel, true, false);
    menu->addSeparator();
    QAction *createAction = addEntry(menu, window, "Create", kind.createIcon);
    // With a null slot the entry opens the dock instead. The caller has to pass a null already
    // cast to the member pointer type, because a plain nullptr gives the template nothing to
    // deduce Panel from.
    if (create)
        QObject::connect(createAction, &QAction::triggered, window, onPanel(window, panel, create));
    else
        QObject::connect(createAction, &QAction::triggered, window, [name = kind.word] { showDock(name); });
    // Decided at compile time: for other panel types this block is not instantiated, so they need
    // no create_at_crosshair_center_cb. An ordinary if would require that slot in all six panel
    // classes.
    if constexpr (std::is_same_v<Panel, zelQFiducialPropertiesDialog>) {
        QObject::connect(addEntry(menu, window, "Create at Crosshair Center", ":/Icons/AnnotationResetView.png",
                                  QKeySequence(Qt::SHIFT + Qt::Key_A)),
                         &QAction::triggered, window, onPanel(window, panel, &Panel::create_at_crosshair_center_cb));
    }
    menu->addSeparator();
    QObject::connect(addEntry(menu, window, "Update Text...", ":/Icons/AnnotationText.png"), &QAction::triggered,
                     window, onPanel(window, panel, &Panel::update_label_cb));
    menu->addSeparator();
    // Translated once for both delete labels; the handlers for the dock keep using the
    // untranslated word.
    const QString word = tr10(kind.word);
    QAction *deleteSelected = addEntry(menu, window, "Delete Selected ", ":/Icons/delete_icon.png");
    // The label is put together from separately translated parts, for example "Delete Selected " +
    // "Ruler" + "(s)". The trailing space belongs to the translation key and also separates the
    // words, so removing it would break both.
    deleteSelected->setText(tr10("Delete Selected ") + word + QStringLiteral("(s)"));
    QObject::connect(deleteSelected, &QAction::triggered, window, onPanel(window, panel, &Panel::delete_selected_cb));
    QAction *deleteLast = addEntry(menu, window, "Delete Last ");
    deleteLast->setText(tr10("Delete Last ") + word);
    QObject::connect(deleteLast, &QAction::triggered, window, onPanel(window, panel, &Panel::delete_last_cb));
    menu->addSeparator();
    // A null icon, as the line kind passes, goes straight through addEntry and gives a text-only
    // entry. The lambda copies the word pointer because the kind reference is dead by the time of
    // the click.
    QObject::connect(addEntry(menu, window, "Properties...", kind.propertiesIcon), &QAction::triggered, window,
                     [name = kind.word] { showDock(name); });
    return menu;
}

} // namespace

// Fills the File menu from top to bottom and keeps a few actions in local variables, because the
// import tool bar shows the same action objects further down.
void zelMainWindow::createFileMenu()
{
    fileMenu = menuBar()->addMenu(tr10("File"));

    importToolBar = addToolBar(tr10("Import Toolbar"));
    // QMainWindow::saveState and restoreState identify tool bars by object name, so changing this
    // name would lose the saved position of the bar.
    importToolBar->setObjectName("ImportToolBar");
    importToolBar->setIconSize(QSize(18, 18));

    connect(addEntry(fileMenu, this, "New", ":/Icons/new.png", QKeySequence(Qt::CTRL + Qt::Key_N)),
            &QAction::triggered, this, &zelMainWindow::clearAll);
    // Runs the same slot as "Image Stack..." in the Import submenu; the two entries differ in
    // label and shortcut alone.
    connect(addEntry(fileMenu, this, "Open...", ":/Icons/open.png", QKeySequence(Qt::CTRL + Qt::Key_O)),
            &QAction::triggered, this, &zelMainWindow::importImageStack);
    fileMenu->addSeparator();

    importMenu = addSubmenu(fileMenu, "Import", ":/Icons/import.png");
    // The entries with an explicit tool tip are the five that also go on the tool bar. The tip
    // spells the shortcut out as text, so a changed key sequence has to be changed there as well.
    QAction *imageStack = addEntry(importMenu, this, "Image Stack...", ":/Icons/open.png",
                                   QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_O), "Import Image Stack (Ctrl+Shift+O)");
    connect(imageStack, &QAction::triggered, this, &zelMainWindow::importImageStack);
    QAction *volume = addEntry(importMenu, this, "Volume...", ":/Icons/volume_icon.png",
                               QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_O), "Import Meta Volume (Ctrl+Alt+O)");
    connect(volume, &QAction::triggered, this, &zelMainWindow::importVolume);
    QAction *rawVolume = addEntry(importMenu, this, "Raw Volume...", ":/Icons/import_volume.png",
                                  QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_V), "Import Raw Volume (Ctrl+Alt+V)");
    connect(rawVolume, &QAction::triggered, this, &zelMainWindow::importRawVolume);
    importMenu->addSeparator();
    QAction *mesh = addEntry(importMenu, this, "Mesh...", ":/Icons/shells_icon.png",
                             QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_M), "Import Mesh (Ctrl+Alt+M)");
    connect(mesh, &QAction::triggered, this, &zelMainWindow::importMesh);

    exportMenu = addSubmenu(fileMenu, "Export", ":/Icons/export.png");
    connect(addEntry(exportMenu, this, "Image Stack...", ":/Icons/open.png", QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_S)),
            &QAction::triggered, this, &zelMainWindow::exportImageStack);
    connect(addEntry(exportMenu, this, "Image Stacks (All)..."), &QAction::triggered, this,
            &zelMainWindow::exportAllImageStacks);
    exportMenu->addSeparator();
    connect(addEntry(exportMenu, this, "Volume...", ":/Icons/volume_icon.png", QKeySequence(Qt::CTRL + Qt::Key_S)),
            &QAction::triggered, this, &zelMainWindow::exportVolume);
    exportMenu->addSeparator();
    connect(addEntry(exportMenu, this, "Mesh...", ":/Icons/shells_icon.png", QKeySequence(Qt::CTRL + Qt::Key_M)),
            &QAction::triggered, this, &zelMainWindow::exportMesh);
    fileMenu->addSeparator();

    QMenu *screenshotMenu = addSubmenu(fileMenu, "Save Screenshot", ":/Icons/screenshot.png");
    // Pairs a label with the target constant handed to saveScreenshot. A new single view needs
    // just another row here.
    const QPair<const char *, int> views[] = {{"Volume View...", VolumeViewShot},
                                              {"Surface View...", SurfaceViewShot},
                                              {"Sagittal View...", SagittalViewShot},
                                              {"Coronal View...", CoronalViewShot},
                                              {"Axial View...", AxialViewShot}};
    // The loop variable refers into a local array that is gone when the entry fires, so the lambda
    // copies the target value instead of capturing the reference.
    for (const auto &view : views)
        connect(addEntry(screenshotMenu, this, view.first), &QAction::triggered, this,
                [this, target = view.second] { saveScreenshot(target); });
    screenshotMenu->addSeparator();
    QAction *allViews = addEntry(screenshotMenu, this, "All Views...", ":/Icons/all_views_icon.png",
                                 QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_S), "Save Screenshots (Ctrl+Alt+S)");
    connect(allViews, &QAction::triggered, this, [this] { saveScreenshot(AllViewsShot); });
    fileMenu->addSeparator();

    // Filled only now because the screenshot action is created after the import ones. Adding the
    // existing actions, not copies, means enabling, renaming or triggering one acts on the menu
    // entry and the button alike.
    importToolBar->addAction(imageStack);
    importToolBar->addAction(volume);
    importToolBar->addAction(rawVolume);
    importToolBar->addSeparator();
    importToolBar->addAction(mesh);
    importToolBar->addSeparator();
    importToolBar->addAction(allViews);

    QMenu *recentMenu = addSubmenu(fileMenu, "Recent Files");
    // The slots start hidden and without text, so the submenu shows no entries until a slot is
    // filled and made visible.
    for (int i = 0; i < MaxRecentFiles; ++i) {
        auto *action = new QAction(this);
        // Replaces whatever an earlier window stored here. That window's action still exists as
        // its child, but is no longer reachable through the array.
        recentFileActions[i] = action;
        action->setVisible(false);
        action->setEnabled(true);
        // The digit follows the slot index: i = 0 gives Ctrl+1 and i = 3 gives Ctrl+4. Index 8
        // reaches Ctrl+9, the last digit key, which limits how many slots can have a digit
        // shortcut.
        action->setShortcut(QKeySequence(Qt::CTRL + (Qt::Key_1 + i)));
        action->setShortcutContext(Qt::ApplicationShortcut);
        connect(action, &QAction::triggered, this, &zelMainWindow::openRecentFile);
        // A later window may have taken the slot over; only our own entry is cleared.
        connect(action, &QObject::destroyed, [action, i] {
            if (recentFileActions[i] == action)
                recentFileActions[i] = nullptr;
        });
    }
    recentFilesSeparator = fileMenu->addSeparator();
    recentFilesSeparator->setVisible(false);
    // The static may point to a later window's separator by the time this one is destroyed, so the
    // handler compares against its own copy. It captures no window, since it can run while the
    // window is being torn down.
    QAction *separator = recentFilesSeparator;
    connect(separator, &QObject::destroyed, [separator] {
        if (recentFilesSeparator == separator)
            recentFilesSeparator = nullptr;
    });
    // The loop above has just filled all slots, so none is null here. The submenu lists them in
    // slot order, which matches the shortcut digits.
    for (QAction *action : recentFileActions)
        recentMenu->addAction(action);
    fileMenu->addSeparator();
    // Goes through QWidget::close, so the window's close event still runs and can refuse, unlike a
    // direct quit of the application.
    connect(addEntry(fileMenu, this, "&Exit", ":/Icons/exit.png", QKeySequence(Qt::CTRL + Qt::Key_Q)),
            &QAction::triggered, this, &QWidget::close);
}

// Builds the volume and surface submenus, then the themes and settings. Entries act on the panels,
// which are given no volume or surface by the menu and have to work from their own selection.
void zelMainWindow::createEditMenu()
{
    editMenu = menuBar()->addMenu(tr10("Edit"));

    volumeMenu = addSubmenu(editMenu, "Volume", ":/Icons/import_volume.png");
    using VolumePanel = zelQBasicVolumeControlWidgetsDialog;
    addSelectionEntries(volumeMenu, this, &zelMainWindow::volumePanel, 1, 0);
    volumeMenu->addSeparator();

    QMenu *tools = addSubmenu(volumeMenu, "Tools", ":/Icons/tools_icon.png");
    // Captures the window, not transformPanel, so the member is read at the click. The other tab
    // entries below do the same with a different page.
    connect(addEntry(tools, this, "Translate...", ":/Icons/translate_icon.png"), &QAction::triggered, this,
            [this] { showTransformTab(transformPanel, zelQTransformVolumeDialog::TranslateTab); });
    // Runs the panel's slot directly without opening the dock, unlike its neighbours, which need
    // input on a page first.
    connect(addEntry(tools, this, "Translate to Origin", ":/Icons/TranslateToOrigin.png"), &QAction::triggered, this,
            onPanel(this, &zelMainWindow::transformPanel, &zelQTransformVolumeDialog::resetOrigin));
    tools->addSeparator();
    connect(addEntry(tools, this, "Rotate...", ":/Icons/rotation_icon.png"), &QAction::triggered, this,
            [this] { showTransformTab(transformPanel, zelQTransformVolumeDialog::RotateTab); });
    connect(addEntry(tools, this, "Scale...", ":/Icons/scale_icon.png"), &QAction::triggered, this,
            [this] { showTransformTab(transformPanel, zelQTransformVolumeDialog::ScaleTab); });
    connect(addEntry(tools, this, "Spacing...", ":/Icons/voxel_spacing_icon.png"), &QAction::triggered, this,
            [this] { showTransformTab(transformPanel, zelQTransformVolumeDialog::VoxelSpacingTab); });
    tools->addSeparator();
    connect(addEntry(tools, this, "Invert Voxel Intensity", ":/Icons/Invert24.png"), &QAction::triggered, this,
            onPanel(this, &zelMainWindow::volumePanel, &VolumePanel::invert_volume_cb));

    QMenu *resample = addSubmenu(volumeMenu, "Resample Data", ":/Icons/ResampleData.png");
    // A QMenu has no status tip of its own; the hint has to be set on the action that represents
    // the submenu in its parent menu.
    resample->menuAction()->setStatusTip(
        QStringLiteral("Rescale the voxel spacing. Higher the percentage lower the number of voxels."));
    using Resample = zelQResampleVolumeDialog;
    // Pairs a label with the slot that carries the fixed percentage. The label is text alone, so
    // row "25%" resamples by whatever resample25 does, not by a parsed number.
    const QPair<const char *, void (Resample::*)()> percentages[] = {
        {"10%", &Resample::resample10}, {"25%", &Resample::resample25}, {"50%", &Resample::resample50},
        {"75%", &Resample::resample75}};
    for (const auto &entry : percentages)
        connect(addEntry(resample, this, entry.first), &QAction::triggered, this,
                onPanel(this, &zelMainWindow::resamplePanel, entry.second));
    resample->addSeparator();
    connect(addEntry(resample, this, "Custom..."), &QAction::triggered, this, [] { showDock("Resampling"); });
    volumeMenu->addSeparator();
    connect(addEntry(volumeMenu, this, "Set Active", ":/Icons/expand_icon.png"), &QAction::triggered, this,
            &zelMainWindow::setActiveVolume);
    volumeMenu->addSeparator();
    connect(addEntry(volumeMenu, this, "Delete Selected Volume(s)", ":/Icons/delete_icon.png"), &QAction::triggered,
            this, onPanel(this, &zelMainWindow::volumePanel, &VolumePanel::delete_selected_cb));
    volumeMenu->addSeparator();
    connect(addEntry(volumeMenu, this, "Properties..."), &QAction::triggered, this, [] { showDock("Volume"); });

    surfaceMenu = addSubmenu(editMenu, "Surface", ":/Icons/shells_icon.png");
    addSelectionEntries(surfaceMenu, this, &zelMainWindow::surfacePanel, 1, 0);
    surfaceMenu->addSeparator();
    QMenu *surfaceTools = addSubmenu(surfaceMenu, "Tools", ":/Icons/tools_icon.png");
    connect(addEntry(surfaceTools, this, "Decimate...", ":/Icons/surface_icon.png"), &QAction::triggered, this,
            [this] {
                QTabWidget *tabs = surfacePanel->tabWidget();
                // Index 2 is the third page. With two pages or fewer the current page stays as it
                // is and the dock is still opened.
                if (tabs && tabs->count() > 2)
                    tabs->setCurrentIndex(2);
                showDock("Surface");
            });
    surfaceMenu->addSeparator();
    connect(addEntry(surfaceMenu, this, "Delete Selected Surface(s)", ":/Icons/delete_icon.png"), &QAction::triggered,
            this, onPanel(this, &zelMainWindow::surfacePanel, &zelQSurfacePropertiesDialog::delete_selected_cb));
    surfaceMenu->addSeparator();
    connect(addEntry(surfaceMenu, this, "Properties..."), &QAction::triggered, this, [] { showDock("Surface"); });
    editMenu->addSeparator();

    QMenu *theme = addSubmenu(editMenu, "Theme", ":/Icons/theme_icon.png");
    // The exclusive group lets at most one theme be checked. None is checked while the menu is
    // built, so no mark appears until a theme is chosen or set from outside.
    auto *themes = new QActionGroup(this);
    themes->setExclusive(true);
    for (const char *name : {"Gray", "Dark", "Default"}) {
        QAction *action = addEntry(theme, this, name);
        action->setCheckable(true);
        action->setChecked(false);
        themes->addAction(action);
    }
    // One connection serves the whole group. The text of the clicked action is itself the theme
    // name passed on, so relabelling an entry also changes the name that setApplicationStyle
    // receives.
    connect(themes, &QActionGroup::triggered, this,
            [this](QAction *action) { setApplicationStyle(action->text()); });
    editMenu->addSeparator();
    connect(addEntry(editMenu, this, "Settings...", ":/Icons/settings.png"), &QAction::triggered, this, [this] {
        settingsDialog->show();
        settingsDialog->raise();
    });
}

void zelMainWindow::createViewMenu()
{
    viewMenu = menuBar()->addMenu(tr10("View"));

    layoutMenu = addSubmenu(viewMenu, "Layout", ":/Icons/LayoutLightboxView.png");
    struct LayoutEntry
    {
        const char *text, *icon;
        int layout;
    };
    // The last column is the number given to applyLayout, not the row position: "3D Volume Only"
    // stands before "3D Surface Only" but uses 8 while the latter uses 7. Rows can be moved freely
    // as long as the number moves with its label.
    const LayoutEntry layouts[] = {
        {"Conventional", ":/Icons/LayoutConventionalView.png", 0},
        {"Slices Right", ":/Icons/LayoutSlicesRightView.png", 1},
        {"Slices Left", ":/Icons/LayoutSlicesLeftView.png", 2},
        {"Four-Up", ":/Icons/LayoutFourUpView.png", 3},
        {"Five-Up", ":/Icons/LayoutDual3DView.png", 4},
        {"Horizontal Surface and Volume", ":/Icons/LayoutCompareView.png", 5},
        {"Vertical Surface and Volume", ":/Icons/LayoutSideBySideCompareView.png", 6},
        {"3D Volume Only", ":/Icons/LayoutOneUp3DView.png", 8},
        {"3D Surface Only", ":/Icons/LayoutOneUp3DView.png", 7},
        {"Axial Slice Only", ":/Icons/LayoutOneUpRedSliceView.png", 9},
        {"Coronal Slice Only", ":/Icons/LayoutOneUpGreenSliceView.png", 10},
        {"Yellow Slice Only", ":/Icons/LayoutOneUpYellowSliceView.png", 11},
    };
    // Copies the layout number into the handler, since the table is local to this function and no
    // longer exists at the click.
    for (const LayoutEntry &entry : layouts)
        connect(addEntry(layoutMenu, this, entry.text, entry.icon), &QAction::triggered, this,
                [this, layout = entry.layout] { applyLayout(layout); });
    viewMenu->addSeparator();

    QMenu *clearView = addSubmenu(viewMenu, "Clear View", ":/Icons/Window32.png");
    // This entry and the surface one call delete_all_cb, whereas "Hide All" in the Edit menu goes
    // through showAll.
    connect(addEntry(clearView, this, "Volume", ":/Icons/import_volume.png"), &QAction::triggered, this,
            onPanel(this, &zelMainWindow::volumePanel, &zelQBasicVolumeControlWidgetsDialog::delete_all_cb));
    connect(addEntry(clearView, this, "Surface", ":/Icons/shells_icon.png"), &QAction::triggered, this,
            onPanel(this, &zelMainWindow::surfacePanel, &zelQSurfacePropertiesDialog::delete_all_cb));
    clearView->addSeparator();
    // Shares clearAll with "New" in the File menu, so a change to that command affects both
    // entries.
    connect(addEntry(clearView, this, "All Views"), &QAction::triggered, this, &zelMainWindow::clearAll);
    viewMenu->addSeparator();

    QAction *statusBarAction = addEntry(viewMenu, this, "Status bar");
    statusBarAction->setCheckable(true);
    // Set before the connection below is made, so the initial check does not run the handler and
    // hide the bar at start-up.
    statusBarAction->setChecked(true);
    // The new check state is ignored and the bar's own state is flipped. isHidden() is used
    // because it reports an explicit hide; isVisible() would also be false while the main window
    // itself is not shown.
    connect(statusBarAction, &QAction::toggled, this, [this](bool) {
        QStatusBar *bar = statusBar();
        bar->setVisible(bar->isHidden());
    });
}

// Creates six kind submenus through one template, so their common entries are changed in
// addMarkupMenu and not here. The crosshair, save and load entries after them belong to no kind.
void zelMainWindow::createMarkupMenu()
{
    markupMenu = menuBar()->addMenu(tr10("Markup"));

    // The template types the create slot as a member of the panel class itself. A slot inherited
    // from a base would not match without a cast, in contrast to the slots that go through
    // onPanel.
    fiducialMenu = addMarkupMenu(markupMenu, this, &zelMainWindow::fiducialPanel,
                                 {"Fiducial", ":/Icons/AnnotationPoint.png", ":/Icons/AnnotationPoint.png",
                                  ":/Icons/AnnotationEditPoint.png"},
                                 &zelQFiducialPropertiesDialog::create_by_mouse_click_cb);
    indicatorMenu = addMarkupMenu(markupMenu, this, &zelMainWindow::indicatorPanel,
                                  {"Indicator", ":/Icons/AnnotationNote.png", ":/Icons/AnnotationNote.png",
                                   ":/Icons/AnnotationEditNote.png"},
                                  &zelQCaptionPropertiesDialog::create_by_mouse_click_cb);
    rulerMenu = addMarkupMenu(markupMenu, this, &zelMainWindow::rulerPanel,
                              {"Ruler", ":/Icons/scene_ruler.png", ":/Icons/AnnotationEditDistance.png",
                               ":/Icons/AnnotationEditDistance.png"},
                              &zelQRulerPropertiesDialog::create_by_mouse_clicks_cb);
    angleMenu = addMarkupMenu(markupMenu, this, &zelMainWindow::anglePanel,
                              {"Angle", ":/Icons/AnnotationAngle.png", ":/Icons/AnnotationAngle.png",
                               ":/Icons/AnnotationEditAngle.png"},
                              &zelQAnglePropertiesDialog::create_by_mouse_clicks_cb);
    polylineMenu = addMarkupMenu(markupMenu, this, &zelMainWindow::polylinePanel,
                                 {"Polyline", ":/Icons/AnnotationSpline.png", ":/Icons/AnnotationSpline.png",
                                  ":/Icons/AnnotationEditSpline.png"},
                                 &zelQContourPropertiesDialog::create_by_mouse_clicks_cb);
    // Lines are created from their dock: "Create" shows it like "Properties...".
    lineMenu = addMarkupMenu(markupMenu, this, &zelMainWindow::linePanel,
                             {"Line", ":/Icons/lines_icon.png", ":/Icons/lines_icon.png", nullptr},
                             static_cast<void (zelQLinePropertiesDialog::*)()>(nullptr));
    markupMenu->addSeparator();

    QMenu *crosshair = new QMenu(tr10("Crosshair Thickness"), markupMenu);
    crosshair->setIcon(QIcon(QStringLiteral(":/Icons/SlicesCrosshair.png")));
    // The actions are not checkable, so the group serves as one shared signal and shows no mark
    // for the current thickness. The slot receives the clicked action, which carries nothing but
    // its text to tell the values apart.
    auto *thickness = new QActionGroup(this);
    for (const char *value : {"1.0", "2.0", "4.0", "6.0"})
        thickness->addAction(new QAction(tr10(value), this));
    connect(thickness, &QActionGroup::triggered, this, &zelMainWindow::setCrosshairThickness);
    markupMenu->addMenu(crosshair);
    // Takes the actions in the order they joined the group, so the submenu lists them as in the
    // value list above.
    crosshair->addActions(thickness->actions());
    markupMenu->addSeparator();

    connect(addEntry(markupMenu, this, "Save Changes", ":/Icons/save.png", QKeySequence(Qt::SHIFT + Qt::Key_S)),
            &QAction::triggered, this, &zelMainWindow::saveMarkupChanges);
    connect(addEntry(markupMenu, this, "Load Changes", ":/Icons/import.png", QKeySequence(Qt::SHIFT + Qt::Key_L)),
            &QAction::triggered, this, &zelMainWindow::loadMarkupChanges);
    markupMenu->addSeparator();
    connect(addEntry(markupMenu, this, "Save Markups As..."), &QAction::triggered, this, &zelMainWindow::saveMarkupsAs);
    connect(addEntry(markupMenu, this, "Load Markups..."), &QAction::triggered, this, &zelMainWindow::loadMarkupsFrom);
}

void zelMainWindow::createHelpMenu()
{
    helpMenu = menuBar()->addMenu(tr10("Help"));
    // Joins the site constant and the path at click time; openUrl hands the result to the
    // desktop's default handler. The lambda captures nothing, since the constant has static
    // storage.
    connect(addEntry(helpMenu, this, "View Help", ":/Icons/help_icon.png"), &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerSite) + "/quorvaneviewer/")); });
    helpMenu->addSeparator();
    connect(addEntry(helpMenu, this, "Website", ":/Icons/website_icon.png"), &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerSite))); });
    connect(addEntry(helpMenu, this, "Check for Updates", ":/Icons/update_icon.png"), &QAction::triggered, this,
            [this] {
                // Tested at the click, so the entry does nothing while no update dialog exists.
                if (updateDialog)
                    updateDialog->start();
            });
    helpMenu->addSeparator();
    connect(addEntry(helpMenu, this, "About", ":/Icons/about_icon.png"), &QAction::triggered, this,
            &zelMainWindow::showAboutDialog);
}

} // namespace TVX
