/*
 * Lets the user shape a volume's opacity curve and iso-surface value by dragging points over a
 * histogram. Each point set filters the canvas's events, keeps its points within their limits and
 * signals changes; the canvas passes the signal on, and the editor turns pixels into scalars,
 * writes them to VTK and emits onUpdate. Showing a volume goes the other way, from scalars to
 * pixels. Points are stored in pixels, so the scalar range must be set before they are placed, and
 * they are rescaled when the canvas changes size.
 */
#include "gui/volume/zeltransferfunctioneditorwidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTouchEvent>
#include <QVBoxLayout>

#include <vtkContourValues.h>
#include <vtkDataArray.h>
#include <vtkImageAccumulate.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkVolumeMapper.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace TVX {

namespace {

// A constant image can end with a scalar maximum of 0 and a collapsed canvas with a
// width of 0: such quotients count as 0, so no NaN or infinity reaches VTK or the painter.
double ratio(double numerator, double divisor)
{
    // The comparison also fails for a negative or NaN divisor, so those give 0 as well.
    return divisor > 0 ? numerator / divisor : 0.0;
}

// An inner point keeps a pixel from each neighbour: two points at one x become one
// node of the opacity function, which then holds fewer points than the canvas. Where
// the neighbours are less than two pixels apart, the point takes their middle.
double betweenNeighbours(double x, double previous, double next)
{
    // Neighbours at 100 and 110 leave 101 to 109, so a drag to 200 stops at 109. Neighbours at 100
    // and 101 would give a low of 101 above a high of 100, a range std::clamp must not be given;
    // the point then goes to 100.5.
    const double low = previous + 1, high = next - 1;
    if (low <= high)
        return std::clamp(x, low, high);
    return previous + (next - previous) / 2;
}

// Fractions are cut off, so 1365.3 gives 1365. The test is written as a negation so that NaN also
// ends as 0, and the cap keeps the cast in range, since converting a larger double would be
// undefined.
std::uint32_t toU32(double value)
{
    if (!(value > 0))
        return 0;
    return static_cast<std::uint32_t>(std::min(value, 4294967295.0));
}

// Truncation for the spin boxes. A scalar that went through pixels lands a hair below a
// whole value (1200 typed comes back as 1199.9999999999998): that still shows as 1200.
int toInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    // The nudge grows with the value: at 1200 it is about 0.0000012, enough to undo rounding noise
    // and far too little to lift 1199.99 to 1200.
    value += 1e-9 * std::max(1.0, std::abs(value));
    return static_cast<int>(
        std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// A free function has no tr() of its own, so the translation context is spelled out here; changing
// the string would cut the texts off from their translations.
QString editorText(const char *text)
{
    return QCoreApplication::translate("zelTransferFunctionEditorWidget", text);
}

} // namespace

// ---- hover points -----------------------------------------------------------------

zelTransferFunctionHoverPoints::zelTransferFunctionHoverPoints(QWidget *widget)
    : QObject(widget), m_widget(widget), m_pointsSize(widget->size())
{
    widget->installEventFilter(this);
    // Without this attribute Qt does not deliver touch events to the widget, and the filter's
    // touch branch would not run.
    widget->setAttribute(Qt::WA_AcceptTouchEvents);
    connect(this, &zelTransferFunctionHoverPoints::pointsChanged, widget, qOverload<>(&QWidget::update));
}

void zelTransferFunctionHoverPoints::setEnabled(bool on)
{
    if (enabled == on)
        return;
    enabled = on;
    if (m_widget)
        m_widget->update();
}

// This is the area the stored points were laid out for, which may differ from the widget's present
// size until syncToWidget has run.
QRectF zelTransferFunctionHoverPoints::workingRect() const
{
    return QRectF(0, 0, m_pointsSize.width(), m_pointsSize.height());
}

// Takes over a new set of points without signalling a change, so it can be used to display data.
// All pins are cleared, so a caller that wants pinned points has to set them afterwards.
void zelTransferFunctionHoverPoints::replacePoints(const QPolygonF &points)
{
    // Fingers are tied to point indices. With another number of points an index could mean a
    // different point, so the ties are dropped; with the same number a touch drag goes on.
    if (points.size() != m_points.size())
        touchAssignments.clear();
    // The points count as made for the current size; with the old size kept, the next syncToWidget
    // would scale them a second time.
    if (m_widget)
        m_pointsSize = m_widget->size();
    const QRectF r = workingRect();
    m_points.clear();
    for (const QPointF &p : points)
        m_points << QPointF(std::clamp(p.x(), r.left(), r.right()), std::clamp(p.y(), r.top(), r.bottom()));
    pins = QVector<unsigned>(m_points.size(), 0);
}

QPointF zelTransferFunctionHoverPoints::constrained(int index, QPointF position) const
{
    const QRectF r = workingRect();
    // The value call gives 0 for an index without an entry, so such a point counts as free.
    const unsigned pin = pins.value(index);
    double x = position.x();
    // A pinned coordinate is forced to its edge whatever was asked for: a point with PinLeft stays
    // at x 0 and can still move up and down.
    if (x < r.left() || (pin & PinLeft))
        x = r.left();
    else if (x > r.right() || (pin & PinRight))
        x = r.right();
    double y = position.y();
    if (y < r.top() || (pin & PinTop))
        y = r.top();
    else if (y > r.bottom() || (pin & PinBottom))
        y = r.bottom();
    // The first and last point have a neighbour on one side only and are left out; in the opacity
    // set their pins hold them in place.
    if (orderMode == OrderByX && index > 0 && index < m_points.size() - 1)
        x = betweenNeighbours(x, m_points[index - 1].x(), m_points[index + 1].x());
    return QPointF(x, y);
}

void zelTransferFunctionHoverPoints::syncToWidget()
{
    if (!m_widget)
        return;
    const QSizeF now(m_widget->size());
    if (now == m_pointsSize)
        return;
    // Scale every point first and constrain afterwards: constraining while scaling
    // would clamp a point at its not yet scaled right neighbour.
    const double sx = ratio(now.width(), m_pointsSize.width());
    const double sy = ratio(now.height(), m_pointsSize.height());
    // Stored before the constraining loop, because constrained takes its limits from this size.
    // Going from 200 to 400 pixels wide gives a factor of 2, so a point at 50 moves to 100.
    m_pointsSize = now;
    for (QPointF &p : m_points)
        p = QPointF(p.x() * sx, p.y() * sy);
    for (int i = 0; i < m_points.size(); ++i)
        m_points[i] = constrained(i, m_points[i]);
}

// Brings the points up to the current widget size first, which is why it is not const. The
// reference is to the live list and follows later edits.
const QPolygonF &zelTransferFunctionHoverPoints::pointList()
{
    syncToWidget();
    return m_points;
}

void zelTransferFunctionHoverPoints::placePoint(int index, QPointF position, bool publish)
{
    // The position is in present widget coordinates, so the stored points must be scaled to the
    // same size before it is compared with its neighbours.
    syncToWidget();
    if (index < 0 || index >= m_points.size())
        return;
    m_points[index] = constrained(index, position);
    if (publish)
        publishChange();
}

// Sorts an ordered set by x before telling anyone, since listeners read the points as a curve from
// left to right. Points with the same x keep their relative order.
void zelTransferFunctionHoverPoints::publishChange()
{
    if (orderMode != Unordered) {
        const bool selected = selectedIndex >= 0 && selectedIndex < m_points.size();
        // The sort can change indices, so the dragged point is remembered by position and looked
        // up again; otherwise the drag could carry on with another point.
        const QPointF dragged = selected ? m_points[selectedIndex] : QPointF();
        std::stable_sort(m_points.begin(), m_points.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
        if (selected)
            selectedIndex = m_points.indexOf(dragged); // QPointF's fuzzy equality
    }
    emit pointsChanged(m_points);
}

// A hit is a position inside the handle's ellipse. With an 11 x 11 handle the radius is 5.5: an
// offset of 4 and 3 gives 0.53 + 0.30 and hits, while 5 and 3 gives 0.83 + 0.30 and misses. Where
// handles overlap, the first in the list wins; -1 means no hit.
int zelTransferFunctionHoverPoints::hitPoint(QPointF position) const
{
    const double rx = handleSize.width() / 2, ry = handleSize.height() / 2;
    for (int i = 0; i < m_points.size(); ++i) {
        const double dx = ratio(position.x() - m_points[i].x(), rx);
        const double dy = ratio(position.y() - m_points[i].y(), ry);
        if (rx > 0 && ry > 0 && dx * dx + dy * dy <= 1.0)
            return i;
    }
    return -1;
}

bool zelTransferFunctionHoverPoints::mousePress(QEvent *event)
{
    // While a finger holds a point, mouse presses are swallowed so that two inputs do not edit the
    // set at once.
    if (!touchAssignments.isEmpty())
        return true;
    syncToWidget();
    auto *me = static_cast<QMouseEvent *>(event);
    const QPointF pos = me->localPos();
    const int hit = hitPoint(pos);
    if (me->button() == Qt::LeftButton) {
        if (hit >= 0) {
            selectedIndex = hit;
            return true;
        }
        // Returning false lets the press go on to the next filter and the widget, so a set that
        // may not gain points does not block the others.
        if (!editable)
            return false;
        int at = 0;
        if (orderMode == OrderByX) {
            // The new point goes before the first one to its right: with points at 0, 50 and 200,
            // a click at 120 is inserted at index 2. If none lies to the right, it goes to the
            // end.
            at = m_points.size();
            for (int i = 0; i < m_points.size(); ++i)
                if (m_points[i].x() > pos.x()) {
                    at = i;
                    break;
                }
        }
        m_points.insert(at, pos);
        // Pins and points are matched by index, so both lists have to grow at the same place.
        pins.insert(at, 0);
        // The new point is put in directly and not through placePoint, so the distance to its
        // neighbours is applied here.
        if (orderMode == OrderByX && at > 0 && at < m_points.size() - 1)
            m_points[at].setX(betweenNeighbours(pos.x(), m_points[at - 1].x(), m_points[at + 1].x()));
        selectedIndex = at;
        publishChange();
        return true;
    }
    if (me->button() == Qt::RightButton && hit >= 0 && editable) {
        // A pinned point is not deleted, which keeps the two ends of the opacity curve in place.
        // The click still counts as handled.
        if (pins.value(hit) == 0) {
            m_points.remove(hit);
            if (hit < pins.size())
                pins.remove(hit);
            if (selectedIndex == hit)
                selectedIndex = -1;
        }
        if (selectedIndex >= m_points.size())
            selectedIndex = -1;
        publishChange();
        return true;
    }
    return false;
}

bool zelTransferFunctionHoverPoints::touch(QEvent *event)
{
    syncToWidget();
    auto *te = static_cast<QTouchEvent *>(event);
    // A finger is less exact than a mouse, so the reach is much wider than the handle: 11 x 11
    // gives 132 pixels.
    const double reach = 12 * std::max(handleSize.width(), handleSize.height());
    for (const QTouchEvent::TouchPoint &tp : te->touchPoints()) {
        const int id = tp.id();
        switch (tp.state()) {
        case Qt::TouchPointPressed: {
            int found = -1;
            const QList<int> assigned = touchAssignments.values();
            // With two points and one already held, a second finger takes the other point however
            // far away it lands.
            if (m_points.size() == 2 && touchAssignments.size() == 1) {
                found = assigned.contains(0) ? 1 : 0;
            } else {
                double best = reach;
                for (int i = 0; i < m_points.size(); ++i) {
                    // A point held by one finger is not offered to another, so two fingers can't
                    // pull at the same point.
                    if (assigned.contains(i))
                        continue;
                    const QPointF d = tp.pos() - m_points[i];
                    const double distance = std::hypot(d.x(), d.y());
                    if (distance < best) {
                        best = distance;
                        found = i;
                    }
                }
            }
            if (found >= 0) {
                touchAssignments.insert(id, found);
                // The point jumps to the finger at once, and the change is published before the
                // finger moves.
                placePoint(found, tp.pos(), true);
            }
            break;
        }
        case Qt::TouchPointMoved:
            if (touchAssignments.contains(id))
                placePoint(touchAssignments.value(id), tp.pos(), true);
            break;
        case Qt::TouchPointReleased:
            if (touchAssignments.contains(id)) {
                // The last position is applied while the finger is still tied to its point;
                // removing the tie first would lose the index.
                placePoint(touchAssignments.value(id), tp.pos(), true);
                touchAssignments.remove(id);
            }
            break;
        default:
            break;
        }
    }
    // No finger holds a point, so the event is refused, which lets Qt offer the touch as mouse
    // events instead.
    if (touchAssignments.isEmpty()) {
        event->ignore();
        return false;
    }
    event->accept();
    return true;
}

// Draws the vertical lines first, then the connecting line and the handles last, so that the
// handles stay on top. It opens a painter on the widget and therefore has to run during the
// widget's paint event.
void zelTransferFunctionHoverPoints::drawHandles()
{
    syncToWidget();
    QPainter p(m_widget);
    p.setRenderHint(QPainter::Antialiasing);
    if (pointLinesVisible) {
        p.setPen(pointLinePen);
        for (const QPointF &pt : m_points) {
            const int x = static_cast<int>(pt.x());
            p.drawLine(x, 0, x, m_widget->height());
        }
    }
    // Either a pen without style or a linkMode of 0 turns the connecting line off.
    if (linkPen.style() != Qt::NoPen && linkMode != 0) {
        p.setPen(linkPen);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(m_points);
    }
    if (!handlesHidden) {
        p.setPen(handlePen);
        p.setBrush(handleBrush);
        const double w = handleSize.width(), h = handleSize.height();
        for (const QPointF &pt : m_points)
            p.drawEllipse(QRectF(pt.x() - w / 2, pt.y() - h / 2, w, h));
    }
}

bool zelTransferFunctionHoverPoints::eventFilter(QObject *object, QEvent *event)
{
    // While the widget pointer is clear the set is re-sending a paint event to its widget.
    if (!m_widget || object != m_widget)
        return false;
    // A set that is disabled or has hidden handles ignores mouse and touch, but it still follows a
    // resize, so its points fit when it is switched on again.
    const bool input = !handlesHidden && enabled;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return input && mousePress(event);
    case QEvent::MouseButtonRelease:
        if (!input)
            return false;
        if (!touchAssignments.isEmpty())
            return true;
        selectedIndex = -1;
        return false;
    case QEvent::MouseMove:
        if (!input)
            return false;
        if (!touchAssignments.isEmpty())
            return true;
        // A point moves just while selectedIndex is set, which a press does and a release undoes.
        if (selectedIndex >= 0)
            placePoint(selectedIndex, static_cast<QMouseEvent *>(event)->localPos(), true);
        return false;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        return input && touch(event);
    case QEvent::TouchEnd:
        if (!input)
            return false;
        if (!touchAssignments.isEmpty())
            return true;
        event->ignore();
        return false;
    case QEvent::Resize:
        syncToWidget();
        return false;
    case QEvent::Paint: {
        if (!enabled)
            return false;
        // The widget and the sets installed before this one paint first.
        QWidget *widget = m_widget;
        m_widget = nullptr;
        QApplication::sendEvent(widget, event);
        // Put back before drawHandles, which paints on this widget.
        m_widget = widget;
        drawHandles();
        // The widget has already painted through the re-sent event; letting this one continue
        // would paint the canvas over the handles.
        return true;
    }
    default:
        return false;
    }
}

// ---- canvas -----------------------------------------------------------------------

zelTransferFunctionWidget::zelTransferFunctionWidget(QColor color, double maximum, QWidget *parent)
    : QWidget(parent), gradientColor(color), scalarMaximum(maximum)
{
    // The paint event covers the whole canvas with an opaque picture, so Qt need not clear it
    // first, which avoids flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // The iso marker is a single point that can be dragged but not added or deleted by mouse, and
    // it stays off until enableIsoPoints is emitted.
    m_isoPoints = new zelTransferFunctionHoverPoints(this);
    m_isoPoints->linkMode = 1;
    m_isoPoints->orderMode = zelTransferFunctionHoverPoints::Unordered;
    m_isoPoints->handlePen = QPen(QColor(0, 255, 255, 191), 1);
    m_isoPoints->handleSize = QSizeF(13, 13);
    m_isoPoints->editable = false;
    m_isoPoints->setEnabled(false);
    connect(this, &zelTransferFunctionWidget::enableIsoPoints, m_isoPoints, &zelTransferFunctionHoverPoints::setEnabled);
    connect(m_isoPoints, &zelTransferFunctionHoverPoints::pointsChanged, this, &zelTransferFunctionWidget::isoChanged);

    // The order of creation matters: Qt asks the filter installed last first. The opacity set
    // therefore sees each press before the iso set, and its handles are drawn above the iso
    // marker. While it is enabled and editable it takes all left presses, so the iso marker can be
    // dragged just when that set lets the press through.
    m_opacityPoints = new zelTransferFunctionHoverPoints(this);
    m_opacityPoints->linkMode = 1;
    m_opacityPoints->orderMode = zelTransferFunctionHoverPoints::OrderByX;
    m_opacityPoints->handlePen = QPen(QColor(0, 255, 255, 191), 1);
    m_opacityPoints->handleSize = QSizeF(11, 11);
    m_opacityPoints->editable = true;
    m_opacityPoints->setEnabled(true);
    connect(this, &zelTransferFunctionWidget::enableOpacityTF, m_opacityPoints,
            &zelTransferFunctionHoverPoints::setEnabled);
    connect(m_opacityPoints, &zelTransferFunctionHoverPoints::pointsChanged, this,
            &zelTransferFunctionWidget::opacityChanged);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMinimumSize(50, 50);
}

// Has to be called after gradientColor changes, because paintEvent checks the size of the
// background and not its colour. A canvas without area gives a null image, on which no painter can
// work.
void zelTransferFunctionWidget::regenerateBackground()
{
    m_background = QImage(size(), QImage::Format_RGB32);
    if (m_background.isNull())
        return;
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, gradientColor);
    gradient.setColorAt(1, Qt::black);
    QPainter p(&m_background);
    p.fillRect(rect(), gradient);
}

