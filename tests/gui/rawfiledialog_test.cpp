/*
 * Drives the raw import dialog through its real widgets and records what it asks of its host.
 * Field changes lead to a size check that sets the status text and the OK button; OK or read()
 * then imports through the host, and closing stores the fields in the settings. Form finds the
 * widgets, FakeHost logs the calls as strings, and the fixture supplies temporary files. Settings,
 * the memory override and the override cursor outlive a dialog, so the fixture resets or checks
 * them around each test.
 */
#include "modalanswer.h"
#include "data/zelvolumedata.h"
#include "gui/zelqrawfileparametersdialog.h"
#include "gui/zelrawimporthost.h"
#include "platform/zelmemory.h"
#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

using TVX::zelQRAWFileParametersDialog;
using TVX::zelVolumeData;

// The test framework finds PrintTo by argument-dependent lookup, so it has to live in QString's
// own namespace, which these macros open when Qt is built with one. It makes a failed comparison
// print readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Stands in for the main window: records every call in order, with the cursor
// that was up at the time.
struct FakeHost : TVX::zelRawImportHost
{
    QString dir;
    // The id the next volume gets. It moves when the dialog calls setNextVolumeId, so a failed
    // import must leave it as it was.
    int counter = 0;
    double factors[3] = {1.0, 1.0, 1.0};
    // Makes addVolume return null, to reach the path where no entry exists to be removed.
    bool refuseAdd = false;
    std::vector<std::string> calls;
    // Owns the volumes. The dialog gets plain pointers, valid until removeVolume or the end of the
    // host.
    std::vector<std::unique_ptr<zelVolumeData>> list;
    // One entry per status message, in step with the "status:" lines in calls.
    std::vector<bool> waitCursorAtStatus;
    // Optional hook run inside onVolumeImported, so a test can look at the state in the middle of
    // an import.
    std::function<void()> duringImported;

    QString currentDir() const override
    {
        // The interface makes this getter const, yet the call must be logged. The cast is well
        // defined because the tests create their hosts as non-const objects.
        const_cast<FakeHost *>(this)->calls.push_back("currentDir");
        return dir;
    }
    void setCurrentDir(const QString &filePath) override
    {
        calls.push_back("setCurrentDir:" + filePath.toStdString());
        // Keeps the folder of the chosen file, so the argument is a file path and not a folder.
        dir = QFileInfo(filePath).absolutePath();
    }
    void showStatusMessage(const QString &text, int timeout) override
    {
        calls.push_back("status:" + text.toStdString() + ":" + std::to_string(timeout));
        // overrideCursor() is null when no override is active, hence the test of c before its
        // shape.
        const QCursor *c = QApplication::overrideCursor();
        waitCursorAtStatus.push_back(c && c->shape() == Qt::WaitCursor);
    }
    int nextVolumeIdValue() const override
    {
        // Reading the id doesn't advance it; two reads without a setNextVolumeId between them give
        // the same number.
        const_cast<FakeHost *>(this)->calls.push_back("nextId");
        return counter;
    }
    void setNextVolumeId(int id) override
    {
        calls.push_back("setNextId:" + std::to_string(id));
        counter = id;
    }
    zelVolumeData *addVolume(int id, const std::string &name, const std::string &path) override
    {
        // Logged before the refusals below, so a rejected add still shows in calls.
        calls.push_back("add:" + std::to_string(id) + ":" + name);
        if (refuseAdd || name.empty())
            return nullptr;
        // Ids must be unique in the list, names need not be: importing one file twice gives two
        // entries of the same name.
        for (const auto &v : list)
            if (v->id == id)
                return nullptr;
        list.push_back(std::make_unique<zelVolumeData>(id, name, path));
        return list.back().get();
    }
    void removeVolume(zelVolumeData *volume) override
    {
        calls.push_back("remove");
        // The dialog may take back just the entry it added last. EXPECT doesn't stop the test, so
        // the condition is repeated below to keep pop_back off an empty list or the wrong volume.
        EXPECT_TRUE(!list.empty() && list.back().get() == volume);
        if (!list.empty() && list.back().get() == volume)
            list.pop_back();
    }
    void importResampleFactors(double out[3]) const override
    {
        const_cast<FakeHost *>(this)->calls.push_back("factors");
        for (int i = 0; i < 3; ++i)
            out[i] = factors[i];
    }
    void showVolume(zelVolumeData *volume) override
    {
        calls.push_back("show:" + std::to_string(volume->id));
        // The image must exist by the time the volume is shown, so showing has to come after
        // loading.
        EXPECT_TRUE(volume->image);
    }
    void onVolumeImported(const std::string &path, zelVolumeData *volume) override
    {
        // Logs the file name without its folder, which keeps the expected strings free of the
        // temporary path.
        const QString name = QFileInfo(QString::fromStdString(path)).fileName();
        calls.push_back("imported:" + std::to_string(volume->id) + ":" + name.toStdString());
        if (duringImported)
            duringImported();
    }
};

