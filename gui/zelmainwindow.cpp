/*
 * Builds the main window and ties the slice, volume and surface views to the panels, the status
 * bar and the stored settings. The constructor sets up menus, status bar, central views and docks
 * in that order, then readSettings() restores the last session onto them. Slice signals from the
 * views arrive in the slots here, which keep the current slice in range, move the slider and spin
 * box with their signals blocked, and update the position label. On closing, closeEvent() asks if
 * the user wants that, calls writeSettings() while the views still exist, and ends the event loop.
 */
#include "gui/zelmainwindow.h"

#include "data/zelvolume.h"
#include "gui/zel3dmodelpropertiestreewidget.h"
#include "gui/zelapplicationsettingsdialog.h"
#include "gui/zelmemoryusageindicatorwidget.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/zelqdockwidgetmanager.h"
#include "gui/zelqlayoutmanager.h"
#include "gui/markups/zelmainwindowmarkuphost.h"
#include "gui/markups/zelqmarkuppropertiesdialogs.h"
#include "markups/zelmarkuphost.h"
#include "gui/zelqprojectdocwidget.h"
#include "gui/zelqresamplevolumedialog.h"
#include "gui/slice/zelqslicepropertiesdialog.h"
#include "gui/surface/zelqsurfacepropertiesdialog.h"
#include "gui/zelqtextbrowerwidget.h"
#include "gui/zelqtransformvolumedialog.h"
#include "gui/zelqviewcontainerwidget.h"
#include "gui/volume/zeltransferfunctioneditorwidget.h"
#include "platform/zelqrangewidget.h"
#include "update/brelcheckforupdate.h"
#include "views/zelpolywindow.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelslicewindow.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDockWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <vtkImageActor.h>
#include <vtkImagePlaneWidget.h>

#include <cstdio>

namespace TVX {

// Set early in the constructor and cleared first in the destructor, so it is null whenever no main
// window exists. A second window would take it over.
zelMainWindow *zelMainWindow::g_mainWindow = nullptr;

// The updater file's address: the server of "CheckForUpdate/ServerUrl" when it is a
// bare https origin, else the build's QV_UPDATE_SERVER (https only, checked at
// configure time), else the maker's host.
static QUrl updaterUrl(QSettings &settings)
{
    using BRELLIK_NAMESPACE::BrelCheckForUpdate;
    // Only a text counts: the store reads "a, b" as a list, whose toString() is empty.
    const QVariant value = settings.value("CheckForUpdate/ServerUrl");
    const bool isText = value.type() == QVariant::String;
    const QString setting = isText ? value.toString() : QString();
    // An empty result means the text was refused or there was none; both cases go on to the
    // built-in server.
    QUrl url = BrelCheckForUpdate::acceptedServerUrl(setting);
    if (!url.isEmpty()) {
        url.setPath(BrelCheckForUpdate::updaterPath());
        return url;
    }
    // A missing key or an empty text is a normal state and stays silent. The message is for a
    // value that is there but unusable, such as a refused text or a list.
    if (value.isValid() && !(isText && setting.isEmpty()))
        fprintf(stderr, "CheckForUpdate/ServerUrl is not a bare https address; using the built-in server\n");
#ifdef QV_UPDATE_SERVER
    QString server = QStringLiteral(QV_UPDATE_SERVER);
#else
    QString server = QStringLiteral("https://" QV_MAKER_HOST);
#endif
    // Every trailing slash goes before the path is joined on, so a server given with two of them
    // loses both.
    while (server.endsWith('/'))
        server.chop(1);
    return QUrl(server + BrelCheckForUpdate::updaterPath());
}

// The order of the steps matters. The status bar must exist before showStatusMessage() is called,
// the project panel before its tree is updated, and the views and docks before readSettings(),
// which uses the layout manager and the "Volume" panel and restores the dock arrangement.
zelMainWindow::zelMainWindow() : QMainWindow(nullptr, Qt::WindowFlags())
{
    m_settings = new QSettings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                               QCoreApplication::applicationName());
    // Built before createCentralWidget() reads the same keys: loading the dialog can store a
    // clamped resample factor, and the window then starts with the corrected value.
    settingsDialog = new zelApplicationSettingsDialog(this);

