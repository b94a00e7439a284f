#pragma once
// The "Volume" panel's opacity and iso-value editor: a canvas with the current volume's
// histogram behind two sets of draggable control points. The owner points the editor at
// the current volume through the two links; the point sets and the canvas need only Qt.
#include <QBrush>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPen>
#include <QPolygonF>
#include <QSizeF>
#include <QVector>
#include <QWidget>

#include <vtkPiecewiseFunction.h>
#include <vtkSmartPointer.h>
#include <vtkVolumeProperty.h>
#include <vtkWeakPointer.h>

#include <cstdint>
#include <functional>
#include <map>

class QPainter;
class QSpinBox;
class vtkImageAccumulate;
class vtkImageData;

namespace TVX {

// Scalar value -> opacity in scalar units (0 transparent, the scalar maximum opaque).
using OpacityPointMap = std::map<std::uint32_t, std::uint32_t>;

// An ordered list of control points drawn over a widget and edited there with the mouse
// or by touch; it filters the widget's events, so the widget needs no code for it. Points
// are in the widget's pixel coordinates; the set remembers the size they were placed in
// and rescales them whenever the widget's size differs, so a point keeps its relative
// position through resizes, also those made while the widget was hidden.
class zelTransferFunctionHoverPoints : public QObject
{
    Q_OBJECT
public:
    enum PointPin { PinLeft = 1, PinRight = 2, PinTop = 4, PinBottom = 8 };
    enum OrderMode { Unordered = 0, OrderByX = 1 };

    explicit zelTransferFunctionHoverPoints(QWidget *widget);

    // Clamped into the widget's rectangle; pins cleared; emits nothing.
    void replacePoints(const QPolygonF &points);
    // Moves one point under the edges, its pins and the neighbour order; an index
    // outside the list does nothing.
    void placePoint(int index, QPointF position, bool publish);
    // The points in the widget's current size.
    const QPolygonF &pointList();
    // Rescales the points when the widget's size differs from the one they are in.
    void syncToWidget();
    QSizeF pointsSize() const { return m_pointsSize; }

    // Written by the owners directly (for example pins[0] = PinTop after replacePoints).
    int handlesHidden = 0;
    int orderMode = Unordered;
    int linkMode = 2;
    QVector<unsigned> pins;
    QSizeF handleSize{11, 11};
    int selectedIndex = -1;
    bool editable = true;
    bool enabled = true;
    bool pointLinesVisible = false;
    QHash<int, int> touchAssignments; // touch id -> point index
    QPen handlePen{QColor(50, 50, 50, 191), 1};
    QBrush handleBrush{QColor(191, 191, 191, 127), Qt::SolidPattern};
    QPen linkPen{QColor(0, 0, 0, 127), 2};
    QPen pointLinePen{QColor(240, 0, 0, 80), 1};

signals:
    void pointsChanged(const QPolygonF &points);

public slots:
    // Repaints only on a change.
    void setEnabled(bool enabled);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QRectF workingRect() const;
    QPointF constrained(int index, QPointF position) const;
    int hitPoint(QPointF position) const;
    void publishChange();
    void drawHandles();
    bool mousePress(QEvent *event);
    bool touch(QEvent *event);

    QWidget *m_widget;
    QPolygonF m_points;
    QSizeF m_pointsSize; // the widget size m_points are in
};

// The editor's drawing surface: a vertical gradient, a frame and a histogram, with the
// iso set (created first, painted below) and the opacity set (created last: it sees
// every event first, so a click it takes never reaches the iso set).
class zelTransferFunctionWidget : public QWidget
{
    Q_OBJECT
public:
    zelTransferFunctionWidget(QColor color, double scalarMaximum, QWidget *parent);

    zelTransferFunctionHoverPoints *opacityPoints() const { return m_opacityPoints; }
    zelTransferFunctionHoverPoints *isoPoints() const { return m_isoPoints; }
    QSize sizeHint() const override { return QSize(150, 40); }
    // Rebuilds the cached background, after the owner changed the gradient colour.
    void regenerateBackground();

    QColor gradientColor;
    QVector<double> histogram; // one value per bin, 1.0 = full height
    double scalarMaximum;      // the owner's; the drawing does not use it
    int histogramLayerBuilds = 0; // for tests: background, frame and bars drawn anew

signals:
    void opacityChanged();
    void enableOpacityTF(bool);
    void enableIsoPoints(bool);
    void isoChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void regenerateHistogramLayer();

    QImage m_background;
    QImage m_histogramLayer; // background, frame and bars as last drawn
    qint64 m_layerBackgroundKey = 0;
    QVector<double> m_layerHistogram; // shares the bins the layer shows
    zelTransferFunctionHoverPoints *m_isoPoints;
    zelTransferFunctionHoverPoints *m_opacityPoints;
};

class zelTransferFunctionEditorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit zelTransferFunctionEditorWidget(QWidget *parent = nullptr);

