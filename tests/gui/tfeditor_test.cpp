/*
 * These tests drive the transfer function editor from the bottom up: a point set on a plain
 * widget, then the canvas holding an opacity and an iso set, then the editor that writes to VTK
 * objects. Input goes in as synthetic mouse, touch and key events, and results are read back from
 * point lists, signal counts, grabbed pixels and the nodes of a vtkPiecewiseFunction. Most tests
 * set a size first, place points in pixels, attach a signal spy and only then act, since positions
 * are relative to the widget size and set-up signals must not be counted. Small helpers convert
 * between pixels, scalars and nodes so that expectations stay readable.
 */
#include "data/zelimageaccumulate.h"
#include "gui/volume/zeltransferfunctioneditorwidget.h"

#include "ushortimage.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <vtkContourValues.h>
#include <vtkImageData.h>
#include <vtkPiecewiseFunction.h>
#include <vtkSmartPointer.h>
#include <vtkVolumeProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace TVX;
using Hover = zelTransferFunctionHoverPoints;

namespace {

// A widget that counts the presses reaching it past the point sets.
class Surface : public QWidget
{
public:
    // Stays 0 as long as the point set consumes the press; each press it lets through adds one.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// sendEvent delivers synchronously, so the effects can be checked as soon as this returns, without
// running the event loop.
void press(QWidget *w, Qt::MouseButton button, QPointF at)
{
    QMouseEvent e(QEvent::MouseButtonPress, at, button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The button state is empty because Qt reports the buttons still held after a release, while the
// button argument names the one that went up.
void release(QWidget *w, QPointF at)
{
    QMouseEvent e(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Qt 5's QTest::mouseMove carries no buttons: a drag needs its own event.
void drag(QWidget *w, QPointF to)
{
    QMouseEvent e(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The ASSERT on the size leaves only this helper, not the calling test. It is there to keep the
// loop from indexing past the shorter polygon.
void expectPoints(const QPolygonF &actual, const QPolygonF &expected, double tolerance = 1e-9)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), tolerance) << "point " << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), tolerance) << "point " << i;
    }
}

QPolygonF pts(std::initializer_list<QPointF> points)
{
    QPolygonF p;
    for (const QPointF &q : points)
        p << q;
    return p;
}

// Builds points that share one height, for cases where only the x positions matter.
QPolygonF row(std::initializer_list<double> xs, double y)
{
    QPolygonF p;
    for (double x : xs)
        p << QPointF(x, y);
    return p;
}

// GetNodeValue fills four numbers per node: x, y, midpoint and sharpness. The buffer must have
// room for all four although only position and opacity are kept.
std::vector<std::pair<double, double>> nodes(vtkPiecewiseFunction *f)
{
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < f->GetSize(); ++i) {
        double v[4];
        f->GetNodeValue(i, v);
        out.emplace_back(v[0], v[1]);
    }
    return out;
}

// As in expectPoints, a size mismatch ends this helper only, and the test goes on to its next
// statement. A tolerance of 0 demands exact values.
void expectNodes(vtkPiecewiseFunction *f, const std::vector<std::pair<double, double>> &expected, double tol)
{
    const auto actual = nodes(f);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, tol) << "node " << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, tol) << "node " << i;
    }
}

// The opacity points of an editor as scalars.
std::vector<double> keys(zelTransferFunctionEditorWidget &editor)
{
    std::vector<double> out;
    zelTransferFunctionWidget *canvas = editor.canvas();
    for (const QPointF &p : canvas->opacityPoints()->pointList())
        out.push_back(p.x() * editor.scalarMaximum() / canvas->width());
    return out;
}

// The points held by touches (the platform renumbers the touch ids).
QList<int> assigned(const zelTransferFunctionHoverPoints &set)
{
    QList<int> points = set.touchAssignments.values();
    std::sort(points.begin(), points.end());
    return points;
}

// Histogram bars share this colour with the frame, so the same check finds both. It needs an exact
// match and ignores alpha, which means a blended or antialiased pixel does not count.
bool isFrame(QRgb c)
{
    return qRed(c) == 10 && qGreen(c) == 147 && qBlue(c) == 205;
}

} // namespace