    nextVolumeId = 0;
    nextMeshId = 0;
    m_currentDir = QDir::home().absolutePath();
    m_currentStyle = "Default";
    m_firstShow = true;

    g_mainWindow = this;
    MarkupHost::current = mainWindowMarkupHost();

    setObjectName("AppMainWindow");
    setWindowTitle(QCoreApplication::applicationName());
    setDockNestingEnabled(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);

    createMenuBar();
    createStatusBar();
    createCentralWidget();
    createDockWidgets();
    ProjectTreeController::updateProjectTree(projectPanel->projectTree(), 1);
    setMinimumSize(400, 400);
    showStatusMessage(tr("Ready"), 3600000);

    // Has no parent, so Qt does not delete it with the window; closeEvent() or the destructor has
    // to. It needs m_settings for the server address.
    updateDialog = new BRELLIK_NAMESPACE::BrelCheckForUpdate(updaterUrl(*m_settings), nullptr);

    readSettings();
}

zelMainWindow::~zelMainWindow()
{
    // Both globals go first, so code reached while the members below are being deleted finds null
    // and not a half-destroyed window.
    g_mainWindow = nullptr;
    MarkupHost::current = nullptr;
    // The layout manager's objects live as long as the program; freed here, while
    // the views they point at still exist.
    delete layoutManager;
    layoutManager = nullptr;
    // Also a child of this window. Deleting it here takes it off the child list, so QObject's own
    // cleanup does not delete it again.
    delete settingsDialog;
    settingsDialog = nullptr;
    delete m_settings;
    m_settings = nullptr;
    // Not closed through the close handler (a test, or the last window closed): the
    // update window has no parent and would outlive us.
    delete updateDialog;
}

void zelMainWindow::createMenuBar()
{
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName("menuBar");
    m_menuBar->setAutoFillBackground(true);
    m_menuBar->setGeometry(QRect(0, 0, 1400, 21));
    setMenuBar(m_menuBar);

    // One icon holds both pictures, and Qt picks the On or Off one from the checked state of
    // whatever shows it.
    m_checkIcon.addFile(":/Icons/checkbox_checked.png", QSize(), QIcon::Normal, QIcon::On);
    m_checkIcon.addFile(":/Icons/checkbox_unchecked.png", QSize(), QIcon::Normal, QIcon::Off);

    createFileMenu();
    createEditMenu();
    createViewMenu();
    createMarkupMenu();
    createHelpMenu();
}

namespace {

// A status field of free size makes each new text re-lay out the whole main window,
// whose dock separators then repaint in a frame of their own. Fixed to its text's
// size, growing only, a field takes new text with one repaint of itself.
void setStatusFieldText(QLabel *label, const QString &text)
{
    label->setText(text);
    // The minimum size is the size fixed last time, so expandedTo() lets the field grow but never
    // shrink. A field fixed at 90 pixels keeps 90 for a text that needs 70 and goes to 110 for one
    // that needs 110.
    const QSize fitted = label->sizeHint().expandedTo(label->minimumSize());
    // Skipped when the size already fits, since setting it again is the layout work this function
    // avoids. On the first call the maximum is still Qt's large default, so the size does get
    // fixed.
    if (label->minimumSize() != fitted || label->maximumSize() != fitted)
        label->setFixedSize(fitted);
}

// The status fields of a window without a volume.
const char *const kNoWindowLevel = "WL: 0, 0";
const char *const kNoPosition = "Pos: 0, 0, 0";

} // namespace

void zelMainWindow::clearStatusFields()
{
    // Goes through the grow-only helper: the short texts leave the fields at the width they have
    // reached.
    setStatusFieldText(m_windowLevelLabel, kNoWindowLevel);
    setStatusFieldText(m_positionLabel, kNoPosition);
}

