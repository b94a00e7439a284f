// Polylines on four bare VTK views: construction, placing node by node, by a
// right click and by closing the loop, node drags mirrored on every move, and
// the guards (no nodes, one node, a polyline deleted while it is being placed).
#include "markupharness.h"

#include "markups/zelcontourwidgetmanager.h"
#include "views/zelaxes3d.h"

#include <vtkBezierContourLineInterpolator.h>
#include <vtkCellArray.h>
#include <vtkFocalPlanePointPlacer.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <gtest/gtest.h>

using namespace TVX;
using markuptest::Views;

namespace {

using P3 = std::array<double, 3>;
// These index both the harness views and the widgets of a group, since widget i sits in view i.
// Index 3 is the view whose renderer shows the position marker during a drag.
constexpr int Axial = 2, Coronal = 1;

// Reads the nodes back from the representation, so a comparison sees what the widget really holds
// and not the input it was given. A widget without nodes gives an empty vector; the widget itself
// must not be null.
std::vector<P3> nodesOf(zelContourWidget *w)
{
    std::vector<P3> out;
    zelOrientedGlyphContourRepresentation *rep = w->contourRepresentation;
    for (int i = 0; i < rep->GetNumberOfNodes(); ++i) {
        P3 p;
        rep->GetNthNodeWorldPosition(i, p.data());
        out.push_back(p);
    }
    return out;
}

// The outer index is the view, so result[Axial][1] is the second node in the axial view. The
// result is a copy that does not follow later events, which is why the tests read it again after a
// click or a move.
std::vector<std::vector<P3>> nodesOf(zelContourWidgetManager &m, MarkupWidgetGroup *g)
{
    std::vector<std::vector<P3>> out;
    for (size_t i = 0; i < g->widgets.size(); ++i)
        out.push_back(nodesOf(m.widget(g, i)));
    return out;
}

// The tolerance applies to each coordinate on its own, not to the distance between the points. A
// failure prints the coordinate index and lets the test go on.
void expectNear(const P3 &a, const P3 &b, double tolerance = 1e-6)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a[k], b[k], tolerance) << k;
}

// Node poly data as the markups file gives it: an open polyline through the points.
vtkSmartPointer<vtkPolyData> chain(const std::vector<P3> &points)
{
    auto pd = vtkSmartPointer<vtkPolyData>::New();
    auto pts = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // The cell is announced with its point count and must then receive exactly that many ids. An
    // empty list gives one cell of zero points and a point list that exists but is empty, which
    // the guard tests use as a case of its own.
    lines->InsertNextCell(vtkIdType(points.size()));
    for (const P3 &p : points)
        lines->InsertCellPoint(pts->InsertNextPoint(p.data()));
    pd->SetPoints(pts);
    pd->SetLines(lines);
    return pd;
}

// Every move and click a user could make in the four views.
void pokeEveryView(Views &v)
{
    // There are no checks in here: the callers look at the state afterwards, or just need the
    // events to be survived. Each view gets a hover, a click, a 5 pixel left drag and a right
    // click, so placing, dragging and finishing are all tried. The pixels are fixed and take no
    // account of where nodes lie.
    for (int view = 0; view < 4; ++view) {
        v.event(view, vtkCommand::MouseMoveEvent, 120, 120);
        v.click(view, 110, 90);
        v.event(view, vtkCommand::LeftButtonPressEvent, 90, 110);
        v.event(view, vtkCommand::MouseMoveEvent, 95, 115);
        v.event(view, vtkCommand::LeftButtonReleaseEvent, 95, 115);
        v.rightClick(view, 130, 130);
    }
}

} // namespace

