// The markup docks on a real main window: one table of the kinds, then what
// the Line, Fiducial, Indicator and Polyline docks do beyond it.
#include "volumedialogtestutil.h"

#include "gui/markups/zelqmarkuppropertiesdialogs.h"
#include "markups/zelmarkupmanagers.h"
#include "data/zelvolume.h"
#include "gui/zelqprojectdocwidget.h"
#include "gui/zelqprojecttree.h"
#include "ushortimage.h"
#include "testsupport.h"
#include "viewprobe.h"
#include "views/zelaxes3d.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelslicewindow.h"
#include "views/zelvolumewindow.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "markups/zelmarkupsections.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include <vtkActor.h>
#include <vtkCaptionActor2D.h>
#include <vtkBezierContourLineInterpolator.h>
#include <vtkCellArray.h>
#include <vtkFollower.h>
#include <vtkNew.h>
#include <vtkPointHandleRepresentation3D.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace TVX;

namespace {

// Opacity of the caption's six properties: border and leader, both text
// properties, the border representation's border, the anchor handle and its highlight.
std::vector<double> captionOpacities(vtkAbstractWidget *w)
{
    // The argument must be a caption widget: the cast gives null for other types and the result is
    // used straight away. The order of the six values carries no meaning for the callers. They
    // check each value on its own or compare two whole lists taken from the same widget.
    auto *c = zelCaptionWidget::SafeDownCast(w);
    vtkTextActor *text = c->captionActor()->GetTextActor();
    vtkPointHandleRepresentation3D *anchor = c->captionRepresentation->GetAnchorRepresentation();
    return {c->captionActor()->GetProperty()->GetOpacity(),
            text->GetTextProperty()->GetOpacity(),
            text->GetScaledTextProperty()->GetOpacity(),
            c->captionRepresentation->GetBorderProperty()->GetOpacity(),
            anchor->GetProperty()->GetOpacity(),
            anchor->GetSelectedProperty()->GetOpacity()};
}

// One row of the table the shared tests loop over. It is an aggregate filled by position, so a
// field inserted in the middle shifts the values of every row in kinds(). Fields with defaults
// stand at the end, and a row may leave them out from the right. To set reportsNoneSelected, the
// Polyline row therefore has to spell out the four texts before it.
struct Kind
{
    const char *name;
    // A plain function pointer, so a row's lambda can't capture; it gets the window as an argument
    // because the table outlives each test's window.
    QWidget *(*panel)(zelMainWindow &);
    // Index into the layout manager's managerTable. It must belong to the same kind as the casts
    // in `place`, since neither cast is checked at run time.
    int managerIndex;
    const char *visibilitySlot;
    // Creates a finished markup without any mouse input and returns its group, which is then also
    // found in the manager's `groups`. The group starts out selected; tests that need an
    // unselected one deselect it afterwards.
    std::function<MarkupWidgetGroup *(zelMarkupManagerBase *)> place;
    // Opacity of every part, and the line widths of the styled lines and of the unstyled ones.
    std::function<std::vector<double>(vtkAbstractWidget *)> opacities;
    // First the width that the line size slider must change, then one it must leave alone.
    // StylingReachesEveryWidgetOfTheSelected skips the width check for a row with null here, which
    // is the Fiducial row.
    std::function<std::pair<double, double>(vtkAbstractWidget *)> lineWidths; // null: no line size
    // Not always the name: a fiducial gets "F" and a polyline "P". The message after deleting the
    // last markup uses this label, while the messages for deleting all use `name`, so the Polyline
    // dock reports "P has been deleted successfully." but "All Polylines have been deleted
    // successfully."
    const char *label;         // a new markup's label
    const char *visibilityBox; // the markup group's visibility box
    const char *createButton;
    const char *createText;
    const char *createMessage;
    // Full signatures of the methods the panel class itself declares, in the order its meta object
    // lists them. A slot that is added, renamed or moved in the class needs the same change here.
    std::vector<const char *> slotNames;
    // A slider and its spin box, which must open with equal limits and equal values. A pair that
    // opens unequal can't be described here: the polyline's node size starts at 1 on the slider
    // and 3 on the spin box, so PolylineDockForm checks it instead.
    struct Range
    {
        const char *slider, *spin;
        int low, high, value;
    };
    std::vector<Range> ranges;
    std::vector<const char *> checkedBoxes;
    // Where a kind's texts differ from its name.
    const char *title = nullptr;        // the panel's window title and its warnings' title
    // Only the Indicator row sets it, so its dock says "Couldn't find any indicator!" in lower
    // case, while the other rows fall back to their name, as in "Couldn't find any Angle!".
    const char *noun = nullptr;         // in "Couldn't find any ...!"
    const char *relabelTitle = "Enter New Label...";
    // The slider that drives the first value of lineWidths. The Indicator row names
    // "p_point_size_slider" instead, because in that dock this slider sets the width of the
    // caption's lines.
    const char *lineSizeSlider = "p_line_size_slider";
    QString windowTitle() const { return title ? title : name; }
    QString nounText() const { return noun ? noun : name; }
    // True when the dock answers with "Couldn't find any selected ...!". The Polyline dock stays
    // silent, so its row ends in false.
    bool reportsNoneSelected = true; // relabelling with none selected
};

// The 18 slots that the Angle, Ruler and Line docks share, in declaration order. Fiducial,
// Indicator and Polyline list theirs in full because their slots differ in the middle, not only at
// the start.
const std::vector<const char *> kFamilySlots = {
    "line_color_cb()", "point_color_cb()", "opacity_cb(int)", "line_size_cb(int)", "point_size_cb(int)",
    "label_visibility_checkbox_cb(bool)", "update_label_cb()", "label_color_cb()", "label_size_cb(int)",
    "select_all_cb()", "deselect_all_cb()", "invert_selection_cb()", "showAll(bool)", "hideUnselected()",
    "toggleVisibility()", "delete_all_cb()", "delete_last_cb()", "delete_selected_cb()"};

// Builds the expected list in declaration order: the kind's own slots, the shared ones, then OK
// and Cancel if the dock has them. With three slots of their own, Angle and Line come to 3 + 18 +
// 2 = 23 and Ruler, without the last two, to 21.
std::vector<const char *> slotsOf(std::vector<const char *> head, bool okCancel)
{
    head.insert(head.end(), kFamilySlots.begin(), kFamilySlots.end());
    if (okCancel) {
        head.push_back("ok_cb()");
        head.push_back("cancel_cb()");
    }
    return head;
}

// Opening limits and values for the Angle, Ruler and Line docks. Opacity is in percent, so 100 is
// fully opaque, and the line width starts at 1 because 0 isn't offered.
const std::vector<Kind::Range> kFamilyRanges = {{"p_point_opa_slider", "p_point_opa_spiner", 0, 100, 100},
                                                {"p_line_size_slider", "p_line_size_spiner", 1, 6, 1},
                                                {"p_point_size_slider", "p_point_size_spiner", 0, 100, 1},
                                                {"p_labtext_size_slider", "p_labtext_size_spiner", 0, 100, 3}};
const std::vector<const char *> kFamilyBoxes = {"p_line_visibility_checkbox", "p_line_dragable_checkbox",
                                                "p_labtext_visibility_checkbox"};

// A finished polyline of three nodes in every view, as the markups file gives it.
MarkupWidgetGroup *placePolyline(zelMarkupManagerBase *m)
{
    // The manager makes the group and its widgets first; the nodes come afterwards through
    // Initialize. The cast isn't checked, so m has to be the contour manager.
    MarkupWidgetGroup *g = static_cast<zelContourWidgetManager *>(m)->createPlaced("P");
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> line;
    // Opens a cell for exactly three point ids, so the loop below must add three. InsertNextPoint
    // returns 0, 1 and 2 in turn, which makes one chain through (0,0,0), (10,0,0) and (10,10,0).
    line->InsertNextCell(3);
    for (const auto &p : {std::array<double, 3>{0, 0, 0}, {10, 0, 0}, {10, 10, 0}})
        line->InsertCellPoint(points->InsertNextPoint(p.data()));
    vtkNew<vtkPolyData> chain;
    chain->SetPoints(points);
    chain->SetLines(line);
    // Every view has its own widget, so each one is given the same chain. The state 1 puts a VTK
    // contour widget into manipulation instead of definition; otherwise it would still be waiting
    // for further nodes.
    for (vtkAbstractWidget *w : g->widgets)
        zelContourWidget::SafeDownCast(w)->Initialize(chain, 1);
    return g;
}

// The order of the rows is fixed: tests pick single kinds by index, 0 Angle, 1 Ruler, 2 Line, 3
// Fiducial, 4 Indicator and 5 Polyline. A new kind has to go at the end, or those indexes must
// change with it.
const std::vector<Kind> &kinds()
{
    // Built on the first call and shared by all tests in the process. It holds no pointers to a
    // window or a markup, so it stays valid when a fixture and its window are destroyed.
    static const std::vector<Kind> table = {
        {"Angle", [](zelMainWindow &w) -> QWidget * { return w.anglePanel; },
         zelQLayoutManager::AngleManager, "angle_visibility_checkbox_cb",
         [](zelMarkupManagerBase *m) {
             return static_cast<zelAngleWidget3DManager *>(m)->createPlaced({{{10, 0, 0}, {0, 10, 0}, {0, 0, 0}}});
         },
         [](vtkAbstractWidget *w) {
             auto *a = zelAngleWidget3D::SafeDownCast(w);
             auto *rep = a->angleRepresentation.Get();
             return std::vector<double>{a->handleRepresentation->GetProperty()->GetOpacity(),
                                        rep->GetRay1()->GetProperty()->GetOpacity(),
                                        rep->GetRay2()->GetProperty()->GetOpacity(),
                                        rep->GetArc()->GetProperty()->GetOpacity(),
                                        rep->GetTextActor()->GetProperty()->GetOpacity()};
         },
         [](vtkAbstractWidget *w) {
             auto *rep = zelAngleWidget3D::SafeDownCast(w)->angleRepresentation.Get();
             // Only the first ray's width is returned, so the second is compared here; otherwise a
             // ray that missed the new width would go unnoticed. The arc is the part that the
             // slider must not touch.
             EXPECT_EQ(rep->GetRay1()->GetProperty()->GetLineWidth(), rep->GetRay2()->GetProperty()->GetLineWidth());
             return std::make_pair(double(rep->GetRay1()->GetProperty()->GetLineWidth()),
                                   double(rep->GetArc()->GetProperty()->GetLineWidth()));
         },
         "Angle", "p_line_visibility_checkbox", "p_start_btn", "Start",
         "Use Left Mouse Button to Create-and-Place Angle.",
         slotsOf({"create_by_mouse_clicks_cb()", "angle_visibility_checkbox_cb(bool)", "drag_checkbox_cb(bool)"},
                 true),
         kFamilyRanges, kFamilyBoxes},
        {"Ruler", [](zelMainWindow &w) -> QWidget * { return w.rulerPanel; },
         zelQLayoutManager::DistanceManager, "ruler_visibility_checkbox_cb",
         [](zelMarkupManagerBase *m) {
             return static_cast<zelDistanceWidget3DManager *>(m)->createPlaced({{{0, 0, 0}, {5, 0, 0}}});
         },
         [](vtkAbstractWidget *w) {
             auto *r = zelDistanceWidget3D::SafeDownCast(w);
             auto *rep = r->distanceRepresentation.Get();
             return std::vector<double>{r->handleRepresentation->GetProperty()->GetOpacity(),
                                        rep->GetLineProperty()->GetOpacity(),
                                        rep->GetGlyphActor()->GetProperty()->GetOpacity(),
                                        rep->GetLabelProperty()->GetOpacity()};
         },
         [](vtkAbstractWidget *w) {
             // The ruler's line takes the chosen width, while the glyph actor at its ends keeps 1.
             auto *rep = zelDistanceWidget3D::SafeDownCast(w)->distanceRepresentation.Get();
             return std::make_pair(double(rep->GetLineProperty()->GetLineWidth()),
                                   double(rep->GetGlyphActor()->GetProperty()->GetLineWidth()));
         },
         "Ruler", "p_line_visibility_checkbox", "p_start_btn", "Start",
         "Use Left Mouse Button to Create-and-Place Ruler.",
         slotsOf({"create_by_mouse_clicks_cb()", "ruler_visibility_checkbox_cb(bool)", "drag_checkbox_cb(bool)"},
                 false),
         kFamilyRanges, kFamilyBoxes},
        {"Line", [](zelMainWindow &w) -> QWidget * { return w.linePanel; }, zelQLayoutManager::LineManager,
         "point_visibility_checkbox_cb",
         [](zelMarkupManagerBase *m) {
             return static_cast<zelLineWidgetManager *>(m)->createPlaced({{{0, 0, 0}, {0, 5, 0}}});
         },
         [](vtkAbstractWidget *w) {
             auto *rep = zelLineWidget::SafeDownCast(w)->lineRepresentation.Get();
             return std::vector<double>{rep->GetEndPointProperty()->GetOpacity(),
                                        rep->GetEndPoint2Property()->GetOpacity(),
                                        rep->GetLineProperty()->GetOpacity(),
                                        rep->GetLineHandleRepresentation()->GetProperty()->GetOpacity(),
                                        rep->GetTextActor()->GetProperty()->GetOpacity()};
         },
         [](vtkAbstractWidget *w) {
             // The slider sets the normal line property. The property used while the line is
             // highlighted is separate and must keep its width of 1, although the opacity slider
             // does reach other parts of the same representation.
             auto *rep = zelLineWidget::SafeDownCast(w)->lineRepresentation.Get();
             return std::make_pair(double(rep->GetLineProperty()->GetLineWidth()),
                                   double(rep->GetSelectedLineProperty()->GetLineWidth()));
         },
         "Line", "p_line_visibility_checkbox", "p_apply_btn", "Apply", "Line has been created successfully!",
         slotsOf({"create_by_inputs_cb()", "point_visibility_checkbox_cb(bool)", "drag_checkbox_cb(bool)"}, true),
         kFamilyRanges, kFamilyBoxes},
        {"Fiducial", [](zelMainWindow &w) -> QWidget * { return w.fiducialPanel; },
         zelQLayoutManager::FiducialManager, "point_visibility_checkbox_cb",
         [](zelMarkupManagerBase *m) {
             const double p[3] = {1, 2, 3};
             return static_cast<zelFiducialWidgetManager *>(m)->createPlaced(p);
         },
         [](vtkAbstractWidget *w) {
             // A fiducial has no line, so besides the seed itself the parts to check belong to its
             // label: the text, the plate behind it and the frame. All four must follow the one
             // opacity control.
             auto *h = zelFiducialWidget::SafeDownCast(w)->GetHandleRepresentation();
             return std::vector<double>{h->GetProperty()->GetOpacity(),
                                        h->GetLabelTextActor()->GetProperty()->GetOpacity(),
                                        h->labelPlate->GetProperty()->GetOpacity(),
                                        h->labelFrame->GetProperty()->GetOpacity()};
         },
         nullptr, "F", "p_point_visibility_checkbox", "p_create_mouseclick_btn", "Start",
         "Use Left Mouse Button to Create-and-Place Fiducial.",
         {"create_by_mouse_click_cb()", "create_at_crosshair_center_cb()", "create_by_crosshair_cb(bool)",
          "point_visibility_checkbox_cb(bool)", "drag_checkbox_cb(bool)", "point_color_cb()", "opacity_cb(int)",
          "point_size_cb(int)", "label_frame_visibility_checkbox_cb(bool)", "label_visibility_checkbox_cb(bool)",
          "update_label_cb()", "label_color_cb()", "label_size_cb(int)", "select_all_cb()", "deselect_all_cb()",
          "invert_selection_cb()", "showAll(bool)", "hideUnselected()", "toggleVisibility()", "delete_all_cb()",
          "delete_last_cb()", "delete_selected_cb()", "ok_cb()", "cancel_cb()"},
         {{"p_point_opa_slider", "p_point_opa_spiner", 0, 100, 100},
          {"p_point_size_slider", "p_point_size_spiner", 0, 100, 3},
          {"p_labtext_size_slider", "p_labtext_size_spiner", 0, 100, 3}},
         {"p_point_visibility_checkbox", "p_point_dragable_checkbox", "p_labtext_visibility_checkbox"}},
        {"Indicator", [](zelMainWindow &w) -> QWidget * { return w.indicatorPanel; },
         zelQLayoutManager::CaptionManager, "point_visibility_checkbox_cb",
         [](zelMarkupManagerBase *m) {
             const double p[3] = {1, 2, 3};
             return static_cast<zelCaptionWidgetManager *>(m)->createPlaced(p);
         },
         [](vtkAbstractWidget *w) { return captionOpacities(w); },
         [](vtkAbstractWidget *w) {
             // The caption actor's property is the one the slider styles. The representation has a
             // border property of its own, which takes the opacity but not the line width.
             auto *c = zelCaptionWidget::SafeDownCast(w);
             return std::make_pair(double(c->captionActor()->GetProperty()->GetLineWidth()),
                                   double(c->captionRepresentation->GetBorderProperty()->GetLineWidth()));
         },
         "Indicator", "p_point_visibility_checkbox", "p_create_mouseclick_btn", "Start",
         "Use Left Mouse Button to Create-and-Place Indicator.",
         {"create_by_mouse_click_cb()", "point_visibility_checkbox_cb(bool)", "drag_checkbox_cb(bool)",
          "line_size_cb(int)", "setLineColor()", "opacity_cb(int)", "update_label_cb()", "label_color_cb()",
          "label_size_cb(int)", "select_all_cb()", "deselect_all_cb()", "invert_selection_cb()", "showAll(bool)",
          "hideUnselected()", "toggleVisibility()", "delete_all_cb()", "delete_last_cb()", "delete_selected_cb()",
          "ok_cb()", "cancel_cb()"},
         {{"p_point_opa_slider", "p_point_opa_spiner", 0, 100, 100},
          {"p_point_size_slider", "p_point_size_spiner", 0, 6, 1},
          {"p_labtext_size_slider", "p_labtext_size_spiner", 0, 100, 50}},
         {"p_point_visibility_checkbox", "p_point_dragable_checkbox"},
         "Caption", "indicator", "Enter New Text...", "p_point_size_slider"},
        {"Polyline", [](zelMainWindow &w) -> QWidget * { return w.polylinePanel; },
         zelQLayoutManager::ContourManager, "visibility_checkbox_cb", placePolyline,
         [](vtkAbstractWidget *w) {
             auto *rep = zelContourWidget::SafeDownCast(w)->contourRepresentation.Get();
             return std::vector<double>{rep->GetProperty()->GetOpacity(), rep->GetLinesProperty()->GetOpacity(),
                                        rep->GetActiveProperty()->GetOpacity()};
         },
         [](vtkAbstractWidget *w) {
             // The line between the nodes takes the width. The node property must not, and VTK
             // starts it at 0.5 instead of 1, which the styling test allows for by name.
             auto *rep = zelContourWidget::SafeDownCast(w)->contourRepresentation.Get();
             return std::make_pair(double(rep->GetLinesProperty()->GetLineWidth()),
                                   double(rep->GetProperty()->GetLineWidth()));
         },
         "P", "p_line_visibility_checkbox", "p_start_btn", "Start",
         "Use Left Mouse Button to Create-and-Place Polyline. Use Right Button to stop placement.",
         {"create_by_mouse_clicks_cb()", "visibility_checkbox_cb(bool)", "drag_checkbox_cb(bool)",
          "continuous_draw_checkbox_cb(bool)", "closed_loop_checkbox_cb(bool)", "line_color_cb()", "point_color_cb()",
          "opacity_cb(int)", "line_size_cb(int)", "point_size_cb(int)", "max_curver_segments_cb(int)",
          "label_visibility_checkbox_cb(bool)", "update_label_cb()", "label_color_cb()", "label_size_cb(int)",
          "select_all_cb()", "deselect_all_cb()", "invert_selection_cb()", "showAll(bool)", "hideUnselected()",
          "toggleVisibility()", "delete_all_cb()", "delete_last_cb()", "delete_selected_cb()", "ok_cb()",
          "cancel_cb()"},
         {{"p_point_opa_slider", "p_point_opa_spiner", 0, 100, 100},
          {"p_line_size_slider", "p_line_size_spiner", 1, 6, 1},
          {"p_line_segments_slider", "p_line_segments_spiner", 1, 100, 100},
          {"p_labtext_size_slider", "p_labtext_size_spiner", 0, 100, 3}},
         kFamilyBoxes, nullptr, nullptr, "Enter New Label...", "p_line_size_slider", false},
    };
    return table;
}

// Each test gets a new main window with empty managers. The fixture records what the window tells
// the user, in `messages`, and answers its questions, so a test can drive a dock through its
// controls and then compare the exact texts.
struct Docks : ::testing::Test
{
    dialogtest::Window t;
    std::vector<QString> messages;
    int questions = 0;
    // Yes by default, so deletions go ahead unless a test sets No first. reset() doesn't restore
    // it.
    int answer = QMessageBox::Yes;