    // Default ramp and iso value for the range, applied through the links (a
    // volume's import).
    void setScalarRange(double minimum, double maximum);
    // The range, and the linked volume's own curve and iso value on the canvas:
    // making a volume current shows it and writes nothing.
    void showLinkedVolume(double minimum, double maximum);
    // The iso point at the value, written to the volume whose curve the canvas shows.
    void setIsoValue(double value);
    // The same, written to the linked volume whatever the canvas shows (its blend
    // mode just changed).
    void setLinkedIsoValue(double value);
    // The iso point and its spin box only: no link is written, no signal.
    void showIsoValue(double value);
    // Points in key order, the first pinned left, the last right; no signal, the
    // opacity function is left as it is. `source`: the function whose curve they are.
    void setOpacityPoints(const OpacityPointMap &points, vtkPiecewiseFunction *source = nullptr);
    // The function's nodes as the opacity points (placed as setOpacityPoints places
    // them, unrounded); no signal, the function is left as it is.
    void showOpacityFunction(vtkPiecewiseFunction *function);
    // The function whose curve the opacity points show: the linked one after the
    // editor wrote it, another volume's after a preset; null when unknown or freed.
    vtkPiecewiseFunction *shownOpacityFunction() const { return m_shownFunction; }
    // The output of a volume's histogram accumulator; `statistics`, when given, is that
    // accumulator, whose voxel statistics are printed beside the bins.
    void setHistogram(vtkImageData *accumulatorOutput, vtkImageAccumulate *statistics = nullptr);

    double scalarMinimum() const { return m_scalarMinimum; }
    double scalarMaximum() const { return m_scalarMaximum; }
    // The iso point's scalar.
    double isoValue() const;
    const QVector<double> &histogram() const { return m_histogram; }
    zelTransferFunctionWidget *canvas() const { return m_canvas; }
    QSpinBox *opacitySpinBox() const { return m_opacitySpinBox; }
    QSpinBox *isoSpinBox() const { return m_isoSpinBox; }

    // Set by the owner when a volume becomes current, cleared before it is freed
    // (null: the editor only moves its points). Held, so a volume deleted on a path that
    // forgets to clear them cannot leave the editor pointing at freed objects.
    vtkSmartPointer<vtkVolumeProperty> volumeProperty;
    vtkSmartPointer<vtkPiecewiseFunction> scalarOpacityFunction;
    // The blend mode (vtkVolumeMapper's) of the volume whose scalar opacity the function
    // is, -1 for none. Opacity edits reach a volume only outside iso-surface mode, the
    // iso curve only in it. Unset: the enabled point set tells the mode.
    std::function<int(vtkPiecewiseFunction *)> blendModeOf;
    // The volume property of the volume whose scalar opacity the function is, null
    // for none: an iso edit goes to the volume whose curve the canvas shows. Unset:
    // the linked volumeProperty.
    std::function<vtkVolumeProperty *(vtkPiecewiseFunction *)> volumePropertyOf;

signals:
    void onUpdate();

public slots:
    void resetOpacity();
    void updateOpacity();
    void updateIso();
    void setHistogramEnabled(bool _b);
    void setIsoPointsEnabled(bool _b);
    void setIsoPointLineEnabled(bool _b);
    void setOpacityPointsEnabled(bool _b);
    void setIsoPointsEditable(bool _b);
    void setOpacityPointsEditable(bool _b);

private:
    QPolygonF toCanvasPoints(const OpacityPointMap &points) const;
    // The single iso point at the value, on the top edge.
    void placeIsoPoint(double value);
    void showOpacityPoints(const QPolygonF &points, vtkPiecewiseFunction *source);
    double toScalar(double x) const;
    // The default ramp and iso value of the stored range; the ramp is `curve`'s.
    void applyDefaults(vtkPiecewiseFunction *curve);
    void storeScalarRange(double minimum, double maximum);
    // The iso point's value into the property and, in iso-surface mode, the opaque
    // iso curve into the function; a signal.
    void writeIso(vtkPiecewiseFunction *function, vtkVolumeProperty *property);
    // The function an edit of the opacity points writes: the one they show, the linked
    // one when they were loaded without a source; null when the shown one is gone.
    vtkPiecewiseFunction *editedFunction() const;
    // Whether `function`'s volume is in the mode of the edit (iso or opacity).
    bool inModeOf(vtkPiecewiseFunction *function, bool isoEdit) const;

    zelTransferFunctionWidget *m_canvas;
    QColor m_color{255, 255, 255, 255};
    QVector<double> m_histogram;
    QSpinBox *m_opacitySpinBox;
    QSpinBox *m_isoSpinBox;
    double m_scalarMinimum = 0;
    double m_scalarMaximum = 65535;
    vtkWeakPointer<vtkPiecewiseFunction> m_shownFunction;
    // The points were loaded with their source named (m_shownFunction, maybe freed since).
    bool m_shownSourceNamed = false;
};

} // namespace TVX