// The background, frame and histogram bars, drawn again only when one of them
// changed: a moved point or marker repaints over the same picture, and a bar per
// bin (65536 of them) costs more to draw than the rest of the canvas.
void zelTransferFunctionWidget::regenerateHistogramLayer()
{
    ++histogramLayerBuilds;
    const qreal ratio = devicePixelRatioF();
    // The picture is built in device pixels to stay sharp: at a ratio of 2, a 300 x 125 canvas
    // gives 600 x 250. Setting the ratio on the image lets the drawing below keep using widget
    // coordinates.
    m_histogramLayer = QImage(size() * ratio, QImage::Format_RGB32);
    m_histogramLayer.setDevicePixelRatio(ratio);
    // The key and the held bins record what this layer was drawn from; paintEvent compares both to
    // decide whether it is out of date.
    m_layerBackgroundKey = m_background.cacheKey();
    m_layerHistogram = histogram;
    // Read through the held copy: a non-const read of the shared bins would detach them.
    const QVector<double> &bins = m_layerHistogram;
    if (m_histogramLayer.isNull())
        return;
    QPainter p(&m_histogramLayer);
    p.drawImage(0, 0, m_background);
    p.setPen(QColor(10, 147, 205, 255));
    p.drawRect(0, 0, width() - 1, height() - 1);

    const int n = bins.size();
    if (n == 0)
        return;
    const double bottom = height() - 1;
    QVector<QLineF> lines;
    lines.reserve(n);
    for (int i = 0; i < n; ++i) {
        // Bins are spread over the width: with 65536 bins on a canvas 301 wide, bin 32768 lands at
        // x 150. The 64-bit product keeps many bins on a wide canvas from overflowing an int.
        const double x = double(qint64(i) * (width() - 1)) / n;
        const double value = std::isfinite(bins[i]) ? bins[i] : 0.0;
        // Past the top is clipped anyway; the bound keeps huge values out of the painter.
        const double top = std::max(-1.0, bottom - bottom * value);
        lines << QLineF(x, bottom, x, top);
    }
    p.drawLines(lines);
}