void zelMainWindow::createStatusBar()
{
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName("statusBar");
    m_statusBar->setSizeGripEnabled(false);
    m_statusBar->setStyleSheet("QStatusBar::item { border: 0px; }");
    setStatusBar(m_statusBar);

    auto *spacer1 = new QFrame(this);
    spacer1->setFixedWidth(30);
    auto *spacer2 = new QFrame(this);
    spacer2->setFixedWidth(30);

    m_windowLevelLabel = new QLabel(kNoWindowLevel, this);
    m_windowLevelLabel->setToolTip(QCoreApplication::translate("zelMainWindow", "Current window and level"));
    m_positionLabel = new QLabel(kNoPosition, this);
    m_positionLabel->setToolTip(
        QCoreApplication::translate("zelMainWindow", "Current position of slice/crosshair-center/markup"));

    // Permanent widgets sit at the right end and are not covered by temporary messages, so the
    // fields stay visible while showStatusMessage() shows its text on the left.
    m_statusBar->addPermanentWidget(m_windowLevelLabel);
    m_statusBar->addPermanentWidget(spacer1);
    m_statusBar->addPermanentWidget(m_positionLabel);
    m_statusBar->addPermanentWidget(spacer2);
    m_statusBar->addPermanentWidget(new zelMemoryUsageIndicatorWidget(this));

    // Timeouts are in milliseconds: this one is about 27.8 hours. The constructor's later call
    // replaces it with one of an hour.
    showStatusMessage(tr("Ready"), 99999999);
}

void zelMainWindow::createCentralWidget()
{
    auto *central = new QWidget(this);
    central->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(central);

    auto *frame = new QFrame(central);
    frame->setObjectName("CentralWidgetLayoutFrame");
    frame->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);

    // Read before the palette is changed. The frame gets this colour back below, so that widgets
    // inside it inherit the normal window colour and not the blue-grey meant for the central area
    // alone.
    const QColor windowColor = central->palette().color(QPalette::Window);
    QPalette centralPalette = central->palette();
    centralPalette.setColor(QPalette::Window, QColor(95, 95, 113));
    central->setPalette(centralPalette);
    central->setAutoFillBackground(true);
    QPalette framePalette = centralPalette;
    framePalette.setColor(QPalette::Window, windowColor);
    frame->setPalette(framePalette);
    // The frame paints no background of its own, so the central widget's colour shows through
    // wherever no view covers it.
    frame->setAttribute(Qt::WA_NoSystemBackground);
    frame->setAttribute(Qt::WA_TranslucentBackground);
    frame->resize(800, 734);

    // Must come before the connections below and before createDockWidgets() and readSettings().
    // The views live inside the frame, which is why the destructor deletes the manager by hand
    // before Qt deletes the child widgets.
    layoutManager = new zelQLayoutManager(frame);
    installFileServiceRoads();
    zelSliceViewsManager *sliceViews = layoutManager->sliceViewsManager;
    connect(sliceViews, &zelSliceViewsManager::windowLevelChanged, this, &zelMainWindow::windowLevelChanged);
    connect(sliceViews, &zelSliceViewsManager::windowLevelChangedOnInteraction, this,
            &zelMainWindow::windowLevelChangedOnInteraction);
    connect(sliceViews, &zelSliceViewsManager::currentSliceDepthChanged, this,
            &zelMainWindow::currentSliceDepthChanged);
    connect(sliceViews, &zelSliceViewsManager::incrementSliceDepthChanged, this,
            &zelMainWindow::incrementSliceDepthChanged);
    connect(sliceViews, &zelSliceViewsManager::resliceAxesChanged, this, &zelMainWindow::resliceAxesChanged);
    connect(sliceViews, &zelSliceViewsManager::slicePositionChanged, this, &zelMainWindow::slicePositionChanged);
    connect(layoutManager, &zelQLayoutManager::sliceSliderPositionChanged, this,
            &zelMainWindow::sliceSliderPositionChanged);

    auto setting = [](const char *key, const QVariant &def) {
        return zelApplicationSettingsDialog::settingValue(QString::fromLatin1(key), def);
    };
    // A copy taken at start-up. The settings dialog's slots write only to the store, so a change
    // made there does not reach this copy or the volume view by itself.
    m_renderingSettings.resampleFactorX = setting("ResampleFactorForEveryImportX", 1).toDouble();
    m_renderingSettings.resampleFactorY = setting("ResampleFactorForEveryImportY", 1).toDouble();
    m_renderingSettings.resampleFactorZ = setting("ResampleFactorForEveryImportZ", 1).toDouble();
    m_renderingSettings.useGPURendering = setting("UseGPURendering", true).toBool();
    const QString gpuMemory = setting("GPUMemorySize", "0 MB (Auto)").toString();
    const bool isoBlend = setting("UseIsoSurfaceBlend", false).toBool();
    // The number is also a row of the "Volume" panel's blending combo box: readSettings() selects
    // that row, so reordering the combo's entries would change what 0 and 5 select.
    m_renderingSettings.blendMode = isoBlend ? 5 : 0;
    // The stored setting is the list's text, not a number: "2 GB" becomes 2147483648 and "0 MB
    // (Auto)" becomes 0.
    m_renderingSettings.gpuMemorySize = zelApplicationSettingsDialog::gpuMemorySizeInBytes(gpuMemory);

    zelVolumeWindow *volumeView = layoutManager->volumeWindow;
    volumeView->resampleFactorX = m_renderingSettings.resampleFactorX;
    volumeView->resampleFactorY = m_renderingSettings.resampleFactorY;
    volumeView->resampleFactorZ = m_renderingSettings.resampleFactorZ;
    volumeView->useGPURendering = m_renderingSettings.useGPURendering ? 1 : 0;
    volumeView->blendMode = m_renderingSettings.blendMode;
    volumeView->gpuMemorySize = m_renderingSettings.gpuMemorySize;
}

