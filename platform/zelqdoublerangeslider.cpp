/*
 * Draws and drives a slider with two handles whose values stay ordered and inside the range.
 * Setters, dragging and keys all end in apply(), the one place that changes the two values,
 * repaints for them and emits. handlePosition() and valueAt() convert between values and pixels
 * and must use the same span. Pressing picks a handle for the drag, and the arrow keys go on
 * moving that handle after release.
 */
#include "platform/zelqdoublerangeslider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace TVX {

zelQDoubleRangeSlider::zelQDoubleRangeSlider(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize zelQDoubleRangeSlider::sizeHint() const
{
    return QSize(120, 20);
}

QSize zelQDoubleRangeSlider::minimumSizeHint() const
{
    return QSize(3 * HandleWidth, 16);
}

// The new limits are stored first because apply() clamps against them. Values already inside emit
// nothing, so the repaint is requested separately to move the handles.
void zelQDoubleRangeSlider::setRange(double minimum, double maximum)
{
    if (minimum > maximum)
        std::swap(minimum, maximum);
    m_minimum = minimum;
    m_maximum = maximum;
    apply(m_lower, m_upper);
    update();
}

void zelQDoubleRangeSlider::setSingleStep(double step)
{
    if (step > 0.0)
        m_singleStep = step;
}

void zelQDoubleRangeSlider::setValues(double a, double b)
{
    apply(std::min(a, b), std::max(a, b));
}

// Pushes the upper value along when needed: with 10 and 20 set, a minimum of 30 gives 30 and 30.
// Dragging stops at the other handle instead.
void zelQDoubleRangeSlider::setMinimumValue(double value)
{
    value = std::clamp(value, m_minimum, m_maximum);
    apply(value, std::max(value, m_upper));
}

void zelQDoubleRangeSlider::setMaximumValue(double value)
{
    value = std::clamp(value, m_minimum, m_maximum);
    apply(std::min(value, m_lower), value);
}

// Expects lower <= upper; clamping keeps that order but doesn't create it.
void zelQDoubleRangeSlider::apply(double lower, double upper)
{
    lower = std::clamp(lower, m_minimum, m_maximum);
    upper = std::clamp(upper, m_minimum, m_maximum);
    const bool lowerChanged = lower != m_lower;
    const bool upperChanged = upper != m_upper;
    // Both values are stored before the first signal, so a slot that reads the slider sees the new
    // pair. Unchanged values return without a signal, which ends loops between linked widgets.
    m_lower = lower;
    m_upper = upper;
    if (!lowerChanged && !upperChanged)
        return;
    update();
    if (lowerChanged)
        emit minimumValueChanged(m_lower);
    if (upperChanged)
        emit maximumValueChanged(m_upper);
    emit valuesChanged(m_lower, m_upper);
}

int zelQDoubleRangeSlider::handlePosition(double value) const
{
    const int span = std::max(1, width() - HandleWidth);
    const double range = m_maximum - m_minimum;
    const double t = range > 0.0 ? (value - m_minimum) / range : 0.0;
    return HandleWidth / 2 + int(std::lround(t * span));
}

double zelQDoubleRangeSlider::valueAt(int x) const
{
    // At least 1, so a widget no wider than a handle doesn't divide by zero.
    const int span = std::max(1, width() - HandleWidth);
    const double t = std::clamp(double(x - HandleWidth / 2) / span, 0.0, 1.0);
    // At width 110 and range 0 to 99, x = 55 gives 49.5, which a step of 1 snaps to 50. The grid
    // starts at the minimum, not at zero.
    double v = m_minimum + t * (m_maximum - m_minimum);
    // Snap to the step grid so dragged values look like typed ones.
    v = m_minimum + std::round((v - m_minimum) / m_singleStep) * m_singleStep;
    // Rounding can step past the end: range 0 to 11 with step 3 turns 11 into 12.
    return std::clamp(v, m_minimum, m_maximum);
}

void zelQDoubleRangeSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int cy = height() / 2;
    // Runs between the handle centres at minimum and maximum, matching handlePosition().
    const QRect groove(HandleWidth / 2, cy - 2, std::max(0, width() - HandleWidth), 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Mid));
    painter.drawRoundedRect(groove, 2, 2);

    const int x0 = handlePosition(m_lower), x1 = handlePosition(m_upper);
    painter.setBrush(palette().color(isEnabled() ? QPalette::Highlight : QPalette::Dark));
    painter.drawRect(QRect(x0, cy - 2, x1 - x0, 4));

    painter.setPen(palette().color(QPalette::Shadow));
    painter.setBrush(palette().color(QPalette::Button));
    const int h = std::min(height() - 2, 14);
    for (int x : {x0, x1})
        painter.drawRoundedRect(QRectF(x - HandleWidth / 2.0, cy - h / 2.0, HandleWidth, h), 3, 3);
}

void zelQDoubleRangeSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int x = event->pos().x();
    const int d0 = std::abs(x - handlePosition(m_lower));
    const int d1 = std::abs(x - handlePosition(m_upper));
    // Equal handles: move the one the pointer is heading for.
    if (d0 < d1 || (d0 == d1 && x < handlePosition(m_lower)))
        m_dragged = LowerHandle;
    else
        m_dragged = UpperHandle;
    // m_dragged is cleared on release, while m_focused stays for the keyboard.
    m_focused = m_dragged;
    // Handled as a move too, so the handle jumps to the pointer on the press itself.
    mouseMoveEvent(event);
    event->accept();
}

void zelQDoubleRangeSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragged == LowerHandle)
        apply(std::min(valueAt(event->pos().x()), m_upper), m_upper);
    else if (m_dragged == UpperHandle)
        apply(m_lower, std::max(valueAt(event->pos().x()), m_lower));
}

void zelQDoubleRangeSlider::mouseReleaseEvent(QMouseEvent *event)
{
    // Later moves then change nothing until the next left press.
    m_dragged = NoHandle;
    QWidget::mouseReleaseEvent(event);
}

void zelQDoubleRangeSlider::keyPressEvent(QKeyEvent *event)
{
    double delta = 0.0;
    switch (event->key()) {
    case Qt::Key_Left: case Qt::Key_Down: delta = -m_singleStep; break;
    case Qt::Key_Right: case Qt::Key_Up: delta = m_singleStep; break;
    case Qt::Key_Tab: case Qt::Key_Backtab: QWidget::keyPressEvent(event); return;
    default: QWidget::keyPressEvent(event); return;
    }
    // The moved value stops at the other handle here, and apply() stops it at the end of the
    // range.
    if (m_focused == LowerHandle)
        apply(std::min(m_lower + delta, m_upper), m_upper);
    else
        apply(m_lower, std::max(m_upper + delta, m_lower));
    event->accept();
}

} // namespace TVX
