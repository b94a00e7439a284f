/*
 * Provides a dialog skeleton: a titled window with a grid layout and an empty button box, plus
 * callbacks that only log until a subclass overrides them. The subclass adds the standard buttons,
 * places the box and makes the connections; the destructor undoes that wiring before it deletes
 * box and layout.
 */
#include "gui/zelqdialog.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>

namespace TVX {

zelQDialog::zelQDialog(const QString &name, int spacing, int margin, QWidget *parent)
    : QDialog(parent, Qt::WindowFlags())
{
    setObjectName(name);
    setWindowTitle(name);
    buttonBox = new QDialogButtonBox(Qt::Horizontal, this);
    // Passing the dialog as parent installs the grid as its layout; the button box is not placed
    // in it here.
    mainGridLayout = new QGridLayout(this);
    mainGridLayout->setObjectName("main_grid_layout");
    mainGridLayout->setSpacing(spacing);
    mainGridLayout->setContentsMargins(margin, margin, margin, margin);
}

zelQDialog::~zelQDialog()
{
    // Undo exactly the wiring a subclass makes for the standard buttons it added.
    if (QPushButton *ok = buttonBox->button(QDialogButtonBox::Ok)) {
        // String-based disconnects match by signature, so they find only connections a subclass
        // made with these same SIGNAL and SLOT strings.
        disconnect(buttonBox, SIGNAL(accepted()), this, SLOT(accept()));
        disconnect(ok, SIGNAL(clicked()), this, SLOT(ok_cb()));
    }
    if (QPushButton *cancel = buttonBox->button(QDialogButtonBox::Cancel)) {
        disconnect(buttonBox, SIGNAL(rejected()), this, SLOT(reject()));
        disconnect(cancel, SIGNAL(clicked()), this, SLOT(cancel_cb()));
    }
    if (QPushButton *apply = buttonBox->button(QDialogButtonBox::Apply))
        disconnect(apply, SIGNAL(clicked(bool)), this, SLOT(apply_cb(bool)));
    if (QPushButton *reset = buttonBox->button(QDialogButtonBox::Reset))
        disconnect(reset, SIGNAL(clicked(bool)), this, SLOT(reset_cb(bool)));
    delete buttonBox;
    delete mainGridLayout;
}

void zelQDialog::ok_cb() { qDebug() << "zelQDialog: ok_cb() called."; }
void zelQDialog::cancel_cb() { qDebug() << "zelQDialog: cancel_cb() called."; }
void zelQDialog::apply_cb(bool _b)
{
    qDebug().noquote() << QStringLiteral("zelQDialog: apply_cb() called with ") + (_b ? "true" : "false");
}
void zelQDialog::reset_cb(bool _b)
{
    qDebug().noquote() << QStringLiteral("zelQDialog: reset_cb() called with ") + (_b ? "true" : "false");
}
void zelQDialog::close_cb() { qDebug() << "zelQDialog: close_cb() called."; }

// An override of close_cb runs while the dialog is still open, but it cannot veto the close: the
// event is accepted whatever it does.
void zelQDialog::closeEvent(QCloseEvent *event)
{
    close_cb();
    event->accept();
    close();
}

} // namespace TVX