    void SetUp() override
    {
        // Clearing the status bar also sends this signal, with an empty text. Those are dropped,
        // so `messages` holds just the texts shown to the user, in order.
        QObject::connect(t.window.statusBar(), &QStatusBar::messageChanged, [this](const QString &m) {
            if (!m.isEmpty())
                messages.push_back(m);
        });
        // Takes the place of running the message box, which would otherwise block the test until
        // somebody pressed a button. It counts the questions and keeps the text and title of the
        // latest one.
        t.window.execQuestionBox = [this](QMessageBox &box) {
            ++questions;
            lastQuestion = box.text();
            lastTitle = box.windowTitle();
            return answer;
        };
    }
    QWidget *panel(const Kind &k) { return k.panel(t.window); }
    zelMarkupManagerBase *manager(const Kind &k)
    {
        return static_cast<zelMarkupManagerBase *>(t.window.layoutManager->managerTable[k.managerIndex]);
    }
    template <class W>
    W *control(const Kind &k, const char *name)
    {
        // Searches the whole panel, nested group boxes included, by type and object name. A
        // missing control is reported by its name, but the check doesn't end the test, and the
        // null goes back to the caller.
        W *w = panel(k)->findChild<W *>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void call(const Kind &k, const char *slot)
    {
        // Takes the slot's name without parentheses and calls it without arguments, so it serves
        // only slots that need none. The direct connection runs the slot before this returns,
        // which lets a test look at the result on the next line. An unknown name fails here and
        // ends this helper, not the calling test.
        ASSERT_TRUE(QMetaObject::invokeMethod(panel(k), slot, Qt::DirectConnection)) << slot;
    }
    // The status bar reports a repeated text only once: start from an empty one.
    void reset()
    {
        // The status bar is cleared before the list, so nothing that clearing might report is left
        // over for the next check.
        t.clearMessage();
        messages.clear();
        questions = 0;
    }
    QString lastQuestion, lastTitle;
};

} // namespace

TEST_F(Docks, FormsTitlesAndSlotOrder)
{
    for (const Kind &kind : kinds()) {
        SCOPED_TRACE(kind.name);
        QWidget *p = panel(kind);
        EXPECT_EQ(p->windowTitle(), kind.windowTitle());
        EXPECT_EQ(p->parentWidget() != nullptr, true); // in its dock
        // Methods from methodOffset() on belong to the panel's own class; the inherited QWidget
        // and QDialog ones come before it. The comparison covers content and order, so an extra
        // method fails as surely as a missing one.
        const QMetaObject *meta = p->metaObject();
        std::vector<std::string> own;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            own.push_back(meta->method(i).methodSignature().toStdString());
        EXPECT_EQ(own, std::vector<std::string>(kind.slotNames.begin(), kind.slotNames.end()));
        for (const Kind::Range &r : kind.ranges) {
            auto *slider = control<QSlider>(kind, r.slider);
            auto *spin = control<QSpinBox>(kind, r.spin);
            EXPECT_EQ(slider->minimum(), r.low);
            EXPECT_EQ(slider->maximum(), r.high);
            EXPECT_EQ(slider->value(), r.value);
            EXPECT_EQ(spin->minimum(), r.low);
            EXPECT_EQ(spin->maximum(), r.high);
            EXPECT_EQ(spin->value(), r.value);
        }
        for (const char *box : kind.checkedBoxes)
            EXPECT_TRUE(control<QCheckBox>(kind, box)->isChecked()) << box;
        EXPECT_EQ(control<QPushButton>(kind, kind.createButton)->text(), kind.createText);
    }
}

// No markup is placed here. Every command must notice the empty list before it does anything else,
// including before it asks for confirmation.
TEST_F(Docks, EmptyListReportsAndUnticks)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        const QString none = QString("Couldn't find any %1!").arg(k.nounText());
        // The box opens ticked, as FormsTitlesAndSlotOrder checks, so unticking it is a real
        // change and runs the slot.
        auto *box = control<QCheckBox>(k, k.visibilityBox);
        reset();
        box->setChecked(false);
        EXPECT_EQ(messages, std::vector<QString>{none});
        reset();
        QSignalSpy toggles(box, &QCheckBox::toggled);
        box->setChecked(true); // unticked again with its signals live: the slot runs twice
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(toggles.size(), 2);
        // Two slot runs but one entry: both report the same text, and the status bar doesn't
        // signal a text it already shows.
        EXPECT_EQ(messages, std::vector<QString>{none});
        for (const char *slot : {"select_all_cb", "deselect_all_cb", "invert_selection_cb", "hideUnselected",
                                 "toggleVisibility", "delete_all_cb", "delete_last_cb", "delete_selected_cb",
                                 "update_label_cb"}) {
            reset();
            call(k, slot);
            EXPECT_EQ(messages, std::vector<QString>{none}) << slot;
            EXPECT_EQ(questions, 0) << slot;
        }
        // Styling stops silently.
        reset();
        // The value has to differ from the opening 100, or the spin box would send no change and
        // the styling slot would never run.
        control<QSpinBox>(k, "p_point_opa_spiner")->setValue(40);
        EXPECT_TRUE(messages.empty());
        control<QSpinBox>(k, "p_point_opa_spiner")->setValue(100);
    }
}

