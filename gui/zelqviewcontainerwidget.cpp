/*
 * Builds the frame around a render view: a strip of controls 18 pixels high, with room for the
 * view underneath. The base constructor makes the strip, both layouts and the popup button with
 * its panel, but leaves the strip's layout empty; each derived constructor then fills it from left
 * to right, starting with the popup button. In the slice frame the slider and spin box feed each
 * other, so either one can be read or set for the slice number. Acting on a click of a maximise
 * button is left to whoever connects to it.
 */
#include "gui/zelqviewcontainerwidget.h"

#include "platform/zelqpopupwidget.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace TVX {

const char *const zelQSliceViewContainerWidget::sliderStyleTemplate =
    "QSlider::sub-page:Horizontal { background-color: rgb(42, 130, 218); }"
    "QSlider::add-page:Horizontal { background-color: #353535; }"
    "QSlider::groove:Horizontal { background: transparent; height: 4px; }"
    "QSlider::handle:Horizontal { width: 10px; height: 8px; line-height: 8px; border: 1px solid #555555; "
    "border-radius: 5px; background: %1; margin: -4px 0px -4px 0px;}";

static const char *const borderlessButton = "QPushButton { border:none; }";

// Sets the check state and the matching icon without telling listeners. A click toggles the button
// but leaves its icon as it was, so the icon changes through this function; a null button is
// ignored.
void setMaximizeButtonChecked(QPushButton *button, bool checked)
{
    if (!button)
        return;
    const bool wasBlocked = button->blockSignals(true);
    button->setChecked(checked);
    button->setIcon(button->style()->standardIcon(checked ? QStyle::SP_TitleBarMinButton
                                                          : QStyle::SP_TitleBarMaxButton));
    // Restores the earlier state instead of passing false, so a button whose signals the caller
    // had already blocked stays blocked.
    button->blockSignals(wasBlocked);
}

static QPushButton *createMaximizeButton(QWidget *parent, int width)
{
    auto *button = new QPushButton(parent->style()->standardIcon(QStyle::SP_TitleBarMaxButton), QString(), parent);
    button->setFlat(true);
    button->setCheckable(true);
    button->setChecked(false);
    button->setFixedWidth(width);
    button->setStyleSheet(borderlessButton);
    return button;
}

// ---- base --------------------------------------------------------------------------

zelQViewContainerWidget::zelQViewContainerWidget(QWidget *parent) : QWidget(parent, Qt::WindowFlags())
{
    // Parented to the container for now: addWidget in a derived constructor moves it into
    // titleStrip, the widget that stripLayout belongs to.
    popupButton = new QPushButton(QIcon(":/Icons/down_arrow_indicator_small.png"), QString(), this);
    popupButton->setFlat(true);
    popupButton->setFixedWidth(20);
    popupButton->setAutoFillBackground(true);
    popupButton->setStyleSheet(borderlessButton);

    popupWidget = new zelQPopupWidget(popupButton);
    popupWidget->setObjectName("zelQPopupWidget");
    popupWidget->setAutoShow(true);
    popupWidget->setAutoHide(true);
    popupWidget->setEffectDuration(500);
    popupWidget->setVerticalDirection(zelQPopupWidget::TopToBottom);
    popupWidget->setHorizontalDirection(Qt::LeftToRight);
    popupWidget->setAlignment(Qt::AlignJustify | Qt::AlignBottom);
    popupWidget->setEasingCurve(QEasingCurve::OutCubic);

    mainLayout = new QVBoxLayout();
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    titleStrip = new QWidget(this);
    QPalette palette = titleStrip->palette();
    palette.setColor(QPalette::Window, QColor(82, 87, 110, 255));
    titleStrip->setPalette(palette);
    titleStrip->setAutoFillBackground(true);
    titleStrip->setFixedHeight(18);
    titleStrip->setContentsMargins(0, 0, 0, 0);

    stripLayout = new QHBoxLayout();
    stripLayout->setSpacing(2);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    titleStrip->setLayout(stripLayout);

    // First in the layout, so a view appended to mainLayout later ends up below the strip.
    mainLayout->addWidget(titleStrip);
    setLayout(mainLayout);
}

void zelQViewContainerWidget::setBackgroundColor(const QColor &_color)
{
    QPalette palette = titleStrip->palette();
    palette.setColor(titleStrip->backgroundRole(), _color);
    titleStrip->setAutoFillBackground(true);
    titleStrip->setPalette(palette);
}

// ---- 3D view container -------------------------------------------------------------