using qvtest::answerModal;

// The dialog's widgets, found by the form's object names.
struct Form
{
    // findChild gives null for a name or type that doesn't match, so tests assert complete()
    // before using the pointers. The widgets belong to the dialog, and a Form must not be used
    // after it is gone.
    explicit Form(zelQRAWFileParametersDialog &d)
    {
        fileEdit = d.findChild<QLineEdit *>("fileEdit");
        browse = d.findChild<QPushButton *>("browse");
        fileGroup = d.findChild<QGroupBox *>("fileGroupBox");
        paraGroup = d.findChild<QGroupBox *>("paraGroupBox");
        dims[0] = d.findChild<QSpinBox *>("dimensionX");
        dims[1] = d.findChild<QSpinBox *>("dimensionY");
        dims[2] = d.findChild<QSpinBox *>("dimensionZ");
        spacing[0] = d.findChild<QDoubleSpinBox *>("spacingX");
        spacing[1] = d.findChild<QDoubleSpinBox *>("spacingY");
        spacing[2] = d.findChild<QDoubleSpinBox *>("spacingZ");
        dataType = d.findChild<QComboBox *>("dataType");
        endianness = d.findChild<QComboBox *>("endianness");
        components = d.findChild<QSpinBox *>("numComponents");
        header = d.findChild<QSpinBox *>("headerSize");
        compression = d.findChild<QComboBox *>("compression");
        status = d.findChild<QLabel *>("statusLabel");
        buttons = d.findChild<QDialogButtonBox *>("buttonBox");
        ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        cancel = buttons ? buttons->button(QDialogButtonBox::Cancel) : nullptr;
    }
    bool complete() const
    {
        // buttons isn't listed because ok and cancel can be non-null just when the button box was
        // found.
        return fileEdit && browse && fileGroup && paraGroup && dims[0] && dims[1] && dims[2] && spacing[0]
            && spacing[1] && spacing[2] && dataType && endianness && components && header && compression
            && status && ok && cancel;
    }
    // Fills the layout fields one after another. Each changed value can rerun the size check, so
    // the status is meaningful after the last setter. Spacing, byte order and compression stay as
    // they were.
    void set(int x, int y, int z, const QString &type, int comps = 1, int head = 0)
    {
        dims[0]->setValue(x);
        dims[1]->setValue(y);
        dims[2]->setValue(z);
        dataType->setCurrentText(type);
        components->setValue(comps);
        header->setValue(head);
    }

    QLineEdit *fileEdit = nullptr;
    QPushButton *browse = nullptr, *ok = nullptr, *cancel = nullptr;
    QGroupBox *fileGroup = nullptr, *paraGroup = nullptr;
    QSpinBox *dims[3] = {}, *components = nullptr, *header = nullptr;
    QDoubleSpinBox *spacing[3] = {};
    QComboBox *dataType = nullptr, *endianness = nullptr, *compression = nullptr;
    QLabel *status = nullptr;
    QDialogButtonBox *buttons = nullptr;
};

// The order is part of the contract: tests use the position as the combo box index and pair it
// with a table of byte widths.
const QStringList typeTexts = {"Signed 8bit",  "Unsigned 8bit",  "Signed 16bit", "Unsigned 16bit",
                               "Signed 32bit", "Unsigned 32bit", "Float 32bit",  "Double 64bit"};

class RawFileDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Removing the group name drops the keys beneath it, so each test starts from the dialog's
        // defaults and not from values another test stored.
        QSettings().remove("RAWFileReader");
        dir = qvtest::makeTempDir("rawdialog");
    }
    void TearDown() override
    {
        // The memory failure case sets this to 2999; left in place it would reach later tests.
        TVX::setPhysicalMemoryBytesOverride(0);
        // Override cursors form a stack. A leftover one is reported here, then the loop pops them
        // one at a time so that the next test starts with none.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    // A file of `size` bytes (sparse past `bytes`).
    QString file(const QString &name, qint64 size, const QByteArray &bytes = {})
    {
        // WriteOnly empties an existing file, so a name used again, as in the width loop, starts
        // over. The resize below then extends or cuts it to the exact size.
        const QString path = dir + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        EXPECT_TRUE(f.resize(size));
        return path;
    }
    // Changes the file behind the dialog's back: no field changes, so the status keeps its old
    // text until something reruns the check.
    static void resize(const QString &path, qint64 size) { EXPECT_TRUE(QFile(path).resize(size)); }

    QString dir;
};

// Builds the expected status text. The percentage comes in as text so that cases can ask for
// "inf", "nan" or a value rounded to six digits.
QString sizeText(qint64 needed, const QString &percent, qint64 size)
{
    return QString("Reading %1 of %2 bytes (%3% of the file)").arg(needed).arg(size).arg(percent);
}

} // namespace

