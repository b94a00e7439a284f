#pragma once
#include <QDialog>
#include <QVariant>

namespace Ui {
class zelApplicationSettingsDialog;
}

namespace TVX {

// "Application Settings": each control writes its key the moment it changes.
class zelApplicationSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit zelApplicationSettingsDialog(QWidget *parent = nullptr);
    ~zelApplicationSettingsDialog() override;

    // Value of a key of the "ApplicationSettings" group, through a store opened for this access.
    static QVariant settingValue(const QString &key, const QVariant &defaultValue = QVariant());
    // Bytes of one of the GPU memory list's texts (exact match); anything else is 0 (automatic).
    static qint64 gpuMemorySizeInBytes(const QString &text);

protected:
    // Closing only hides: the controls keep what the user set.
    void closeEvent(QCloseEvent *event) override;

private:
    Ui::zelApplicationSettingsDialog *ui;
};

} // namespace TVX
