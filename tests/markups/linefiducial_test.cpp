// Lines and fiducials on four bare VTK views: construction, label texts, drags
// mirrored in every view, one seed per view, plates and frames that leave with
// their seed.
#include "markupharness.h"

#include "markups/zeldistancewidget3dmanager.h"
#include "markups/zelfiducialwidgetmanager.h"
#include "markups/zellinewidgetmanager.h"
#include "views/zelaxes3d.h"

#include <vtkAlgorithm.h>
#include <vtkFollower.h>
#include <vtkMapper.h>
#include <vtkPointHandleRepresentation3D.h>
#include <vtkProperty.h>
#include <vtkVectorText.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace TVX;
using markuptest::Views;

namespace {

using P3 = std::array<double, 3>;

// Reads the text that is really drawn, from the vtkVectorText source feeding the annotation's
// mapper. A source of another class or without text gives an empty string.
std::string lineText(vtkAbstractWidget *w)
{
    auto *rep = zelLineWidget::SafeDownCast(w)->lineRepresentation.Get();
    // BuildRepresentation does nothing when it finds itself up to date, so the representation is
    // marked as changed to force the label to be written again.
    rep->Modified();
    rep->BuildRepresentation();
    auto *text = vtkVectorText::SafeDownCast(rep->GetTextActor()->GetMapper()->GetInputAlgorithm());
    return text && text->GetText() ? text->GetText() : "";
}

// One entry per view in view order, holding copies of both end points, so results taken before and
// after a drag can be compared.
std::vector<std::array<P3, 2>> endPoints(zelLineWidgetManager &m, MarkupWidgetGroup *g)
{
    std::vector<std::array<P3, 2>> out;
    for (size_t i = 0; i < g->widgets.size(); ++i) {
        double p[2][3];
        m.widget(g, i)->readPoints(p);
        out.push_back({P3{p[0][0], p[0][1], p[0][2]}, P3{p[1][0], p[1][1], p[1][2]}});
    }
    return out;
}

std::vector<P3> seeds(zelFiducialWidgetManager &m, MarkupWidgetGroup *g)
{
    std::vector<P3> out;
    for (size_t i = 0; i < g->widgets.size(); ++i) {
        // NaN marks a value that was not read: if a seedless widget leaves the array alone, the
        // near and greater-than checks on it fail instead of passing on a leftover zero.
        double p[1][3] = {{NAN, NAN, NAN}};
        m.widget(g, i)->readPoints(p);
        out.push_back({p[0][0], p[0][1], p[0][2]});
    }
    return out;
}

// Counts what the representation holds, so a second seed placed by mistake shows up even when it
// lies on the first.
int seedCount(vtkAbstractWidget *w)
{
    return zelFiducialWidget::SafeDownCast(w)->seedRepresentation->GetNumberOfSeeds();
}

// Checks each axis on its own against an absolute tolerance and prints the index of the one that
// differs.
void expectNear(const P3 &a, const P3 &b, double tolerance = 1e-6)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a[k], b[k], tolerance) << k;
}

// Looks in all four views and not only in the handle's own, and one of the two props is enough, so
// a plate or frame left behind anywhere is found.
bool hasLabelProps(Views &v, zelOrientedPolygonalHandleRepresentation3D *h)
{
    for (auto &view : v.views)
        if (view.renderer->HasViewProp(h->labelPlate) || view.renderer->HasViewProp(h->labelFrame))
            return true;
    return false;
}

// Plates and frames of the fiducial kind in any view.
int labelPropsInViews(Views &v)
{
    // Followers are recognised by full ambient light, no diffuse light and not being pickable.
    // Visibility is not asked, so hidden ones count too: each placed fiducial adds a plate and a
    // frame in four views, 8 in all.
    int n = 0;
    for (auto &view : v.views) {
        vtkPropCollection *props = view.renderer->GetViewProps();
        // The collection keeps its own place in the list, so it has to be set to the start before
        // GetNextProp is called.
        props->InitTraversal();
        while (vtkProp *p = props->GetNextProp())
            if (auto *f = vtkFollower::SafeDownCast(p))
                if (f->GetProperty()->GetAmbient() == 1 && f->GetProperty()->GetDiffuse() == 0 && !f->GetPickable())
                    ++n;
    }
    return n;
}

} // namespace