TEST_F(RawFileDialog, FormHasTheFieldsRangesAndToolTips)
{
    zelQRAWFileParametersDialog dialog;
    Form f(dialog);
    ASSERT_TRUE(f.complete());
    EXPECT_EQ(dialog.objectName(), "zelQRAWFileParametersDialog");
    EXPECT_EQ(dialog.windowTitle(), "Raw File Reader");
    EXPECT_EQ(dialog.parentWidget(), nullptr);
    EXPECT_EQ(f.fileGroup->title(), "Select File");
    EXPECT_EQ(f.paraGroup->title(), "File Parameters");
    EXPECT_EQ(f.browse->text(), "Browse");

    const char *axes = "XYZ";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(axes[i]);
        // Y may be 0 while X and Z start at 1; later tests use a zero Y to get a layout that needs
        // no voxel bytes.
        EXPECT_EQ(f.dims[i]->minimum(), i == 1 ? 0 : 1);
        EXPECT_EQ(f.dims[i]->maximum(), 99999);
        EXPECT_EQ(f.dims[i]->value(), 100);
        EXPECT_EQ(f.dims[i]->toolTip(), QString("Specify the size of the data set along %1.").arg(axes[i]));
        EXPECT_EQ(f.spacing[i]->decimals(), 9);
        EXPECT_EQ(f.spacing[i]->minimum(), 0.0);
        EXPECT_EQ(f.spacing[i]->maximum(), 9999.0);
        EXPECT_DOUBLE_EQ(f.spacing[i]->singleStep(), 0.01);
        EXPECT_EQ(f.spacing[i]->value(), 1.0);
        EXPECT_EQ(f.spacing[i]->toolTip(), QString("Specify data spacig along %1.").arg(axes[i]));
    }
    QStringList items;
    for (int i = 0; i < f.dataType->count(); ++i)
        items << f.dataType->itemText(i);
    // Comparing the complete list pins the order as well as the texts.
    EXPECT_EQ(items, typeTexts);
    EXPECT_EQ(f.dataType->currentIndex(), 0);
    EXPECT_EQ(f.dataType->toolTip(), "Type of the data.");
    ASSERT_EQ(f.endianness->count(), 2);
    EXPECT_EQ(f.endianness->itemText(0), "Little Endian");
    EXPECT_EQ(f.endianness->itemText(1), "Big Endian");
    EXPECT_EQ(f.endianness->toolTip(), "Select endian");
    EXPECT_EQ(f.components->minimum(), 1);
    EXPECT_EQ(f.components->maximum(), 3);
    EXPECT_EQ(f.components->toolTip(), "Specify number of components of the data.");
    EXPECT_EQ(f.header->minimum(), 0);
    EXPECT_EQ(f.header->maximum(), 99999999);
    EXPECT_EQ(f.header->toolTip(),
              "The header size defines the number of bytes that need to be skipped from the start of the file.");
    ASSERT_EQ(f.compression->count(), 2);
    EXPECT_EQ(f.compression->itemText(0), "No");
    EXPECT_EQ(f.compression->itemText(1), "Yes");
    EXPECT_TRUE(f.compression->toolTip().isEmpty());
    EXPECT_EQ(f.buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    // No stored path: the empty file field counts as a missing file.
    EXPECT_FALSE(f.paraGroup->isEnabled());
    EXPECT_EQ(f.status->text(), "File doesn't exists!");
    EXPECT_FALSE(f.ok->isEnabled());
}