void zelTransferFunctionWidget::paintEvent(QPaintEvent *)
{
    if (m_background.isNull() || m_background.size() != size())
        regenerateBackground();
    // The held copy shares the drawn bins: a new or edited histogram no longer does.
    const qreal ratio = devicePixelRatioF();
    // Both sides of the size test use the same rounding of size times ratio, so a fractional ratio
    // such as 1.25 does not cause a rebuild on each paint.
    if (m_histogramLayer.isNull() || m_histogramLayer.size() != size() * ratio
        || m_histogramLayer.devicePixelRatio() != ratio || m_layerBackgroundKey != m_background.cacheKey()
        || !histogram.isSharedWith(m_layerHistogram))
        regenerateHistogramLayer();
    QPainter p(this);
    p.drawImage(0, 0, m_histogramLayer);
}

// ---- editor -----------------------------------------------------------------------

zelTransferFunctionEditorWidget::zelTransferFunctionEditorWidget(QWidget *parent) : QWidget(parent)
{
    m_canvas = new zelTransferFunctionWidget(m_color, 65535, this);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    m_canvas->setToolTip(editorText("Opacity Value\nLeft click to select a point and add a new point.\nHold left "
                                    "mouse button to move selected point.\nClick right mouse button to delete a "
                                    "point."));
    m_canvas->setMinimumHeight(125);

    auto makeSpinBox = [this](const char *toolTip) {
        auto *box = new QSpinBox(this);
        box->setFrame(false);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        box->setRange(0, 65535);
        box->setValue(0);
        box->setToolTip(editorText(toolTip));
        return box;
    };
    // This box is a display: updateOpacity fills it with the selected point's scalar, and unlike
    // the iso box it gets no connection here.
    m_opacitySpinBox = makeSpinBox("Value of the opacity point.");
    m_isoSpinBox = makeSpinBox("Value of the iso-surface point.");
    auto *spinRow = new QHBoxLayout;
    spinRow->setSpacing(0);
    spinRow->setContentsMargins(0, 0, 0, 0);
    spinRow->addWidget(m_opacitySpinBox);
    spinRow->addStretch(1);
    spinRow->addWidget(m_isoSpinBox);

    auto *inner = new QVBoxLayout;
    inner->setSpacing(5);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(m_canvas);
    inner->addLayout(spinRow);
    mainLayout->addLayout(inner);

    auto *reset = new QPushButton(editorText("Reset"), this);
    reset->setToolTip(editorText("Reset the opacity transfer function."));
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonRow->addWidget(reset);
    mainLayout->addLayout(buttonRow);

    connect(m_canvas, &zelTransferFunctionWidget::opacityChanged, this,
            &zelTransferFunctionEditorWidget::updateOpacity);
    connect(m_canvas, &zelTransferFunctionWidget::isoChanged, this, &zelTransferFunctionEditorWidget::updateIso);
    connect(reset, &QPushButton::pressed, this, &zelTransferFunctionEditorWidget::resetOpacity);
    // Reacts when editing ends, by Enter or by leaving the box, and not on each typed digit, so
    // 1200 is not applied as 1, 12 and 120 on the way.
    connect(m_isoSpinBox, &QSpinBox::editingFinished, this, [this] {
        setIsoValue(m_isoSpinBox->value());
        m_canvas->update();
    });

    m_canvas->gradientColor = m_color;
    m_canvas->regenerateBackground();
    m_canvas->update();
    setScalarRange(0, 65535);
    m_canvas->update();
}