// Goes from a widget without a manager, over a manager without views, to a manager with four
// views. The first two must work without an interactor.
TEST(PolylineMarkup, ConstructionAndDefaults)
{
    auto bare = vtkSmartPointer<zelContourWidget>::New();
    EXPECT_EQ(bare->id, 0);
    EXPECT_EQ(bare->label, "0");
    EXPECT_EQ(bare->selected, 1);
    EXPECT_EQ(bare->GetInteractor(), nullptr);
    EXPECT_STREQ(bare->GetClassName(), "zelContourWidget");
    EXPECT_TRUE(bare->IsA("vtkContourWidget"));
    EXPECT_TRUE(bare->IsA("vtkAbstractWidget"));
    EXPECT_EQ(bare->GetRepresentation(), bare->contourRepresentation.Get());

    // Without attached views both ways of creating return null, and the failed attempts use up no
    // id.
    zelContourWidgetManager none;
    EXPECT_EQ(none.createByMouseClicks(), nullptr);
    EXPECT_EQ(none.createPlaced("P"), nullptr);
    EXPECT_TRUE(none.groups.empty());
    EXPECT_EQ(none.nextId, 0);

    Views v;
    zelContourWidgetManager contours;
    v.attach(contours);
    MarkupWidgetGroup *clicks = contours.createByMouseClicks();
    MarkupWidgetGroup *placed = contours.createPlaced("Loaded");
    ASSERT_NE(clicks, nullptr);
    ASSERT_NE(placed, nullptr);
    // Both ways of creating must give the same widgets, apart from id and label. The four widgets
    // of a group share one id: 0 for the first group and 1 for the second.
    for (MarkupWidgetGroup *g : {clicks, placed}) {
        ASSERT_EQ(g->widgets.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            zelContourWidget *w = contours.widget(g, i);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->id, g == clicks ? 0 : 1);
            EXPECT_EQ(w->label, g == clicks ? "P" : "Loaded");
            EXPECT_EQ(w->selected, 1);
            EXPECT_TRUE(w->GetEnabled());
            EXPECT_EQ(w->GetInteractor(), v.views[i].interactor.Get());
            // VTK calls observers of higher priority first and gives its own widgets 0.5, so this
            // value puts the contour just ahead of those.
            EXPECT_FLOAT_EQ(w->GetPriority(), 0.51f);
            EXPECT_FALSE(w->HasObserver(vtkCommand::PlacePointEvent));
            EXPECT_TRUE(w->HasObserver(vtkCommand::StartInteractionEvent));
            EXPECT_TRUE(w->HasObserver(vtkCommand::InteractionEvent));
            EXPECT_TRUE(w->HasObserver(vtkCommand::EndInteractionEvent));
            EXPECT_TRUE(w->GetAllowNodePicking());
            EXPECT_FALSE(w->GetContinuousDraw());
            EXPECT_FALSE(w->GetFollowCursor());
            EXPECT_EQ(w->widgetState(), vtkContourWidget::Start);
            EXPECT_EQ(w->contourRepresentation->GetNumberOfNodes(), 0);
        }
    }

    // Looks at the representation of view 0 as a sample for the group.
    zelOrientedGlyphContourRepresentation *rep = contours.widget(clicks, 0)->contourRepresentation;
    EXPECT_STREQ(rep->GetClassName(), "zelOrientedGlyphContourRepresentation");
    EXPECT_TRUE(rep->IsA("vtkOrientedGlyphContourRepresentation"));
    EXPECT_TRUE(rep->IsA("vtkContourRepresentation"));
    // One buffer serves for three colours in turn: green lines, red nodes and red active nodes. A
    // node under the cursor therefore keeps its colour.
    double c[3];
    rep->GetLinesProperty()->GetColor(c);
    expectNear({c[0], c[1], c[2]}, {0, 1, 0});
    EXPECT_EQ(rep->GetLinesProperty()->GetLineWidth(), 1.0f);
    rep->GetProperty()->GetColor(c);
    expectNear({c[0], c[1], c[2]}, {1, 0, 0});
    rep->GetActiveProperty()->GetColor(c);
    expectNear({c[0], c[1], c[2]}, {1, 0, 0});
    EXPECT_FALSE(rep->GetClosedLoop());
    EXPECT_FALSE(rep->GetShowSelectedNodes());
    // -1 stands for no active node; a picked node gives its index, as the drag test shows.
    EXPECT_EQ(rep->activeNodeIndex(), -1);
    // The focal-plane placer, behind the one that puts slice-view clicks on the slice.
    auto *placer = zelSlicePointPlacer::SafeDownCast(rep->GetPointPlacer());
    ASSERT_NE(placer, nullptr);
    EXPECT_TRUE(vtkFocalPlanePointPlacer::SafeDownCast(placer->fallback()));
    auto *bezier = vtkBezierContourLineInterpolator::SafeDownCast(rep->GetLineInterpolator());
    ASSERT_NE(bezier, nullptr);
    EXPECT_EQ(bezier->GetMaximumCurveLineSegments(), 100);

    // The label is only stored; "%" and any length are kept as given.
    v.resetRenders();
    for (const std::string &label : {std::string("50%s%n"), std::string(600, 'L')}) {
        zelContourWidgetManager::setGroupLabel(placed, label);
        for (vtkAbstractWidget *w : placed->widgets)
            EXPECT_EQ(markupTag(w)->label, label);
    }
    EXPECT_EQ(v.renders(), (std::array<int, 4>{0, 0, 0, 0}));
    // The two groups had ids 0 and 1. Deleting them all also sets the counter back, so the next
    // group is number 0 again.
    contours.deleteAll();
    EXPECT_EQ(contours.nextId, 0);
    EXPECT_EQ(markupTag(contours.createPlaced("P")->widgets[0])->id, 0);
}

