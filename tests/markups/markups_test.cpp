// The markup family on four bare VTK views: picking, ids and groups, the angle
// and the ruler placed by clicks, their texts, the callbacks' guards.
#include "markupharness.h"

#include "markups/zelmarkupmanagers.h"
#include "views/zelaxes3d.h"

#include <vtkActor.h>
#include <vtkAlgorithm.h>
#include <vtkFollower.h>
#include <vtkMapper.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkVectorText.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace TVX;
using markuptest::Views;

namespace {

// Returns the label as it would be drawn. An empty string stands both for an empty text and for a
// mapper that is not fed by a vtkVectorText.
std::string vectorText(vtkWidgetRepresentation *rep, vtkFollower *actor)
{
    // Marks the representation as changed, so that BuildRepresentation does not keep a text built
    // before the last label or point change.
    rep->Modified();
    rep->BuildRepresentation();
    auto *text = vtkVectorText::SafeDownCast(actor->GetMapper()->GetInputAlgorithm());
    return text && text->GetText() ? text->GetText() : "";
}
std::string angleText(vtkAbstractWidget *w)
{
    auto *rep = zelAngleWidget3D::SafeDownCast(w)->angleRepresentation.Get();
    return vectorText(rep, rep->GetTextActor());
}
std::string rulerText(vtkAbstractWidget *w)
{
    auto *rep = zelDistanceWidget3D::SafeDownCast(w)->distanceRepresentation.Get();
    return vectorText(rep, rep->GetLabelActor());
}

// Reads the points back from the group's widgets, indexed by widget, then point, then axis. The
// raw arrays become std::array so that whole point sets can be compared with ==.
template <class M>
std::vector<std::vector<std::array<double, 3>>> pointsOf(M &m, MarkupWidgetGroup *g)
{
    std::vector<std::vector<std::array<double, 3>>> out;
    for (size_t i = 0; i < g->widgets.size(); ++i) {
        double p[M::PointCount][3];
        m.widget(g, i)->readPoints(p);
        std::vector<std::array<double, 3>> one;
        for (auto &q : p)
            one.push_back({q[0], q[1], q[2]});
        out.push_back(one);
    }
    return out;
}

// A right angle standing on its corner.
const std::array<std::array<double, 3>, 3> kRightAngle = {{{10, 10, 0}, {-10, 10, 0}, {0, 0, 0}}};

} // namespace

// Checks the choice among several crossings without rendering: the result is an index into the
// points, or -1 when there is no point or no list.
TEST(MarkupPicker, NearestCrossingToTheCameraWins)
{
    struct Case
    {
        std::vector<std::array<double, 3>> positions;
        int expected;
    };
    // From z = 100 the third case has the distances 100, 50 and 80, so index 1 wins. In the last
    // case (5, 0, 0) and (3, 4, 0) are both about 100.12 away, and the origin wins at exactly 100.
    const double camera[3] = {0, 0, 100};
    const std::vector<Case> cases = {
        {{}, -1},
        {{{0, 0, 5}}, 0},
        {{{0, 0, 0}, {0, 0, 50}, {0, 0, 20}}, 1},
        {{{0, 0, 10}, {0, 0, -10}, {0, 0, 10}}, 0}, // a tie: the earlier one
        {{{5, 0, 0}, {0, 0, 0}, {3, 4, 0}}, 1},
    };
    for (const Case &c : cases) {
        auto points = vtkSmartPointer<vtkPoints>::New();
        for (const auto &p : c.positions)
            points->InsertNextPoint(p.data());
        EXPECT_EQ(zelCellPicker::nearestPosition(points, camera), c.expected);
    }
    EXPECT_EQ(zelCellPicker::nearestPosition(nullptr, camera), -1);

    auto picker = vtkSmartPointer<zelCellPicker>::New();
    EXPECT_DOUBLE_EQ(picker->GetTolerance(), 1e-6);
    EXPECT_TRUE(picker->IsA("vtkCellPicker"));
    // A null interactor counts as a miss and gives 0, the same result as a click over the
    // background.
    EXPECT_EQ(picker->PickEventPosition(nullptr), 0);
}

