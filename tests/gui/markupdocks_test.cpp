// The Angle and Ruler docks on a real main window: one table of the two kinds.
#include "volumedialogtestutil.h"

#include "gui/markups/zelqmarkuppropertiesdialogs.h"
#include "markups/zelmarkupmanagers.h"
#include "views/zelslicewindow.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include <vtkActor.h>
#include <vtkFollower.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>

#include <gtest/gtest.h>

using namespace TVX;

namespace {

struct Kind
{
    const char *name;
    QWidget *(*panel)(zelMainWindow &);
    int managerIndex;
    const char *visibilitySlot;
    std::function<MarkupWidgetGroup *(zelMarkupManagerBase *)> place;
    // Opacity of every part, and the line widths of the styled lines and of the unstyled ones.
    std::function<std::vector<double>(vtkAbstractWidget *)> opacities;
    std::function<std::pair<double, double>(vtkAbstractWidget *)> lineWidths;
};

const std::vector<Kind> &kinds()
{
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
             EXPECT_EQ(rep->GetRay1()->GetProperty()->GetLineWidth(), rep->GetRay2()->GetProperty()->GetLineWidth());
             return std::make_pair(double(rep->GetRay1()->GetProperty()->GetLineWidth()),
                                   double(rep->GetArc()->GetProperty()->GetLineWidth()));
         }},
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
             auto *rep = zelDistanceWidget3D::SafeDownCast(w)->distanceRepresentation.Get();
             return std::make_pair(double(rep->GetLineProperty()->GetLineWidth()),
                                   double(rep->GetGlyphActor()->GetProperty()->GetLineWidth()));
         }},
    };
    return table;
}

struct Docks : ::testing::Test
{
    dialogtest::Window t;
    std::vector<QString> messages;
    int questions = 0;
    int answer = QMessageBox::Yes;

    void SetUp() override
    {
        QObject::connect(t.window.statusBar(), &QStatusBar::messageChanged, [this](const QString &m) {
            if (!m.isEmpty())
                messages.push_back(m);
        });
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
        W *w = panel(k)->findChild<W *>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void call(const Kind &k, const char *slot)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(panel(k), slot, Qt::DirectConnection)) << slot;
    }
    // The status bar reports a repeated text only once: start from an empty one.
    void reset()
    {
        t.clearMessage();
        messages.clear();
        questions = 0;
    }
    QString lastQuestion, lastTitle;
};

} // namespace

TEST_F(Docks, FormsTitlesAndSlotOrder)
{
    const std::vector<std::vector<const char *>> slotTables = {
        {"create_by_mouse_clicks_cb()", "angle_visibility_checkbox_cb(bool)", "drag_checkbox_cb(bool)",
         "line_color_cb()", "point_color_cb()", "opacity_cb(int)", "line_size_cb(int)", "point_size_cb(int)",
         "label_visibility_checkbox_cb(bool)", "update_label_cb()", "label_color_cb()", "label_size_cb(int)",
         "select_all_cb()", "deselect_all_cb()", "invert_selection_cb()", "showAll(bool)", "hideUnselected()",
         "toggleVisibility()", "delete_all_cb()", "delete_last_cb()", "delete_selected_cb()", "ok_cb()",
         "cancel_cb()"},
        {"create_by_mouse_clicks_cb()", "ruler_visibility_checkbox_cb(bool)", "drag_checkbox_cb(bool)",
         "line_color_cb()", "point_color_cb()", "opacity_cb(int)", "line_size_cb(int)", "point_size_cb(int)",
         "label_visibility_checkbox_cb(bool)", "update_label_cb()", "label_color_cb()", "label_size_cb(int)",
         "select_all_cb()", "deselect_all_cb()", "invert_selection_cb()", "showAll(bool)", "hideUnselected()",
         "toggleVisibility()", "delete_all_cb()", "delete_last_cb()", "delete_selected_cb()"}};
    for (size_t k = 0; k < kinds().size(); ++k) {
        const Kind &kind = kinds()[k];
        SCOPED_TRACE(kind.name);
        QWidget *p = panel(kind);
        EXPECT_EQ(p->windowTitle(), kind.name);
        EXPECT_EQ(p->parentWidget() != nullptr, true); // in its dock
        const QMetaObject *meta = p->metaObject();
        std::vector<std::string> own;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            own.push_back(meta->method(i).methodSignature().toStdString());
        EXPECT_EQ(own, std::vector<std::string>(slotTables[k].begin(), slotTables[k].end()));
        struct Range
        {
            const char *slider, *spin;
            int low, high, value;
        };
        for (const Range &r : {Range{"p_point_opa_slider", "p_point_opa_spiner", 0, 100, 100},
                               Range{"p_line_size_slider", "p_line_size_spiner", 1, 6, 1},
                               Range{"p_point_size_slider", "p_point_size_spiner", 0, 100, 1},
                               Range{"p_labtext_size_slider", "p_labtext_size_spiner", 0, 100, 3}}) {
            auto *slider = control<QSlider>(kind, r.slider);
            auto *spin = control<QSpinBox>(kind, r.spin);
            EXPECT_EQ(slider->minimum(), r.low);
            EXPECT_EQ(slider->maximum(), r.high);
            EXPECT_EQ(slider->value(), r.value);
            EXPECT_EQ(spin->minimum(), r.low);
            EXPECT_EQ(spin->maximum(), r.high);
            EXPECT_EQ(spin->value(), r.value);
        }
        for (const char *box : {"p_line_visibility_checkbox", "p_line_dragable_checkbox",
                                "p_labtext_visibility_checkbox"})
            EXPECT_TRUE(control<QCheckBox>(kind, box)->isChecked()) << box;
        EXPECT_EQ(control<QPushButton>(kind, "p_start_btn")->text(), "Start");
    }
}

