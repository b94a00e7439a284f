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
#include "fileservice/zelfsroads.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "views/zelpolywindow.h"
#include "views/zelvolumewindow.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>

#include <vtkImageData.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <regex>

using namespace TVX;

namespace {

std::string u8(const QString &s) { return s.toUtf8().toStdString(); }

// Writes 6 x 5 x 4 = 120 voxels running from -1024 to 1356 in steps of 20. They go out in the
// machine's own byte order, which has to be little-endian to match the header.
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

// One triangle, whose three points are the count that expectIntact() looks for.
QString writeStl(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
            "endfacet\nendsolid t\n");
    return path;
}

// A file that cannot be opened gives empty bytes, so a missing file fails a comparison with its
// old content instead of passing unseen.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Copies the voxels, so the result stays valid after the volume changes or goes. The image must
// hold unsigned shorts, as the scalar pointer is cast without a check.
std::vector<unsigned short> voxelsOf(const zelVolume *volume)
{
    const auto *p = static_cast<const unsigned short *>(volume->image->GetScalarPointer());
    return std::vector<unsigned short>(p, p + volume->image->GetNumberOfPoints());
}

// Gives each test a shown main window with one small volume and one mesh loaded, and with its
// dialogs answered by code. A test sets `answer`, runs a command, then reads the status bar, the
// Information lines and the loaded lists. The file service is one shared instance, so limits set
// on it outlast a test unless they are put back.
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
        // The function reads `answer` when the dialog would open, so a test can change the path
        // before each command.
        w->execExportDialog = [this](QFileDialog &) { return QStringList{answer}; };
        w->askSaveFileName = [this](QWidget *, const QString &, const QString &, const QString &) { return answer; };
        w->execQuestionBox = [](QMessageBox &) { return int(QMessageBox::Yes); };
        // A window with a history: a volume and a mesh already loaded.
        w->importVolumeFile(u8(writeMha(dir + "/ct.mha")));
        // ASSERT, because the first volume is read below and an empty list has none.
        ASSERT_EQ(volumes().size(), 1u);
        w->importMeshFile(u8(writeStl(dir + "/part.stl")));
        ASSERT_EQ(meshes().size(), 1u);
        // The reference copy that expectIntact() compares with; it must be taken after the import
        // and before any failing command.
        loadedVoxels = voxelsOf(volumes().front());
    }
    // GoogleTest calls this even when an ASSERT ended SetUp early, so it must cope with a window
    // that is only partly set up.
    void TearDown() override
    {
        zelFileService::instance().setWallClockLimitMs(0);
        if (w)
            w->clearAll();
        w.reset();
    }

    // Both lists are returned by reference from the window's views, so each call sees the current
    // state.
    const std::vector<zelVolume *> &volumes() const { return w->layoutManager->volumeWindow->volumeList; }
    const std::vector<zelSurface *> &meshes() const { return w->layoutManager->polyWindow->surfaceList; }
    QString message() const { return w->statusBar()->currentMessage(); }

    // Compares voxel content, not pointers. An ASSERT here leaves only this function, which is
    // enough to keep front() off an empty list; the calling test goes on with its next check.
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

// One failing command with its expected results. A null `message` stands for a status text that
// depends on the path, of which only the beginning is compared.
struct CommandCase
{
    const char *what;
    const char *file; // under the test folder
    std::function<void(ServiceCommands &, const QString &)> run;
    const char *message;
    const char *reason; // ECMAScript, searched in the Information lines
};