TEST(PolylineMarkup, ClicksInOneViewBuildTheChainInTheOthers)
{
    Views v;
    zelContourWidgetManager contours;
    v.attach(contours);
    MarkupWidgetGroup *g = contours.createByMouseClicks();
    // Display pixels, 40 apart, turning one corner. The third point is well away from the first,
    // so it extends the chain and does not close it.
    const int clicks[3][2] = {{100, 100}, {140, 100}, {140, 140}};

    // The first node: the row appears, the others wait (a single node is not copied).
    v.click(Axial, clicks[0][0], clicks[0][1]);
    EXPECT_EQ(v.host.treeCalls, std::vector<int>{256});
    // Start means no node yet, Define means nodes are being added, and Manipulate means the nodes
    // are there to be dragged. The clicked view moves on to Define while the others stay in Start
    // until there is something to copy.
    EXPECT_EQ(contours.widget(g, Axial)->widgetState(), vtkContourWidget::Define);
    auto nodes = nodesOf(contours, g);
    ASSERT_EQ(nodes[Axial].size(), 1u);
    // The click has to land on the axial slice, which lies at z = 0 here.
    EXPECT_NEAR(nodes[Axial][0][2], 0, 1e-6);
    for (int i : {0, 1, 3}) {
        EXPECT_TRUE(nodes[size_t(i)].empty()) << i;
        EXPECT_EQ(contours.widget(g, size_t(i))->widgetState(), vtkContourWidget::Start);
    }
    // The host is told the position of the node just placed, even while the other views are still
    // empty.
    ASSERT_FALSE(v.host.positions.empty());
    expectNear(v.host.positions.back(), nodes[Axial][0]);

    for (int n = 2; n <= 3; ++n) {
        SCOPED_TRACE(n);
        // Reset for each click, so the render check at the end of the round demands at least one
        // render per view for this click and cannot be met by an earlier one.
        v.resetRenders();
        v.click(Axial, clicks[n - 1][0], clicks[n - 1][1]);
        nodes = nodesOf(contours, g);
        ASSERT_EQ(nodes[Axial].size(), size_t(n));
        for (size_t i = 0; i < 4; ++i) {
            // Stops the test on a wrong count, since the loop below would otherwise read past the
            // end of the shorter list.
            ASSERT_EQ(nodes[i].size(), size_t(n)) << i;
            for (int k = 0; k < n; ++k)
                expectNear(nodes[i][size_t(k)], nodes[Axial][size_t(k)]);
            // The receiving views get a whole node list, so they go straight to Manipulate. The
            // clicked view must stay in Define, or it would not take the next click.
            if (i != Axial) {
                EXPECT_EQ(contours.widget(g, i)->widgetState(), vtkContourWidget::Manipulate);
            }
        }
        expectNear(v.host.positions.back(), nodes[Axial].back());
        for (int r : v.renders())
            EXPECT_GE(r, 1);
    }
    // Guards against nodes that agree just because they all sit in one spot: 40 pixels to the
    // right must be more than 5 units in x.
    EXPECT_GT(nodes[Axial][1][0] - nodes[Axial][0][0], 5);
    EXPECT_EQ(contours.widget(g, Axial)->widgetState(), vtkContourWidget::Define);
    // Still the single call from the first node: further nodes must not announce the polyline to
    // the host again.
    EXPECT_EQ(v.host.treeCalls, std::vector<int>{256});
}

