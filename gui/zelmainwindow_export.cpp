// The main window's commands that write loaded data and view pictures to files
// (File > Export, File > Save Screenshot) and "New", which empties the scene.
// Every write is judged by the files it should have made, not by the writer's
// word: with VTK's warnings off several writers report success without writing.
#include "gui/zelmainwindow.h"

#include "data/zelboxwidget.h"
#include "data/zelfilecheck.h"
#include "data/zelmeshfiles.h"
#include "data/zelsurface.h"
#include "data/zelvolume.h"
#include "fileservice/zelfsroads.h"
#include "fileservice/zelsceneexport.h"
#include "fileservice/zelwholewrite.h"
#include "gui/zel3dmodelpropertiestreewidget.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/zelqlayoutmanager.h"
#include "gui/markups/zelqmarkuppropertiesdialogs.h"
#include "gui/surface/zelqsurfacepropertiesdialog.h"
#include "gui/volume/zeltransferfunctioneditorwidget.h"
#include "views/zelpolywindow.h"
#include "views/zelscreencapturefilter.h"
#include "views/zelslicewindow.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <vtkLODActor.h>
#include <vtkLODProp3D.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkVolumeProperty.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>

namespace TVX {

namespace {

const char *const kNoVolume = "Couldn't find dicom or volume data!";
const char *const kExportFailed = "Something went wrong, couldn't export!";

// The wait cursor for the length of one write, restored on every way out.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

std::string utf8(const QString &text) { return text.toUtf8().toStdString(); }
QString fromUtf8(const std::string &text) { return QString::fromUtf8(text.c_str(), int(text.size())); }

// Name for list entry `index` when one chosen path serves several objects:
// folder + "/" + file name up to its first dot + "_" + index + "." + suffix.
// An empty suffix leaves the dot off, so several volumes are named as one is.
std::string derivedName(const std::string &path, std::size_t index, const QString &suffix)
{
    const QFileInfo info(fromUtf8(path));
    QString name = info.path() + "/" + info.baseName() + "_" + QString::number(qulonglong(index));
    if (!suffix.isEmpty())
        name += "." + suffix;
    return utf8(name);
}

bool nonEmptyFile(const std::string &path) { return zelRegularFileSize(path) > 0; }

// Every file a volume write should leave, by writer.
bool volumeFileWritten(const std::string &path)
{
    if (zelAsciiLower(zelLastExtension(path)) == ".vol") {
        const std::string ext = zelLastExtension(path);
        const std::string header = path.substr(0, path.size() - ext.size()) + ".mhd";
        const std::string data = zelFolderOf(path) + "/" + zelNameBeforeFirstDot(path) + ".vol";
        return nonEmptyFile(header) && nonEmptyFile(data);
    }
    return nonEmptyFile(path);
}

std::string seriesFileName(const std::string &path, int number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05d", number);
    return zelFolderOf(path) + "/" + zelNameBeforeFirstDot(path) + digits + zelLastExtension(path);
}

bool seriesWritten(const std::string &path, const zelVolume *volume)
{
    const int last = volume->dimensions[2];
    return last >= 1 && nonEmptyFile(seriesFileName(path, 1)) && nonEmptyFile(seriesFileName(path, last));
}

bool slicesWritten(const std::string &path, const zelVolume *volume)
{
    std::string stem = zelNameBeforeFirstDot(path);
    if (stem.empty())
        stem = volume->name;
    return nonEmptyFile(zelFolderOf(path) + "/" + stem + ".txt");
}

// One volume: written under the path as given, selected or not. Several: each
// selected one under its derived name; all of them must be written, and at least
// one must be selected. Every write is attempted.
template <class Write>
bool writeVolumes(const std::vector<zelVolume *> &list, const std::string &path, Write write)
{
    if (list.empty())
        return false;
    if (list.size() == 1)
        return write(list.front(), path);
    const QString suffix = QFileInfo(fromUtf8(path)).suffix();
    bool any = false, all = true;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i]->selected)
            continue;
        any = true;
        if (!write(list[i], derivedName(path, i, suffix)))
            all = false;
    }
    return any && all;
}

// The surface view's scene, from the view's own renderer (never the axes-cube
// overlay), written whole by the program itself: the exporters need the live window.
// A failure's reason is `reason`, in the line form the service's writers use.
bool exportScene(const std::string &path, zelSceneFormat format, zelPolyWindow *view, std::string &reason)
{
    if (!view || !view->renderWindow())
        return false;
    if (zelExportScene(path, format, view->renderWindow(), view->renderer(), reason))
        return true;
    reason = zelWriteFailureLine(path, reason);
    std::cerr << reason << std::endl;
    return false;
}

} // namespace