TEST(MarkupPicker, PicksThePropNearerTheCamera)
{
    Views v;
    // Both planes lie under the centre pixel, so the pick at (100, 100) has two candidates, and z
    // = 7 is the one closer to the camera at z = 100.
    Views::addPlane(v.views[2].renderer, 7); // in front of the plane at 0
    v.views[2].window->Render();
    auto picker = vtkSmartPointer<zelCellPicker>::New();
    v.views[2].interactor->SetEventInformation(100, 100);
    ASSERT_EQ(picker->PickEventPosition(v.views[2].interactor), 1);
    EXPECT_NEAR(picker->GetPickPosition()[2], 7, 1e-6);
    // Over the background: no hit.
    v.views[2].interactor->SetEventInformation(1, 1);
    EXPECT_EQ(picker->PickEventPosition(v.views[2].interactor), 0);
}

// Covers the two steps from a typed label to a piece of a printf format: shortening to 256
// characters and doubling each percent sign.
TEST(MarkupLabels, DisplayAndFormatParts)
{
    const std::string long600(600, 'x');
    // The two umlauts take two bytes each, so this is 259 bytes. The limit counts characters: the
    // result keeps the first umlaut whole and is 257 bytes long. Cutting at 256 bytes would split
    // it.
    const std::string umlauts = std::string(255, 'a') + "\xc3\xa4\xc3\xb6"; // 257 characters
    EXPECT_EQ(markupDisplayLabel("Angle"), "Angle");
    EXPECT_EQ(markupDisplayLabel(long600), std::string(256, 'x'));
    EXPECT_EQ(markupDisplayLabel(umlauts), std::string(255, 'a') + "\xc3\xa4");
    EXPECT_EQ(markupLabelFormatPart("50%s"), "50%%s");
    // The cut comes before the escaping: 300 signs become 256, then 512. In the other order the
    // result could end up with half of an escaped pair.
    EXPECT_EQ(markupLabelFormatPart(std::string(300, '%')), std::string(512, '%'));
}

// With no view to put a widget in, creation returns null and uses up no id, and the operations on
// all groups must cope with an empty list.
TEST(MarkupManagers, WithoutInteractorsNothingIsCreated)
{
    zelAngleWidget3DManager angles;
    zelDistanceWidget3DManager rulers;
    EXPECT_EQ(angles.createByMouseClicks(), nullptr);
    EXPECT_EQ(angles.createPlaced(kRightAngle), nullptr);
    EXPECT_EQ(rulers.createByMouseClicks(), nullptr);
    EXPECT_EQ(rulers.createPlaced({{{0, 0, 0}, {1, 0, 0}}}), nullptr);
    EXPECT_EQ(angles.nextId, 0);
    EXPECT_EQ(rulers.nextId, 0);
    const double offset[3] = {1, 2, 3};
    angles.translateAll(offset);
    angles.setAllSelected(false);
    angles.invertSelection();
    EXPECT_TRUE(angles.groups.empty());
}