void zelMainWindow::createDockWidgets()
{
    // The menu pointers are copied into the list by value, so whatever sets them has to run before
    // this method.
    const QList<QPair<int, QMenu *>> contextMenus = {
        {2, volumeMenu},   {8, surfaceMenu}, {16, fiducialMenu},  {512, indicatorMenu},
        {128, rulerMenu},  {64, angleMenu},  {256, polylineMenu}, {32, lineMenu},
    };
    projectPanel = new zelQProjectDocWidget(this, {"Attributes", "Names", "Render", ""});
    projectPanel->projectTree()->setContextMenus(contextMenus);

    propertiesTable = new zel3DModelPropertiesTreeWidget(projectPanel);
    projectPanel->lowerTabWidget()->addTab(propertiesTable, "Data");

    zelQDockWidgetManager *registry = zelQDockWidgetManager::instance();
    const int left = Qt::LeftDockWidgetArea, right = Qt::RightDockWidgetArea, bottom = Qt::BottomDockWidgetArea;
    const int leftRight = Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea;
    const int topBottom = Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea;
    // Registers the content under "DOCK_" plus the title and the dock under the plain title, for
    // example "DOCK_Slice" and "Slice". Titles must therefore be unique, and renaming one changes
    // both keys.
    auto makeDock = [registry](const char *title, QWidget *content, int area, int allowed) {
        registry->registerWidget(QByteArray("DOCK_").append(title).constData(), content);
        return registry->addDockWidget(title, content, area, allowed);
    };

    QDockWidget *projectDock = makeDock("Project", projectPanel, left, leftRight);
    projectDock->show();
    slicePanel = new zelQSlicePropertiesDialog(this);
    QDockWidget *sliceDock = makeDock("Slice", slicePanel, left, leftRight);
    sliceDock->show();
    volumePanel = new zelQBasicVolumeControlWidgetsDialog(this);
    QDockWidget *volumeDock = makeDock("Volume", volumePanel, left, leftRight);
    volumeDock->show();
    surfacePanel = new zelQSurfacePropertiesDialog(this);
    QDockWidget *surfaceDock = makeDock("Surface", surfacePanel, left, leftRight);
    surfaceDock->show();

    // Each dock is tabbed onto the one before it, which gives one group in the order Project,
    // Slice, Volume, Surface. Tabbing can leave another page in front, so "Project" is raised
    // afterwards.
    tabifyDockWidget(projectDock, sliceDock);
    tabifyDockWidget(sliceDock, volumeDock);
    tabifyDockWidget(volumeDock, surfaceDock);
    setTabPosition(Qt::LeftDockWidgetArea, QTabWidget::North);
    projectDock->show();
    projectDock->raise();

    QList<QDockWidget *> rightDocks;
    fiducialPanel = new zelQFiducialPropertiesDialog(this);
    rightDocks << makeDock("Fiducial", fiducialPanel, right, leftRight);
    indicatorPanel = new zelQCaptionPropertiesDialog(this);
    rightDocks << makeDock("Indicator", indicatorPanel, right, leftRight);
    rulerPanel = new zelQRulerPropertiesDialog(this);
    rightDocks << makeDock("Ruler", rulerPanel, right, leftRight);
    anglePanel = new zelQAnglePropertiesDialog(this);
    rightDocks << makeDock("Angle", anglePanel, right, leftRight);
    linePanel = new zelQLinePropertiesDialog(this);
    rightDocks << makeDock("Line", linePanel, right, leftRight);
    polylinePanel = new zelQContourPropertiesDialog(this);
    rightDocks << makeDock("Polyline", polylinePanel, right, leftRight);
    transformPanel = new zelQTransformVolumeDialog(this);
    rightDocks << makeDock("Transformation", transformPanel, right, leftRight);

    resamplePanel = new zelQResampleVolumeDialog(nullptr, this);
    resamplePanel->setWindowTitle(QCoreApplication::translate("zelQResampleVolumeDialog", "Resampling"));
    resamplePanel->adjustSize();
    rightDocks << makeDock("Resampling", resamplePanel, right, leftRight);

    auto *information = new zelQTextBrowerWidget(this);
    QDockWidget *informationDock = makeDock("Information", information, bottom, topBottom);
    informationDock->setFloating(false);
    // Without DockWidgetFloatable the dock can be closed and moved between the top and bottom
    // areas but not torn off into a window of its own.
    informationDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);

    const QList<QDockWidget *> leftDocks = {projectDock, sliceDock, volumeDock, surfaceDock};
    for (QDockWidget *dock : leftDocks)
        dock->resize(300, dock->height());
    // A docked widget's size is decided by the main window's layout, so resize() alone would not
    // hold. resizeDocks() wants one size per dock, here four entries of 300.
    resizeDocks(leftDocks, QVector<int>(leftDocks.size(), 300).toList(), Qt::Horizontal);
    for (QDockWidget *dock : rightDocks)
        dock->resize(280, dock->height());
    resizeDocks(rightDocks, QVector<int>(rightDocks.size(), 280).toList(), Qt::Horizontal);
    informationDock->resize(informationDock->width(), 200);
    resizeDocks({informationDock}, {200}, Qt::Vertical);

    for (QDockWidget *dock : registry->dockWidgets())
        dock->setStyleSheet("QDockWidget { font-size: 13px; }");
}

