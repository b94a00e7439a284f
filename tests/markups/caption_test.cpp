// Indicators on four bare VTK views: the caption's fixed style, placing by one
// click (a miss anchors at the origin), drag mode for every indicator after
// the first placement, box drags that stay in their view, the text switch.
#include "markupharness.h"

#include "markups/zelcaptionwidgetmanager.h"
#include "platform/zelfontlookup.h"
#include "views/zelaxes3d.h"

#include <vtkActorCollection.h>
#include <vtkCaptionActor2D.h>
#include <vtkCoordinate.h>
#include <vtkPointHandleRepresentation3D.h>
#include <vtkProperty2D.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkUnsignedCharArray.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace TVX;
using markuptest::Views;

namespace {

using P3 = std::array<double, 3>;
// Index of the axial view in v.views and of its widget in a group, since widget i lives in view i.
// View 3 is the one whose renderer is searched for the marker.
constexpr int kAxial = 2;

// The downcast gives null for a widget of another class and the callers dereference it unchecked,
// so g must be an indicator group and i below its widget count, 4 here.
zelCaptionWidget *caption(MarkupWidgetGroup *g, size_t i) { return zelCaptionWidget::SafeDownCast(g->widgets[i]); }

// Returns the coordinates by value, so an anchor read before an event keeps its old numbers and
// can be compared with the one read afterwards.
P3 anchorOf(vtkAbstractWidget *w)
{
    P3 p;
    zelCaptionWidget::SafeDownCast(w)->captionRepresentation->GetAnchorPosition(p.data());
    return p;
}

// Reads the string held by the VTK actor, number included, and not the widget's label field. A
// null caption becomes an empty string, because std::string cannot be built from null.
std::string captionText(vtkAbstractWidget *w)
{
    const char *text = zelCaptionWidget::SafeDownCast(w)->captionActor()->GetCaption();
    return text ? text : "";
}

// The box's lower-left corner in normalized viewport coordinates.
std::array<double, 2> boxOf(vtkAbstractWidget *w)
{
    // GetPosition points into the representation's own storage, so the two numbers are copied out.
    // A kept pointer would follow the drag, and before and after would then compare equal.
    const double *p = zelCaptionWidget::SafeDownCast(w)->captionRepresentation->GetPosition();
    return {p[0], p[1]};
}

// The tolerance is absolute and applies to each axis on its own; a failure prints the index of the
// axis.
void expectNear(const P3 &a, const P3 &b, double tolerance = 1e-6)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a[k], b[k], tolerance) << k;
}

// Pixels of one view that differ from its background (black).
int litPixels(Views &v, int view)
{
    vtkRenderWindow *window = v.views[size_t(view)].window;
    // Rendering first makes the count belong to the scene as it is now. It also means that a call
    // here counts as a render of that view, so render counters must be read before it.
    window->Render();
    auto pixels = vtkSmartPointer<vtkUnsignedCharArray>::New();
    // The corners are inclusive: 0 to 199 reads 200 by 200 pixels, which gives 40000 tuples of
    // three colour components. The fifth argument selects the front buffer.
    window->GetPixelData(0, 0, 199, 199, 1, pixels);
    int n = 0;
    for (vtkIdType i = 0; i < pixels->GetNumberOfTuples(); ++i)
        if (pixels->GetComponent(i, 0) + pixels->GetComponent(i, 1) + pixels->GetComponent(i, 2) > 0)
            ++n;
    return n;
}

// Shown means present in the volume view's renderer: the test looks for the marker's x axis actor
// among the props there and does not ask for a visibility flag.
bool markerShown(Views &v, zelCaptionWidgetManager &m)
{
    return v.views[3].renderer->HasViewProp(m.callback->marker()->xAxisActor);
}

} // namespace