// Pins down the initial state of a point set, the silence of its programmatic changes and the
// repaint rule of setEnabled.
TEST(HoverPoints, DefaultsAndEnabling)
{
    Surface w;
    Hover set(&w);
    EXPECT_EQ(set.handleSize, QSizeF(11, 11));
    EXPECT_EQ(set.linkMode, 2);
    EXPECT_EQ(set.orderMode, int(Hover::Unordered));
    EXPECT_EQ(int(Hover::OrderByX), 1);
    EXPECT_TRUE(set.editable);
    EXPECT_TRUE(set.enabled);
    EXPECT_FALSE(set.pointLinesVisible);
    EXPECT_EQ(set.handlesHidden, 0);
    EXPECT_EQ(set.selectedIndex, -1);
    EXPECT_EQ(set.handlePen.color(), QColor(50, 50, 50, 191));
    EXPECT_EQ(set.handleBrush.color(), QColor(191, 191, 191, 127));
    EXPECT_EQ(set.linkPen.color(), QColor(0, 0, 0, 127));
    EXPECT_EQ(set.linkPen.widthF(), 2.0);
    EXPECT_EQ(set.pointLinePen.color(), QColor(240, 0, 0, 80));
    // Packs each flag into its own hex digit, so one comparison checks all four: left 1, right 2,
    // top 4, bottom 8. They have to remain separate bits because a point can be pinned to two
    // sides at once.
    EXPECT_EQ(int(Hover::PinLeft) | int(Hover::PinRight) << 4 | int(Hover::PinTop) << 8 | int(Hover::PinBottom) << 12,
              0x8421);
    EXPECT_TRUE(w.testAttribute(Qt::WA_AcceptTouchEvents));
    // methodOffset skips the inherited methods, so this is the first one the class itself
    // declares. The text has to match the signature exactly, as string-based connections would use
    // it.
    EXPECT_EQ(set.metaObject()->method(set.metaObject()->methodOffset()).methodSignature(), "pointsChanged(QPolygonF)");

    // replacePoints clamps into the widget, clears the pins and says nothing.
    w.resize(200, 100);
    QSignalSpy changed(&set, &Hover::pointsChanged);
    // On the 200 x 100 widget, -5 becomes 0, 250 becomes 200, 120 becomes 100 and -1 becomes 0.
    // The far edges themselves are valid positions.
    set.replacePoints(pts({QPointF(-5, 50), QPointF(250, 120), QPointF(20, -1)}));
    expectPoints(set.pointList(), pts({QPointF(0, 50), QPointF(200, 100), QPointF(20, 0)}));
    EXPECT_EQ(set.pins, QVector<unsigned>(3, 0));
    // Index 7 is beyond the three points, so the call must have no effect and emit nothing, even
    // with true as its last argument.
    set.placePoint(7, QPointF(1, 1), true);
    EXPECT_EQ(changed.count(), 0);

    // setEnabled repaints only on a change.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Flushes the repaints caused by showing the window before the counter is installed, otherwise
    // they would be counted as well.
    QApplication::processEvents();
    int paints = 0;
    struct PaintCounter : QObject
    {
        int *count;
        bool eventFilter(QObject *, QEvent *e) override
        {
            // Qt merges several update() calls into one UpdateRequest for the window, so this
            // counts repaint rounds. The filter returns false to let the event through and the
            // painting happen.
            if (e->type() == QEvent::UpdateRequest)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &paints;
    w.installEventFilter(&counter);
    // The set is enabled already, so this call must not schedule a repaint; the next one changes
    // the state and must cause exactly one.
    set.setEnabled(true);
    QApplication::processEvents();
    EXPECT_EQ(paints, 0);
    set.setEnabled(false);
    QApplication::processEvents();
    EXPECT_EQ(paints, 1);
    w.removeEventFilter(&counter);
}

// Table-driven: each row builds a fresh widget and set, runs one gesture and compares the points,
// the signal count, the presses passed on and the selection.
TEST(HoverPoints, MouseEditing)
{
    struct Case
    {
        const char *name;
        int orderMode;
        QPolygonF points;
        // Applied to the first points in order. A list shorter than the points leaves the rest
        // unpinned, so {} means no pins at all.
        QVector<unsigned> pins;
        // Runs after the points and pins are in place and before the spy is attached, so whatever
        // it triggers is not counted.
        std::function<void(Hover &)> configure;
        std::function<void(QWidget *)> act;
        QPolygonF expected;
        // Counts pointsChanged per handled action and not per visible change: a drag held back
        // entirely by pins, and a right click on a pinned point, still count although the points
        // end up the same.
        int emits;
        int passedOn;
        // Index of the held point after the gesture, or -1 for none. Insertion selects the new
        // point, so the index depends on where the order mode put it: 2 when ordered by x between
        // 100 and 200, 0 when unordered.
        int selected;
    };
    const QPolygonF three = row({0, 100, 200}, 50);
    const QPolygonF inner = row({50, 100, 150}, 50);
    const auto none = [](Hover &) {};
    const Case cases[] = {
        {"insert between", Hover::OrderByX, three, {}, none, [](QWidget *w) { press(w, Qt::LeftButton, {150, 80}); },
         pts({QPointF(0, 50), QPointF(100, 50), QPointF(150, 80), QPointF(200, 50)}), 1, 0, 2},
        {"insert at the end", Hover::OrderByX, three, {}, none,
         [](QWidget *w) { press(w, Qt::LeftButton, {250, 80}); },
         pts({QPointF(0, 50), QPointF(100, 50), QPointF(200, 50), QPointF(250, 80)}), 1, 0, 3},
        {"insert unordered", Hover::Unordered, three, {}, none,
         [](QWidget *w) { press(w, Qt::LeftButton, {150, 80}); },
         pts({QPointF(150, 80), QPointF(0, 50), QPointF(100, 50), QPointF(200, 50)}), 1, 0, 0},
        {"inserted point is dragged by the same press", Hover::OrderByX, three, {}, none,
         [](QWidget *w) {
             // This press hits no handle, so it inserts a point and takes hold of it. The drag
             // then moves that same point, which makes two signals, one for the insertion and one
             // for the move.
             press(w, Qt::LeftButton, {150, 80});
             drag(w, {160, 20});
         },
         pts({QPointF(0, 50), QPointF(100, 50), QPointF(160, 20), QPointF(200, 50)}), 2, 0, 2},
        {"inner point stops a pixel short of its neighbour, and at the bottom", Hover::OrderByX, inner, {}, none,
         [](QWidget *w) {
             // The press is (2, 1) off the centre of the point at (100, 50), inside its 11 px
             // handle, so it selects instead of inserting. The drag asks for x = 20 but the left
             // neighbour is at 50, so x stops at 51; y = 150 is clamped to the height of 100.
             press(w, Qt::LeftButton, {102, 51});
             drag(w, {20, 150});
         },
         pts({QPointF(50, 50), QPointF(51, 100), QPointF(150, 50)}), 1, 0, 1},
        {"pinned left and top stays at the corner", Hover::OrderByX, pts({QPointF(0, 0), QPointF(100, 50)}),
         {Hover::PinLeft | Hover::PinTop, 0}, none,
         [](QWidget *w) {
             // With both axes pinned neither drag can move the point, not even when the target
             // lies outside the widget. Each move is still announced, hence two signals.
             press(w, Qt::LeftButton, {1, 1});
             drag(w, {80, 60});
             drag(w, {-30, 160});
         },
         pts({QPointF(0, 0), QPointF(100, 50)}), 2, 0, 0},
        {"select emits nothing, each move once", Hover::OrderByX, inner, {}, none,
         [](QWidget *w) {
             press(w, Qt::LeftButton, {150, 50});
             drag(w, {150, 40});
             drag(w, {150, 30});
             drag(w, {150, 20});
         },
         pts({QPointF(50, 50), QPointF(100, 50), QPointF(150, 20)}), 3, 0, 2},
        {"release ends the drag", Hover::OrderByX, inner, {}, none,
         [](QWidget *w) {
             // After the release no point is held, so the following move finds nothing to drag,
             // even though it reports the left button as pressed.
             press(w, Qt::LeftButton, {150, 50});
             release(w, {150, 50});
             drag(w, {150, 10});
         },
         inner, 0, 0, -1},
        {"right click deletes", Hover::OrderByX, inner, {}, none,
         [](QWidget *w) { press(w, Qt::RightButton, {100, 50}); }, row({50, 150}, 50), 1, 0, -1},
        {"right click on a pinned point deletes nothing", Hover::OrderByX, inner, {Hover::PinLeft, 0, 0}, none,
         [](QWidget *w) { press(w, Qt::RightButton, {50, 50}); }, inner, 1, 0, -1},
        {"not editable: the click reaches the widget", Hover::OrderByX, inner, {},
         [](Hover &s) { s.editable = false; }, [](QWidget *w) { press(w, Qt::LeftButton, {10, 10}); }, inner, 0,
         1, -1},
        {"handles hidden: the click reaches the widget", Hover::OrderByX, inner, {},
         [](Hover &s) { s.handlesHidden = 1; }, [](QWidget *w) { press(w, Qt::LeftButton, {100, 50}); }, inner, 0,
         1, -1},
        {"disabled: no input", Hover::OrderByX, inner, {}, [](Hover &s) { s.setEnabled(false); },
         [](QWidget *w) {
             // A disabled set takes neither button, so both presses arrive at the widget although
             // they hit a handle.
             press(w, Qt::LeftButton, {100, 50});
             press(w, Qt::RightButton, {100, 50});
         },
         inner, 0, 2, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Surface w;
        w.resize(200, 100);
        w.show();
        // The widget has its final size on screen before the set is created, so no later resize
        // rescales the points under test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        Hover set(&w);
        set.orderMode = c.orderMode;
        set.replacePoints(c.points);
        // Must follow replacePoints, which resets the pins to 0.
        for (int i = 0; i < c.pins.size(); ++i)
            set.pins[i] = c.pins[i];
        c.configure(set);
        // Created after all the set-up, so that it records only what the gesture emits.
        QSignalSpy changed(&set, &Hover::pointsChanged);
        c.act(&w);
        expectPoints(set.pointList(), c.expected);
        EXPECT_EQ(changed.count(), c.emits);
        EXPECT_EQ(w.presses, c.passedOn);
        EXPECT_EQ(set.selectedIndex, c.selected);
        // Pins run parallel to the points by index, so insertion and deletion have to change both
        // lists together.
        EXPECT_EQ(set.pins.size(), set.pointList().size());
        // The last signal has to carry the final polygon, since receivers work from its argument.
        // Rows that expect no signal have nothing to compare here.
        if (!changed.isEmpty())
            expectPoints(changed.last().at(0).value<QPolygonF>(), c.expected);
    }
}

// Covers how touches are matched to points: the pairing rule for two points, the distance limit
// otherwise, and when an assignment is dropped.
TEST(HoverPoints, TouchPairsTheOtherPointAndNeedsToBeNear)
{
    // Static, so the device is registered once and serves all the touch sequences of the test.
    static QTouchDevice *device = QTest::createTouchDevice();
    Surface w;
    w.resize(200, 100);
    Hover set(&w);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // Two points, one held: the second touch takes the other point, however far.
    set.replacePoints(pts({QPointF(20, 50), QPointF(180, 50)}));
    // The temporary sequence sends its touches when it is destroyed at the end of the statement,
    // so the next line already sees the result. The point jumps from x = 20 to the touch at 25.
    QTest::touchEvent(&w, device).press(1, QPoint(25, 50), &w);
    EXPECT_EQ(assigned(set), QList<int>({0}));
    // Touch 1 has to be listed as stationary to stay part of the event. The free point at (180,
    // 50) is about 181 px from the touch, beyond the 132 px limit, so only the pairing rule can
    // explain the assignment.
    QTest::touchEvent(&w, device).stationary(1).press(2, QPoint(5, 95), &w);
    EXPECT_EQ(assigned(set), QList<int>({0, 1}));
    expectPoints(set.pointList(), pts({QPointF(25, 50), QPointF(5, 95)}));
    // While touches hold points, mouse presses are swallowed.
    press(&w, Qt::LeftButton, {100, 20});
    EXPECT_EQ(w.presses, 0);
    EXPECT_EQ(set.pointList().size(), 2);
    // One event moves touch 1 and lifts touch 2. The lifted touch still carries its point to (10,
    // 90) before the assignment is dropped.
    QTest::touchEvent(&w, device).move(1, QPoint(40, 40), &w).release(2, QPoint(10, 90), &w);
    expectPoints(set.pointList(), pts({QPointF(40, 40), QPointF(10, 90)}));
    EXPECT_EQ(assigned(set), QList<int>({0}));
    // The last release comes in the touch end, which is not processed: the point stays and
    // so does the assignment, until the number of points changes.
    QTest::touchEvent(&w, device).release(1, QPoint(60, 60), &w);
    EXPECT_EQ(assigned(set), QList<int>({0}));
    expectPoints(set.pointList(), pts({QPointF(40, 40), QPointF(10, 90)}));

    // Three points: a touch 12 handle sides (132 px) or more from each assigns nothing (the
    // touch is passed on as a mouse click, which a set that may not insert ignores).
    const QPolygonF three = row({0, 10, 20}, 0);
    // Going from two points to three also clears the assignment left over from touch 1, which the
    // check for an empty assignment below relies on.
    set.replacePoints(three);
    set.editable = false;
    QSignalSpy changed(&set, &Hover::pointsChanged);
    // The nearest point is (20, 0), about 195 px away and so out of reach.
    QTest::touchEvent(&w, device).press(3, QPoint(190, 95), &w);
    EXPECT_TRUE(set.touchAssignments.isEmpty());
    QTest::touchEvent(&w, device).release(3, QPoint(190, 95), &w);
    EXPECT_EQ(w.presses, 1);
    expectPoints(set.pointList(), three);
    EXPECT_EQ(changed.count(), 0);
    // Near enough: the nearest point follows.
    QTest::touchEvent(&w, device).press(4, QPoint(18, 30), &w);
    EXPECT_EQ(assigned(set), QList<int>({2}));
    expectPoints(set.pointList(), pts({QPointF(0, 0), QPointF(10, 0), QPointF(18, 30)}));
    EXPECT_EQ(changed.count(), 1);
}

// Points are kept in pixels, so a change of the widget size has to rescale them. The blocks cover
// a visible resize, a first show and a resize while hidden.
TEST(HoverPoints, PointsFollowTheWidgetSize)
{
    QWidget host;
    host.resize(500, 300);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    // Widening pins-and-order sets scales every point first, then applies the constraints.
    struct Case
    {
        QPolygonF before, after;
    };
    // Both rows double the width. Constraining each point as it moved would go wrong: 50 scaled to
    // 100 would meet the next point still at 100 and be held a pixel short of it. In the second
    // row 60 becomes 120 and meets the old 120 in the same way.
    for (const Case &c : {Case{row({0, 50, 100, 200}, 50), row({0, 100, 200, 400}, 50)},
                          Case{row({0, 60, 120, 200}, 50), row({0, 120, 240, 400}, 50)}}) {
        QWidget w(&host);
        w.setGeometry(0, 0, 200, 100);
        w.show();
        Hover set(&w);
        set.orderMode = Hover::OrderByX;
        set.replacePoints(c.before);
        set.pins.first() = Hover::PinLeft;
        set.pins.last() = Hover::PinRight;
        QSignalSpy changed(&set, &Hover::pointsChanged);
        // The widget is visible, so its resize event is delivered inside this call and the points
        // can be checked right after it. Rescaling is not an edit and emits no signal.
        w.resize(400, 100);
        expectPoints(set.pointList(), c.after);
        EXPECT_EQ(changed.count(), 0);

        // Shrinking and growing back restores the points.
        w.resize(70, 30);
        w.resize(400, 100);
        expectPoints(set.pointList(), c.after);
    }

    // Placed before the first show (a never-shown child is 100 x 30): scaled at the show.
    {
        QWidget w(&host);
        w.hide();
        Hover set(&w);
        // Given in the coordinates of the 100 x 30 widget. The new geometry is twice that in both
        // directions, so the middle point (50, 15) has to arrive at (100, 30).
        set.replacePoints(pts({QPointF(0, 0), QPointF(50, 15), QPointF(100, 30)}));
        w.setGeometry(0, 0, 200, 60);
        w.show();
        QApplication::processEvents();
        expectPoints(set.pointList(), pts({QPointF(0, 0), QPointF(100, 30), QPointF(200, 60)}));
    }

    // Resized while hidden (its resize event pending), then a point placed: the others are
    // scaled once, the placed one stays where it was put.
    {
        QWidget w(&host);
        w.setGeometry(0, 0, 200, 100);
        w.show();
        Hover set(&w);
        set.orderMode = Hover::OrderByX;
        set.replacePoints(row({0, 50, 200}, 50));
        w.hide();
        w.resize(400, 200);
        // The position is already meant for the 400 x 200 size, so the older points must be scaled
        // before it is stored. Scaling everything again at the show would double 300 to 600 and
        // push the point to the right edge.
        set.placePoint(1, QPointF(300, 20), false);
        w.show();
        QApplication::processEvents();
        expectPoints(set.pointList(), pts({QPointF(0, 100), QPointF(300, 20), QPointF(400, 100)}));
    }
}

// Checks what the canvas adds to the point set defaults: a different link mode and handle colour,
// iso points that start disabled and fixed, and opacity points ordered by x.
TEST(TransferFunctionCanvas, ConstructionAndSets)
{
    zelTransferFunctionWidget canvas(Qt::white, 1000, nullptr);
    // With this attribute Qt does not clear the background before painting, so the paint code has
    // to cover every pixel itself.
    EXPECT_TRUE(canvas.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(canvas.minimumSize(), QSize(50, 50));
    EXPECT_EQ(canvas.sizeHint(), QSize(150, 40));
    EXPECT_EQ(canvas.scalarMaximum, 1000);
    Hover *iso = canvas.isoPoints();
    Hover *opacity = canvas.opacityPoints();
    struct Expect
    {
        Hover *set;
        int order;
        QSizeF handle;
        bool editable, enabled;
    };
    for (const Expect &e : {Expect{iso, Hover::Unordered, QSizeF(13, 13), false, false},
                            Expect{opacity, Hover::OrderByX, QSizeF(11, 11), true, true}}) {
        EXPECT_EQ(e.set->linkMode, 1);
        EXPECT_EQ(e.set->orderMode, e.order);
        EXPECT_EQ(e.set->handleSize, e.handle);
        EXPECT_EQ(e.set->editable, e.editable);
        EXPECT_EQ(e.set->enabled, e.enabled);
        EXPECT_EQ(e.set->handlePen.color(), QColor(0, 255, 255, 191));
    }
    // The iso set was created first.
    EXPECT_EQ(canvas.children().indexOf(iso) < canvas.children().indexOf(opacity), true);
    // Signals are looked up by their position after the inherited methods, and moc numbers them in
    // order of declaration. Reordering them in the class makes this fail even if nothing else
    // changes.
    const QMetaObject *mo = canvas.metaObject();
    const char *names[] = {"opacityChanged()", "enableOpacityTF(bool)", "enableIsoPoints(bool)", "isoChanged()"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mo->method(mo->methodOffset() + i).methodSignature(), names[i]);
    // The enabling signals are emitted from outside here, which shows that the canvas connects
    // them to its own two sets.
    emit canvas.enableIsoPoints(true);
    EXPECT_TRUE(iso->enabled);
    emit canvas.enableOpacityTF(false);
    EXPECT_FALSE(opacity->enabled);
}

// Reads single pixels of grabbed images, so the coordinates below follow from the 301 x 101 size
// and have to be recalculated if it changes.
TEST(TransferFunctionCanvas, PaintsGradientFrameAndHistogram)
{
    zelTransferFunctionWidget canvas(Qt::white, 65535, nullptr);
    canvas.resize(301, 101);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    const int w = 301, h = 101;

    // Empty histogram: the frame, and inside it one grey per row, brightest at the top.
    QImage shot = canvas.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(w, h));
    for (QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1), QPoint(150, 0)})
        EXPECT_TRUE(isFrame(shot.pixel(corner))) << corner.x() << "," << corner.y();
    // One above the highest channel value, so the first row passes whatever its brightness.
    int previous = 256;
    bool rowsUniform = true;
    // Leaves out the outermost rows and columns, which belong to the frame. Neighbouring rows may
    // be equally bright, since only an increase towards the bottom is an error.
    for (int y = 1; y < h - 1; ++y) {
        const QRgb first = shot.pixel(1, y);
        rowsUniform &= qRed(first) == qGreen(first) && qGreen(first) == qBlue(first);
        for (int x = 2; x < w - 1; ++x)
            rowsUniform &= shot.pixel(x, y) == first;
        EXPECT_LE(qRed(first), previous);
        previous = qRed(first);
    }
    EXPECT_TRUE(rowsUniform);
    EXPECT_GT(qRed(shot.pixel(1, 1)), 240);
    EXPECT_LT(qRed(shot.pixel(1, h - 2)), 15);

    // 1001 bins on 301 px share the columns: half height everywhere.
    canvas.histogram = QVector<double>(1001, 0.5);
    shot = canvas.grab().toImage();
    int below = 0, above = 0;
    for (int x = 1; x < w - 1; ++x) {
        below += isFrame(shot.pixel(x, 75));
        above += isFrame(shot.pixel(x, 25));
    }
    EXPECT_EQ(below, w - 2);
    EXPECT_EQ(above, 0);

    // A value of 1 reaches row 0 (the frame row), so row 1 is drawn; 0 draws nothing above
    // the bottom; values above 1 are clipped.
    canvas.histogram = {0.0, 1.0, 0.0, 1e300};
    shot = canvas.grab().toImage();
    EXPECT_TRUE(isFrame(shot.pixel(75, 1)));
    EXPECT_FALSE(isFrame(shot.pixel(150, 50)));
    EXPECT_TRUE(isFrame(shot.pixel(225, 1)));

    // The bars are drawn once and kept: a bin edited in place, a new gradient colour and
    // a new size each show at the next repaint.
    const int builds = canvas.histogramLayerBuilds;
    canvas.grab();
    canvas.isoPoints()->setEnabled(true);
    canvas.grab();
    canvas.isoPoints()->setEnabled(false);
    EXPECT_EQ(builds, canvas.histogramLayerBuilds);
    // Written straight into the public vector with no setter involved, so the canvas has to notice
    // the difference by itself when it paints.
    canvas.histogram[1] = 0.0;
    shot = canvas.grab().toImage();
    EXPECT_FALSE(isFrame(shot.pixel(75, 1)));
    EXPECT_TRUE(isFrame(shot.pixel(225, 1)));
    // Column 40 lies in bin 0, whose value is 0, so this pixel shows the gradient and not a bar.
    const QRgb grey = shot.pixel(40, 1);
    canvas.gradientColor = QColor(200, 0, 0);
    // Called after the new colour is assigned, because the gradient is prepared ahead of painting.
    canvas.regenerateBackground();
    shot = canvas.grab().toImage();
    EXPECT_NE(shot.pixel(40, 1), grey);
    EXPECT_TRUE(isFrame(shot.pixel(225, 1)));
    // With 201 px the bins start about 50 px apart, which moves bin 3 to column 150 and the right
    // frame to column 200.
    canvas.resize(201, 101);
    shot = canvas.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(201, 101));
    EXPECT_TRUE(isFrame(shot.pixel(200, 50)));
    EXPECT_TRUE(isFrame(shot.pixel(150, 1)));
    canvas.gradientColor = Qt::white;
    canvas.regenerateBackground();
    canvas.resize(w, h);

    // Both sets on: a click on empty space inserts an opacity point, the iso point stays.
    canvas.histogram.clear();
    canvas.isoPoints()->setEnabled(true);
    canvas.isoPoints()->replacePoints(pts({QPointF(150, 0)}));
    QSignalSpy iso(&canvas, &zelTransferFunctionWidget::isoChanged);
    QSignalSpy opacity(&canvas, &zelTransferFunctionWidget::opacityChanged);
    // The press is also inside the 13 px handle of the iso point at (150, 0). Even so the opacity
    // set handles it, and the iso point neither moves nor reports a change.
    press(&canvas, Qt::LeftButton, {152, 2});
    EXPECT_EQ(canvas.opacityPoints()->pointList().size(), 1);
    expectPoints(canvas.isoPoints()->pointList(), pts({QPointF(150, 0)}));
    EXPECT_EQ(iso.count(), 0);
    EXPECT_EQ(opacity.count(), 1);
    // Handles are drawn over the canvas: the opacity handle's fill shows at its centre.
    shot = canvas.grab().toImage();
    // Each background row has a single grey, so a pixel of the same row far from the handles shows
    // what this one would look like with nothing drawn over it.
    EXPECT_NE(shot.pixel(152, 6), shot.pixel(40, 6));
}