// ---- volumes ----

bool zelMainWindow::exportVolumeImages(const std::string &path, bool threeStacks)
{
    zelVolumeWindow *view = layoutManager ? layoutManager->volumeWindow : nullptr;
    if (!view)
        return false;
    return writeVolumes(view->volumeList, path, [this, threeStacks](zelVolume *volume, const std::string &target) {
        zelFsOutcome outcome;
        const bool written = threeStacks
            ? zelFsExportSlices(target, volume->name, volume->image, volume->scalarMinimum, volume->scalarMaximum,
                                outcome)
                && slicesWritten(target, volume)
            : zelFsExportImageSeries(target, volume->image, outcome) && seriesWritten(target, volume);
        showOutcome(outcome);
        return written;
    });
}

bool zelMainWindow::exportVolumeFiles(const std::string &path)
{
    zelVolumeWindow *view = layoutManager ? layoutManager->volumeWindow : nullptr;
    if (!view)
        return false;
    return writeVolumes(view->volumeList, path, [this](zelVolume *volume, const std::string &target) {
        zelFsOutcome outcome;
        const bool written = zelFsWriteVolumeFile(target, volume->image, outcome) && volumeFileWritten(target);
        showOutcome(outcome);
        return written;
    });
}

namespace {

// The export dialog as every export command builds it; the chosen path, or empty.
QString runExportDialog(zelMainWindow *window, const std::function<QStringList(QFileDialog &)> &exec, const QString &title,
                        const QString &filter)
{
    QFileDialog dialog(window);
    dialog.setWindowTitle(title);
    // Any file name: the user types the name of files that don't exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    dialog.setOption(QFileDialog::HideNameFilterDetails, false);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setDirectory(window->currentDir());
    dialog.setModal(true);
    QStringList files;
    if (exec)
        files = exec(dialog);
    else if (dialog.exec() == QDialog::Accepted)
        files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

const char *const kSliceTitle = "Export Slice (Select Directory, Name, and Extension)";
const char *const kSliceFilter = "JPEG (*.jpeg);;PNG (*.png);;BMP (*.bmp);;DCM (*.dcm);;TIF (*.tif);;TIFF (*.tiff)";
const char *const kVolumeFilter = "MetaImage (*.mha *.mhd);;Analyze (*.hdr);;Raw Volume (*.vol);;UMDS GIPL (*.gipl);;"
                                  "LSM (*.lsm);;Nearly Raw Raster Data (*.nrrd);;NRRD with detached header (*.nhdr);;"
                                  "ImageData (*.vti)";
const char *const kMeshFilter = "Stereolithography (*.stl);;Stanford Polygon Format (*.ply);;Wavefront (*.obj *.mtl);;"
                                "VRML 2.0 (*.wrl);;X3D XML (*.x3d)";

// A .vol export writes <name before the first dot>.vol and a .mhd header, neither
// of which the file dialog asked about: when any of them exists, one question
// names them all. False (No): nothing is written.
bool confirmVolReplace(zelMainWindow *window, const std::string &path)
{
    if (zelAsciiLower(zelLastExtension(path)) != ".vol")
        return true;
    const std::vector<zelVolume *> &list = window->layoutManager->volumeWindow->volumeList;
    std::vector<std::string> targets;
    if (list.size() == 1)
        targets.push_back(path);
    for (std::size_t i = 0; list.size() > 1 && i < list.size(); ++i)
        if (list[i]->selected)
            targets.push_back(derivedName(path, i, QFileInfo(fromUtf8(path)).suffix()));
    QStringList existing;
    for (const std::string &target : targets)
        for (const std::string &file : zelVolumeFilesWritten(target))
            if (QFileInfo::exists(fromUtf8(file)) && !existing.contains(QDir::toNativeSeparators(fromUtf8(file))))
                existing << QDir::toNativeSeparators(fromUtf8(file));
    if (existing.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Warning, "Export File",
                    "These files exist and would be replaced:\n" + existing.join("\n") + "\n\nReplace them?",
                    QMessageBox::Yes | QMessageBox::No, window);
    box.setDefaultButton(QMessageBox::No);
    const int answer = window->execQuestionBox ? window->execQuestionBox(box) : box.exec();
    return answer == QMessageBox::Yes;
}

// The volume export commands: refused without a volume in the 3D view; otherwise the
// chosen path's folder becomes the current one and `write` runs under a wait cursor
// (when `confirm`, given, agrees).
void runVolumeExport(zelMainWindow *window, const QString &title, const QString &filter,
                     const std::function<bool(const std::string &)> &write, const char *done,
                     bool (*confirm)(zelMainWindow *, const std::string &) = nullptr)
{
    zelVolumeWindow *view = window->layoutManager ? window->layoutManager->volumeWindow : nullptr;
    if (!view || view->volumeList.empty()) {
        window->showStatusMessage(kNoVolume, 8000);
        return;
    }
    const QString path = runExportDialog(window, window->execExportDialog, title, filter);
    if (path.isEmpty())
        return;
    window->setCurrentDir(path);
    if (confirm && !confirm(window, utf8(path)))
        return;
    WaitCursor wait;
    const bool ok = write(utf8(path));
    window->showStatusMessage(ok ? done : kExportFailed, 8000);
}

} // namespace

void zelMainWindow::exportImageStack()
{
    runVolumeExport(this, kSliceTitle, kSliceFilter,
                    [this](const std::string &path) { return exportVolumeImages(path, false); },
                    "Images have been exported successfully!");
}

void zelMainWindow::exportAllImageStacks()
{
    runVolumeExport(this, kSliceTitle, kSliceFilter,
                    [this](const std::string &path) { return exportVolumeImages(path, true); },
                    "Images have been exported successfully!");
}

void zelMainWindow::exportVolume()
{
    runVolumeExport(this, "Export File", kVolumeFilter,
                    [this](const std::string &path) { return exportVolumeFiles(path); },
                    "Data have been exported successfully!", confirmVolReplace);
}

// ---- meshes ----

bool zelMainWindow::writeMeshInWorker(const std::string &path, vtkPolyData *mesh, const char *format)
{
    zelFsOutcome outcome;
    const bool written = zelFsWriteMesh(path, mesh, format, outcome);
    showOutcome(outcome);
    return written;
}

bool zelMainWindow::exportMeshFiles(const std::string &path)
{
    QString suffix = QFileInfo(fromUtf8(path)).suffix();
    if (suffix.isEmpty())
        suffix = "stl";
    zelPolyWindow *view = layoutManager ? layoutManager->polyWindow : nullptr;
    const std::vector<zelSurface *> none;
    const std::vector<zelSurface *> &list = view ? view->surfaceList : none;

    // Each mesh is attempted; the export succeeds only when every one was written.
    bool ok = !list.empty() && suffix != "rib";
    if (ok) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string name = derivedName(path, i, suffix);
            vtkPolyData *mesh = list[i] ? list[i]->mesh.Get() : nullptr;
            // The scene formats write the whole surface view once.
            zelSceneFormat format = zelSceneFormat::Obj;
            const bool scene = zelSceneFormatOf(utf8(suffix), format);
            bool written = false;
            if (name.empty() || (!scene && !mesh))
                written = false;
            else if (scene) {
                std::string reason;
                written = exportScene(name, format, view, reason);
                if (!reason.empty())
                    appendInformationLine(fromUtf8(reason));
            }
            else if (suffix == "vti")
                written = false; // a mesh is no image
            else
                written = writeMeshInWorker(name, mesh, suffix == "ply" ? "ply" : suffix == "vtk" ? "vtk" : "stl");
            if (!written) {
                ok = false;
                showStatusMessage("Couldn't export the mesh file " + fromUtf8(name) + "!", 5000);
            }
            if (scene)
                break;
        }
    }
    showStatusMessage(ok ? "Surfaces have been exported successfully!" : kExportFailed, 8000);
    return ok;
}