// Each case runs one command on a name that makes the worker fail, then checks the status message,
// the new Information lines, the loaded data, the file on disk and the service process. All cases
// share one window, so harm done by one would show in the next.
TEST_F(ServiceCommands, AFailingWorkerGivesTheFailureMessageAndReasonAndKeepsEverything)
{
    // The series case needs a real folder; the loop recognises it with isDir() and writes no old
    // bytes over it.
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
             // 800 ms is the 0.8 s that the expected reason names. The limit is put back at once,
             // so the cases after this one do not run under it.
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
        // For an export these bytes are the old target that must survive. For an import they are
        // the input, whose content does not matter because the name alone sets off the failure.
        if (!folder)
            qvtest::writeFile(path, "old bytes");
        // The Information lines pile up over the cases, so only those added after this count
        // belong to the current one. Otherwise an earlier "Aborted" could satisfy a later case.
        const int before = dialogtest::infoLines().size();
        c.run(*this, path);
        const QStringList lines = dialogtest::infoLines().mid(before);
        if (c.message)
            EXPECT_EQ(message(), c.message);
        else
            EXPECT_TRUE(message().startsWith("Couldn't save the screenshot ")) << message().toStdString();
        bool found = false;
        // One matching line is enough; the command may report other lines beside it.
        for (const QString &line : lines)
            found = found || std::regex_search(u8(line), std::regex(c.reason));
        EXPECT_TRUE(found) << u8(lines.join(" | "));
        expectIntact();
        if (!folder) {
            EXPECT_EQ(bytesOf(path), QByteArray("old bytes"));
        }
        // The failure must end the worker only, with a service process still there afterwards.
        EXPECT_GT(zelFileService::instance().pid(), 0);
    }
    // The service goes on: a good file still loads.
    w->importVolumeFile(u8(writeMha(dir + "/second.mha")));
    // This comes last because expectIntact() requires exactly one volume and would fail from here
    // on.
    EXPECT_EQ(volumes().size(), 2u);
    EXPECT_EQ(message(), "Volume data has been imported successfully!");
}

// --- Image stacks: a slice whose read fails refuses the stack by its name ---

// Slice k (0, 1, 2) of an 8 x 6 grey stack: a ramp, flat for JPEG (exact there only).
int sliceValue(int k, int x, int y, bool flat) { return flat ? 40 + 80 * k : 10 + 60 * k + x + 8 * y; }

// Encodes slice k through Qt in the given format. The largest ramp value is 10 + 120 + 7 + 40 =
// 177 and the largest flat one 200, so both fit a grey byte. JPEG loses detail even at quality
// 100, hence the flat slices for it.
QByteArray qtSlice(int k, const char *format)
{
    const bool flat = std::strcmp(format, "JPEG") == 0;
    QImage image(8, 6, QImage::Format_Grayscale8);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            image.scanLine(y)[x] = uchar(sliceValue(k, x, y, flat));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, 100));
    return bytes;
}

// The 48 pixels row by row with x running fastest and no padding, the layout that both
// hand-written formats below put after their headers.
QByteArray rampBytes(int k)
{
    QByteArray data;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            data.append(char(sliceValue(k, x, y, false)));
    return data;
}

// A baseline TIFF: one uncompressed strip of 8-bit grey.
QByteArray tiffSlice(int k)
{
    // The length is given because the text contains zero bytes and would otherwise end at the
    // first one. The bytes mean little-endian order and a first directory at offset 8.
    QByteArray out("II*\0\x08\0\0\0", 8);
    // TIFF wants the tags in ascending order. The 0 for tag 273, the strip's offset, is replaced
    // in the loop, and 48 for tag 279 is the strip's size, 8 x 6 bytes.
    const quint16 entries[][2] = {{256, 8}, {257, 6}, {258, 8}, {259, 1}, {262, 1}, {273, 0}, {277, 1}, {278, 6}, {279, 48}};
    const quint16 count = 9;
    // Header, entry count, nine entries of 12 bytes and the closing offset: 8 + 2 + 108 + 4 = 122.
    // Adding a tag means raising `count` too, or the pixels no longer start where tag 273 says.
    const quint32 dataAt = 8 + 2 + count * 12 + 4;
    out.append(reinterpret_cast<const char *>(&count), 2);
    for (const auto &entry : entries) {
        // The strip's offset and size are written as 32-bit LONG (type 4), the others as 16-bit
        // SHORT (type 3).
        const bool wide = entry[0] == 273 || entry[0] == 279;
        const quint16 type = wide ? 4 : 3;
        const quint32 one = 1, value = entry[0] == 273 ? dataAt : entry[1];
        out.append(reinterpret_cast<const char *>(&entry[0]), 2);
        out.append(reinterpret_cast<const char *>(&type), 2);
        out.append(reinterpret_cast<const char *>(&one), 4);
        out.append(reinterpret_cast<const char *>(&value), 4); // a SHORT sits in the low bytes
    }
    // A next-directory offset of 0 ends the file's list of pages, so this stays a single image.
    out.append(QByteArray(4, '\0'));
    return out + rampBytes(k);
}

