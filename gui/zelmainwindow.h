#pragma once
#include "gui/zelrawimporthost.h"
#include "platform/qvglobal.h"

#include <QIcon>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <string>

class QAction;
class QDockWidget;
class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QMessageBox;
class QSettings;
class QStatusBar;
class QToolBar;
class vtkPolyData;

namespace BRELLIK_NAMESPACE {
class BrelCheckForUpdate;
}

namespace TVX {

struct zelFsOutcome;

class zel3DModelPropertiesTreeWidget;
class zelApplicationSettingsDialog;
class zelQAnglePropertiesDialog;
class zelQBasicVolumeControlWidgetsDialog;
class zelQCaptionPropertiesDialog;
class zelQContourPropertiesDialog;
class zelQFiducialPropertiesDialog;
class zelQLayoutManager;
class zelQLinePropertiesDialog;
class zelQProjectDocWidget;
class zelQResampleVolumeDialog;
class zelQRulerPropertiesDialog;
class zelQSlicePropertiesDialog;
class zelQSurfacePropertiesDialog;
class zelQTransformVolumeDialog;
class zelPolyWindow;
class zelSliceViewsManager;
class zelSurface;
class zelVolume;
class zelVolumeWindow;

// The rendering settings read once at start-up; volumes created later take them.
struct zelStartupRenderingSettings
{
    double resampleFactorX = 1.0;
    double resampleFactorY = 1.0;
    double resampleFactorZ = 1.0;
    bool useGPURendering = true;
    qint64 gpuMemorySize = 0; // bytes; 0 = automatic
    int blendMode = 0;        // 0 composite, 5 iso-surface
};

// The program's one main window: menus, status bar, central frame and the docks.
class zelMainWindow : public QMainWindow, public zelRawImportHost
{
    Q_OBJECT
public:
    zelMainWindow();
    ~zelMainWindow() override;

    // Valid while the window exists; the VTK-side callbacks reach the window through it.
    static zelMainWindow *g_mainWindow;

    void showStatusMessage(const QString &text, int timeout);
    // A timestamped line in the "Information" panel only.
    void appendInformationLine(const QString &text) override;
    // A file-service call's Information lines: the road's own, then why its worker failed.
    void showOutcome(const zelFsOutcome &outcome);
    // Points the views' mesh reads and screenshot writes at the file service.
    void installFileServiceRoads();
    // One mesh file through the file service's writer ("ply", "vtk" or "stl").
    bool writeMeshInWorker(const std::string &path, vtkPolyData *mesh, const char *format);
    void updatePositionLabel(const double point[3]);
    void updatePositionLabel(double x, double y, double z);
    void setCurrentDir(const QString &filePath);
    QString currentDir() const { return m_currentDir; }
    QString currentStyle() const { return m_currentStyle; }
    void readSettings();
    void writeSettings();

    // Theme switch; also records the name as the current style.
    void setApplicationStyle(const QString &name);
    void showAboutDialog();

    void updateRecentFiles(const QString &fileName);
    void updateProjectTree(int typeFlag);
    // Project-tree rows' tool bars (zelmainwindow_toolbars.cpp); the caller owns them.
    QToolBar *createVolumeViewToolBar(zelVolume *volume);
    QToolBar *createSurfaceViewToolBar(zelSurface *mesh);
    // Everything that points at the volume lets go of it; call before freeing it.
    void forgetVolume(zelVolume *volume);
    // "WL:" and "Pos:" as a fresh window shows them.
    void clearStatusFields();

    const zelStartupRenderingSettings &startupRenderingSettings() const { return m_renderingSettings; }
    QLabel *windowLevelLabel() const { return m_windowLevelLabel; }
    QLabel *positionLabel() const { return m_positionLabel; }
    QSettings *settings() const { return m_settings; }

    // Panels (owned by their docks).
    zelQProjectDocWidget *projectPanel = nullptr;
    zel3DModelPropertiesTreeWidget *propertiesTable = nullptr;
    // The views, their containers, the slice views manager and the markup managers.
    zelQLayoutManager *layoutManager = nullptr;
    zelQBasicVolumeControlWidgetsDialog *volumePanel = nullptr;
    zelQTransformVolumeDialog *transformPanel = nullptr;
    zelQSurfacePropertiesDialog *surfacePanel = nullptr;
    zelQSlicePropertiesDialog *slicePanel = nullptr;
    zelQFiducialPropertiesDialog *fiducialPanel = nullptr;
    zelQCaptionPropertiesDialog *indicatorPanel = nullptr;
    zelQRulerPropertiesDialog *rulerPanel = nullptr;
    zelQAnglePropertiesDialog *anglePanel = nullptr;
    zelQLinePropertiesDialog *linePanel = nullptr;
    zelQContourPropertiesDialog *polylinePanel = nullptr;
    zelQResampleVolumeDialog *resamplePanel = nullptr;

    zelApplicationSettingsDialog *settingsDialog = nullptr;
    BRELLIK_NAMESPACE::BrelCheckForUpdate *updateDialog = nullptr;
    int nextVolumeId = 0;
    int nextMeshId = 0;

    // Menus; the Edit and Markup submenus double as the project tree's context menus.
    QMenu *fileMenu = nullptr;
    QMenu *editMenu = nullptr;
    QMenu *volumeMenu = nullptr;
    QMenu *surfaceMenu = nullptr;
    QMenu *viewMenu = nullptr;
    QMenu *markupMenu = nullptr;
    QMenu *fiducialMenu = nullptr;
    QMenu *indicatorMenu = nullptr;
    QMenu *rulerMenu = nullptr;
    QMenu *angleMenu = nullptr;
    QMenu *polylineMenu = nullptr;
    QMenu *lineMenu = nullptr;
    QMenu *helpMenu = nullptr;