TEST_F(Docks, EmptyListReportsAndUnticks)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        const QString none = QString("Couldn't find any %1!").arg(k.name);
        auto *box = control<QCheckBox>(k, "p_line_visibility_checkbox");
        reset();
        box->setChecked(false);
        EXPECT_EQ(messages, std::vector<QString>{none});
        reset();
        QSignalSpy toggles(box, &QCheckBox::toggled);
        box->setChecked(true); // unticked again with its signals live: the slot runs twice
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(toggles.size(), 2);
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
        control<QSpinBox>(k, "p_point_opa_spiner")->setValue(40);
        EXPECT_TRUE(messages.empty());
        control<QSpinBox>(k, "p_point_opa_spiner")->setValue(100);
    }
}

TEST_F(Docks, StylingReachesEveryWidgetOfTheSelected)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        MarkupWidgetGroup *selected = k.place(manager(k));
        MarkupWidgetGroup *other = k.place(manager(k));
        zelMarkupManagerBase::setGroupSelected(other, false);
        reset();
        control<QSpinBox>(k, "p_point_opa_spiner")->setValue(40);
        EXPECT_EQ(control<QSlider>(k, "p_point_opa_slider")->value(), 40);
        for (vtkAbstractWidget *w : selected->widgets)
            for (double o : k.opacities(w))
                EXPECT_DOUBLE_EQ(o, 0.4);
        for (double o : k.opacities(other->widgets[0]))
            EXPECT_DOUBLE_EQ(o, 1.0);
        control<QSlider>(k, "p_line_size_slider")->setValue(3);
        for (vtkAbstractWidget *w : selected->widgets)
            EXPECT_EQ(k.lineWidths(w), std::make_pair(3.0, 1.0));
        EXPECT_TRUE(messages.empty());
        manager(k)->deleteAll();
    }
}

TEST_F(Docks, DeleteLastAsksAndKeepsTheIdsGoing)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        for (int i = 0; i < 3; ++i)
            k.place(manager(k));
        reset();
        answer = QMessageBox::No;
        call(k, "delete_last_cb");
        EXPECT_EQ(manager(k)->groups.size(), 3u);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(lastQuestion, "Are you sure you want to delete?");
        EXPECT_EQ(lastTitle, k.name);

        answer = QMessageBox::Yes;
        call(k, "delete_last_cb");
        ASSERT_EQ(manager(k)->groups.size(), 2u);
        EXPECT_EQ(markupTag(firstWidget(manager(k)->groups.back()))->id, 1);
        EXPECT_EQ(messages, std::vector<QString>{QString("%1 has been deleted successfully.").arg(k.name)});
        EXPECT_EQ(markupTag(firstWidget(k.place(manager(k))))->id, 3);

        reset();
        call(k, "delete_all_cb");
        EXPECT_EQ(lastQuestion, QString("Are you sure you want to delete all %1s?").arg(k.name));
        EXPECT_TRUE(manager(k)->groups.empty());
        EXPECT_EQ(manager(k)->nextId, 0);
        EXPECT_EQ(messages, std::vector<QString>{QString("All %1s have been deleted successfully.").arg(k.name)});
    }
}