TEST_F(Docks, StylingReachesEveryWidgetOfTheSelected)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        // A new markup is already selected, so only the second one needs changing. It is the
        // control: whatever the sliders do must stop at the first group.
        MarkupWidgetGroup *selected = k.place(manager(k));
        MarkupWidgetGroup *other = k.place(manager(k));
        zelMarkupManagerBase::setGroupSelected(other, false);
        // Taken before the slider moves, since the kinds don't have to start with every part at
        // the same opacity.
        const std::vector<double> before = k.opacities(other->widgets[0]);
        reset();
        // The spin box is set and the slider read, which also shows that the pair is linked. The
        // percentage is divided by 100, so 40 must give 0.4 on every part of every view's widget.
        control<QSpinBox>(k, "p_point_opa_spiner")->setValue(40);
        EXPECT_EQ(control<QSlider>(k, "p_point_opa_slider")->value(), 40);
        for (vtkAbstractWidget *w : selected->widgets)
            for (double o : k.opacities(w))
                EXPECT_DOUBLE_EQ(o, 0.4);
        EXPECT_EQ(k.opacities(other->widgets[0]), before);
        if (k.lineWidths) {
            // The unstyled lines keep their width (VTK draws a polyline's node glyphs at 0.5).
            const double unstyled = std::string(k.name) == "Polyline" ? 0.5 : 1.0;
            // From 1 to 3. The expected pair is then 3.0 for the styled line and the untouched
            // width for the other, for instance (3.0, 1.0) for an angle and (3.0, 0.5) for a
            // polyline.
            control<QSlider>(k, k.lineSizeSlider)->setValue(3);
            for (vtkAbstractWidget *w : selected->widgets)
                EXPECT_EQ(k.lineWidths(w), std::make_pair(3.0, unstyled));
        }
        EXPECT_TRUE(messages.empty());
        // Goes straight to the manager, so no question is asked and no message is added.
        manager(k)->deleteAll();
    }
}