void zelMainWindow::showStatusMessage(const QString &text, int timeout)
{
    // The text is cut to half the window's present width to leave room for the permanent fields.
    // Cutting in the middle keeps both ends, such as the file name closing a path. The cut is not
    // redone when the window is resized.
    const int width = this->width() / 2;
    const QString shown = QFontMetrics(m_statusBar->font()).elidedText(text, Qt::ElideMiddle, width);
    QMetaObject::invokeMethod(m_statusBar, "showMessage", Qt::DirectConnection, Q_ARG(QString, shown),
                              Q_ARG(int, timeout));

    // The panel gets the full text, not the shortened one.
    appendInformationLine(text);
}

void zelMainWindow::appendInformationLine(const QString &text)
{
    const QString line =
        QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss") + QStringLiteral(":   ") + text;
    // A missing panel, or a widget of another type under that name, gives null, and the line is
    // dropped. That makes status messages possible before the docks are built.
    if (auto *panel = dynamic_cast<zelQTextBrowerWidget *>(zelQDockWidgetManager::instance()->widget("Information")))
        panel->appendPlainLine(line);
}

void zelMainWindow::updatePositionLabel(const double point[3])
{
    updatePositionLabel(point[0], point[1], point[2]);
}

void zelMainWindow::updatePositionLabel(double x, double y, double z)
{
    // Fixed notation with three decimals: 12.5 is shown as 12.500, and large or tiny values never
    // switch to an exponent.
    m_positionLabel->setText("Pos: " + QString::number(x, 'f', 3) + ", " + QString::number(y, 'f', 3) + ", "
                             + QString::number(z, 'f', 3) + " ");
}