TEST(LineMarkup, ConstructionAndIds)
{
    auto bare = vtkSmartPointer<zelLineWidget>::New();
    EXPECT_EQ(bare->id, 0);
    EXPECT_TRUE(bare->label.empty());
    EXPECT_EQ(bare->GetInteractor(), nullptr);

    Views v;
    zelLineWidgetManager lines;
    const double a[3] = {0, 0, 0}, b[3] = {0, 5, 0};
    // A manager that is not attached has no views to build in and answers null.
    EXPECT_EQ(zelLineWidgetManager().createPlaced(a, b), nullptr);
    MarkupWidgetGroup *none = nullptr;
    EXPECT_EQ(none, zelLineWidgetManager().createPlaced(a, b));
    v.attach(lines);
    MarkupWidgetGroup *g = lines.createPlaced(a, b);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->widgets.size(), 4u);
    for (vtkAbstractWidget *w : g->widgets) {
        auto *line = zelLineWidget::SafeDownCast(w);
        ASSERT_NE(line, nullptr);
        EXPECT_STREQ(w->GetClassName(), "zelLineWidget");
        EXPECT_TRUE(w->IsA("vtkLineWidget2"));
        EXPECT_EQ(line->id, 0);
        EXPECT_EQ(line->label, "Line");
        EXPECT_EQ(line->selected, 1);
        EXPECT_TRUE(w->GetEnabled());
        EXPECT_FLOAT_EQ(w->GetPriority(), 0.5f); // the stored priority itself
        EXPECT_FALSE(w->HasObserver(vtkCommand::PlacePointEvent));
        EXPECT_TRUE(w->HasObserver(vtkCommand::StartInteractionEvent));
        EXPECT_TRUE(w->HasObserver(vtkCommand::EndInteractionEvent));
        // A new line starts with its end-point handles deaf to events; they listen once
        // setSelectedDragEnabled(true) has been called, as the drag test shows.
        EXPECT_FALSE(line->endPointsProcessEvents());
        vtkLineRepresentation *rep = line->lineRepresentation;
        double c[3];
        rep->GetEndPointProperty()->GetColor(c);
        expectNear({c[0], c[1], c[2]}, {0, 0.9, 0.9});
        rep->GetSelectedEndPoint2Property()->GetColor(c);
        expectNear({c[0], c[1], c[2]}, {1, 1, 0});
        rep->GetLineProperty()->GetColor(c);
        expectNear({c[0], c[1], c[2]}, {0.286, 0.92, 0.9});
        EXPECT_EQ(rep->GetTolerance(), 1);
        EXPECT_DOUBLE_EQ(rep->GetHandleSize(), 4.0);
        // The handle for the line as a whole is made tiny and hidden, so the end points are the
        // handles one sees.
        EXPECT_DOUBLE_EQ(rep->GetLineHandleRepresentation()->GetHandleSize(), 0.001);
        EXPECT_FALSE(rep->GetLineHandleRepresentation()->GetVisibility());
        expectNear({rep->GetDistanceAnnotationScale()[0], rep->GetDistanceAnnotationScale()[1],
                    rep->GetDistanceAnnotationScale()[2]},
                   {2, 2, 2});
    }
    EXPECT_EQ(markupTag(lines.createPlaced(a, b)->widgets[0])->id, 1);
    // Equal end points are a line too.
    EXPECT_NE(lines.createPlaced(a, a), nullptr);
    lines.deleteAll();
    // The numbering starts again at 0 after deleteAll, although higher ids had been given out.
    EXPECT_EQ(markupTag(lines.createPlaced(a, b)->widgets[0])->id, 0);
}

TEST(LineMarkup, LabelTexts)
{
    Views v;
    zelLineWidgetManager lines;
    v.attach(lines);
    MarkupWidgetGroup *g = lines.createPlaced({{{0, 0, 0}, {0, 5, 0}}});
    // The number is left-justified in 7 places with two decimals: "5.00" gets three spaces of
    // padding, and the format's own space before "mm" makes it four.
    EXPECT_EQ(lineText(g->widgets[2]), "0 Line: 5.00    mm");
    zelLineWidgetManager::setGroupLabelVisible(g, false);
    for (vtkAbstractWidget *w : g->widgets) {
        EXPECT_FALSE(zelLineWidget::SafeDownCast(w)->distanceAnnotationVisible());
        // Hiding the annotation leaves the format in place, so showing it again needs no new
        // label.
        EXPECT_EQ(zelLineWidget::SafeDownCast(w)->labelFormat(), "0 Line: %-#7.2lf mm");
    }
    zelLineWidgetManager::setGroupLabelVisible(g, true);
    EXPECT_EQ(lineText(g->widgets[0]), "0 Line: 5.00    mm");

    // Sides 3 and 4 give a length of 5, so the distance part stays the same and only the id and
    // the label differ.
    MarkupWidgetGroup *h = lines.createPlaced({{{0, 0, 0}, {3, 4, 0}}});
    struct Case
    {
        std::string label, text;
    };
    // The label becomes part of a printf format, so its percent signs have to be escaped;
    // otherwise "%s%d%n" would consume arguments that were not passed. The text keeps 256 of 600
    // letters, the label field all of them.
    for (const Case &c : {Case{"a%b", "1 a%b: 5.00    mm"}, Case{"%s%d%n", "1 %s%d%n: 5.00    mm"},
                          Case{std::string(600, 'L'), "1 " + std::string(256, 'L') + ": 5.00    mm"}}) {
        zelLineWidgetManager::setGroupLabel(h, c.label);
        for (vtkAbstractWidget *w : h->widgets) {
            EXPECT_EQ(lineText(w), c.text);
            EXPECT_EQ(markupTag(w)->label, c.label);
        }
    }
}