// Uses a representation with no widget, renderer or window, so the values checked are the ones its
// construction leaves behind.
TEST(IndicatorMarkup, RepresentationStyle)
{
    auto rep = vtkSmartPointer<zelCaptionRepresentation>::New();
    EXPECT_STREQ(rep->GetClassName(), "zelCaptionRepresentation");
    for (const char *base : {"zelCaptionRepresentation", "vtkCaptionRepresentation", "vtkBorderRepresentation"})
        EXPECT_TRUE(rep->IsA(base)) << base;
    // NewInstance goes through the class's VTK type macro, so a class without its own would
    // produce the base class here. The returned reference belongs to the caller; Take adopts it
    // without adding a second one, which would leak the object.
    vtkSmartPointer<vtkObjectBase> other = vtkSmartPointer<vtkObjectBase>::Take(rep->NewInstance());
    EXPECT_STREQ(other->GetClassName(), "zelCaptionRepresentation");

    vtkCaptionActor2D *actor = rep->GetCaptionActor2D();
    EXPECT_STREQ(actor->GetCaption(), "xyz");
    EXPECT_TRUE(actor->GetBorder());
    EXPECT_TRUE(actor->GetLeader());
    EXPECT_FALSE(actor->GetThreeDimensionalLeader());
    EXPECT_EQ(actor->GetLeaderGlyphSize(), 0);
    EXPECT_EQ(actor->GetPadding(), 1);
    EXPECT_FALSE(actor->GetDragable());
    double c[3];
    actor->GetProperty()->GetColor(c);
    expectNear({c[0], c[1], c[2]}, {0.4, 0.4, 0.4});
    EXPECT_EQ(actor->GetProperty()->GetOpacity(), 1.0);
    EXPECT_EQ(actor->GetProperty()->GetLineWidth(), 1.0f);

    // Both outcomes of the lookup are accepted, because it depends on the fonts installed: an
    // empty name must go with Arial and no file, a found name with VTK_FONT_FILE and exactly that
    // file.
    const std::string font = markupCaptionFontFile().toStdString();
    vtkTextActor *text = actor->GetTextActor();
    for (vtkTextProperty *t : {text->GetTextProperty(), text->GetScaledTextProperty()}) {
        EXPECT_EQ(t->GetFontFamily(), font.empty() ? VTK_ARIAL : VTK_FONT_FILE);
        // GetFontFile may be null, so null is turned into an empty string, which also matches an
        // empty lookup result.
        EXPECT_EQ(t->GetFontFile() ? std::string(t->GetFontFile()) : std::string(), font);
        EXPECT_EQ(t->GetFontSize(), 14);
        EXPECT_FALSE(t->GetBold());
        EXPECT_FALSE(t->GetItalic());
        EXPECT_FALSE(t->GetShadow());
        int offset[2];
        t->GetShadowOffset(offset);
        EXPECT_EQ(offset[0], 1);
        EXPECT_EQ(offset[1], -1);
        EXPECT_EQ(t->GetJustification(), VTK_TEXT_LEFT);
    }
    // Without scaling the text does not stretch with the box, so the font size of 14 checked above
    // stays in force.
    EXPECT_EQ(text->GetTextScaleMode(), vtkTextActor::TEXT_SCALE_MODE_NONE);
    EXPECT_FALSE(rep->GetAnchorRepresentation()->GetVisibility());
    EXPECT_DOUBLE_EQ(rep->GetFontFactor(), 0.5);
    P3 anchor;
    rep->GetAnchorPosition(anchor.data());
    // Before placing, the anchor lies ten million units out in x and y. A later test uses this to
    // tell a placed anchor from an unplaced one by x being above -1000.
    EXPECT_EQ(anchor, (P3{-10000000, -10000000, 0}));
}

