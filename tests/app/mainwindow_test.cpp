/*
 * Drives the real main window through start-up, closing, stored layout, status messages, labels,
 * input events and rendering settings. Tests that depend on stored values put them into QSettings
 * before building a window, and where the layout matters they show it and wait until it is
 * exposed. Closing writes the window's state back, which the next window or a direct QSettings
 * read then checks. The helpers read the settings file, answer a modal question from a timer and
 * tell which docks are open.
 */
#include "testsupport.h"
#include "ushortimage.h"

#include "app/startup.h"
#include "data/zelvolume.h"
#include "data/zelvolumedata.h"
#include "gui/zelmainwindow.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/volume/zeltransferfunctioneditorwidget.h"
#include "gui/zelqdockwidgetmanager.h"
#include "gui/zelqtextbrowerwidget.h"
#include "views/zelsliceviewsmanager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <vtkContourValues.h>
#include <vtkVolumeProperty.h>

#include <gtest/gtest.h>
#include <memory>

using TVX::zelMainWindow;
using TVX::zelQDockWidgetManager;

namespace {

// The order matters: tests index this table, expecting 0 to 3 on the left and open, 4 to 11 on the
// right and 12 at the bottom, those nine closed. The strings serve as title, object name and
// registry key.
const char *const kDockTitles[] = {"Project",  "Slice",    "Volume",   "Surface",        "Fiducial",
                                   "Indicator", "Ruler",   "Angle",    "Line",           "Polyline",
                                   "Transformation", "Resampling", "Information"};

QByteArray settingsBytes()
{
    // QSettings may still hold changes in memory, so sync comes first. An unreadable file gives an
    // empty array, so a caller comparing two results must check that one is not empty.
    QSettings().sync();
    QFile f(qvtest::settingsFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void setAppSetting(const char *key, const QVariant &value)
{
    QSettings s;
    s.setValue(QStringLiteral("ApplicationSettings/") + key, value);
}

// Answers the next modal message box with the given button; records what it showed.
struct BoxAnswerer
{
    QString text, title;
    // Starts as true, so a test expecting a box without a parent fails if no box came.
    bool hadParent = true;
    int boxes = 0;
    std::unique_ptr<QTimer> timer{new QTimer};

    // A modal box runs its own event loop inside the call that opens it, so the test cannot act
    // meanwhile; a timer firing in that loop can. It polls until destroyed and counts the boxes it
    // answers, which shows up a repeated question. The lambda holds `this`, so the object must
    // stay where it was built.
    explicit BoxAnswerer(QMessageBox::StandardButton answer)
    {
        timer->setInterval(20);
        QObject::connect(timer.get(), &QTimer::timeout, [this, answer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            ++boxes;
            text = box->text();
            title = box->windowTitle();
            hadParent = box->parentWidget() != nullptr;
            box->button(answer)->click();
        });
        timer->start();
    }
};

// QMainWindow makes the tab bars for stacked docks itself, so they are found by a tab's text. The
// result is null if no bar has it.
QTabBar *tabBarShowing(QMainWindow &w, const QString &title)
{
    for (QTabBar *bar : w.findChildren<QTabBar *>())
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == title)
                return bar;
    return nullptr;
}

// The toggle action stays checked for a dock that lies behind another tab, so this tells open from
// closed, not which tab is on top. The title must be registered.
bool shown(const char *title)
{
    return zelQDockWidgetManager::instance()->dockWidget(title)->toggleViewAction()->isChecked();
}

// Nine tenths of the available width and four fifths of the height, truncated and centred. A 1280
// x 1024 screen gives 1152 x 819 at x = 128 / 2 = 64 and y = 205 / 2 = 102.
QRect defaultGeometry()
{
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    const int w = int(a.width() * 0.9), h = int(a.height() * 0.8);
    return QRect(a.left() + (a.width() - w) / 2, a.top() + (a.height() - h) / 2, w, h);
}

} // namespace

TEST(MainWindow, SmokeStartsReadyAndClosesWithExitCodeZero)
{
    BRELLIK_NAMESPACE::BrelSplashScreen *splash = showSplashIfWanted();
    EXPECT_EQ(splash, nullptr);
    int exitCode = -1;
    {
        zelMainWindow window;
        EXPECT_EQ(zelMainWindow::g_mainWindow, &window);
        // Queued now and run once runMainWindow enters the event loop. The checks inside use
        // EXPECT: a failing ASSERT would return before close() and leave the loop running.
        QTimer::singleShot(0, &window, [&window] {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
            EXPECT_EQ(window.objectName(), "AppMainWindow");
            EXPECT_EQ(window.windowTitle(), "Quorvane Viewer");
            EXPECT_EQ(window.statusBar()->currentMessage(), "Ready");
            EXPECT_EQ(window.statusBar()->objectName(), "statusBar");
            EXPECT_EQ(window.menuBar()->objectName(), "menuBar");
            for (const char *title : kDockTitles) {
                auto *byName = window.findChild<QDockWidget *>(title);
                EXPECT_NE(byName, nullptr) << title;
                EXPECT_EQ(zelQDockWidgetManager::instance()->dockWidget(title), byName) << title;
            }
            EXPECT_TRUE(window.grab().save(qvtest::outputDir() + "/main-window.png"));
            window.close();
        });
        exitCode = runMainWindow(window, nullptr);
    }
    EXPECT_EQ(exitCode, 0);
    // The block has ended, so the window's destructor has run and must have cleared the global
    // pointer.
    EXPECT_EQ(zelMainWindow::g_mainWindow, nullptr);

    QSettings s;
    EXPECT_EQ(s.value("CurDir").toString(), qEnvironmentVariable("HOME"));
    EXPECT_EQ(s.value("CurStyle").toString(), "Default");
    EXPECT_FALSE(s.value("Window/Geometry").toByteArray().isEmpty());
    EXPECT_TRUE(s.contains("Window/Maximized"));
    EXPECT_FALSE(s.value("Window/State").toByteArray().isEmpty());
}

TEST(MainWindow, FrameMenusAndDockTable)
{
    zelMainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    QStringList menus;
    for (QAction *a : w.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"File", "Edit", "View", "Markup", "Help"}));
    QStringList markupKinds;
    for (QAction *a : w.markupMenu->actions().mid(0, 6))
        markupKinds << a->text();
    EXPECT_EQ(markupKinds, QStringList({"Fiducial", "Indicator", "Ruler", "Angle", "Polyline", "Line"}));
    EXPECT_EQ(w.volumeMenu->title(), "Volume");
    EXPECT_EQ(w.surfaceMenu->title(), "Surface");

    // The starting texts have no trailing space, unlike those written by the label updates.
    EXPECT_EQ(w.windowLevelLabel()->text(), "WL: 0, 0");
    EXPECT_EQ(w.windowLevelLabel()->toolTip(), "Current window and level");
    EXPECT_EQ(w.positionLabel()->text(), "Pos: 0, 0, 0");
    EXPECT_EQ(w.positionLabel()->toolTip(), "Current position of slice/crosshair-center/markup");
    EXPECT_EQ(w.statusBar()->styleSheet(), "QStatusBar::item { border: 0px; }");
    EXPECT_EQ(w.minimumSize(), QSize(400, 400));
    EXPECT_EQ(w.centralWidget()->palette().color(QPalette::Window), QColor(95, 95, 113));
    auto *frame = w.findChild<QFrame *>("CentralWidgetLayoutFrame");
    ASSERT_NE(frame, nullptr);

    const auto *registry = zelQDockWidgetManager::instance();
    ASSERT_EQ(registry->dockWidgets().size(), 13);
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(kDockTitles[i]);
        QDockWidget *dock = registry->dockWidgets().at(i);
        EXPECT_EQ(dock->objectName(), kDockTitles[i]);
        EXPECT_EQ(dock->windowTitle(), kDockTitles[i]);
        const Qt::DockWidgetArea area = i < 4 ? Qt::LeftDockWidgetArea
                                        : i < 12 ? Qt::RightDockWidgetArea
                                                 : Qt::BottomDockWidgetArea;
        EXPECT_EQ(w.dockWidgetArea(dock), area);
        // 3 is left (1) plus right (2); 12 is top (4) plus bottom (8).
        EXPECT_EQ(int(dock->allowedAreas()), i < 12 ? 3 : 12);
        EXPECT_EQ(shown(kDockTitles[i]), i < 4);
        EXPECT_EQ(dock->styleSheet(), "QDockWidget { font-size: 13px; }");
        EXPECT_EQ(dock->maximumSize(), QSize(524287, 524287));
        // 7 is closable, movable and floatable (1 + 2 + 4); the bottom dock lacks floatable.
        EXPECT_EQ(int(dock->features()), i < 12 ? 7 : int(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable));
    }
    QDockWidget *project = registry->dockWidget("Project");
    const QList<QDockWidget *> tabbed = w.tabifiedDockWidgets(project);
    // The list leaves out the dock it was asked about, so four docks tabbed together give 3.
    EXPECT_EQ(tabbed.size(), 3);
    for (const char *title : {"Slice", "Volume", "Surface"})
        EXPECT_TRUE(tabbed.contains(registry->dockWidget(title))) << title;
    QTabBar *bar = tabBarShowing(w, "Project");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->tabText(bar->currentIndex()), "Project");
    EXPECT_EQ(bar->shape(), QTabBar::RoundedNorth);
    EXPECT_FALSE(registry->dockWidget("Information")->isFloating());
}

