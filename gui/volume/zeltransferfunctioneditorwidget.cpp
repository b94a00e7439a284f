#include "gui/volume/zeltransferfunctioneditorwidget.h"

#include <QPainter>
#include <QVBoxLayout>

namespace TVX {

zelTransferFunctionHoverPoints::zelTransferFunctionHoverPoints(QWidget *canvas) : QObject(canvas), m_canvas(canvas) {}

void zelTransferFunctionHoverPoints::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    m_canvas->update();
}

zelTransferFunctionWidget::zelTransferFunctionWidget(QWidget *parent)
    : QWidget(parent), m_opacityPoints(new zelTransferFunctionHoverPoints(this)),
      m_isoPoints(new zelTransferFunctionHoverPoints(this))
{
    m_isoPoints->setEnabled(false);
    setMinimumHeight(120);
}

void zelTransferFunctionWidget::paintEvent(QPaintEvent *)
{
    ++m_paintCount;
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
}

zelTransferFunctionEditorWidget::zelTransferFunctionEditorWidget(QWidget *parent)
    : QWidget(parent), m_canvas(new zelTransferFunctionWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_canvas);
}

void zelTransferFunctionEditorWidget::setScalarRange(double minimum, double maximum)
{
    m_scalarMinimum = minimum;
    m_scalarMaximum = maximum;
}

void zelTransferFunctionEditorWidget::setHistogram(vtkImageData *histogram)
{
    if (histogram)
        m_histogram = histogram;
}

void zelTransferFunctionEditorWidget::setIsoValue(double value)
{
    m_isoValue = value;
    m_canvas->isoPoints()->setPoints({QPointF(value, 0)});
}

} // namespace TVX