// Checks a freshly built editor that was never shown, with no VTK objects attached.
TEST(TransferFunctionEditor, ConstructionDefaults)
{
    zelTransferFunctionEditorWidget editor;
    zelTransferFunctionWidget *canvas = editor.canvas();
    EXPECT_EQ(canvas->parent(), &editor);
    EXPECT_EQ(canvas->minimumHeight(), 125);
    EXPECT_EQ(canvas->gradientColor, QColor(255, 255, 255, 255));
    EXPECT_TRUE(canvas->toolTip().startsWith("Opacity Value\nLeft click to select a point"));
    EXPECT_EQ(editor.scalarMinimum(), 0);
    EXPECT_EQ(editor.scalarMaximum(), 65535);
    for (QSpinBox *box : {editor.opacitySpinBox(), editor.isoSpinBox()}) {
        EXPECT_FALSE(box->hasFrame());
        EXPECT_EQ(box->buttonSymbols(), QAbstractSpinBox::NoButtons);
        EXPECT_EQ(box->minimum(), 0);
        EXPECT_EQ(box->maximum(), 65535);
        EXPECT_EQ(box->value(), 0);
    }
    EXPECT_EQ(editor.opacitySpinBox()->toolTip(), "Value of the opacity point.");
    EXPECT_EQ(editor.isoSpinBox()->toolTip(), "Value of the iso-surface point.");
    const auto keysNow = keys(editor);
    // The default ramp has its inner points at a third and at half of the maximum in whole
    // numbers: 65535 / 3 = 21845 and 65535 / 2 = 32767, with the half cut off.
    const std::vector<double> expected = {0, 21845, 32767, 65535};
    ASSERT_EQ(keysNow.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(keysNow[i], expected[i], 1e-6);
    // The end points are held to the left and right edge, so the ramp spans the whole range
    // whatever happens to the inner points.
    EXPECT_EQ(canvas->opacityPoints()->pins, QVector<unsigned>({Hover::PinLeft, 0, 0, Hover::PinRight}));
    EXPECT_EQ(canvas->isoPoints()->pins, QVector<unsigned>({Hover::PinTop}));
    EXPECT_NEAR(editor.isoValue(), 32767, 1e-6);
    EXPECT_EQ(canvas->isoPoints()->pointList().first().y(), 0);

    const QMetaObject *mo = editor.metaObject();
    // The order matters as well as the names, because each entry is compared with the method at
    // the same offset.
    const char *members[] = {"onUpdate()",
                             "resetOpacity()",
                             "updateOpacity()",
                             "updateIso()",
                             "setHistogramEnabled(bool)",
                             "setIsoPointsEnabled(bool)",
                             "setIsoPointLineEnabled(bool)",
                             "setOpacityPointsEnabled(bool)",
                             "setIsoPointsEditable(bool)",
                             "setOpacityPointsEditable(bool)"};
    for (int i = 0; i < 10; ++i) {
        const QMetaMethod m = mo->method(mo->methodOffset() + i);
        EXPECT_EQ(m.methodSignature(), members[i]);
        if (m.parameterCount() == 1) {
            EXPECT_EQ(m.parameterNames().value(0), "_b");
        }
    }

    QPushButton *reset = editor.findChild<QPushButton *>();
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->text(), "Reset");
    EXPECT_EQ(reset->toolTip(), "Reset the opacity transfer function.");
}