TEST_F(Docks, RelabelTakesTheFirstSelected)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        MarkupWidgetGroup *a = k.place(manager(k));
        MarkupWidgetGroup *b = k.place(manager(k));
        zelMarkupManagerBase::setGroupSelected(a, false);
        struct Case
        {
            bool ok;
            QString text;
            std::string expected;
        };
        for (const Case &c : {Case{false, "Ignored", k.name}, Case{true, "", k.name}, Case{true, "New", "New"}}) {
            reset();
            QString shown;
            t.window.askText = [&](QWidget *, const QString &title, const QString &label, const QString &text,
                                   bool *ok) {
                EXPECT_EQ(title, "Enter New Label...");
                EXPECT_EQ(label, "Text");
                shown = text;
                *ok = c.ok;
                return c.text;
            };
            call(k, "update_label_cb");
            EXPECT_EQ(shown, k.name);
            for (vtkAbstractWidget *w : b->widgets)
                EXPECT_EQ(markupTag(w)->label, c.expected);
            EXPECT_EQ(markupTag(firstWidget(a))->label, k.name);
            if (c.expected == "New")
                EXPECT_EQ(messages, std::vector<QString>{"New has been updated successfully."});
            else
                EXPECT_TRUE(messages.empty());
        }
        reset();
        zelMarkupManagerBase::setGroupSelected(b, false);
        call(k, "update_label_cb");
        EXPECT_EQ(messages, std::vector<QString>{QString("Couldn't find any selected %1!").arg(k.name)});
        manager(k)->deleteAll();
    }
}

TEST_F(Docks, CreateTicksTheBoxesWithoutActing)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        MarkupWidgetGroup *hidden = k.place(manager(k));
        zelMarkupManagerBase::setGroupVisible(hidden, false);
        auto *box = control<QCheckBox>(k, "p_line_visibility_checkbox");
        {
            const QSignalBlocker blocker(box);
            box->setChecked(false);
        }
        reset();
        control<QPushButton>(k, "p_start_btn")->click();
        EXPECT_EQ(manager(k)->groups.size(), 2u);
        EXPECT_TRUE(box->isChecked());
        EXPECT_FALSE(hidden->widgets[0]->GetEnabled());
        EXPECT_EQ(messages,
                  std::vector<QString>{QString("Use Left Mouse Button to Create-and-Place %1.").arg(k.name)});
        manager(k)->deleteAll();
    }
}

TEST_F(Docks, PlacementDeletedHalfWayLeavesTheViewsWorking)
{
    t.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
    const Kind &angle = kinds()[0];
    vtkRenderWindowInteractor *axial = t.window.layoutManager->sliceViewsManager->sliceWindows[2]->interactor();
    std::vector<vtkRenderWindowInteractor *> all;
    for (int i = 0; i < 3; ++i)
        all.push_back(t.window.layoutManager->sliceViewsManager->sliceWindows[i]->interactor());
    all.push_back(t.window.layoutManager->volumeWindow->interactor());
    auto click = [](vtkRenderWindowInteractor *i, int x, int y) {
        i->SetEventInformation(x, y);
        i->InvokeEvent(vtkCommand::MouseMoveEvent);
        i->InvokeEvent(vtkCommand::LeftButtonPressEvent);
        i->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
    };
    for (const char *how : {"delete_last_cb", "delete_all_cb", "new"}) {
        SCOPED_TRACE(how);
        call(angle, "create_by_mouse_clicks_cb");
        click(axial, 50, 50);
        if (std::string(how) == "new")
            t.window.clearAll();
        else
            call(angle, how);
        EXPECT_TRUE(manager(angle)->groups.empty());
        for (vtkRenderWindowInteractor *i : all) {
            click(i, 60, 60);
            click(i, 70, 40);
        }
        EXPECT_TRUE(manager(angle)->groups.empty());
    }
}