// The bytes needed are X x Y x Z x width x components + header, and OK is on when they don't
// exceed the file size. With 256 x 256 x 100 voxels of 2 bytes that is 13107200, and a header of
// 512 raises it to 13107712, which no longer fits.
TEST_F(RawFileDialog, SizeCheckComparesTheNeededBytesWithTheFile)
{
    zelQRAWFileParametersDialog dialog;
    Form f(dialog);
    ASSERT_TRUE(f.complete());
    const QString exact = file("exact.raw", 13107200);
    const QString lessOne = file("less.raw", 13107199);
    const QString twice = file("twice.raw", 2 * 13107200);
    const QString empty = file("empty.raw", 0);
    const QString missing = dir + "/missing.raw";

    // The percentage is float arithmetic, so an empty file gives 1000 / 0 = inf and 0 / 0 = nan.
    // With one byte missing the text still rounds to 100 although OK is off, so the decision has
    // to rest on the byte counts. These need 64 bits: 99999 x 99999 x 10 x 8 is 799984000080.
    struct Case
    {
        const char *what;
        QString path;
        int x, y, z;
        QString type;
        int components, header;
        QString text; // empty: "File doesn't exists!"
        // A missing file counts as 0 bytes, so it passes when nothing is needed. A folder is
        // refused even then.
        bool ok;
    } cases[] = {
        {"exact size", exact, 256, 256, 100, "Unsigned 16bit", 1, 0, sizeText(13107200, "100", 13107200), true},
        {"header 512", exact, 256, 256, 100, "Unsigned 16bit", 1, 512, sizeText(13107712, "100.004", 13107200),
         false},
        {"one byte less", lessOne, 256, 256, 100, "Unsigned 16bit", 1, 0, sizeText(13107200, "100", 13107199), false},
        {"half the file", twice, 256, 256, 100, "Unsigned 16bit", 1, 0, sizeText(13107200, "50", 26214400), true},
        {"counts past 32 bits", exact, 99999, 99999, 10, "Double 64bit", 1, 0,
         sizeText(799984000080, QString::number(double(float(799984000080) / float(13107200) * 100.0f), 'g', 6),
                  13107200),
         false},
        {"three components", exact, 256, 256, 100, "Unsigned 8bit", 3, 0, sizeText(19660800, "150", 13107200), false},
        {"zero Y needs only the header", exact, 256, 0, 100, "Double 64bit", 1, 100,
         sizeText(100, "0.000762939", 13107200), true},
        {"empty file", empty, 10, 10, 10, "Unsigned 8bit", 1, 0, sizeText(1000, "inf", 0), false},
        {"empty file, nothing needed", empty, 10, 0, 10, "Unsigned 8bit", 1, 0, sizeText(0, "nan", 0), true},
        {"missing file", missing, 10, 10, 10, "Unsigned 8bit", 1, 0, QString(), false},
        {"missing file, nothing needed", missing, 10, 0, 10, "Unsigned 8bit", 1, 0, QString(), true},
        {"folder", dir, 10, 10, 10, "Unsigned 8bit", 1, 0, "This is a folder, not a file!", false},
        {"folder, nothing needed", dir, 10, 0, 10, "Unsigned 8bit", 1, 0, "This is a folder, not a file!", false},
        {"folder with a slash", dir + "/", 10, 0, 10, "Unsigned 8bit", 1, 0, "This is a folder, not a file!", false},
    };
    // One dialog serves all the cases, so a status or button state left over from the case before
    // would fail the next one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        f.fileEdit->setText(c.path);
        // Setting values from code works even while the parameter group is disabled; disabling
        // just blocks the user. That is why a missing file can still be given a layout here.
        f.set(c.x, c.y, c.z, c.type, c.components, c.header);
        EXPECT_EQ(f.status->text(), c.text.isEmpty() ? QString("File doesn't exists!") : c.text);
        EXPECT_EQ(f.ok->isEnabled(), c.ok);
        const bool isFile = QFileInfo(c.path).isFile();
        // The group follows the file and not the size check: a file that is too small leaves it
        // enabled so that the user can correct the layout.
        EXPECT_EQ(f.paraGroup->isEnabled(), !c.text.isEmpty() && isFile);
        EXPECT_EQ(dialog.fileSize(), isFile ? QFileInfo(c.path).size() : 0);
    }

    // The eight widths: a file of exactly 10 x 10 x 10 voxels passes, one byte less fails.
    const int widths[] = {1, 1, 2, 2, 4, 4, 4, 8};
    // t picks the type text and its width together. For "Double 64bit" a file of 8000 bytes passes
    // and one of 7999 fails.
    for (int t = 0; t < 8; ++t) {
        SCOPED_TRACE(typeTexts[t].toStdString());
        const QString path = file("w.raw", 1000 * widths[t]);
        f.fileEdit->setText(path);
        f.set(10, 10, 10, typeTexts[t]);
        EXPECT_EQ(f.status->text(), sizeText(1000 * widths[t], "100", 1000 * widths[t]));
        EXPECT_TRUE(f.ok->isEnabled());
        // A second name is used instead of shrinking w.raw, because the check runs again when the
        // text changes. It also makes the next round's w.raw a change of text.
        f.fileEdit->setText(file("w1.raw", 1000 * widths[t] - 1));
        EXPECT_FALSE(f.ok->isEnabled());
    }
}

