#pragma once
#include <QColor>
#include <QDialog>

namespace Ui {
class zelBackgroundColorDialog;
}

namespace TVX {

class zelQBackgroundView;

// "Background Color": edits one view's single or gradient background live; Cancel
// puts back the colours the view had when the dialog was shown.
class zelBackgroundColorDialog : public QDialog
{
    Q_OBJECT
public:
    // The parent is not used: the dialog is top-level. The view may be null.
    explicit zelBackgroundColorDialog(zelQBackgroundView *view, QWidget *parent = nullptr);
    ~zelBackgroundColorDialog() override;

public slots:
    void comboType(int _index);
    void bottomColor();
    void topColor();
    void invert();
    void ok();
    void cancel();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Ui::zelBackgroundColorDialog *ui;
    zelQBackgroundView *m_view;
    QColor m_savedBottom;
    QColor m_savedTop;
    QColor m_keptTop;
};

} // namespace TVX