// Keys and values are both on the scalar scale, and y grows downwards. With a maximum of 4000 on a
// 400 x 125 canvas, the entry 1000 to 2000 becomes x 100 and y 62.5; a value equal to the maximum
// lies at y 0.
QPolygonF zelTransferFunctionEditorWidget::toCanvasPoints(const OpacityPointMap &points) const
{
    const double w = m_canvas->width(), h = m_canvas->height();
    QPolygonF result;
    for (const auto &entry : points)
        result << QPointF(ratio(double(entry.first) * w, m_scalarMaximum),
                          (1.0 - ratio(double(entry.second), m_scalarMaximum)) * h);
    return result;
}

// The inverse of the x conversion in toCanvasPoints: with the same numbers, x 100 gives back 1000.
double zelTransferFunctionEditorWidget::toScalar(double x) const
{
    return ratio(x * m_scalarMaximum, m_canvas->width());
}

// Changes the scale without moving a point, so pixels already placed now stand for other scalars.
// Callers have to place the points again straight after it.
void zelTransferFunctionEditorWidget::storeScalarRange(double minimum, double maximum)
{
    m_scalarMinimum = minimum;
    m_scalarMaximum = maximum;
    m_canvas->scalarMaximum = maximum;
}

void zelTransferFunctionEditorWidget::setScalarRange(double minimum, double maximum)
{
    storeScalarRange(minimum, maximum);
    applyDefaults(scalarOpacityFunction);
}

