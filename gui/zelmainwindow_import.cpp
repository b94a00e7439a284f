// Import commands of the main window: folders, volume files, raw files and meshes,
// the drop routing, the recent-files list and the post-import step that makes a new
// volume the selected and current one.
#include "gui/zelmainwindow.h"

#include "data/zelimageseries.h"
#include "data/zelsurface.h"
#include "data/zelvolume.h"
#include "fileservice/zelfsroads.h"
#include "gui/zel3dmodelpropertiestreewidget.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/zelqlayoutmanager.h"
#include "gui/zelqprojectdocwidget.h"
#include "gui/zelqrawfileparametersdialog.h"
#include "gui/slice/zelqslicepropertiesdialog.h"
#include "gui/volume/zeltransferfunctioneditorwidget.h"
#include "update/brelcheckforupdate.h"
#include "views/zelpolywindow.h"
#include "views/zelscreencapturefilter.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QUrl>

#include <vtkImageAccumulate.h>
#include <vtkImageData.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <algorithm>

namespace TVX {

namespace {

// Qt reads this as entries split by ";;", each with its patterns in parentheses. The first entry
// repeats the patterns of the others and must match volumeSuffixes(): a suffix offered here but
// missing there could be picked, and importVolumeFile would then refuse it.
const char kVolumeFilter[] = "All Supported Formats (*.hdr *.mha *.mhd *.vti *.gipl *.lsm *.nrrd *.nhdr);;"
                             "Analyze (*.hdr);;MetaImage (*.mha *.mhd);;ImageData (*.vti);;UMDS GIPL (*.gipl);;"
                             "LSM (*.lsm);;Nearly Raw Raster Data (*.nrrd);;NRRD with detached header (*.nhdr)";
// importMesh hands the picked files to loadMesh without a suffix test; meshSuffixes() is consulted
// only when a recent entry is reopened.
const char kMeshFilter[] = "All Supported Formats (*.ply *.stl *.obj);;Stanford Polygon Format (*.ply);;"
                           "Stereolithography (*.stl);;Wavefront (*.obj *.mtl)";

// Compared with QFileInfo::suffix(), which gives what follows the last dot: "head.axial.mha"
// yields "mha". Entries are therefore written without a dot.
const QStringList &volumeSuffixes()
{
    static const QStringList suffixes = {"vti", "mhd", "mha", "hdr", "gipl", "lsm", "nrrd", "nhdr"};
    return suffixes;
}

// Files with these suffixes go through the parameters dialog instead of straight to the file
// service; importVolumeFile tests this list before volumeSuffixes().
const QStringList &rawSuffixes()
{
    static const QStringList suffixes = {"raw", "vol", "bin", "img"};
    return suffixes;
}

const QStringList &meshSuffixes()
{
    static const QStringList suffixes = {"stl", "ply", "obj"};
    return suffixes;
}

// One override cursor per scope, restored on every way out.
class WaitCursor
{
public:
    // Qt keeps override cursors on a stack, so scopes may nest as long as each set is matched by
    // one restore.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore a second time and pop a cursor that belongs to an outer scope.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

QString fromUtf8(const std::string &text)
{
    // The length is passed along, so the text is not cut at an embedded null character.
    return QString::fromUtf8(text.data(), int(text.size()));
}

std::string toUtf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

// Takes an entry that never reached the view off the list and frees it.
void discardVolume(std::vector<zelVolume *> &list, zelVolume *volume)
{
    // Off the list before the delete, so the list holds no dangling pointer at any point. The
    // caller's own pointer is dead afterwards and must be dropped or set to null.
    list.erase(std::remove(list.begin(), list.end(), volume), list.end());
    volume->releaseRendering();
    delete volume;
}

// "Open File" for several existing files; empty when cancelled.
QStringList askForFiles(QWidget *parent, const QString &directory, const char *filter)
{
    QFileDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Open File"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDirectory(directory);
    dialog.setNameFilter(QString::fromLatin1(filter));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

// The record an import fills, with the view's resample factors; null when the list
// refuses it (an empty name). Built while the worker reads (the file service's
// `meanwhile`).
zelVolume *newImportRecord(const zelMainWindow &window, zelVolumeWindow &view, int id, const std::string &name,
                           const std::string &path)
{
    // On success the record is already in view.volumeList although the view does not show it yet.
    // The caller must finish with view->addVolume or take it back with discardVolume.
    zelVolume *volume = TVX::addVolume(view.volumeList, id, name, path);
    // The factors go in here because the later setImageData call resamples with them.
    if (volume)
        window.importResampleFactors(volume->resampleFactors);
    return volume;
}

// Sets a value without its valueChanged slots running. It is a template because QSlider and
// QSpinBox have no common base that offers setValue.
template <typename Widget>
void setBlocked(Widget *widget, int value)
{
    // The earlier state is put back rather than a plain false, so a widget the caller had already
    // blocked stays blocked.
    const bool wasBlocked = widget->blockSignals(true);
    widget->setValue(value);
    widget->blockSignals(wasBlocked);
}

} // namespace

// --- Views the imports work on ---

zelVolumeWindow *zelMainWindow::volumeView() const
{
    // Null as long as there is no layout manager or it has no such window; the import paths test
    // for it before they use the view.
    return layoutManager ? layoutManager->volumeWindow : nullptr;
}

zelPolyWindow *zelMainWindow::surfaceView() const
{
    return layoutManager ? layoutManager->polyWindow : nullptr;
}

zelSliceViewsManager *zelMainWindow::sliceViewsManager() const
{
    return layoutManager ? layoutManager->sliceViewsManager : nullptr;
}

int zelMainWindow::currentLayout() const
{
    return layoutManager ? layoutManager->currentLayout : 0;
}

void zelMainWindow::applyLayout(int layout)
{
    if (layoutManager)
        layoutManager->applyLayout(layout);
}

// --- Folder import ---

void zelMainWindow::importImageStack()
{
    showStatusMessage("Importing... (please wait)", 36000000);
    QString folder = QFileDialog::getExistingDirectory(this, QCoreApplication::translate("zelMainWindow", "Open Directory"),
                                                       currentDir(),
                                                       QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    // A trailing slash would make setCurrentDir keep the folder itself: "/data/ct/" becomes
    // "/data/ct", whose folder part is "/data". The size test leaves the root "/" alone.
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    setCurrentDir(folder); // the folder part of the folder: its parent
    // Set only after the folder dialog has closed, so the user does not choose under a busy
    // cursor.
    WaitCursor wait;
    importDirectory(toUtf8(folder));
}

// Imports a folder as one volume. Checks that need no reading come first; then the file service
// reads while the record is built, and the two are joined by setImageData. On failure the record
// leaves the list again and nextVolumeId is not used up.
void zelMainWindow::importDirectory(const std::string &pathUtf8)
{
    QString folder = fromUtf8(pathUtf8);
    // Done here as well because drops and recent entries call this directly. With the slash left
    // on, QFileInfo::fileName() would be empty and so would the volume's name.
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        showStatusMessage("Couldn't find a valid directory!", 8000);
        return;
    }

    zelVolumeWindow *view = volumeView();
    if (!view) {
        showStatusMessage("Failed to import!", 8000);
        return;
    }
    // The name is the part before the first dot: "head.axial.1" becomes "head". A folder such as
    // ".scan" gives an empty name, which the list refuses.
    const QString name = QFileInfo(folder).fileName().section('.', 0, 0);
    if (!canAddVolume(view->volumeList, nextVolumeId, toUtf8(name))) { // refused before anything is read
        showStatusMessage("Failed to import!", 8000);
        return;
    }
    // The record and its views' objects are built while the worker reads.
    zelVolume *volume = nullptr;
    // Captures locals by reference, so it may run only during the read call below. It is also what
    // sets volume; if it does not run or the list refuses the record, volume stays null.
    const auto build = [&] { volume = newImportRecord(*this, *view, nextVolumeId, toUtf8(name), pathUtf8); };
    zelFsOutcome outcome;
    std::map<std::string, std::string> metaData;
    vtkSmartPointer<vtkImageData> image = zelFsReadImageSeries(pathUtf8, metaData, outcome, build);
    // Shown before the result is tested, so the service's lines reach the user on success and on
    // failure alike.
    showOutcome(outcome);
    if (!volume) {
        showStatusMessage("Failed to import!", 8000);
        return;
    }
    // A failed read is not reported here: volume->image stays null and the test below handles it
    // together with a failed conversion.
    if (image) {
        volume->metaDataMap = std::move(metaData);
        volume->setImageData(image);
    }
    // Gives up this function's reference to the image as read, so it does not stay alive through
    // the view's work and the render setup below.
    image = nullptr;
    // A record whose 16-bit copy or resample failed holds no image: nothing was imported.
    if (!volume->image) {
        discardVolume(view->volumeList, volume);
        showStatusMessage("Failed to import!", 8000);
        return;
    }
    view->addVolume(volume);
    // Counted up only after success: if the import with id 5 fails, the next attempt gets 5 again.
    ++nextVolumeId;
    onVolumeImported(pathUtf8, volume);
}

// --- Volume files ---

void zelMainWindow::importVolume()
{
    const QStringList files = askForFiles(this, currentDir(), kVolumeFilter);
    if (files.isEmpty())
        return;
    setCurrentDir(files.first());
    // One failing file does not stop the rest. Each success deselects the earlier volumes, so the
    // last file that loads ends up selected and current.
    for (const QString &file : files)
        importVolumeFile(toUtf8(file));
}

void zelMainWindow::importRawVolume()
{
    zelQRAWFileParametersDialog dialog(nullptr, this);
    dialog.exec();
}

// Shared by the menu, the recent list and drops. The suffix alone picks the route: raw suffixes
// open the parameters dialog, volume suffixes go to the file service, and anything else is refused
// before the file is opened.
void zelMainWindow::importVolumeFile(const std::string &pathUtf8)
{
    const QString path = fromUtf8(pathUtf8);
    const QString suffix = QFileInfo(path).suffix();

    if (rawSuffixes().contains(suffix)) {
        // The dialog imports the file itself when it is accepted.
        zelQRAWFileParametersDialog dialog(nullptr, this);
        // Looked up by object name; if the dialog has no such edit, it still opens, just without
        // the path filled in.
        if (auto *fileEdit = dialog.findChild<QLineEdit *>("fileEdit"))
            fileEdit->setText(path);
        dialog.sanityCheckSize();
        dialog.exec();
        return;
    }
    if (!volumeSuffixes().contains(suffix)) {
        showStatusMessage("This file type is not supported yet!", 8000);
        return;
    }

    // Declared outside the block so it outlives the wait cursor, which is restored before any
    // failure return completes and before onVolumeImported runs.
    zelVolume *volume = nullptr;
    {
        WaitCursor wait;
        zelVolumeWindow *view = volumeView();
        if (view) {
            // The record and its views' objects are built while the worker reads.
            const auto build = [&] {
                // The file name keeps its suffix here ("head.mha"), unlike a folder import, which
                // cuts the name at the first dot.
                volume = newImportRecord(*this, *view, nextVolumeId, toUtf8(QFileInfo(path).fileName()), pathUtf8);
            };
            zelFsOutcome outcome;
            zelAxisFlips flips; // reversed in the rescale's pass, not in one of their own
            vtkSmartPointer<vtkImageData> image = zelFsReadVolumeFile(pathUtf8, outcome, &flips, build);
            showOutcome(outcome);
            if (volume) {
                if (image)
                    volume->setImageData(image, flips);
                image = nullptr;
                // Tests the record's image, not the one that was read, so a failed read and a
                // failed conversion both end in the discard.
                if (volume->image) {
                    view->addVolume(volume);
                } else {
                    discardVolume(view->volumeList, volume);
                    // discardVolume has deleted the record; the null also carries the failure to
                    // the message below.
                    volume = nullptr;
                }
            }
        }
        // Reached with null when there is no view, when the list refused the record, or when no
        // image came out of the read or conversion.
        if (!volume) {
            showStatusMessage("Couldn't import the file!", 8000);
            return;
        }
    }
    ++nextVolumeId;
    onVolumeImported(pathUtf8, volume);
}

// Puts a file service result into the Information panel: its lines in order, then the reason, if
// there is one.
void zelMainWindow::showOutcome(const zelFsOutcome &outcome)
{
    for (const std::string &line : outcome.lines)
        appendInformationLine(fromUtf8(line));
    if (!outcome.reason.empty())
        appendInformationLine(fromUtf8(outcome.reason));
}

// Plugs the file service into the mesh, release notes and PNG code through function objects. The
// layout manager and its surface view must exist before the call, otherwise the mesh reader is not
// installed.
void zelMainWindow::installFileServiceRoads()
{
    // This reader captures the window, so it must not be called once the window is gone.
    if (zelPolyWindow *surfaces = layoutManager ? layoutManager->polyWindow : nullptr)
        surfaces->meshReader = [this](const std::string &path, const std::function<void()> &meanwhile) {
            zelFsOutcome outcome;
            vtkSmartPointer<vtkPolyData> mesh = zelFsReadMesh(path, outcome, meanwhile);
            showOutcome(outcome);
            return mesh;
        };
    // The release notes: parsed in a worker, killed at its deadline.
    // Its clock starts when the worker has the request, not while an import holds the service.
    BRELLIK_NAMESPACE::BrelCheckForUpdate::parseReleaseNotes = [](const QByteArray &page, QByteArray &modelBytes,
                                                                  const std::function<void()> &started) {
        return zelFsParseReleaseNotes(page, BRELLIK_NAMESPACE::BrelCheckForUpdate::notesParseDeadlineMs, modelBytes,
                                      started);
    };
    // Stored in a static member, which can outlive the window. It therefore looks up g_mainWindow
    // at call time and tests it, where the mesh reader captures this.
    zelScreenCaptureFilter::pngFileWriter = [](const std::string &fileName, vtkImageData *pixels) {
        zelFsOutcome outcome;
        const bool written = zelFsWritePng(fileName, pixels, outcome);
        if (g_mainWindow)
            g_mainWindow->showOutcome(outcome);
        return written;
    };
}

// --- The post-import step ---

void zelMainWindow::onVolumeImported(const std::string &pathUtf8, zelVolume *volume)
{
    // The overload for the raw dialog turns a failed cast into null, and that case ends here
    // without any change.
    zelVolumeWindow *view = volumeView();
    if (!volume || !view)
        return;

    // Clearing the whole list before setting one flag leaves exactly one volume selected.
    setAllVolumesSelected(view->volumeList, false);
    volume->selected = true;

    // The slice views must hold the volume before a layout change renders them.
    activateVolume(volume);
    // Its import is the one time the editor's defaults go into a volume.
    if (volumePanel && volumePanel->transferFunctionEditor->volumeProperty == volume->volumeProperty.GetPointer())
        volumePanel->transferFunctionEditor->setScalarRange(volume->scalarMinimum, volume->scalarMaximum);

    // Picks a layout that shows the new volume. Without meshes, surface-only and five-up change to
    // conventional; with meshes, surface-only changes to five-up so both stay visible. Any other
    // layout is left as the user had it.
    const zelPolyWindow *surfaces = surfaceView();
    const bool hasMeshes = surfaces && !surfaces->surfaceList.empty();
    const int layout = currentLayout();
    if (!hasMeshes) {
        if (layout == zelQLayoutManager::SurfaceOnly || layout == zelQLayoutManager::FiveUp)
            applyLayout(zelQLayoutManager::Conventional);
    } else if (layout == zelQLayoutManager::SurfaceOnly) {
        applyLayout(zelQLayoutManager::FiveUp);
    }

    // The clipping range depends on where the camera stands, so the camera is reset first.
    view->renderer()->ResetCamera();
    view->updateClippingRange(50);
    // Hands the view its own current value: the setting does not change but is applied again now
    // that the volume is in the view.
    view->setInteractiveQuality(view->interactiveQuality);
    view->scheduleRender();

    // Reached only after a successful import, so a path that failed does not enter the list.
    updateRecentFiles(fromUtf8(pathUtf8));
    // The volume paths pass 2 here and the mesh imports pass 8.
    updateProjectTree(2);
    if (propertiesTable)
        propertiesTable->showVolumeProperties(volume);
    // The casts drop any fraction toward zero: 350.7 is passed on as 350.
    windowLevelChanged(double(static_cast<long long>(volume->window)), double(static_cast<long long>(volume->level)));
    slicePositionChanged(2);
    showStatusMessage("Volume data has been imported successfully!", 8000);
}

// Makes a volume current in the slice views, then fills the transfer function editor, histogram
// and iso controls from it. It neither changes the selected flags nor renders the main views; both
// callers do that themselves.
void zelMainWindow::activateVolume(zelVolume *volume)
{
    if (!volume)
        return;
    zelSliceViewsManager *sliceViews = sliceViewsManager();
    if (sliceViews)
        sliceViews->setVolume(volume);

    zelVolumeWindow *view = volumeView();
    // Read back from the slice views rather than taken from the argument, so the panels follow
    // what the slices hold. Without slice views it is null, and the editor and iso controls keep
    // their state.
    zelVolume *current = sliceViews ? sliceViews->currentVolume : nullptr;
    const bool ready = view && !view->volumeList.empty() && current;

    if (ready && volumePanel) {
        zelTransferFunctionEditorWidget *editor = volumePanel->transferFunctionEditor;
        // The links must be in place before showLinkedVolume, which displays the curve of whatever
        // volume the editor is linked to.
        editor->scalarOpacityFunction = current->transferFunction ? current->transferFunction->GetScalarOpacity() : nullptr;
        editor->volumeProperty = current->volumeProperty;
        // Its own curve and iso value, shown, never replaced by the defaults.
        editor->showLinkedVolume(current->scalarMinimum, current->scalarMaximum);
        // The histogram can be null, so its output is only asked for when it exists; the editor
        // then gets null for both.
        editor->setHistogram(current->histogram ? current->histogram->GetOutput() : nullptr, current->histogram);
    }

    if (slicePanel)
        slicePanel->updateHistogram();

    if (ready && volumePanel) {
        const int minimum = static_cast<int>(current->scalarMinimum);
        const int maximum = static_cast<int>(current->scalarMaximum);
        // Starts the iso value a third of the way up the range, in integers: -1000 to 2000 gives
        // -1000 + 3000 / 3 = 0, and 0 to 100 gives 33.
        const int iso = minimum + (maximum - minimum) / 3;
        // Both controls are set silently; otherwise the slots of the first would run while the
        // second still shows the previous volume's value.
        setBlocked(volumePanel->p_slider_iso, iso);
        setBlocked(volumePanel->p_spinbox_iso, iso);
        // With the signals blocked nothing else refreshes the previews, so it happens here. The
        // value is read back from the slider because the slider clamps it to its own range.
        if (volumePanel->p_checkbox_surface_prev->isChecked())
            showIsoSurfacePreviews(view->volumeList, true, volumePanel->p_slider_iso->value(), view->renderer());
    }
}

// --- Meshes ---

void zelMainWindow::importMesh()
{
    const QStringList files = askForFiles(this, currentDir(), kMeshFilter);
    if (files.isEmpty())
        return;
    setCurrentDir(files.first());
    // importMeshFiles adds one to the id per mesh loaded, so comparing tells whether any file
    // succeeded: from 4, two successes out of three files give 6.
    const int before = nextMeshId;
    {
        WaitCursor wait;
        importMeshFiles(files);
    }
    const bool loaded = nextMeshId != before;

    zelPolyWindow *surfaces = surfaceView();
    if (surfaces) {
        for (zelSurface *surface : surfaces->surfaceList)
            surface->selected = false;
        // With no new mesh this selects the last one already in the list, so a non-empty list
        // still has exactly one selection.
        if (!surfaces->surfaceList.empty())
            surfaces->surfaceList.back()->selected = true;
    }
    adaptLayoutToMeshImport();
    resetSurfaceView();
    updateProjectTree(8);
    if (loaded)
        showStatusMessage("Surfaces have been added to the Surface View successfully!", 5000);
    else
        showStatusMessage("Couldn't import any mesh file!", 5000);
}

// Loads and numbers the meshes only; selection, layout, camera and project tree are left to
// importMesh, which does them once for the whole batch.
void zelMainWindow::importMeshFiles(const QStringList &paths)
{
    zelPolyWindow *surfaces = surfaceView();
    if (!surfaces)
        return;
    bool loaded = false;
    for (const QString &path : paths) {
        const QString name = QFileInfo(path).fileName();
        // A failed file leaves the id for the next one, so the ids of loaded meshes have no gaps.
        if (surfaces->loadMesh(nextMeshId, toUtf8(name), toUtf8(path))) {
            ++nextMeshId;
            loaded = true;
        } else {
            showStatusMessage("Couldn't import the mesh file " + name + "!", 5000);
        }
    }
    // A batch adds a single recent entry, the last surface in the list, and none if no file
    // loaded.
    if (loaded && !surfaces->surfaceList.empty())
        updateRecentFiles(fromUtf8(surfaces->surfaceList.back()->path));
}

// The single-file route used by the recent list. Unlike importMeshFiles it also sets the selection
// and updates the tree itself.
void zelMainWindow::importMeshFile(const std::string &pathUtf8)
{
    {
        WaitCursor wait;
        zelPolyWindow *surfaces = surfaceView();
        const QString name = QFileInfo(fromUtf8(pathUtf8)).fileName();
        // Null both without a surface view and after a failed load, so a non-null mesh also proves
        // that surfaces can be used below.
        zelSurface *mesh = surfaces ? surfaces->loadMesh(nextMeshId, toUtf8(name), pathUtf8) : nullptr;
        if (mesh) {
            for (zelSurface *surface : surfaces->surfaceList)
                surface->selected = false;
            mesh->selected = true;
            ++nextMeshId;
            updateRecentFiles(fromUtf8(mesh->path));
            updateProjectTree(8);
            showStatusMessage("Surface mesh has been added to the Surface View successfully!", 5000);
        } else {
            showStatusMessage("Couldn't import the mesh file " + name + "!", 5000);
        }
    }
    adaptLayoutToMeshImport();
    resetSurfaceView();
}

// After a mesh import the layout is surface-only when there are no volumes and five-up when there
// are. The comparisons skip applying a layout that is already showing.
void zelMainWindow::adaptLayoutToMeshImport()
{
    const zelVolumeWindow *view = volumeView();
    const bool hasVolumes = view && !view->volumeList.empty();
    const int layout = currentLayout();
    if (!hasVolumes && layout != zelQLayoutManager::SurfaceOnly)
        applyLayout(zelQLayoutManager::SurfaceOnly);
    else if (hasVolumes && layout != zelQLayoutManager::FiveUp)
        applyLayout(zelQLayoutManager::FiveUp);
}

void zelMainWindow::resetSurfaceView()
{
    if (zelPolyWindow *surfaces = surfaceView()) {
        surfaces->renderer()->ResetCamera();
        surfaces->updateClippingRange(50);
        surfaces->scheduleRender();
    }
}

// --- Recent files ---

void zelMainWindow::updateRecentFiles(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    // The window's own settings object: Qt writes the change from the event loop (or
    // when the window goes), so an import does not wait for the disk; every other
    // settings object of the process already sees it.
    QSettings &settings = *m_settings;
    QStringList files = settings.value("RecentFiles").toStringList();
    // Removing before prepending keeps entries unique and moves a reopened file to the top: a, b,
    // c with b opened again becomes b, a, c.
    files.removeAll(fileName);
    files.prepend(fileName);
    while (files.size() > MaxRecentFiles)
        files.removeLast();
    settings.setValue("RecentFiles", files);

    // Runs over the fixed menu slots rather than the list, so slots beyond the list's end are
    // hidden instead of keeping an old entry.
    for (int i = 0; i < MaxRecentFiles; ++i) {
        QAction *action = recentFileActions[i];
        if (!action)
            continue;
        if (i < files.size()) {
            const QFileInfo info(files[i]);
            // The ampersand makes the number the menu shortcut: the first entry reads "1 head.mha"
            // with the 1 underlined.
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(info.fileName()));
            // The text shows only the file name; openRecentFile takes the full path from this
            // data.
            action->setData(info.absoluteFilePath());
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
    if (recentFilesSeparator)
        recentFilesSeparator->setVisible(!files.isEmpty());
}

void zelMainWindow::openRecentFile()
{
    // Needs to run as a slot: sender() is null on a direct call, and the function then does
    // nothing.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString path = action->data().toString();
    const QString suffix = QFileInfo(path).suffix();
    // An entry without a suffix is treated as a folder; importDirectory then checks that it still
    // is one.
    if (suffix.isEmpty())
        importDirectory(toUtf8(path));
    else if (volumeSuffixes().contains(suffix) || rawSuffixes().contains(suffix))
        importVolumeFile(toUtf8(path));
    else if (meshSuffixes().contains(suffix))
        importMeshFile(toUtf8(path));
}

// --- Drops ---

void zelMainWindow::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (!mime || !mime->hasUrls())
        return;
    // Only local files: a dropped web address is never fetched.
    QStringList files;
    // Files are only collected in this loop and imported after it, so a folder anywhere among the
    // urls is found before any file is read.
    for (const QUrl &url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        // The first folder takes over the drop: it is imported alone and the files collected so
        // far are left out.
        if (info.isDir()) {
            importDirectory(toUtf8(path));
            return;
        }
        files << path;
    }
    // importVolumeFile does the sorting by suffix, so several raw files open their dialogs one
    // after the other.
    for (const QString &file : files)
        importVolumeFile(toUtf8(file));
}

// --- Project tree ---

void zelMainWindow::updateProjectTree(int typeFlag)
{
    ProjectTreeController::updateProjectTree(projectPanel->projectTree(), typeFlag);
}

// --- "Edit" > "Volume" > "Set Active" ---

void zelMainWindow::setActiveVolume()
{
    zelVolumeWindow *view = volumeView();
    if (!view || view->volumeList.empty()) {
        showStatusMessage("Couldn't find dicom or volume data!", 8000);
        return;
    }
    // A single volume leaves nothing to switch to, so this returns without a message.
    if (view->volumeList.size() == 1)
        return;
    // If several are selected, the first in the list wins, and the lines below clear the others.
    zelVolume *chosen = firstSelectedVolume(view->volumeList);
    if (!chosen) {
        showStatusMessage("No volume is selected in the tree!", 8000);
        return;
    }
    setAllVolumesSelected(view->volumeList, false);
    chosen->selected = true;
    activateVolume(chosen);
    // activateVolume does not render the volume or slice views, so both are refreshed here.
    view->scheduleRender();
    if (zelSliceViewsManager *sliceViews = sliceViewsManager())
        sliceViews->renderAll();
    showStatusMessage("Selected volume has been activated!", 8000);
    if (propertiesTable)
        propertiesTable->showVolumeProperties(chosen);
    updateProjectTree(2);
}

// --- The raw import dialog's view of the window ---

zelVolumeData *zelMainWindow::addVolume(int id, const std::string &name, const std::string &path)
{
    zelVolumeWindow *view = volumeView();
    // The qualifier is needed because this member's name hides the namespace function. The record
    // is listed but not yet in the view; showVolume puts it there and removeVolume takes it back.
    return view ? TVX::addVolume(view->volumeList, id, name, path) : nullptr;
}

void zelMainWindow::removeVolume(zelVolumeData *volume)
{
    zelVolumeWindow *view = volumeView();
    auto *entry = dynamic_cast<zelVolume *>(volume);
    // Only an entry found in the list is deleted, so a volume the view does not own is left alone.
    if (view && entry && std::find(view->volumeList.begin(), view->volumeList.end(), entry) != view->volumeList.end())
        discardVolume(view->volumeList, entry);
}

// Without a volume view the array is left untouched, so the caller must have put usable values in
// it.
void zelMainWindow::importResampleFactors(double factors[3]) const
{
    if (const zelVolumeWindow *view = volumeView()) {
        factors[0] = view->resampleFactorX;
        factors[1] = view->resampleFactorY;
        factors[2] = view->resampleFactorZ;
    }
}

void zelMainWindow::showVolume(zelVolumeData *volume)
{
    if (zelVolumeWindow *view = volumeView())
        view->addVolume(dynamic_cast<zelVolume *>(volume));
}

void zelMainWindow::onVolumeImported(const std::string &path, zelVolumeData *volume)
{
    // The cast's type selects the other overload, which does the work and returns at once on null.
    onVolumeImported(path, dynamic_cast<zelVolume *>(volume));
}

} // namespace TVX
