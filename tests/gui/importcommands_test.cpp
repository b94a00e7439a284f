// The import commands of the main window, end to end through the real views: volume
// files, folders, meshes, drops, recent files, the post-import step and "Set Active".
#include "bench/dicomseriesgen.h"
#include "testsupport.h"

#include "data/zelsurface.h"
#include "data/zelvolume.h"
#include "gui/zelmainwindow.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/zelqdockwidgetmanager.h"
#include "gui/zelqlayoutmanager.h"
#include "gui/zelqtextbrowerwidget.h"
#include "gui/volume/zeltransferfunctioneditorwidget.h"
#include "views/zelpolywindow.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <vtkContourValues.h>
#include <vtkPiecewiseFunction.h>
#include <vtkRenderer.h>
#include <vtkVolumeProperty.h>

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <memory>

using TVX::zelMainWindow;

namespace {

// A MetaImage of MET_SHORT voxels from -1024 up to 1500; dataBytes < 0 writes them all.
QString writeMha(const QString &path, int nx = 24, int ny = 20, int nz = 12, qint64 dataBytes = -1,
                 const QString &dimText = QString())
{
    // Opening the file is checked with EXPECT, so a failure is reported and the function still
    // returns the path.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    // dimText replaces just the size announced in the header. The voxel data below still follows
    // nx, ny and nz, which lets a test write a header that promises more than the file holds.
    const QString dims = dimText.isEmpty() ? QString("%1 %2 %3").arg(nx).arg(ny).arg(nz) : dimText;
    // ElementDataFile = LOCAL tells the reader that the voxels follow in this same file, right
    // after this line, so it has to stay the last header field.
    f.write(QString("ObjectType = Image\nNDims = 3\nDimSize = %1\nElementType = MET_SHORT\n"
                    "ElementSpacing = 1 1 1\nElementByteOrderMSB = False\nElementDataFile = LOCAL\n")
                .arg(dims)
                .toUtf8());
    // Counted in 64 bits so that the ramp product below is also computed in 64 bits. The ramp
    // divides by count - 1, so at least two voxels are needed.
    const qint64 count = qint64(nx) * ny * nz;
    QByteArray data(int(count * 2), '\0');
    auto *voxels = reinterpret_cast<qint16 *>(data.data());
    // A linear ramp over the whole file: with the default 5760 voxels, i = 0 gives -1024, i = 2880
    // gives -1024 + 1262 = 238, and i = 5759 gives -1024 + 2524 = 1500.
    for (qint64 i = 0; i < count; ++i)
        voxels[i] = qint16(-1024 + (2524 * i) / (count - 1));
    // Cuts the voxel data but leaves the header as it is. With the default size, dataBytes = 1000
    // keeps 1000 of the 11520 bytes announced.
    if (dataBytes >= 0)
        data.truncate(int(dataBytes));
    f.write(data);
    return path;
}

// Three 8 x 8 grey PNG slices.
QString writePngStack(const QString &folder)
{
    // Creates missing parent folders as well and accepts a folder that exists already.
    QDir().mkpath(folder);
    for (int z = 0; z < 3; ++z) {
        QImage image(8, 8, QImage::Format_Grayscale8);
        // Each slice is a diagonal ramp that starts 10 higher than the one before, so slices
        // differ: the first runs from 0 to 14, the third from 20 to 34.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                image.setPixel(x, y, qRgb(10 * z + x + y, 10 * z + x + y, 10 * z + x + y));
        EXPECT_TRUE(image.save(QString("%1/slice%2.png").arg(folder).arg(z + 1)));
    }
    return folder;
}

using qvtest::writeFile;

// A file that can't be opened gives an empty array, the same result as an empty file.
QByteArray readFileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The import functions take std::string paths, and the tests turn stored paths back with fromUtf8,
// so both directions have to use UTF-8 for non-ASCII folders to survive.
std::string utf8(const QString &s)
{
    return s.toUtf8().toStdString();
}

// Answers the next modal dialog once it is up.
class DialogAnswerer
{
public:
    // A modal dialog blocks its caller in a nested event loop, so the answer has to come from a
    // timer running inside that loop. Create the object before the command that opens the dialog,
    // and keep it alive until the command returns. One object answers one dialog.
    explicit DialogAnswerer(std::function<void(QWidget *)> answer) : m_answer(std::move(answer))
    {
        m_timer.setInterval(20);
        // The lambda uses this without a context object. That holds because the sender is a
        // member: destroying the answerer destroys the timer and the connection with it.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            // Before the dialog is up there is no modal widget, so the timer just polls again 20
            // ms later.
            if (!modal || m_done)
                return;
            // Marked done and stopped before the answer runs, because the answer may process
            // events itself and another tick would then answer a second time.
            m_done = true;
            m_timer.stop();
            m_answer(modal);
        });
        m_timer.start();
    }
    // Lets a test tell a command that opened its dialog from one that returned without showing
    // any.
    bool answered() const { return m_done; }

private:
    std::function<void(QWidget *)> m_answer;
    QTimer m_timer;
    bool m_done = false;
};

// selectFile() leaves a focused name field alone, so the answer is typed in directly.
void typeName(QFileDialog *dialog, const QString &text)
{
    // This is the object name Qt gives the name field in its own widget dialog; a native platform
    // dialog has no such child. The ASSERT leaves just this function, so the caller carries on
    // after a failure.
    auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
}

// What the dialog looked like when it came up, copied out because the dialog is no longer
// available once the command has returned.
struct FileDialogSeen
{
    QString title;
    QStringList filters;
    // Starts at a mode the tests don't expect, so a dialog that was never seen can't pass the mode
    // check by accident.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QString directory;
};