// Displays what the linked function and property already hold and writes nothing back, whereas
// setScalarRange replaces the curve with the default ramp.
void zelTransferFunctionEditorWidget::showLinkedVolume(double minimum, double maximum)
{
    storeScalarRange(minimum, maximum);
    if (scalarOpacityFunction)
        showOpacityFunction(scalarOpacityFunction);
    vtkContourValues *iso = volumeProperty ? volumeProperty->GetIsoSurfaceValues() : nullptr;
    // VTK reads before its list when asked for a value it does not hold.
    if (iso && iso->GetNumberOfContours() > 0)
        showIsoValue(iso->GetValue(0));
}

// For a range of 0 to 3000 the ramp has the points 0 and 1000 at zero and 1500 and 3000 at full
// opacity, and the iso value is 1500. Equal keys fall together in the map, so a maximum of 0
// leaves one point.
void zelTransferFunctionEditorWidget::applyDefaults(vtkPiecewiseFunction *curve)
{
    const double minimum = m_scalarMinimum, maximum = m_scalarMaximum;
    OpacityPointMap ramp;
    ramp[0] = 0;
    ramp[toU32((1.1 * minimum + maximum) / 3)] = 0;
    ramp[toU32((1.5 * maximum + minimum) / 3)] = toU32(maximum);
    ramp[toU32(maximum)] = toU32(maximum);
    // The iso point first: in iso-surface mode its update rewrites the opacity function,
    // which the ramp then replaces.
    setIsoValue((1.5 * maximum + minimum) / 3);
    setOpacityPoints(ramp, curve);
    updateOpacity();
}