void zelMainWindow::windowLevelChanged(double _window, double _level)
{
    // int() cuts toward zero and does not round: 399.9 is shown as 399 and -0.5 as 0.
    setStatusFieldText(m_windowLevelLabel,
                       "WL: " + QString::number(int(_window)) + ", " + QString::number(int(_level)) + " ");
}

// Used when the change comes from the mouse in a view: the "Slice" panel's spin boxes have to
// follow too, which the plain windowLevelChanged() leaves out.
void zelMainWindow::windowLevelChangedOnInteraction(double _window, double _level)
{
    windowLevelChanged(_window, _level);
    if (slicePanel)
        slicePanel->updatWindowLevelSpiners(_window, _level);
}

void zelMainWindow::setCurrentDir(const QString &filePath)
{
    // Takes a file's path and keeps its folder: "/data/scan.nii" gives "/data". Passing a folder
    // without a trailing slash would store its parent.
    m_currentDir = QFileInfo(filePath).path();
}

void zelMainWindow::readSettings()
{
    m_currentDir = m_settings->value("CurDir", QDir::home().absolutePath()).toString();
    setApplicationStyle(m_settings->value("CurStyle", "Default").toString());

    const QStringList recent = m_settings->value("RecentFiles", QStringList()).toStringList();
    if (!recent.isEmpty())
        updateRecentFiles(recent.first());

    // Offset by the area's own top-left so the window lands on its screen.
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Sized before it is moved, because the centring uses the real width and height, which the 400
    // x 400 minimum can raise. On an available area of 1920 x 1040 the window becomes 1728 x 832,
    // placed 96 from the left and 104 from the top.
    resize(int(available.width() * 0.9), int(available.height() * 0.8));
    move(available.left() + (available.width() - width()) / 2, available.top() + (available.height() - height()) / 2);

    // With nothing stored the byte array is empty; restoreGeometry() then returns false and the
    // default size and place set above remain.
    if (zelApplicationSettingsDialog::settingValue("SaveSizePositionOnExit", true).toBool())
        restoreGeometry(m_settings->value("Window/Geometry").toByteArray());

    if (m_settings->value("Window/Maximized", false).toBool()) {
        // Moving or resizing drops the maximised flag, so the geometry goes first.
        setGeometry(available);
        setWindowState(windowState() | Qt::WindowMaximized);
    }

    // Has to run after createDockWidgets(), since Qt matches the stored state to existing docks by
    // object name. The version 0 must equal the one given to saveState() in writeSettings(); a
    // mismatch or empty data is refused and the built arrangement stays.
    restoreState(m_settings->value("Window/State").toByteArray(), 0);

    for (zelRenderingWindow *view : layoutManager->renderingWindows())
        if (view)
            view->readBackgroundSettings();
    // The strips show the views' top colour, as the controller panels keep them.
    layoutManager->volumeContainer->setBackgroundColor(layoutManager->volumeWindow->backgroundColor2());
    layoutManager->surfaceContainer->setBackgroundColor(layoutManager->polyWindow->backgroundColor2());

    // Blend state of the "Volume" panel from the start-up blend mode.
    const int blendMode = m_renderingSettings.blendMode;
    // Blocked so that selecting the row does not set off the combo's own handlers; the editor is
    // brought into line by the direct call afterwards. The previous state is put back, not simply
    // false, in case the signals were already blocked.
    const bool wasBlocked = volumePanel->p_combo_blending->blockSignals(true);
    volumePanel->p_combo_blending->setCurrentIndex(blendMode);
    volumePanel->p_combo_blending->blockSignals(wasBlocked);
    volumePanel->applyBlendModeToEditor(blendMode);
}