TEST(PolylineMarkup, RightClickAddsTheLastNodeAndFinishes)
{
    Views v;
    zelContourWidgetManager contours;
    v.attach(contours);

    // Before the first node: nothing.
    MarkupWidgetGroup *early = contours.createByMouseClicks();
    // With no node placed there is nothing to finish, so the right click must neither add a node
    // nor leave the Start state.
    v.rightClick(Axial, 120, 120);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(contours.widget(early, i)->widgetState(), vtkContourWidget::Start);
        EXPECT_TRUE(nodesOf(contours.widget(early, i)).empty());
    }
    // This group still waits for its first node in the same views, so it has to go before the
    // clicks below are meant for another one. It is taken from the manager first and then
    // released, and the pointer is not used after that.
    contours.removeGroup(early);
    zelMarkupManagerBase::releaseGroup(early);

    MarkupWidgetGroup *g = contours.createByMouseClicks();
    v.click(Axial, 100, 100);
    v.click(Axial, 140, 100);
    // The right click counts as a node too: two left clicks and this one make three.
    v.rightClick(Axial, 120, 60);
    const auto nodes = nodesOf(contours, g);
    ASSERT_EQ(nodes[Axial].size(), 3u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(contours.widget(g, i)->widgetState(), vtkContourWidget::Manipulate) << i;
        ASSERT_EQ(nodes[i].size(), 3u) << i;
        for (size_t k = 0; k < 3; ++k)
            expectNear(nodes[i][k], nodes[Axial][k]);
        // Finishing by right click leaves the line open; closing takes a click near the first node
        // or an explicit setting.
        EXPECT_FALSE(contours.widget(g, i)->closedLoop());
    }
    // Finished: a further click adds nothing.
    v.click(Axial, 60, 140);
    EXPECT_EQ(nodesOf(contours.widget(g, Axial)).size(), 3u);
}

TEST(PolylineMarkup, ClickNearTheFirstNodeClosesTheLoopEverywhere)
{
    Views v;
    zelContourWidgetManager contours;
    v.attach(contours);
    MarkupWidgetGroup *g = contours.createByMouseClicks();
    // The corners of a 40 pixel square. The last one is 40 pixels from the first, far enough to
    // become a node of its own.
    for (const auto &xy : {std::array<int, 2>{100, 100}, {140, 100}, {140, 140}, {100, 140}})
        v.click(Axial, xy[0], xy[1]);
    // Offset by (2, 1), about 2.2 pixels from the first node. That is near enough to close the
    // loop, and the click adds no fifth node.
    v.click(Axial, 102, 101);
    const auto nodes = nodesOf(contours, g);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(contours.widget(g, i)->widgetState(), vtkContourWidget::Manipulate);
        EXPECT_TRUE(contours.widget(g, i)->closedLoop());
        ASSERT_EQ(nodes[i].size(), 4u);
        for (size_t k = 0; k < 4; ++k)
            expectNear(nodes[i][k], nodes[Axial][k]);
    }
}

// The polyline is placed in the axial view and dragged in the coronal one, so mirroring is tested
// from a view other than the one that placed it.
TEST(PolylineMarkup, NodeDragIsMirroredOnEveryMove)
{
    Views v;
    zelContourWidgetManager contours;
    v.attach(contours);
    MarkupWidgetGroup *g = contours.createByMouseClicks();
    v.click(Axial, 80, 80);
    v.click(Axial, 120, 80);
    v.click(Axial, 120, 120);
    v.rightClick(Axial, 80, 120);
    zelAxes3D *marker = contours.callback->marker();
    // Finishing the polyline must leave no marker in the volume view; it belongs to the drag
    // alone.
    EXPECT_FALSE(v.views[3].renderer->HasViewProp(marker->xAxisActor));

    // Projects node 2 into the coronal view, so that the press hits it there.
    std::array<int, 2> at = v.display(Coronal, nodesOf(contours.widget(g, Coronal))[2]);
    v.event(Coronal, vtkCommand::MouseMoveEvent, at[0], at[1]);
    v.event(Coronal, vtkCommand::LeftButtonPressEvent, at[0], at[1]);
    EXPECT_EQ(contours.widget(g, Coronal)->contourRepresentation->activeNodeIndex(), 2);
    EXPECT_TRUE(v.views[3].renderer->HasViewProp(marker->xAxisActor));
    // Taken after the press and before the first move, so the checks below measure the drag
    // itself.
    const P3 start = nodesOf(contours.widget(g, Coronal))[2];
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE(step);
        // Offsets count from the press position, not from the previous step. Step 4 gives (+20,
        // -12), the point where the button is released, so the release brings no further movement.
        v.event(Coronal, vtkCommand::MouseMoveEvent, at[0] + 5 * step, at[1] - 3 * step);
        const auto nodes = nodesOf(contours, g);
        EXPECT_GT(nodes[Coronal][2][0], start[0]);
        // Compared inside the step loop, because the other views must follow during the drag and
        // not just catch up on release. Node 0 is not being dragged and must agree as well.
        for (size_t i = 0; i < 4; ++i) {
            ASSERT_EQ(nodes[i].size(), 4u);
            expectNear(nodes[i][2], nodes[Coronal][2]);
            expectNear(nodes[i][0], nodes[Coronal][0]);
        }
        // The host position and the marker both follow the dragged node at this step.
        expectNear(v.host.positions.back(), nodes[Coronal][2]);
        expectNear({marker->position[0], marker->position[1], marker->position[2]}, nodes[Coronal][2]);
    }
    v.event(Coronal, vtkCommand::LeftButtonReleaseEvent, at[0] + 20, at[1] - 12);
    // The release takes the marker out of the volume view again.
    EXPECT_FALSE(v.views[3].renderer->HasViewProp(marker->xAxisActor));
    const auto nodes = nodesOf(contours, g);
    for (size_t i = 0; i < 4; ++i)
        for (size_t k = 0; k < 4; ++k)
            expectNear(nodes[i][k], nodes[Coronal][k]);
}

