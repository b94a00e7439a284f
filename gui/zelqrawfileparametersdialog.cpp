/*
 * Collects the layout of a headerless volume file and imports the file through the host. Changes
 * to the path, type, dimensions, components or header size run sanityCheckSize, which compares the
 * bytes they call for with the file's size and switches Ok. Accepting runs read, which passes the
 * fields to the reader, has the volume record built meanwhile, and then shows or removes that
 * record. Accepting, rejecting and closing each store the fields for the next use.
 */
#include "gui/zelqrawfileparametersdialog.h"

#include "data/zelrawvolumereader.h"
#include "data/zelvolumedata.h"
#include "fileservice/zelfsroads.h"
#include "gui/zelrawimporthost.h"
#include "ui_zelqrawfileparametersdialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>

#include <vtkImageData.h>

namespace TVX {

namespace {

const char *const settingsGroup = "RAWFileReader";

// Keeps the wait cursor up for one scope, whichever way it is left.
struct WaitCursor
{
    // Qt keeps override cursors on a stack, so each set needs exactly one restore; a copy of this
    // object would restore twice, hence no copying.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// A stored index outside the combo would leave it without a current item.
void setIndexIfValid(QComboBox *combo, int index)
{
    if (index >= 0 && index < combo->count())
        combo->setCurrentIndex(index);
}

} // namespace

zelQRAWFileParametersDialog::zelQRAWFileParametersDialog(QWidget *, zelRawImportHost *mainWindow)
    : QDialog(nullptr), ui(new Ui::zelQRAWFileParametersDialog), m_mainWindow(mainWindow)
{
    ui->setupUi(this);
    setWindowTitle(tr("Raw File Reader"));

    connect(ui->browse, &QPushButton::clicked, this, &zelQRAWFileParametersDialog::browse_cb);
    // These fields enter the byte count. Spacing, byte order and compression don't, so they have
    // no connection.
    for (QSpinBox *box : {ui->dimensionX, ui->dimensionY, ui->dimensionZ, ui->numComponents, ui->headerSize})
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this, &zelQRAWFileParametersDialog::sanityCheckSize);
    connect(ui->dataType, SIGNAL(currentIndexChanged(int)), this, SLOT(sanityCheckSize()));
    connect(ui->fileEdit, &QLineEdit::textChanged, this, &zelQRAWFileParametersDialog::sanityCheckSize);
    connect(this, &QDialog::accepted, this, &zelQRAWFileParametersDialog::onAccepted);
    connect(this, &QDialog::rejected, this, &zelQRAWFileParametersDialog::onRejected);

