/*
 * Fills the settings form from the "ApplicationSettings" group and stores each later change under
 * its own key, so there is no apply step. The constructor ties the controls to slots that call
 * storeSetting(), then loads the stored values into them through settingValue(). Both functions
 * use a QSettings object that lives for one call, and they must name the same group to see each
 * other's values. The two static functions need no dialog object; the main window calls them to
 * read the same keys.
 */
#include "gui/zelapplicationsettingsdialog.h"

#include "ui_zelapplicationsettingsdialog.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QSettings>

#include <cstdio>

// The icons live in the static gui library; without this nothing pulls them into the program.
static void initResources()
{
    // The macro declares a function in the scope where it is used, so this helper has to stay
    // outside the namespace below or the link would fail.
    Q_INIT_RESOURCE(resources);
}

namespace TVX {

// Every write opens the store for that one access, as every reader does.
static void storeSetting(const QString &key, const QVariant &value)
{
    QSettings settings;
    settings.beginGroup("ApplicationSettings");
    settings.setValue(key, value);
    settings.endGroup();
}

zelApplicationSettingsDialog::zelApplicationSettingsDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::zelApplicationSettingsDialog)
{
    initResources();
    ui->setupUi(this);
    // The row number is used as the page number, so list rows and stacked pages must stay in the
    // same order in the form.
    connect(ui->listWidget, &QListWidget::currentRowChanged, ui->stackedWidget,
            &QStackedWidget::setCurrentIndex);
    ui->stackedWidget->setCurrentIndex(0);

    setWindowTitle(tr("Application Settings"));

    ui->listWidget->item(0)->setIcon(QIcon(":/Icons/UserInterface.png"));
    ui->listWidget->item(1)->setIcon(QIcon(":/Icons/VolumeRendering.png"));
    ui->listWidget->setIconSize(QSize(20, 20));
    ui->listWidget->setFixedWidth(130);
    for (int i = 0; i < ui->listWidget->count(); ++i)
        ui->listWidget->item(i)->setSizeHint(QSize(120, 40));

    // Connected before loading: a stored state that differs from the form's writes itself back.
    const auto boolKey = [](const char *key) {
        // Only the pointer is captured and it is read at each toggle, so the key must be a string
        // literal or live as long as the dialog.
        return [key](bool checked) { storeSetting(QLatin1String(key), checked); };
    };
    connect(ui->onExitCheckBox, &QCheckBox::toggled, this, boolKey("ConfirmOnExit"));
    connect(ui->saveSizePositionCheckBox, &QCheckBox::toggled, this, boolKey("SaveSizePositionOnExit"));
    connect(ui->showSplashCheckBox, &QCheckBox::toggled, this, boolKey("ShowSplash"));

    ui->onExitCheckBox->setChecked(settingValue("ConfirmOnExit", true).toBool());
    ui->saveSizePositionCheckBox->setChecked(settingValue("SaveSizePositionOnExit", true).toBool());
    ui->showSplashCheckBox->setChecked(settingValue("ShowSplash", true).toBool());

    connect(ui->useGPUCheckBox, &QCheckBox::toggled, this, boolKey("UseGPURendering"));
    connect(ui->gpuMemorySizeComboBox, &QComboBox::currentTextChanged, this, [](const QString &text) {
        storeSetting("GPUMemorySize", text);
        std::printf("s: %lld", static_cast<long long>(gpuMemorySizeInBytes(text)));
        std::fflush(stdout);
    });
    connect(ui->useIsoBlendCheckBox, &QCheckBox::toggled, this, boolKey("UseIsoSurfaceBlend"));
    const auto doubleKey = [](const char *key) {
        return [key](double value) { storeSetting(QLatin1String(key), value); };
    };
    connect(ui->volResampleFactorX, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            doubleKey("ResampleFactorForEveryImportX"));
    connect(ui->volResampleFactorY, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            doubleKey("ResampleFactorForEveryImportY"));
    connect(ui->volResampleFactorZ, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            doubleKey("ResampleFactorForEveryImportZ"));

    // These defaults match the ones the main window uses for the same keys, so both see the same
    // value when a key is absent.
    ui->useGPUCheckBox->setChecked(settingValue("UseGPURendering", true).toBool());
    // A stored text that is not in the list gives -1; the form's own choice then stays and the
    // stored text is left alone.
    const int gpuIndex = ui->gpuMemorySizeComboBox->findText(
        settingValue("GPUMemorySize", "0 MB (Auto)").toString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (gpuIndex >= 0)
        ui->gpuMemorySizeComboBox->setCurrentIndex(gpuIndex);
    ui->useIsoBlendCheckBox->setChecked(settingValue("UseIsoSurfaceBlend", false).toBool());
    // The spin boxes clamp an out-of-range value and then write the clamped one back.
    ui->volResampleFactorX->setValue(settingValue("ResampleFactorForEveryImportX", 1.0).toDouble());
    ui->volResampleFactorY->setValue(settingValue("ResampleFactorForEveryImportY", 1.0).toDouble());
    ui->volResampleFactorZ->setValue(settingValue("ResampleFactorForEveryImportZ", 1.0).toDouble());

    connect(ui->buttonBox->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &QWidget::close);

    // No setting behind it.
    ui->showOnLeftSideCheckBox->hide();
}

zelApplicationSettingsDialog::~zelApplicationSettingsDialog()
{
    delete ui;
}

void zelApplicationSettingsDialog::closeEvent(QCloseEvent *event)
{
    // The base handler would call reject(); accepting here hides the dialog without that.
    event->accept();
}

QVariant zelApplicationSettingsDialog::settingValue(const QString &key, const QVariant &defaultValue)
{
    QSettings settings;
    settings.beginGroup("ApplicationSettings");
    QVariant value = settings.value(key, defaultValue);
    settings.endGroup();
    return value;
}

qint64 zelApplicationSettingsDialog::gpuMemorySizeInBytes(const QString &text)
{
    // Units are double for the sake of "1.5 GB": 1.5 * 2^30 = 1610612736 bytes, while "512 MB"
    // gives 512 * 2^20 = 536870912. A text such as "2GB", without the space, matches no entry.
    static const struct { const char *text; double units; bool gb; } list[] = {
        {"0 MB (Auto)", 0, false}, {"128 MB", 128, false}, {"256 MB", 256, false},
        {"512 MB", 512, false},    {"1024 MB", 1024, false}, {"1.5 GB", 1.5, true},
        {"2 GB", 2, true},         {"3 GB", 3, true},        {"4 GB", 4, true},
        {"6 GB", 6, true},         {"8 GB", 8, true},        {"12 GB", 12, true},
        {"16 GB", 16, true},
    };
    for (const auto &entry : list)
        if (text == QLatin1String(entry.text))
            return qint64(entry.units * double(entry.gb ? (qint64(1) << 30) : (qint64(1) << 20)));
    return 0;
}

} // namespace TVX