TEST(IndicatorMarkup, WidgetDefaultsAndCreation)
{
    auto bare = vtkSmartPointer<zelCaptionWidget>::New();
    EXPECT_STREQ(bare->GetClassName(), "zelCaptionWidget");
    for (const char *base : {"zelCaptionWidget", "vtkCaptionWidget", "vtkBorderWidget"})
        EXPECT_TRUE(bare->IsA(base)) << base;
    EXPECT_EQ(bare->id, 0);
    EXPECT_EQ(bare->label, "0");
    EXPECT_EQ(bare->selected, 1);
    EXPECT_EQ(bare->dragMode, 0);
    EXPECT_EQ(bare->GetInteractor(), nullptr);
    // The caption is the id, a space and the label, so id 0 with the label "0" reads "0 0".
    EXPECT_EQ(captionText(bare), "0 0");
    EXPECT_TRUE(bare->GetSelectable());
    EXPECT_FALSE(bare->GetResizable());
    // The base class and the typed pointer must name one object, or settings made through the
    // typed pointer would not reach what the widget draws.
    EXPECT_EQ(bare->GetRepresentation(), bare->captionRepresentation.Get());
    vtkSmartPointer<vtkObjectBase> fresh = vtkSmartPointer<vtkObjectBase>::Take(bare->NewInstance());
    EXPECT_EQ(zelCaptionWidget::SafeDownCast(fresh)->label, "0");

    const double at[3] = {1, 2, 3};
    // This manager is not attached to any views, so there is nothing to build widgets in, and both
    // ways of creating answer null instead of an empty group.
    zelCaptionWidgetManager none;
    EXPECT_EQ(none.createByMouseClicks(), nullptr);
    EXPECT_EQ(none.createPlaced(at), nullptr);

    Views v;
    zelCaptionWidgetManager captions;
    v.attach(captions);
    MarkupWidgetGroup *waiting = captions.createByMouseClicks();
    ASSERT_NE(waiting, nullptr);
    ASSERT_EQ(waiting->widgets.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        zelCaptionWidget *w = caption(waiting, i);
        EXPECT_EQ(w->GetInteractor(), v.views[i].interactor.Get());
        // Enabled so that it can receive the click, yet hidden until there is an anchor to draw it
        // at.
        EXPECT_TRUE(w->GetEnabled());
        EXPECT_FALSE(w->captionRepresentation->GetVisibility());
        EXPECT_EQ(w->dragMode, 0);
        EXPECT_EQ(w->label, "Indicator");
        EXPECT_EQ(captionText(w), "0 Indicator");
        // Abstract VTK widgets start at priority 0.5, and the extra 0.01 puts this one ahead of
        // them. The sum is cast because the priority is stored as a float.
        EXPECT_FLOAT_EQ(w->GetPriority(), float(0.5 + 0.01));
        for (unsigned long e : {vtkCommand::PlacePointEvent, vtkCommand::StartInteractionEvent,
                                vtkCommand::InteractionEvent, vtkCommand::EndInteractionEvent})
            EXPECT_TRUE(w->HasObserver(e)) << e;
        EXPECT_FALSE(w->captionActor()->GetThreeDimensionalLeader());
    }

    MarkupWidgetGroup *placed = captions.createPlaced(at);
    ASSERT_NE(placed, nullptr);
    for (vtkAbstractWidget *x : placed->widgets) {
        zelCaptionWidget *w = zelCaptionWidget::SafeDownCast(x);
        EXPECT_EQ(w->id, 1);
        EXPECT_EQ(w->dragMode, 1);
        EXPECT_TRUE(w->GetEnabled());
        EXPECT_TRUE(w->captionRepresentation->GetVisibility());
        expectNear(anchorOf(w), {1, 2, 3});
        // The point was given at creation, so there is no placing click to listen for; the drag
        // events are still observed.
        EXPECT_FALSE(w->HasObserver(vtkCommand::PlacePointEvent));
        EXPECT_TRUE(w->HasObserver(vtkCommand::EndInteractionEvent));
        EXPECT_FLOAT_EQ(w->GetPriority(), float(0.5 + 0.01));
    }
    // The pending one is not placed by another's creation.
    EXPECT_EQ(caption(waiting, 0)->dragMode, 0);

    // Nothing visible before the click: the views show only the plane.
    captions.deleteAll();
    // The plane itself is lit, so the count with the plane alone serves as the baseline instead of
    // zero.
    const int bareAxial = litPixels(v, kAxial);
    captions.createByMouseClicks();
    EXPECT_EQ(litPixels(v, kAxial), bareAxial);
    captions.deleteAll();
    // deleteAll starts the numbering again: ids 0 and 1 were handed out above, and the next
    // indicator is 0 once more.
    EXPECT_EQ(captionText(captions.createPlaced(at)->widgets[0]), "0 Indicator");
}

