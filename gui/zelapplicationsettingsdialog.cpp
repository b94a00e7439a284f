#include "gui/zelapplicationsettingsdialog.h"

#include <QSettings>

namespace TVX {

zelApplicationSettingsDialog::zelApplicationSettingsDialog(QWidget *parent) : QDialog(parent) {}

zelApplicationSettingsDialog::~zelApplicationSettingsDialog() = default;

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
