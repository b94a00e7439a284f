/*
 * Draws a push button with a swatch of the current colour and lets a click change it through a
 * colour dialog. In modal mode the picker blocks and its result is applied once. Otherwise a
 * single dialog stays open beside the program, its changes are applied live, and rejecting it
 * restores the colour saved when it was created.
 */
#include "gui/zelqcolorbutton.h"

#include <QColorDialog>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace TVX {

struct zelQColorButton::Private
{
    QColor previousColor;
    QColor currentColor;
    // Turns null by itself when the dialog is deleted on close, which tells onChooseColor to
    // create a new one.
    QPointer<QColorDialog> dialog;
    bool allowChangeColor = true;
    bool drawFrame = true;
    bool modal = true;
};

zelQColorButton::zelQColorButton(QWidget *parent) : QPushButton(parent), d(new Private)
{
    d->currentColor = palette().color(QPalette::Active, QPalette::Midlight);
    connect(this, &QPushButton::clicked, this, &zelQColorButton::onChooseColor);
}

zelQColorButton::~zelQColorButton()
{
    delete d;
}

QColor zelQColorButton::color() const { return d->currentColor; }

void zelQColorButton::setColor(const QColor &color)
{
    d->currentColor = color;
    update();
}

bool zelQColorButton::allowChangeColor() const { return d->allowChangeColor; }
void zelQColorButton::setAllowChangeColor(bool allow) { d->allowChangeColor = allow; }
bool zelQColorButton::drawFrame() const { return d->drawFrame; }
void zelQColorButton::setDrawFrame(bool draw) { d->drawFrame = draw; }
void zelQColorButton::setModal(bool modal) { d->modal = modal; }

void zelQColorButton::onChooseColor()
{
    if (!d->allowChangeColor)
        return;
    if (d->modal) {
        const QColor picked = QColorDialog::getColor(d->currentColor, this);
        // A cancelled picker returns an invalid colour; the current one then stays and changed()
        // isn't emitted.
        if (picked.isValid()) {
            d->currentColor = picked;
            update();
            emit changed();
        }
        return;
    }
    // A click while the dialog still exists only shows it again. previousColor is not overwritten
    // then, so rejecting goes back to the colour from before the first live change.
    if (!d->dialog) {
        d->previousColor = d->currentColor;
        d->dialog = new QColorDialog(d->currentColor, this);
        d->dialog->setOption(QColorDialog::ShowAlphaChannel, true);
        d->dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Both connections are made once per dialog; repeating them on each click would run the
        // slots several times per signal.
        connect(d->dialog.data(), &QDialog::rejected, this, &zelQColorButton::onRejected);
        connect(d->dialog.data(), &QColorDialog::currentColorChanged, this, &zelQColorButton::onColorChosen);
    }
    d->dialog->show();
}

void zelQColorButton::onColorChosen(const QColor &color)
{
    d->currentColor = color;
    update();
    emit changed();
}

void zelQColorButton::onRejected()
{
    // Listeners have already been told of the live colours, so the return to the old one must be
    // announced as well.
    d->currentColor = d->previousColor;
    update();
    emit changed();
}

void zelQColorButton::paintEvent(QPaintEvent *event)
{
    // The base class paints the frame, text and icon first; the swatch then covers its middle,
    // which is why the label is drawn a second time at the end.
    QPushButton::paintEvent(event);

    const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled
                                       : hasFocus() ? QPalette::Active
                                                    : QPalette::Inactive;
    QPainter painter(this);
    painter.setPen(palette().color(group, QPalette::ButtonText));
    // Leaves a 5 pixel margin on each side: a button of 100 by 30 gets a swatch of 90 by 20.
    const QRect swatch(5, 5, width() - 10, height() - 10);
    if (d->drawFrame) {
        painter.setBrush(QBrush(d->currentColor, Qt::SolidPattern));
        painter.drawRect(swatch);
    } else {
        painter.fillRect(swatch, QBrush(d->currentColor, Qt::SolidPattern));
    }
    // A widget accepts one active painter at a time, so this one must end before labelPainter
    // begins.
    painter.end();

    // The label goes on top of the swatch.
    QStylePainter labelPainter(this);
    QStyleOptionButton option;
    // Copies only general widget state such as the rectangle and palette; text and icon have to be
    // filled in separately.
    option.initFrom(this);
    option.text = text();
    option.icon = icon();
    option.iconSize = iconSize();
    labelPainter.drawControl(QStyle::CE_PushButtonLabel, option);
}

} // namespace TVX