TEST(PolylineMarkup, RightDragDoesNotScale)
{
    Views v;
    zelContourWidgetManager contours;
    v.attach(contours);
    MarkupWidgetGroup *g = contours.createByMouseClicks();
    v.click(Axial, 80, 80);
    v.click(Axial, 120, 80);
    // Adds the third node and finishes, so the right presses below meet a finished polyline and
    // cannot add one.
    v.rightClick(Axial, 120, 120);
    const auto before = nodesOf(contours, g);
    for (int view = 0; view < 4; ++view) {
        // The pixel comes from the nodes before any drag. That holds for the later views too,
        // because the drags in the earlier ones must have moved nothing.
        const std::array<int, 2> at = v.display(view, before[size_t(view)][1]);
        v.event(view, vtkCommand::MouseMoveEvent, at[0], at[1]);
        v.event(view, vtkCommand::RightButtonPressEvent, at[0], at[1]);
        // Five moves of 6 pixels, 30 in each direction with the button held: enough for scaling or
        // moving to show far beyond the tolerance.
        for (int step = 1; step <= 5; ++step)
            v.event(view, vtkCommand::MouseMoveEvent, at[0] + 6 * step, at[1] + 6 * step);
        v.event(view, vtkCommand::RightButtonReleaseEvent, at[0] + 30, at[1] + 30);
    }
    const auto after = nodesOf(contours, g);
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(after[i].size(), 3u);
        for (size_t k = 0; k < 3; ++k)
            expectNear(after[i][k], before[i][k]);
    }
}

TEST(PolylineMarkup, WithoutHostOrVolumeViewNothingRenders)
{
    for (bool withHost : {false, true}) {
        SCOPED_TRACE(withHost);
        Views v(withHost);
        // Taken away before attaching, so the manager has no volume renderer in either round, with
        // or without a host.
        v.host.renderer = nullptr;
        zelContourWidgetManager contours;
        v.attach(contours);
        MarkupWidgetGroup *g = contours.createByMouseClicks();
        // Drops renders caused by setting up, leaving the ones from the events below.
        v.resetRenders();
        // Sent straight to the widget to run the interaction callbacks without a mouse. The widget
        // has no nodes, so there is no position to report and nothing to announce.
        for (unsigned long e :
             {vtkCommand::StartInteractionEvent, vtkCommand::InteractionEvent, vtkCommand::EndInteractionEvent})
            g->widgets[0]->InvokeEvent(e, nullptr);
        EXPECT_EQ(v.renders(), (std::array<int, 4>{0, 0, 0, 0}));
        EXPECT_TRUE(v.host.treeCalls.empty());
        EXPECT_TRUE(v.host.positions.empty());
    }
}