TEST_F(RawFileDialog, OnlyLayoutFieldsAndTheFileTextRerunTheCheck)
{
    zelQRAWFileParametersDialog dialog;
    Form f(dialog);
    ASSERT_TRUE(f.complete());
    const QString path = file("grow.raw", 1000);
    f.fileEdit->setText(path);
    f.set(10, 10, 10, "Unsigned 8bit");
    ASSERT_EQ(f.status->text(), sizeText(1000, "100", 1000));

    // The file changes on disk; the fields that don't touch the layout leave the text.
    resize(path, 2000);
    // The file now has 2000 bytes, so if one of these four changes reran the check the text would
    // switch to 1000 of 2000 bytes.
    f.spacing[0]->setValue(0.5);
    f.spacing[2]->setValue(3.0);
    f.endianness->setCurrentIndex(1);
    f.compression->setCurrentIndex(1);
    EXPECT_EQ(f.status->text(), sizeText(1000, "100", 1000));

    // The changes add up, so their order matters: 20 x 10 x 10 = 2000, Y 5 halves it to 1000, Z 20
    // doubles it to 2000, two components give 4000, the header makes 4007, and 16-bit voxels give
    // 8000 + 7 = 8007.
    struct Trigger
    {
        const char *what;
        std::function<void()> change;
        qint64 needed;
    } triggers[] = {
        {"dimension X", [&] { f.dims[0]->setValue(20); }, 2000},
        {"dimension Y", [&] { f.dims[1]->setValue(5); }, 1000},
        {"dimension Z", [&] { f.dims[2]->setValue(20); }, 2000},
        {"components", [&] { f.components->setValue(2); }, 4000},
        {"header", [&] { f.header->setValue(7); }, 4007},
        {"data type", [&] { f.dataType->setCurrentIndex(3); }, 8007},
        {"file text", [&] { f.fileEdit->setText(path + " "); }, 8007},
    };
    qint64 size = 2000;
    for (const Trigger &t : triggers) {
        SCOPED_TRACE(t.what);
        // The file grows by a byte before each change, from 2001 on. Where the needed bytes stay
        // the same, an old status would still give itself away by the file size.
        resize(path, ++size);
        t.change();
        // The added space names no existing file, so the new message itself proves the rerun and
        // needed isn't compared.
        if (QString(t.what) == "file text") {
            EXPECT_EQ(f.status->text(), "File doesn't exists!");
        } else {
            // The percentage is left out of the comparison; the two byte counts are enough to tell
            // a new check from an old one.
            EXPECT_TRUE(f.status->text().startsWith(QString("Reading %1 of %2 bytes").arg(t.needed).arg(size)))
                << f.status->text().toStdString();
        }
    }
}

// Runs the three ways out of the dialog, and for each reads the settings directly and then through
// a new dialog.
TEST_F(RawFileDialog, SettingsAreStoredOnCancelCloseAndOkAndComeBack)
{
    // 2 x 3 x 4 voxels of 8 bytes with 2 components make 384 bytes, and the header of 9 brings the
    // file to 393.
    const qint64 fileBytes = 2 * 3 * 4 * 8 * 2 + 9;
    const QString path = file("kept.raw", fileBytes);
    enum End { CancelButton, CloseBox, OkButton };
    for (End end : {CancelButton, CloseBox, OkButton}) {
        SCOPED_TRACE(int(end));
        // Cleared for each way out, or the values stored by the one before could hide a missing
        // store.
        QSettings().remove("RAWFileReader");
        // Declared outside the inner block so that the host outlives the dialog holding its
        // pointer.
        FakeHost host;
        {
            zelQRAWFileParametersDialog dialog(nullptr, &host);
            Form f(dialog);
            ASSERT_TRUE(f.complete());
            f.fileEdit->setText(path);
            // The header differs by way out: 9 for Cancel, 10 for the close box. The 11 set for OK
            // is replaced before the click.
            f.set(2, 3, 4, "Double 64bit", 2, 9 + int(end));
            // Nine decimals is the spin box's full precision and 9999 its maximum, so rounding or
            // clamping on the way through the settings would show.
            f.spacing[0]->setValue(0.123456789);
            f.spacing[1]->setValue(2.5);
            f.spacing[2]->setValue(9999);
            f.endianness->setCurrentIndex(1);
            f.compression->setCurrentIndex(1);
            // Tells Cancel from the close box: Cancel emits rejected once, closing the window
            // emits nothing, yet both store the fields.
            QSignalSpy rejected(&dialog, &QDialog::rejected);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            if (end == CancelButton) {
                QTest::mouseClick(f.cancel, Qt::LeftButton);
                EXPECT_EQ(rejected.count(), 1);
            } else if (end == CloseBox) {
                dialog.close();
                EXPECT_EQ(rejected.count(), 0);
            } else {
                // A header of 11 would need 395 of the 393 bytes and keep OK disabled; 9 fits
                // exactly.
                f.header->setValue(9);
                // The import comes first, then the store.
                host.duringImported = [] { EXPECT_FALSE(QSettings().contains("RAWFileReader/DimensionX")); };
                ASSERT_TRUE(f.ok->isEnabled());
                QTest::mouseClick(f.ok, Qt::LeftButton);
                // A volume in the list shows that the click really imported, and so that the hook
                // above had its chance to run.
                EXPECT_EQ(host.list.size(), 1u);
            }
            EXPECT_FALSE(dialog.isVisible());
        }

        // Opened by path and format instead of the default constructor, which also pins the place
        // where the dialog stores its values.
        QSettings stored(qvtest::settingsFilePath(), QSettings::IniFormat);
        stored.beginGroup("RAWFileReader");
        // Matches the twelve values checked below, so an extra key fails too.
        EXPECT_EQ(stored.childKeys().size(), 12);
        EXPECT_EQ(stored.value("FilePath").toString(), path);
        EXPECT_EQ(stored.value("DimensionX").toInt(), 2);
        EXPECT_EQ(stored.value("DimensionY").toInt(), 3);
        EXPECT_EQ(stored.value("DimensionZ").toInt(), 4);
        EXPECT_DOUBLE_EQ(stored.value("SpacingX").toDouble(), 0.123456789);
        EXPECT_DOUBLE_EQ(stored.value("SpacingY").toDouble(), 2.5);
        EXPECT_DOUBLE_EQ(stored.value("SpacingZ").toDouble(), 9999);
        // The data type is stored as its text, byte order and compression as combo box indexes.
        EXPECT_EQ(stored.value("DataType").toString(), "Double 64bit");
        EXPECT_EQ(stored.value("Endianness").toInt(), 1);
        EXPECT_EQ(stored.value("Components").toInt(), 2);
        EXPECT_EQ(stored.value("HeaderSize").toInt(), end == OkButton ? 9 : 9 + int(end));
        EXPECT_EQ(stored.value("UseCompression").toInt(), 1);
        stored.endGroup();

        // A new dialog shows them again and has run the size check on them.
        zelQRAWFileParametersDialog again;
        Form g(again);
        EXPECT_EQ(g.fileEdit->text(), path);
        EXPECT_EQ(g.dims[0]->value(), 2);
        EXPECT_EQ(g.dims[1]->value(), 3);
        EXPECT_EQ(g.dims[2]->value(), 4);
        EXPECT_DOUBLE_EQ(g.spacing[0]->value(), 0.123456789);
        EXPECT_DOUBLE_EQ(g.spacing[1]->value(), 2.5);
        EXPECT_DOUBLE_EQ(g.spacing[2]->value(), 9999);
        EXPECT_EQ(g.dataType->currentText(), "Double 64bit");
        EXPECT_EQ(g.endianness->currentIndex(), 1);
        EXPECT_EQ(g.components->value(), 2);
        EXPECT_EQ(g.compression->currentIndex(), 1);
        // With header 9 this is 393 of 393 bytes and OK is on. The close box case has 394, shown
        // as 100.254%, and OK is off, so both outcomes are met after a restore.
        const qint64 needed = 2 * 3 * 4 * 8 * 2 + g.header->value();
        EXPECT_EQ(g.status->text(),
                  sizeText(needed, QString::number(double(float(needed) / float(fileBytes) * 100.0f), 'g', 6),
                           fileBytes));
        EXPECT_EQ(g.ok->isEnabled(), needed <= fileBytes);
    }
}