TEST(MainWindow, ConfirmOnExitNoKeepsTheWindowAndWritesNothing)
{
    setAppSetting("ConfirmOnExit", true);
    zelMainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Taken after start-up, so what the window writes while opening does not count. The check for
    // content keeps two failed reads from comparing equal.
    const QByteArray before = settingsBytes();
    ASSERT_FALSE(before.isEmpty());

    BoxAnswerer answer(QMessageBox::No);
    w.close();
    EXPECT_EQ(answer.boxes, 1);
    EXPECT_EQ(answer.text, "Are you sure you want to quit?");
    EXPECT_EQ(answer.title, "Quorvane Viewer");
    EXPECT_FALSE(answer.hadParent);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(settingsBytes(), before);
}

TEST(MainWindow, ConfirmOnExitYesEndsTheLoopWithZeroAndWritesTheSettings)
{
    setAppSetting("ConfirmOnExit", true);
    int exitCode = -1;
    // Lives outside the block, so it is polling before the loop starts and its count can be read
    // afterwards.
    BoxAnswerer answer(QMessageBox::Yes);
    {
        zelMainWindow w;
        QTimer::singleShot(0, &w, [&w] {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
            w.close();
        });
        exitCode = runMainWindow(w, nullptr);
    }
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(answer.boxes, 1); // the close of all windows re-enters close() without a second question
    EXPECT_TRUE(QSettings().contains("Window/State"));
}