TEST(LineMarkup, TranslateAllMovesBothEndsWithoutRendering)
{
    Views v;
    zelLineWidgetManager lines;
    v.attach(lines);
    MarkupWidgetGroup *g = lines.createPlaced({{{1, 1, 0}, {2, 3, 0}}});
    v.resetRenders();
    const double offset[3] = {10, -2, 5};
    lines.translateAll(offset);
    // translateAll changes the points without drawing them, so the caller has to render when the
    // new places should be seen.
    EXPECT_EQ(v.renders(), (std::array<int, 4>{0, 0, 0, 0}));
    for (const auto &ends : endPoints(lines, g)) {
        // The offset is added to both ends alike: (1, 1, 0) + (10, -2, 5) = (11, -1, 5).
        expectNear(ends[0], {11, -1, 5});
        expectNear(ends[1], {12, 1, 5});
    }
}

TEST(LineMarkup, DragsAreMirroredAndOnlyTheLeftButtonMoves)
{
    Views v;
    zelLineWidgetManager lines;
    v.attach(lines);
    const P3 p1 = {-10, -5, 0}, p2 = {10, 5, 0};
    MarkupWidgetGroup *g = lines.createPlaced({{p1, p2}});
    zelAxes3D *marker = lines.callback->marker();
    const int axial = 2;
    // Hovers over from, presses, moves to to in three steps and releases, all in the axial view.
    // expectMarker is what must hold right after the press; after the release the marker has to be
    // gone in either case.
    auto drag = [&](unsigned long press, unsigned long release, const P3 &from, const P3 &to, bool expectMarker) {
        const auto a = v.display(axial, from);
        const auto b = v.display(axial, to);
        v.event(axial, vtkCommand::MouseMoveEvent, a[0], a[1]);
        v.event(axial, press, a[0], a[1]);
        EXPECT_EQ(v.views[3].renderer->HasViewProp(marker->xAxisActor), expectMarker);
        for (int step = 1; step <= 3; ++step) {
            // Multiplying before dividing makes the third step land exactly on b, even in whole
            // pixels: from 100 to 110 the moves go to 103, 106 and 110.
            v.event(axial, vtkCommand::MouseMoveEvent, a[0] + (b[0] - a[0]) * step / 3,
                    a[1] + (b[1] - a[1]) * step / 3);
            const auto ends = endPoints(lines, g);
            // Compared after every single move, so the other views have to follow during the drag
            // and not only at its end.
            for (size_t i = 0; i < 4; ++i) {
                expectNear(ends[i][0], ends[size_t(axial)][0]);
                expectNear(ends[i][1], ends[size_t(axial)][1]);
            }
        }
        v.event(axial, release, b[0], b[1]);
        EXPECT_FALSE(v.views[3].renderer->HasViewProp(marker->xAxisActor));
    };

    // Middle and right buttons: nothing moves.
    drag(vtkCommand::MiddleButtonPressEvent, vtkCommand::MiddleButtonReleaseEvent, p2, {15, 15, 0}, false);
    drag(vtkCommand::RightButtonPressEvent, vtkCommand::RightButtonReleaseEvent, p2, {15, 15, 0}, false);
    for (const auto &ends : endPoints(lines, g)) {
        expectNear(ends[0], p1);
        expectNear(ends[1], p2);
    }
    // Neither the hovering nor the moves with the middle or right button held have reported a
    // position.
    EXPECT_TRUE(v.host.positions.empty());

    // Before dragging is switched on the end-point handles take no events: a
    // left drag moves nothing and shows no marker, the label still reports.
    drag(vtkCommand::LeftButtonPressEvent, vtkCommand::LeftButtonReleaseEvent, p2, {15, 10, 0}, false);
    for (const auto &ends : endPoints(lines, g)) {
        expectNear(ends[0], p1);
        expectNear(ends[1], p2);
    }
    ASSERT_FALSE(v.host.positions.empty());
    // The report is the end point itself and not the pointer, which had moved on to (15, 10).
    expectNear(v.host.positions.back(), p2);

    // End point 2, dragging on: moves in every view, the marker shows, the label follows.
    lines.setSelectedDragEnabled(true);
    // Emptied so that the last entry checked below can only come from this drag.
    v.host.positions.clear();
    drag(vtkCommand::LeftButtonPressEvent, vtkCommand::LeftButtonReleaseEvent, p2, {15, 10, 0}, true);
    auto ends = endPoints(lines, g);
    expectNear(ends[0][0], p1);
    // The pointer moves in whole pixels, so the end point is only expected within half a unit of
    // the target. The report is held to the end point itself, to 1e-6.
    EXPECT_NEAR(ends[0][1][0], 15, 0.5);
    EXPECT_NEAR(ends[0][1][1], 10, 0.5);
    ASSERT_FALSE(v.host.positions.empty());
    expectNear(v.host.positions.back(), ends[0][1]);

    // The whole line: the label gives the midpoint.
    const P3 a = ends[0][0], b = ends[0][1];
    // The grab point is taken from the line as it lies after the previous drag: with ends near
    // (-10, -5) and (15, 10) it is about (2.5, 2.5), away from both end handles.
    const P3 mid = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, 0};
    v.host.positions.clear();
    drag(vtkCommand::LeftButtonPressEvent, vtkCommand::LeftButtonReleaseEvent, mid, {mid[0], mid[1] - 10, 0}, true);
    ends = endPoints(lines, g);
    // Grabbing the line between its ends shifts both by the same amount, 10 units down, where the
    // earlier drag had moved one end only.
    EXPECT_NEAR(ends[0][0][1], a[1] - 10, 0.5);
    EXPECT_NEAR(ends[0][1][1], b[1] - 10, 0.5);
    ASSERT_FALSE(v.host.positions.empty());
    expectNear(v.host.positions.back(),
               {(ends[0][0][0] + ends[0][1][0]) / 2, (ends[0][0][1] + ends[0][1][1]) / 2, 0});
}

