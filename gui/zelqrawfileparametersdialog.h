#pragma once
#include <QDialog>
#include <QtGlobal>

class QSettings;

namespace Ui {
class zelQRAWFileParametersDialog;
}

namespace TVX {

class zelRawImportHost;

// "Raw File Reader": describes a headerless volume file, checks that the file is
// large enough for the description, and on Ok imports it into the main window's
// volume view. The fields are kept in the settings group "RAWFileReader" whichever
// way the dialog ends.
class zelQRAWFileParametersDialog : public QDialog
{
    Q_OBJECT
public:
    // The parent is not used: the dialog is top-level. Without a main window the
    // dialog neither browses nor reads.
    explicit zelQRAWFileParametersDialog(QWidget *parent = nullptr, zelRawImportHost *mainWindow = nullptr);
    ~zelQRAWFileParametersDialog() override;

    void readSettings(QSettings &settings);
    void writeSettings(QSettings &settings);

    // Size in bytes of the file named in the file field at the last size check.
    qint64 fileSize() const { return m_fileSize; }

public slots:
    void onAccepted();
    void sanityCheckSize();
    void read();
    void browse_cb();
    void onRejected();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Ui::zelQRAWFileParametersDialog *ui;
    zelRawImportHost *m_mainWindow;
    qint64 m_fileSize = 0;
};

} // namespace TVX
