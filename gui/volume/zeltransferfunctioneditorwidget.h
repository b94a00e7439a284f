#pragma once
// Stand-in for the "Volume" panel's transfer-function editor: it keeps what the main
// window and the import step give it, so they can be built and tested first.
#include <QPointF>
#include <QVector>
#include <QWidget>

#include <vtkImageData.h>
#include <vtkPiecewiseFunction.h>
#include <vtkSmartPointer.h>
#include <vtkVolumeProperty.h>

namespace TVX {

class zelTransferFunctionHoverPoints : public QObject
{
    Q_OBJECT
public:
    explicit zelTransferFunctionHoverPoints(QWidget *canvas);

    // Repaints the canvas only when the flag changes.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    void setPoints(const QVector<QPointF> &points) { m_points = points; }
    const QVector<QPointF> &points() const { return m_points; }

private:
    QWidget *m_canvas;
    bool m_enabled = true;
    QVector<QPointF> m_points;
};

class zelTransferFunctionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit zelTransferFunctionWidget(QWidget *parent = nullptr);

    zelTransferFunctionHoverPoints *opacityPoints() const { return m_opacityPoints; }
    zelTransferFunctionHoverPoints *isoPoints() const { return m_isoPoints; }
    int paintCount() const { return m_paintCount; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    zelTransferFunctionHoverPoints *m_opacityPoints;
    zelTransferFunctionHoverPoints *m_isoPoints;
    int m_paintCount = 0;
};

class zelTransferFunctionEditorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit zelTransferFunctionEditorWidget(QWidget *parent = nullptr);

    void setScalarRange(double minimum, double maximum);
    void setHistogram(vtkImageData *histogram);
    void setIsoValue(double value);

    double scalarMinimum() const { return m_scalarMinimum; }
    double scalarMaximum() const { return m_scalarMaximum; }
    double isoValue() const { return m_isoValue; }
    vtkImageData *histogram() const { return m_histogram; }
    zelTransferFunctionWidget *canvas() const { return m_canvas; }

    // Set directly by the volume activation. Held, so a volume deleted later
    // cannot leave the editor pointing at freed objects.
    vtkSmartPointer<vtkPiecewiseFunction> scalarOpacityFunction;
    vtkSmartPointer<vtkVolumeProperty> volumeProperty;

private:
    zelTransferFunctionWidget *m_canvas;
    double m_scalarMinimum = 0;
    double m_scalarMaximum = 0;
    double m_isoValue = 0;
    vtkSmartPointer<vtkImageData> m_histogram;
};

} // namespace TVX
