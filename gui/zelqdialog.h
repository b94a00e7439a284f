#pragma once
#include <QDialog>

class QDialogButtonBox;
class QGridLayout;

namespace TVX {

// Dialog base with five overridable callbacks; subclasses fill the button box.
class zelQDialog : public QDialog
{
    Q_OBJECT
public:
    zelQDialog(const QString &name, int spacing, int margin, QWidget *parent = nullptr);
    ~zelQDialog() override;

    QDialogButtonBox *buttonBox;
    QGridLayout *mainGridLayout;

public slots:
    virtual void ok_cb();
    virtual void cancel_cb();
    virtual void apply_cb(bool _b);
    virtual void reset_cb(bool _b);
    virtual void close_cb();

protected:
    void closeEvent(QCloseEvent *event) override;
};

} // namespace TVX
