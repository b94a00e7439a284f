#pragma once
#include <QDialog>

namespace Ui {
class zelQAboutDialog;
}

namespace TVX {

// The maker's web address and the framework author's, shown in the About box.
extern const char kMakerWebAddress[];
extern const char kFrameworkAuthorWebAddress[];

// The frameless About box; its form only, filled by runAboutDialog.
class zelQAboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit zelQAboutDialog(QWidget *parent = nullptr);
    ~zelQAboutDialog() override;

    Ui::zelQAboutDialog *form() const { return ui; }

private:
    Ui::zelQAboutDialog *ui;
};

// Builds the About box (no parent), fills it from the application object and the
// given release date, runs it modally and destroys it when Ok or Escape ends it.
void runAboutDialog(const QString &releaseDate);

} // namespace TVX