// A single-file NIfTI-1 of one 8 x 6 slice of unsigned 8-bit voxels.
QByteArray niftiSlice(int k)
{
    // 348 header bytes and four zero bytes that say no extension follows. Fields not set below
    // stay zero.
    QByteArray h(352, '\0');
    const auto put = [&](int at, const void *v, int n) { std::memcpy(h.data() + at, v, size_t(n)); };
    const qint32 size = 348;
    put(0, &size, 4);
    // The first entry is the number of dimensions, so 2 makes this a flat slice of 8 x 6; the
    // unused sizes are 1.
    const qint16 dims[8] = {2, 8, 6, 1, 1, 1, 1, 1};
    put(40, dims, sizeof dims);
    // Data type 2 is unsigned 8-bit, and the 8 beside it is the bits per voxel; the two must
    // agree.
    const qint16 type[2] = {2, 8};
    put(70, type, sizeof type);
    const float pixdim[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    put(76, pixdim, sizeof pixdim);
    // NIfTI-1 stores the voxel offset as a float. 352 is the length of `h`, so the voxels start
    // right behind it.
    const float offset = 352;
    put(108, &offset, 4);
    // Four bytes, as the format's mark includes the closing zero. "n+1" says that header and
    // voxels share one file.
    put(344, "n+1", 4);
    return h + rampBytes(k);
}

// QV_SOURCE_DIR must point to the source tree. Without it the path leads nowhere and bytesOf()
// gives empty bytes for the damaged slice.
QString corpusFile(const char *name) { return qEnvironmentVariable("QV_SOURCE_DIR") + "/tests/fuzz/corpus/" + name; }

// One file format: how to make a good slice, and what replaces the middle one. `middle` must sort
// between p1 and s3 so that it stays the middle slice.
struct StackRow
{
    const char *what;
    const char *ext;
    std::function<QByteArray(int)> slice;
    const char *middle; // the damaged middle slice's name
    std::function<QByteArray()> damaged; // its bytes; null: a good slice whose name ends its reader's try
};

// For each format a whole folder must read back voxel for voxel, which shows that the slices
// themselves are good. The broken folder differs in its middle slice alone, so its refusal can
// only come from that slice.
TEST_F(ServiceCommands, AStackWithASliceItsReaderEndedIsRefusedByThatSlicesNameAndAWholeOneImportsExactly)
{
    const QByteArray damagedJpeg = [] {
        QByteArray bytes = qtSlice(1, "JPEG");
        // FF C0 marks a baseline frame header. The five bytes after it, segment length, sample
        // precision and image height, are overwritten with FF while the rest of the file stays as
        // encoded.
        const int frame = bytes.indexOf("\xFF\xC0"); // the frame header's lengths and precision
        EXPECT_GT(frame, 0);
        bytes.replace(frame + 2, 5, QByteArray(5, '\xFF'));
        return bytes;
    }();
    const StackRow rows[] = {
        {"JPEG, a damaged frame header", ".jpg", [](int k) { return qtSlice(k, "JPEG"); }, "q2.jpg",
         [&] { return damagedJpeg; }},
        {"PNG, the chunk libpng aborts on", ".png", [](int k) { return qtSlice(k, "PNG"); }, "q2.png",
         [] { return bytesOf(corpusFile("fuzz_volume_file/crash-png-chunk-abort")); }},
        {"PNG, a killed try", ".png", [](int k) { return qtSlice(k, "PNG"); }, "qv-misbehave-abort-2.png", nullptr},
        {"TIFF, a page of 1-bit samples", ".tif", tiffSlice, "q2.tif",
         [] { return bytesOf(corpusFile("fuzz_volume_file/crash-tiff-page-of-1-bit-samples")); }},
        {"BMP, a try that exits", ".bmp", [](int k) { return qtSlice(k, "BMP"); }, "qv-misbehave-exit-2.bmp", nullptr},
        {"NIfTI, a killed try", ".nii", niftiSlice, "qv-misbehave-abort-2.nii", nullptr},
    };
    int n = 0;
    for (const StackRow &row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh pair of folders for each row, so that slices of one format never mix with those
        // of another.
        const QString whole = dir + QString("/whole%1").arg(n), broken = dir + QString("/broken%1").arg(n);
        ++n;
        QDir().mkpath(whole);
        QDir().mkpath(broken);
        for (const QString &folder : {whole, broken}) {
            // The names p1, q2 and s3 sort in slice order, so file k must come back as the image's
            // layer k.
            qvtest::writeFile(folder + "/p1" + row.ext, row.slice(0));
            qvtest::writeFile(folder + "/s3" + row.ext, row.slice(2));
        }
        qvtest::writeFile(whole + "/q2" + row.ext, row.slice(1));
        qvtest::writeFile(broken + "/" + row.middle, row.damaged ? row.damaged() : row.slice(1));

        zelFsOutcome outcome;
        std::map<std::string, std::string> meta;
        // Read through the service call and not through the window, so the window still holds its
        // one volume when expectIntact() runs.
        const vtkSmartPointer<vtkImageData> image = zelFsReadImageSeries(u8(whole), meta, outcome);
        ASSERT_TRUE(image) << outcome.reason;
        const int *dims = image->GetDimensions();
        // Checks three sizes at once: 8 * 100 + 6 * 10 + 3 = 863. It must hold before the loop
        // below reads voxels by index.
        ASSERT_EQ(dims[0] * 100 + dims[1] * 10 + dims[2], 863);
        const bool flat = std::strcmp(row.ext, ".jpg") == 0;
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(image->GetScalarComponentAsDouble(x, y, k, 0), sliceValue(k, x, y, flat))
                        << x << " " << y << " " << k;

        const int before = dialogtest::infoLines().size();
        w->importDirectory(u8(broken));
        EXPECT_EQ(message(), "Failed to import!");
        const QStringList lines = dialogtest::infoLines().mid(before);
        // The line gives the slice's bare file name, without its folder, so the user can find the
        // bad file in the stack.
        EXPECT_TRUE(lines.contains(QString("Couldn't read the slice file %1 of the series!").arg(row.middle)))
            << u8(lines.join(" | "));
        expectIntact();
    }
}

} // namespace