void zelMainWindow::writeSettings()
{
    m_settings->setValue("CurDir", m_currentDir);
    m_settings->setValue("CurStyle", m_currentStyle);
    if (layoutManager) {
        for (zelRenderingWindow *view : layoutManager->renderingWindows())
            if (view)
                view->writeBackgroundSettings();
    }
    // With the option off the three keys are left untouched, not removed, so an arrangement saved
    // earlier stays in the store.
    if (zelApplicationSettingsDialog::settingValue("SaveSizePositionOnExit", true).toBool()) {
        m_settings->setValue("Window/Geometry", saveGeometry());
        m_settings->setValue("Window/Maximized", isMaximized());
        m_settings->setValue("Window/State", saveState(0));
    }
    // Writes to permanent storage now and does not wait for Qt's own delayed write, since the
    // program is about to end.
    m_settings->sync();
}

void zelMainWindow::onFirstWindowShow() {}

bool zelMainWindow::sliceViewsOblique() const
{
    // The first slice view answers for all three, so they must share one reslice mode. No layout
    // manager, or no first view, counts as not oblique.
    zelSliceWindow *first = layoutManager ? layoutManager->sliceViewsManager->sliceWindows[0].data() : nullptr;
    return first && first->viewer->GetResliceMode() == vtkResliceImageViewer::RESLICE_OBLIQUE;
}

void zelMainWindow::setSliceControls(int planeIndex, int value)
{
    zelQSliceViewContainerWidget *container = layoutManager->sliceContainer(planeIndex);
    if (!container)
        return;
    // Without the block, setting the value here would be reported like a user's move and could
    // lead back into the code that called this.
    const bool sliderBlocked = container->sliceSlider->blockSignals(true);
    container->sliceSlider->setValue(value);
    container->sliceSlider->blockSignals(sliderBlocked);
    const bool spinBlocked = container->sliceSpinBox->blockSignals(true);
    container->sliceSpinBox->setValue(value);
    container->sliceSpinBox->blockSignals(spinBlocked);
}

void zelMainWindow::currentSliceDepthChanged()
{
    layoutManager->updateSliceControls(layoutManager->sliceViewsManager->currentVolume);
}

void zelMainWindow::incrementSliceDepthChanged(int _planeIndex, int _sign)
{
    // The index goes straight into arrays with one entry per plane, so anything outside 0 to 2 is
    // dropped here. followCurrentSlice() does not check it again.
    if (_planeIndex < 0 || _planeIndex > 2)
        return;
    followCurrentSlice(_planeIndex, [&](const zelVolume &volume) { return volume.currentSlice[_planeIndex] + _sign; });
}

void zelMainWindow::resliceAxesChanged(int _planeIndex)
{
    if (_planeIndex < 0 || _planeIndex > 2)
        return;
    followCurrentSlice(_planeIndex, [&](const zelVolume &volume) {
        // The plane widget has already moved, so its slice index is taken over as it stands; the
        // increment slot instead counts from the stored slice.
        return volume.planeWidgets.widgets[_planeIndex]->GetSliceIndex();
    });
}

void zelMainWindow::followCurrentSlice(int _planeIndex, const std::function<int(const zelVolume &)> &wantedSlice)
{
    // The current volume keeps the clamped slice; the controls and, in oblique mode,
    // the position label follow it.
    zelSliceViewsManager *sliceViews = layoutManager->sliceViewsManager;
    if (zelVolume *volume = sliceViews->currentVolume) {
        // With 120 slices the top index is 119, so a step up from 119 asks for 120 and stays at
        // 119, and a step down from 0 stays at 0. qMax() keeps the top at 0 for an empty
        // dimension, since qBound() needs its minimum not to exceed its maximum.
        const int top = qMax(0, volume->dimensions[_planeIndex] - 1);
        const int slice = qBound(0, wantedSlice(*volume), top);
        volume->currentSlice[_planeIndex] = slice;
        setSliceControls(_planeIndex, slice);
    }
    // Done even without a current volume; a null centre leaves the label unchanged.
    if (sliceViewsOblique())
        if (const double *center = sliceViews->resliceCursorCenter(_planeIndex))
            updatePositionLabel(center);
}