// The guards: they also run under ASan.
TEST(PolylineGuards, NoneOneOrBareNodesFromAFile)
{
    Views v;
    zelContourWidgetManager contours;
    v.attach(contours);
    // Without a point list (what VTK gives for no nodes) and with an empty one.
    auto bare = vtkSmartPointer<vtkPolyData>::New();
    auto empty = chain({});
    for (vtkPolyData *pd : {bare.Get(), empty.Get()}) {
        MarkupWidgetGroup *g = contours.createPlaced("P");
        // The second argument asks for a finished contour, so even a widget without nodes ends up
        // in Manipulate. Clicks then must not start placing, which is why the node lists are still
        // empty after the poking.
        for (size_t i = 0; i < 4; ++i)
            contours.widget(g, i)->Initialize(pd, 1);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(contours.widget(g, i)->widgetState(), vtkContourWidget::Manipulate);
        pokeEveryView(v);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(nodesOf(contours.widget(g, i)).empty()) << i;
        // Must return without reading a node, as the source has none.
        contours.syncGroup(contours.widget(g, Axial));
        contours.deleteAll();
    }
    // One node, and points without a line through them (taken in order).
    auto one = chain({{1, 2, 0}});
    auto pointsOnly = vtkSmartPointer<vtkPolyData>::New();
    // Takes just the points from a temporary chain. The poly data holds its own reference to them,
    // so they outlive the temporary.
    pointsOnly->SetPoints(chain({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}})->GetPoints());
    for (vtkPolyData *pd : {one.Get(), pointsOnly.Get()}) {
        MarkupWidgetGroup *g = contours.createPlaced("P");
        for (size_t i = 0; i < 4; ++i)
            contours.widget(g, i)->Initialize(pd, 1);
        pokeEveryView(v);
        for (size_t i = 0; i < 4; ++i) {
            const auto nodes = nodesOf(contours.widget(g, i));
            // The poking must neither add nor remove nodes: one for the single point, three for
            // the points without a line.
            ASSERT_EQ(nodes.size(), size_t(pd->GetNumberOfPoints())) << i;
            expectNear(nodes[0], pd == one ? P3{1, 2, 0} : P3{0, 0, 0});
        }
        contours.deleteAll();
    }

    // Before enabling nothing is built; after it the nodes come.
    auto lone = vtkSmartPointer<zelContourWidget>::New();
    // This widget has no interactor and so was never enabled; the call must leave it empty and do
    // no harm.
    lone->Initialize(chain({{0, 0, 0}, {5, 0, 0}}), 1);
    EXPECT_TRUE(nodesOf(lone).empty());
    MarkupWidgetGroup *g = contours.createPlaced("P");
    contours.widget(g, 0)->Initialize(chain({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}), 1);
    EXPECT_EQ(nodesOf(contours.widget(g, 0)).size(), 3u);
    // Null clears the nodes and goes back to Start, unlike an empty poly data, which leaves the
    // widget in Manipulate.
    contours.widget(g, 0)->Initialize(nullptr);
    EXPECT_TRUE(nodesOf(contours.widget(g, 0)).empty());
    EXPECT_EQ(contours.widget(g, 0)->widgetState(), vtkContourWidget::Start);
}

// Nodes from a file draw the same line as the same nodes added one by one
// (the line is built once after the whole node list is in).
TEST(PolylineMarkup, NodesFromAFileDrawTheLineOfTheSameNodesAddedOneByOne)
{
    Views v;
    zelContourWidgetManager contours;
    v.attach(contours);
    // Some nodes lie off z = 0, so a loader that flattened them onto the slice would be noticed.
    const std::vector<P3> nodes = {{0, 0, 0}, {5, 1, 0}, {7, 6, 1}, {2, 9, 0}, {-3, 4, 2}};
    // Returns the points of the drawn line, including the curve points between nodes. A missing
    // line gives an empty vector.
    const auto lineOf = [](zelContourWidget *w) {
        std::vector<P3> out;
        vtkPolyData *line = w->contourRepresentation->GetContourRepresentationAsPolyData();
        for (vtkIdType i = 0; line && i < line->GetNumberOfPoints(); ++i) {
            P3 p;
            line->GetPoint(i, p.data());
            out.push_back(p);
        }
        return out;
    };
    // Four cases: open and closed, each with two nodes, the shortest line there is, and with all
    // five.
    for (bool closed : {false, true})
        for (size_t count : {size_t(2), nodes.size()}) {
            SCOPED_TRACE(std::to_string(count) + (closed ? " closed" : " open"));
            const std::vector<P3> some(nodes.begin(), nodes.begin() + long(count));
            MarkupWidgetGroup *g = contours.createPlaced("P");
            // Two widgets of one group serve as independent contours. This works because no
            // interaction event is sent that would copy one to the other.
            zelContourWidget *loaded = contours.widget(g, Axial), *added = contours.widget(g, Coronal);
            // Set before the nodes on both widgets, so that the segment back to the first node is
            // part of both lines.
            loaded->contourRepresentation->SetClosedLoop(closed);
            loaded->Initialize(chain(some), 1);
            added->contourRepresentation->SetClosedLoop(closed);
            // A copy on purpose, because the VTK call takes a pointer to non-const doubles.
            for (P3 p : some)
                added->contourRepresentation->AddNodeAtWorldPosition(p.data());
            const std::vector<P3> expected = lineOf(added);
            // More points than nodes shows that the curve was really interpolated; otherwise two
            // bare or empty lines could pass as equal.
            ASSERT_GT(expected.size(), count);
            const std::vector<P3> line = lineOf(loaded);
            ASSERT_EQ(line.size(), expected.size());
            for (size_t i = 0; i < line.size(); ++i)
                expectNear(line[i], expected[i]);
            EXPECT_EQ(loaded->contourRepresentation->GetContourRepresentationAsPolyData()->GetNumberOfLines(),
                      added->contourRepresentation->GetContourRepresentationAsPolyData()->GetNumberOfLines());
            contours.deleteAll();
        }
}

