/*
 * Couples a two-handle slider with two spin boxes, the slider being the one holder of the value
 * pair. A typed value goes from its box to the slider's setter; the slider's change signal then
 * refreshes both boxes and is passed on to listeners. Writes to the boxes from code run with their
 * signals blocked, so a value rounded for display does not travel back to the slider.
 */
#include "platform/zelqrangewidget.h"

#include "platform/zelqdoublerangeslider.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QSignalBlocker>

namespace TVX {

zelQRangeWidget::zelQRangeWidget(QWidget *parent)
    : QWidget(parent)
{
    m_slider = new zelQDoubleRangeSlider(this);
    m_minimumSpinBox = new QDoubleSpinBox(this);
    m_maximumSpinBox = new QDoubleSpinBox(this);
    m_slider->setObjectName("Slider");
    m_minimumSpinBox->setObjectName("MinimumSpinBox");
    // Commit typed values on Enter or focus loss: a half-typed upper value
    // would otherwise push the lower one down on the way.
    m_minimumSpinBox->setKeyboardTracking(false);
    m_maximumSpinBox->setKeyboardTracking(false);
    m_maximumSpinBox->setObjectName("MaximumSpinBox");

    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    placeWidgets();

    // The boxes start with Qt's default range of 0 to 99.99, which would clamp the slider's
    // values, so they take over the slider's limits before the signals are connected.
    setRange(m_slider->minimum(), m_slider->maximum());
    syncSpinBoxes();

    // The slider holds the pair; the boxes edit it and mirror it.
    connect(m_minimumSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), m_slider,
            &zelQDoubleRangeSlider::setMinimumValue);
    connect(m_maximumSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), m_slider,
            &zelQDoubleRangeSlider::setMaximumValue);
    // The boxes are refreshed before the signal goes out, so a listener that reads them sees the
    // new pair.
    connect(m_slider, &zelQDoubleRangeSlider::minimumValueChanged, this, [this](double v) {
        syncSpinBoxes();
        emit minimumValueChanged(v);
    });
    connect(m_slider, &zelQDoubleRangeSlider::maximumValueChanged, this, [this](double v) {
        syncSpinBoxes();
        emit maximumValueChanged(v);
    });
    connect(m_slider, &zelQDoubleRangeSlider::valuesChanged, this, &zelQRangeWidget::valuesChanged);
}

void zelQRangeWidget::placeWidgets()
{
    m_layout->removeWidget(m_slider);
    m_layout->removeWidget(m_minimumSpinBox);
    m_layout->removeWidget(m_maximumSpinBox);
    for (int c = 0; c < 3; ++c)
        m_layout->setColumnStretch(c, 0);
    if (m_spinBoxAlignment & (Qt::AlignBottom | Qt::AlignTop)) {
        // With AlignBottom the slider takes row 0 and the boxes row 1; with AlignTop alone the
        // rows swap. If both flags are set, bottom wins.
        const int sliderRow = (m_spinBoxAlignment & Qt::AlignBottom) ? 0 : 1;
        const int boxRow = 1 - sliderRow;
        m_layout->addWidget(m_slider, sliderRow, 0, 1, 3);
        m_layout->addWidget(m_minimumSpinBox, boxRow, 0);
        m_layout->addWidget(m_maximumSpinBox, boxRow, 2);
    } else {
        m_layout->addWidget(m_minimumSpinBox, 0, 0);
        m_layout->addWidget(m_slider, 0, 1);
        m_layout->addWidget(m_maximumSpinBox, 0, 2);
    }
    // Column 1 takes the spare width. Between the boxes that widens the slider; in a row of boxes
    // it is the gap that keeps them at the ends.
    m_layout->setColumnStretch(1, 1);
}

void zelQRangeWidget::setSpinBoxAlignment(Qt::Alignment alignment)
{
    m_spinBoxAlignment = alignment;
    placeWidgets();
}

void zelQRangeWidget::syncSpinBoxes()
{
    // At the default two decimals a stored 0.256 shows as 0.26; unblocked, that rounded value
    // would be written back to the slider.
    const QSignalBlocker b1(m_minimumSpinBox), b2(m_maximumSpinBox);
    m_minimumSpinBox->setValue(m_slider->minimumValue());
    m_maximumSpinBox->setValue(m_slider->maximumValue());
}

double zelQRangeWidget::minimum() const
{
    return m_slider->minimum();
}

double zelQRangeWidget::maximum() const
{
    return m_slider->maximum();
}

void zelQRangeWidget::setRange(double minimum, double maximum)
{
    {
        // Adjusting the boxes' limits must not feed rounded values back.
        const QSignalBlocker b1(m_minimumSpinBox), b2(m_maximumSpinBox);
        // A reversed pair such as (10, 0) is put in order, since QDoubleSpinBox would otherwise
        // reduce the range to the given minimum.
        m_minimumSpinBox->setRange(qMin(minimum, maximum), qMax(minimum, maximum));
        m_maximumSpinBox->setRange(qMin(minimum, maximum), qMax(minimum, maximum));
    }
    m_slider->setRange(minimum, maximum);
    syncSpinBoxes();
}

double zelQRangeWidget::minimumValue() const
{
    return m_slider->minimumValue();
}

double zelQRangeWidget::maximumValue() const
{
    return m_slider->maximumValue();
}

int zelQRangeWidget::decimals() const
{
    return m_minimumSpinBox->decimals();
}

// Changing the precision rounds the value a box holds, so the boxes are refilled from the slider
// afterwards. A stored 0.256 shown as 0.3 at one decimal reads 0.256 again at three.
void zelQRangeWidget::setDecimals(int decimals)
{
    {
        const QSignalBlocker b1(m_minimumSpinBox), b2(m_maximumSpinBox);
        m_minimumSpinBox->setDecimals(decimals);
        m_maximumSpinBox->setDecimals(decimals);
        m_minimumSpinBox->setRange(minimum(), maximum());
        m_maximumSpinBox->setRange(minimum(), maximum());
    }
    syncSpinBoxes();
}

double zelQRangeWidget::singleStep() const
{
    return m_slider->singleStep();
}

void zelQRangeWidget::setSingleStep(double step)
{
    // Refused before anything is set, so slider and boxes keep a common step.
    if (step <= 0.0)
        return;
    m_slider->setSingleStep(step);
    m_minimumSpinBox->setSingleStep(step);
    m_maximumSpinBox->setSingleStep(step);
}

void zelQRangeWidget::setValues(double a, double b)
{
    m_slider->setValues(a, b);
}

void zelQRangeWidget::setMinimumValue(double value)
{
    m_slider->setMinimumValue(value);
}

void zelQRangeWidget::setMaximumValue(double value)
{
    m_slider->setMaximumValue(value);
}

} // namespace TVX