void zelMainWindow::slicePositionChanged(int _planeIndex)
{
    // In oblique mode the label shows the cursor centre, set by followCurrentSlice() and
    // sliceSliderPositionChanged(); writing the slice bounds here would overwrite it.
    if (_planeIndex < 0 || _planeIndex > 2 || sliceViewsOblique())
        return;
    zelSliceWindow *window = layoutManager->sliceViewsManager->sliceWindows[_planeIndex];
    if (!window)
        return;
    // Bounds are min and max pairs for x, y and z, and the three maxima are shown. Across an
    // axis-aligned slice the pair is equal: with 0, 200, 0, 180, 45, 45 the label reads 200, 180,
    // 45, where 45 is the slice's position.
    const double *b = window->viewer->GetImageActor()->GetBounds();
    if (b)
        updatePositionLabel(b[1], b[3], b[5]);
}

void zelMainWindow::sliceSliderPositionChanged(int _planeIndex)
{
    // The counterpart of slicePositionChanged(), which serves the other modes, so a slider move
    // updates the label through one of the two.
    if (!sliceViewsOblique())
        return;
    if (const double *center = layoutManager->sliceViewsManager->resliceCursorCenter(_planeIndex))
        updatePositionLabel(center);
}

void zelMainWindow::whatsThis()
{
    qDebug() << QMainWindow::whatsThis();
}

bool zelMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    return QMainWindow::eventFilter(watched, event);
}

void zelMainWindow::keyPressEvent(QKeyEvent *event)
{
    // The modifiers must be exactly Alt, so Alt+Shift+Return does not match. The keypad's Enter is
    // a different key code and does not match either. This only enters full screen; pressing it
    // again does not leave it.
    if (event->key() == Qt::Key_Return && event->modifiers() == Qt::AltModifier) {
        showFullScreen();
        event->accept();
        return;
    }
    event->ignore();
}

void zelMainWindow::moveEvent(QMoveEvent *event) { QMainWindow::moveEvent(event); }

void zelMainWindow::resizeEvent(QResizeEvent *event) { QMainWindow::resizeEvent(event); }

void zelMainWindow::closeEvent(QCloseEvent *event)
{
    // Ignored from the start, so a "No" just returns and the window stays. After a "Yes" the event
    // remains ignored, which is why the event loop is ended explicitly at the end.
    event->ignore();
    if (zelApplicationSettingsDialog::settingValue("ConfirmOnExit", true).toBool()) {
        QMessageBox box(QMessageBox::Question, windowTitle(),
                        QCoreApplication::translate("zelMainWindow", "Are you sure you want to quit?"),
                        QMessageBox::Yes | QMessageBox::No, nullptr,
                        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        if (box.exec() != QMessageBox::Yes)
            return;
    }
    // Comes before the windows are closed, so that the saved geometry and dock state are those the
    // user last saw.
    writeSettings();
    QApplication::closeAllWindows();
    if (updateDialog) {
        updateDialog->close();
        // Deletion waits for the event loop, as the dialog may still have events pending. The
        // pointer is cleared at once so that the destructor's delete does nothing.
        updateDialog->deleteLater();
        updateDialog = nullptr;
    }
    QCoreApplication::exit(0);
}

void zelMainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that carry URLs, such as files from a file manager, are accepted; plain text and
    // others keep the refusal Qt starts with.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void zelMainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_firstShow) {
        // Cleared before the timer is set, so showing the window again after hiding it does not
        // start another. The timer lets this event finish and calls onFirstWindowShow() from the
        // event loop.
        m_firstShow = false;
        QTimer::singleShot(1, this, &zelMainWindow::onFirstWindowShow);
    }
}

} // namespace TVX