// Without a named source the canvas belongs to the linked function. A named source that no longer
// exists gives null and not the linked function, so that updateOpacity does not write one volume's
// curve into another.
vtkPiecewiseFunction *zelTransferFunctionEditorWidget::editedFunction() const
{
    return m_shownSourceNamed ? m_shownFunction.Get() : scalarOpacityFunction.Get();
}

// Tells whether an iso edit or an opacity edit may rewrite this function. With the blendModeOf
// hook, a negative mode refuses both, and otherwise exactly one is allowed. Without the hook,
// opacity edits pass, and iso edits pass while the opacity points are switched off.
bool zelTransferFunctionEditorWidget::inModeOf(vtkPiecewiseFunction *function, bool isoEdit) const
{
    if (!function)
        return false;
    if (!blendModeOf)
        return isoEdit ? !m_canvas->opacityPoints()->enabled : true;
    const int mode = blendModeOf(function);
    if (mode < 0)
        return false;
    return (mode == vtkVolumeMapper::ISOSURFACE_BLEND) == isoEdit;
}

// The value is cut to a whole number, so 1000.7 is placed at 1000 and a negative one at 0. The
// entry's value is the scalar maximum, which puts the marker at y 0, where the pin keeps it while
// it is dragged sideways. The map has exactly one entry, so pins[0] exists.
void zelTransferFunctionEditorWidget::placeIsoPoint(double value)
{
    zelTransferFunctionHoverPoints *iso = m_canvas->isoPoints();
    OpacityPointMap point;
    point[toU32(value)] = toU32(m_scalarMaximum);
    iso->replacePoints(toCanvasPoints(point));
    iso->pins[0] = zelTransferFunctionHoverPoints::PinTop;
}