TEST(IndicatorMarkup, OneClickAnchorsAllFourAndAMissAnchorsAtTheOrigin)
{
    Views v;
    zelCaptionWidgetManager captions;
    v.attach(captions);
    const int bareAxial = litPixels(v, kAxial);
    MarkupWidgetGroup *g = captions.createByMouseClicks();
    // The counters are cleared after the creation, so the counts read below belong to the click
    // alone.
    v.resetRenders();
    v.click(kAxial, 110, 95);
    EXPECT_EQ(v.host.treeCalls, std::vector<int>{512});
    // The axial widget received the click, so its anchor is the reference for the other three and
    // for the position given to the host.
    const P3 picked = anchorOf(g->widgets[kAxial]);
    EXPECT_NEAR(picked[2], 0, 1e-6); // on the plane
    // In a view 200 pixels wide, (110, 95) is 10 pixels right of the middle and 5 below it, as VTK
    // counts y upwards. Hence x must be positive and y negative.
    EXPECT_GT(picked[0], 0.5);
    EXPECT_LT(picked[1], -0.5);
    for (size_t i = 0; i < 4; ++i) {
        expectNear(anchorOf(g->widgets[i]), picked);
        EXPECT_TRUE(caption(g, i)->captionRepresentation->GetVisibility());
        EXPECT_EQ(caption(g, i)->dragMode, 1);
    }
    ASSERT_EQ(v.host.positions.size(), 1u);
    expectNear(v.host.positions[0], picked);
    // Read before litPixels below, which renders the axial view itself and would hide a missing
    // render.
    for (int r : v.renders())
        EXPECT_GE(r, 1);
    EXPECT_GT(litPixels(v, kAxial), bareAxial);

    // In drag mode a click places nothing, and PlacePoint does nothing, not even render.
    v.click(kAxial, 40, 150);
    expectNear(anchorOf(g->widgets[0]), picked);
    v.resetRenders();
    // Fired by hand, so the callback's own check of the drag mode is tested whether or not the
    // widget would still send this event.
    g->widgets[1]->InvokeEvent(vtkCommand::PlacePointEvent, nullptr);
    EXPECT_EQ(v.renders(), (std::array<int, 4>{0, 0, 0, 0}));

    // A click over the background anchors at (0, 0, 0), kept as the product does it.
    captions.deleteAll();
    MarkupWidgetGroup *miss = captions.createByMouseClicks();
    // Drops the report of the first click, so the size of 1 below counts the miss alone.
    v.host.positions.clear();
    v.click(0, 3, 3);
    for (vtkAbstractWidget *w : miss->widgets)
        expectNear(anchorOf(w), {0, 0, 0});
    ASSERT_EQ(v.host.positions.size(), 1u);
    expectNear(v.host.positions[0], {0, 0, 0});
}

TEST(IndicatorMarkup, AStartEndsTheWaitingIndicatorAndOneClickPlacesTheNew)
{
    Views v;
    zelCaptionWidgetManager captions;
    v.attach(captions);
    captions.createByMouseClicks();
    MarkupWidgetGroup *b = captions.createByMouseClicks();
    // One placement at a time: the indicator still waiting is dropped.
    ASSERT_EQ(captions.groups, std::vector<MarkupWidgetGroup *>{b});
    v.click(kAxial, 110, 95);
    const P3 anchor = anchorOf(b->widgets[0]);
    // An anchor never placed has x = -10000000, so this shows that the click reached the new
    // indicator.
    EXPECT_GT(anchor[0], -1000);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(caption(b, i)->dragMode, 1);
        EXPECT_TRUE(caption(b, i)->captionRepresentation->GetVisibility());
        expectNear(anchorOf(b->widgets[i]), anchor);
    }
    // Nothing is left to place by clicking.
    v.click(0, 120, 120);
    EXPECT_EQ(captions.groups.size(), 1u);
    expectNear(anchorOf(b->widgets[0]), anchor);
}