void zelMainWindow::exportMesh()
{
    zelPolyWindow *view = layoutManager ? layoutManager->polyWindow : nullptr;
    if (!view || view->surfaceList.empty()) {
        showStatusMessage("Could not find any mesh surface!", 8000);
        return;
    }
    const QString path = runExportDialog(this, execExportDialog, "Export File", kMeshFilter);
    if (path.isEmpty()) {
        showStatusMessage("Failed to export!", 4000);
        return;
    }
    setCurrentDir(path);
    WaitCursor wait;
    exportMeshFiles(utf8(path));
}

// ---- screenshots ----

void zelMainWindow::saveScreenshot(int target)
{
    if (!layoutManager)
        return;
    const std::array<zelRenderingWindow *, 5> views = layoutManager->renderingWindows();
    struct Shot
    {
        zelRenderingWindow *view;
        const char *defaultName;
        const char *message;
    };
    const Shot shots[] = {
        {views[0], "/Quennet.png", "Screenshot of Volume View has been saved!"},
        {views[1], "/SurfaceView.png", "Screenshot of Surface View has been saved!"},
        {views[2], "/SagView.png", "Screenshot of Sagittal View has been saved!"},
        {views[3], "/CorView.png", "Screenshot of Coronal View has been saved!"},
        {views[4], "/AxiView.png", "Screenshot of Axial View has been saved!"},
    };
    auto ask = [this](const QString &proposed) {
        const QString caption = tr("Save Screenshot"), filter = tr("PNG (*.png)");
        return askSaveFileName ? askSaveFileName(this, caption, proposed, filter)
                               : QFileDialog::getSaveFileName(this, caption, proposed, filter);
    };

    if (target >= VolumeViewShot && target <= AxialViewShot) {
        const Shot &shot = shots[target];
        const QString answer = ask(currentDir() + shot.defaultName);
        if (answer.isEmpty())
            return;
        zelScreenCaptureFilter *capture = shot.view ? shot.view->captureFilter : nullptr;
        bool ok = false;
        if (capture) {
            capture->SetFileName(utf8(answer));
            ok = capture->Capture(false);
        }
        showStatusMessage(ok ? QString(shot.message) : "Couldn't save the screenshot " + answer + "!", 8000);
        setCurrentDir(answer);
        return;
    }
    if (target != AllViewsShot)
        return;

    const QString answer = ask(currentDir());
    if (answer.isEmpty())
        return;
    const std::string folder = utf8(QFileInfo(answer).path() + "/");
    bool all = true;
    for (int index : {SurfaceViewShot, VolumeViewShot, SagittalViewShot, CoronalViewShot, AxialViewShot}) {
        zelRenderingWindow *view = shots[index].view;
        zelScreenCaptureFilter *capture = view ? view->captureFilter : nullptr;
        if (!capture) {
            all = false;
            continue;
        }
        capture->SetFileName(folder);
        const char *windowName = view->renderWindow() ? view->renderWindow()->GetWindowName() : nullptr;
        const std::string file = zelScreenCaptureFilter::shotFileName(folder, windowName ? windowName : "",
                                                                      capture->GetShotCounter(), true);
        if (!capture->Capture(true)) {
            all = false;
            showStatusMessage("Couldn't save the screenshot " + fromUtf8(file) + "!", 8000);
        }
    }
    // The views that could be saved keep their files.
    showStatusMessage(all ? "Screenshots of all views have been saved!" : "Couldn't save the screenshots of all views!",
                      8000);
    setCurrentDir(answer);
}

