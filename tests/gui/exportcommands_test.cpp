// File > Export, File > Save Screenshot and "New" on the real main window: the
// files written (read back with VTK, ITK, OpenCV and pugixml), the names, the
// selection rules, the failure paths and the status messages.
#include "testsupport.h"
#include "infolog.h"
#include "viewprobe.h"

#include "data/zelsurface.h"
#include "data/zelvolume.h"
#include "gui/zel3dmodelpropertiestreewidget.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqdockwidgetmanager.h"
#include "gui/zelqlayoutmanager.h"
#include "gui/zelqtextbrowerwidget.h"
#include "views/zelpolywindow.h"
#include "views/zelslicewindow.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <opencv2/imgcodecs.hpp>
#include <pugixml.hpp>
#include <vtkCubeSource.h>
#include <vtkActorCollection.h>
#include <vtkImageData.h>
#include <vtkLODActor.h>
#include <vtkMetaImageReader.h>
#include <vtkOBJReader.h>
#include <vtkPLYReader.h>
#include <vtkPNGReader.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkPolyDataReader.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSTLReader.h>
#include <vtkXMLImageDataReader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace TVX;

namespace {

std::string u8(const QString &s) { return s.toUtf8().toStdString(); }

// Returns at most `n` leading bytes. A file that can't be opened gives an empty array, so a
// comparison with a signature fails instead of crashing, but a missing file and an empty one look
// alike.
QByteArray head(const QString &path, int n)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// Lists plain files sorted by name and leaves folders out. Tests that block a target with a folder
// of the same name therefore don't see it here. A missing folder gives an empty list.
QStringList files(const QString &dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

using dialogtest::infoLines;
using dialogtest::lastInfo;

// 6x5x4 ramp, spacing (0.5, 0.75, 2), origin (1, 2, 3).
vtkSmartPointer<vtkImageData> ramp()
{
    auto img = vtkSmartPointer<vtkImageData>::New();
    img->SetDimensions(6, 5, 4);
    img->SetSpacing(0.5, 0.75, 2);
    img->SetOrigin(1, 2, 3);
    img->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
    auto *p = static_cast<unsigned short *>(img->GetScalarPointer());
    // 6 * 5 * 4 gives 120 voxels with x running fastest, from 100 up to 933. No two are equal, so
    // a swapped axis or a shifted row shows up: voxel (1, 2, 3) has index 1 + 12 + 90 = 103 and
    // the value 821.
    for (int i = 0; i < 120; ++i)
        p[i] = static_cast<unsigned short>(100 + 7 * i);
    return img;
}

// Runs the export commands on a real main window whose dialogs are replaced by hooks. A test sets
// `answer` and `yes`, calls a command, then compares the files in its folder, the recorded dialog
// settings and the information lines.
class ExportCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = std::make_unique<zelMainWindow>();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        dir = qvtest::makeTempDir(QString::fromStdString(
            ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The export dialog answers with `answer` and records that it ran.
        w->execExportDialog = [this](QFileDialog &d) {
            // The settings are copied out here because the dialog is lent for this call, while the
            // tests read them after the command has returned.
            ++dialogs;
            lastDialog.title = d.windowTitle();
            lastDialog.filter = d.nameFilters().join(";;");
            lastDialog.fileMode = d.fileMode();
            lastDialog.acceptMode = d.acceptMode();
            lastDialog.options = d.options();
            lastDialog.directory = d.directory().absolutePath();
            lastDialog.parent = d.parentWidget();
            lastDialog.modal = d.isModal();
            // An empty `answer` stands for a cancelled dialog and must become an empty list, not a
            // list with one empty name.
            return answer.isEmpty() ? QStringList() : QStringList{answer};
        };
        // The save hook shares `dialogs` and `answer` with the export hook; here a cancel is the
        // empty string itself.
        w->askSaveFileName = [this](QWidget *parent, const QString &caption, const QString &proposed,
                                    const QString &filter) {
            ++dialogs;
            lastSave = {parent, caption, proposed, filter};
            return answer;
        };
        // The text and the title are recorded together. Some tests clear `questions` without
        // `questionTitles`, so the two lists match by index only until then.
        w->execQuestionBox = [this](QMessageBox &box) {
            questions << box.text();
            questionTitles << box.windowTitle();
            return int(yes ? QMessageBox::Yes : QMessageBox::No);
        };
    }

    void TearDown() override
    {
        if (!w)
            return;
        // Meshes belong to their commands, not to the list.
        for (zelSurface *s : polyView()->surfaceList) {
            // The actor must leave the renderer before its surface is deleted, or the renderer
            // would go on drawing a surface that no longer exists.
            removeSurfaceFromRenderer(polyView()->renderer(), s);
            delete s;
        }
        // The list still holds the deleted pointers, so it has to be emptied before the window is
        // destroyed in the next step.
        polyView()->surfaceList.clear();
        w.reset();
    }

    zelVolumeWindow *volumeView() const { return w->layoutManager->volumeWindow; }
    zelPolyWindow *polyView() const { return w->layoutManager->polyWindow; }

    // Appends a ramp volume named after its position: ct0, ct1 and so on. It goes into the list
    // only; nothing is displayed, so a test that needs a shown volume must also hand it to the
    // views. After clearVolumes the numbering starts at 0 again.
    zelVolume *addVolume(bool selected)
    {
        const int id = int(volumeView()->volumeList.size());
        zelVolume *v = TVX::addVolume(volumeView()->volumeList, id, "ct" + std::to_string(id), "");
        v->setImageData(ramp());
        v->selected = selected;
        return v;
    }
    void clearVolumes() { TVX::deleteAllVolumes(volumeView()->volumeList); }

    // Adds `n` unit cubes, 3 apart along x so that they don't touch. The first cube of each call
    // is the selected one. Ids continue from the current list size, so repeated calls don't reuse
    // a name.
    void addCubes(int n)
    {
        for (int i = 0; i < n; ++i) {
            const int id = int(polyView()->surfaceList.size());
            zelSurface *s = addSurface(polyView()->surfaceList, id, "cube" + std::to_string(id), "");
            auto cube = vtkSmartPointer<vtkCubeSource>::New();
            cube->SetCenter(3.0 * id, 0, 0);
            cube->Update();
            // A deep copy, because the cube source and its output go away at the end of this round
            // of the loop.
            s->mesh->DeepCopy(cube->GetOutput());
            s->normals->Update();
            s->selected = i == 0;
            // The scene formats are written from what the renderer holds, so a mesh that is merely
            // in the list would not reach them.
            polyView()->renderer()->AddActor(s->actor);
        }
    }

    std::unique_ptr<zelMainWindow> w;
    QString dir, answer;
    int dialogs = 0;
    bool yes = true;
    QStringList questions, questionTitles;
    // The starting values, an existing file and open mode, differ from what the export dialog must
    // show (any file, save mode), so a dialog that never ran can't pass those checks.
    struct
    {
        QString title, filter, directory;
        QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
        QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
        QFileDialog::Options options;
        QWidget *parent = nullptr;
        bool modal = false;
    } lastDialog;
    struct
    {
        QWidget *parent;
        QString caption, proposed, filter;
    } lastSave{};
};

// ---- names and selection ----

TEST_F(ExportCommands, DerivedNamesAndSelectionRules)
{
    struct Row
    {
        const char *what;
        std::vector<bool> selected;
        const char *chosen; // under dir
        bool stacks;
        bool ok;
        QStringList expected; // files under dir afterwards, sorted
    };
    // With several volumes the name is cut at its first dot and gets the volume's position in the
    // list, not its rank among the selected ones. For three volumes with the last two selected,
    // head.mha becomes head_1.mha and head_2.mha. A single volume is exported under the chosen
    // name even when it isn't selected, whereas several with none selected are refused.
    const Row rows[] = {
        {"one unselected volume: the path unchanged", {false}, "head.scan.mha", false, true, {"head.scan.mha"}},
        {"second and third of three", {false, true, true}, "head.mha", false, true, {"head_1.mha", "head_2.mha"}},
        {"dots in the file name", {true, true}, "head.scan.mha", false, true, {"head_0.mha", "head_1.mha"}},
        {"a folder with a dot", {true, true}, "d.ir/ct.mha", false, true, {"d.ir/ct_0.mha", "d.ir/ct_1.mha"}},
        {"no suffix (stacks default to JPEG)", {true, true}, "st", true, true, {"st_0.txt", "st_1.txt"}},
        {"several, none selected", {false, false}, "head.mha", false, false, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The difference of the two pointers is the row's index, which gives each row its own
        // folder.
        const QString sub = qvtest::makeTempDir(QString("names") + QString::number(&row - rows));
        QDir(sub).mkpath("d.ir");
        for (bool s : row.selected)
            addVolume(s);
        const std::string chosen = u8(sub + "/" + row.chosen);
        const bool ok = row.stacks ? w->exportVolumeImages(chosen, true) : w->exportVolumeFiles(chosen);
        EXPECT_EQ(ok, row.ok);
        QStringList written;
        // Both the folder and its d.ir subfolder are read, so a name cut at the dot in the folder
        // part would be noticed. For stacks the description file stands for the whole export; the
        // slice images are left out of the comparison.
        for (const QString &d : {QString(), QString("d.ir/")})
            for (const QString &f : files(sub + "/" + d))
                if (f.endsWith(".mha") || f.endsWith(".txt"))
                    written << d + f;
        written.sort();
        EXPECT_EQ(written, row.expected);
        // Without this the next row's volumes would be numbered from the old list size, and its
        // expected names would be wrong.
        clearVolumes();
    }
}

// ---- volume files ----

TEST_F(ExportCommands, VolumeFilesReadBackEqual)
{
    zelVolume *v = addVolume(false);
    using Image = itk::Image<unsigned short, 3>;
    for (const char *ext : {".mha", ".mhd", ".hdr", ".vol", ".gipl", ".lsm", ".nrrd", ".nhdr", ".vti"}) {
        SCOPED_TRACE(ext);
        const QString base = QString("ct_") + (ext + 1);
        const QString path = dir + "/" + base + ext;
        answer = path;
        w->exportVolume();
        EXPECT_EQ(lastInfo(), "Data have been exported successfully!");
        // A null override cursor shows that the command took back any busy cursor it had set. The
        // failure paths below check the same, since an early return could leave it in place.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        int dims[3] = {0, 0, 0};
        double spacing[3] = {0, 0, 0}, origin[3] = {0, 0, 0};
        std::vector<unsigned short> voxels;
        const std::string ext8(ext);
        // MetaImage and VTK files are read with VTK, the rest with ITK. Both branches fill the
        // same dims, spacing, origin and voxels, so one set of checks serves them all.
        if (ext8 == ".mha" || ext8 == ".mhd" || ext8 == ".vol" || ext8 == ".vti") {
            vtkSmartPointer<vtkImageData> img;
            if (ext8 == ".vti") {
                auto r = vtkSmartPointer<vtkXMLImageDataReader>::New();
                r->SetFileName(u8(path).c_str());
                r->Update();
                // The smart pointer takes its own reference, so the image outlives the reader,
                // which is released at the end of this block.
                img = r->GetOutput();
            } else {
                auto r = vtkSmartPointer<vtkMetaImageReader>::New();
                // A .vol file is bare voxel data; its size and spacing are in the .mhd file beside
                // it, so the reader is given that header instead of the chosen path.
                const QString header = ext8 == ".vol" ? dir + "/" + base + ".mhd" : path;
                r->SetFileName(u8(header).c_str());
                r->Update();
                img = r->GetOutput();
            }
            // This has to come before the cast below, which would misread the buffer of any other
            // scalar type.
            ASSERT_EQ(img->GetScalarType(), VTK_UNSIGNED_SHORT);
            img->GetDimensions(dims);
            img->GetSpacing(spacing);
            img->GetOrigin(origin);
            auto *p = static_cast<unsigned short *>(img->GetScalarPointer());
            voxels.assign(p, p + img->GetNumberOfPoints());
        } else {
            auto r = itk::ImageFileReader<Image>::New();
            r->SetFileName(u8(path));
            ASSERT_NO_THROW(r->Update());
            Image *img = r->GetOutput();
            for (int i = 0; i < 3; ++i) {
                dims[i] = int(img->GetLargestPossibleRegion().GetSize()[i]);
                spacing[i] = img->GetSpacing()[i];
                origin[i] = img->GetOrigin()[i];
            }
            voxels.assign(img->GetBufferPointer(), img->GetBufferPointer() + 120);
        }
        EXPECT_EQ(dims[0], 6);
        EXPECT_EQ(dims[1], 5);
        EXPECT_EQ(dims[2], 4);
        const double spacingWanted[3] = {0.5, 0.75, 2}, originWanted[3] = {1, 2, 3};
        // LSM holds Zeiss's metres, which ITK's reader gives as they are.
        const double unit = ext8 == ".lsm" ? 1e-3 : 1.0;
        for (int i = 0; i < 3; ++i) {
            // For .lsm the expected spacing is thus 0.0005, 0.00075 and 0.002.
            EXPECT_NEAR(spacing[i], spacingWanted[i] * unit, 1e-9) << i;
            if (ext8 != ".lsm") { // LSM keeps no origin
                EXPECT_NEAR(origin[i], originWanted[i], 1e-6) << i;
            }
        }
        // The comparison is with the volume's stored image, not with a fresh ramp. The sizes are
        // asserted first because std::equal with three iterators reads as many stored values as
        // `voxels` has.
        auto *stored = static_cast<unsigned short *>(v->image->GetScalarPointer());
        ASSERT_EQ(voxels.size(), 120u);
        EXPECT_TRUE(std::equal(voxels.begin(), voxels.end(), stored));
        if (ext8 == ".vol") {
            EXPECT_TRUE(QFileInfo(dir + "/ct_vol.mhd").isFile());
            // 120 voxels of 2 bytes each make 240: the data file has no header of its own.
            EXPECT_EQ(QFileInfo(dir + "/ct_vol.vol").size(), 240);
        }
    }

    // A folder with the target's name makes the write fail on any platform, whatever the user's
    // permissions are.
    QDir(dir).mkdir("taken.mha");
    const QStringList before = files(dir);
    // Each failure's reason line, then the command's message.
    const std::pair<QString, QString> bad[] = {
        {dir + "/ct.xyz", "Couldn't write ct.xyz: the writer reported a failure"},
        {dir + "/missing/ct.mha", "Couldn't write ct.mha: the folder does not exist"},
        {dir + "/taken.mha", "Couldn't write taken.mha: a folder has the name taken.mha"},
    };
    for (const auto &[target, reason] : bad) {
        SCOPED_TRACE(u8(target));
        answer = target;
        // Information lines pile up over the whole test, so the count taken before a command marks
        // where its own lines begin.
        const int shownBefore = infoLines().size();
        w->exportVolume();
        EXPECT_EQ(infoLines().mid(shownBefore), QStringList({reason, "Something went wrong, couldn't export!"}));
        // A failed export must leave no partial or temporary file behind.
        EXPECT_EQ(files(dir), before);
        EXPECT_TRUE(QFileInfo(dir + "/taken.mha").isDir());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(volumeView()->volumeList.size(), 1u);
}

// A .vol export writes <name before the first dot>.vol and the chosen name as
// .mhd; the file dialog asks about neither. Any of them there: one question names
// each, and No writes nothing.
TEST_F(ExportCommands, VolExportAsksBeforeReplacingItsFiles)
{
    addVolume(false);
    struct Row
    {
        const char *what;
        const char *chosen;
        QStringList existing; // made before the export
    };
    // For scan.old.vol the data go to scan.vol and the header to scan.old.mhd. For head.old.VOL
    // the data file is head.vol: the suffix is written in lower case whatever was typed.
    const Row rows[] = {
        {"another export's header", "ct.vol", {"ct.mhd"}},
        {"a name with two dots", "scan.old.vol", {"scan.old.mhd", "scan.vol"}},
        {"the data file alone", "head.old.VOL", {"head.vol"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const QString sub = qvtest::makeTempDir(QString("vol") + QString::number(&row - rows));
        for (const QString &name : row.existing) {
            QFile f(sub + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old " + name.toUtf8());
        }
        const QStringList before = files(sub);
        answer = sub + "/" + row.chosen;
        questions.clear();
        yes = false;
        const int shown = infoLines().size();
        w->exportVolume();
        ASSERT_EQ(questions.size(), 1);
        for (const QString &name : row.existing)
            EXPECT_TRUE(questions.first().contains(QDir::toNativeSeparators(sub + "/" + name))) << u8(questions.first());
        // In the first row the chosen ct.vol is left out because it doesn't exist yet and so
        // nothing of it would be replaced. In the other two the chosen name is never written, as
        // the data go to a shorter name.
        EXPECT_FALSE(questions.first().contains(row.chosen)) << "not a file of the export: " << u8(questions.first());
        EXPECT_EQ(questionTitles.last(), "Export File");
        EXPECT_EQ(files(sub), before);
        for (const QString &name : row.existing)
            EXPECT_EQ(head(sub + "/" + name, 100), "old " + name.toUtf8());
        EXPECT_EQ(infoLines().size(), shown) << "No says nothing more";
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        yes = true;
        w->exportVolume();
        // The list wasn't cleared after the refused attempt, so 2 means that the repeated export
        // asked exactly one question more.
        EXPECT_EQ(questions.size(), 2);
        EXPECT_EQ(lastInfo(), "Data have been exported successfully!");
        for (const QString &name : row.existing)
            EXPECT_NE(head(sub + "/" + name, 100), "old " + name.toUtf8());
    }

    // Nothing there yet: no question.
    const QString fresh = qvtest::makeTempDir("vol-fresh");
    answer = fresh + "/ct.vol";
    questions.clear();
    w->exportVolume();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(files(fresh), QStringList({"ct.mhd", "ct.vol"}));

    // Several volumes: the files of each selected one's derived name.
    addVolume(true);
    // With both volumes selected the export covers ct_0 and ct_1. Just ct_1.mhd exists, so the
    // question names that one alone, yet No also stops the export of ct_0, which had nothing in
    // its way.
    volumeView()->volumeList.front()->selected = true;
    const QString several = qvtest::makeTempDir("vol-several");
    QFile taken(several + "/ct_1.mhd");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("old");
    taken.close();
    answer = several + "/ct.vol";
    questions.clear();
    yes = false;
    w->exportVolume();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().contains(QDir::toNativeSeparators(several + "/ct_1.mhd"))) << u8(questions.first());
    EXPECT_FALSE(questions.first().contains("ct_0")) << u8(questions.first());
    EXPECT_EQ(files(several), QStringList({"ct_1.mhd"}));
}

// ---- image series and slice stacks ----

TEST_F(ExportCommands, ImageSeriesAndSliceStacks)
{
    zelVolume *v = addVolume(true);
    auto voxel = [v](int x, int y, int z) { return v->image->GetScalarComponentAsDouble(x, y, z, 0); };
    using Image16 = itk::Image<unsigned short, 2>;

    for (const char *ext : {".png", ".tif", ".tiff", ".bmp", ".jpg", ".jpeg", ".dcm"}) {
        SCOPED_TRACE(ext);
        const QString sub = qvtest::makeTempDir(QString("series") + (ext + 1));
        answer = sub + "/ct" + ext;
        w->exportImageStack();
        EXPECT_EQ(lastInfo(), "Images have been exported successfully!");
        QStringList wanted;
        // Series files count from 1 with five digits: ct00001.png to ct00004.png, one for each of
        // the four z slices.
        for (int i = 1; i <= 4; ++i)
            wanted << QString("ct%1%2").arg(i, 5, 10, QChar('0')).arg(ext);
        ASSERT_EQ(files(sub), wanted);
        const std::string e(ext);
        // The limits start at the opposite ends so that the first pixel replaces both.
        int low = 255, high = 0;
        double worst = 0;
        for (int z = 0; z < 4; ++z) {
            const std::string file = u8(sub + "/" + wanted[z]);
            // These formats keep 16 bits and must match to the last unit. The others hold 8 bits
            // and are compared after scaling.
            if (e == ".png" || e == ".tif" || e == ".tiff" || e == ".dcm") {
                auto r = itk::ImageFileReader<Image16>::New();
                r->SetFileName(file);
                // The DICOM reader is set explicitly rather than left to ITK's choice by file name
                // or content.
                if (e == ".dcm")
                    r->SetImageIO(itk::GDCMImageIO::New());
                ASSERT_NO_THROW(r->Update());
                ASSERT_EQ(r->GetOutput()->GetLargestPossibleRegion().GetSize()[0], 6u);
                ASSERT_EQ(r->GetOutput()->GetLargestPossibleRegion().GetSize()[1], 5u);
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 6; ++x)
                        ASSERT_EQ(r->GetOutput()->GetPixel({{x, y}}), voxel(x, y, z)) << x << "," << y << "," << z;
            } else {
                const cv::Mat m = cv::imread(file, cv::IMREAD_GRAYSCALE);
                ASSERT_EQ(m.cols, 6);
                ASSERT_EQ(m.rows, 5);
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 6; ++x) {
                        // 65535 maps to 255, so one grey level covers 257 stored units. The stored
                        // image is the reference here: a pixel of 255 with an error of at most 1
                        // needs a stored value of at least 254 * 257 = 65278, far above the 933
                        // that ramp() ends with. Don't replace `voxel` by the ramp formula.
                        const int got = m.at<unsigned char>(y, x);
                        low = std::min(low, got);
                        high = std::max(high, got);
                        worst = std::max(worst, std::abs(got - voxel(x, y, z) * 255.0 / 65535.0));
                    }
            }
        }
        if (e == ".bmp") {
            EXPECT_EQ(low, 0);
            EXPECT_EQ(high, 255);
            EXPECT_LE(worst, 1.0);
        } else if (e == ".jpg" || e == ".jpeg") {
            EXPECT_LE(worst, 40.0); // lossy
        }
    }

    // The three stacks with their description.
    const QString stacks = qvtest::makeTempDir("stacks");
    answer = stacks + "/ct.png";
    w->exportAllImageStacks();
    EXPECT_EQ(lastInfo(), "Images have been exported successfully!");
    int counts[3] = {0, 0, 0};
    for (const QString &f : files(stacks)) {
        const char *infixes[3] = {"_YZ_", "_XZ_", "_XY_"};
        for (int i = 0; i < 3; ++i)
            if (f.startsWith(QString("ct") + infixes[i]) && f.endsWith(".png")) {
                ++counts[i];
                EXPECT_FALSE(cv::imread(u8(stacks + "/" + f)).empty()) << u8(f);
            }
    }
    // Each stack has one image per position along the axis its plane leaves out: 6 in x for YZ, 5
    // in y for XZ and 4 in z for XY.
    EXPECT_EQ(counts[0], 6);
    EXPECT_EQ(counts[1], 5);
    EXPECT_EQ(counts[2], 4);
    QFile text(stacks + "/ct.txt");
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QByteArray description = text.readAll();
    EXPECT_EQ(description.count('\n'), 23);
    EXPECT_TRUE(description.contains("Prefix=ct_XY_\n"));
    // The description counts the slices from 0, so four XY slices end at 3. The plain series above
    // counts its files from 1.
    EXPECT_TRUE(description.contains("LastIndex=3\n"));

    // Failures: upper-case series suffix, DICOM stacks, a missing folder for both.
    struct Bad
    {
        const char *name;
        bool stacks;
    };
    for (const Bad &bad : {Bad{"ct.PNG", false}, Bad{"ct.dcm", true}, Bad{"missing/ct.png", false},
                           Bad{"missing/ct.png", true}}) {
        SCOPED_TRACE(bad.name);
        // The hash keeps the folder names apart and avoids putting the slash of missing/ct.png
        // into one.
        const QString sub = qvtest::makeTempDir(QString("bad") + QString::number(bad.stacks) + bad.name[0]
                                                + QString::number(qHash(QString(bad.name))));
        answer = sub + "/" + bad.name;
        bad.stacks ? w->exportAllImageStacks() : w->exportImageStack();
        EXPECT_EQ(lastInfo(), "Something went wrong, couldn't export!");
        // For DICOM stacks in an existing folder the test asks only that no description file
        // appears; it doesn't pin what else is there.
        if (!bad.stacks || QString(bad.name).startsWith("missing")) {
            EXPECT_EQ(files(sub), QStringList());
        }
        EXPECT_FALSE(QFileInfo(sub + "/ct.txt").exists());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// ---- meshes ----

int triangles(vtkPolyData *p) { return p ? int(p->GetNumberOfPolys()) : -1; }

TEST_F(ExportCommands, MeshFormatsReadBack)
{
    addCubes(2);
    struct Row
    {
        const char *chosen;
        QStringList expected;
    };
    // The stl, ply and vtk formats give one file per mesh, for both cubes although just the first
    // is selected. The obj, wrl, iv and x3d formats give one file for the scene, always numbered
    // 0. No suffix means stl, and an upper-case suffix is kept in the file name.
    const Row rows[] = {
        {"part.stl", {"part_0.stl", "part_1.stl"}}, {"part", {"part_0.stl", "part_1.stl"}},
        {"part.STL", {"part_0.STL", "part_1.STL"}}, {"part.ply", {"part_0.ply", "part_1.ply"}},
        {"scene.obj", {"scene_0.mtl", "scene_0.obj"}}, {"scene.wrl", {"scene_0.wrl"}},
        {"scene.iv", {"scene_0.iv"}},                {"scene.x3d", {"scene_0.x3d"}},
        {"part.vtk", {"part_0.vtk", "part_1.vtk"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.chosen);
        const QString sub = qvtest::makeTempDir(QString("mesh_") + QString(row.chosen).replace('.', '_'));
        answer = sub + "/" + row.chosen;
        w->exportMesh();
        EXPECT_EQ(lastInfo(), "Surfaces have been exported successfully!");
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        ASSERT_EQ(files(sub), row.expected);
        // For the obj row the first name is scene_0.mtl, because the list is sorted. That is why
        // its branch below looks for scene_0.obj in the list instead of testing the suffix.
        const QString first = sub + "/" + row.expected.first();
        const QString suffix = QFileInfo(first).suffix();
        if (suffix == "stl" || suffix == "STL") {
            for (const QString &f : row.expected) {
                // An STL text file begins with this word, so the check also fixes the text form
                // over the binary one.
                EXPECT_EQ(head(sub + "/" + f, 5), "solid");
                auto r = vtkSmartPointer<vtkSTLReader>::New();
                r->SetFileName(u8(sub + "/" + f).c_str());
                r->Update();
                // Each of the cube's 6 square faces is split into two triangles, which makes 12.
                EXPECT_EQ(triangles(r->GetOutput()), 12);
            }
        } else if (suffix == "ply") {
            EXPECT_EQ(head(first, 35), "ply\nformat binary_little_endian 1.0");
            auto r = vtkSmartPointer<vtkPLYReader>::New();
            r->SetFileName(u8(first).c_str());
            r->Update();
            EXPECT_EQ(triangles(r->GetOutput()), 12);
        } else if (row.expected.contains("scene_0.obj")) {
            auto r = vtkSmartPointer<vtkOBJReader>::New();
            r->SetFileName(u8(sub + "/scene_0.obj").c_str());
            r->Update();
            // One file holds the scene rather than one mesh, so a lower limit is checked instead
            // of an exact count.
            EXPECT_GE(triangles(r->GetOutput()), 12);
            QFile mtl(sub + "/scene_0.mtl");
            ASSERT_TRUE(mtl.open(QIODevice::ReadOnly));
            EXPECT_TRUE(mtl.readAll().contains("newmtl"));
        } else if (suffix == "wrl") {
            EXPECT_EQ(head(first, 15), "#VRML V2.0 utf8");
        } else if (suffix == "iv") {
            EXPECT_EQ(head(first, 20), "#Inventor V2.0 ascii");
        } else if (suffix == "x3d") {
            pugi::xml_document doc;
            ASSERT_TRUE(doc.load_file(u8(first).c_str()));
            EXPECT_STREQ(doc.document_element().name(), "X3D");
            // When no node matches, pugixml returns an empty node, which converts to false.
            EXPECT_TRUE(doc.find_node([](pugi::xml_node n) { return std::string(n.name()) == "IndexedFaceSet"; }));
        } else if (suffix == "vtk") {
            auto r = vtkSmartPointer<vtkPolyDataReader>::New();
            r->SetFileName(u8(first).c_str());
            r->Update();
            // The vtk file keeps the cube source's own layout: 4 points for each of 6 faces gives
            // 24, and the faces stay squares, so the polygon count is 6 and not 12.
            EXPECT_EQ(r->GetOutput()->GetNumberOfPoints(), 24);
            EXPECT_EQ(triangles(r->GetOutput()), 6);
        }
    }
    EXPECT_EQ(polyView()->surfaceList.size(), 2u);
}

TEST_F(ExportCommands, MeshFailuresWriteNothingAndEveryMeshMustBeWritten)
{
    addCubes(2);
    for (const char *chosen : {"part.rib", "part.vti"}) {
        SCOPED_TRACE(chosen);
        const QString sub = qvtest::makeTempDir(QString("nofile_") + (chosen + 5));
        // `chosen + 5` above skips "part.", so the folders are named after the suffix alone.
        answer = sub + "/" + chosen;
        w->exportMesh();
        EXPECT_EQ(lastInfo(), "Something went wrong, couldn't export!");
        EXPECT_EQ(files(sub), QStringList());
    }
    for (const char *suffix : {"stl", "STL", "ply", "obj", "wrl", "iv", "x3d", "vtk"}) {
        SCOPED_TRACE(suffix);
        const int before = infoLines().size();
        answer = dir + "/missing/part." + suffix;
        w->exportMesh();
        EXPECT_EQ(lastInfo(), "Something went wrong, couldn't export!");
        // Not const, because the reason line is taken off the front where there is one. What
        // remains must start with the message about the mesh for all suffixes alike.
        QStringList shown = infoLines().mid(before);
        EXPECT_FALSE(shown.contains("Surfaces have been exported successfully!"));
        // The exports the file service writes say why first.
        if (QString(suffix).toLower() == "stl" || QString(suffix) == "ply" || QString(suffix) == "vtk")
            EXPECT_EQ(shown.takeFirst(), QString("Couldn't write part_0.%1: the folder does not exist").arg(suffix));
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.first().startsWith("Couldn't export the mesh file " + dir + "/missing/part_0."))
            << u8(shown.first());
        EXPECT_FALSE(QFileInfo(dir + "/missing").exists());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    // The first target is taken by a folder, the second is free: the second is
    // still written, and the export as a whole failed.
    const QString sub = qvtest::makeTempDir("firstTaken");
    QDir(sub).mkdir("part_0.stl");
    answer = sub + "/part.stl";
    const int before = infoLines().size();
    w->exportMesh();
    const QStringList shown = infoLines().mid(before);
    // The second mesh adds no line: successes are not reported one by one, and the overall success
    // message is withheld as soon as one mesh fails.
    EXPECT_EQ(shown, QStringList({"Couldn't write part_0.stl: a folder has the name part_0.stl",
                                  "Couldn't export the mesh file " + sub + "/part_0.stl!",
                                  "Something went wrong, couldn't export!"}));
    EXPECT_TRUE(QFileInfo(sub + "/part_0.stl").isDir());
    EXPECT_EQ(head(sub + "/part_1.stl", 5), "solid");

    // An old file in the place of a scene export that fails is no proof of success
    // and survives the failure.
    const QString stale = qvtest::makeTempDir("stale");
    QFile old(stale + "/scene_0.wrl");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The cubes leave the renderer but stay in the list. The command therefore gets past its check
    // for an empty list and fails later, at the scene export itself, which is the path wanted
    // here.
    for (zelSurface *s : polyView()->surfaceList)
        polyView()->renderer()->RemoveActor(s->actor);
    answer = stale + "/scene.wrl";
    w->exportMesh();
    // An empty scene writes no file: the old one must not pass for it.
    EXPECT_EQ(lastInfo(), "Something went wrong, couldn't export!");
    // Ten bytes are requested although "old" has three, so anything appended to the file would
    // show as well.
    EXPECT_EQ(head(stale + "/scene_0.wrl", 10), "old");
}

// ---- screenshots ----

class Screenshots : public ExportCommands
{
protected:
    // Brings all five views on screen. The loop lets events run for about 400 ms so that the new
    // layout can settle and the views can paint before a capture. A failed ASSERT leaves this
    // helper only, not the test.
    void showAllViews()
    {
        w->layoutManager->applyLayout(zelQLayoutManager::FiveUp);
        for (int i = 0; i < 20; ++i)
            QTest::qWait(20);
        for (QWidget *view : std::initializer_list<QWidget *>{volumeView(), polyView()})
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    }
    // The names are in alphabetical order, so for one value of `n` the list can be compared
    // directly with what files() returns.
    QStringList allNames(int n)
    {
        QStringList out;
        for (const char *name : {"Axial", "Coronal", "Sagittal", "Surface", "Volume"})
            out << QString("%1_%2.png").arg(name).arg(n);
        return out;
    }
};

TEST_F(Screenshots, OneViewToTheChosenPath)
{
    QDir(dir).mkdir("shots");
    struct Row
    {
        int target;
        const char *defaultName, *message;
    };
    const Row rows[] = {
        {zelMainWindow::VolumeViewShot, "/Quennet.png", "Screenshot of Volume View has been saved!"},
        {zelMainWindow::SagittalViewShot, "/SagView.png", "Screenshot of Sagittal View has been saved!"},
        {zelMainWindow::CoronalViewShot, "/CorView.png", "Screenshot of Coronal View has been saved!"},
        {zelMainWindow::AxialViewShot, "/AxiView.png", "Screenshot of Axial View has been saved!"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.defaultName);
        // Must be read before the command, since a saved screenshot moves the current folder to
        // the one chosen. From the second row on, the proposed name therefore lies in the shots
        // folder.
        const QString start = w->currentDir();
        // The name has no suffix on purpose: it shows that none is added to the path the user
        // chose.
        answer = dir + "/shots/" + QString::number(row.target) + "_no_suffix";
        w->saveScreenshot(row.target);
        EXPECT_EQ(lastSave.parent, w.get());
        EXPECT_EQ(lastSave.caption, "Save Screenshot");
        EXPECT_EQ(lastSave.filter, "PNG (*.png)");
        EXPECT_EQ(lastSave.proposed, start + row.defaultName);
        EXPECT_EQ(lastInfo(), row.message);
        EXPECT_EQ(w->currentDir(), dir + "/shots");
        auto r = vtkSmartPointer<vtkPNGReader>::New();
        ASSERT_TRUE(r->CanReadFile(u8(answer).c_str())) << "exactly the chosen path";
        r->SetFileName(u8(answer).c_str());
        r->Update();
        int dims[3];
        r->GetOutput()->GetDimensions(dims);
        // A slice view's target number minus 2 is its index in `sliceWindows`. Renumbering the
        // targets or reordering the windows breaks this lookup.
        zelRenderingWindow *view = row.target == zelMainWindow::VolumeViewShot
            ? static_cast<zelRenderingWindow *>(volumeView())
            : w->layoutManager->sliceViewsManager->sliceWindows[row.target - 2].data();
        const int *size = view->renderWindow()->GetSize();
        // The picture has the render window's own size in pixels, with no scaling or cropping.
        EXPECT_EQ(dims[0], size[0]);
        EXPECT_EQ(dims[1], size[1]);
    }

    // A missing folder: reported, no file, no crash.
    answer = dir + "/missing/shot.png";
    w->saveScreenshot(zelMainWindow::VolumeViewShot);
    EXPECT_EQ(lastInfo(), "Couldn't save the screenshot " + answer + "!");
    EXPECT_FALSE(QFileInfo(dir + "/missing").exists());

    // An empty answer ends the command.
    const int before = infoLines().size();
    answer.clear();
    w->saveScreenshot(zelMainWindow::AxialViewShot);
    EXPECT_EQ(infoLines().size(), before);
}

TEST_F(Screenshots, AllViewsNumbersEachViewAndASingleShotRestartsItsCounter)
{
    showAllViews();
    const QString start = w->currentDir();
    answer = dir + "/ignored-name.png";
    // Of the answer just the folder counts here; each view supplies its own file name.
    w->saveScreenshot(zelMainWindow::AllViewsShot);
    EXPECT_EQ(lastSave.proposed, start) << "the current folder alone";
    EXPECT_EQ(lastInfo(), "Screenshots of all views have been saved!");
    EXPECT_EQ(files(dir), allNames(0));
    EXPECT_EQ(w->currentDir(), dir);

    w->saveScreenshot(zelMainWindow::AllViewsShot);
    QStringList both = allNames(0) + allNames(1);
    // Joining the lists puts all the 0 files before the 1 files, whereas a folder listing has
    // Axial_0 next to Axial_1.
    both.sort();
    EXPECT_EQ(files(dir), both);

    const QString single = qvtest::makeTempDir("single") + "/v.png";
    answer = single;
    w->saveScreenshot(zelMainWindow::VolumeViewShot);
    ASSERT_TRUE(QFileInfo(single).isFile());
    // After two rounds each view would continue with 2, but the single shot has set the volume
    // view back to 0. Its old file is removed so that finding Volume_0.png again proves the third
    // round wrote it, while the surface view goes on to Surface_2.png.
    QFile::remove(dir + "/Volume_0.png");
    answer = dir + "/x.png";
    w->saveScreenshot(zelMainWindow::AllViewsShot);
    EXPECT_TRUE(QFileInfo(dir + "/Volume_0.png").isFile()) << "the volume view starts again at 0";
    EXPECT_TRUE(QFileInfo(dir + "/Surface_2.png").isFile());
    EXPECT_FALSE(QFileInfo(dir + "/Volume_2.png").exists());
    for (const QString &f : files(dir)) {
        auto r = vtkSmartPointer<vtkPNGReader>::New();
        EXPECT_TRUE(r->CanReadFile(u8(dir + "/" + f).c_str())) << u8(f);
    }
}

TEST_F(Screenshots, AllViewsReportsAFailedViewAndKeepsTheOthers)
{
    showAllViews();
    // The surface view's file can't be written: a folder has its name.
    QDir(dir).mkdir("Surface_0.png");
    answer = dir + "/x.png";
    const int before = infoLines().size();
    w->saveScreenshot(zelMainWindow::AllViewsShot);
    const QStringList shown = infoLines().mid(before);
    // The order is fixed: the reason from the file writer, then the view that failed, then one
    // line for the command as a whole.
    EXPECT_EQ(shown, QStringList({"Couldn't write Surface_0.png: a folder has the name Surface_0.png",
                                  "Couldn't save the screenshot " + dir + "/Surface_0.png!",
                                  "Couldn't save the screenshots of all views!"}));
    QStringList four = allNames(0);
    four.removeAll("Surface_0.png");
    EXPECT_EQ(files(dir), four);
    EXPECT_TRUE(QFileInfo(dir + "/Surface_0.png").isDir());

    answer = dir + "/missing/x.png";
    w->saveScreenshot(zelMainWindow::AllViewsShot);
    EXPECT_EQ(lastInfo(), "Couldn't save the screenshots of all views!");
    EXPECT_FALSE(QFileInfo(dir + "/missing").exists());
}

TEST_F(Screenshots, AllViewsInTheStartLayoutReportsTheNeverShownSurfaceView)
{
    // "Conventional" never showed the surface view: it captures nothing, and
    // the four others keep their files.
    answer = dir + "/x.png";
    const int before = infoLines().size();
    w->saveScreenshot(zelMainWindow::AllViewsShot);
    // There is no "Couldn't write" line this time, because without a captured picture no file is
    // attempted.
    EXPECT_EQ(infoLines().mid(before), QStringList({"Couldn't save the screenshot " + dir + "/Surface_0.png!",
                                                    "Couldn't save the screenshots of all views!"}));
    QStringList four = allNames(0);
    four.removeAll("Surface_0.png");
    EXPECT_EQ(files(dir), four);
}

// ---- guards ----

TEST_F(ExportCommands, EmptyListsAndCancelsOpenNoDialogOrEndSilently)
{
    struct Row
    {
        // A pointer to the command, so that one loop can run commands that differ only in their
        // message.
        void (zelMainWindow::*command)();
        const char *message;
    };
    for (const Row &row : {Row{&zelMainWindow::exportImageStack, "Couldn't find dicom or volume data!"},
                           Row{&zelMainWindow::exportAllImageStacks, "Couldn't find dicom or volume data!"},
                           Row{&zelMainWindow::exportVolume, "Couldn't find dicom or volume data!"},
                           Row{&zelMainWindow::exportMesh, "Could not find any mesh surface!"}}) {
        (w.get()->*row.command)();
        EXPECT_EQ(lastInfo(), row.message);
    }
    // The hook was never called, so the check for data comes before the dialog opens.
    EXPECT_EQ(dialogs, 0);

    // Now there is something to export, so the same commands get as far as the dialog and are
    // cancelled there by the empty answer.
    addVolume(true);
    addCubes(1);
    const QString start = w->currentDir();
    answer.clear();
    for (auto command : {&zelMainWindow::exportImageStack, &zelMainWindow::exportAllImageStacks,
                         &zelMainWindow::exportVolume}) {
        const int before = infoLines().size();
        (w.get()->*command)();
        EXPECT_EQ(infoLines().size(), before) << "a cancelled volume dialog says nothing";
        EXPECT_EQ(lastDialog.parent, w.get());
        EXPECT_EQ(lastDialog.fileMode, QFileDialog::AnyFile);
        EXPECT_EQ(lastDialog.acceptMode, QFileDialog::AcceptSave);
        EXPECT_FALSE(lastDialog.options.testFlag(QFileDialog::HideNameFilterDetails));
        // The dialog itself asks before replacing the chosen file. The extra question for .vol
        // exports is needed because that format writes names the dialog never saw.
        EXPECT_FALSE(lastDialog.options.testFlag(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(lastDialog.directory, QDir(start).absolutePath());
        EXPECT_TRUE(lastDialog.modal);
        if (command == &zelMainWindow::exportVolume) {
            EXPECT_EQ(lastDialog.title, "Export File");
            EXPECT_EQ(lastDialog.filter,
                      "MetaImage (*.mha *.mhd);;Analyze (*.hdr);;Raw Volume (*.vol);;UMDS GIPL (*.gipl);;LSM "
                      "(*.lsm);;Nearly Raw Raster Data (*.nrrd);;NRRD with detached header (*.nhdr);;ImageData (*.vti)");
        } else {
            EXPECT_EQ(lastDialog.title, "Export Slice (Select Directory, Name, and Extension)");
            EXPECT_EQ(lastDialog.filter,
                      "JPEG (*.jpeg);;PNG (*.png);;BMP (*.bmp);;DCM (*.dcm);;TIF (*.tif);;TIFF (*.tiff)");
        }
    }
    w->exportMesh();
    // Unlike the volume commands, a cancelled mesh export does leave a message.
    EXPECT_EQ(lastInfo(), "Failed to export!");
    EXPECT_EQ(lastDialog.title, "Export File");
    EXPECT_EQ(lastDialog.filter, "Stereolithography (*.stl);;Stanford Polygon Format (*.ply);;Wavefront (*.obj "
                                 "*.mtl);;VRML 2.0 (*.wrl);;X3D XML (*.x3d)");
    // Cancelling must not move the current folder, which the next dialog starts from.
    EXPECT_EQ(w->currentDir(), start);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(volumeView()->volumeList.size(), 1u);
    EXPECT_EQ(polyView()->surfaceList.size(), 1u);
}

TEST_F(ExportCommands, ANewNameTypedInTheRealImageStackDialogIsAccepted)
{
    addVolume(true);
    // The last part of this path need not exist: the typed name is expected to land in `dir`
    // itself.
    w->setCurrentDir(dir + "/anything");
    w->execExportDialog = nullptr; // the real dialog
    bool typed = false;
    QTimer timer;
    // The command blocks inside the modal dialog, so the typing has to come from a timer that runs
    // in the dialog's event loop. It polls, as the dialog may not be up at the first tick.
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || typed)
            return;
        // This is the object name of the name field in Qt's own file dialog; a native system
        // dialog has no such child and could not be driven this way.
        auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
        if (!edit)
            return;
        // Set before the key press, because accepting the dialog can process events and let the
        // timer fire again.
        typed = true;
        edit->setText("brand_new.png");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    timer.start();
    w->exportImageStack();
    timer.stop();
    ASSERT_TRUE(typed);
    EXPECT_EQ(lastInfo(), "Images have been exported successfully!");
    // The first and the last of the four slices stand for the whole series.
    EXPECT_TRUE(QFileInfo(dir + "/brand_new00001.png").isFile());
    EXPECT_TRUE(QFileInfo(dir + "/brand_new00004.png").isFile());
    EXPECT_EQ(w->currentDir(), dir);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// ---- New ----

TEST_F(ExportCommands, NewWithOnlyVolumes)
{
    zelVolume *first = addVolume(true);
    addVolume(false);
    // The volume is handed to the volume view, the slice views and the properties table, since
    // each of them could keep its image alive after the list has dropped it.
    volumeView()->addVolume(first);
    w->layoutManager->sliceViewsManager->setVolume(first);
    w->propertiesTable->showVolumeProperties(first);
    qvtest::DeleteFlag freed(first->image);

    const int before = infoLines().size();
    w->clearAll();
    EXPECT_TRUE(freed.fired) << "the shown volume's image is still held";
    const QStringList shown = infoLines().mid(before);
    // The exact list fixes the order of the steps: the six kinds of markers and measurements, then
    // the volumes, then the meshes. A kind with nothing to delete reports so and the command goes
    // on.
    EXPECT_EQ(shown, QStringList({"Couldn't find any Fiducial!", "Couldn't find any indicator!",
                                  "Couldn't find any Ruler!", "Couldn't find any Angle!", "Couldn't find any Polyline!",
                                  "Couldn't find any Line!", "Volume and slice views have been cleaned up!",
                                  "Couldn't find any mesh surface!"}));
    // One question covers both volumes, and none is asked about meshes because there are none.
    EXPECT_EQ(questions, QStringList({"Are you sure you want to delete all Volumes?"}));
    EXPECT_EQ(questionTitles, QStringList({"Volume"}));
    EXPECT_TRUE(volumeView()->volumeList.empty());
    EXPECT_EQ(w->layoutManager->sliceViewsManager->currentVolume, nullptr);
    EXPECT_EQ(w->propertiesTable->topLevelItemCount(), 0);
    // The views render after the volumes are gone; nothing may touch a freed one.
    for (int i = 0; i < 10; ++i)
        QTest::qWait(20);
    w->layoutManager->sliceViewsManager->renderAll();
    volumeView()->forceRender();
    // Rendering once more after the deletion must give plain background; a leftover slice would
    // show as other pixels.
    for (const auto &view : w->layoutManager->sliceViewsManager->sliceWindows) {
        view->forceRender();
        EXPECT_EQ(0, qvtest::nonBackgroundPixels(view));
    }
}

TEST_F(ExportCommands, NewAnsweredNoKeepsTheVolumesAndGoesOn)
{
    addVolume(true);
    addCubes(2);
    yes = false;
    w->clearAll();
    // A No for the volumes skips that step alone, so the question about meshes still follows.
    EXPECT_EQ(questions, QStringList({"Are you sure you want to delete all Volumes?",
                                      "Are you sure you want to delete all Meshes?"}));
    EXPECT_EQ(questionTitles, QStringList({"Volume", "Surface"}));
    EXPECT_EQ(volumeView()->volumeList.size(), 1u);
    EXPECT_EQ(polyView()->surfaceList.size(), 2u);
    // A refused step leaves no message, so the last line is still the one from the step before the
    // volumes.
    EXPECT_EQ(lastInfo(), "Couldn't find any Line!");

    yes = true;
    questions.clear();
    w->clearAll();
    EXPECT_TRUE(volumeView()->volumeList.empty());
    EXPECT_TRUE(polyView()->surfaceList.empty());
    EXPECT_EQ(lastInfo(), "All surfaces have been deleted!");
    // Emptying the list isn't enough: an actor left in the renderer would keep a deleted mesh on
    // screen.
    EXPECT_EQ(polyView()->renderer()->GetActors()->GetNumberOfItems(), 0);

    // Empty now: the panels report it, and no question is asked.
    questions.clear();
    w->clearAll();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(lastInfo(), "Couldn't find any mesh surface!");
    // The line before the last belongs to the volume step, which runs just ahead of the mesh step.
    EXPECT_EQ(infoLines().at(infoLines().size() - 2), "Couldn't find dicom or volume data!");
}

} // namespace
