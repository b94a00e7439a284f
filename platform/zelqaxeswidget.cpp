#include "platform/zelqaxeswidget.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace TVX {

namespace {
// Label directions on the widget, as unit offsets from the centre: the
// patient seen from the front, so Right is on the viewer's left, with
// Anterior/Posterior drawn as the oblique depth axis.
struct Placement
{
    double dx, dy;
};
const Placement placements[7] = {
    {0.0, 0.0},      // None
    {-1.0, 0.0},     // Right
    {1.0, 0.0},      // Left
    {0.0, -1.0},     // Superior
    {0.0, 1.0},      // Inferior
    {-0.62, 0.62},   // Anterior (towards the viewer)
    {0.62, -0.62},   // Posterior
};
} // namespace

zelQAxesWidget::zelQAxesWidget(QWidget *parent)
    : QWidget(parent)
{
    qRegisterMetaType<TVX::zelQAxes::Axis>("TVX::zelQAxes::Axis");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize zelQAxesWidget::sizeHint() const
{
    return QSize(80, 80);
}

QSize zelQAxesWidget::minimumSizeHint() const
{
    return QSize(40, 40);
}

QString zelQAxesWidget::label(Axis axis) const
{
    static const char *const labels[7] = {"", "R", "L", "S", "I", "A", "P"};
    return QString::fromLatin1(labels[axis]);
}

QPointF zelQAxesWidget::axisPosition(Axis axis) const
{
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Leave room for the label itself at the edge.
    const double radius = std::max(1.0, std::min(width(), height()) / 2.0 - fontMetrics().height() * 0.6);
    const Placement &p = placements[axis];
    return centre + QPointF(p.dx * radius, p.dy * radius);
}

zelQAxes::Axis zelQAxesWidget::axisAt(const QPointF &point) const
{
    Axis best = Right;
    double bestDistance = 0.0;
    for (int a = Right; a <= Posterior; ++a) {
        const QPointF d = axisPosition(Axis(a)) - point;
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (a == Right || distance < bestDistance) {
            best = Axis(a);
            bestDistance = distance;
        }
    }
    return best;
}

void zelQAxesWidget::setCurrentAxis(TVX::zelQAxes::Axis axis)
{
    if (axis == m_currentAxis)
        return;
    m_currentAxis = axis;
    update();
    emit currentAxisChanged(axis);
}

void zelQAxesWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = axisPosition(None);
    const double radius = std::min(width(), height()) / 8.0;

    const QColor ink = palette().color(QPalette::WindowText);
    painter.setPen(QPen(ink, 1.0));
    for (int a = Right; a <= Posterior; a += 2) {
        // One line per axis pair, shortened so it stops short of the labels.
        const QPointF p = axisPosition(Axis(a)), q = axisPosition(Axis(a + 1));
        painter.drawLine(centre + (p - centre) * 0.7, centre + (q - centre) * 0.7);
    }
    painter.setBrush(palette().color(QPalette::Mid));
    painter.drawEllipse(centre, radius, radius);

    QFont font = painter.font();
    for (int a = Right; a <= Posterior; ++a) {
        font.setBold(a == m_currentAxis);
        painter.setFont(font);
        painter.setPen(a == m_currentAxis ? palette().color(QPalette::Highlight) : ink);
        const QPointF p = axisPosition(Axis(a));
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(label(Axis(a))) + 2, metrics.height());
        painter.drawText(QRectF(p - QPointF(size.width() / 2, size.height() / 2), size),
                         Qt::AlignCenter, label(Axis(a)));
    }
}

void zelQAxesWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setCurrentAxis(axisAt(event->localPos()));
    event->accept();
}

void zelQAxesWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_autoReset) {
        m_currentAxis = None; // back to rest without a second signal
        update();
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace TVX