// Missing keys and unusable stored values must both lead to a valid form.
TEST_F(RawFileDialog, MissingSettingsGiveTheDefaultsAndAnUnknownTypeLeavesTheFirstItem)
{
    {
        zelQRAWFileParametersDialog dialog;
        Form f(dialog);
        ASSERT_TRUE(f.complete());
        EXPECT_EQ(f.fileEdit->text(), "");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(f.dims[i]->value(), 100);
            EXPECT_EQ(f.spacing[i]->value(), 1.0);
        }
        EXPECT_EQ(f.dataType->currentText(), "Signed 8bit");
        EXPECT_EQ(f.endianness->currentIndex(), 0);
        EXPECT_EQ(f.components->value(), 1);
        EXPECT_EQ(f.header->value(), 0);
        EXPECT_EQ(f.compression->currentIndex(), 0);
    }
    {
        // The stored type differs from a real item in case alone, 7 is past the two byte orders,
        // and -1 means no selection to a QComboBox. The dialog has to show the first item in all
        // three instead of an empty box.
        QSettings s;
        s.setValue("RAWFileReader/DataType", "signed 16bit");
        s.setValue("RAWFileReader/Endianness", 7);
        s.setValue("RAWFileReader/UseCompression", -1);
    }
    zelQRAWFileParametersDialog dialog;
    Form f(dialog);
    EXPECT_EQ(f.dataType->currentText(), "Signed 8bit");
    EXPECT_EQ(f.endianness->currentIndex(), 0);
    EXPECT_EQ(f.compression->currentIndex(), 0);
}