TEST_F(Docks, DeleteLastAsksAndKeepsTheIdsGoing)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        // These get the ids 0, 1 and 2. Refusing the question must leave all three; accepting it
        // removes id 2, so the last group left has id 1.
        for (int i = 0; i < 3; ++i)
            k.place(manager(k));
        reset();
        answer = QMessageBox::No;
        call(k, "delete_last_cb");
        EXPECT_EQ(manager(k)->groups.size(), 3u);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(lastQuestion, "Are you sure you want to delete?");
        EXPECT_EQ(lastTitle, k.windowTitle());

        answer = QMessageBox::Yes;
        call(k, "delete_last_cb");
        ASSERT_EQ(manager(k)->groups.size(), 2u);
        EXPECT_EQ(markupTag(firstWidget(manager(k)->groups.back()))->id, 1);
        EXPECT_EQ(messages, std::vector<QString>{QString("%1 has been deleted successfully.").arg(k.label)});
        // The next markup gets 3, not the freed 2: the counter doesn't go back when a single
        // markup is deleted, so an id isn't handed out twice while other markups remain.
        EXPECT_EQ(markupTag(firstWidget(k.place(manager(k))))->id, 3);

        reset();
        call(k, "delete_all_cb");
        EXPECT_EQ(lastQuestion, QString("Are you sure you want to delete all %1s?").arg(k.name));
        EXPECT_TRUE(manager(k)->groups.empty());
        // Only once the list is empty may numbering begin again, because no earlier id is left to
        // clash with.
        EXPECT_EQ(manager(k)->nextId, 0);
        EXPECT_EQ(messages, std::vector<QString>{QString("All %1s have been deleted successfully.").arg(k.name)});
    }
}

TEST_F(Docks, RelabelTakesTheFirstSelected)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        // The first of the two is deselected, so the dock has to skip it and take the second. That
        // tells "first selected" apart from "first in the list".
        MarkupWidgetGroup *a = k.place(manager(k));
        MarkupWidgetGroup *b = k.place(manager(k));
        zelMarkupManagerBase::setGroupSelected(a, false);
        struct Case
        {
            bool ok;
            QString text;
            std::string expected;
        };
        // Cancelling and accepting an empty text must both leave the label alone. The order
        // counts: the cases that change nothing come before the real rename, because each one also
        // expects the prompt to open with the original label.
        for (const Case &c : {Case{false, "Ignored", k.label}, Case{true, "", k.label}, Case{true, "New", "New"}}) {
            reset();
            QString shown;
            t.window.askText = [&](QWidget *, const QString &title, const QString &label, const QString &text,
                                   bool *ok) {
                EXPECT_EQ(title, k.relabelTitle);
                EXPECT_EQ(label, "Text");
                shown = text;
                *ok = c.ok;
                return c.text;
            };
            call(k, "update_label_cb");
            EXPECT_EQ(shown, k.label);
            // Every view's widget carries its own tag, so the new label has to reach all of them
            // and not just the first, which other tests read through firstWidget().
            for (vtkAbstractWidget *w : b->widgets)
                EXPECT_EQ(markupTag(w)->label, c.expected);
            EXPECT_EQ(markupTag(firstWidget(a))->label, k.label);
            if (c.expected == "New")
                EXPECT_EQ(messages, std::vector<QString>{"New has been updated successfully."});
            else
                EXPECT_TRUE(messages.empty());
        }
        reset();
        zelMarkupManagerBase::setGroupSelected(b, false);
        bool asked = false;
        // Would accept a new text if it were called. With nothing selected the dock must stop
        // before it prompts, which `asked` shows.
        t.window.askText = [&](QWidget *, const QString &, const QString &, const QString &, bool *ok) {
            asked = true;
            *ok = true;
            return QString("Unused");
        };
        call(k, "update_label_cb");
        EXPECT_FALSE(asked);
        if (k.reportsNoneSelected)
            EXPECT_EQ(messages, std::vector<QString>{QString("Couldn't find any selected %1!").arg(k.nounText())});
        else
            EXPECT_TRUE(messages.empty());
        EXPECT_EQ(markupTag(firstWidget(a))->label, k.label);
        manager(k)->deleteAll();
    }
}

TEST_F(Docks, CreateTicksTheBoxesWithoutActing)
{
    // Polylines are started only with a volume loaded.
    t.addVolume(qvtest::ushortImage(8, 8, 8, [](int i, int j, int k) { return i + j + k; }, {1, 1, 1}, {0, 0, 0}));
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        // An older markup, hidden on purpose. Creating another one ticks the visibility box again,
        // and if that ran the box's slot, this markup would come back into view.
        MarkupWidgetGroup *hidden = k.place(manager(k));
        zelMarkupManagerBase::setGroupVisible(hidden, false);
        auto *box = control<QCheckBox>(k, k.visibilityBox);
        {
            // Unticks the box without running its slot, so no message appears and no markup
            // changes. The box then differs from what Create should leave behind.
            const QSignalBlocker blocker(box);
            box->setChecked(false);
        }
        reset();
        control<QPushButton>(k, k.createButton)->click();
        // The hidden markup plus the new one. For most kinds the new group exists as soon as
        // placement starts, before the first click in a view; the Line dock makes a finished line
        // at once.
        EXPECT_EQ(manager(k)->groups.size(), 2u);
        EXPECT_TRUE(box->isChecked());
        // The box is ticked but the old markup is still hidden, so it was ticked without its slot.
        // The single message checked next shows the same thing.
        EXPECT_FALSE(hidden->widgets[0]->GetEnabled());
        EXPECT_EQ(messages, std::vector<QString>{k.createMessage});
        manager(k)->deleteAll();
    }
}

TEST_F(Docks, PlacementDeletedHalfWayLeavesTheViewsWorking)
{
    t.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    const Kind &angle = kinds()[0];
    // Slice window 2 is the axial view, where the placement begins. The list below adds the volume
    // view to the three slice views, because a started markup has a widget in each of the four.
    vtkRenderWindowInteractor *axial = t.window.layoutManager->sliceViewsManager->sliceWindows[2]->interactor();
    std::vector<vtkRenderWindowInteractor *> all;
    for (int i = 0; i < 3; ++i)
        all.push_back(t.window.layoutManager->sliceViewsManager->sliceWindows[i]->interactor());
    all.push_back(t.window.layoutManager->volumeWindow->interactor());
    // Sends a click straight to the interactor's observers, which run before InvokeEvent returns.
    // The move comes first so that the widgets see the pointer arrive at the new position before
    // the button goes down.
    auto click = [](vtkRenderWindowInteractor *i, int x, int y) {
        i->SetEventInformation(x, y);
        i->InvokeEvent(vtkCommand::MouseMoveEvent);
        i->InvokeEvent(vtkCommand::LeftButtonPressEvent);
        i->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
    };
    for (const char *how : {"delete_last_cb", "delete_all_cb", "new"}) {
        SCOPED_TRACE(how);
        call(angle, "create_by_mouse_clicks_cb");
        // One click out of the three an angle needs, so the markup is removed while its widgets
        // still expect more input.
        click(axial, 50, 50);
        if (std::string(how) == "new")
            t.window.clearAll();
        else
            call(angle, how);
        EXPECT_TRUE(manager(angle)->groups.empty());
        // Clicks in every view afterwards. A widget or observer left behind by the deletion would
        // react to them, either by touching what is gone or by placing a point, and the list must
        // stay empty.
        for (vtkRenderWindowInteractor *i : all) {
            click(i, 60, 60);
            click(i, 70, 40);
        }
        EXPECT_TRUE(manager(angle)->groups.empty());
    }
}

// The first click of an angle or a ruler shows the drag marker in the volume
// view; deleting, hiding or clearing the half-placed markup takes it away.
TEST_F(Docks, AHalfPlacedAngleOrRulerLeavesNoMarkerInTheVolumeView)
{
    t.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    zelVolumeWindow *volumeView = t.window.layoutManager->volumeWindow;
    vtkRenderWindowInteractor *axial = t.window.layoutManager->sliceViewsManager->sliceWindows[2]->interactor();
    // Renders first, because the pixel count is taken from the volume view's picture and would
    // otherwise show the state before the last change.
    const auto drawn = [&] {
        volumeView->interactor()->GetRenderWindow()->Render();
        return qvtest::nonBackgroundPixels(volumeView);
    };
    // The view may draw things of its own, so the tests compare with this count and not with zero.
    const int empty = drawn();
    for (const Kind *k : {&kinds()[0], &kinds()[1]}) {
        for (const char *how : {"delete_last_cb", "delete_all_cb", "hide", "new"}) {
            SCOPED_TRACE(std::string(k->name) + " " + how);
            call(*k, "create_by_mouse_clicks_cb");
            axial->SetEventInformation(50, 50);
            axial->InvokeEvent(vtkCommand::MouseMoveEvent);
            axial->InvokeEvent(vtkCommand::LeftButtonPressEvent);
            axial->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
            // Without this check the later comparison would also pass if the marker had never been
            // drawn. It ends the test, since the rest would then prove nothing.
            ASSERT_GT(drawn(), empty) << "the first click shows the marker";
            // Start ticks the visibility box, so unticking it here is a change each time and runs
            // the slot that hides the markups.
            if (std::string(how) == "hide")
                control<QCheckBox>(*k, k->visibilityBox)->setChecked(false);
            else if (std::string(how) == "new")
                t.window.clearAll();
            else
                call(*k, how);
            EXPECT_EQ(drawn(), empty);
            // Needed after "hide", which leaves the half-placed markup in the manager. After the
            // other three ways the list is already empty.
            manager(*k)->deleteAll();
        }
    }
}