namespace {

// Every export command onto a disk too small for it, and again under a file-size
// limit far below the file: the failure message, the old files of the targets'
// names byte for byte as they were, nothing else left in the folder, no descriptor
// left open. The scene exports, written by the program itself, take the disk only.
class FullDisk : public ServiceCommands
{
public:
    // The base set-up comes first, as it makes the window and the folder. Its small volume and
    // mesh are then replaced by large ones, but `loadedVoxels` still describes the small volume,
    // so expectIntact() does not fit the tests of this class.
    void SetUp() override
    {
        ServiceCommands::SetUp();
        // One volume, one mesh and a picture, each larger than the small disk.
        w->clearAll();
        w->importVolumeFile(u8(writeBigMha(dir + "/big.mha")));
        w->importMeshFile(u8(writeBigStl(dir + "/big.stl")));
        ASSERT_EQ(volumes().size(), 1u);
        ASSERT_EQ(meshes().size(), 1u);
    }
    void TearDown() override
    {
        // The service outlives the test, so a limit left on would also hit the writers of later
        // tests.
        zelFileService::instance().setFileSizeLimit(0);
        ServiceCommands::TearDown();
    }

    // 64 x 64 x 24 voxels of two bytes are 196608 bytes, eight times the 24k disk. The values are
    // scattered over -1000 to 1999 because an even volume would shrink to almost nothing in a
    // compressed format and might fit.
    static QString writeBigMha(const QString &path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ObjectType = Image\nNDims = 3\nDimSize = 64 64 24\nElementType = MET_SHORT\n"
                "ElementSpacing = 1 1 1\nElementByteOrderMSB = False\nElementDataFile = LOCAL\n");
        QByteArray data(64 * 64 * 24 * 2, '\0');
        auto *v = reinterpret_cast<qint16 *>(data.data());
        for (int i = 0; i < 64 * 64 * 24; ++i)
            v[i] = qint16((i * 7919) % 3000 - 1000);
        f.write(data);
        return path;
    }
    // 600 triangles, each at its own x, so no points are shared. Even as binary STL they take 84 +
    // 600 * 50 = 30084 bytes, more than the 24576 of the small disk.
    static QString writeBigStl(const QString &path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("solid big\n");
        for (int i = 0; i < 600; ++i)
            f.write(QString("facet normal 0 0 1\nouter loop\nvertex %1 0 0\nvertex %1 1 0\nvertex %1 0 1\nendloop\n"
                            "endfacet\n")
                        .arg(i)
                        .toUtf8());
        f.write("endsolid big\n");
        return path;
    }
};