// An editor of 300 x 200 in a window of its own.
struct ShownEditor
{
    // Declared before the editor, which takes it as its parent in its own initialiser. The host
    // also deletes the editor when it is destroyed.
    QWidget host;
    zelTransferFunctionEditorWidget *editor = new zelTransferFunctionEditorWidget(&host);

    // Both sizes are set before showing, so the canvas is laid out by the time the window is
    // exposed. The result is returned so that the caller can assert on it and stop its test.
    bool show()
    {
        editor->resize(300, 200);
        host.resize(300, 200);
        host.show();
        return QTest::qWaitForWindowExposed(&host);
    }
};

// Follows values from the points into the VTK objects and counts how often onUpdate announces it.
// The steps build on each other, so their order matters.
TEST(TransferFunctionEditor, AppliesThroughTheLinks)
{
    ShownEditor shown;
    ASSERT_TRUE(shown.show());
    zelTransferFunctionEditorWidget *editor = shown.editor;
    QSignalSpy updates(editor, &zelTransferFunctionEditorWidget::onUpdate);

    // No links: the points move, nothing is applied or announced.
    editor->setScalarRange(0, 1000);
    editor->updateOpacity();
    editor->updateIso();
    EXPECT_EQ(updates.count(), 0);

    auto property = vtkSmartPointer<vtkVolumeProperty>::New();
    auto function = vtkSmartPointer<vtkPiecewiseFunction>::New();
    editor->volumeProperty = property;
    editor->scalarOpacityFunction = function;
    // With both objects attached, the range applies the opacity ramp and the iso value one after
    // the other, which gives the two updates. For 1000 the inner nodes are at 333 and 500, and the
    // iso value is 500.
    editor->setScalarRange(0, 1000);
    EXPECT_EQ(updates.count(), 2);
    expectNodes(function, {{0, 0}, {333, 0}, {500, 1}, {1000, 1}}, 1e-9);
    EXPECT_NEAR(property->GetIsoSurfaceValues()->GetValue(0), 500, 1e-9);
    EXPECT_EQ(editor->isoSpinBox()->value(), 500);
    editor->updateOpacity();
    EXPECT_EQ(updates.count(), 3);
    editor->updateIso();
    EXPECT_EQ(updates.count(), 4);

    // setOpacityPoints pins the ends and applies nothing.
    struct PinCase
    {
        OpacityPointMap map;
        QVector<unsigned> pins;
    };
    // Keys are scalars and values are opacities scaled to the scalar maximum, so 200 of 1000 means
    // 0.2. A single point is both first and last and gets the right pin alone.
    for (const PinCase &c : {PinCase{{}, {}}, PinCase{{{400, 1000}}, {Hover::PinRight}},
                             PinCase{{{0, 0}, {100, 200}, {600, 500}, {1000, 1000}},
                                     {Hover::PinLeft, 0, 0, Hover::PinRight}}}) {
        updates.clear();
        editor->setOpacityPoints(c.map);
        EXPECT_EQ(editor->canvas()->opacityPoints()->pins, c.pins);
        EXPECT_EQ(updates.count(), 0);
        // Still the ramp from before: the new points reach the function only through
        // updateOpacity, called after the loop.
        expectNodes(function, {{0, 0}, {333, 0}, {500, 1}, {1000, 1}}, 1e-9);
    }
    editor->updateOpacity();
    expectNodes(function, {{0, 0}, {100, 0.2}, {600, 0.5}, {1000, 1}}, 1e-9);

    // Dragging point 2: one onUpdate per step, the spin box shows its scalar.
    zelTransferFunctionWidget *canvas = editor->canvas();
    const QPointF p2 = canvas->opacityPoints()->pointList()[2];
    updates.clear();
    press(canvas, Qt::LeftButton, p2);
    EXPECT_EQ(updates.count(), 0);
    // The quarter separates two results: the spin box can show only the whole number 700, while
    // the node has to keep 700.25.
    const double x700 = 700.25 * canvas->width() / 1000;
    // The first step changes only x, and the second lifts the point to y = 0, which is opacity 1.
    // The press before them just selects and therefore brings no update.
    drag(canvas, QPointF(x700, p2.y()));
    drag(canvas, QPointF(x700, 0));
    EXPECT_EQ(updates.count(), 2);
    EXPECT_EQ(editor->opacitySpinBox()->value(), 700);
    expectNodes(function, {{0, 0}, {100, 0.2}, {700.25, 1}, {1000, 1}}, 1e-9);
    release(canvas, QPointF(x700, 0));

    // An iso typed in a ramp mode moves the iso value only; in iso-surface mode (opacity
    // points off) the volume turns opaque.
    editor->setScalarRange(0, 65535);
    // Copied after the range change has rebuilt the ramp, so the iso cases can prove that the
    // function was left exactly as it was.
    const auto ramp = nodes(function);
    struct IsoCase
    {
        bool opacityOn;
        int typed;
    };
    for (const IsoCase &c : {IsoCase{true, 1200}, IsoCase{false, 1500}}) {
        editor->setOpacityPointsEnabled(c.opacityOn);
        editor->setIsoPointsEnabled(!c.opacityOn);
        // The mode switches above may announce updates of their own, so counting starts again just
        // before the typing.
        updates.clear();
        QSpinBox *iso = editor->isoSpinBox();
        iso->setFocus();
        // Selects the old number so that the typed digits replace it. The single update expected
        // afterwards shows that the intermediate values 1, 12 and 120 are not applied.
        QTest::keyClick(iso, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(iso, QString::number(c.typed));
        QTest::keyClick(iso, Qt::Key_Return);
        EXPECT_EQ(updates.count(), 1);
        EXPECT_NEAR(property->GetIsoSurfaceValues()->GetValue(0), c.typed, 1e-6);
        EXPECT_NEAR(editor->isoValue(), c.typed, 1e-6);
        EXPECT_EQ(iso->value(), c.typed);
        if (c.opacityOn) {
            EXPECT_EQ(nodes(function), ramp);
        } else {
            // The ramp gives way to a flat opacity of 1 from end to end of the scalar range, so
            // the iso value alone decides what is visible.
            expectNodes(function, {{0, 1}, {65535, 1}}, 0);
        }
    }

    // Reset restores the ramp of the stored range.
    editor->setOpacityPointsEnabled(true);
    // Puts a different curve in place first, so that the result below can come only from the
    // button.
    editor->setOpacityPoints({{5, 5}, {65535, 0}});
    QPushButton *reset = editor->findChild<QPushButton *>();
    QTest::mousePress(reset, Qt::LeftButton);
    QTest::mouseRelease(reset, Qt::LeftButton);
    expectNodes(function, {{0, 0}, {21845, 0}, {32767, 1}, {65535, 1}}, 1e-6);
}

// By default a vtkPiecewiseFunction replaces a node when another is added at the same x. Two
// points sharing a scalar would thus collapse into one node, and comparing node and point counts
// reveals it.
TEST(TransferFunctionEditor, EveryPointStaysANodeOfTheFunction)
{
    ShownEditor shown;
    ASSERT_TRUE(shown.show());
    zelTransferFunctionEditorWidget *editor = shown.editor;
    auto function = vtkSmartPointer<vtkPiecewiseFunction>::New();
    editor->volumeProperty = vtkSmartPointer<vtkVolumeProperty>::New();
    editor->scalarOpacityFunction = function;
    editor->setScalarRange(0, 65535);
    zelTransferFunctionWidget *canvas = editor->canvas();
    Hover *set = canvas->opacityPoints();
    const double right = canvas->width();

    // Each inner point of the ramp dragged onto each neighbour and past it; a click at
    // a point's x, away from its handle, inserts a point there.
    struct Step
    {
        const char *name;
        int point;
        double x; // < 0: the x of that point's neighbour (-1 left, -2 right), +dx past it
        // Signed pixels added to the neighbour's x: negative goes beyond a left neighbour,
        // positive beyond a right one.
        double past;
    };
    const Step steps[] = {
        {"1 onto its left neighbour", 1, -1, 0},  {"1 past its left neighbour", 1, -1, -30},
        {"1 onto its right neighbour", 1, -2, 0}, {"1 past its right neighbour", 1, -2, 30},
        {"2 onto its right neighbour", 2, -2, 0}, {"2 past its right neighbour", 2, -2, 30},
        {"2 onto its left neighbour", 2, -1, 0},  {"2 past its left neighbour", 2, -1, -30},
    };
    // Points are not put back between steps, so each step starts from where the previous one left
    // them and reads its positions afresh.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const QPolygonF before = set->pointList();
        const double target = (step.x == -1 ? before[step.point - 1].x() : before[step.point + 1].x()) + step.past;
        // Inner points at heights of their own, so no handle covers another.
        const double y = canvas->height() * (step.point == 1 ? 0.65 : 0.35);
        press(canvas, Qt::LeftButton, before[step.point]);
        // Confirms that the press caught the intended point; otherwise the drag would test
        // something else.
        ASSERT_EQ(set->selectedIndex, step.point);
        drag(canvas, QPointF(target, y));
        release(canvas, QPointF(target, y));
        const QPolygonF after = set->pointList();
        ASSERT_EQ(after.size(), 4);
        EXPECT_EQ(function->GetSize(), after.size());
        // One pixel is the smallest gap that ordering allows: a drag onto the left end at x = 0
        // has to stop at x = 1.
        for (int i = 1; i < after.size(); ++i)
            EXPECT_GE(after[i].x() - after[i - 1].x(), 1.0) << i;
        EXPECT_EQ(after.first().x(), 0);
        EXPECT_EQ(after.last().x(), right);
    }
    // The last steps left point 2 at 35 percent of the height, so a press at y = 5 misses its
    // handle and inserts. The new point asks for an x that is already taken and still has to
    // become a node of its own.
    const QPointF onPoint2(set->pointList()[2].x(), 5);
    press(canvas, Qt::LeftButton, onPoint2);
    release(canvas, onPoint2);
    EXPECT_EQ(set->pointList().size(), 5);
    EXPECT_EQ(function->GetSize(), 5);

    // Shrunk to the narrowest canvas and back: still as many nodes as points.
    editor->resize(50, 200);
    shown.host.resize(50, 200);
    QApplication::processEvents();
    editor->updateOpacity();
    // Scaling down to the narrow canvas would leave points that were a pixel apart only a fraction
    // of a pixel apart. The counts agree only if they still end up at different scalars.
    EXPECT_EQ(function->GetSize(), set->pointList().size());
}