TEST(PolylineGuards, SyncWithNoneOrOneNodeCopiesNothing)
{
    Views v;
    zelContourWidgetManager contours;
    v.attach(contours);
    // The targets hold more nodes than the source, so a copy would show as a count falling from 3
    // to 0 or 1.
    const std::vector<P3> three = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}};
    for (const std::vector<P3> &source : {std::vector<P3>{}, std::vector<P3>{{1, 1, 0}}}) {
        SCOPED_TRACE(source.size());
        MarkupWidgetGroup *g = contours.createPlaced("P");
        // Starts at 1, since view 0 is the source of the sync.
        for (size_t i = 1; i < 4; ++i)
            contours.widget(g, i)->Initialize(chain(three), 1);
        contours.widget(g, 0)->Initialize(chain(source), 1);
        contours.syncGroup(contours.widget(g, 0));
        for (size_t i = 1; i < 4; ++i)
            EXPECT_EQ(nodesOf(contours.widget(g, i)).size(), 3u) << i;
        contours.deleteAll();
    }
    // A widget of no group, and none.
    auto stranger = vtkSmartPointer<zelContourWidget>::New();
    // No group is left at this point, so the id matches none and the sync must find nothing to do.
    // The null widget after it must be ignored as well.
    stranger->id = 7;
    contours.syncGroup(stranger);
    contours.syncGroup(nullptr);
}

TEST(PolylineGuards, DeletedWhileBeingPlacedLeavesTheViewsWorking)
{
    // Each case pairs a way of deleting, the one group or all of them, with a way of placing, by
    // clicks or by a held stroke.
    struct Case
    {
        const char *how;
        bool continuous;
    };
    for (const Case &c : {Case{"last", false}, Case{"all", false}, Case{"last", true}, Case{"all", true}}) {
        SCOPED_TRACE(std::string(c.how) + (c.continuous ? " stroke" : " clicks"));
        Views v;
        zelContourWidgetManager contours;
        v.attach(contours);
        MarkupWidgetGroup *g = contours.createByMouseClicks();
        if (c.continuous) {
            contours.setSelectedContinuousDraw(true);
            v.event(Axial, vtkCommand::MouseMoveEvent, 80, 80);
            v.event(Axial, vtkCommand::LeftButtonPressEvent, 80, 80);
            // Moves to (116, 92) and leaves the button down, so the deletion comes in the middle
            // of a stroke. The release arrives later, from the poking.
            for (int step = 1; step <= 12; ++step)
                v.event(Axial, vtkCommand::MouseMoveEvent, 80 + 3 * step, 80 + step);
            EXPECT_GT(nodesOf(contours.widget(g, Axial)).size(), 2u);
        } else {
            v.click(Axial, 100, 100);
            v.click(Axial, 140, 100);
        }
        // Makes sure the deletion really interrupts placing; in a finished polyline the case would
        // prove nothing.
        ASSERT_EQ(contours.widget(g, Axial)->widgetState(), vtkContourWidget::Define);
        if (std::string(c.how) == "last") {
            contours.removeGroup(g);
            zelMarkupManagerBase::releaseGroup(g);
        } else {
            contours.deleteAll();
        }
        // A leftover observer or grab of the deleted widgets would be hit by these events.
        pokeEveryView(v);
        EXPECT_TRUE(contours.groups.empty());
        // The views still take a new polyline.
        MarkupWidgetGroup *next = contours.createByMouseClicks();
        v.click(Axial, 100, 100);
        v.click(Axial, 140, 100);
        // Read from view 0 though the clicks went to the axial view, so mirroring is shown to work
        // again too.
        EXPECT_EQ(nodesOf(contours.widget(next, 0)).size(), 2u);
    }
}