TEST(FiducialMarkup, OneClickPlacesTheSeedInAllFourViews)
{
    Views v;
    zelFiducialWidgetManager fiducials;
    v.attach(fiducials);
    MarkupWidgetGroup *g = fiducials.createByMouseClicks();
    ASSERT_NE(g, nullptr);
    for (vtkAbstractWidget *w : g->widgets) {
        EXPECT_STREQ(w->GetClassName(), "zelFiducialWidget");
        // The handle belongs to the seed, so it is null until the click. Code using it has to
        // allow for a fiducial that is still waiting.
        EXPECT_EQ(zelFiducialWidget::SafeDownCast(w)->GetHandleRepresentation(), nullptr);
        EXPECT_FLOAT_EQ(w->GetPriority(), float(0.5 + 0.01));
        EXPECT_TRUE(w->HasObserver(vtkCommand::PlacePointEvent));
    }
    // Seedless widgets are skipped by every operation.
    const double offset[3] = {1, 1, 1};
    fiducials.translateAll(offset);
    // The label is kept by the widget although there is no handle to show it yet; after the click
    // it appears as "0 F".
    zelFiducialWidgetManager::setGroupLabel(g, "F");
    zelFiducialWidgetManager::setGroupLabelFrameVisible(g, true);
    zelFiducialWidgetManager::setGroupLabelFrameVisible(g, false);

    v.click(2, 110, 95);
    // Four widgets receive their seed from this one click, yet the tree call is made once.
    EXPECT_EQ(v.host.treeCalls, std::vector<int>{16});
    const auto placed = seeds(fiducials, g);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seedCount(g->widgets[i]), 1) << i;
        expectNear(placed[i], placed[2]);
        // In this state a vtkSeedWidget takes no further click as a new seed. The three views that
        // were not clicked have to be brought into it as well.
        EXPECT_EQ(zelFiducialWidget::SafeDownCast(g->widgets[i])->GetWidgetState(), vtkSeedWidget::PlacedSeeds);
        EXPECT_EQ(zelFiducialWidget::SafeDownCast(g->widgets[i])->labelText(), "0 F");
        auto *handle = zelFiducialWidget::SafeDownCast(g->widgets[i])->GetHandleRepresentation();
        double c[3];
        handle->GetProperty()->GetColor(c);
        expectNear({c[0], c[1], c[2]}, {1, 0.5, 0.5});
        handle->GetSelectedProperty()->GetColor(c);
        expectNear({c[0], c[1], c[2]}, {0.5, 0.5, 0});
    }
    EXPECT_NEAR(placed[2][2], 0, 1e-6); // snapped onto the plane

    // No second seed: a click in empty space, nor after hiding and showing.
    v.click(2, 5, 5);
    zelFiducialWidgetManager::setGroupVisible(g, false);
    // Showing the group again must not return the widgets to placing, or the next click would add
    // a second seed.
    zelFiducialWidgetManager::setGroupVisible(g, true);
    v.click(2, 5, 5);
    fiducials.setAllVisible(false);
    fiducials.setAllVisible(true);
    v.click(0, 5, 5);
    for (vtkAbstractWidget *w : g->widgets)
        EXPECT_EQ(seedCount(w), 1);
    // The array serves as a position here, (1, 1, 1). The id goes on from 0 to 1 because the first
    // fiducial is still there.
    EXPECT_EQ(markupTag(fiducials.createPlaced(offset)->widgets[0])->id, 1);
    EXPECT_EQ(zelFiducialWidget::SafeDownCast(fiducials.groups[1]->widgets[3])->labelText(), "1 F");
}