    // --- Menu bar extras, import commands, recent files (zelmainwindow_menus/_import.cpp) ---
    static constexpr int MaxRecentFiles = 9;
    // Process-wide: the File menu of the window being built fills them, its destructor clears them.
    static QAction *recentFileActions[MaxRecentFiles];
    static QAction *recentFilesSeparator;
    QToolBar *importToolBar = nullptr;
    QMenu *importMenu = nullptr;
    QMenu *exportMenu = nullptr;
    QMenu *layoutMenu = nullptr;

    // Paths are UTF-8. Virtual so tests can record the routing of drops and recent files.
    virtual void importDirectory(const std::string &path);
    virtual void importVolumeFile(const std::string &path);
    virtual void importMeshFile(const std::string &path);
    void importMeshFiles(const QStringList &paths);
    void onVolumeImported(const std::string &path, zelVolume *volume);
    void activateVolume(zelVolume *volume);

    // Views of the central frame the imports work on; null while it holds none.
    zelVolumeWindow *volumeView() const;
    zelPolyWindow *surfaceView() const;
    zelSliceViewsManager *sliceViewsManager() const;
    int currentLayout() const;
    void applyLayout(int layout);

    // What the raw import dialog uses of the window.
    int nextVolumeIdValue() const override { return nextVolumeId; }
    void setNextVolumeId(int id) override { nextVolumeId = id; }
    zelVolumeData *addVolume(int id, const std::string &name, const std::string &path) override;
    void removeVolume(zelVolumeData *volume) override;
    void importResampleFactors(double factors[3]) const override;
    void showVolume(zelVolumeData *volume) override;
    void onVolumeImported(const std::string &path, zelVolumeData *volume) override;

public slots:
    void importImageStack();
    void importVolume();
    void importRawVolume();
    void importMesh();
    void setActiveVolume();
    // The markups file and the crosshair thickness (zelmainwindow_markups.cpp).
    void saveMarkupChanges();
    void loadMarkupChanges();
    void saveMarkupsAs();
    void loadMarkupsFrom();
    void setCrosshairThickness(QAction *action);

public:
    // Every markup into one file, written whole or not at all: true only when the
    // file is in place. The old file is left as it was on failure.
    bool saveMarkups(const QString &path);
    // Replaces, kind by kind, the markups whose section the file holds; true when
    // at least one kind was loaded. A missing or unparsable file changes nothing.
    bool loadMarkups(const QString &path);

private:
    void adaptLayoutToMeshImport();
    void resetSurfaceView();
    // --- end of menu and import members ---

public:
    // --- Export, screenshot and New commands (zelmainwindow_export.cpp) ---
    enum ScreenshotTarget { VolumeViewShot, SurfaceViewShot, SagittalViewShot, CoronalViewShot, AxialViewShot, AllViewsShot };
    // Workers of the export commands (paths UTF-8). True only when every file due was written.
    bool exportVolumeImages(const std::string &path, bool threeStacks);
    bool exportVolumeFiles(const std::string &path);
    bool exportMeshFiles(const std::string &path); // shows its own outcome
    // Takes a mesh out of both 3D views' renderers and lists, then frees it.
    void deleteMesh(zelSurface *mesh);
    // Dialog seams for tests; empty ones run the dialog modally. The export seam
    // gets the dialog as built and answers with the chosen files (none: cancelled).
    std::function<QStringList(QFileDialog &)> execExportDialog;
    std::function<QString(QWidget *, const QString &, const QString &, const QString &)> askSaveFileName;
    std::function<QString(QWidget *, const QString &, const QString &, const QString &)> askOpenFileName;
    std::function<int(QMessageBox &)> execQuestionBox;
    // Text input of the markup docks' relabel (parent, title, label, default text, ok).
    std::function<QString(QWidget *, const QString &, const QString &, const QString &, bool *)> askText;
public slots:
    void exportImageStack();
    void exportAllImageStacks();
    void exportVolume();
    void exportMesh();
    void saveScreenshot(int target);
    void clearAll();
    // --- end of export members ---

public slots:
    void onFirstWindowShow();
    void windowLevelChanged(double _window, double _level);
    void windowLevelChangedOnInteraction(double _window, double _level);
    void currentSliceDepthChanged();
    void incrementSliceDepthChanged(int _planeIndex, int _sign);
    void resliceAxesChanged(int _planeIndex);
    void slicePositionChanged(int _planeIndex);
    void sliceSliderPositionChanged(int _planeIndex);
    void openRecentFile();
    void whatsThis();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createMenuBar();
    void createFileMenu();
    void createEditMenu();
    void createViewMenu();
    void createMarkupMenu();
    void createHelpMenu();
    void createStatusBar();
    void createCentralWidget();
    void createDockWidgets();
    // The slider and spin box of a plane's slice container, quietly.
    void setSliceControls(int planeIndex, int value);
    void followCurrentSlice(int planeIndex, const std::function<int(const zelVolume &)> &wantedSlice);
    bool sliceViewsOblique() const;

    QSettings *m_settings = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QIcon m_checkIcon;
    QStatusBar *m_statusBar = nullptr;
    QLabel *m_positionLabel = nullptr;
    QLabel *m_windowLevelLabel = nullptr;
    QString m_currentDir;
    QString m_currentStyle;
    bool m_firstShow = true;
    zelStartupRenderingSettings m_renderingSettings;
};

// Documents + "/" + application name + "/" + subFolder, created with every missing
// parent, with a trailing "/"; empty when it cannot be created.
QString markupsFolder(const QString &subFolder);

} // namespace TVX
