// The program's import, export and screenshot commands through the real file
// service (its test build): a worker that aborts, exits, loops or sends a bad reply
// on a file named for it gives the command's failure message and one Information
// line with the reason, and the window's loaded data and the files on disk stay as
// they were, in a window that already holds a volume and a mesh.
#include "testsupport.h"
#include "../gui/infolog.h"

#include "data/zelsurface.h"
#include "data/zelvolume.h"
#include "fileservice/zelfileservice.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "views/zelpolywindow.h"
#include "views/zelvolumewindow.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>

#include <vtkImageData.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>

using namespace TVX;

namespace {

std::string u8(const QString &s) { return s.toUtf8().toStdString(); }

QString writeMha(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ObjectType = Image\nNDims = 3\nDimSize = 6 5 4\nElementType = MET_SHORT\n"
            "ElementSpacing = 1 1 2\nElementByteOrderMSB = False\nElementDataFile = LOCAL\n");
    for (int i = 0; i < 120; ++i) {
        const short v = short(-1024 + 20 * i);
        f.write(reinterpret_cast<const char *>(&v), 2);
    }
    return path;
}

QString writeStl(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
            "endfacet\nendsolid t\n");
    return path;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<unsigned short> voxelsOf(const zelVolume *volume)
{
    const auto *p = static_cast<const unsigned short *>(volume->image->GetScalarPointer());
    return std::vector<unsigned short>(p, p + volume->image->GetNumberOfPoints());
}

class ServiceCommands : public ::testing::Test
{
public:
    void SetUp() override
    {
        zelFileService::instance().setExecutable(QV_FS_TEST_SERVICE);
        zelFileService::instance().setWallClockLimitMs(0);
        w = std::make_unique<zelMainWindow>();
        w->resize(1400, 900);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        dir = qvtest::makeTempDir("commands");
        w->execExportDialog = [this](QFileDialog &) { return QStringList{answer}; };
        w->askSaveFileName = [this](QWidget *, const QString &, const QString &, const QString &) { return answer; };
        w->execQuestionBox = [](QMessageBox &) { return int(QMessageBox::Yes); };
        // A window with a history: a volume and a mesh already loaded.
        w->importVolumeFile(u8(writeMha(dir + "/ct.mha")));
        ASSERT_EQ(volumes().size(), 1u);
        w->importMeshFile(u8(writeStl(dir + "/part.stl")));
        ASSERT_EQ(meshes().size(), 1u);
        loadedVoxels = voxelsOf(volumes().front());
    }
    void TearDown() override
    {
        zelFileService::instance().setWallClockLimitMs(0);
        if (w)
            w->clearAll();
        w.reset();
    }

    const std::vector<zelVolume *> &volumes() const { return w->layoutManager->volumeWindow->volumeList; }
    const std::vector<zelSurface *> &meshes() const { return w->layoutManager->polyWindow->surfaceList; }
    QString message() const { return w->statusBar()->currentMessage(); }

    void expectIntact()
    {
        ASSERT_EQ(volumes().size(), 1u);
        EXPECT_EQ(voxelsOf(volumes().front()), loadedVoxels);
        ASSERT_EQ(meshes().size(), 1u);
        EXPECT_EQ(meshes().front()->mesh->GetNumberOfPoints(), 3);
    }

    std::unique_ptr<zelMainWindow> w;
    QString dir, answer;
    std::vector<unsigned short> loadedVoxels;
};

struct CommandCase
{
    const char *what;
    const char *file; // under the test folder
    std::function<void(ServiceCommands &, const QString &)> run;
    const char *message;
    const char *reason; // ECMAScript, searched in the Information lines
};

TEST_F(ServiceCommands, AFailingWorkerGivesTheFailureMessageAndReasonAndKeepsEverything)
{
    QDir(dir).mkdir("qv-misbehave-exit-series");
    const CommandCase cases[] = {
        {"volume file, abort", "qv-misbehave-abort.mha",
         [](ServiceCommands &t, const QString &p) { t.w->importVolumeFile(u8(p)); }, "Couldn't import the file!",
         "^The reader stopped: Aborted$"},
        {"volume file, bad reply", "qv-misbehave-dims.nrrd",
         [](ServiceCommands &t, const QString &p) { t.w->importVolumeFile(u8(p)); }, "Couldn't import the file!",
         "^The reader's reply was refused: "},
        {"volume file, endless loop", "qv-misbehave-loop.mha",
         [](ServiceCommands &t, const QString &p) {
             zelFileService::instance().setWallClockLimitMs(800);
             t.w->importVolumeFile(u8(p));
             zelFileService::instance().setWallClockLimitMs(0);
         },
         "Couldn't import the file!", "^The reader took longer than 0\\.8 s$"},
        {"folder, exit(1)", "qv-misbehave-exit-series",
         [](ServiceCommands &t, const QString &p) { t.w->importDirectory(u8(p)); }, "Failed to import!",
         "^The reader exited with status 1$"},
        {"mesh, assertion", "qv-misbehave-assert.stl",
         [](ServiceCommands &t, const QString &p) { t.w->importMeshFile(u8(p)); },
         "Couldn't import the mesh file qv-misbehave-assert.stl!", "^The reader stopped: Aborted$"},
        {"volume export, abort", "qv-misbehave-abort.mha",
         [](ServiceCommands &t, const QString &p) {
             t.answer = p;
             t.w->exportVolume();
         },
         "Something went wrong, couldn't export!", "^The writer stopped: Aborted$"},
        {"mesh export, exit(1)", "qv-misbehave-exit.ply",
         [](ServiceCommands &t, const QString &p) {
             t.answer = p;
             t.w->exportMesh();
         },
         "Something went wrong, couldn't export!", "^The writer exited with status 1$"},
        {"screenshot, abort", "qv-misbehave-abort.png",
         [](ServiceCommands &t, const QString &p) {
             t.answer = p;
             t.w->saveScreenshot(zelMainWindow::VolumeViewShot);
         },
         nullptr, "^The writer stopped: Aborted$"},
    };
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir + "/" + c.file;
        // An old file of the export's name keeps its bytes.
        const bool folder = QFileInfo(path).isDir();
        if (!folder)
            qvtest::writeFile(path, "old bytes");
        const int before = dialogtest::infoLines().size();
        c.run(*this, path);
        const QStringList lines = dialogtest::infoLines().mid(before);
        if (c.message)
            EXPECT_EQ(message(), c.message);
        else
            EXPECT_TRUE(message().startsWith("Couldn't save the screenshot ")) << message().toStdString();
        bool found = false;
        for (const QString &line : lines)
            found = found || std::regex_search(u8(line), std::regex(c.reason));
        EXPECT_TRUE(found) << u8(lines.join(" | "));
        expectIntact();
        if (!folder) {
            EXPECT_EQ(bytesOf(path), QByteArray("old bytes"));
        }
        EXPECT_GT(zelFileService::instance().pid(), 0);
    }
    // The service goes on: a good file still loads.
    w->importVolumeFile(u8(writeMha(dir + "/second.mha")));
    EXPECT_EQ(volumes().size(), 2u);
    EXPECT_EQ(message(), "Volume data has been imported successfully!");
}

} // namespace