TEST(FiducialMarkup, DragIsMirroredAndHoverReports)
{
    Views v;
    zelFiducialWidgetManager fiducials;
    v.attach(fiducials);
    const P3 at = {0, 0, 0};
    MarkupWidgetGroup *g = fiducials.createPlaced(at.data());
    ASSERT_NE(g, nullptr);
    for (vtkAbstractWidget *w : g->widgets)
        EXPECT_FALSE(w->HasObserver(vtkCommand::PlacePointEvent));
    const int axial = 2;
    const auto a = v.display(axial, at);

    // Hovering over the seed reports its position; every view renders.
    v.resetRenders();
    v.event(axial, vtkCommand::MouseMoveEvent, a[0], a[1]);
    ASSERT_FALSE(v.host.positions.empty());
    expectNear(v.host.positions.back(), at);
    // Only a lower bound is checked for hovering; the actual counts are printed for the reader.
    const auto hoverRenders = v.renders();
    for (int r : hoverRenders)
        EXPECT_GE(r, 1);
    std::printf("renders per hovering move: %d %d %d %d\n", hoverRenders[0], hoverRenders[1], hoverRenders[2],
                hoverRenders[3]);

    v.event(axial, vtkCommand::LeftButtonPressEvent, a[0], a[1]);
    // The press has to grab the existing seed, which shows as the state MovingSeed, and bring up
    // the marker before the first move.
    EXPECT_EQ(zelFiducialWidget::SafeDownCast(g->widgets[2])->GetWidgetState(), vtkSeedWidget::MovingSeed);
    EXPECT_TRUE(v.views[3].renderer->HasViewProp(fiducials.callback->marker()->xAxisActor));
    for (int step = 1; step <= 3; ++step) {
        v.event(axial, vtkCommand::MouseMoveEvent, a[0] + 10 * step, a[1]);
        const auto now = seeds(fiducials, g);
        // Each step is 10 pixels. The loose bound shows that the seed moves on with every step,
        // without fixing the exact scale of the view.
        EXPECT_GT(now[2][0], 0.5 * step);
        for (size_t i = 0; i < 4; ++i)
            expectNear(now[i], now[2]);
        // Every move reports the seed's new place, so the host is up to date during the drag and
        // not only at its end.
        expectNear(v.host.positions.back(), now[2]);
    }
    v.event(axial, vtkCommand::LeftButtonReleaseEvent, a[0] + 30, a[1]);
    EXPECT_EQ(zelFiducialWidget::SafeDownCast(g->widgets[2])->GetWidgetState(), vtkSeedWidget::PlacedSeeds);
    EXPECT_FALSE(v.views[3].renderer->HasViewProp(fiducials.callback->marker()->xAxisActor));
    // The press and release of a drag must not count as a placing click.
    for (vtkAbstractWidget *w : g->widgets)
        EXPECT_EQ(seedCount(w), 1);
}