TEST_F(RawFileDialog, BrowseStartsInTheCurrentFolderAndTakesTheChosenFile)
{
    const QString chosen = file("chosen.raw", 1000);
    FakeHost host;
    // Gives the host a known folder, so the start folder seen in the file dialog can be traced
    // back to it.
    host.dir = dir;
    zelQRAWFileParametersDialog dialog(nullptr, &host);
    Form f(dialog);
    ASSERT_TRUE(f.complete());
    f.set(10, 10, 10, "Unsigned 8bit");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    // The checks on the file dialog sit in a callback. Without this flag the test could pass with
    // no dialog opened at all.
    bool seen = false;
    // Set up before the click, since the click doesn't return until the modal dialog has been
    // answered.
    answerModal<QFileDialog>([&](QFileDialog *d) {
        seen = true;
        EXPECT_EQ(d->windowTitle(), "Open File");
        // Canonical paths are compared because a temporary folder can be reached through a
        // symbolic link and then has two spellings.
        EXPECT_EQ(QFileInfo(d->directory().absolutePath()).canonicalFilePath(), QFileInfo(dir).canonicalFilePath());
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(d->nameFilters(), QStringList({"All Supported Formats (*.raw *.vol *.bin *.img)",
                                                 "RAW (*.raw *.zraw)", "Volume (*.vol)", "BIN (*.bin)",
                                                 "IMG (*.img)", ""}));
        EXPECT_EQ(d->parentWidget(), &dialog);
        d->selectFile(chosen);
        // accept() is protected in QFileDialog but public in QDialog. The cast gets past that, and
        // the virtual call still runs the file dialog's own version.
        static_cast<QDialog *>(d)->accept();
    });
    QTest::mouseClick(f.browse, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QFileInfo(f.fileEdit->text()).canonicalFilePath(), QFileInfo(chosen).canonicalFilePath());
    // Choosing a file costs exactly two host calls: the start folder is read first, then the
    // chosen path is handed back.
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0], "currentDir");
    EXPECT_EQ(host.calls[1], "setCurrentDir:" + f.fileEdit->text().toStdString());
    EXPECT_EQ(f.status->text(), sizeText(1000, "100", 1000));
    EXPECT_TRUE(f.ok->isEnabled());

    // Cancelled: the field stays, the check runs again (the file grew meanwhile).
    resize(chosen, 4000);
    host.calls.clear();
    seen = false;
    // Cancelling leaves the text alone, so no text change can trigger the check. The new 25% shows
    // that browsing reruns it by itself.
    answerModal<QFileDialog>([&](QFileDialog *d) {
        seen = true;
        d->reject();
    });
    QTest::mouseClick(f.browse, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QFileInfo(f.fileEdit->text()).canonicalFilePath(), QFileInfo(chosen).canonicalFilePath());
    // A cancelled choice must not move the host's current folder.
    EXPECT_EQ(host.calls, std::vector<std::string>{"currentDir"});
    EXPECT_EQ(f.status->text(), sizeText(1000, "25", 4000));
}