// "Start", a new label and new sizes, then the click: the placed seed shows what
// the tree and the file hold.
TEST_F(Docks, AFiducialAwaitingItsClickTakesTheLabelAndSizesSetMeanwhile)
{
    t.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    const Kind &fiducial = kinds()[3];
    auto *fiducials = static_cast<zelFiducialWidgetManager *>(manager(fiducial));
    // Start makes the group at once, with the seed still waiting for its click. The label and
    // sizes set next have to be kept until the click gives the seed its position.
    control<QPushButton>(fiducial, "p_create_mouseclick_btn")->click();
    ASSERT_EQ(fiducials->groups.size(), 1u);
    // The angle brackets test that the label is handled as plain text: the tree and the view must
    // show them as typed, and the XML file must give them back unchanged.
    t.window.askText = [](QWidget *, const QString &, const QString &, const QString &, bool *ok) {
        *ok = true;
        return QString("Seed <7>");
    };
    call(fiducial, "update_label_cb");
    control<QSlider>(fiducial, "p_point_size_slider")->setValue(7);
    control<QSlider>(fiducial, "p_labtext_size_slider")->setValue(9);

    vtkRenderWindowInteractor *axial = t.window.layoutManager->sliceViewsManager->sliceWindows[2]->interactor();
    axial->SetEventInformation(30, 30);
    axial->InvokeEvent(vtkCommand::MouseMoveEvent);
    axial->InvokeEvent(vtkCommand::LeftButtonPressEvent);
    axial->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);

    QTreeWidgetItem *category = t.window.projectPanel->projectTree()->controller()->current->category(16);
    ASSERT_NE(category, nullptr);
    ASSERT_EQ(category->childCount(), 1);
    // The tree shows the id, a space and the label. The file keeps the label alone, as the check
    // on the saved record shows.
    EXPECT_EQ(category->child(0)->text(1), "0 Seed <7>");
    for (vtkAbstractWidget *w : fiducials->groups[0]->widgets) {
        auto *f = zelFiducialWidget::SafeDownCast(w);
        zelOrientedPolygonalHandleRepresentation3D *handle = f->GetHandleRepresentation();
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(f->labelText(), "0 Seed <7>");
        // Index 5 is the upper z bound. A VTK sphere has its poles on the z axis, so with the mesh
        // centred on the origin this bound equals the radius, 7, while x and y depend on how
        // finely the sphere is divided. It checks the mesh in use, and the next line checks the
        // source.
        double bounds[6];
        handle->GetHandle()->GetBounds(bounds);
        EXPECT_NEAR(bounds[5], 7, 1e-9) << "the sphere drawn";
        EXPECT_EQ(f->sphereSource->GetRadius(), 7);
        const double *scale = handle->GetLabelTextScale();
        EXPECT_EQ((std::array<double, 3>{scale[0], scale[1], scale[2]}), (std::array<double, 3>{9, 9, 9}));
    }
    // Saves and reads the markups back through the program's own reader, to show that the values
    // set before the click aren't only on screen.
    const QString path = qvtest::makeTempDir("pendingfiducial") + "/f.xml";
    ASSERT_TRUE(t.window.saveMarkups(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    pugi::xml_document d;
    ASSERT_TRUE(parseDocument(d, bytes.constData(), std::size_t(bytes.size())));
    const auto saved = readSection<FiducialRecord>(d);
    ASSERT_TRUE(saved && saved->size() == 1);
    EXPECT_EQ(saved->front().label, "Seed <7>");
    EXPECT_EQ(saved->front().psize, 7);
    EXPECT_EQ(saved->front().tscalex, 9);
    fiducials->deleteAll();
}

TEST_F(Docks, CreateByCrosshairSwitchesOffAfterEveryVolumeIsDeleted)
{
    t.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    const Kind &fiducial = kinds()[3];
    auto *crosshair = control<QCheckBox>(fiducial, "p_create_crosshair_checkbox");
    auto *apply = control<QPushButton>(fiducial, "p_create_crosshair_center_btn");
    zelVolume *volume = t.addVolume(qvtest::ushortImage(8, 8, 8, [](int i, int, int) { return i; }, {1, 1, 1}, {0, 0, 0}));
    // Crosshair creation needs a selected volume; FiducialDockCreatesAtTheCrosshairCentre shows
    // the refusal without one. The ASSERTs below make sure the mode is really on before the
    // volumes go.
    t.window.activateVolume(volume);
    volume->selected = true;
    crosshair->setChecked(true);
    ASSERT_TRUE(crosshair->isChecked());
    ASSERT_TRUE(apply->isEnabled());
    zelAxes3D *cursor = t.view()->cursorAxes;
    ASSERT_TRUE(t.view()->renderer()->HasViewProp(cursor->xAxisActor));

    t.window.volumePanel->delete_all_cb();
    ASSERT_TRUE(t.view()->volumeList.empty());
    reset();
    // Switching the mode on requires a volume, but switching it off must not, or the dock would be
    // stuck in the mode. The controls and the 3D cursor have to be cleared even though the volume
    // they were set up for is gone.
    crosshair->setChecked(false);
    EXPECT_FALSE(crosshair->isChecked());
    EXPECT_EQ(messages, std::vector<QString>{"Fiducial creation using crosshair has been turned off."});
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(control<QLabel>(fiducial, "p_create_at_crosshair_label")->isEnabled());
    EXPECT_FALSE(t.view()->renderer()->HasViewProp(cursor->xAxisActor)) << "the 3D cursor left the volume view";
}

TEST_F(Docks, LineDockCreatesFromTheTypedPoints)
{
    const Kind &line = kinds()[2];
    auto *lines = static_cast<zelLineWidgetManager *>(manager(line));
    const char *spins[6] = {"p_x1_spinbox", "p_y1_spinbox", "p_z1_spinbox",
                            "p_x2_spinbox", "p_y2_spinbox", "p_z2_spinbox"};
    for (int i = 0; i < 6; ++i) {
        auto *spin = control<QDoubleSpinBox>(line, spins[i]);
        EXPECT_EQ(spin->decimals(), 3);
        EXPECT_EQ(spin->minimum(), -9999999);
        EXPECT_EQ(spin->maximum(), 9999999);
        // Index 4 is the second point's y. The form opens with a line from (0,0,0) to (0,5,0), so
        // Apply creates something visible before any number is typed.
        EXPECT_EQ(spin->value(), i == 4 ? 5 : 0) << spins[i];
    }
    auto *apply = control<QPushButton>(line, "p_apply_btn");
    reset();
    apply->click();
    ASSERT_EQ(lines->groups.size(), 1u);
    EXPECT_EQ(messages, std::vector<QString>{"Line has been created successfully!"});
    double p[2][3];
    lines->widget(lines->groups[0], 3)->readPoints(p);
    EXPECT_EQ((std::array<double, 6>{p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2]}),
              (std::array<double, 6>{0, 0, 0, 0, 5, 0}));
    EXPECT_TRUE(lines->widget(lines->groups[0], 0)->endPointsProcessEvents());

    // Locked, then the next creation makes every selected line draggable again.
    control<QCheckBox>(line, "p_line_dragable_checkbox")->setChecked(false);
    // A line is locked in two places, the widget itself and its end point handles, and both must
    // be off. Checking only one could miss a line that still moves by its ends.
    EXPECT_FALSE(lines->widget(lines->groups[0], 0)->endPointsProcessEvents());
    EXPECT_EQ(lines->groups[0]->widgets[0]->GetProcessEvents(), 0);
    // Equal end points are accepted.
    control<QDoubleSpinBox>(line, "p_y2_spinbox")->setValue(0);
    apply->click();
    ASSERT_EQ(lines->groups.size(), 2u);
    EXPECT_TRUE(control<QCheckBox>(line, "p_line_dragable_checkbox")->isChecked());
    for (MarkupWidgetGroup *g : lines->groups)
        for (vtkAbstractWidget *w : g->widgets) {
            EXPECT_EQ(w->GetProcessEvents(), 1);
            EXPECT_TRUE(zelLineWidget::SafeDownCast(w)->endPointsProcessEvents());
        }

    // VTK doesn't let a handle size fall below 0.001, so the slider's 0 ends up as that value on
    // each line.
    control<QSlider>(line, "p_point_size_slider")->setValue(0);
    for (MarkupWidgetGroup *g : lines->groups)
        for (vtkAbstractWidget *w : g->widgets)
            EXPECT_DOUBLE_EQ(zelLineWidget::SafeDownCast(w)->lineRepresentation->GetHandleSize(), 0.001);
    lines->deleteAll();
}