TEST(FiducialMarkup, RemovalTranslationAndLabels)
{
    Views v;
    zelFiducialWidgetManager fiducials;
    v.attach(fiducials);
    MarkupWidgetGroup *g[3];
    for (int i = 0; i < 3; ++i) {
        const double p[3] = {double(i), 2, 0};
        g[i] = fiducials.createPlaced(p);
    }
    fiducials.removeGroup(g[1]);
    // removeGroup takes the group out of the manager and deletes its seeds, but the group stays
    // readable until releaseGroup. After that g[1] must not be used.
    for (vtkAbstractWidget *w : g[1]->widgets)
        EXPECT_EQ(seedCount(w), 0);
    zelMarkupManagerBase::releaseGroup(g[1]);
    EXPECT_EQ(fiducials.groups, (std::vector<MarkupWidgetGroup *>{g[0], g[2]}));
    for (int i : {0, 2})
        for (vtkAbstractWidget *w : g[i]->widgets) {
            EXPECT_EQ(seedCount(w), 1);
            // Removing the middle one does not renumber the rest: ids 0 and 2 stay.
            EXPECT_EQ(markupTag(w)->id, i);
        }

    v.resetRenders();
    const double offset[3] = {10, 0, 0};
    fiducials.translateAll(offset);
    EXPECT_EQ(v.renders(), (std::array<int, 4>{0, 0, 0, 0}));
    // The seeds started at x = i, so after the shift by 10 those of the third fiducial are at 12.
    for (int i : {0, 2})
        for (const P3 &p : seeds(fiducials, g[i]))
            expectNear(p, {10.0 + i, 2, 0});

    zelFiducialWidgetManager::setGroupLabel(g[2], "50%s");
    zelFiducialWidgetManager::setGroupLabelVisible(g[2], false);
    for (vtkAbstractWidget *w : g[2]->widgets) {
        auto *f = zelFiducialWidget::SafeDownCast(w);
        // Hiding the label keeps its text, and "%s" in it is shown as written.
        EXPECT_EQ(f->labelText(), "2 50%s");
        EXPECT_EQ(f->label, "50%s");
        EXPECT_FALSE(f->GetHandleRepresentation()->GetLabelVisibility());
    }
}

TEST(FiducialMarkup, PlateAndFrameFollowVisibilityAndLeaveWithTheSeed)
{
    Views v;
    zelFiducialWidgetManager fiducials;
    v.attach(fiducials);
    const double p[3] = {0, 0, 0};
    MarkupWidgetGroup *g = fiducials.createPlaced(p);
    // Looks the handle up afresh at each use, so it may be called only while g and its seeds
    // exist.
    auto handle = [&](size_t i) { return zelFiducialWidget::SafeDownCast(g->widgets[i])->GetHandleRepresentation(); };
    for (size_t i = 0; i < 4; ++i) {
        // Plate and frame are in the renderer from the placing on; switching the frame only
        // changes whether they are visible.
        EXPECT_TRUE(v.views[i].renderer->HasViewProp(handle(i)->labelPlate));
        EXPECT_FALSE(handle(i)->labelPlate->GetVisibility());
    }
    zelFiducialWidgetManager::setGroupLabelFrameVisible(g, true);
    EXPECT_TRUE(handle(0)->labelFrame->GetVisibility());
    // Switching the frame on also fits it to the label; an unfitted plate could have no width.
    EXPECT_GT(handle(0)->labelPlate->GetScale()[0], 0);
    zelFiducialWidgetManager::setGroupVisible(g, false);
    EXPECT_FALSE(handle(0)->labelFrame->GetVisibility());
    EXPECT_FALSE(handle(0)->labelPlate->GetVisibility());
    zelFiducialWidgetManager::setGroupVisible(g, true);
    // The frame had been on when the group was hidden, so it returns with it. Further down it is
    // switched off first and must then stay away.
    EXPECT_TRUE(handle(0)->labelFrame->GetVisibility());
    zelFiducialWidgetManager::setGroupLabelFrameVisible(g, false);
    zelFiducialWidgetManager::setGroupVisible(g, false);
    zelFiducialWidgetManager::setGroupVisible(g, true);
    EXPECT_FALSE(handle(0)->labelFrame->GetVisibility());

    // Removing one fiducial, and deleting all, take them out of every view.
    zelFiducialWidgetManager::setGroupLabelFrameVisible(g, true);
    // This reference keeps the handle alive after the group is released. It is needed for the
    // check below, and it means that the props must leave through the removal itself and not
    // through the handle's destruction.
    vtkSmartPointer<zelOrientedPolygonalHandleRepresentation3D> kept = handle(1);
    EXPECT_EQ(labelPropsInViews(v), 8);
    fiducials.removeGroup(g);
    zelMarkupManagerBase::releaseGroup(g);
    EXPECT_FALSE(hasLabelProps(v, kept));
    EXPECT_EQ(labelPropsInViews(v), 0);
    fiducials.createPlaced(p);
    fiducials.createPlaced(p);
    zelFiducialWidgetManager::setGroupLabelFrameVisible(fiducials.groups[0], true);
    // Two fiducials times four views times two props make 16, although only the first has its
    // frame visible.
    EXPECT_EQ(labelPropsInViews(v), 16);
    fiducials.deleteAll();
    EXPECT_EQ(labelPropsInViews(v), 0);
}