// The dialog is built without a host here; its size check and its storing of the fields must still
// work.
TEST_F(RawFileDialog, WithoutAMainWindowBrowseAndReadDoNothing)
{
    const QString path = file("plain.raw", 1000);
    zelQRAWFileParametersDialog dialog;
    Form f(dialog);
    ASSERT_TRUE(f.complete());
    f.fileEdit->setText(path);
    f.set(10, 10, 10, "Unsigned 8bit");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    bool opened = false;
    // The timer is kept because no dialog should come to answer.
    QTimer *watch = answerModal<QFileDialog>([&](QFileDialog *d) {
        opened = true;
        d->reject();
    });
    QTest::mouseClick(f.browse, Qt::LeftButton);
    // Gives the event loop time to bring up a file dialog, so that opened stays false for a
    // reason.
    QTest::qWait(50);
    EXPECT_FALSE(opened);
    // Dropped before the OK click, so that it can't catch a dialog opened later.
    delete watch;

    // OK depends on the size check alone, not on having a host to import into.
    ASSERT_TRUE(f.ok->isEnabled());
    QTest::mouseClick(f.ok, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The fields are still stored.
    EXPECT_EQ(QSettings().value("RAWFileReader/FilePath").toString(), path);
}

TEST_F(RawFileDialog, ImportCallsTheMainWindowInOrderAndCountsOnlySuccesses)
{
    // Two big-endian 16-bit voxels, 1 and 256: read little endian their order would flip.
    const QString path = file("pair.raw", 4, QByteArray("\x00\x01\x01\x00", 4));
    FakeHost host;
    // A start other than 0 shows that the id comes from the host.
    host.counter = 7;
    zelQRAWFileParametersDialog dialog(nullptr, &host);
    Form f(dialog);
    ASSERT_TRUE(f.complete());
    f.fileEdit->setText(path);
    f.set(2, 1, 1, "Unsigned 16bit");
    f.endianness->setCurrentIndex(1);
    f.spacing[0]->setValue(0.25);
    f.spacing[1]->setValue(0.5);
    f.spacing[2]->setValue(3.0);
    ASSERT_TRUE(f.ok->isEnabled());

    // Called directly, without a click on OK; the second import below goes through the button.
    dialog.read();
    // The volume joins the list before its data is loaded, and the factors are fetched in between.
    // The counter moves last, so an import that fails earlier doesn't use up an id.
    const std::vector<std::string> expected = {"nextId",    "status:Reading... please wait!:8000",
                                               "add:7:pair.raw", "factors",
                                               "show:7",    "imported:7:pair.raw",
                                               "setNextId:8"};
    EXPECT_EQ(host.calls, expected);
    // A single status message on success, shown while the wait cursor is up; the next line checks
    // that the cursor is gone afterwards.
    EXPECT_EQ(host.waitCursorAtStatus, std::vector<bool>{true});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(host.list.size(), 1u);
    const zelVolumeData &v = *host.list[0];
    EXPECT_EQ(v.name, "pair.raw");
    EXPECT_EQ(v.path, path.toStdString());
    ASSERT_TRUE(v.ushortVoxels);
    EXPECT_EQ(v.dimensions[0], 2);
    // Voxels are stretched to the full 16-bit range: the smaller value, 1, becomes 0 and the
    // larger, 256, becomes 65535. Read little endian the pair would be 256 and 1 and these two
    // results would swap.
    EXPECT_EQ(v.ushortVoxels[0], 0);
    EXPECT_EQ(v.ushortVoxels[1], 65535);
    EXPECT_DOUBLE_EQ(v.spacing[0], 0.25);
    EXPECT_DOUBLE_EQ(v.spacing[1], 0.5);
    EXPECT_DOUBLE_EQ(v.spacing[2], 3.0);
    // The form has no origin fields, so the volume must sit at 0.
    for (double o : v.origin)
        EXPECT_EQ(o, 0.0);

    // A second import of the same file: the next id, the same name; the factors are copied.
    host.calls.clear();
    // Changed between the imports, so the second volume must carry what the host says at that time
    // and not a value kept from the first.
    host.factors[0] = 0.5;
    f.endianness->setCurrentIndex(0);
    QTest::mouseClick(f.ok, Qt::LeftButton);
    ASSERT_EQ(host.list.size(), 2u);
    EXPECT_EQ(host.list[1]->id, 8);
    EXPECT_EQ(host.list[1]->name, "pair.raw");
    EXPECT_EQ(host.list[1]->resampleFactors[0], 0.5);
    // 7 and 8 are taken by the two volumes, which leaves 9 for the next.
    EXPECT_EQ(host.counter, 9);
    EXPECT_EQ(host.calls.back(), "setNextId:9");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Each failure must undo what the import did: no entry left, the same id free again, the cursor
// restored and a closing status message.
TEST_F(RawFileDialog, FailedImportsLeaveNoVolumeAndKeepTheCounter)
{
    const QString path = file("cube.raw", 1000);
    struct Case
    {
        const char *what;
        // Runs after the size check has passed and before read(), so the import itself has to
        // notice the trouble.
        std::function<void(Form &, FakeHost &)> arrange;
        bool added; // the list gave an entry, which must be removed again
    } cases[] = {
        {"zero Y", [](Form &f, FakeHost &) { f.dims[1]->setValue(0); }, true},
        {"file deleted after the check", [&](Form &, FakeHost &) { QFile::remove(path); }, true},
        {"file shortened after the check", [&](Form &, FakeHost &) { resize(path, 999); }, true},
        {"unknown type text",
         [](Form &f, FakeHost &) {
             // Renames item 0 and then selects it. The text matches no known type, although the
             // index is a valid one.
             f.dataType->setItemText(0, "Signed 12bit");
             f.dataType->setCurrentIndex(0);
         },
         true},
        {"beyond physical memory", [](Form &, FakeHost &) { TVX::setPhysicalMemoryBytesOverride(2999); }, true},
        {"the list refuses the entry", [](Form &, FakeHost &h) { h.refuseAdd = true; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the shortening of an earlier case, so each case starts with the 1000 bytes its
        // layout needs.
        resize(path, 1000);
        // Otherwise the memory limit of one case would carry over into the case that refuses the
        // entry.
        TVX::setPhysicalMemoryBytesOverride(0);
        FakeHost host;
        host.counter = 3;
        zelQRAWFileParametersDialog dialog(nullptr, &host);
        Form f(dialog);
        ASSERT_TRUE(f.complete());
        f.fileEdit->setText(path);
        f.set(10, 10, 10, "Unsigned 8bit");
        // Makes sure the dialog would have allowed the import, so the failure below comes from
        // what arrange() changes.
        ASSERT_TRUE(f.ok->isEnabled());
        c.arrange(f, host);

        // Error output is expected here; it is captured and dropped to keep it out of the test
        // log. Each capture has to be ended before the next one starts.
        testing::internal::CaptureStderr();
        dialog.read();
        testing::internal::GetCapturedStderr();

        std::vector<std::string> expected = {"nextId", "status:Reading... please wait!:8000", "add:3:cube.raw"};
        // With an entry in the list, the factors are fetched before the load fails and the entry
        // is then removed. A refused add stops before both steps.
        if (c.added) {
            expected.push_back("factors");
            expected.push_back("remove");
        }
        expected.push_back("status:Failed to import!:8000");
        EXPECT_EQ(host.calls, expected);
        EXPECT_TRUE(host.list.empty());
        // The unused id 3 stays available for the next attempt.
        EXPECT_EQ(host.counter, 3);
        // Both messages come under the wait cursor, so the failure text is sent before the cursor
        // is restored.
        EXPECT_EQ(host.waitCursorAtStatus, (std::vector<bool>{true, true}));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // The deletion case leaves no file, and the resize at the start of the next round needs
        // one to work on.
        if (!QFile::exists(path))
            file("cube.raw", 1000);
    }
}
