#pragma once
#include <QWidget>

class QDoubleSpinBox;
class QGridLayout;

namespace TVX {

class zelQDoubleRangeSlider;

// A two-handle slider with a spin box for each handle. The lower value stays at
// or below the upper value and both stay within the range; the slider and the
// boxes always show the stored pair.
class zelQRangeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit zelQRangeWidget(QWidget *parent = nullptr);

    double minimum() const;
    double maximum() const;
    void setRange(double minimum, double maximum);

    double minimumValue() const;
    double maximumValue() const;

    int decimals() const;
    void setDecimals(int decimals);
    double singleStep() const;
    void setSingleStep(double step);

    // Qt::AlignBottom puts the boxes below the slider, Qt::AlignTop above it;
    // anything else puts them on either side.
    Qt::Alignment spinBoxAlignment() const { return m_spinBoxAlignment; }
    void setSpinBoxAlignment(Qt::Alignment alignment);

    QDoubleSpinBox *minimumSpinBox() const { return m_minimumSpinBox; }
    QDoubleSpinBox *maximumSpinBox() const { return m_maximumSpinBox; }
    zelQDoubleRangeSlider *slider() const { return m_slider; }

public slots:
    // Stores (min(a, b), max(a, b)) clamped into the range, then emits
    // minimumValueChanged (if it changed), maximumValueChanged (if it
    // changed) and valuesChanged.
    void setValues(double a, double b);
    void setMinimumValue(double value);
    void setMaximumValue(double value);

signals:
    void minimumValueChanged(double value);
    void maximumValueChanged(double value);
    void valuesChanged(double minimum, double maximum);

private:
    void syncSpinBoxes();
    void placeWidgets();

    zelQDoubleRangeSlider *m_slider = nullptr;
    QDoubleSpinBox *m_minimumSpinBox = nullptr;
    QDoubleSpinBox *m_maximumSpinBox = nullptr;
    QGridLayout *m_layout = nullptr;
    Qt::Alignment m_spinBoxAlignment = Qt::AlignVCenter;
};

} // namespace TVX