// Follows three groups through selection, visibility and removal. The steps build on each other,
// as each one starts from the state the previous one left.
TEST(MarkupManagers, IdsRemovalAndGroupOperations)
{
    Views v;
    zelAngleWidget3DManager angles;
    v.attach(angles);
    MarkupWidgetGroup *g[3];
    for (auto &group : g)
        group = angles.createPlaced(kRightAngle);
    for (int i = 0; i < 3; ++i) {
        // One widget per view, and the four share the id of their group.
        ASSERT_EQ(g[i]->widgets.size(), 4u);
        for (vtkAbstractWidget *w : g[i]->widgets) {
            EXPECT_EQ(markupTag(w)->id, i);
            EXPECT_EQ(markupTag(w)->label, "Angle");
            // GetPriority returns a float, so the expected sum is narrowed too. The widgets sit
            // 0.01 above the priority that attach passed in.
            EXPECT_FLOAT_EQ(w->GetPriority(), float(0.5 + 0.01));
            // A group made from given points has nothing left to place, so it lacks this observer,
            // while a group awaiting clicks has it.
            EXPECT_FALSE(w->HasObserver(vtkCommand::PlacePointEvent));
            EXPECT_TRUE(w->HasObserver(vtkCommand::EndInteractionEvent));
        }
    }

    // Decided by the first widget, applied to the whole group.
    markupTag(g[1]->widgets[0])->selected = 0;
    // The group is now mixed on purpose. Its first widget is unselected, so inverting selects all
    // four, while the other two groups, selected since creation, become unselected.
    markupTag(g[1]->widgets[2])->selected = 1;
    angles.invertSelection();
    for (int i = 0; i < 3; ++i)
        for (vtkAbstractWidget *w : g[i]->widgets)
            EXPECT_EQ(markupTag(w)->selected, i == 1 ? 1 : 0) << i;
    angles.hideUnselected();
    for (int i = 0; i < 3; ++i)
        for (vtkAbstractWidget *w : g[i]->widgets)
            EXPECT_EQ(w->GetEnabled(), i == 1 ? 1 : 0) << i;
    // Another mixed group: its first widget is still disabled, so the toggle must enable all four
    // rather than flip each one, which would turn this widget off again.
    g[0]->widgets[1]->SetEnabled(1);
    angles.toggleVisibility();
    for (int i = 0; i < 3; ++i)
        for (vtkAbstractWidget *w : g[i]->widgets)
            EXPECT_EQ(w->GetEnabled(), i == 1 ? 0 : 1) << i;

    // Removal: null and unknown pointers change nothing, duplicates all go.
    MarkupWidgetGroup stranger;
    angles.removeGroup(nullptr);
    angles.removeGroup(&stranger);
    // Listing the group twice gives four entries; one removeGroup call must take out both and keep
    // the order of the rest.
    angles.groups.push_back(g[1]);
    EXPECT_EQ(angles.groups.size(), 4u);
    angles.removeGroup(g[1]);
    EXPECT_EQ(angles.groups, (std::vector<MarkupWidgetGroup *>{g[0], g[2]}));
    // Taking a group out of the list and releasing it are separate steps. The group is still valid
    // after removeGroup, and g[1] must not be used past this line.
    zelMarkupManagerBase::releaseGroup(g[1]);
    // Ids are not reused after a removal: 0, 1 and 2 were given out, so the next is 3 although
    // only two groups remain. Only deleteAll starts again at 0.
    EXPECT_EQ(angles.createPlaced(kRightAngle)->widgets[0] ? markupTag(angles.groups.back()->widgets[0])->id : -1, 3);
    angles.deleteAll();
    EXPECT_TRUE(angles.groups.empty());
    EXPECT_EQ(markupTag(angles.createPlaced(kRightAngle)->widgets[0])->id, 0);
}

// Places an angle in the axial view and checks that the other three views end up with the same
// finished angle, though they received no clicks.
TEST(AngleMarkup, ThreeClicksInOneViewFinishAllFour)
{
    Views v;
    zelAngleWidget3DManager angles;
    v.attach(angles);
    MarkupWidgetGroup *g = angles.createByMouseClicks();
    ASSERT_NE(g, nullptr);
    for (vtkAbstractWidget *w : g->widgets) {
        EXPECT_TRUE(w->GetEnabled());
        EXPECT_TRUE(w->HasObserver(vtkCommand::PlacePointEvent));
        EXPECT_FLOAT_EQ(w->GetPriority(), float(0.5 + 0.01));
    }
    // The clicks give point 1, the vertex and point 2. In pixels the rays from (100, 100) are (30,
    // 30) and (-30, 30), which makes a right angle.
    v.click(2, 130, 130);
    v.click(2, 100, 100);
    // While points are still missing, the other views' widgets stay in their start state and the
    // project tree is not told. Both change with the third click.
    EXPECT_EQ(angles.widget(g, 0)->widgetState(), vtkAngleWidget::Start);
    EXPECT_TRUE(v.host.treeCalls.empty());
    v.click(2, 70, 130);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(angles.widget(g, i)->widgetState(), vtkAngleWidget::Manipulate) << i;
    // Comparing the whole vector also proves that the tree was updated exactly once, not once per
    // view.
    EXPECT_EQ(v.host.treeCalls, std::vector<int>{64});
    const auto points = pointsOf(angles, g);
    // Compared exactly, without a tolerance: the other views must hold the very same coordinates,
    // not ones picked again.
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(points[i], points[2]) << i;
    // Snapped onto the plane; the vertex where the second click was.
    for (const auto &p : points[2])
        EXPECT_NEAR(p[2], 0, 1e-6);
    // Clicks fall on whole pixels of about 0.27 units, so half a unit here and one degree below
    // allow for the rounding.
    EXPECT_NEAR(points[2][2][0], 0, 0.5);
    EXPECT_NEAR(points[2][2][1], 0, 0.5);
    EXPECT_NEAR(angles.widget(g, 0)->angleRepresentation->GetAngle() * 180 / M_PI, 90, 1.0);
    ASSERT_FALSE(v.host.positions.empty());
    EXPECT_NEAR(v.host.positions.back()[2], 0, 1e-6);
    // Each view renders what it shows; the volume view shows no marker afterwards.
    EXPECT_FALSE(v.views[3].renderer->HasViewProp(angles.callback->marker()->xAxisActor));
}