void zelTransferFunctionEditorWidget::setIsoValue(double value)
{
    placeIsoPoint(value);
    updateIso();
}

// Writes to the linked volume whatever curve the canvas shows, while setIsoValue follows the shown
// one through updateIso.
void zelTransferFunctionEditorWidget::setLinkedIsoValue(double value)
{
    placeIsoPoint(value);
    writeIso(scalarOpacityFunction, volumeProperty);
}

// Moves the marker and fills the box without writing to a volume. The number is read back from the
// marker, so the box shows the value after clamping to the canvas.
void zelTransferFunctionEditorWidget::showIsoValue(double value)
{
    placeIsoPoint(value);
    const QSignalBlocker blocker(m_isoSpinBox);
    m_isoSpinBox->setValue(toInt(isoValue()));
    m_canvas->update();
}

void zelTransferFunctionEditorWidget::showOpacityPoints(const QPolygonF &points, vtkPiecewiseFunction *source)
{
    zelTransferFunctionHoverPoints *opacity = m_canvas->opacityPoints();
    opacity->replacePoints(points);
    // Pins are set after replacePoints, which has just cleared them. They hold the ends of the
    // curve at the canvas edges; with a single point, first and last are the same element and
    // PinRight remains.
    if (!opacity->pins.isEmpty()) {
        opacity->pins.first() = zelTransferFunctionHoverPoints::PinLeft;
        opacity->pins.last() = zelTransferFunctionHoverPoints::PinRight;
    }
    m_shownFunction = source;
    // Kept apart from the pointer, so that editedFunction can tell a source that has gone from one
    // that was not given, as with a preset.
    m_shownSourceNamed = source != nullptr;
    m_canvas->update();
}

void zelTransferFunctionEditorWidget::setOpacityPoints(const OpacityPointMap &points, vtkPiecewiseFunction *source)
{
    showOpacityPoints(toCanvasPoints(points), source);
}

void zelTransferFunctionEditorWidget::showOpacityFunction(vtkPiecewiseFunction *function)
{
    if (!function)
        return;
    const double w = m_canvas->width(), h = m_canvas->height();
    QPolygonF points;
    // VTK fills four numbers per node: position, value, midpoint and sharpness. The first two are
    // used here, and the value is already an opacity from 0 to 1, so it is not divided by the
    // scalar maximum as map entries are.
    double node[4];
    for (int i = 0; i < function->GetSize(); ++i) {
        function->GetNodeValue(i, node);
        points << QPointF(ratio(node[0] * w, m_scalarMaximum), (1.0 - node[1]) * h);
    }
    showOpacityPoints(points, function);
}

double zelTransferFunctionEditorWidget::isoValue() const
{
    const QPolygonF &points = m_canvas->isoPoints()->pointList();
    return points.isEmpty() ? 0.0 : toScalar(points.last().x());
}

void zelTransferFunctionEditorWidget::updateOpacity()
{
    // Only the curve the canvas shows, and only for a volume that blends with it: after
    // a preset the points may be another volume's, in iso-surface mode no curve is drawn.
    vtkPiecewiseFunction *function = editedFunction();
    if (!function || !inModeOf(function, false))
        return;
    zelTransferFunctionHoverPoints *opacity = m_canvas->opacityPoints();
    const QPolygonF &points = opacity->pointList();
    const double h = m_canvas->height();
    // The function is rebuilt from the points as a whole, so a moved or deleted point leaves no
    // old node behind.
    function->RemoveAllPoints();
    for (const QPointF &p : points)
        function->AddPoint(toScalar(p.x()), 1.0 - ratio(p.y(), h));
    function->Modified();
    // From this edit on the curve belongs to this function, even if the points came from a preset
    // without a source.
    m_shownFunction = function;
    m_shownSourceNamed = true;
    const int selected = opacity->selectedIndex;
    m_opacitySpinBox->setValue(selected >= 0 && selected < points.size() ? toInt(toScalar(points[selected].x())) : 0);
    emit onUpdate();
}

void zelTransferFunctionEditorWidget::updateIso()
{
    // The volume whose curve the canvas shows, as for an opacity edit; back to the
    // linked one when that volume is gone.
    vtkPiecewiseFunction *function = editedFunction();
    vtkVolumeProperty *property = volumeProperty;
    if (!function) {
        function = scalarOpacityFunction;
    } else if (function != scalarOpacityFunction.Get() && volumePropertyOf) {
        // The contour value must go to the volume whose curve is shown. If the lookup finds no
        // property, writeIso returns without a change.
        property = volumePropertyOf(function);
    }
    writeIso(function, property);
}

