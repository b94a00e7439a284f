#pragma once
#include "platform/zelqaxes.h"

#include <QWidget>

namespace TVX {

// A small compass of the six anatomical directions around a disc. A click
// picks the nearest label; with autoReset the pick falls back to None on
// release, silently, so each click emits exactly once.
class zelQAxesWidget : public QWidget, public zelQAxes
{
    Q_OBJECT
    Q_PROPERTY(bool autoReset READ autoReset WRITE setAutoReset)
public:
    explicit zelQAxesWidget(QWidget *parent = nullptr);

    Axis currentAxis() const { return m_currentAxis; }
    bool autoReset() const { return m_autoReset; }
    void setAutoReset(bool autoReset) { m_autoReset = autoReset; }

    // Centre of an axis label in widget coordinates (None: the disc centre).
    QPointF axisPosition(Axis axis) const;
    // The label nearest to a point.
    Axis axisAt(const QPointF &point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // Emits currentAxisChanged only when the value changes.
    void setCurrentAxis(TVX::zelQAxes::Axis axis);

signals:
    void currentAxisChanged(TVX::zelQAxes::Axis axis);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString label(Axis axis) const;

    Axis m_currentAxis = None;
    bool m_autoReset = false;
};

} // namespace TVX