    // After the connections: restoring the fields re-runs the size check. Fields
    // that come back unchanged emit nothing, so the check also runs once here and
    // a first use (no stored path) starts as a missing file, not with Ok enabled.
    QSettings settings;
    readSettings(settings);
    sanityCheckSize();
    adjustSize();
}

zelQRAWFileParametersDialog::~zelQRAWFileParametersDialog()
{
    // The form object is no QObject and has no parent to delete it; the widgets it points to
    // belong to the dialog.
    delete ui;
}

void zelQRAWFileParametersDialog::closeEvent(QCloseEvent *event)
{
    // Closing keeps the fields but is no rejection: no rejected signal.
    QSettings settings;
    writeSettings(settings);
    event->accept();
}

void zelQRAWFileParametersDialog::onAccepted()
{
    // The fields are stored after the import, whether it succeeded or not.
    read();
    QSettings settings;
    writeSettings(settings);
}

void zelQRAWFileParametersDialog::onRejected()
{
    QSettings settings;
    writeSettings(settings);
}

void zelQRAWFileParametersDialog::sanityCheckSize()
{
    // Widened to 64 bits before multiplying: 2048 x 2048 x 2048 voxels are 8589934592, too many
    // for a 32-bit int.
    const qint64 dimX = ui->dimensionX->value();
    const qint64 dimY = ui->dimensionY->value();
    const qint64 dimZ = ui->dimensionZ->value();
    const qint64 header = ui->headerSize->value();
    const qint64 components = ui->numComponents->value();
    const QString path = ui->fileEdit->text();

    const QFileInfo info(path);
    // A folder is no file: its size is not the bytes there are to read.
    const bool folder = !path.isEmpty() && info.isDir();
    const bool exists = !path.isEmpty() && info.exists() && !folder;
    m_fileSize = exists ? info.size() : 0;

    // The combo's text is the key to the voxel size, so its items must match the names
    // zelRawVoxelBytes knows.
    const qint64 bytes = zelRawVoxelBytes(ui->dataType->currentText().toStdString());
    // For example, 100 x 100 x 100 voxels of 2 bytes, one component and a 512-byte header need
    // 2000512 bytes, half of a file of 4001024 bytes.
    const qint64 needed = dimY * dimZ * dimX * bytes * components + header;
    // Single precision as shown; a missing file gives Qt's "inf" or "nan".
    const float percent = float(needed) / float(m_fileSize) * 100.0f;
    // All three places are filled in one call and go by number, not position: %2, the percentage,
    // stands last in the text but is the second argument.
    const QString text = QString("Reading %1 of %3 bytes (%2% of the file)")
                             .arg(QString::number(needed), QString::number(double(percent), 'g', 6),
                                  QString::number(m_fileSize));

    // A file longer than needed is accepted, one that is a byte short is not.
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!folder && quint64(m_fileSize) >= quint64(needed));
    if (folder) {
        ui->paraGroupBox->setEnabled(false);
        ui->statusLabel->setText(tr("This is a folder, not a file!"));
    } else if (exists) {
        ui->paraGroupBox->setEnabled(true);
        ui->statusLabel->setText(text);
    } else {
        ui->paraGroupBox->setEnabled(false);
        ui->statusLabel->setText(tr("File doesn't exists!"));
    }
}

void zelQRAWFileParametersDialog::browse_cb()
{
    if (!m_mainWindow)
        return;
    const QString file = QFileDialog::getOpenFileName(
        this, tr("Open File"), m_mainWindow->currentDir(),
        "All Supported Formats (*.raw *.vol *.bin *.img);;RAW (*.raw *.zraw);;Volume (*.vol);;BIN (*.bin);;IMG "
        "(*.img);;");
    // A cancelled file dialog returns an empty string, which leaves the path field alone.
    if (!file.isEmpty()) {
        m_mainWindow->setCurrentDir(file);
        ui->fileEdit->setText(file);
    }
    // Choosing the same path again emits no textChanged, so this call picks up a file whose size
    // has changed since.
    sanityCheckSize();
}

void zelQRAWFileParametersDialog::read()
{
    if (!m_mainWindow)
        return;
    const int dimensions[3] = {ui->dimensionX->value(), ui->dimensionY->value(), ui->dimensionZ->value()};
    const double spacing[3] = {ui->spacingX->value(), ui->spacingY->value(), ui->spacingZ->value()};
    const std::string typeText = ui->dataType->currentText().toStdString();
    // Goes by position: the combo's first entry must stay little endian, as the compression
    // combo's first entry must stay "none".
    const bool littleEndian = ui->endianness->currentIndex() == 0;
    const int components = ui->numComponents->value();
    const int headerSize = ui->headerSize->value();
    const bool compression = ui->compression->currentIndex() != 0;
    const QString path = ui->fileEdit->text();
    const std::string pathUtf8 = path.toUtf8().toStdString();
    const double origin[3] = {0.0, 0.0, 0.0};

    // The id is only looked up here. The counter moves on after a successful import, so a failed
    // one leaves the same id for the next try.
    const int id = m_mainWindow->nextVolumeIdValue();
    // Lasts until the method returns, so it also covers showing or removing the volume.
    WaitCursor waitCursor;
    m_mainWindow->showStatusMessage("Reading... please wait!", 8000);

    // The record is built while the worker reads.
    zelVolumeData *volume = nullptr;
    // Sets volume by reference from inside the read call, so the pointer says nothing until that
    // call has returned. It stays null when the host adds no record.
    const auto build = [&] {
        volume = m_mainWindow->addVolume(id, QFileInfo(path).fileName().toUtf8().toStdString(), pathUtf8);
        if (volume)
            m_mainWindow->importResampleFactors(volume->resampleFactors);
    };
    zelFsOutcome outcome;
    vtkSmartPointer<vtkImageData> image = zelFsReadRawVolume(pathUtf8, typeText, dimensions, spacing, origin,
                                                             headerSize, components, littleEndian, compression,
                                                             outcome, build);
    // The reader's lines and its reason are logged for good and failed reads alike, before the
    // result is looked at.
    for (const std::string &line : outcome.lines)
        m_mainWindow->appendInformationLine(QString::fromStdString(line));
    if (!outcome.reason.empty())
        m_mainWindow->appendInformationLine(QString::fromStdString(outcome.reason));
    bool imported = false;
    // A record without a usable image is removed again. An image without a record is dropped, and
    // the import counts as failed.
    if (volume) {
        if (image) {
            volume->setImageData(image);
            // Gives up this method's reference before the volume is shown, so the image as read
            // can be freed if the record kept a different one.
            image = nullptr;
            // The record keeps no image when its 16-bit copy or resample failed.
            imported = volume->image != nullptr;
        }
        if (imported)
            m_mainWindow->showVolume(volume);
        else
            m_mainWindow->removeVolume(volume);
    }

    if (imported) {
        m_mainWindow->onVolumeImported(pathUtf8, volume);
        m_mainWindow->setNextVolumeId(id + 1);
    } else {
        m_mainWindow->showStatusMessage("Failed to import!", 8000);
    }
}