TEST_F(Docks, FiducialDockCreatesAtTheCrosshairCentre)
{
    const Kind &fiducial = kinds()[3];
    auto *fiducials = static_cast<zelFiducialWidgetManager *>(manager(fiducial));
    auto *crosshair = control<QCheckBox>(fiducial, "p_create_crosshair_checkbox");
    auto *apply = control<QPushButton>(fiducial, "p_create_crosshair_center_btn");
    auto *caption = control<QLabel>(fiducial, "p_create_at_crosshair_label");
    auto *dragable = control<QCheckBox>(fiducial, "p_point_dragable_checkbox");
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(caption->isEnabled());
    QSignalSpy toggles(crosshair, &QCheckBox::toggled);
    const QString crosshairOff = "Crosshair must be turned on to create fiducial!";

    // No volume, then none selected: refused, unticked without running the slot again.
    reset();
    crosshair->setChecked(true);
    EXPECT_FALSE(crosshair->isChecked());
    // One toggle only: the dock unticks the box again with its signals blocked. The plain
    // visibility box in EmptyListReportsAndUnticks does it with live signals and counts two.
    EXPECT_EQ(toggles.size(), 1);
    EXPECT_EQ(messages, std::vector<QString>{"Couldn't find dicom or volume data!"});
    reset();
    call(fiducial, "create_at_crosshair_center_cb");
    EXPECT_EQ(messages, std::vector<QString>{"Couldn't find dicom or volume data!"});

    t.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    // The origin is uneven on purpose, so that the centre checked later has three different
    // coordinates and a swapped or negated axis would show.
    zelVolume *volume = t.addVolume(qvtest::ushortImage(16, 16, 16, [](int i, int j, int k) { return i + j + k; },
                                                        {1, 1, 1}, {5, -10.75, 32.5}),
                                    false);
    t.window.activateVolume(volume);
    reset();
    toggles.clear();
    crosshair->setChecked(true);
    EXPECT_FALSE(crosshair->isChecked());
    EXPECT_EQ(toggles.size(), 1);
    EXPECT_EQ(messages, std::vector<QString>{"Couldn't find any selected volume!"});
    volume->selected = true;

    // Mode off: the command is refused.
    MarkupWidgetGroup *earlier = fiducial.place(fiducials);
    reset();
    call(fiducial, "create_at_crosshair_center_cb");
    EXPECT_EQ(messages, std::vector<QString>{crosshairOff});
    EXPECT_EQ(fiducials->groups.size(), 1u);

    // On: crosshair mode, the 3D cursor at the centre, dragging off.
    reset();
    crosshair->setChecked(true);
    zelSliceViewsManager *slices = t.window.layoutManager->sliceViewsManager;
    EXPECT_TRUE(slices->resliceMode);
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(caption->isEnabled());
    EXPECT_FALSE(dragable->isChecked());
    EXPECT_TRUE(slices->cursorAxesVisible());
    // The middle of 16 voxels with spacing 1 lies 7.5 from the first one, so the centre is 5 + 7.5
    // = 12.5, -10.75 + 7.5 = -3.25 and 32.5 + 7.5 = 40.
    const double *centre = slices->resliceCursorCenter(0);
    ASSERT_NE(centre, nullptr);
    EXPECT_NEAR(centre[0], 12.5, 1e-9);
    EXPECT_NEAR(centre[1], -3.25, 1e-9);
    EXPECT_NEAR(centre[2], 40, 1e-9);
    zelAxes3D *cursor = t.view()->cursorAxes;
    double size[3];
    volume->physicalSize(size);
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(cursor->position[k], centre[k]);
        // All three axes get the same length, the diagonal of the volume's physical size divided
        // by 1.7, so the cursor grows with the volume and isn't stretched along its longer sides.
        EXPECT_DOUBLE_EQ(cursor->axisScale[k], std::sqrt(size[0] * size[0] + size[1] * size[1] + size[2] * size[2]) / 1.7);
    }
    EXPECT_EQ(earlier->widgets[0]->GetProcessEvents(), 0);
    // The Slice dock reports the crosshair first; this dock's instruction replaces it.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Slice Crosshair is turned on!");
    EXPECT_TRUE(messages[1].startsWith("Move the crosshair center with the left mouse button")) << messages[1].toStdString();

    // Apply: a locked fiducial at the centre in all four views.
    zelMarkupManagerBase::setGroupDragEnabled(earlier, true);
    reset();
    apply->click();
    ASSERT_EQ(fiducials->groups.size(), 2u);
    EXPECT_EQ(messages, std::vector<QString>{"A new point has been created at (12.500000, -3.250000, 40.000000). "
                                             "(Note: dragable has been turned off.)"});
    for (MarkupWidgetGroup *g : fiducials->groups)
        for (vtkAbstractWidget *w : g->widgets)
            EXPECT_EQ(w->GetProcessEvents(), 0);
    for (size_t i = 0; i < 4; ++i) {
        double p[1][3];
        ASSERT_TRUE(fiducials->widget(fiducials->groups[1], i)->readPoints(p));
        EXPECT_NEAR(p[0][0], 12.5, 1e-9);
        EXPECT_NEAR(p[0][1], -3.25, 1e-9);
        EXPECT_NEAR(p[0][2], 40, 1e-9);
    }

    // Off: the cursor goes, the slice views stay in crosshair mode, the command is refused again.
    reset();
    // Leaves only the dock's own mode. The slice crosshair was switched on along with it but stays
    // on, so the user can go on working with it.
    crosshair->setChecked(false);
    EXPECT_EQ(messages, std::vector<QString>{"Fiducial creation using crosshair has been turned off."});
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(slices->cursorAxesVisible());
    EXPECT_TRUE(slices->resliceMode);
    reset();
    call(fiducial, "create_at_crosshair_center_cb");
    EXPECT_EQ(messages, std::vector<QString>{crosshairOff});
    fiducials->deleteAll();
}