// One export: the file name the dialog answers with, the command to run and the status message
// expected. A null `message` is the screenshot, whose text depends on the path.
struct ExportRow
{
    const char *file;
    std::function<void(zelMainWindow &)> run;
    const char *message;
    // The old files the export would replace (empty: `file`).
    QStringList old = {};
    // Written by the program itself (the scene exports), not under a worker's limits.
    bool inProgram = false;
};

// The table is built at the first call and shared by the tests that run every export. A row added
// here is therefore tried on the full disk, in the read-only folder and, unless it is marked
// `inProgram`, under the size limit.
const std::vector<ExportRow> &exportRows()
{
    static const std::vector<ExportRow> rows = [] {
        std::vector<ExportRow> out;
        // These rows run the same command; the name's extension is the only difference between
        // them.
        for (const char *file : {"v.mha", "v.mhd", "v.nrrd", "v.nhdr", "v.gipl", "v.hdr", "v.vti", "v.vol", "v.lsm"})
            out.push_back({file, [](zelMainWindow &w) { w.exportVolume(); }, "Something went wrong, couldn't export!"});
        for (const char *file : {"s.png", "s.dcm", "s.jpg", "s.bmp", "s.tif"})
            out.push_back(
                {file, [](zelMainWindow &w) { w.exportImageStack(); }, "Something went wrong, couldn't export!"});
        out.push_back(
            {"a.png", [](zelMainWindow &w) { w.exportAllImageStacks(); }, "Something went wrong, couldn't export!"});
        for (const char *file : {"m.stl", "m.ply", "m.vtk"})
            out.push_back({file, [](zelMainWindow &w) { w.exportMesh(); }, "Something went wrong, couldn't export!"});
        // The scene formats write the surface view once, under <name>_0.
        const std::pair<const char *, QStringList> scenes[] = {
            {"m.obj", {"m_0.mtl", "m_0.obj"}}, {"m.wrl", {"m_0.wrl"}}, {"m.iv", {"m_0.iv"}}, {"m.x3d", {"m_0.x3d"}}};
        // The dialog is given m.obj, but the files at risk are m_0.obj and m_0.mtl, so the old
        // files must carry those names.
        for (const auto &scene : scenes)
            out.push_back({scene.first, [](zelMainWindow &w) { w.exportMesh(); },
                           "Something went wrong, couldn't export!", scene.second, true});
        out.push_back({"shot.png", [](zelMainWindow &w) { w.saveScreenshot(zelMainWindow::VolumeViewShot); },
                       nullptr});
        return out;
    }();
    return rows;
}

// The Information line of a failed export: the writer's or the service's reason
// for the file, or, where a library ended the writer, the line that says so.
bool saysWhy(const QStringList &lines, const QString &reason)
{
    for (const QString &line : lines)
        if ((line.startsWith("Couldn't write ") && line.endsWith(": " + reason)) || line.startsWith("The writer "))
            return true;
    // No new lines also end here, so an export that fails without a word does not pass.
    return false;
}

