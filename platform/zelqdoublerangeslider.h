#pragma once
#include <QWidget>

namespace TVX {

// A horizontal slider with two handles over a double range; the lower value
// never passes the upper one. Dragging a handle emits while it moves.
class zelQDoubleRangeSlider : public QWidget
{
    Q_OBJECT
public:
    explicit zelQDoubleRangeSlider(QWidget *parent = nullptr);

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    // Swaps a reversed range and pulls both values into it.
    void setRange(double minimum, double maximum);

    double minimumValue() const { return m_lower; }
    double maximumValue() const { return m_upper; }
    // The smaller value goes to the lower handle; both are clamped into the range.
    void setValues(double a, double b);
    void setMinimumValue(double value);
    void setMaximumValue(double value);

    double singleStep() const { return m_singleStep; }
    void setSingleStep(double step);

    // Handle centres in widget coordinates, for painting, picking and tests.
    int handlePosition(double value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void minimumValueChanged(double value);
    void maximumValueChanged(double value);
    void valuesChanged(double minimum, double maximum);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum Handle { NoHandle, LowerHandle, UpperHandle };
    static constexpr int HandleWidth = 10;
    double valueAt(int x) const;
    void apply(double lower, double upper);

    double m_minimum = 0.0;
    double m_maximum = 99.0;
    double m_lower = 0.0;
    double m_upper = 99.0;
    double m_singleStep = 1.0;
    Handle m_dragged = NoHandle;
    Handle m_focused = LowerHandle;
};

} // namespace TVX