zelQ3DViewContainerWidget::zelQ3DViewContainerWidget(QWidget *parent) : zelQViewContainerWidget(parent)
{
    QPalette palette = titleStrip->palette();
    palette.setColor(QPalette::Window, QColor(82, 87, 110, 255));
    titleStrip->setPalette(palette);
    titleStrip->setAutoFillBackground(true);

    // setFixedHeight has already brought the strip's height to 18, before any layout has run, so
    // the button is 18 wide.
    maximizeButton = createMaximizeButton(this, titleStrip->height());

    // Takes up the spare width and so holds the two buttons at opposite ends; in the slice frame
    // the slider does this.
    auto *spacer = new QSpacerItem(titleStrip->width(), titleStrip->height(), QSizePolicy::Expanding,
                                   QSizePolicy::Minimum);
    stripLayout->addWidget(popupButton);
    stripLayout->addItem(spacer);
    stripLayout->addWidget(maximizeButton);
    stripLayout->setContentsMargins(0, 0, 0, 0);
}

void zelQ3DViewContainerWidget::setMaxButtonChecked(bool _b)
{
    setMaximizeButtonChecked(maximizeButton, _b);
}

// ---- slice view container ----------------------------------------------------------

zelQSliceViewContainerWidget::zelQSliceViewContainerWidget(QWidget *parent) : zelQViewContainerWidget(parent)
{
    QPalette palette = titleStrip->palette();
    palette.setColor(QPalette::Window, QColor(220, 0, 0, 255));
    titleStrip->setPalette(palette);
    titleStrip->setAutoFillBackground(true);

    // Widgets don't own the style they are given: the container does.
    QStyle *spinStyle = QStyleFactory::create("Fusion");
    QStyle *sliderStyle = QStyleFactory::create("Fusion");

    sliceSpinBox = new QSpinBox(this);
    sliceSpinBox->setFocusPolicy(Qt::WheelFocus);
    sliceSpinBox->setFixedWidth(50);
    // Keep this range equal to the slider's whenever either is changed, because each control
    // clamps what the other sends. If the box stopped at 50 and showed 10, moving the slider to 80
    // would set the box to 50, whose signal would pull the slider back to 50.
    sliceSpinBox->setRange(0, 99999);
    sliceSpinBox->setSingleStep(1);
    sliceSpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    sliceSpinBox->setAutoFillBackground(true);
    if (spinStyle) {
        spinStyle->setParent(this);
        sliceSpinBox->setStyle(spinStyle);
    }
    QPalette spinPalette = sliceSpinBox->palette();
    spinPalette.setColor(QPalette::Text, Qt::black);
    sliceSpinBox->setPalette(spinPalette);

    sliceSlider = new QSlider(Qt::Horizontal, this);
    sliceSlider->setContentsMargins(0, 0, 0, 0);
    sliceSlider->setFocusPolicy(Qt::WheelFocus);
    sliceSlider->setRange(0, 99999);
    sliceSlider->setSingleStep(1);
    sliceSlider->setAutoFillBackground(true);
    if (sliderStyle) {
        sliderStyle->setParent(this);
        sliceSlider->setStyle(sliderStyle);
    }

    maximizeButton = createMaximizeButton(this, titleStrip->height());

    stripLayout->addWidget(popupButton);
    stripLayout->addWidget(sliceSlider);
    stripLayout->addWidget(sliceSpinBox);
    stripLayout->addWidget(maximizeButton);
    stripLayout->setContentsMargins(0, 0, 0, 0);

    // Equal values emit nothing, so the pair settles after one round.
    connect(sliceSlider, &QSlider::valueChanged, sliceSpinBox, &QSpinBox::setValue);
    connect(sliceSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), sliceSlider, &QSlider::setValue);
}

// The constructor tints just the strip, so the slider and spin box take the view's colour when
// this is first called.
void zelQSliceViewContainerWidget::setBackgroundColor(const QColor &_color)
{
    zelQViewContainerWidget::setBackgroundColor(_color);

    QPalette spinPalette = sliceSpinBox->palette();
    spinPalette.setColor(QPalette::Window, _color);
    spinPalette.setColor(QPalette::Base, _color);
    sliceSpinBox->setPalette(spinPalette);

    QPalette sliderPalette = sliceSlider->palette();
    sliderPalette.setColor(QPalette::Window, _color);
    // name() gives the colour as #rrggbb without its alpha: QColor(220, 0, 0) puts #dc0000 in
    // place of %1. The template itself stays unchanged, so each call starts afresh and replaces
    // the former sheet.
    sliceSlider->setStyleSheet(QString::fromLatin1(sliderStyleTemplate).arg(_color.name()));
    sliceSlider->setPalette(sliderPalette);
}

void zelQSliceViewContainerWidget::setMaxButtonChecked(bool _b)
{
    setMaximizeButtonChecked(maximizeButton, _b);
}

} // namespace TVX