TEST(MainWindow, FirstStartGetsTheDefaultGeometry)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    zelMainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.currentDir(), qEnvironmentVariable("HOME"));
    EXPECT_EQ(w.currentStyle(), "Default");
    // Fixed numbers for one known screen size check the helper's formula as well; on other screens
    // the comparison below stands alone.
    if (available == QRect(0, 0, 1280, 1024)) {
        EXPECT_EQ(w.geometry(), QRect(64, 102, 1152, 819));
    }
    EXPECT_EQ(w.geometry(), defaultGeometry());
}

TEST(MainWindow, SettingsRoundTripMaximisedAndDockState)
{
    {
        zelMainWindow w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.setWindowState(w.windowState() | Qt::WindowMaximized);
        w.close();
    }
    EXPECT_TRUE(QSettings().value("Window/Maximized").toBool());
    {
        zelMainWindow w;
        EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
        EXPECT_FALSE(w.isVisible()); // main shows it, not the settings reader
        EXPECT_EQ(w.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
    }
}

TEST(MainWindow, SaveSizePositionOffKeepsDefaultGeometryButAppliesStoredStateAndFlag)
{
    {
        zelMainWindow w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // This geometry differs from the default in size and place, and the Fiducial dock starts
        // closed, so a restored window can be told from an untouched one.
        w.setGeometry(100, 120, 640, 500);
        zelQDockWidgetManager::instance()->dockWidget("Fiducial")->show();
        // Lets pending resize and layout events run before close() saves the result.
        QTest::qWait(50);
        w.close();
    }
    {
        zelMainWindow w; // with the setting on, all of it comes back
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(w.geometry(), QRect(100, 120, 640, 500));
        EXPECT_TRUE(shown("Fiducial"));
    }
    setAppSetting("SaveSizePositionOnExit", false);
    {
        zelMainWindow w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(w.geometry(), defaultGeometry());
        EXPECT_TRUE(shown("Fiducial"));
        EXPECT_FALSE(w.windowState() & Qt::WindowMaximized);
        w.close(); // writes no window keys while the setting is off
    }
    // Set by hand, as the last close stored no window keys; the flag counts even though saving is
    // off.
    QSettings().setValue("Window/Maximized", true);
    {
        zelMainWindow w;
        EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    }
}

TEST(MainWindow, DamagedStoredStateGivesTheTableLayout)
{
    {
        QSettings s;
        // The length is given because the data begins with a zero byte, where the constructor
        // taking a plain string would stop.
        s.setValue("Window/State", QByteArray("\x00\x01garbage\xff", 11));
        s.setValue("Window/Geometry", QByteArray("not a geometry"));
        s.setValue("Window/Maximized", "true");
    }
    zelMainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized); // INI text "true" read as a bool
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(shown(kDockTitles[i]), i < 4) << kDockTitles[i];
    QTabBar *bar = tabBarShowing(w, "Project");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->tabText(bar->currentIndex()), "Project");
}