TEST_F(Docks, FiducialFramesLeaveWithTheirSeeds)
{
    const Kind &fiducial = kinds()[3];
    auto *fiducials = static_cast<zelFiducialWidgetManager *>(manager(fiducial));
    auto *frame = control<QCheckBox>(fiducial, "p_labframe_visibility_checkbox");
    std::vector<vtkRenderer *> renderers;
    for (int i = 0; i < 3; ++i)
        renderers.push_back(t.window.layoutManager->sliceViewsManager->sliceWindows[i]->renderer());
    renderers.push_back(t.view()->renderer());
    // Counts label plates and frames actually held by a renderer. Each view's widget adds its own
    // two to its own view, so one fiducial gives 4 x 2 = 8. A widget without a handle
    // representation is skipped.
    auto labelProps = [&] {
        int n = 0;
        for (MarkupWidgetGroup *g : fiducials->groups)
            for (vtkAbstractWidget *w : g->widgets)
                if (auto *h = zelFiducialWidget::SafeDownCast(w)->GetHandleRepresentation())
                    for (vtkRenderer *r : renderers)
                        n += r->HasViewProp(h->labelPlate) + r->HasViewProp(h->labelFrame);
        return n;
    };
    auto framesShown = [&](MarkupWidgetGroup *g) {
        return zelFiducialWidget::SafeDownCast(g->widgets[0])->GetHandleRepresentation()->labelFrame->GetVisibility();
    };
    // Counts everything in the four renderers, not just label parts, so that anything else a
    // deleted fiducial leaves behind is found as well.
    auto viewProps = [&] {
        int n = 0;
        for (vtkRenderer *r : renderers)
            n += r->GetViewProps()->GetNumberOfItems();
        return n;
    };
    const int bare = viewProps();
    struct Case
    {
        const char *how;
        std::function<void()> remove;
    };
    // Four ways of losing a fiducial, each of which must take the label parts out of the
    // renderers. The lambdas refer to local variables, so the list can only be used inside this
    // test.
    const std::vector<Case> cases = {
        {"delete last", [&] { call(fiducial, "delete_last_cb"); }},
        {"delete selected",
         [&] {
             t.window.updateProjectTree(16); // rows of selected markups are ticked
             call(fiducial, "delete_selected_cb");
         }},
        {"delete all", [&] { call(fiducial, "delete_all_cb"); }},
        {"new", [&] { t.window.clearAll(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        MarkupWidgetGroup *g = fiducial.place(fiducials);
        frame->setChecked(true);
        EXPECT_TRUE(framesShown(g));
        EXPECT_EQ(labelProps(), 8);
        // Hidden with the fiducial, back as switched.
        call(fiducial, "toggleVisibility");
        EXPECT_FALSE(framesShown(g));
        call(fiducial, "toggleVisibility");
        EXPECT_TRUE(framesShown(g));
        c.remove();
        EXPECT_TRUE(fiducials->groups.empty());
        EXPECT_EQ(viewProps(), bare);
        // Back to off for the next case, whose setChecked(true) would otherwise change nothing and
        // leave the new fiducial without a frame.
        frame->setChecked(false);
    }
}

TEST_F(Docks, IndicatorDockStylesTheCaption)
{
    const Kind &indicator = kinds()[4];
    auto *captions = static_cast<zelCaptionWidgetManager *>(manager(indicator));
    MarkupWidgetGroup *g = indicator.place(captions);
    auto each = [&](const std::function<void(zelCaptionWidget *)> &check) {
        for (vtkAbstractWidget *w : g->widgets)
            check(zelCaptionWidget::SafeDownCast(w));
    };
    // The caption size is the font factor; VTK keeps it at 0.1 or more.
    auto *size = control<QSlider>(indicator, "p_labtext_size_slider");
    // The slider value divided by 100 is the factor: 100 gives 1.0 and 50 gives 0.5, while 5 would
    // give 0.05 and is raised to 0.1. The list starts away from the opening value of 50, so every
    // step is a change.
    for (const std::pair<int, double> &c : {std::pair<int, double>{100, 1.0}, {5, 0.1}, {0, 0.1}, {50, 0.5}}) {
        size->setValue(c.first);
        each([&](zelCaptionWidget *w) { EXPECT_DOUBLE_EQ(w->captionRepresentation->GetFontFactor(), c.second); });
    }
    control<QSlider>(indicator, "p_point_size_slider")->setValue(4);
    each([](zelCaptionWidget *w) { EXPECT_EQ(w->captionActor()->GetProperty()->GetLineWidth(), 4.0f); });
    control<QSlider>(indicator, "p_point_opa_slider")->setValue(30);
    each([](zelCaptionWidget *w) {
        for (double o : captionOpacities(w))
            EXPECT_DOUBLE_EQ(o, 0.3);
    });

    // Colours: the line button the border and leader, the label button both text properties.
    auto *lineColor = control<zelQColorButton>(indicator, "p_point_color_btn");
    auto *labelColor = control<zelQColorButton>(indicator, "p_labtext_color_btn");
    EXPECT_EQ(lineColor->color(), QColor(240, 240, 240));
    EXPECT_EQ(labelColor->color(), QColor(240, 240, 240));
    lineColor->setColor(QColor(255, 0, 0));
    // The signal is sent by hand, in place of a user picking a colour in a dialog, so that the
    // dock's slot runs with the colour just set.
    emit lineColor->changed();
    labelColor->setColor(QColor(0, 0, 255));
    emit labelColor->changed();
    each([](zelCaptionWidget *w) {
        EXPECT_EQ(w->captionActor()->GetProperty()->GetColor()[0], 1.0);
        vtkTextActor *text = w->captionActor()->GetTextActor();
        EXPECT_EQ(text->GetTextProperty()->GetColor()[2], 1.0);
        EXPECT_EQ(text->GetScaledTextProperty()->GetColor()[2], 1.0);
        // The lines were made red just before. No red in the text shows that the two buttons work
        // on separate properties.
        EXPECT_EQ(text->GetTextProperty()->GetColor()[0], 0.0);
    });

    // "Dragable" off locks the widgets and their anchor handles.
    reset();
    // The lock has to reach both the widget and its anchor handle, so both are checked here and
    // again after unlocking.
    control<QCheckBox>(indicator, "p_point_dragable_checkbox")->setChecked(false);
    EXPECT_EQ(messages, std::vector<QString>{"Indicators have been locked/fixed successfully."});
    each([](zelCaptionWidget *w) {
        EXPECT_EQ(w->GetProcessEvents(), 0);
        EXPECT_FALSE(w->captionRepresentation->GetAnchorRepresentation()->GetDragable());
    });
    reset();
    control<QCheckBox>(indicator, "p_point_dragable_checkbox")->setChecked(true);
    EXPECT_EQ(messages, std::vector<QString>{"Use left mouse button to place Indicators."});
    each([](zelCaptionWidget *w) {
        EXPECT_EQ(w->GetProcessEvents(), 1);
        EXPECT_TRUE(w->captionRepresentation->GetAnchorRepresentation()->GetDragable());
    });
    reset();
    control<QCheckBox>(indicator, "p_point_visibility_checkbox")->setChecked(false);
    EXPECT_EQ(messages, std::vector<QString>{"Indicator's point visibility is turned off!"});
    EXPECT_FALSE(g->widgets[0]->GetEnabled());
    captions->deleteAll();
}

TEST_F(Docks, IndicatorStartThenAClickInTheAxialView)
{
    t.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    const Kind &indicator = kinds()[4];
    auto *captions = static_cast<zelCaptionWidgetManager *>(manager(indicator));
    reset();
    control<QPushButton>(indicator, "p_create_mouseclick_btn")->click();
    ASSERT_EQ(captions->groups.size(), 1u);
    MarkupWidgetGroup *g = captions->groups[0];
    // The caption exists in every view but isn't drawn until the click gives it an anchor.
    for (vtkAbstractWidget *w : g->widgets)
        EXPECT_FALSE(zelCaptionWidget::SafeDownCast(w)->captionRepresentation->GetVisibility());

    // Over the empty axial view: anchored at the origin in all four, the tree shows it.
    vtkRenderWindowInteractor *axial = t.window.layoutManager->sliceViewsManager->sliceWindows[2]->interactor();
    axial->SetEventInformation(30, 30);
    axial->InvokeEvent(vtkCommand::MouseMoveEvent);
    axial->InvokeEvent(vtkCommand::LeftButtonPressEvent);
    axial->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
    for (vtkAbstractWidget *w : g->widgets) {
        auto *c = zelCaptionWidget::SafeDownCast(w);
        double p[3];
        c->captionRepresentation->GetAnchorPosition(p);
        EXPECT_EQ((std::array<double, 3>{p[0], p[1], p[2]}), (std::array<double, 3>{0, 0, 0}));
        EXPECT_TRUE(c->captionRepresentation->GetVisibility());
        EXPECT_EQ(c->dragMode, 1);
    }
    QTreeWidgetItem *category = t.window.projectPanel->projectTree()->controller()->current->category(512);
    ASSERT_NE(category, nullptr);
    ASSERT_EQ(category->childCount(), 1);
    EXPECT_EQ(category->child(0)->text(1), "0 Indicator");

    // New asks, deletes, and numbering starts over.
    t.window.clearAll();
    EXPECT_TRUE(captions->groups.empty());
    EXPECT_EQ(captions->nextId, 0);
}

TEST_F(Docks, PolylineDockForm)
{
    const Kind &polyline = kinds()[5];
    QWidget *p = panel(polyline);
    EXPECT_EQ(p->objectName(), "QContourPropertiesDialog");
    EXPECT_EQ(p->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    for (const char *box : {"p_line_continuous_checkbox", "p_line_closedloop_checkbox"})
        EXPECT_FALSE(control<QCheckBox>(polyline, box)->isChecked()) << box;
    // Without tracking the slider reports its value when it is released, not at every step of a
    // drag, so the curves aren't rebuilt over and over.
    EXPECT_FALSE(control<QSlider>(polyline, "p_line_segments_slider")->hasTracking());
    // Node size: disabled, and its pair starts unequal.
    auto *size = control<QSlider>(polyline, "p_point_size_slider");
    auto *sizeSpin = control<QSpinBox>(polyline, "p_point_size_spiner");
    EXPECT_FALSE(size->isEnabled());
    EXPECT_FALSE(sizeSpin->isEnabled());
    EXPECT_EQ(size->value(), 1);
    EXPECT_EQ(sizeSpin->value(), 3);
    EXPECT_EQ(size->maximum(), 100);
    EXPECT_FALSE(control<QLabel>(polyline, "label_17")->isEnabled());
    EXPECT_FALSE(control<QGroupBox>(polyline, "groupBox_3")->isEnabled());
    EXPECT_EQ(control<QGroupBox>(polyline, "groupBox_4")->title(), "Node");
    EXPECT_EQ(control<QGroupBox>(polyline, "groupBox_2")->title(), "Polyline");
    const std::vector<std::pair<const char *, const char *>> captions = {
        {"label_5", "By Mouse Clicks"}, {"label_14", "Continuous Draw"}, {"label_15", "Closed Loop"},
        {"label_8", "Curve Segments"},  {"label_16", "Color"},           {"label_17", "Size"},
        {"label_4", "Size        "}};
    for (const auto &c : captions)
        EXPECT_EQ(control<QLabel>(polyline, c.first)->text(), c.second) << c.first;
}

TEST_F(Docks, PolylineDockStartsOnlyWithAVolume)
{
    const Kind &polyline = kinds()[5];
    auto *contours = static_cast<zelContourWidgetManager *>(manager(polyline));
    auto *visible = control<QCheckBox>(polyline, "p_line_visibility_checkbox");
    {
        // The slot must not run while the box is prepared. A refused Start has to leave the box
        // unticked, so it must be unticked beforehand for the check to mean anything.
        const QSignalBlocker blocker(visible);
        visible->setChecked(false);
    }
    reset();
    control<QPushButton>(polyline, "p_start_btn")->click();
    EXPECT_TRUE(contours->groups.empty());
    EXPECT_FALSE(visible->isChecked());
    EXPECT_EQ(messages, std::vector<QString>{"Couldn't find dicom or volume data!"});

    // With a volume: started; the boxes then shape the polyline just started.
    t.addVolume(qvtest::ushortImage(8, 8, 8, [](int i, int, int) { return i; }, {1, 1, 1}, {0, 0, 0}));
    reset();
    call(polyline, "create_by_mouse_clicks_cb");
    ASSERT_EQ(contours->groups.size(), 1u);
    EXPECT_TRUE(visible->isChecked());
    EXPECT_EQ(messages, std::vector<QString>{polyline.createMessage});
    // Both boxes act on the selected polylines, and the one just started is selected, so it
    // changes in all four views while it still waits for its first node.
    control<QCheckBox>(polyline, "p_line_continuous_checkbox")->setChecked(true);
    control<QCheckBox>(polyline, "p_line_closedloop_checkbox")->setChecked(true);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(contours->widget(contours->groups[0], i)->GetContinuousDraw());
        EXPECT_TRUE(contours->widget(contours->groups[0], i)->closedLoop());
    }
    // A polyline started later keeps the widget defaults; the Start ended the
    // placement still waiting for its first node.
    MarkupWidgetGroup *first = contours->groups[0];
    call(polyline, "create_by_mouse_clicks_cb");
    ASSERT_EQ(contours->groups.size(), 1u);
    EXPECT_NE(contours->groups[0], first);
    // The boxes are still ticked at this point, but they act only at the moment they are switched.
    // A later polyline doesn't take over their state.
    EXPECT_FALSE(contours->widget(contours->groups[0], 0)->GetContinuousDraw());
    EXPECT_FALSE(contours->widget(contours->groups[0], 0)->closedLoop());
    contours->deleteAll();
}

TEST_F(Docks, PolylineDockSwitchesAndSegments)
{
    const Kind &polyline = kinds()[5];
    auto *contours = static_cast<zelContourWidgetManager *>(manager(polyline));
    auto *continuous = control<QCheckBox>(polyline, "p_line_continuous_checkbox");
    auto *closed = control<QCheckBox>(polyline, "p_line_closedloop_checkbox");

    // No polylines: the switches still report, and nothing else happens.
    reset();
    continuous->setChecked(true);
    EXPECT_TRUE(continuous->isChecked());
    EXPECT_EQ(messages,
              std::vector<QString>{"Polylines will be created by continuously drawing with the mouse cursor!"});
    reset();
    continuous->setChecked(false);
    EXPECT_EQ(messages,
              std::vector<QString>{"Polylines won't be created by continuously drawing with the mouse cursor!"});
    EXPECT_TRUE(contours->groups.empty());

    // Three selected polylines close and open together; an unselected one stays open.
    for (int i = 0; i < 3; ++i)
        polyline.place(contours);
    // Stays out of every change below, as the control for the closed loop and for the number of
    // segments.
    MarkupWidgetGroup *aside = polyline.place(contours);
    zelMarkupManagerBase::setGroupSelected(aside, false);
    reset();
    closed->setChecked(true);
    EXPECT_EQ(messages, std::vector<QString>{"Newly created polylines will form a closed loop!"});
    for (MarkupWidgetGroup *g : contours->groups)
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(contours->widget(g, i)->closedLoop(), g != aside);
    reset();
    closed->setChecked(false);
    EXPECT_EQ(messages, std::vector<QString>{"Newly created polylines won't form a closed loop!"});
    for (MarkupWidgetGroup *g : contours->groups)
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FALSE(contours->widget(g, i)->closedLoop());

    // One curve segment: straight chains, the interpolated points are the nodes.
    auto interpolated = [&](MarkupWidgetGroup *g, size_t i) {
        return contours->widget(g, i)->contourRepresentation->GetContourRepresentationAsPolyData()->GetNumberOfPoints();
    };
    // With the opening 100 segments the curve must have more points than its three nodes;
    // otherwise the drop to exactly 3 below would show nothing.
    EXPECT_GT(interpolated(contours->groups[0], 0), 3);
    reset();
    control<QSpinBox>(polyline, "p_line_segments_spiner")->setValue(1);
    for (MarkupWidgetGroup *g : contours->groups)
        for (size_t i = 0; i < 4; ++i) {
            auto *bezier = vtkBezierContourLineInterpolator::SafeDownCast(
                contours->widget(g, i)->contourRepresentation->GetLineInterpolator());
            // The polyline set aside keeps 100, its opening value. Only the interpolation changes,
            // and the number of nodes stays at 3 for all of them.
            EXPECT_EQ(bezier->GetMaximumCurveLineSegments(), g == aside ? 100 : 1);
            if (g != aside) {
                EXPECT_EQ(interpolated(g, i), 3) << i;
            }
            EXPECT_EQ(contours->widget(g, i)->contourRepresentation->GetNumberOfNodes(), 3);
        }
    EXPECT_TRUE(messages.empty());

    // Node colour leaves the active node's; node size is the handle size.
    auto *rep = contours->widget(contours->groups[0], 2)->contourRepresentation.Get();
    double active[3], c[3];
    // Copied before the change, because the active node's colour is compared with itself
    // afterwards and not with a fixed value.
    rep->GetActiveProperty()->GetColor(active);
    control<zelQColorButton>(polyline, "p_point_color_btn")->setColor(QColor(0, 0, 255));
    call(polyline, "point_color_cb");
    rep->GetProperty()->GetColor(c);
    EXPECT_EQ((std::array<double, 3>{c[0], c[1], c[2]}), (std::array<double, 3>{0, 0, 1}));
    rep->GetActiveProperty()->GetColor(c);
    EXPECT_EQ((std::array<double, 3>{c[0], c[1], c[2]}), (std::array<double, 3>{active[0], active[1], active[2]}));
    // Called by name with its argument: the node size slider is disabled in this dock, and call()
    // can't pass a number.
    QMetaObject::invokeMethod(panel(polyline), "point_size_cb", Qt::DirectConnection, Q_ARG(int, 7));
    EXPECT_DOUBLE_EQ(rep->GetHandleSize(), 7);

    // Relabelling with none selected does nothing; the label box only rebuilds the tree.
    contours->setAllSelected(false);
    reset();
    bool asked = false;
    t.window.askText = [&](QWidget *, const QString &, const QString &, const QString &, bool *ok) {
        asked = true;
        *ok = true;
        return QString("Unused");
    };
    call(polyline, "update_label_cb");
    EXPECT_FALSE(asked);
    EXPECT_TRUE(messages.empty());
    for (MarkupWidgetGroup *g : contours->groups)
        EXPECT_EQ(markupTag(firstWidget(g))->label, "P");
    control<QCheckBox>(polyline, "p_labtext_visibility_checkbox")->setChecked(false);
    EXPECT_TRUE(messages.empty());
    contours->deleteAll();
}

TEST_F(Docks, PolylineDeletedWhilePlacedLeavesTheViewsWorking)
{
    t.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    const Kind &polyline = kinds()[5];
    auto *contours = static_cast<zelContourWidgetManager *>(manager(polyline));
    std::vector<vtkRenderWindowInteractor *> all;
    for (int i = 0; i < 3; ++i)
        all.push_back(t.window.layoutManager->sliceViewsManager->sliceWindows[i]->interactor());
    all.push_back(t.window.layoutManager->volumeWindow->interactor());
    vtkRenderWindowInteractor *axial = all[2];
    // Sends single events, which a stroke needs: the button has to stay down over several moves.
    // The click below puts three of them together.
    auto event = [](vtkRenderWindowInteractor *i, unsigned long id, int x, int y) {
        i->SetEventInformation(x, y);
        i->InvokeEvent(id);
    };
    auto click = [&](vtkRenderWindowInteractor *i, int x, int y) {
        event(i, vtkCommand::MouseMoveEvent, x, y);
        event(i, vtkCommand::LeftButtonPressEvent, x, y);
        event(i, vtkCommand::LeftButtonReleaseEvent, x, y);
    };
    for (const char *how : {"delete_last_cb", "delete_all_cb", "new"}) {
        // Each way of removing is tried after two finished clicks and in the middle of a drawn
        // stroke, six runs in all. In a stroke the widget is also still following the held button.
        for (bool stroke : {false, true}) {
            SCOPED_TRACE(std::string(how) + (stroke ? " stroke" : " clicks"));
            // New also deletes the volumes.
            if (t.view()->volumeList.empty())
                t.addVolume(qvtest::ushortImage(8, 8, 8, [](int i, int, int) { return i; }, {1, 1, 1}, {0, 0, 0}));
            call(polyline, "create_by_mouse_clicks_cb");
            if (stroke) {
                // Ticked after Start, because the box changes the polyline already started and not
                // the ones to come.
                control<QCheckBox>(polyline, "p_line_continuous_checkbox")->setChecked(true);
                event(axial, vtkCommand::MouseMoveEvent, 50, 50);
                event(axial, vtkCommand::LeftButtonPressEvent, 50, 50);
                // Eight moves from (54, 52) to (82, 66) with the button held. No release follows,
                // so the deletion comes in mid-stroke.
                for (int s = 1; s <= 8; ++s)
                    event(axial, vtkCommand::MouseMoveEvent, 50 + 4 * s, 50 + 2 * s);
            } else {
                click(axial, 50, 50);
                click(axial, 80, 50);
            }
            ASSERT_EQ(contours->groups.size(), 1u);
            // Makes sure the polyline is still being defined. If it were already finished, the
            // deletion would be the ordinary case that other tests cover.
            EXPECT_EQ(contours->widget(contours->groups[0], 2)->widgetState(), vtkContourWidget::Define);
            if (std::string(how) == "new")
                t.window.clearAll();
            else
                call(polyline, how);
            EXPECT_TRUE(contours->groups.empty());
            // The release comes first, since a stroke was cut off with the button still down. The
            // right click would normally end a placement, so it too must find nothing left to
            // finish.
            for (vtkRenderWindowInteractor *i : all) {
                event(i, vtkCommand::MouseMoveEvent, 70, 70);
                event(i, vtkCommand::LeftButtonReleaseEvent, 70, 70);
                click(i, 60, 60);
                click(i, 70, 40);
                event(i, vtkCommand::RightButtonPressEvent, 40, 40);
                event(i, vtkCommand::RightButtonReleaseEvent, 40, 40);
            }
            EXPECT_TRUE(contours->groups.empty());
            // The next run needs clicks to place single nodes, and a later stroke needs the box
            // unticked so that ticking it is a change.
            control<QCheckBox>(polyline, "p_line_continuous_checkbox")->setChecked(false);
        }
    }
}