TEST(FiducialMarkup, CallbackIgnoresSeedlessCallersAndMissingVolumeView)
{
    Views v;
    zelFiducialWidgetManager fiducials;
    v.attach(fiducials);
    MarkupWidgetGroup *waiting = fiducials.createByMouseClicks();
    v.resetRenders();
    // The events are fired directly at a widget without a seed. The callback has to notice this,
    // as there is no handle to read a position from.
    for (unsigned long e : {vtkCommand::StartInteractionEvent, vtkCommand::InteractionEvent,
                            vtkCommand::EndInteractionEvent, vtkCommand::PlacePointEvent})
        waiting->widgets[0]->InvokeEvent(e, nullptr);
    EXPECT_EQ(v.renders(), (std::array<int, 4>{0, 0, 0, 0}));

    v.host.renderer = nullptr;
    const double p[3] = {0, 0, 0};
    // Creating does not depend on the volume view; only the callback gives up when there is none.
    MarkupWidgetGroup *placed = fiducials.createPlaced(p);
    v.resetRenders();
    placed->widgets[1]->InvokeEvent(vtkCommand::StartInteractionEvent, nullptr);
    EXPECT_EQ(v.renders(), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(v.host.treeCalls.empty());
}

// Markups of one view and priority share the interactor's events: they reach
// them in the order they were switched on, and one being placed keeps them.
TEST(MarkupEvents, OverlappingMarkupsGiveTheDragToTheFirstSwitchedOn)
{
    // Each pass builds its own views and manager, so the order in which the markups were attached
    // starts fresh.
    for (bool showAgain : {false, true}) {
        SCOPED_TRACE(showAgain);
        Views v;
        zelFiducialWidgetManager fiducials;
        v.attach(fiducials);
        const P3 at = {0, 0, 0};
        MarkupWidgetGroup *first = fiducials.createPlaced(at.data());
        // Both seeds lie on the same point, so the pointer is over both and only the order decides
        // which one moves.
        MarkupWidgetGroup *second = fiducials.createPlaced(at.data());
        // Shown again, the first comes after the second.
        if (showAgain) {
            zelFiducialWidgetManager::setGroupVisible(first, false);
            // Showing enables the widgets anew, which puts them at the end of the order, behind
            // the second group.
            zelFiducialWidgetManager::setGroupVisible(first, true);
        }
        const int axial = 2;
        const auto a = v.display(axial, at);
        v.event(axial, vtkCommand::MouseMoveEvent, a[0], a[1]);
        v.event(axial, vtkCommand::LeftButtonPressEvent, a[0], a[1]);
        for (int step = 1; step <= 3; ++step)
            v.event(axial, vtkCommand::MouseMoveEvent, a[0] + 10 * step, a[1]);
        v.event(axial, vtkCommand::LeftButtonReleaseEvent, a[0] + 30, a[1]);
        MarkupWidgetGroup *moved = showAgain ? second : first;
        MarkupWidgetGroup *kept = showAgain ? first : second;
        for (const P3 &p : seeds(fiducials, moved))
            EXPECT_GT(p[0], 5);
        for (const P3 &p : seeds(fiducials, kept))
            expectNear(p, at);
    }
}

TEST(MarkupEvents, AMarkupBeingPlacedTakesTheClickOverAnother)
{
    Views v;
    zelFiducialWidgetManager fiducials;
    zelDistanceWidget3DManager rulers;
    v.attach(fiducials);
    v.attach(rulers);
    const P3 at = {0, 0, 0};
    MarkupWidgetGroup *fiducial = fiducials.createPlaced(at.data());
    // Created after the fiducial, so by order alone the ruler would come second; it gets the click
    // because it is still being placed.
    MarkupWidgetGroup *ruler = rulers.createByMouseClicks();
    const int axial = 2;
    const auto a = v.display(axial, at);
    v.click(axial, a[0] - 40, a[1]);
    // One end is set and the ruler waits for the other. Without this state the second click would
    // prove nothing, so the test stops here if it fails.
    ASSERT_EQ(rulers.widget(ruler, axial)->widgetState(), vtkDistanceWidget::Define);
    // The second click lands on the fiducial: the ruler ends there, the fiducial stays.
    v.click(axial, a[0], a[1]);
    EXPECT_EQ(rulers.widget(ruler, axial)->widgetState(), vtkDistanceWidget::Manipulate);
    double ends[2][3];
    ASSERT_TRUE(rulers.widget(ruler, axial)->readPoints(ends));
    // The second end must be where the fiducial lies, which shows that the ruler received the
    // click.
    EXPECT_NEAR(ends[1][0], 0, 0.5);
    EXPECT_NEAR(ends[1][1], 0, 0.5);
    for (const P3 &p : seeds(fiducials, fiducial))
        expectNear(p, at);
    // The fiducial has not been grabbed either: a press that reached it would have turned its
    // state to MovingSeed.
    EXPECT_EQ(zelFiducialWidget::SafeDownCast(fiducial->widgets[axial])->GetWidgetState(), vtkSeedWidget::PlacedSeeds);

    // Once placed, the fiducial takes its drags again.
    v.event(axial, vtkCommand::MouseMoveEvent, a[0], a[1]);
    v.event(axial, vtkCommand::LeftButtonPressEvent, a[0], a[1]);
    v.event(axial, vtkCommand::MouseMoveEvent, a[0], a[1] + 30);
    v.event(axial, vtkCommand::LeftButtonReleaseEvent, a[0], a[1] + 30);
    for (const P3 &p : seeds(fiducials, fiducial))
        EXPECT_GT(p[1], 5);
}

// The interactor's key and delete events reach every markup and the handle
// widgets inside them as they would on its own list: in the order they were
// attached, the first to take a key keeping it; deleting the interactor
// detaches them all.
TEST(MarkupEvents, KeyAndDeleteEventsReachMarkupsAndTheirHandles)
{
    Views v;
    zelFiducialWidgetManager fiducials;
    v.attach(fiducials);
    const P3 at = {0, 0, 0};
    MarkupWidgetGroup *first = fiducials.createPlaced(at.data());
    MarkupWidgetGroup *second = fiducials.createPlaced(at.data());
    const int axial = 2;
    auto *a = zelFiducialWidget::SafeDownCast(first->widgets[axial]);
    auto *b = zelFiducialWidget::SafeDownCast(second->widgets[axial]);
    ASSERT_TRUE(a && b && a->GetSeed(0));
    vtkHandleWidget *seedOfB = b->GetSeed(0);
    ASSERT_TRUE(seedOfB);
    for (vtkInteractorObserver *w : {static_cast<vtkInteractorObserver *>(a), static_cast<vtkInteractorObserver *>(b)}) {
        // With key activation on, a VTK interactor observer switches itself on or off when its key
        // arrives. Both fiducials get the same key, so the order decides; one seed handle gets a
        // key of its own.
        w->KeyPressActivationOn();
        w->SetKeyPressActivationValue('k');
    }
    seedOfB->KeyPressActivationOn();
    seedOfB->SetKeyPressActivationValue('j');
    vtkRenderWindowInteractor *interactor = v.views[axial].interactor;
    // The key code has to be set before the event is fired, because the observers read it from the
    // interactor.
    const auto press = [&](char key) {
        interactor->SetKeyCode(key);
        interactor->InvokeEvent(vtkCommand::CharEvent);
    };
    press('k');
    // The first fiducial takes the key and keeps it from the second, which stays enabled.
    EXPECT_FALSE(a->GetEnabled());
    EXPECT_TRUE(b->GetEnabled());
    press('k');
    // A disabled markup still hears its key and keeps its place for it: the second press switches
    // a on again and does not reach b.
    EXPECT_TRUE(a->GetEnabled());
    EXPECT_TRUE(b->GetEnabled());
    press('j');
    // The handle inside b answers to its own key, and b as a whole stays on.
    EXPECT_FALSE(seedOfB->GetEnabled());
    EXPECT_TRUE(b->GetEnabled());

    // A fiducial of a view of its own outlives its interactor.
    markuptest::View own;
    own.window->SetSize(100, 100);
    own.window->SetOffScreenRendering(1);
    own.window->AddRenderer(own.renderer);
    own.interactor->SetRenderWindow(own.window);
    own.interactor->Initialize();
    vtkSmartPointer<zelFiducialWidget> lone;
    // NewPlaced returns a reference the caller owns, and TakeReference adopts it.
    lone.TakeReference(zelFiducialWidget::NewPlaced(7, "lone", {{at}}, own.interactor, false));
    // A reference of its own, so the handle can still be asked after the interactor is gone.
    vtkSmartPointer<vtkHandleWidget> loneSeed = lone->GetSeed(0);
    ASSERT_TRUE(loneSeed);
    // Both must hold the interactor now, or the null checks at the end would pass without anything
    // having been detached.
    ASSERT_EQ(lone->GetInteractor(), own.interactor.GetPointer());
    ASSERT_EQ(loneSeed->GetInteractor(), own.interactor.GetPointer());
    // Window and interactor hold references to each other, so the window's is dropped first;
    // clearing the member alone would leave the interactor alive.
    own.window->SetInteractor(nullptr);
    own.interactor = nullptr;
    // Both pointers must be reset when the interactor is deleted; otherwise destroying the
    // fiducial later would reach into freed memory.
    EXPECT_EQ(lone->GetInteractor(), nullptr);
    EXPECT_EQ(loneSeed->GetInteractor(), nullptr);
}