// Picks files in the "Open File" dialog (several names are quoted).
std::unique_ptr<DialogAnswerer> chooseFiles(const QStringList &files, FileDialogSeen *seen = nullptr)
{
    // The names are captured by value because the lambda runs after this function has returned.
    // seen is a bare pointer, so the caller's struct has to outlive the answer.
    return std::make_unique<DialogAnswerer>([files, seen](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        // Recorded before anything is changed, since the steps below move the dialog to another
        // directory.
        if (seen) {
            seen->title = dialog->windowTitle();
            seen->filters = dialog->nameFilters();
            seen->mode = dialog->fileMode();
            seen->directory = dialog->directory().absolutePath();
        }
        // An empty list stands for the user cancelling.
        if (files.isEmpty()) {
            dialog->reject();
            return;
        }
        // Only bare file names are typed in, so all the files have to lie in the folder of the
        // first one.
        dialog->setDirectory(QFileInfo(files.first()).absolutePath());
        QStringList names;
        // One name is typed as it is; several become "m.stl" "bad.stl", quoted and separated by
        // spaces, which is how the dialog tells them apart.
        for (const QString &f : files)
            names << (files.size() == 1 ? QFileInfo(f).fileName() : '"' + QFileInfo(f).fileName() + '"');
        typeName(dialog, names.join(' '));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        // The direct connection runs it at once, with the typed text still in place.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

// Without the panel the result is an empty string, which makes the endsWith checks fail instead of
// crashing. Splitting yields at least one element, so last() is valid even for an empty text.
QString lastInformationLine()
{
    auto *panel = dynamic_cast<TVX::zelQTextBrowerWidget *>(TVX::zelQDockWidgetManager::instance()->widget("Information"));
    if (!panel)
        return {};
    return panel->textBrowser->toPlainText().split('\n').last();
}

// The panel keeps the lines of earlier imports. To look at one import, a test notes the list's
// size beforehand and takes mid(size) afterwards.
QStringList informationLines()
{
    auto *panel = dynamic_cast<TVX::zelQTextBrowerWidget *>(TVX::zelQDockWidgetManager::instance()->widget("Information"));
    return panel ? panel->textBrowser->toPlainText().split('\n') : QStringList();
}

// A new QSettings object reads the application's store, so this shows what was saved and not what
// the menu displays.
QStringList storedRecentFiles()
{
    return QSettings().value("RecentFiles").toStringList();
}

// Compares the exact text of the menu's direct entries, without descending into submenus. The
// result is nullptr if nothing matches.
QAction *findEntry(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// The window with its drop handler reachable.
class DropWindow : public zelMainWindow
{
public:
    using zelMainWindow::dropEvent;
};

// Each test gets a new window, an empty recent files list and a temporary folder named after the
// test. The helpers below return the window's live state, so a reference from volumes() shows
// later imports too, and none of them may be used after TearDown.
struct ImportTest : ::testing::Test
{
    std::unique_ptr<DropWindow> window;
    QString dir;

    void SetUp() override
    {
        // The store outlives a window, and a window reads the list when it is built, so the key
        // has to go before the window is constructed.
        QSettings().remove("RecentFiles");
        dir = qvtest::makeTempDir(QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        window = std::make_unique<DropWindow>();
        window->show();
        // The tests use the real render views, so they wait until the window is on screen. If this
        // fails, the test body is skipped but TearDown still runs, which is why it checks the
        // window pointer.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The surface view's list never frees its records: the commands that remove
        // a mesh do, as this does here.
        if (TVX::zelPolyWindow *surfaces = window ? window->surfaceView() : nullptr) {
            // Each mesh is taken out of the renderer before it is deleted, so the renderer isn't
            // left holding props of a freed record.
            for (TVX::zelSurface *mesh : surfaces->surfaceList) {
                TVX::removeSurfaceFromRenderer(surfaces->renderer(), mesh);
                delete mesh;
            }
            // The list now holds dangling pointers and is emptied before the window and its views
            // are destroyed.
            surfaces->surfaceList.clear();
        }
        window.reset();
    }

    DropWindow &w() { return *window; }
    std::vector<TVX::zelVolume *> &volumes() { return w().volumeView()->volumeList; }
    TVX::zelVolume *current() { return w().sliceViewsManager()->currentVolume; }
    QString message() { return w().statusBar()->currentMessage(); }
};

} // namespace

// Runs the menu command through the real dialog, then checks each place an import leaves its mark:
// status bar, information panel, volume list, slice views, iso controls, recent files and transfer
// function editor. A second import of the same file shows what changes when a volume is already
// there.
TEST_F(ImportTest, VolumeCommandImportsAFileEndToEnd)
{
    // A space and a two-byte UTF-8 letter in the folder name make the path fail to match later if
    // any step converts it with another encoding.
    const QString folder = dir + QString::fromUtf8("/scan folder \xC3\xBC");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = writeMha(folder + "/head.mha");

    FileDialogSeen seen;
    // Set up before trigger(), which returns only after the dialog has been closed.
    auto answer = chooseFiles({file}, &seen);
    findEntry(w().importMenu, "Volume...")->trigger();
    ASSERT_TRUE(answer->answered());
    EXPECT_EQ(seen.title, "Open File");
    EXPECT_EQ(seen.mode, QFileDialog::ExistingFiles);
    EXPECT_EQ(seen.filters,
              QStringList({"All Supported Formats (*.hdr *.mha *.mhd *.vti *.gipl *.lsm *.nrrd *.nhdr)", "Analyze (*.hdr)",
                           "MetaImage (*.mha *.mhd)", "ImageData (*.vti)", "UMDS GIPL (*.gipl)", "LSM (*.lsm)",
                           "Nearly Raw Raster Data (*.nrrd)", "NRRD with detached header (*.nhdr)"}));

    EXPECT_EQ(message(), "Volume data has been imported successfully!");
    EXPECT_TRUE(lastInformationLine().endsWith("Volume data has been imported successfully!"));
    ASSERT_EQ(volumes().size(), 1u);
    TVX::zelVolume *v = volumes()[0];
    EXPECT_EQ(v->id, 0);
    EXPECT_EQ(v->name, "head.mha");
    EXPECT_EQ(QString::fromUtf8(v->path.c_str()), file);
    EXPECT_TRUE(v->selected);
    EXPECT_EQ(current(), v);
    EXPECT_EQ(w().nextVolumeId, 1);
    // The expected maximum is 65535, although the file's voxels run from -1024 to 1500. The window
    // is that full 65535, the level its truncated half, 32767, and the iso value a third, 21845.
    EXPECT_EQ(w().windowLevelLabel()->text(), "WL: 65535, 32767 ");
    EXPECT_EQ(w().volumePanel->p_slider_iso->value(), 21845);
    EXPECT_EQ(w().volumePanel->p_spinbox_iso->value(), 21845);
    // Three numbers with exactly three decimals and a trailing space; the values themselves depend
    // on the view and are left open.
    EXPECT_TRUE(QRegularExpression(R"(^Pos: -?\d+\.\d{3}, -?\d+\.\d{3}, -?\d+\.\d{3} $)")
                    .match(w().positionLabel()->text())
                    .hasMatch())
        << w().positionLabel()->text().toStdString();
    // The full path is stored and kept as the action's data, while the menu shows a numbered file
    // name.
    EXPECT_EQ(storedRecentFiles(), QStringList({file}));
    EXPECT_EQ(zelMainWindow::recentFileActions[0]->text(), "&1 head.mha");
    EXPECT_EQ(zelMainWindow::recentFileActions[0]->data().toString(), file);
    EXPECT_TRUE(zelMainWindow::recentFileActions[0]->isVisible());
    EXPECT_TRUE(zelMainWindow::recentFilesSeparator->isVisible());
    EXPECT_EQ(w().currentDir(), folder);
    // A null override cursor means that whatever wait cursor was set during the import has been
    // restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The editor holds the volume's own objects.
    TVX::zelTransferFunctionEditorWidget *editor = w().volumePanel->transferFunctionEditor;
    // These compare pointers: an equal copy would not do, since edits made in the editor have to
    // reach the volume that is drawn.
    EXPECT_EQ(editor->volumeProperty.Get(), v->volumeProperty.Get());
    EXPECT_EQ(editor->scalarOpacityFunction.Get(), v->transferFunction->GetScalarOpacity());
    EXPECT_EQ(editor->scalarMaximum(), 65535);
    // ... and gives the volume its default ramp and iso value.
    const double lo = editor->scalarMinimum(), hi = editor->scalarMaximum();
    // For lo = 0 and hi = 65535 the keys are 0, 21845, 32767 (98302.5 / 3 = 32767.5, truncated)
    // and 65535.
    const double rampKeys[] = {0, std::trunc((1.1 * lo + hi) / 3), std::trunc((1.5 * hi + lo) / 3), hi};
    vtkPiecewiseFunction *ramp = v->transferFunction->GetScalarOpacity();
    ASSERT_EQ(ramp->GetSize(), 4);
    // The first two nodes are fully transparent and the last two fully opaque, so opacity climbs
    // from 0 to 1 between the second and third key.
    for (int i = 0; i < 4; ++i) {
        // GetNodeValue fills four numbers: position, value, midpoint and sharpness. The first two
        // are compared.
        double node[4];
        ramp->GetNodeValue(i, node);
        EXPECT_NEAR(node[0], rampKeys[i], 1e-6);
        EXPECT_NEAR(node[1], i < 2 ? 0.0 : 1.0, 1e-9);
    }
    // The contour sits at the third key, 32767 for the range 0 to 65535, which is not the 21845
    // shown by the iso slider.
    EXPECT_NEAR(v->volumeProperty->GetIsoSurfaceValues()->GetValue(0), rampKeys[2], 1e-6);

    // Importing the same path again adds a second volume with the next id and moves selection and
    // current volume to it, yet the recent files keep a single entry.
    auto again = chooseFiles({file});
    findEntry(w().importMenu, "Volume...")->trigger();
    ASSERT_EQ(volumes().size(), 2u);
    EXPECT_EQ(volumes()[0]->id, 0);
    EXPECT_EQ(volumes()[1]->id, 1);
    EXPECT_FALSE(volumes()[0]->selected);
    EXPECT_TRUE(volumes()[1]->selected);
    EXPECT_EQ(current(), volumes()[1]);
    EXPECT_EQ(storedRecentFiles(), QStringList({file}));
}

// One good import sets the state that every failing import must leave alone: the volume list, the
// current volume, the next id, the recent files and the cursor.
TEST_F(ImportTest, FailedVolumeImportsLeaveNoTrace)
{
    const QString good = writeMha(dir + "/good.mha");
    w().importVolumeFile(utf8(good));
    ASSERT_EQ(volumes().size(), 1u);
    TVX::zelVolume *kept = volumes()[0];
    const QStringList recent = storedRecentFiles();

    struct Case
    {
        QString path;
        const char *message;
    };
    // The files are written while this table is built. The truncated one has 1000 of 11520 data
    // bytes; the huge one announces 10^15 voxels but holds 64. The .MHD file has valid content and
    // is refused for its upper-case suffix, so suffixes are matched by case.
    const Case cases[] = {
        {writeMha(dir + "/truncated.mha", 24, 20, 12, 1000), "Couldn't import the file!"},
        {writeFile(dir + "/empty.mha", QByteArray()), "Couldn't import the file!"},
        {writeMha(dir + "/huge.mha", 4, 4, 4, -1, "100000 100000 100000"), "Couldn't import the file!"},
        {dir + "/missing.mha", "Couldn't import the file!"},
        {writeMha(dir + "/a.MHD"), "This file type is not supported yet!"},
        {writeFile(dir + "/a.nii.gz", "x"), "This file type is not supported yet!"},
    };
    // All cases run in the same window, so a failure that damaged its state would also show up in
    // the cases after it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        w().importVolumeFile(utf8(c.path));
        EXPECT_EQ(message(), c.message);
        EXPECT_TRUE(lastInformationLine().endsWith(c.message));
        // An ASSERT, because the next line reads the first element.
        ASSERT_EQ(volumes().size(), 1u);
        EXPECT_EQ(volumes()[0], kept);
        EXPECT_EQ(current(), kept);
        // Still 1 after each failure: an import that fails uses up no id.
        EXPECT_EQ(w().nextVolumeId, 1);
        EXPECT_EQ(storedRecentFiles(), recent);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// A refused import has to say which slice was at fault, and an import that drops information has
// to say that too. The tests count the panel lines added by each import, so extra or missing lines
// fail as well.
TEST_F(ImportTest, RefusedSeriesAndIgnoredOrientationAreNamedInTheInformationPanel)
{
    w().importVolumeFile(utf8(writeMha(dir + "/good.mha")));
    ASSERT_EQ(volumes().size(), 1u);
    TVX::zelVolume *kept = volumes()[0];

    // damage receives the paths of the slices just written and spoils the series before it is
    // imported.
    struct Case
    {
        const char *name;
        std::function<void(const std::vector<std::string> &)> damage;
        QString line;
    };
    // The slice names count from 0, so n[3] is s00003.dcm. Removing n[5] leaves a hole whose last
    // good neighbour is s00004.dcm, and that is the name the message gives.
    const Case cases[] = {
        {"cut",
         [](const std::vector<std::string> &n) {
             const QString f = QString::fromStdString(n[3]);
             // The whole file is read before writeFile replaces the same path with its first half.
             const QByteArray whole = readFileBytes(f);
             writeFile(f, whole.left(whole.size() / 2));
         },
         "Couldn't read the slice file s00003.dcm of the series!"},
        {"gap", [](const std::vector<std::string> &n) { QFile::remove(QString::fromStdString(n[5])); },
         "The series has a gap after the slice file s00004.dcm!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir + "/" + c.name;
        QDir().mkpath(folder);
        // Slices big enough that half a file keeps the whole header.
        c.damage(qvdicom::writeDicomSeries(utf8(folder), "s", 64, 64, 10, "1.2.826.0.1.3680043.99.31",
                                           [](short *slice, int z) { std::fill(slice, slice + 64 * 64, short(z)); }));
        // Taken after the series is written and right before the import, so mid(before) holds the
        // lines of this import alone.
        const int before = informationLines().size();
        w().importDirectory(utf8(folder));
        EXPECT_EQ(message(), "Failed to import!");
        const QStringList shown = informationLines().mid(before);
        // Exactly two lines in a fixed order: first the cause with the slice name, then the
        // general failure that the status bar shows too.
        ASSERT_EQ(shown.size(), 2);
        EXPECT_TRUE(shown[0].endsWith(c.line)) << shown[0].toStdString();
        EXPECT_TRUE(shown[1].endsWith("Failed to import!"));
        ASSERT_EQ(volumes().size(), 1u);
        EXPECT_EQ(volumes()[0], kept);
        EXPECT_EQ(current(), kept);
        EXPECT_EQ(w().nextVolumeId, 1);
    }

    // An oblique MetaImage imports as before, with one line saying so.
    QByteArray oblique = readFileBytes(writeMha(dir + "/oblique.mha", 6, 5, 4));
    // The matrix is a rotation about the z axis (0.8² + 0.6² = 1), so the axes stay perpendicular
    // and of unit length but no longer line up with x and y.
    oblique.replace("NDims = 3\n", "NDims = 3\nTransformMatrix = 0.8 0.6 0 -0.6 0.8 0 0 0 1\n");
    writeFile(dir + "/oblique.mha", oblique);
    const int before = informationLines().size();
    w().importVolumeFile(utf8(dir + "/oblique.mha"));
    EXPECT_EQ(message(), "Volume data has been imported successfully!");
    EXPECT_EQ(volumes().size(), 2u);
    // The short filter shows that one orientation line was added in total, the long one that this
    // line names the right file.
    EXPECT_EQ(informationLines().mid(before).filter("was ignored").size(), 1);
    EXPECT_EQ(informationLines().mid(before).filter("The oblique orientation of the file oblique.mha was ignored!")
                  .size(),
              1);
}

// A .raw file carries no header, so importing it opens a dialog for the missing facts. Cancelling
// that dialog must leave no volume and use no id.
TEST_F(ImportTest, RawSuffixOpensTheRawDialogWithThePath)
{
    const QString raw = writeFile(dir + "/scan.raw", QByteArray(64, '\0'));
    QString shownPath;
    DialogAnswerer answer([&shownPath](QWidget *modal) {
        // Read while the dialog is still open; the text is needed after it has gone.
        if (auto *edit = modal->findChild<QLineEdit *>("fileEdit"))
            shownPath = edit->text();
        // Queued, so that this handler returns to the timer before the dialog closes.
        QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
    });
    w().importVolumeFile(utf8(raw));
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(shownPath, raw);
    EXPECT_TRUE(volumes().empty());
    EXPECT_EQ(w().nextVolumeId, 0);
}

// An accepted raw dialog imports through the window and ends in the post-import step.
TEST_F(ImportTest, AcceptedRawDialogImportsThroughTheWindow)
{
    // 512 bytes, one for each voxel of the 8 x 8 x 8 cube that is entered in the dialog below.
    QByteArray voxels(8 * 8 * 8, '\0');
    for (int i = 0; i < voxels.size(); ++i)
        voxels[i] = char(i % 200);
    const QString raw = writeFile(dir + "/cube.raw", voxels);
    // Fills in the dialog as a user would, then presses Ok. The click is queued so that the
    // handler has finished before the dialog acts on it.
    DialogAnswerer answer([](QWidget *modal) {
        for (const char *name : {"dimensionX", "dimensionY", "dimensionZ"})
            modal->findChild<QSpinBox *>(name)->setValue(8);
        modal->findChild<QComboBox *>("dataType")->setCurrentText("Unsigned 8bit");
        auto *buttons = modal->findChild<QDialogButtonBox *>("buttonBox");
        QMetaObject::invokeMethod(buttons->button(QDialogButtonBox::Ok), "click", Qt::QueuedConnection);
    });
    w().importVolumeFile(utf8(raw));
    ASSERT_TRUE(answer.answered());
    ASSERT_EQ(volumes().size(), 1u);
    // A raw volume keeps its suffix in the name, as other volume files do.
    EXPECT_EQ(volumes()[0]->name, "cube.raw");
    EXPECT_EQ(current(), volumes()[0]);
    EXPECT_EQ(w().nextVolumeId, 1);
    EXPECT_EQ(message(), "Volume data has been imported successfully!");
    EXPECT_EQ(storedRecentFiles(), QStringList({raw}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Two menu entries lead to the folder chooser. The test cancels the first, imports a PNG stack
// through the second, and then calls importDirectory directly with paths that have to fail.
TEST_F(ImportTest, FolderCommandAndFolderImport)
{
    // The dot in the folder name is deliberate: the volume is later expected to be called "stack",
    // the part before the dot, while the recent files keep the full path.
    const QString stack = writePngStack(dir + "/stack.v2");

    // Cancelled: the wait message stays and nothing happens.
    QString title;
    QFileDialog::Options options;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    // The handler only records and cancels. The checks come after the command has returned, when
    // the captured variables are filled.
    auto cancel = std::make_unique<DialogAnswerer>([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        options = dialog->options();
        mode = dialog->fileMode();
        dialog->reject();
    });
    findEntry(w().fileMenu, "Open...")->trigger();
    EXPECT_TRUE(cancel->answered());
    EXPECT_EQ(title, "Open Directory");
    // The folder chooser asks for folders only (the older DirectoryOnly mode, value 4).
    EXPECT_TRUE(mode == QFileDialog::Directory || int(mode) == 4) << int(mode);
    EXPECT_TRUE(options & QFileDialog::ShowDirsOnly);
    EXPECT_TRUE(options & QFileDialog::DontResolveSymlinks);
    EXPECT_EQ(message(), "Importing... (please wait)");
    EXPECT_TRUE(volumes().empty());

    // A new answerer is needed because the first one stopped after its one dialog.
    auto choose = std::make_unique<DialogAnswerer>([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        // The dialog is moved to the parent folder and the stack's own name is typed, so the stack
        // itself is chosen.
        dialog->setDirectory(QFileInfo(stack).absolutePath());
        typeName(dialog, QFileInfo(stack).fileName());
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    findEntry(w().importMenu, "Image Stack...")->trigger();
    EXPECT_TRUE(choose->answered());
    ASSERT_EQ(volumes().size(), 1u);
    EXPECT_EQ(volumes()[0]->name, "stack");
    EXPECT_EQ(volumes()[0]->dimensions[2], 3);
    EXPECT_EQ(message(), "Volume data has been imported successfully!");
    // The remembered directory is the parent of the imported folder, while the recent files hold
    // the folder itself.
    EXPECT_EQ(w().currentDir(), dir);
    EXPECT_EQ(storedRecentFiles(), QStringList({stack}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A file and the root folder.
    w().importDirectory(utf8(writeMha(dir + "/plain.mha")));
    // A path that is a file is turned down with its own message; a real folder without a usable
    // series gets the general "Failed to import!".
    EXPECT_EQ(message(), "Couldn't find a valid directory!");
    w().importDirectory("/");
    EXPECT_EQ(message(), "Failed to import!");
    // A folder without images.
    QDir().mkpath(dir + "/nothing");
    w().importDirectory(utf8(dir + "/nothing"));
    EXPECT_EQ(message(), "Failed to import!");
    // None of the three failed calls added a volume or used up an id.
    EXPECT_EQ(volumes().size(), 1u);
    EXPECT_EQ(w().nextVolumeId, 1);
}

namespace {

// Records where drops and recent entries are routed instead of importing.
class RecordingWindow : public zelMainWindow
{
public:
    using zelMainWindow::dropEvent;
    // One entry per call, in call order, with a prefix for the import that was chosen. Tests clear
    // it before each case.
    QStringList calls;
    // The three import functions are virtual, so the real drop and recent file code runs and
    // decides, and its decision ends up here. No file is read, so the paths need not be loadable.
    void importDirectory(const std::string &path) override { calls << "dir:" + QString::fromUtf8(path.c_str()); }
    void importVolumeFile(const std::string &path) override { calls << "volume:" + QString::fromUtf8(path.c_str()); }
    void importMeshFile(const std::string &path) override { calls << "mesh:" + QString::fromUtf8(path.c_str()); }
};

// A template because dropEvent is made public separately in each derived window class; a
// zelMainWindow pointer would not give access to it.
template <typename Window>
bool drop(Window *target, const QList<QUrl> &urls)
{
    // The event keeps a pointer to this object, so it has to live until dropEvent has returned.
    QMimeData mime;
    mime.setUrls(urls);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so a true result can come only from the handler accepting the event.
    event.setAccepted(false);
    target->dropEvent(&event);
    return event.isAccepted();
}

} // namespace

// Checks the choice made for mixed drops. The paths are created on disk because the handler has to
// tell folders, files and missing entries apart.
TEST(ImportRouting, DropsTakeTheFirstFolderOrEveryFile)
{
    // These tests don't use the fixture, so each clears the stored list itself before building a
    // window.
    QSettings().remove("RecentFiles");
    const QString dir = qvtest::makeTempDir("drops");
    const QString file = writeMha(dir + "/f.mha");
    const QString mesh = writeFile(dir + "/m.stl", qvtest::kTetrahedronStl);
    QDir().mkpath(dir + "/A");
    QDir().mkpath(dir + "/B");
    RecordingWindow w;

    struct Case
    {
        QList<QUrl> urls;
        QStringList calls;
    };
    // In order: a folder anywhere in the drop wins, and the files and the second folder are left
    // out; without a folder each existing file goes to the volume import, even the mesh; a remote
    // address is skipped while the local file beside it is taken; a remote folder alone leads to
    // no call.
    const Case cases[] = {
        {{QUrl::fromLocalFile(file), QUrl::fromLocalFile(dir + "/A"), QUrl::fromLocalFile(dir + "/B")},
         {"dir:" + dir + "/A"}},
        {{QUrl::fromLocalFile(file), QUrl::fromLocalFile(dir + "/gone.mha"), QUrl::fromLocalFile(mesh)},
         {"volume:" + file, "volume:" + mesh}},
        {{QUrl("http://localhost/remote.mha"), QUrl::fromLocalFile(file)}, {"volume:" + file}},
        {{QUrl("https://localhost/folder/")}, {}},
    };
    for (const Case &c : cases) {
        w.calls.clear();
        // The handler leaves the event unaccepted in each case, including those where it started
        // an import.
        EXPECT_FALSE(drop(&w, c.urls));
        EXPECT_EQ(w.calls, c.calls);
    }
}

// The same drop rules with real imports behind them, showing what the user ends up with.
TEST_F(ImportTest, DroppedFilesMeetTheVolumeImport)
{
    const QString file = writeMha(dir + "/f.mha");
    const QString mesh = writeFile(dir + "/m.stl", qvtest::kTetrahedronStl);
    const QString stackA = writePngStack(dir + "/A");
    writePngStack(dir + "/B");

    // Folder A is imported alone: one volume, although a file and a second folder were dropped
    // with it.
    drop(&w(), {QUrl::fromLocalFile(file), QUrl::fromLocalFile(stackA), QUrl::fromLocalFile(dir + "/B")});
    ASSERT_EQ(volumes().size(), 1u);
    EXPECT_EQ(volumes()[0]->name, "A");

    // The files are handled one after the other. The volume loads first, then the volume import
    // refuses the .stl, so its refusal is the message left in the status bar.
    drop(&w(), {QUrl::fromLocalFile(file), QUrl::fromLocalFile(mesh)});
    ASSERT_EQ(volumes().size(), 2u);
    EXPECT_EQ(volumes()[1]->name, "f.mha");
    EXPECT_EQ(message(), "This file type is not supported yet!");
    EXPECT_TRUE(w().surfaceView()->surfaceList.empty());
}

// Recent entries are routed by the text of the path: no suffix means a folder, known suffixes pick
// the volume or mesh import, and others do nothing.
TEST(ImportRouting, RecentEntriesAreRoutedBySuffix)
{
    QSettings().remove("RecentFiles");
    RecordingWindow w;
    struct Case
    {
        const char *path;
        const char *call;
    };
    // /data/dir.v2 leads to no call because the part after the dot is taken for an unknown suffix.
    // A null call stands for "nothing is imported".
    const Case cases[] = {
        {"/data/dir", "dir:/data/dir"},       {"/data/a.mhd", "volume:/data/a.mhd"},
        {"/data/a.raw", "volume:/data/a.raw"}, {"/data/a.stl", "mesh:/data/a.stl"},
        {"/data/dir.v2", nullptr},             {"/data/a.txt", nullptr},
    };
    // The actions are static members filled in by the window, so one has to exist before they are
    // used.
    QAction *action = zelMainWindow::recentFileActions[0];
    ASSERT_NE(action, nullptr);
    for (const Case &c : cases) {
        w.calls.clear();
        // The path is set straight on the action, which skips the stored list and reuses one menu
        // entry for every case.
        action->setData(QString(c.path));
        action->trigger();
        EXPECT_EQ(w.calls, c.call ? QStringList({c.call}) : QStringList()) << c.path;
    }
    // Called without an action as sender: nothing.
    w.calls.clear();
    w.openRecentFile();
    EXPECT_TRUE(w.calls.isEmpty());
}

// Follows the list through its whole life: empty, reordered, opened by shortcut, cut to nine
// entries, released with the window and read back by the next one.
TEST(ImportRouting, RecentFilesListAndEntries)
{
    QSettings().remove("RecentFiles");
    {
        // The window lives in its own block so that the test can look at the static actions after
        // it has been destroyed.
        RecordingWindow w;
        // Collects the visible entries as "text=path", so one comparison covers order, numbering,
        // label and target.
        auto shown = [] {
            QStringList texts;
            for (QAction *a : zelMainWindow::recentFileActions)
                if (a->isVisible())
                    texts << a->text() + "=" + a->data().toString();
            return texts;
        };
        EXPECT_TRUE(shown().isEmpty());
        EXPECT_FALSE(zelMainWindow::recentFilesSeparator->isVisible());

        // An empty path is ignored altogether: not even an empty list is written to the store.
        w.updateRecentFiles("");
        EXPECT_FALSE(QSettings().contains("RecentFiles"));

        // Adding one.mha a second time moves it back to the front instead of listing it twice, so
        // it ends up ahead of two.
        w.updateRecentFiles("/d/one.mha");
        w.updateRecentFiles("/d/two");
        w.updateRecentFiles("/d/one.mha");
        EXPECT_EQ(storedRecentFiles(), QStringList({"/d/one.mha", "/d/two"}));
        EXPECT_EQ(shown(), QStringList({"&1 one.mha=/d/one.mha", "&2 two=/d/two"}));
        EXPECT_TRUE(zelMainWindow::recentFilesSeparator->isVisible());

        // Ctrl+1 opens the first entry, Ctrl+3 has nothing behind it.
        w.show();
        // Keyboard shortcuts go to the active window, so being visible is not enough here.
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_1, Qt::ControlModifier);
        QTest::keyClick(&w, Qt::Key_3, Qt::ControlModifier);
        EXPECT_EQ(w.calls, QStringList({"volume:/d/one.mha"}));

        // With the two entries from above this makes twelve paths. The list keeps the newest nine,
        // f9 down to f1, so f0, one.mha and two drop out.
        for (int i = 0; i < 10; ++i)
            w.updateRecentFiles(QString("/d/f%1.mha").arg(i));
        QStringList nine;
        for (int i = 9; i >= 1; --i)
            nine << QString("/d/f%1.mha").arg(i);
        EXPECT_EQ(storedRecentFiles(), nine);
        EXPECT_EQ(shown().size(), 9);
        EXPECT_EQ(shown().first(), "&1 f9.mha=/d/f9.mha");
        EXPECT_EQ(shown().last(), "&9 f1.mha=/d/f1.mha");
    }
    // The actions belong to the window; their static pointers have to be null once it is gone, or
    // later use would reach freed objects.
    for (QAction *a : zelMainWindow::recentFileActions)
        EXPECT_EQ(a, nullptr);

    // A new window reads the list back.
    RecordingWindow again;
    // The list comes from the store alone, since the first window and its actions no longer exist.
    EXPECT_EQ(zelMainWindow::recentFileActions[0]->text(), "&1 f9.mha");
    EXPECT_TRUE(zelMainWindow::recentFileActions[8]->isVisible());
    EXPECT_TRUE(zelMainWindow::recentFilesSeparator->isVisible());
}

// A volume import changes the layout only from some starting layouts, and the result also depends
// on whether meshes are loaded.
TEST_F(ImportTest, LayoutFollowsVolumeAndMeshImports)
{
    const QString volume = writeMha(dir + "/v.mha", 8, 8, 8);
    const QString mesh = writeFile(dir + "/m.stl", qvtest::kTetrahedronStl);
    const QString bad = writeFile(dir + "/bad.stl", "solid x\nfacet normal");

    struct VolumeCase
    {
        int start;
        bool meshes;
        int after;
    };
    // Without meshes, layouts 7 and 4 give way to 0, while 1 and 9 stay. With meshes, 7 becomes 4,
    // and 4 and 0 stay. The rows without meshes come first because a loaded mesh remains for the
    // rest of the test.
    const VolumeCase volumeCases[] = {{7, false, 0}, {4, false, 0}, {1, false, 1}, {9, false, 9},
                                      {7, true, 4},  {4, true, 4},  {0, true, 0}};
    for (const VolumeCase &c : volumeCases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " meshes " << c.meshes);
        auto &meshes = w().surfaceView()->surfaceList;
        // Loads the mesh once, at the first row that asks for it.
        if (c.meshes && meshes.empty())
            w().importMeshFile(utf8(mesh));
        // Set after the mesh import, which changes the layout itself and would otherwise spoil the
        // starting point.
        w().applyLayout(c.start);
        w().importVolumeFile(utf8(volume));
        EXPECT_EQ(w().currentLayout(), c.after);
        EXPECT_EQ(message(), "Volume data has been imported successfully!");
    }
}

// Covers the batch import from the menu and the single import used by recent files. They differ in
// their messages: a batch reports success if one mesh loads, a single import names the file that
// failed.
TEST_F(ImportTest, MeshCommandLayoutAndMessages)
{
    const QString mesh = writeFile(dir + "/m.stl", qvtest::kTetrahedronStl);
    const QString mesh2 = writeFile(dir + "/n.stl", qvtest::kTetrahedronStl);
    const QString bad = writeFile(dir + "/bad.stl", "solid x\nfacet normal");

    // No volume: an unreadable mesh still switches to "3D Surface Only".
    FileDialogSeen seen;
    auto answer = chooseFiles({bad}, &seen);
    findEntry(w().importMenu, "Mesh...")->trigger();
    ASSERT_TRUE(answer->answered());
    EXPECT_EQ(seen.title, "Open File");
    EXPECT_EQ(seen.filters, QStringList({"All Supported Formats (*.ply *.stl *.obj)", "Stanford Polygon Format (*.ply)",
                                         "Stereolithography (*.stl)", "Wavefront (*.obj *.mtl)"}));
    EXPECT_EQ(w().currentLayout(), 7);
    EXPECT_EQ(message(), "Couldn't import any mesh file!");
    EXPECT_TRUE(informationLines().filter("Couldn't import the mesh file bad.stl!").size() == 1);
    // A failed mesh uses no id and is not added to the recent files.
    EXPECT_EQ(w().nextMeshId, 0);
    EXPECT_TRUE(storedRecentFiles().isEmpty());

    // One of two bad: the good one loads, selected, and the batch reports success.
    auto two = chooseFiles({mesh, bad});
    findEntry(w().importMenu, "Mesh...")->trigger();
    ASSERT_TRUE(two->answered());
    // A reference to the view's own list, so the sizes checked further down grow with each import.
    auto &meshes = w().surfaceView()->surfaceList;
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0]->name, "m.stl");
    EXPECT_TRUE(meshes[0]->selected);
    EXPECT_EQ(w().nextMeshId, 1);
    EXPECT_EQ(message(), "Surfaces have been added to the Surface View successfully!");
    // Two, because the panel still shows the line from the first attempt.
    EXPECT_EQ(informationLines().filter("Couldn't import the mesh file bad.stl!").size(), 2);
    EXPECT_EQ(storedRecentFiles(), QStringList({mesh}));

    // With a volume loaded the layout becomes "Five-Up".
    w().importVolumeFile(utf8(writeMha(dir + "/v.mha", 8, 8, 8)));
    // Back to layout 0 first, so that the 4 checked below can only come from the mesh import.
    w().applyLayout(0);
    auto good = chooseFiles({mesh2});
    findEntry(w().importMenu, "Mesh...")->trigger();
    ASSERT_TRUE(good->answered());
    EXPECT_EQ(w().currentLayout(), 4);
    ASSERT_EQ(meshes.size(), 2u);
    // The new mesh takes over the selection from the one loaded before.
    EXPECT_FALSE(meshes[0]->selected);
    EXPECT_TRUE(meshes[1]->selected);
    EXPECT_EQ(message(), "Surfaces have been added to the Surface View successfully!");

    // A single mesh from the recent files.
    w().applyLayout(0);
    w().importMeshFile(utf8(bad));
    EXPECT_EQ(message(), "Couldn't import the mesh file bad.stl!");
    // The layout switches even though the mesh couldn't be read, just as in the batch import.
    EXPECT_EQ(w().currentLayout(), 4);
    w().importMeshFile(utf8(mesh));
    EXPECT_EQ(message(), "Surface mesh has been added to the Surface View successfully!");
    EXPECT_EQ(meshes.size(), 3u);
    // Three meshes were loaded and three ids used, although two imports of bad.stl were tried in
    // between.
    EXPECT_EQ(w().nextMeshId, 3);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Goes through the command's cases by number of volumes and selection: no volume, a single volume,
// several with none selected, and several with more than one selected.
TEST_F(ImportTest, SetActiveTable)
{
    QAction *setActive = findEntry(w().volumeMenu, "Set Active");
    ASSERT_NE(setActive, nullptr);

    setActive->trigger();
    EXPECT_EQ(message(), "Couldn't find dicom or volume data!");

    const QString file = writeMha(dir + "/v.mha", 8, 8, 8);
    w().importVolumeFile(utf8(file));
    volumes()[0]->selected = false;
    // A marker with a long timeout. If it is still there after the command, the command showed no
    // message; with a single volume it does nothing, even if that volume is not selected.
    w().showStatusMessage("sentinel", 8000);
    setActive->trigger();
    EXPECT_EQ(message(), "sentinel");
    EXPECT_FALSE(volumes()[0]->selected);

    w().importVolumeFile(utf8(file));
    w().importVolumeFile(utf8(file));
    ASSERT_EQ(volumes().size(), 3u);
    // Each import selects its volume, so the selection is cleared by hand to reach the "none
    // selected" case.
    for (TVX::zelVolume *v : volumes())
        v->selected = false;
    TVX::zelVolume *before = current();
    setActive->trigger();
    EXPECT_EQ(message(), "No volume is selected in the tree!");
    EXPECT_EQ(current(), before);

    // With two volumes selected the first in list order, volume 1, becomes current and is the only
    // one left selected.
    volumes()[1]->selected = true;
    volumes()[2]->selected = true;
    setActive->trigger();
    EXPECT_EQ(message(), "Selected volume has been activated!");
    EXPECT_EQ(current(), volumes()[1]);
    EXPECT_FALSE(volumes()[0]->selected);
    EXPECT_TRUE(volumes()[1]->selected);
    EXPECT_FALSE(volumes()[2]->selected);
}

// Activating a volume moves the iso slider and spin box to a third of its range. They must do so
// without emitting valueChanged, since listeners would take that for user input.
TEST_F(ImportTest, ActivateVolumeSetsTheIsoValueQuietly)
{
    w().importVolumeFile(utf8(writeMha(dir + "/v.mha", 8, 8, 8)));
    ASSERT_EQ(volumes().size(), 1u);
    TVX::zelVolume *v = volumes()[0];
    TVX::zelQBasicVolumeControlWidgetsDialog *panel = w().volumePanel;
    // The spies are attached after the import, so they count signals from the activations below
    // alone.
    QSignalSpy slider(panel->p_slider_iso, &QSlider::valueChanged);
    QSignalSpy spin(panel->p_spinbox_iso, qOverload<int>(&QSpinBox::valueChanged));

    struct Case
    {
        double minimum, maximum;
        int iso;
    };
    // The iso value is minimum + (maximum - minimum) / 3 in whole numbers: 100 + 100 / 3 = 133.
    // The last case shows that fractions are cut off the bounds first; 100.9 + 33.3 would give
    // 134.
    for (const Case &c : {Case{0, 65535, 21845}, Case{100, 200, 133}, Case{100.9, 200.9, 133}}) {
        v->scalarMinimum = c.minimum;
        v->scalarMaximum = c.maximum;
        w().activateVolume(v);
        EXPECT_EQ(panel->p_slider_iso->value(), c.iso);
        EXPECT_EQ(panel->p_spinbox_iso->value(), c.iso);
        // The editor gets the exact minimum, 100.9 in the last case, and not the truncated one.
        EXPECT_EQ(panel->transferFunctionEditor->scalarMinimum(), c.minimum);
    }
    // The controls did change, from 21845 to 133, so a count of zero means their signals were held
    // back. The two checks after this make sure the block was lifted again.
    EXPECT_EQ(slider.count(), 0);
    EXPECT_EQ(spin.count(), 0);
    EXPECT_FALSE(panel->p_slider_iso->signalsBlocked());
    EXPECT_FALSE(panel->p_spinbox_iso->signalsBlocked());
    // A null volume is ignored, and the current one stays.
    w().activateVolume(nullptr);
    EXPECT_EQ(current(), v);

    // The editor keeps what it was given alive after the volume is gone.
    vtkVolumeProperty *property = v->volumeProperty;
    // The volume is taken out of the slice views, the renderer and the list before it is deleted,
    // so none of them is left with a pointer to it.
    w().sliceViewsManager()->clearVolume();
    TVX::removeVolumeFromRenderer(w().volumeView()->renderer(), v);
    volumes().clear();
    delete v;
    EXPECT_EQ(panel->transferFunctionEditor->volumeProperty.Get(), property);
    // property is a bare pointer without a reference of its own. It may be read here because the
    // editor's reference keeps the object alive after the volume has released its own.
    EXPECT_GE(property->GetReferenceCount(), 1);
}