// The box is kept in viewport coordinates of its own view, while the anchor is a world point
// common to all four. The drag must change the first in one view only and leave the second alone.
TEST(IndicatorMarkup, ABoxDragMovesOnlyThatViewsBox)
{
    Views v;
    zelCaptionWidgetManager captions;
    v.attach(captions);
    const P3 at = {5, 5, 0};
    MarkupWidgetGroup *g = captions.createPlaced(at.data());
    // A box tall enough for an inside beyond the edges' tolerance.
    for (vtkAbstractWidget *w : g->widgets)
        zelCaptionWidget::SafeDownCast(w)->captionRepresentation->SetFontFactor(3);
    // The box is fitted to its text during rendering, so positions are read only after every
    // window has rendered with the larger font factor.
    for (auto &view : v.views)
        view.window->Render();
    std::array<std::array<double, 2>, 4> before;
    for (size_t i = 0; i < 4; ++i)
        before[i] = boxOf(g->widgets[i]);

    // Press in the middle of the axial box, move 30 pixels right, release.
    auto *rep = caption(g, kAxial)->captionRepresentation.Get();
    const double *p1 = rep->GetPosition();
    const double *p2 = rep->GetPosition2();
    // Position is the lower-left corner and Position2 the extent, both as fractions of the
    // viewport. A corner at 0.25 with an extent of 0.5 gives 0.5, which is pixel 100 of 200.
    const int x = int((p1[0] + p2[0] / 2) * 200), y = int((p1[1] + p2[1] / 2) * 200);
    v.host.positions.clear();
    // A border widget acts on a press by the interaction state that the last mouse move left in
    // its representation, so the pointer is brought over the box before the button goes down.
    v.event(kAxial, vtkCommand::MouseMoveEvent, x, y);
    v.event(kAxial, vtkCommand::LeftButtonPressEvent, x, y);
    EXPECT_TRUE(markerShown(v, captions));
    for (int step = 1; step <= 3; ++step) {
        v.resetRenders();
        v.event(kAxial, vtkCommand::MouseMoveEvent, x + 10 * step, y);
        // Exactly one render per view and move: a dragged view drawn once by its widget and again
        // by the callback would count 2.
        EXPECT_EQ(v.renders(), (std::array<int, 4>{1, 1, 1, 1})) << step;
    }
    EXPECT_TRUE(markerShown(v, captions));
    v.event(kAxial, vtkCommand::LeftButtonReleaseEvent, x + 30, y);
    EXPECT_FALSE(markerShown(v, captions));

    const auto moved = boxOf(g->widgets[kAxial]);
    // 30 of 200 pixels are 0.15 of the viewport; the tolerance of 0.02 leaves room for 4 pixels.
    EXPECT_NEAR(moved[0] - before[kAxial][0], 30.0 / 200, 0.02);
    EXPECT_NEAR(moved[1], before[kAxial][1], 1e-9);
    for (size_t i : {0u, 1u, 3u})
        EXPECT_EQ(boxOf(g->widgets[i]), before[i]) << i;
    for (vtkAbstractWidget *w : g->widgets)
        expectNear(anchorOf(w), at);
    ASSERT_FALSE(v.host.positions.empty());
    // The host is given the anchor and not the place of the box or the pointer, so the report is
    // still (5, 5, 0) after the drag.
    expectNear(v.host.positions.back(), at);
}

TEST(IndicatorMarkup, TextSwitchLabelsAndLocking)
{
    Views v;
    zelCaptionWidgetManager captions;
    v.attach(captions);
    const P3 at = {0, 0, 0};
    MarkupWidgetGroup *g = captions.createPlaced(at.data());
    // The plane out of the way: only the caption is lit.
    v.views[kAxial].renderer->RemoveActor(v.views[kAxial].renderer->GetActors()->GetLastActor());
    captions.renderAll();
    const int shown = litPixels(v, kAxial);
    zelCaptionWidgetManager::setGroupLabelVisible(g, false);
    const int hidden = litPixels(v, kAxial);
    for (vtkAbstractWidget *w : g->widgets) {
        auto *c = zelCaptionWidget::SafeDownCast(w);
        EXPECT_FALSE(c->captionVisible());
        EXPECT_TRUE(c->captionActor()->GetBorder());
        EXPECT_TRUE(c->captionActor()->GetLeader());
    }
    EXPECT_GT(hidden, 0);      // border and leader
    EXPECT_LT(hidden, shown);  // without the text
    zelCaptionWidgetManager::setGroupLabelVisible(g, true);
    EXPECT_TRUE(caption(g, 3)->captionVisible());

    struct Case
    {
        std::string label, text;
    };
    // The group has id 0, hence the prefix. Percent signs must come through as plain text. Of 600
    // letters the caption shows 256, 258 characters with the prefix, while the label field keeps
    // all 600.
    for (const Case &c : {Case{"50%s", "0 50%s"}, Case{"a%n%d", "0 a%n%d"},
                          Case{std::string(600, 'L'), "0 " + std::string(256, 'L')}}) {
        zelCaptionWidgetManager::setGroupLabel(g, c.label);
        for (vtkAbstractWidget *w : g->widgets) {
            EXPECT_EQ(captionText(w), c.text);
            EXPECT_EQ(markupTag(w)->label, c.label);
        }
        // The count is not used; the call makes VTK draw each of these captions.
        litPixels(v, kAxial);
    }

    // Locking: no events, anchor handles not dragable; unselected ones keep theirs.
    MarkupWidgetGroup *other = captions.createPlaced(at.data());
    zelMarkupManagerBase::setGroupSelected(other, false);
    captions.setSelectedDragEnabled(false);
    for (vtkAbstractWidget *w : g->widgets) {
        // Locking has two parts, the widget's own events and the dragable flag of its anchor
        // handle, and unlocking has to restore both.
        EXPECT_EQ(w->GetProcessEvents(), 0);
        EXPECT_FALSE(zelCaptionWidget::SafeDownCast(w)->captionRepresentation->GetAnchorRepresentation()->GetDragable());
    }
    for (vtkAbstractWidget *w : other->widgets) {
        EXPECT_EQ(w->GetProcessEvents(), 1);
        EXPECT_TRUE(zelCaptionWidget::SafeDownCast(w)->captionRepresentation->GetAnchorRepresentation()->GetDragable());
    }
    captions.setSelectedDragEnabled(true);
    EXPECT_EQ(g->widgets[2]->GetProcessEvents(), 1);
    EXPECT_TRUE(caption(g, 2)->captionRepresentation->GetAnchorRepresentation()->GetDragable());
}