// Places the range while the canvas has its unshown default width, then shows it at another size.
// A scalar is the ratio of x to width, so it survives only if the points are scaled along.
TEST(TransferFunctionEditor, RangeSetInAHiddenDockKeepsItsScalars)
{
    QWidget host;
    auto *editor = new zelTransferFunctionEditorWidget(&host);
    auto property = vtkSmartPointer<vtkVolumeProperty>::New();
    auto function = vtkSmartPointer<vtkPiecewiseFunction>::New();
    editor->volumeProperty = property;
    editor->scalarOpacityFunction = function;
    editor->setScalarRange(0, 65535);

    host.resize(300, 200);
    editor->resize(300, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Guards the test itself: if the width had stayed at 100, no rescaling would have taken place
    // and the checks below would prove nothing.
    ASSERT_NE(editor->canvas()->width(), 100);
    const std::vector<double> expected = {0, 21845, 32767, 65535};
    const auto now = keys(*editor);
    ASSERT_EQ(now.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(now[i], expected[i], 1);
    editor->updateOpacity();
    expectNodes(function, {{0, 0}, {21845, 0}, {32767, 1}, {65535, 1}}, 1);
    EXPECT_NEAR(editor->isoValue(), 32767, 1e-6);
}

TEST(TransferFunctionEditor, Histogram)
{
    // Gives 64 voxels with the distinct values 0, 1000 and so on up to 63000.
    auto image = qvtest::ushortImage(4, 4, 4, [](int x, int y, int z) { return (x + 4 * y + 16 * z) * 1000; });
    vtkSmartPointer<zelImageAccumulate> accumulator = vtkSmartPointer<zelImageAccumulate>::New();
    accumulator->SetInputData(image);
    // Four bins of width 16000 starting at 0, so 0 to 15000 falls in the first and each bin
    // receives exactly 16 voxels.
    accumulator->SetComponentExtent(0, 3, 0, 0, 0, 0);
    accumulator->SetComponentSpacing(16000, 0, 0);
    accumulator->SetComponentOrigin(0, 0, 0);
    accumulator->Update();

    zelTransferFunctionEditorWidget editor;
    editor.setScalarRange(0, 8);
    testing::internal::CaptureStdout();
    editor.setHistogram(accumulator->GetOutput(), accumulator);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The four lines after the range are minimum, maximum, mean and standard deviation per
    // component. The image has one component, so the other two keep the start values of the
    // search, 1e+299 and its negative. The deviation of 18619 is the sample form, dividing by 63.
    EXPECT_EQ(printed, "x_range: 4\n"
                       "0: 0  1: 1e+299  2: 1e+299\n"
                       "0: 63000  1: -1e+299  2: -1e+299\n"
                       "0: 31500  1: 0  2: 0\n"
                       "0: 18619  1: 0  2: 0\n"
                       "maximum: 16\n");
    // Counts over the scalar maximum, not normalised: 16 voxels per bin.
    EXPECT_EQ(editor.histogram(), QVector<double>({2, 2, 2, 2}));
    EXPECT_EQ(editor.canvas()->histogram, editor.histogram());

    // Null: nothing; no scalars: the error line and the old histogram stays.
    auto empty = vtkSmartPointer<vtkImageData>::New();
    testing::internal::CaptureStdout();
    editor.setHistogram(nullptr);
    // Of the two calls only this one prints, which is why a single error line is expected.
    editor.setHistogram(empty);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: cannot cast point data to integers for histogram computation.\n");
    EXPECT_EQ(editor.histogram(), QVector<double>({2, 2, 2, 2}));

    // Disabled: the canvas shows none, the editor keeps it; a new one is shown anyway.
    editor.setHistogramEnabled(false);
    EXPECT_TRUE(editor.canvas()->histogram.isEmpty());
    EXPECT_EQ(editor.histogram().size(), 4);
    editor.setHistogramEnabled(true);
    EXPECT_EQ(editor.canvas()->histogram.size(), 4);
    editor.setHistogramEnabled(false);
    testing::internal::CaptureStdout();
    editor.setHistogram(accumulator->GetOutput());
    // Without the accumulator argument the statistics lines are missing and only the bin count and
    // the largest bin are printed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "x_range: 4\nmaximum: 16\n");
    EXPECT_EQ(editor.canvas()->histogram.size(), 4);

    // A scalar maximum of 0 and a canvas without width: no NaN anywhere.
    auto property = vtkSmartPointer<vtkVolumeProperty>::New();
    auto function = vtkSmartPointer<vtkPiecewiseFunction>::New();
    editor.volumeProperty = property;
    editor.scalarOpacityFunction = function;
    // Lifts the minimum height, which would otherwise stop the canvas from shrinking to 0 x 0
    // below.
    editor.canvas()->setMinimumSize(0, 0);
    // The first size isolates the division by a scalar maximum of 0; the second adds the division
    // by a width of 0 when pixels are turned into scalars.
    for (QSize size : {QSize(300, 125), QSize(0, 0)}) {
        editor.canvas()->resize(size);
        editor.setScalarRange(0, 0);
        // Captured and dropped, just to keep the printed statistics out of the test log.
        testing::internal::CaptureStdout();
        editor.setHistogram(accumulator->GetOutput());
        testing::internal::GetCapturedStdout();
        for (double v : editor.histogram())
            EXPECT_TRUE(std::isfinite(v));
        for (const auto &n : nodes(function))
            EXPECT_TRUE(std::isfinite(n.first) && std::isfinite(n.second));
        EXPECT_TRUE(std::isfinite(property->GetIsoSurfaceValues()->GetValue(0)));
        for (const QPointF &p : editor.canvas()->opacityPoints()->pointList())
            EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
        // Paints with these degenerate values too. Nothing is compared, so the check is that
        // painting gets through at both sizes.
        editor.canvas()->grab();
    }
}