// `reason`: what the Information panel must say of each failure.
void runTable(FullDisk &t, const QString &folder, const QString &reason, bool workersOnly = false)
{
    // For each row: put old files in place, record the folder and the open descriptors, run the
    // export, then require the same state again. Only EXPECT is used, so one failing export does
    // not keep the others from being tried.
    for (const ExportRow &row : exportRows()) {
        SCOPED_TRACE(row.file);
        if (workersOnly && row.inProgram)
            continue;
        QStringList targets;
        for (const QString &name : row.old.isEmpty() ? QStringList{row.file} : row.old)
            targets << folder + "/" + name;
        for (const QString &target : targets)
            qvtest::writeFile(target, "old");
        // Taken after the old files are written, so they belong to the expected listing. Hidden
        // entries count too, so a leftover temporary name with a leading dot would be noticed.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Linux lists the open descriptors of this process here. The same listing is made after
        // the export, so any descriptor it needs for itself cancels out.
        const int fdsBefore = QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
        t.answer = folder + "/" + row.file;
        const int linesBefore = dialogtest::infoLines().size();
        row.run(*t.w);
        const QStringList lines = dialogtest::infoLines().mid(linesBefore);
        // The scene exports must also not claim success in the Information lines.
        if (row.inProgram)
            EXPECT_FALSE(lines.contains("Surfaces have been exported successfully!"));
        EXPECT_TRUE(saysWhy(lines, reason)) << u8(lines.join(" | "));
        if (row.message)
            EXPECT_EQ(t.message(), row.message);
        else
            EXPECT_TRUE(t.message().startsWith("Couldn't save the screenshot ")) << u8(t.message());
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        for (const QString &target : targets)
            EXPECT_EQ(bytesOf(target), QByteArray("old")) << u8(target);
        EXPECT_EQ(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), fdsBefore);
        // Frees the space and the names for the next row, whose listing should hold its own old
        // files alone.
        for (const QString &target : targets)
            QFile::remove(target);
    }
}

TEST_F(FullDisk, EveryExportOntoAFullDiskFailsAndKeepsTheOldFiles)
{
    const QString folder = dir + "/small-disk";
    QDir().mkpath(folder);
    // Only root gets as far as the mount command. If it is refused the test is skipped, as an
    // ordinary folder would have room and the exports would succeed.
    if (::geteuid() != 0 || std::system(("mount -t tmpfs -o size=24k tmpfs '" + u8(folder) + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    runTable(*this, folder, "there is not enough space on the disk");
    // runTable() never returns early on a failed check, so the disk is always unmounted after it.
    std::system(("umount '" + u8(folder) + "'").c_str());
}

// A folder that cannot be written: the service cannot make its staging folder
// there, and says why.
TEST_F(FullDisk, EveryExportIntoAReadOnlyFolderFailsSayingWhy)
{
    const QString folder = dir + "/read-only";
    QDir().mkpath(folder);
    QString reason = "the disk is read-only";
    const bool root = ::geteuid() == 0;
    // Root may write whatever the permission bits say, so for root the folder has to be a
    // read-only mount. Another user gets a folder without write permission, and the expected
    // reason changes with it.
    if (root) {
        if (std::system(("mount -t tmpfs -o ro,size=24k tmpfs '" + u8(folder) + "' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    } else {
        reason = "there is no permission to write to the folder";
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    // runTable() does not fit here, because no old files can be placed in the folder. The scene
    // exports run too and must give the same reason.
    for (const ExportRow &row : exportRows()) {
        SCOPED_TRACE(row.file);
        answer = folder + "/" + row.file;
        const int linesBefore = dialogtest::infoLines().size();
        row.run(*w);
        const QStringList lines = dialogtest::infoLines().mid(linesBefore);
        if (row.message)
            EXPECT_EQ(message(), row.message);
        else
            EXPECT_TRUE(message().startsWith("Couldn't save the screenshot ")) << u8(message());
        EXPECT_TRUE(saysWhy(lines, reason)) << u8(lines.join(" | "));
        // The folder starts empty and must stay so, hidden entries included.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
    if (root)
        std::system(("umount '" + u8(folder) + "'").c_str());
    else
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(FullDisk, EveryExportUnderALowFileSizeLimitFailsAndKeepsTheOldFiles)
{
    const QString folder = dir + "/limited";
    QDir().mkpath(folder);
    // Set only now, after SetUp has loaded the large files, so the limit meets the exports alone;
    // TearDown lifts it again.
    zelFileService::instance().setFileSizeLimit(1000);
    runTable(*this, folder, "the file is larger than the file-size limit", true);
}

} // namespace