TEST(MainWindow, StatusMessagesElideInTheBarAndLogWholeAsPlainText)
{
    zelMainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto *panel = dynamic_cast<TVX::zelQTextBrowerWidget *>(zelQDockWidgetManager::instance()->widget("Information"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->maximumHeight(), 76);

    // Long enough to need cutting, with a distinct start and end to show that the cut falls in the
    // middle.
    const QString longText = "Volume data has been imported successfully! " + QString(300, 'x') + " END";
    w.showStatusMessage(longText, 8000);
    const QString bar = w.statusBar()->currentMessage();
    EXPECT_TRUE(bar.contains(QChar(0x2026))) << bar.toStdString();
    EXPECT_TRUE(bar.startsWith("Volume data")) << bar.toStdString();
    EXPECT_TRUE(bar.endsWith("END")) << bar.toStdString();
    EXPECT_LE(QFontMetrics(w.statusBar()->font()).horizontalAdvance(bar), w.width() / 2);

    // The stamp is 23 characters long: date 10, space 1, time 8, colon 1 and three spaces. Hence
    // mid(23) below gives the message itself.
    const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:   ");
    QStringList lines = panel->textBrowser->toPlainText().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(stamp.match(lines.last()).hasMatch()) << lines.last().toStdString();
    EXPECT_EQ(lines.last().mid(23), longText);
    EXPECT_TRUE(stamp.match(lines.first()).hasMatch());
    EXPECT_TRUE(lines.first().endsWith("Ready"));

    // Tags must come through as typed. Had the log taken them as HTML, toPlainText would have lost
    // them.
    w.showStatusMessage("<b>x</b> & <i>file.mhd</i>", 8000);
    lines = panel->textBrowser->toPlainText().split('\n');
    EXPECT_EQ(lines.last().mid(23), "<b>x</b> & <i>file.mhd</i>");
    EXPECT_EQ(w.statusBar()->currentMessage(), "<b>x</b> & <i>file.mhd</i>");

    // Without the panel the bar still shows the message.
    delete zelQDockWidgetManager::instance()->dockWidget("Information");
    w.showStatusMessage("still shown", 0);
    EXPECT_EQ(w.statusBar()->currentMessage(), "still shown");
}

TEST(MainWindow, WindowLevelAndPositionLabelTexts)
{
    zelMainWindow w;
    // Window and level are cut towards zero: 399.9 gives 399, -12.9 gives -12 and -0.7 gives 0
    // without a sign. Positions are rounded to three decimals, so -1234.5678 becomes -1234.568 and
    // 0.0001 becomes 0.000. The third number goes unused in the window/level rows.
    const struct { double a, b, c; bool position; const char *text; } cases[] = {
        {399.9, -0.7, 0, false, "WL: 399, 0 "},
        {-12.9, 40.2, 0, false, "WL: -12, 40 "},
        {65535, 32767.5, 0, false, "WL: 65535, 32767 "},
        {1, 2.5, -0.25, true, "Pos: 1.000, 2.500, -0.250 "},
        {-1234.5678, 0, 1e-4, true, "Pos: -1234.568, 0.000, 0.000 "},
    };
    for (const auto &c : cases) {
        if (c.position) {
            w.updatePositionLabel(c.a, c.b, c.c);
            EXPECT_EQ(w.positionLabel()->text(), c.text);
        } else {
            w.windowLevelChanged(c.a, c.b);
            EXPECT_EQ(w.windowLevelLabel()->text(), c.text);
        }
    }
    w.windowLevelChangedOnInteraction(10.5, 20.5);
    EXPECT_EQ(w.windowLevelLabel()->text(), "WL: 10, 20 ");
}

TEST(MainWindow, AltReturnGoesFullScreenOtherKeysAndTextDragsAreRefused)
{
    zelMainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // Alt must be the sole modifier, which the Ctrl+Alt row shows. The matching row comes last
    // because it switches to full screen, and the rows before it expect the window not to be.
    const struct { Qt::KeyboardModifiers mods; int key; bool fullScreen; } keys[] = {
        {Qt::ControlModifier | Qt::AltModifier, Qt::Key_Return, false},
        {Qt::NoModifier, Qt::Key_Return, false},
        {Qt::AltModifier, Qt::Key_A, false},
        {Qt::AltModifier, Qt::Key_Return, true},
    };
    for (const auto &k : keys) {
        QKeyEvent press(QEvent::KeyPress, k.key, k.mods);
        QApplication::sendEvent(&w, &press);
        EXPECT_EQ(press.isAccepted(), k.fullScreen) << k.key;
        EXPECT_EQ(bool(w.windowState() & Qt::WindowFullScreen), k.fullScreen) << k.key;
    }

    QMimeData text;
    text.setText("just text");
    // The event keeps a pointer to the mime data, which therefore has to outlive it.
    QDragEnterEvent textDrag(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &textDrag);
    EXPECT_FALSE(textDrag.isAccepted());

    QMimeData urls;
    // The test creates no such file; a URL in the drag is enough for acceptance at this point.
    urls.setUrls({QUrl::fromLocalFile("/tmp/volume.mhd")});
    QDragEnterEvent urlDrag(QPoint(10, 10), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &urlDrag);
    EXPECT_TRUE(urlDrag.isAccepted());
}

TEST(MainWindow, StartupRenderingSettingsAndTheVolumePanelBlendState)
{
    // With the iso setting off, the blend is entry 0 and the opacity points are enabled; with it
    // on, the last of the six entries is chosen and the iso points are enabled instead.
    const struct { bool iso; int blend; bool opacityOn; bool isoOn; double isoValue; } cases[] = {
        {false, 0, true, false, 32767.0},
        {true, 5, false, true, 32767.0},
    };
    // Stored once as text and once as a number to cover both forms. The Y factor is left out and
    // must come back as 1.
    setAppSetting("ResampleFactorForEveryImportX", "0.5");
    setAppSetting("ResampleFactorForEveryImportZ", 2);
    setAppSetting("UseGPURendering", "false");
    setAppSetting("GPUMemorySize", "512 MB");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.iso);
        setAppSetting("UseIsoSurfaceBlend", c.iso ? "true" : "false");
        zelMainWindow w;
        const TVX::zelStartupRenderingSettings &r = w.startupRenderingSettings();
        EXPECT_DOUBLE_EQ(r.resampleFactorX, 0.5);
        EXPECT_DOUBLE_EQ(r.resampleFactorY, 1.0);
        EXPECT_DOUBLE_EQ(r.resampleFactorZ, 2.0);
        EXPECT_FALSE(r.useGPURendering);
        // 512 MB in bytes is 512 * 1048576 = 536870912.
        EXPECT_EQ(r.gpuMemorySize, qint64(512) << 20);
        EXPECT_EQ(r.blendMode, c.blend);

        EXPECT_EQ(w.volumePanel->p_combo_blending->count(), 6);
        EXPECT_EQ(w.volumePanel->p_combo_blending->currentIndex(), c.blend);
        EXPECT_FALSE(w.volumePanel->p_combo_blending->signalsBlocked());
        TVX::zelTransferFunctionEditorWidget *editor = w.volumePanel->transferFunctionEditor;
        EXPECT_EQ(editor->canvas()->opacityPoints()->enabled, c.opacityOn);
        EXPECT_EQ(editor->canvas()->isoPoints()->enabled, c.isoOn);
        EXPECT_NEAR(editor->isoValue(), c.isoValue, 1e-6);
        // The stored mode reaches the combo quietly: no slot reports the empty list.
        EXPECT_NE(w.statusBar()->currentMessage(), "Couldn't find dicom or volume data!");
        EXPECT_EQ(w.volumePanel->materialPresetRuns, 1);
        if (!c.iso)
            continue;

        // After an import, dragging the iso point sets the current volume's iso value.
        const QString file = qvtest::makeTempDir("startupiso") + "/ball.mha";
        // Voxel values run from 0 at one corner to 45 * 100 = 4500 at the opposite one.
        ASSERT_TRUE(TVX::writeVolumeFile(file.toStdString(),
                                         qvtest::ushortImage(16, 16, 16, [](int i, int j, int k) { return (i + j + k) * 100; })));
        w.resize(1600, 900);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.importVolumeFile(file.toStdString());
        TVX::zelVolume *v = w.sliceViewsManager()->currentVolume;
        ASSERT_TRUE(v);
        // Editor and volume must share one property object, or the drag would change a property
        // the volume does not use.
        ASSERT_EQ(editor->volumeProperty.Get(), v->volumeProperty.Get());
        QWidget *canvas = editor->canvas();
        // Lets the resized layout settle, since the point's position is in canvas pixels and is
        // read next.
        QApplication::processEvents();
        const QPolygonF &points = editor->canvas()->isoPoints()->pointList();
        ASSERT_EQ(points.size(), 1);
        // Both ends are kept as copies, in case `points` refers to the list the drag alters. The
        // move goes right by a quarter of the canvas at the same height.
        const QPointF from = points.first(), to(from.x() + canvas->width() / 4.0, from.y());
        const double before = v->volumeProperty->GetIsoSurfaceValues()->GetValue(0);
        QMouseEvent press(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &press);
        // During a drag Qt reports no button for the move itself, but the left one as held.
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &release);
        const double after = v->volumeProperty->GetIsoSurfaceValues()->GetValue(0);
        // Dragging right must raise the iso value, and the editor and the volume must agree on the
        // result.
        EXPECT_GT(after, before);
        EXPECT_NEAR(after, editor->isoValue(), 1e-6);
    }
}