TEST(IndicatorMarkup, CallbackGuards)
{
    Views v;
    zelCaptionWidgetManager captions;
    v.attach(captions);
    // Outside drag mode the drag events do nothing, not even render.
    MarkupWidgetGroup *waiting = captions.createByMouseClicks();
    v.resetRenders();
    for (unsigned long e :
         {vtkCommand::StartInteractionEvent, vtkCommand::InteractionEvent, vtkCommand::EndInteractionEvent})
        waiting->widgets[0]->InvokeEvent(e, nullptr);
    EXPECT_EQ(v.renders(), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_FALSE(markerShown(v, captions));

    // In drag mode: Start shows the marker at the anchor and renders all four.
    const P3 at = {2, 3, 0};
    MarkupWidgetGroup *placed = captions.createPlaced(at.data());
    v.resetRenders();
    placed->widgets[1]->InvokeEvent(vtkCommand::StartInteractionEvent, nullptr);
    EXPECT_TRUE(markerShown(v, captions));
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(captions.callback->marker()->position[i], at[size_t(i)]);
    EXPECT_DOUBLE_EQ(captions.callback->marker()->axisScale[0], 100);
    for (int r : v.renders())
        EXPECT_GE(r, 1);
    placed->widgets[1]->InvokeEvent(vtkCommand::EndInteractionEvent, nullptr);
    EXPECT_FALSE(markerShown(v, captions));

    // Without a volume view nothing happens.
    v.host.renderer = nullptr;
    // The creations above may have rendered, so the counters are cleared before the two events are
    // fired.
    v.resetRenders();
    waiting->widgets[0]->InvokeEvent(vtkCommand::PlacePointEvent, nullptr);
    placed->widgets[1]->InvokeEvent(vtkCommand::StartInteractionEvent, nullptr);
    EXPECT_EQ(v.renders(), (std::array<int, 4>{0, 0, 0, 0}));
    // This list has stayed empty through the whole test: the waiting indicator's PlacePoint event
    // was turned away before any tree call.
    EXPECT_TRUE(v.host.treeCalls.empty());
    EXPECT_EQ(caption(waiting, 0)->dragMode, 0);
}

TEST(IndicatorMarkup, ARelabelledBoxFitsItsNewTextAtTheNextRender)
{
    Views v;
    zelCaptionWidgetManager captions;
    v.attach(captions);
    const double at[3] = {0, 0, 0};
    MarkupWidgetGroup *g = captions.createPlaced(at);
    // Renders before reading, because a new label changes the box only at the next render. The
    // actor's two corners are both absolute here, so the width is their difference.
    const auto width = [&] {
        v.views[kAxial].window->Render();
        const double *p1 = caption(g, kAxial)->captionActor()->GetPositionCoordinate()->GetValue();
        const double *p2 = caption(g, kAxial)->captionActor()->GetPosition2Coordinate()->GetValue();
        return p2[0] - p1[0];
    };
    const double shortText = width();
    zelCaptionWidgetManager::setGroupLabel(g, "a much longer label than before");
    EXPECT_GT(width(), shortText + 20);
    zelCaptionWidgetManager::setGroupLabel(g, "Indicator");
    // Exact equality: going back to the first label must give the first width, so the box has to
    // shrink as well as grow.
    EXPECT_EQ(width(), shortText);
}