TEST(AngleMarkup, ClicksOverTheBackgroundStillPlace)
{
    Views v;
    zelAngleWidget3DManager angles;
    v.attach(angles);
    MarkupWidgetGroup *g = angles.createByMouseClicks();
    // All three clicks lie left of and below the plane, which starts near pixel 25, so the picker
    // finds nothing and the points must come from elsewhere. The placement has to finish all the
    // same.
    for (int x : {3, 6, 9})
        v.click(0, x, 3);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(angles.widget(g, i)->widgetState(), vtkAngleWidget::Manipulate) << i;
    EXPECT_EQ(v.host.treeCalls, std::vector<int>{64});
}

TEST(AngleMarkup, LabelTexts)
{
    Views v;
    zelAngleWidget3DManager angles;
    v.attach(angles);
    MarkupWidgetGroup *g = angles.createPlaced(kRightAngle);
    vtkAbstractWidget *w = g->widgets[3];
    // A label reads id, name, colon and value. The value is padded on the right to seven
    // characters, so 90.0 is followed by three spaces.
    EXPECT_EQ(angleText(w), "0 Angle: 90.0   ");
    zelAngleWidget3DManager::setGroupLabelVisible(g, false);
    EXPECT_EQ(angleText(w), "");
    zelAngleWidget3DManager::setGroupLabelVisible(g, true);
    // Switching the label off and on does not bring back the first form: the id is gone and the
    // colon sits directly before the value.
    EXPECT_EQ(angleText(w), "Angle :90.0   ");

    // The rays (10, 0, 0) and (10, 10, 0) enclose 45 degrees. This is the second group, hence the
    // id 1 in the expected texts.
    MarkupWidgetGroup *h = angles.createPlaced({{{10, 0, 0}, {10, 10, 0}, {0, 0, 0}}});
    struct Case
    {
        std::string label, text;
    };
    const std::vector<Case> cases = {
        {"NewName", "1 NewName: 45.0   "},
        {"50%s", "1 50%s: 45.0   "},
        {std::string(600, 'L'), "1 " + std::string(256, 'L') + ": 45.0   "},
    };
    for (const Case &c : cases) {
        // Hidden first, so that each case also shows that setting a label makes the text visible
        // again, in the form with the id.
        zelAngleWidget3DManager::setGroupLabelVisible(h, false);
        zelAngleWidget3DManager::setGroupLabel(h, c.label);
        for (vtkAbstractWidget *x : h->widgets) {
            EXPECT_EQ(angleText(x), c.text);
            // Shortening and escaping apply to the shown text alone; for the 600 character label
            // the tag still holds all 600.
            EXPECT_EQ(markupTag(x)->label, c.label); // kept as typed
        }
    }
}

