/*
 * Edits a view's two background colours live: a change goes from a button straight to the view,
 * followed by a render request. The buttons hold the working colours; showEvent() loads them from
 * the view and remembers the starting pair for cancel(). comboType() and invert() rearrange the
 * button colours and pass them on to the view. With a null view nothing is applied.
 */
#include "gui/zelbackgroundcolordialog.h"

#include "platform/zelqbackgroundview.h"
#include "ui_zelbackgroundcolordialog.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QSignalBlocker>

namespace TVX {

zelBackgroundColorDialog::zelBackgroundColorDialog(zelQBackgroundView *view, QWidget *)
    : QDialog(nullptr), ui(new Ui::zelBackgroundColorDialog), m_view(view)
{
    // The form selects "Gradient" before any of the connections below exist.
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    setWindowTitle(tr("Background Color"));
    connect(ui->comboBoxType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &zelBackgroundColorDialog::comboType);
    connect(ui->pushButtonBottom, &zelQColorButton::changed, this, &zelBackgroundColorDialog::bottomColor);
    connect(ui->pushButtonTop, &zelQColorButton::changed, this, &zelBackgroundColorDialog::topColor);
    connect(ui->checkBoxInvert, &QCheckBox::toggled, this, &zelBackgroundColorDialog::invert);
    // OK and Cancel each reach two slots: the button box closes the dialog, and the click runs
    // ok() or cancel(). The colours are restored by the click on Cancel, not by reject().
    connect(ui->buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &zelBackgroundColorDialog::ok);
    connect(ui->buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &zelBackgroundColorDialog::cancel);
    adjustSize();
    resize(265, 245);
}

zelBackgroundColorDialog::~zelBackgroundColorDialog()
{
    delete ui;
}

void zelBackgroundColorDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_view)
        return;
    m_savedBottom = m_view->backgroundColor();
    m_savedTop = m_view->backgroundColor2();
    // Gives comboType() a top colour to put back at index 1 even if index 0 was not chosen since
    // the dialog was shown.
    m_keptTop = m_savedTop;
    // setColor emits nothing: showing applies nothing.
    ui->pushButtonBottom->setColor(m_view->backgroundColor());
    ui->pushButtonTop->setColor(m_view->backgroundColor2());
}

void zelBackgroundColorDialog::closeEvent(QCloseEvent *event)
{
    // The close box keeps what has been applied.
    event->accept();
}

void zelBackgroundColorDialog::bottomColor()
{
    const QColor color = ui->pushButtonBottom->color();
    if (!m_view || !color.isValid())
        return;
    m_view->setBackgroundColor(color);
    m_view->scheduleRender();
}

void zelBackgroundColorDialog::topColor()
{
    const QColor color = ui->pushButtonTop->color();
    if (!m_view || !color.isValid())
        return;
    m_view->setBackgroundColor2(color);
    m_view->scheduleRender();
}

void zelBackgroundColorDialog::comboType(int _index)
{
    if (!m_view)
        return;
    if (_index == 0) {
        const QColor bottom = ui->pushButtonBottom->color();
        if (!bottom.isValid())
            return;
        // Taken before the top button is overwritten: with blue over black, index 0 makes both
        // black, and index 1 later puts the blue back.
        m_keptTop = ui->pushButtonTop->color();
        {
            const QSignalBlocker blocker(ui->pushButtonTop);
            ui->pushButtonTop->setColor(bottom);
        }
        // Equal ends make the gradient flat, which is how a single colour is shown.
        m_view->setBackgroundColor(bottom);
        m_view->setBackgroundColor2(bottom);
        m_view->scheduleRender();
    } else if (_index == 1) {
        {
            const QSignalBlocker blocker(ui->pushButtonTop);
            ui->pushButtonTop->setColor(m_keptTop);
        }
        bottomColor();
        topColor();
    }
}

// The checked state is not looked at: a toggle swaps the pair either way, so a second toggle
// undoes the first.
void zelBackgroundColorDialog::invert()
{
    const QColor bottom = ui->pushButtonBottom->color();
    const QColor top = ui->pushButtonTop->color();
    {
        const QSignalBlocker blockBottom(ui->pushButtonBottom);
        const QSignalBlocker blockTop(ui->pushButtonTop);
        ui->pushButtonBottom->setColor(top);
        ui->pushButtonTop->setColor(bottom);
    }
    bottomColor();
    topColor();
}

// Nothing is left to apply: the view already has the colours.
void zelBackgroundColorDialog::ok() {}

void zelBackgroundColorDialog::cancel()
{
    if (!m_view)
        return;
    // A saved colour is invalid until the dialog is first shown; the view then keeps its own.
    if (m_savedBottom.isValid())
        m_view->setBackgroundColor(m_savedBottom);
    if (m_savedTop.isValid())
        m_view->setBackgroundColor2(m_savedTop);
    m_view->scheduleRender();
}

} // namespace TVX