// The function and the property have to belong to the same volume, since the curve is rewritten in
// one and the contour value in the other.
void zelTransferFunctionEditorWidget::writeIso(vtkPiecewiseFunction *function, vtkVolumeProperty *property)
{
    if (!property)
        return;
    const QPolygonF &points = m_canvas->isoPoints()->pointList();
    const double iso = points.isEmpty() ? 0.0 : toScalar(points.last().x());
    // Only for a volume in iso-surface mode: the surface is drawn opaque. In the other
    // modes (an unselected current volume keeps its own) an iso value must not wipe the
    // user's ramp.
    if (function && inModeOf(function, true)) {
        // The order counts, because a later point at the same position replaces the earlier one.
        // With a range of 0 to 3000 the zeros at 0 and 3000 are both replaced and the curve is 1
        // throughout; with a minimum of -1000 it rises from -1000 to 0 and is 1 from there to
        // 3000.
        function->RemoveAllPoints();
        function->AddPoint(m_scalarMinimum, 0);
        function->AddPoint(m_scalarMaximum - m_scalarMinimum, 0);
        function->AddPoint(0, 1);
        function->AddPoint(m_scalarMaximum, 1);
        function->Modified();
    }
    // The contour value is stored in all blend modes; just the curve above depends on the mode.
    property->GetIsoSurfaceValues()->SetValue(0, iso);
    {
        const QSignalBlocker blocker(m_isoSpinBox);
        m_isoSpinBox->setValue(toInt(iso));
    }
    emit onUpdate();
}

void zelTransferFunctionEditorWidget::resetOpacity()
{
    // The default ramp goes to the curve the canvas shows; when that volume is gone,
    // back to the linked one.
    vtkPiecewiseFunction *curve = editedFunction();
    applyDefaults(curve ? curve : scalarOpacityFunction.Get());
    m_canvas->update();
}

void zelTransferFunctionEditorWidget::setHistogram(vtkImageData *accumulatorOutput, vtkImageAccumulate *statistics)
{
    if (!accumulatorOutput)
        return;
    vtkDataArray *counts = accumulatorOutput->GetPointData() ? accumulatorOutput->GetPointData()->GetScalars()
                                                             : nullptr;
    if (!counts) {
        std::cout << "Error: cannot cast point data to integers for histogram computation.\n";
        return;
    }
    // The smaller of the two counts bounds the loop, so neither the bins nor the tuples are read
    // past their end.
    const vtkIdType n = std::min<vtkIdType>(accumulatorOutput->GetNumberOfPoints(), counts->GetNumberOfTuples());
    std::cout << "x_range: " << n << "\n";
    if (statistics) {
        auto line = [](const double *v) { std::cout << "0: " << v[0] << "  1: " << v[1] << "  2: " << v[2] << "\n"; };
        line(statistics->GetMin());
        line(statistics->GetMax());
        line(statistics->GetMean());
        line(statistics->GetStandardDeviation());
    }
    QVector<double> values(static_cast<int>(n));
    double largest = 0;
    for (vtkIdType i = 0; i < n; ++i) {
        const double count = counts->GetTuple1(i);
        // Bars are scaled by the scalar maximum and not by the largest count, which is just
        // printed. With a maximum of 3000, a count of 1500 gives half the height and 6000 gives
        // 2.0, cut off at the top. The scalar range therefore has to be stored before this call.
        values[int(i)] = ratio(count, m_scalarMaximum);
        largest = std::max(largest, count);
    }
    if (n > 0)
        std::cout << "maximum: " << largest << "\n";
    m_histogram = values;
    m_canvas->histogram = values;
    m_canvas->update();
}

// Just the canvas's copy is emptied; m_histogram keeps the bins, so they come back without a new
// computation.
void zelTransferFunctionEditorWidget::setHistogramEnabled(bool _b)
{
    m_canvas->histogram = _b ? m_histogram : QVector<double>();
    m_canvas->update();
}

void zelTransferFunctionEditorWidget::setIsoPointsEnabled(bool _b)
{
    m_canvas->isoPoints()->setEnabled(_b);
}

void zelTransferFunctionEditorWidget::setIsoPointLineEnabled(bool _b)
{
    // Sets the flag alone; the line appears or goes with the next repaint.
    m_canvas->isoPoints()->pointLinesVisible = _b;
}

void zelTransferFunctionEditorWidget::setOpacityPointsEnabled(bool _b)
{
    // Without a blendModeOf hook this switch also decides in inModeOf whether an iso edit may
    // rewrite the opacity function.
    m_canvas->opacityPoints()->setEnabled(_b);
}

void zelTransferFunctionEditorWidget::setIsoPointsEditable(bool _b)
{
    m_canvas->isoPoints()->editable = _b;
}

void zelTransferFunctionEditorWidget::setOpacityPointsEditable(bool _b)
{
    // Governs adding and deleting by mouse; points already there can still be dragged.
    m_canvas->opacityPoints()->editable = _b;
}

} // namespace TVX