TEST(PolylineMarkup, ContinuousStrokeAndClosedLoopOfTheSelected)
{
    Views v;
    zelContourWidgetManager contours;
    v.attach(contours);
    MarkupWidgetGroup *other = contours.createPlaced("P");
    for (size_t i = 0; i < 4; ++i)
        contours.widget(other, i)->Initialize(chain({{-15, -15, 0}, {-10, -15, 0}}), 1);
    // New groups start out selected, so this one has to be deselected to show that the setters
    // below pass it by.
    zelMarkupManagerBase::setGroupSelected(other, false);
    MarkupWidgetGroup *g = contours.createByMouseClicks();
    v.resetRenders();
    contours.setSelectedContinuousDraw(true);
    contours.setSelectedClosedLoop(true);
    // The setters change the widgets without rendering; that is left to the caller.
    EXPECT_EQ(v.renders(), (std::array<int, 4>{0, 0, 0, 0}));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(contours.widget(g, i)->GetContinuousDraw());
        EXPECT_TRUE(contours.widget(g, i)->closedLoop());
        EXPECT_FALSE(contours.widget(other, i)->GetContinuousDraw());
        EXPECT_FALSE(contours.widget(other, i)->closedLoop());
    }
    // Opened again so that the stroke is drawn and finished as an open line.
    contours.setSelectedClosedLoop(false);

    // Pressed and moved: nodes along the path, in every view as they come.
    v.event(Axial, vtkCommand::MouseMoveEvent, 70, 70);
    v.event(Axial, vtkCommand::LeftButtonPressEvent, 70, 70);
    // Twenty moves of (3, 2) pixels end at (130, 110), where the button is released and the right
    // click finishes.
    for (int step = 1; step <= 20; ++step)
        v.event(Axial, vtkCommand::MouseMoveEvent, 70 + 3 * step, 70 + 2 * step);
    v.event(Axial, vtkCommand::LeftButtonReleaseEvent, 130, 110);
    v.rightClick(Axial, 130, 110);
    const auto nodes = nodesOf(contours, g);
    // A lower bound and not an exact count, as a move need not give a node.
    ASSERT_GE(nodes[Axial].size(), 15u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(contours.widget(g, i)->widgetState(), vtkContourWidget::Manipulate);
        ASSERT_EQ(nodes[i].size(), nodes[Axial].size()) << i;
        expectNear(nodes[i].back(), nodes[Axial].back());
    }

    zelContourWidgetManager::setGroupClosedLoop(g, true);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(contours.widget(g, i)->closedLoop());
    // A null group must be ignored.
    zelContourWidgetManager::setGroupClosedLoop(nullptr, true);
}

TEST(PolylineGuards, DeleteKeyDownToOneNodeLeavesTheViewsWorking)
{
    Views v;
    zelContourWidgetManager contours;
    v.attach(contours);
    MarkupWidgetGroup *g = contours.createByMouseClicks();
    v.click(Axial, 80, 80);
    // The right click adds the second node and finishes, so Delete works on a finished polyline of
    // two nodes.
    v.rightClick(Axial, 120, 80);
    ASSERT_EQ(nodesOf(contours.widget(g, Axial)).size(), 2u);
    for (int round = 0; round < 2; ++round) {
        // Read again in each round, because the poking may have moved nodes. The test for empty
        // keeps back() valid.
        const auto nodes = nodesOf(contours.widget(g, Axial));
        if (nodes.empty())
            break;
        const std::array<int, 2> at = v.display(Axial, nodes.back());
        // The cursor has to be over the node first, since Delete removes the active one.
        v.event(Axial, vtkCommand::MouseMoveEvent, at[0], at[1]);
        // No modifiers, character code 127 for Delete, one repeat and the key name. The event is
        // sent separately and reads these values from the interactor.
        v.views[Axial].interactor->SetKeyEventInformation(0, 0, 127, 1, "Delete");
        v.views[Axial].interactor->InvokeEvent(vtkCommand::KeyPressEvent);
        EXPECT_EQ(nodesOf(contours.widget(g, Axial)).size(), nodes.size() - 1);
        pokeEveryView(v);
    }
}