// Compares the reported angle, the text and the drawn arc with values worked out from the points,
// so that an angle is right in any orientation and not just in the axial plane.
TEST(AngleMarkup, ReadsTheAngleOfItsPointsInEveryPlane)
{
    Views v;
    zelAngleWidget3DManager angles;
    v.attach(angles);
    using Points = std::array<std::array<double, 3>, 3>; // point 1, point 2, vertex
    struct Case
    {
        const char *name;
        Points points;
        double degrees;
    };
    const std::vector<Case> cases = {
        {"axial, a ray along y", {{{10, 0, 5}, {0, 10, 5}, {0, 0, 5}}}, 90},
        {"sagittal, right", {{{4, 10, 0}, {4, 0, 10}, {4, 0, 0}}}, 90},
        {"sagittal, 45", {{{4, 3, 10}, {4, 10, 10}, {4, 3, 3}}}, 45},
        {"coronal, a ray along z", {{{1, -3, 10}, {11, -3, 10}, {1, -3, 0}}}, 45},
        {"oblique", {{{2, 2, 2}, {3, 2, 1}, {2, 1, 1}}}, 60},
        // Unit rays whose product rounds past -1.
        {"straight", {{{0.1, 0.2, 2.1}, {-0.2, -0.4, -4.2}, {0, 0, 0}}}, 180},
        {"straight along a pixel row", {{{-6, 2, 0}, {9, 2, 0}, {0, 2, 0}}}, 180},
        {"point 1 on the vertex", {{{1, 2, 3}, {5, 2, 3}, {1, 2, 3}}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MarkupWidgetGroup *g = angles.createPlaced(c.points);
        ASSERT_NE(g, nullptr);
        for (vtkAbstractWidget *w : g->widgets) {
            const std::string text = angleText(w);
            zelAngleRepresentation3D *rep = zelAngleWidget3D::SafeDownCast(w)->angleRepresentation;
            EXPECT_NEAR(vtkMath::DegreesFromRadians(rep->GetAngle()), c.degrees, 1e-9);
            char value[32];
            // The same shape as in the label: one decimal, left aligned in seven characters, so
            // 180 becomes "180.0" and two spaces.
            std::snprintf(value, sizeof(value), "%-#7.1lf", c.degrees);
            // The groups pile up over the loop, so the id is read from the tag rather than fixed.
            EXPECT_EQ(text, std::to_string(markupTag(w)->id) + " Angle: " + value);
            // With a ray of length zero there is no radius and no plane to check the arc against.
            if (c.degrees == 0)
                continue;
            // The arc at half the shorter ray, in the plane of the rays (a straight
            // angle has none), from one to the other.
            const double *p1 = c.points[0].data(), *p2 = c.points[1].data(), *centre = c.points[2].data();
            // In the coronal case whose ray runs along z the rays are 10 and about 14.14 long, so
            // the arc has radius 5.
            const double radius = 0.5 * std::sqrt(std::min(vtkMath::Distance2BetweenPoints(p1, centre),
                                                           vtkMath::Distance2BetweenPoints(p2, centre)));
            double u[3], w2[3], normal[3];
            vtkMath::Subtract(p1, centre, u);
            vtkMath::Subtract(p2, centre, w2);
            // For a straight angle this product is zero or mere rounding noise, so the normal
            // means nothing there and the plane check below is skipped.
            vtkMath::Cross(u, w2, normal);
            vtkMath::Normalize(normal);
            auto *arc = vtkPolyData::SafeDownCast(rep->GetArc()->GetMapper()->GetInput());
            ASSERT_TRUE(arc && arc->GetNumberOfPoints() > 2);
            for (vtkIdType i = 0; i < arc->GetNumberOfPoints(); ++i) {
                double a[3], d[3];
                arc->GetPoint(i, a);
                vtkMath::Subtract(a, centre, d);
                EXPECT_NEAR(vtkMath::Norm(d), radius, 1e-6) << i;
                if (c.degrees < 180) {
                    EXPECT_NEAR(vtkMath::Dot(d, normal), 0, 1e-6) << i;
                }
            }
            double first[3], last[3];
            arc->GetPoint(0, first);
            arc->GetPoint(arc->GetNumberOfPoints() - 1, last);
            vtkMath::Subtract(first, centre, first);
            vtkMath::Subtract(last, centre, last);
            // Fixes the direction as well: the first arc point lies on the ray to point 1 and the
            // last on the ray to point 2. An arc around the far side would pass the radius and
            // plane checks with other ends swapped.
            EXPECT_NEAR(vtkMath::DegreesFromRadians(vtkMath::AngleBetweenVectors(first, u)), 0, 1e-4);
            EXPECT_NEAR(vtkMath::DegreesFromRadians(vtkMath::AngleBetweenVectors(last, w2)), 0, 1e-4);
        }
    }
}

TEST(RulerMarkup, LabelTextsByLength)
{
    Views v;
    zelDistanceWidget3DManager rulers;
    v.attach(rulers);
    struct Case
    {
        double length;
        const char *text;
    };
    for (const Case &c : {Case{5, "0 Ruler: 5.00   mm"}, Case{123.456, "0 Ruler: 123.   mm"},
                          Case{1234.5, "0 Ruler: 1.23e+03 mm"}}) {
        // Starts the ids again at 0, so each case can expect the same leading number.
        rulers.deleteAll();
        MarkupWidgetGroup *g = rulers.createPlaced({{{0, 0, 0}, {c.length, 0, 0}}});
        EXPECT_EQ(rulerText(g->widgets[2]), c.text);
    }
    // The group left over from the last case, with length 1234.5.
    MarkupWidgetGroup *g = rulers.groups[0];
    zelDistanceWidget3DManager::setGroupLabelVisible(g, false);
    EXPECT_EQ(rulers.widget(g, 0)->labelFormat(), "");
    zelDistanceWidget3DManager::setGroupLabelVisible(g, true);
    EXPECT_EQ(rulerText(g->widgets[0]), "Ruler :1.23e+03 mm");
    zelDistanceWidget3DManager::setGroupLabel(g, "R");
    EXPECT_EQ(rulerText(g->widgets[0]), "0 R: 1.23e+03 mm");
}

// Repeats the placement with each view as the clicked one, the volume view included, since any of
// them may be where the user starts.
TEST(RulerMarkup, SecondClickInAnyViewFinishesAllFour)
{
    for (int view = 0; view < 4; ++view) {
        SCOPED_TRACE(view);
        Views v;
        zelDistanceWidget3DManager rulers;
        v.attach(rulers);
        MarkupWidgetGroup *g = rulers.createByMouseClicks();
        v.click(view, 80, 100);
        // One click leaves the ruler half defined in the clicked view; the second completes it
        // everywhere.
        EXPECT_EQ(rulers.widget(g, view)->widgetState(), vtkDistanceWidget::Define);
        v.click(view, 130, 100);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(rulers.widget(g, i)->widgetState(), vtkDistanceWidget::Manipulate) << i;
        const auto points = pointsOf(rulers, g);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(points[i], points[size_t(view)]) << i;
        EXPECT_NEAR(points[0][0][2], 0, 1e-6);
        EXPECT_NEAR(points[0][1][2], 0, 1e-6);
        // The clicks are 50 pixels apart, about 13.4 units at z = 0, so 5 is a loose lower bound
        // that still catches two points falling together.
        EXPECT_GT(points[0][1][0] - points[0][0][0], 5);
        EXPECT_EQ(v.host.treeCalls, std::vector<int>{128});
    }
}

// Runs the callbacks once with no current host and once with a host whose volume renderer is null.
// Both must end without a render in any view and without a call to the tree.
TEST(MarkupCallbacks, WithoutHostOrVolumeViewNothingRenders)
{
    for (bool withHost : {false, true}) {
        SCOPED_TRACE(withHost);
        Views v(withHost);
        v.host.renderer = nullptr; // a host without a volume view
        zelDistanceWidget3DManager rulers;
        v.attach(rulers);
        MarkupWidgetGroup *g = rulers.createPlaced({{{0, 0, 0}, {5, 0, 0}}});
        // Building the views has already rendered them, so the counts are cleared just before the
        // events.
        v.resetRenders();
        for (unsigned long e : {vtkCommand::StartInteractionEvent, vtkCommand::InteractionEvent,
                                vtkCommand::EndInteractionEvent, vtkCommand::PlacePointEvent})
            g->widgets[0]->InvokeEvent(e, nullptr);
        EXPECT_EQ(v.renders(), (std::array<int, 4>{0, 0, 0, 0}));
        EXPECT_TRUE(v.host.treeCalls.empty());
    }
}

// Sends the interaction events directly to a widget of a finished group and watches the marker in
// the volume view and the renders per view.
TEST(MarkupCallbacks, DragMarkerSizeAndLifetime)
{
    Views v;
    zelAngleWidget3DManager angles;
    v.attach(angles);
    MarkupWidgetGroup *g = angles.createPlaced(kRightAngle);
    zelAxes3D *marker = angles.callback->marker();
    struct Case
    {
        bool hasVolume;
        double size[3];
        double scale;
    };
    // Without a volume the marker has the fixed scale 100; with one it depends on the volume's
    // size. The second pass also shows that the size is read again at each start of a drag.
    for (const Case &c : {Case{false, {0, 0, 0}, 100}, Case{true, {300, 300, 200}, 275.9}}) {
        v.host.hasVolume = c.hasVolume;
        std::copy(c.size, c.size + 3, v.host.volumeSize);
        v.resetRenders();
        g->widgets[1]->InvokeEvent(vtkCommand::StartInteractionEvent, nullptr);
        EXPECT_NEAR(marker->axisScale[0], c.scale, 0.1);
        EXPECT_NEAR(angles.callback->dragMarkerScale(), c.scale, 0.1);
        EXPECT_TRUE(v.views[3].renderer->HasViewProp(marker->xAxisActor));
        // Checked before the end event, so it counts the start alone: one render in each view.
        EXPECT_EQ(v.renders(), (std::array<int, 4>{1, 1, 1, 1}));
        g->widgets[1]->InvokeEvent(vtkCommand::EndInteractionEvent, nullptr);
        EXPECT_FALSE(v.views[3].renderer->HasViewProp(marker->xAxisActor));
    }
    // Interaction: the others follow, the caller's own view is left to the widget.
    v.resetRenders();
    // The temporary array lives until the end of this statement, so writePoints may use the
    // pointer during the call only.
    angles.widget(g, 1)->writePoints(std::array<double[3], 3>{{{1, 1, 0}, {2, 2, 0}, {3, 3, 0}}}.data());
    g->widgets[1]->InvokeEvent(vtkCommand::InteractionEvent, nullptr);
    EXPECT_EQ(v.renders(), (std::array<int, 4>{1, 0, 1, 1}));
    EXPECT_EQ(pointsOf(angles, g)[0], pointsOf(angles, g)[1]);
    // Other callers are ignored by the angle's callback.
    auto stranger = vtkSmartPointer<vtkAngleWidget>::New();
    v.resetRenders();
    angles.callback->Execute(stranger, vtkCommand::StartInteractionEvent, nullptr);
    EXPECT_EQ(v.renders(), (std::array<int, 4>{0, 0, 0, 0}));
}

// Releases a group in the middle of its placement, after one of three clicks. The events sent
// afterwards would reach a leftover observer or a half finished widget if the release had missed
// one.
TEST(MarkupPlacement, ReleasedWhilePlacedLeavesTheViewsWorking)
{
    Views v;
    zelAngleWidget3DManager angles;
    v.attach(angles);
    MarkupWidgetGroup *g = angles.createByMouseClicks();
    v.click(2, 140, 100);
    ASSERT_EQ(angles.widget(g, 2)->widgetState(), vtkAngleWidget::Define);
    angles.removeGroup(g);
    zelMarkupManagerBase::releaseGroup(g);
    for (int view = 0; view < 4; ++view) {
        v.event(view, vtkCommand::MouseMoveEvent, 120, 120);
        v.click(view, 110, 90);
        v.click(view, 90, 110);
    }
    EXPECT_TRUE(angles.groups.empty());
    // The id was used when the placement began, and giving up the group does not hand it back.
    EXPECT_EQ(angles.nextId, 1);
}