void zelQRAWFileParametersDialog::readSettings(QSettings &settings)
{
    // On first use the defaults describe 100 x 100 x 100 voxels of one signed 8-bit component
    // without a header, 1000000 bytes in all. Setters that change a field run the size check on
    // half-restored values; only the check after the last one counts.
    settings.beginGroup(settingsGroup);
    ui->fileEdit->setText(settings.value("FilePath", "").toString());
    // A spin box pulls a stored number outside its range to the nearest limit.
    ui->dimensionX->setValue(settings.value("DimensionX", 100).toInt());
    ui->dimensionY->setValue(settings.value("DimensionY", 100).toInt());
    ui->dimensionZ->setValue(settings.value("DimensionZ", 100).toInt());
    ui->spacingX->setValue(settings.value("SpacingX", 1).toDouble());
    ui->spacingY->setValue(settings.value("SpacingY", 1).toDouble());
    ui->spacingZ->setValue(settings.value("SpacingZ", 1).toDouble());
    // A text that is no item leaves the combo as it is.
    ui->dataType->setCurrentText(settings.value("DataType", "Signed 8bit").toString());
    setIndexIfValid(ui->endianness, settings.value("Endianness", 0).toInt());
    ui->numComponents->setValue(settings.value("Components", 1).toInt());
    ui->headerSize->setValue(settings.value("HeaderSize", 0).toInt());
    setIndexIfValid(ui->compression, settings.value("UseCompression", 0).toInt());
    settings.endGroup();
}

void zelQRAWFileParametersDialog::writeSettings(QSettings &settings)
{
    // Group and keys must match readSettings. The data type is stored as text, but byte order and
    // compression as positions, so reordering those two combos changes what stored settings mean.
    settings.beginGroup(settingsGroup);
    settings.setValue("FilePath", ui->fileEdit->text());
    settings.setValue("DimensionX", ui->dimensionX->value());
    settings.setValue("DimensionY", ui->dimensionY->value());
    settings.setValue("DimensionZ", ui->dimensionZ->value());
    settings.setValue("SpacingX", ui->spacingX->value());
    settings.setValue("SpacingY", ui->spacingY->value());
    settings.setValue("SpacingZ", ui->spacingZ->value());
    settings.setValue("DataType", ui->dataType->currentText());
    settings.setValue("Endianness", ui->endianness->currentIndex());
    settings.setValue("Components", ui->numComponents->value());
    settings.setValue("HeaderSize", ui->headerSize->value());
    settings.setValue("UseCompression", ui->compression->currentIndex());
    settings.endGroup();
}

} // namespace TVX