// ---- New ----

void zelMainWindow::deleteMesh(zelSurface *mesh)
{
    if (!mesh)
        return;
    // The volume view may show the same actor ("Show in Volume View") whether or
    // not the mesh is in its list; neither renderer nor list may keep a freed mesh.
    if (zelVolumeWindow *volumes = layoutManager ? layoutManager->volumeWindow : nullptr) {
        if (volumes->renderer()->HasViewProp(mesh->actor))
            volumes->renderer()->RemoveViewProp(mesh->actor);
        auto &shown = volumes->volumeSurfaceList;
        shown.erase(std::remove(shown.begin(), shown.end(), mesh), shown.end());
    }
    if (zelPolyWindow *view = layoutManager ? layoutManager->polyWindow : nullptr) {
        auto &list = view->surfaceList;
        list.erase(std::remove(list.begin(), list.end(), mesh), list.end());
        removeSurfaceFromRenderer(view->renderer(), mesh);
    }
    delete mesh;
}

void zelMainWindow::clearAll()
{
    // Each step asks its own question; a No only skips that step.
    if (fiducialPanel)
        fiducialPanel->delete_all_cb();
    if (indicatorPanel)
        indicatorPanel->delete_all_cb();
    if (rulerPanel)
        rulerPanel->delete_all_cb();
    if (anglePanel)
        anglePanel->delete_all_cb();
    if (polylinePanel)
        polylinePanel->delete_all_cb();
    if (linePanel)
        linePanel->delete_all_cb();
    if (volumePanel)
        volumePanel->delete_all_cb();
    if (surfacePanel)
        surfacePanel->delete_all_cb();
    if (propertiesTable)
        propertiesTable->showVolumeProperties(nullptr);
    if (!layoutManager)
        return;
    layoutManager->renderAllViews();
}

} // namespace TVX
