// The markups file on a real main window: saving (atomic, its folder, its
// messages), loading through the six kinds' managers (what each widget takes,
// what a file without a kind leaves alone), the two dialog commands through
// their seams and the crosshair thickness.
#include "infolog.h"
#include "volumedialogtestutil.h"

#include "gui/markups/zelqmarkuppropertiesdialogs.h"

#include "markups/zelmarkupmanagers.h"
#include "markups/zelmarkupsections.h"
#include "testsupport.h"
#include "views/zelaxes3d.h"
#include "views/zelpolywindow.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelslicewindow.h"
#include "views/zelvolumewindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>

#include <vtkActor.h>
#include <vtkBezierContourLineInterpolator.h>
#include <vtkCallbackCommand.h>
#include <vtkCaptionActor2D.h>
#include <vtkCellArray.h>
#include <vtkCoordinate.h>
#include <vtkFollower.h>
#include <vtkPointHandleRepresentation3D.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkPropCollection.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <csignal>
#include <ostream>
#include <sys/resource.h>
#include <unistd.h>

using namespace TVX;

// GoogleTest looks this printer up through the namespace of its argument. QString is a global
// type, so the function has to stay at global scope; inside the unnamed namespace below that
// lookup would not find it and failure output would lose the readable text.
void PrintTo(const QString &s, std::ostream *out)
{
    *out << '"' << s.toStdString() << '"';
}

namespace {

using Color = std::array<double, 4>;

// Of a 3D, 2D or text property.
template <class Property>
Color colorOf(Property *p)
{
    // The three property classes share no base with these getters, so the template relies on equal
    // method names alone. Opacity goes in as the fourth number, which lets one exact comparison
    // cover colour and opacity together.
    double c[3];
    p->GetColor(c);
    return {c[0], c[1], c[2], p->GetOpacity()};
}
// Copies the three numbers, so that a comparison looks at values and not at the addresses VTK
// hands out. The pointer must lead to at least three doubles.
std::array<double, 3> vec(const double *v) { return {v[0], v[1], v[2]}; }

using Nodes = std::vector<std::array<double, 3>>;
// Reads every node in world coordinates, in drawing order. The result is exact doubles, and a
// polyline without nodes gives an empty vector, so two calls can be compared with plain equality.
Nodes nodesOf(zelContourWidget *w)
{
    Nodes nodes(size_t(w->contourRepresentation->GetNumberOfNodes()));
    for (size_t i = 0; i < nodes.size(); ++i)
        w->contourRepresentation->GetNthNodeWorldPosition(int(i), nodes[i].data());
    return nodes;
}
// One open line through the nodes.
vtkSmartPointer<vtkPolyData> chainOf(const Nodes &nodes)
{
    // A default vtkPoints stores floats. Coordinates passed through this helper therefore need to
    // be exact in single precision, as 0, 10 and 2.5 are; a value such as 0.1 would come back
    // slightly changed and fail an exact comparison.
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> line;
    // The cell's size is announced first and the point ids follow one by one, so both counts have
    // to agree. Four nodes give one cell of size 4 with the ids 0, 1, 2 and 3.
    line->InsertNextCell(vtkIdType(nodes.size()));
    for (const auto &p : nodes)
        line->InsertCellPoint(points->InsertNextPoint(p.data()));
    auto chain = vtkSmartPointer<vtkPolyData>::New();
    chain->SetPoints(points);
    chain->SetLines(line);
    return chain;
}
// Gives -1 when the interpolator is of another class. No expected count is negative, so the
// comparison then fails with a message instead of the test crashing on a null pointer.
int curveSegments(zelContourWidget *w)
{
    auto *bezier = vtkBezierContourLineInterpolator::SafeDownCast(w->contourRepresentation->GetLineInterpolator());
    return bezier ? bezier->GetMaximumCurveLineSegments() : -1;
}
// The caption actor's two corners in display pixels, as the file holds them
// (the far one VTK fits to the text at each render).
std::array<double, 4> boxOf(zelCaptionWidget *w)
{
    // GetValue returns the numbers as stored, without converting them to another coordinate
    // system. The order of the result is near x, near y, far x, far y, which is why callers use
    // index 2 minus index 0 as the width.
    const double *p1 = w->captionActor()->GetPositionCoordinate()->GetValue();
    const double *p2 = w->captionActor()->GetPosition2Coordinate()->GetValue();
    return {p1[0], p1[1], p2[0], p2[1]};
}
// The corners go through coordinate conversions and through text, so they are compared with a
// small tolerance. Callers that care only about the near corner pass 0 for the last two numbers on
// both sides, which makes those two comparisons hold.
void expectBoxNear(const std::array<double, 4> &a, const std::array<double, 4> &b)
{
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(a[k], b[k], 1e-6) << k;
}
// Needed before boxOf wherever the far corner matters, because that corner is brought up to date
// by rendering. The widget must already have an interactor with a render window.
void renderWidgetView(vtkAbstractWidget *w) { w->GetInteractor()->GetRenderWindow()->Render(); }

// A file that cannot be opened gives the same empty result as an empty file. Tests that must tell
// the two apart check for the file's existence themselves.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The saved text with the time left out.
QByteArray withoutTime(QByteArray text)
{
    // Only the value is emptied; the attribute itself stays, so a file that lacks it still differs
    // from one that has it. The pattern stops at the next quote and therefore cannot swallow the
    // attributes that follow.
    return QString::fromUtf8(text).replace(QRegularExpression(" Time=\"[^\"]*\""), " Time=\"\"").toUtf8();
}

// The newline belongs to the constant, so a prefix check also shows that the declaration stands
// alone on the first line.
const char kDeclaration[] = "<?xml version=\"1.0\"?>\n";

// Each test gets a new fixture, and with it a new main window, an empty message list and a folder
// of its own. Markups and files left by one test are thus not seen by the next through these
// members.
struct MarkupsFile : ::testing::Test
{
    // Has to be declared before the reference below it: members are initialized in order of
    // declaration, and the reference binds to the window inside this object.
    dialogtest::Window t;
    zelMainWindow &w = t.window;
    // Every non-empty status text since the last reset, oldest first. Some tests compare the whole
    // list, which also shows that no second message followed the expected one.
    std::vector<QString> messages;
    QString dir = qvtest::makeTempDir("markupsfile");

    void SetUp() override
    {
        // The status bar sends this signal with an empty text when a message is taken away. Those
        // are dropped here, otherwise last() could return an empty string although a command had
        // just reported something.
        QObject::connect(w.statusBar(), &QStatusBar::messageChanged, [this](const QString &m) {
            if (!m.isEmpty())
                messages.push_back(m);
        });
        // Questions asked through this hook are answered with Yes at once. A modal box would
        // otherwise wait for a user and stop the test run.
        w.execQuestionBox = [](QMessageBox &) { return int(QMessageBox::Yes); };
    }
    void reset()
    {
        // The shown message is cleared before the list, so a signal caused by the clearing cannot
        // leave an entry behind for the next check.
        t.clearMessage();
        messages.clear();
    }
    // Returns an empty string when nothing was reported, since back() on an empty vector is
    // undefined. A test that expects a text then fails with a plain mismatch.
    QString last() const { return messages.empty() ? QString() : messages.back(); }
    // Views of a real size: an indicator's box is placed in pixels.
    void showWindow()
    {
        w.show();
        // A fatal assertion leaves only the function it stands in. If the window is not exposed,
        // this helper ends early with a recorded failure, and the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.layoutManager->renderAllViews();
    }

    // The cast is not checked at run time, so the type and the table index have to belong
    // together. The six accessors below are the place where the pairs are fixed; a wrong pair
    // would compile and then be undefined behaviour.
    template <class M>
    M &manager(zelQLayoutManager::ManagerIndex i)
    {
        return *static_cast<M *>(w.layoutManager->managerTable[i]);
    }
    zelFiducialWidgetManager &fiducials() { return manager<zelFiducialWidgetManager>(zelQLayoutManager::FiducialManager); }
    zelDistanceWidget3DManager &rulers() { return manager<zelDistanceWidget3DManager>(zelQLayoutManager::DistanceManager); }
    zelAngleWidget3DManager &angles() { return manager<zelAngleWidget3DManager>(zelQLayoutManager::AngleManager); }
    zelLineWidgetManager &lines() { return manager<zelLineWidgetManager>(zelQLayoutManager::LineManager); }
    zelContourWidgetManager &contours() { return manager<zelContourWidgetManager>(zelQLayoutManager::ContourManager); }
    zelCaptionWidgetManager &indicators() { return manager<zelCaptionWidgetManager>(zelQLayoutManager::CaptionManager); }
    // In the file's section order.
    std::array<zelMarkupManagerBase *, 6> all()
    {
        // The positions serve as kind numbers elsewhere: the corpus test fills its list of present
        // sections in the same order, and the test with only fiducials skips position 0. A change
        // of order here has to be made there as well.
        return {&fiducials(), &rulers(), &angles(), &lines(), &contours(), &indicators()};
    }
    // Takes a copy of the pointer lists. Two snapshots are equal when each kind holds the same
    // group objects in the same order, so a kind that was emptied or refilled with other groups
    // shows up. Changed colours or labels inside a group do not.
    std::array<std::vector<MarkupWidgetGroup *>, 6> groupsOfAll()
    {
        std::array<std::vector<MarkupWidgetGroup *>, 6> g;
        for (size_t k = 0; k < g.size(); ++k)
            g[k] = all()[k]->groups;
        return g;
    }
    // The corners the indicator's box of the sagittal view was moved to.
    std::array<double, 4> movedBox{};

    // One markup of each kind with nothing left at its default.
    void placeStyledMarkups()
    {
        // The array is a temporary that lives until the end of this statement, long enough for the
        // call. The coordinates are sums of powers of two and thus exact in binary, so a trip
        // through text cannot blur them.
        MarkupWidgetGroup *f = fiducials().createPlaced(std::array<double, 3>{1.5, -2.25, 3.125}.data());
        // A group has one widget for each of its views, and each widget carries its own
        // properties. The style is set on all of them, here and for the kinds below, so it does
        // not matter which one a save reads.
        for (vtkAbstractWidget *x : f->widgets) {
            auto *fw = zelFiducialWidget::SafeDownCast(x);
            auto *h = fw->GetHandleRepresentation();
            h->GetProperty()->SetColor(0.1, 0.2, 0.3);
            h->GetProperty()->SetOpacity(0.55);
            h->GetLabelTextActor()->GetProperty()->SetColor(0.9, 0.8, 0.7);
            h->GetLabelTextActor()->GetProperty()->SetOpacity(0.35);
            // Setting the radius only marks the source as changed. Update has to run before the
            // output is handed to the handle, or the handle would still get the sphere of the
            // earlier radius.
            fw->sphereSource->SetRadius(4);
            fw->sphereSource->Update();
            h->SetHandle(fw->sphereSource->GetOutput());
            h->SetLabelTextScale(6, 6, 6);
        }
        // Holds the characters XML treats specially, an ampersand, angle brackets and quotes. The
        // label comes back unchanged only if the writer escapes them inside the attribute.
        zelFiducialWidgetManager::setGroupLabel(f, "F & <b> \"q\"");

        MarkupWidgetGroup *r = rulers().createPlaced({{{0, 0, 0}, {10, 5, 2.5}}});
        for (vtkAbstractWidget *x : r->widgets) {
            auto *rw = zelDistanceWidget3D::SafeDownCast(x);
            rw->handleRepresentation->GetProperty()->SetColor(0.2, 0.4, 0.6);
            rw->handleRepresentation->GetProperty()->SetOpacity(0.7);
            rw->distanceRepresentation->GetLineProperty()->SetColor(0.3, 0.5, 0.7);
            rw->distanceRepresentation->GetLineProperty()->SetOpacity(0.6);
            // The tick marks get the same colour and opacity as the line because a ruler in the
            // file has a single set of line values, which loading applies to both. Different
            // values here could not survive the round trip.
            rw->distanceRepresentation->GetGlyphActor()->GetProperty()->SetColor(0.3, 0.5, 0.7);
            rw->distanceRepresentation->GetGlyphActor()->GetProperty()->SetOpacity(0.6);
            rw->distanceRepresentation->GetLabelProperty()->SetColor(0.11, 0.22, 0.33);
            rw->distanceRepresentation->GetLabelProperty()->SetOpacity(0.44);
            rw->distanceRepresentation->SetLabelScale(4, 4, 4);
        }
        // A raw tab or line break inside an XML attribute is read back as a space. The label
        // therefore survives only when both are written as character references.
        zelDistanceWidget3DManager::setGroupLabel(r, "tab\there\nand a line");

        MarkupWidgetGroup *a = angles().createPlaced({{{10, 0, 0}, {0, 10, 0}, {1, 1, 0}}});
        for (vtkAbstractWidget *x : a->widgets) {
            auto *aw = zelAngleWidget3D::SafeDownCast(x);
            auto *rep = aw->angleRepresentation.Get();
            aw->handleRepresentation->GetProperty()->SetColor(0.5, 0.25, 0.125);
            aw->handleRepresentation->GetProperty()->SetOpacity(0.9);
            // The two rays and the arc share one set of line values in the file, so they are
            // styled alike here; loading sets all three from that set.
            for (vtkActor *l : {rep->GetRay1(), rep->GetRay2(), rep->GetArc()}) {
                l->GetProperty()->SetColor(0.36, 0.72, 0.18);
                l->GetProperty()->SetOpacity(0.8);
            }
            rep->GetTextActor()->GetProperty()->SetColor(0.6, 0.3, 0.9);
            rep->GetTextActor()->GetProperty()->SetOpacity(0.65);
            double scale[3] = {7, 7, 7};
            rep->SetTextActorScale(scale);
        }
        // A letter outside ASCII, so the round trip also depends on the label being written and
        // read in the same encoding.
        zelAngleWidget3DManager::setGroupLabel(a, "Angle é");

        MarkupWidgetGroup *l = lines().createPlaced({{{-5, -5, 1}, {5, 6, 1}}});
        for (vtkAbstractWidget *x : l->widgets) {
            auto *rep = zelLineWidget::SafeDownCast(x)->lineRepresentation.Get();
            // The file has one set of point values for a line, and loading gives it to both ends.
            // The second end therefore gets the same numbers as the first.
            rep->GetEndPointProperty()->SetColor(0.15, 0.25, 0.35);
            rep->GetEndPoint2Property()->SetColor(0.15, 0.25, 0.35);
            rep->GetEndPointProperty()->SetOpacity(0.45);
            rep->GetEndPoint2Property()->SetOpacity(0.45);
            rep->GetLineProperty()->SetColor(0.75, 0.5, 0.25);
            rep->GetLineProperty()->SetOpacity(0.3);
            rep->GetTextActor()->GetProperty()->SetColor(0.05, 0.95, 0.5);
            rep->GetTextActor()->GetProperty()->SetOpacity(0.85);
            rep->SetDistanceAnnotationScale(5, 5, 5);
        }
        zelLineWidgetManager::setGroupLabel(l, "L1");

        MarkupWidgetGroup *c = contours().createPlaced("P");
        const auto chain = chainOf({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 2.5}});
        for (vtkAbstractWidget *x : c->widgets) {
            auto *cw = zelContourWidget::SafeDownCast(x);
            auto *rep = cw->contourRepresentation.Get();
            // The second argument puts the widget into its manipulating state, as if the drawing
            // were finished. With 0 the widget would still be in the middle of being drawn.
            cw->Initialize(chain, 1);
            cw->SetContinuousDraw(1);
            // Closing is a flag of the representation, set after the nodes are in. The chain
            // itself is open and repeats no node, so the saved polyline has closed 1 and npoints
            // 4, not 5.
            rep->SetClosedLoop(1);
            rep->SetHandleSize(0.25);
            rep->GetProperty()->SetColor(0.2, 0.3, 0.4);
            rep->GetProperty()->SetOpacity(0.6);
            rep->GetLinesProperty()->SetColor(0.7, 0.6, 0.5);
            rep->GetLinesProperty()->SetOpacity(0.4);
            rep->GetLinesProperty()->SetLineWidth(3);
            // The cast must succeed here, as its result is used unchecked. The value 7 lies within
            // the range of 1 to 1000 that loading keeps, so it comes back as written.
            vtkBezierContourLineInterpolator::SafeDownCast(rep->GetLineInterpolator())->SetMaximumCurveLineSegments(7);
        }
        zelContourWidgetManager::setGroupLabel(c, "Poly & \"line\"");

        MarkupWidgetGroup *i = indicators().createPlaced(std::array<double, 3>{4, -6, 1.5}.data());
        for (vtkAbstractWidget *x : i->widgets) {
            auto *iw = zelCaptionWidget::SafeDownCast(x);
            vtkCaptionActor2D *actor = iw->captionActor();
            actor->GetProperty()->SetColor(0.9, 0.1, 0.2);
            actor->GetProperty()->SetOpacity(0.75);
            actor->GetProperty()->SetLineWidth(2.5f);
            // The text actor holds a scaled text property beside its ordinary one. Both are set,
            // so the saved text colour is the same whichever of the two is read.
            for (vtkTextProperty *t : {actor->GetTextActor()->GetTextProperty(), actor->GetTextActor()->GetScaledTextProperty()}) {
                t->SetColor(0.3, 0.6, 0.9);
                t->SetOpacity(0.8);
            }
            // Lies within the 0.1 to 10 that loading allows. A factor outside that range would
            // come back limited and break the comparison of the two files.
            iw->captionRepresentation->SetFontFactor(1.5);
            // Moved off its default place, as a drag does.
            iw->captionRepresentation->SetPosition(0.3, 0.55);
            iw->captionRepresentation->SetPosition2(0.2, 0.1);
        }
        zelCaptionWidgetManager::setGroupLabel(i, "Ind <1>");
        // Rendering comes after the label is set, because the far corner is fitted to the text.
        // Read earlier, the box would belong to the old label and would not match what a save
        // writes.
        for (vtkAbstractWidget *x : i->widgets)
            renderWidgetView(x);
        // Only the first widget's box is kept. The far corner depends on the size of the view, so
        // the other views can be compared with this box by their near corner alone.
        movedBox = boxOf(indicators().widget(i, 0));
    }

    // The text is a row of sections side by side without a common root element, which is the shape
    // of the format. With the default name each call overwrites the file of the one before.
    bool loadText(const QByteArray &text, const QString &name = "in.xml")
    {
        return w.loadMarkups(qvtest::writeFile(dir + "/" + name, text));
    }
};

// ---- Saving ----

TEST_F(MarkupsFile, SavingNothingWritesTheDeclarationAndTheMetadataElementOnly)
{
    const QString path = dir + "/empty.xml";
    ASSERT_TRUE(w.saveMarkups(path));
    const QString text = QString::fromUtf8(readAll(path));
    EXPECT_TRUE(text.startsWith(kDeclaration)) << text.toStdString();
    // The expression is anchored at both ends, so a section after the metadata element would fail
    // it. The domain is escaped because its dots would otherwise match any character, and the time
    // is checked by shape only, since its value changes with every run.
    const QRegularExpression element(
        "^<\\?xml version=\"1.0\"\\?>\n<BRELLIK Application=\"Quorvane Viewer\" Version=\"1.0.1106\" "
        "Author=\"BRELLIK\" Website=\"" +
        QRegularExpression::escape(QCoreApplication::organizationDomain()) +
        "\" Time=\"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\" />\n$");
    EXPECT_TRUE(element.match(text).hasMatch()) << text.toStdString();
}

TEST_F(MarkupsFile, SaveNewLoadSaveGivesTheSameFileButForTheTime)
{
    // The window has to be on screen before the markups are placed. Without pixels in its view an
    // indicator's box stays at its default place, and the comparison of moved boxes would prove
    // nothing.
    showWindow();
    placeStyledMarkups();
    // Guards the rest of the test: a box at most one pixel wide would mean that the view had no
    // real size when the indicator was placed.
    ASSERT_GT(movedBox[2] - movedBox[0], 1) << "the box was moved in a view of real size";
    const QString first = dir + "/first.xml", second = dir + "/second.xml";
    ASSERT_TRUE(w.saveMarkups(first));
    const QByteArray saved = readAll(first);
    // Starts at -1, which is also what indexOf gives for a text it does not find. A missing
    // section therefore fails the comparison, even the first one, just as a section in the wrong
    // place does.
    int at = -1;
    for (const char *section : {"<Fiducials>", "<Rulers>", "<Angles>", "<Lines>", "<Contours>", "<Indicators>"}) {
        EXPECT_GT(saved.indexOf(section), at) << section << " in its place";
        at = saved.indexOf(section);
    }
    // Whole runs of neighbouring attributes are looked for, so their order is checked along with
    // the number format: 0.25 and 3 are written without extra zeros.
    for (const char *value : {" continuousdraw=\"1\" closed=\"1\" psize=\"0.25\" lwidth=\"3\" ",
                              " curvesegments=\"7\" npoints=\"4\">", "<point x=\"0\" y=\"10\" z=\"2.5\" />",
                              " lwidth=\"2.5\" ", " tsize=\"1.5\" />"})
        EXPECT_TRUE(saved.contains(value)) << value;

    // All markups go before the load, and the assertions below confirm it. Everything found
    // afterwards must then come from the file.
    w.clearAll();
    for (zelMarkupManagerBase *m : all())
        ASSERT_TRUE(m->groups.empty());
    reset();
    ASSERT_TRUE(w.loadMarkups(first));
    ASSERT_TRUE(w.saveMarkups(second));
    // Equal files show that writing and reading agree with each other. They say nothing about
    // widgets a save does not read, so the loops below look at every widget of each markup.
    EXPECT_EQ(withoutTime(readAll(second)).toStdString(), withoutTime(saved).toStdString());

    // Every widget of each loaded markup took the file's values.
    for (vtkAbstractWidget *x : fiducials().groups.at(0)->widgets) {
        auto *f = zelFiducialWidget::SafeDownCast(x);
        EXPECT_EQ(f->sphereSource->GetRadius(), 4);
        EXPECT_EQ(vec(f->GetHandleRepresentation()->GetLabelTextScale()), (std::array<double, 3>{6, 6, 6}));
        EXPECT_EQ(f->label, "F & <b> \"q\"");
        // The shown text is the id, a space and the stored label. The id is 0 because the fiducial
        // is the first one loaded.
        EXPECT_EQ(f->labelText(), "0 F & <b> \"q\"");
    }
    for (vtkAbstractWidget *x : rulers().groups.at(0)->widgets)
        EXPECT_EQ(zelDistanceWidget3D::SafeDownCast(x)->label, "tab\there\nand a line");
    // The text actor's scale is read directly from each view's widget, so a default size applied
    // after the file's value would be noticed.
    for (vtkAbstractWidget *x : lines().groups.at(0)->widgets)
        EXPECT_EQ(vec(zelLineWidget::SafeDownCast(x)->lineRepresentation->GetTextActor()->GetScale()),
                  (std::array<double, 3>{5, 5, 5}))
            << "the line's own label scale, not 20";
    for (vtkAbstractWidget *x : contours().groups.at(0)->widgets) {
        auto *c = zelContourWidget::SafeDownCast(x);
        EXPECT_EQ(nodesOf(c), (Nodes{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 2.5}}));
        EXPECT_TRUE(c->closedLoop());
        EXPECT_EQ(c->GetContinuousDraw(), 1);
        EXPECT_EQ(curveSegments(c), 7);
        EXPECT_EQ(c->contourRepresentation->GetLinesProperty()->GetLineWidth(), 3.0f);
        // In this state the polyline counts as finished. Left in the drawing state, the widget
        // would take the next clicks in its view as further nodes.
        EXPECT_EQ(c->widgetState(), vtkContourWidget::Manipulate);
        EXPECT_EQ(c->label, "Poly & \"line\"");
    }
    // The box is where the file put it, in every view, also after a render.
    w.layoutManager->renderAllViews();
    for (vtkAbstractWidget *x : indicators().groups.at(0)->widgets) {
        auto *i = zelCaptionWidget::SafeDownCast(x);
        renderWidgetView(x);
        // Each view's box at the saved corner; its far corner fits the text in that view's size.
        const std::array<double, 4> box = boxOf(i);
        if (x == firstWidget(indicators().groups[0]))
            expectBoxNear(box, movedBox);
        else
            expectBoxNear({box[0], box[1], 0, 0}, {movedBox[0], movedBox[1], 0, 0});
        EXPECT_EQ(i->captionActor()->GetProperty()->GetLineWidth(), 2.5f);
        EXPECT_EQ(colorOf(i->captionActor()->GetTextActor()->GetScaledTextProperty()), (Color{0.3, 0.6, 0.9, 0.8}));
        EXPECT_STREQ(i->captionActor()->GetCaption(), "0 Ind <1>");
    }

    // A kind without markups writes no section.
    contours().deleteAll();
    // Four kinds still hold markups at this point, so the file is not an empty one. It shows that
    // a section is left out for each kind by itself.
    indicators().deleteAll();
    ASSERT_TRUE(w.saveMarkups(second));
    EXPECT_FALSE(readAll(second).contains("<Contours"));
    EXPECT_FALSE(readAll(second).contains("<Indicators"));
}

TEST_F(MarkupsFile, IdsAreWrittenAsTheMarkupsCarryThemAndLoadInFileOrder)
{
    // The x value doubles as a mark: the three angles get ids 0, 1 and 2 and start at x 0, 10 and
    // 20. After the middle one is gone, an id can still be matched to its angle.
    for (double x : {0.0, 10.0, 20.0})
        angles().createPlaced({{{x, 0, 0}, {x, 10, 0}, {x + 1, 1, 0}}});
    MarkupWidgetGroup *middle = angles().groups[1];
    // The group leaves the manager's list before it is handed on for release, so the list holds no
    // pointer to it. The local pointer must not be used after the second call.
    angles().removeGroup(middle);
    zelMarkupManagerBase::releaseGroup(middle);
    const QString path = dir + "/ids.xml";
    ASSERT_TRUE(w.saveMarkups(path));
    const QString text = QString::fromUtf8(readAll(path));
    // Captures the id together with the first x. The expected pairs are 0 with 0 and 2 with 20:
    // the gap left by the removed angle is kept in the file and the last angle is not renumbered.
    const QRegularExpression ids("<angle label=\"Angle\" id=\"(\\d+)\" pos1x=\"(\\d+)\"");
    std::vector<std::pair<int, int>> written;
    for (auto it = ids.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        written.push_back({m.captured(1).toInt(), m.captured(2).toInt()});
    }
    EXPECT_EQ(written, (std::vector<std::pair<int, int>>{{0, 0}, {2, 20}}));

    // The second round loads over the result of the first. Still two groups, with ids from 0
    // again, shows that a load replaces the markups of a kind and does not add to them.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(w.loadMarkups(path));
        ASSERT_EQ(angles().groups.size(), 2u);
        for (int i = 0; i < 2; ++i)
            for (vtkAbstractWidget *x : angles().groups[size_t(i)]->widgets)
                EXPECT_EQ(markupTag(x)->id, i);
        // The file carries the ids 0 and 2, yet the loaded angles are numbered 0 and 1 by their
        // place in the file. The next new angle therefore gets 2.
        EXPECT_EQ(angles().nextId, 2);
        double p[3][3];
        // Confirms that the second group is the angle that had id 2 in the file, recognised by its
        // x of 20. Only the number changed, not the order.
        zelAngleWidget3D::SafeDownCast(firstWidget(angles().groups[1]))->readPoints(p);
        EXPECT_EQ(p[0][0], 20);
    }
}

TEST_F(MarkupsFile, MarkupsStillWaitingForTheirClicksAreNotWritten)
{
    showWindow();
    // Lines are only ever made whole.
    const auto waitForClicks = [this] {
        return std::array<MarkupWidgetGroup *, 5>{fiducials().createByMouseClicks(), rulers().createByMouseClicks(),
                                                  angles().createByMouseClicks(), contours().createByMouseClicks(),
                                                  indicators().createByMouseClicks()};
    };
    // A null group would mean that nothing is waiting for clicks, and the check for missing
    // sections would then pass without testing anything.
    for (MarkupWidgetGroup *g : waitForClicks())
        ASSERT_NE(g, nullptr);
    const QString path = dir + "/pending.xml";
    ASSERT_TRUE(w.saveMarkups(path));
    const QByteArray onlyPending = readAll(path);
    for (const char *section : {"<Fiducials", "<Rulers", "<Angles", "<Lines", "<Contours", "<Indicators"})
        EXPECT_FALSE(onlyPending.contains(section)) << section;

    // Beside placed ones, each section holds the placed markup only, and loads it alone.
    w.clearAll();
    placeStyledMarkups();
    // The waiting groups are added to managers that already hold one placed markup each. The
    // result is not needed, since only the count in the file is looked at.
    waitForClicks();
    ASSERT_TRUE(w.saveMarkups(path));
    const QByteArray saved = readAll(path);
    // The match is case-sensitive and ends in a space, so the section tags with their capital
    // letters and plural names are not counted.
    for (const char *element : {"<fiducial ", "<ruler ", "<angle ", "<line ", "<contour ", "<indicator "})
        EXPECT_EQ(saved.count(element), 1) << element;
    ASSERT_TRUE(w.loadMarkups(path));
    // One group remains where up to two were before: a load also removes the group that was still
    // waiting for its clicks.
    for (zelMarkupManagerBase *m : all())
        EXPECT_EQ(m->groups.size(), 1u);
}

// One way to make a save fail. The name also appears in the temporary folder's name and is
// compared by the test to find the case that has no meaning for root, so a renamed case needs the
// same change there.
struct SaveFailure
{
    const char *name;
    // Makes the save fail; returns the target and, through `restore`, the undo.
    std::function<QString(const QString &dir, std::function<void()> &restore)> prepare;
};

TEST_F(MarkupsFile, AFailedSaveLeavesTheOldFileAndNoTemporary)
{
    placeStyledMarkups();
    // Differs from anything a save writes, so a partly or fully overwritten target is noticed when
    // its bytes are compared.
    const QByteArray old = "<?xml version=\"1.0\"?>\n<old />\n";
    const std::vector<SaveFailure> cases = {
        {"read-only folder",
         [&](const QString &d, std::function<void()> &restore) {
             const QString path = qvtest::writeFile(d + "/Markups.xml", old);
             // Only the folder loses its write permission; the file in it stays writable. A save
             // that wrote straight into the old file would succeed here, so the expected failure
             // shows that a new entry in the folder is needed first.
             QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             restore = [d] { QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); };
             return path;
         }},
        {"target is a folder",
         [&](const QString &d, std::function<void()> &) {
             // The folder at the target path is not empty, so it cannot be replaced by a file. The
             // file inside it gives the test bytes to compare afterwards.
             QDir().mkpath(d + "/Markups.xml");
             qvtest::writeFile(d + "/Markups.xml/inside", old);
             return d + "/Markups.xml";
         }},
        // As a full disk does: the bytes are refused on the way to the disk.
        {"file size limit",
         [&](const QString &d, std::function<void()> &restore) {
             // The old file has to be written before the limit is set. The limit of 64 bytes is
             // below the length of the declaration and the metadata element together, so every
             // save exceeds it.
             const QString path = qvtest::writeFile(d + "/Markups.xml", old);
             rlimit saved{};
             getrlimit(RLIMIT_FSIZE, &saved);
             rlimit small = saved;
             // Only the soft limit is lowered. An ordinary process may raise that again up to the
             // hard limit, which is what the undo depends on.
             small.rlim_cur = 64;
             // Going over the limit raises this signal, whose default action ends the process.
             // While it is ignored, the write returns an error and the save can report it.
             auto *oldHandler = std::signal(SIGXFSZ, SIG_IGN);
             setrlimit(RLIMIT_FSIZE, &small);
             // Captured by value, because both locals are gone by the time the undo runs. The
             // limit is lifted before the handler returns, so no write can meet the old handler
             // while the small limit still holds.
             restore = [saved, oldHandler] {
                 setrlimit(RLIMIT_FSIZE, &saved);
                 std::signal(SIGXFSZ, oldHandler);
             };
             return path;
         }},
    };
    for (const SaveFailure &c : cases) {
        SCOPED_TRACE(c.name);
        const QString d = qvtest::makeTempDir(QString("savefail-") + c.name);
        if (std::string(c.name) == "read-only folder" && geteuid() == 0) {
            std::printf("(as root a read-only folder is writable: case skipped)\n");
            continue;
        }
        // Starts as a function that does nothing, so a case without an undo can leave it alone and
        // the call below remains valid.
        std::function<void()> restore = [] {};
        const QString target = c.prepare(d, restore);
        // Taken after the preparation and with hidden entries included. A temporary file whose
        // name begins with a dot would otherwise go unnoticed in the comparison.
        const QStringList before = QDir(d).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const QByteArray oldBytes = QFileInfo(target).isFile() ? readAll(target) : readAll(target + "/inside");
        const bool saved = w.saveMarkups(target);
        // Undone straight after the save and before any expectation. The size limit holds for the
        // whole process, so a failure report written to a file could otherwise be cut off by it.
        restore();
        EXPECT_FALSE(saved);
        EXPECT_EQ(QDir(d).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before)
            << "no temporary is left";
        EXPECT_EQ(QFileInfo(target).isFile() ? readAll(target) : readAll(target + "/inside"), oldBytes);
    }

    // Through the command: the menu's failure text.
    reset();
    // The answer is an existing folder, so the command meets the same obstacle as the second case
    // above and has to turn it into the status text.
    w.askSaveFileName = [&](QWidget *, const QString &, const QString &, const QString &) { return dir; };
    w.saveMarkupsAs();
    EXPECT_EQ(last(), "Couldn't save, something went wrong!");
}

TEST_F(MarkupsFile, SaveChangesCreatesTheWholeFolderUnderDocuments)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The next step deletes this folder with everything in it. The test stops here unless the
    // folder lies inside the isolated settings area, so a user's own documents cannot be removed.
    ASSERT_TRUE(documents.startsWith(qvtest::isolateSettings())) << documents.toStdString();
    QDir(documents).removeRecursively();
    // The call itself creates the whole path, as Documents was just removed. The result ends in a
    // slash, so a file name can be appended directly.
    const QString folder = markupsFolder("markups");
    EXPECT_EQ(folder, documents + "/Quorvane Viewer/markups/");
    EXPECT_TRUE(QFileInfo(folder).isDir());

    fiducials().createPlaced(std::array<double, 3>{1, 2, 3}.data());
    reset();
    w.saveMarkupChanges();
    EXPECT_EQ(last(), "Markups have been saved to Documents folder successfully!");
    EXPECT_TRUE(readAll(folder + "Markups.xml").contains("<Fiducials>"));
    reset();
    w.loadMarkupChanges();
    EXPECT_EQ(last(), "Markups have been added to the views.");
    // The fiducial placed before the save is replaced by the one from the file, which is why there
    // is one and not two.
    EXPECT_EQ(fiducials().groups.size(), 1u);

    // A plain file where the program's folder belongs: nothing can be saved there.
    QDir(documents).removeRecursively();
    QDir().mkpath(documents);
    qvtest::writeFile(documents + "/Quorvane Viewer", "in the way");
    // An empty string is the sign that the folder could not be made. The save command then reports
    // a failure, and the load command reports that no file was found.
    EXPECT_EQ(markupsFolder("markups"), QString());
    reset();
    w.saveMarkupChanges();
    EXPECT_EQ(last(), "Couldn't save, something went wrong!");
    reset();
    w.loadMarkupChanges();
    EXPECT_EQ(last(), "Couldn't find settings file!");
    // The location is shared by the tests of this process. Left in place, the plain file would
    // block the program's folder for any later test that needs it.
    QFile::remove(documents + "/Quorvane Viewer");
}

TEST_F(MarkupsFile, TheDialogCommandsAskThroughTheirSeams)
{
    // Keeps the arguments of the latest call to a hook, one record for saving and one for opening,
    // so the test can check what a user would have seen in the dialog.
    struct Asked
    {
        QString caption, start, filter;
        int calls = 0;
    } save, open;
    // Both hooks capture this by reference and return its current value. It starts empty, which
    // stands for a cancelled dialog, and is set to a path further down.
    QString answer;
    w.askSaveFileName = [&](QWidget *, const QString &c, const QString &s, const QString &f) {
        save = {c, s, f, save.calls + 1};
        return answer;
    };
    w.askOpenFileName = [&](QWidget *, const QString &c, const QString &s, const QString &f) {
        open = {c, s, f, open.calls + 1};
        return answer;
    };
    fiducials().createPlaced(std::array<double, 3>{1, 2, 3}.data());
    const QString start = w.currentDir();

    // An empty answer ends the command.
    reset();
    w.saveMarkupsAs();
    w.loadMarkupsFrom();
    // A cancelled dialog is silent: no success text, no failure text, and the remembered folder
    // stays as it was.
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(w.currentDir(), start);
    EXPECT_EQ(save.caption, "Save File");
    EXPECT_EQ(save.filter, "XML (*.xml)");
    EXPECT_EQ(save.start, start);
    EXPECT_EQ(open.caption, "Open File");
    EXPECT_EQ(open.filter, "XML (*.xml)");
    EXPECT_EQ(open.start, start);

    answer = dir + "/chosen.xml";
    w.saveMarkupsAs();
    EXPECT_EQ(last(), "Markups have been saved successfully!");
    // The folder of the chosen file becomes the current one, which is also the folder the dialogs
    // are given to start in.
    EXPECT_EQ(w.currentDir(), dir);
    EXPECT_TRUE(readAll(answer).contains("<fiducial label=\"F\""));
    reset();
    w.loadMarkupsFrom();
    EXPECT_EQ(last(), "Markups have been added to the views.");
}

// ---- Loading ----

TEST_F(MarkupsFile, EachKindTakesTheFileValuesOnEveryWidget)
{
    // Many attributes are left out on purpose, since a missing number reads as 0: tred 1 and
    // talpha 0.75 alone give the label colour 1, 0, 0 with opacity 0.75. Where the three scale
    // values differ, swapped axes would show.
    ASSERT_TRUE(loadText(
        "<Fiducials><fiducial label=\"f\" posx=\"1\" posy=\"2\" posz=\"3\" pred=\"0.25\" pgreen=\"0.5\" pblue=\"0.75\""
        " palpha=\"0.5\" tred=\"1\" talpha=\"0.75\" psize=\"4.5\" tscalex=\"2\" tscaley=\"3\" tscalez=\"4\" /></Fiducials>"
        "<Rulers><ruler pos1x=\"1\" pos2x=\"11\" pred=\"0.1\" palpha=\"0.2\" lred=\"0.2\" lgreen=\"0.4\" lblue=\"0.6\""
        " lalpha=\"0.8\" tgreen=\"1\" talpha=\"1\" tscalex=\"3\" tscaley=\"3\" tscalez=\"3\" /></Rulers>"
        "<Angles><angle label=\"a\" pos1x=\"10\" pos2y=\"10\" poscz=\"1\" pred=\"0.25\" palpha=\"1.5\" lred=\"1\""
        " lalpha=\"0.5\" tblue=\"1\" talpha=\"-2\" tscalex=\"7\" tscaley=\"8\" tscalez=\"9\" /></Angles>"
        "<Lines><line pos2x=\"5\" pred=\"0.1\" pgreen=\"0.2\" pblue=\"0.3\" palpha=\"0.4\" lred=\"0.5\" lgreen=\"0.6\""
        " lblue=\"0.7\" lalpha=\"0.6\" tred=\"0.9\" talpha=\"0.1\" tscalex=\"5\" tscaley=\"5\" tscalez=\"5\" /></Lines>"));

    ASSERT_EQ(fiducials().groups.size(), 1u);
    // Every widget of the group is looked at, so a value that reached only the first view fails
    // here. The same holds for the loops over the other kinds.
    for (vtkAbstractWidget *x : fiducials().groups[0]->widgets) {
        auto *f = zelFiducialWidget::SafeDownCast(x);
        auto *h = f->GetHandleRepresentation();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(vec(h->GetWorldPosition()), (std::array<double, 3>{1, 2, 3}));
        EXPECT_EQ(colorOf(h->GetProperty()), (Color{0.25, 0.5, 0.75, 0.5}));
        EXPECT_EQ(colorOf(h->GetLabelTextActor()->GetProperty()), (Color{1, 0, 0, 0.75}));
        EXPECT_EQ(f->sphereSource->GetRadius(), 4.5);
        // Compares addresses, not shapes. It holds when the handle was given the source's own
        // output object, whose radius was checked just before.
        EXPECT_EQ(h->GetHandle(), f->sphereSource->GetOutput()) << "the handle's shape is the sphere again";
        EXPECT_EQ(vec(h->GetLabelTextScale()), (std::array<double, 3>{2, 3, 4}));
        EXPECT_EQ(f->labelText(), "0 f");
    }
    ASSERT_EQ(rulers().groups.size(), 1u);
    for (vtkAbstractWidget *x : rulers().groups[0]->widgets) {
        auto *r = zelDistanceWidget3D::SafeDownCast(x);
        auto *rep = r->distanceRepresentation.Get();
        EXPECT_EQ(colorOf(r->handleRepresentation->GetProperty()), (Color{0.1, 0, 0, 0.2}));
        EXPECT_EQ(colorOf(rep->GetLineProperty()), (Color{0.2, 0.4, 0.6, 0.8}));
        EXPECT_EQ(colorOf(rep->GetGlyphActor()->GetProperty()), (Color{0.2, 0.4, 0.6, 0.8})) << "ticks take l";
        EXPECT_EQ(colorOf(rep->GetLabelProperty()), (Color{0, 1, 0, 1}));
        EXPECT_EQ(vec(rep->GetLabelScale()), (std::array<double, 3>{3, 3, 3}));
        EXPECT_EQ(r->label, "") << "a missing label reads empty";
    }
    ASSERT_EQ(angles().groups.size(), 1u);
    for (vtkAbstractWidget *x : angles().groups[0]->widgets) {
        auto *a = zelAngleWidget3D::SafeDownCast(x);
        auto *rep = a->angleRepresentation.Get();
        double p[3][3];
        a->readPoints(p);
        // The order of the points read back is pos1, pos2 and then posc. Each has a single
        // coordinate that is not 0, in a different axis, so mixed-up points or axes would be
        // noticed.
        EXPECT_EQ(vec(p[0]), (std::array<double, 3>{10, 0, 0}));
        EXPECT_EQ(vec(p[1]), (std::array<double, 3>{0, 10, 0}));
        EXPECT_EQ(vec(p[2]), (std::array<double, 3>{0, 0, 1}));
        EXPECT_EQ(colorOf(a->handleRepresentation->GetProperty()), (Color{0.25, 0, 0, 1})) << "opacity 1.5 kept to 1";
        for (vtkActor *l : {rep->GetRay1(), rep->GetRay2(), rep->GetArc()})
            EXPECT_EQ(colorOf(l->GetProperty()), (Color{1, 0, 0, 0.5}));
        EXPECT_EQ(colorOf(rep->GetTextActor()->GetProperty()), (Color{0, 0, 1, 0})) << "opacity -2 kept to 0";
        EXPECT_EQ(vec(rep->GetTextActorScale()), (std::array<double, 3>{7, 8, 9}));
        // The id and the label are followed by a printf format for the measured angle:
        // left-aligned in seven places with one decimal. The file's label becomes part of a format
        // string here, not of finished text.
        EXPECT_EQ(a->labelFormat(), "0 a: %-#7.1lf");
    }
    ASSERT_EQ(lines().groups.size(), 1u);
    for (vtkAbstractWidget *x : lines().groups[0]->widgets) {
        auto *rep = zelLineWidget::SafeDownCast(x)->lineRepresentation.Get();
        EXPECT_EQ(colorOf(rep->GetEndPointProperty()), (Color{0.1, 0.2, 0.3, 0.4})) << "both ends take p";
        EXPECT_EQ(colorOf(rep->GetEndPoint2Property()), (Color{0.1, 0.2, 0.3, 0.4}));
        EXPECT_EQ(colorOf(rep->GetLineProperty()), (Color{0.5, 0.6, 0.7, 0.6}));
        EXPECT_EQ(colorOf(rep->GetTextActor()->GetProperty()), (Color{0.9, 0, 0, 0.1}));
        EXPECT_EQ(vec(rep->GetTextActor()->GetScale()), (std::array<double, 3>{5, 5, 5}));
    }
}

TEST_F(MarkupsFile, PolylinesAndIndicatorsTakeTheFileValuesOnEveryWidget)
{
    // The indicators below give their box in pixels, which can be applied only in views that have
    // a size.
    showWindow();
    // The first polyline carries full values, the second goes past the limits and has no nodes,
    // and the third leaves out nearly everything. The second indicator is empty, to show what
    // missing values turn into.
    ASSERT_TRUE(loadText(
        "<Contours>"
        "<contour label=\"a\" continuousdraw=\"1\" closed=\"1\" psize=\"2\" lwidth=\"2.5\" pred=\"0.25\""
        " pgreen=\"0.5\" palpha=\"0.75\" lblue=\"1\" lalpha=\"1.5\" curvesegments=\"0\" npoints=\"3\"><points>"
        "<point x=\"1\" y=\"2\" z=\"3\" /><point x=\"11\" y=\"2\" /><point x=\"11\" y=\"12\" z=\"0.1\" /></points>"
        "</contour>"
        "<contour psize=\"5000\" curvesegments=\"5000\" npoints=\"0\"><points /></contour>"
        "<contour npoints=\"1\"><points><point x=\"4\" y=\"5\" z=\"6\" /></points></contour>"
        "</Contours>"
        "<Indicators>"
        "<indicator label=\"i\" posx=\"1\" posy=\"2\" posz=\"3\" cx=\"40\" cy=\"30\" c2x=\"140\" c2y=\"70\""
        " lred=\"0.5\" lgreen=\"0.25\" lalpha=\"1.5\" lwidth=\"2.5\" tgreen=\"1\" talpha=\"0.5\" tsize=\"20\" />"
        "<indicator />"
        "</Indicators>"));

    ASSERT_EQ(contours().groups.size(), 3u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        zelContourWidget *a = contours().widget(contours().groups[0], i);
        auto *rep = a->contourRepresentation.Get();
        // The value 0.1 has no exact binary form and differs between single and double precision.
        // It would not compare equal if the nodes had passed through floats.
        EXPECT_EQ(nodesOf(a), (Nodes{{1, 2, 3}, {11, 2, 0}, {11, 12, 0.1}})) << "doubles, not floats";
        EXPECT_TRUE(a->closedLoop()) << "closed stays through the nodes";
        EXPECT_EQ(a->GetContinuousDraw(), 1);
        EXPECT_EQ(rep->GetHandleSize(), 2);
        EXPECT_EQ(colorOf(rep->GetProperty()), (Color{0.25, 0.5, 0, 0.75}));
        EXPECT_EQ(colorOf(rep->GetLinesProperty()), (Color{0, 0, 1, 1})) << "opacity 1.5 kept to 1";
        EXPECT_EQ(rep->GetLinesProperty()->GetLineWidth(), 2.5f);
        EXPECT_EQ(curveSegments(a), 1) << "segments 0 give 1";
        EXPECT_EQ(a->widgetState(), vtkContourWidget::Manipulate);
        EXPECT_EQ(a->label, "a");

        zelContourWidget *b = contours().widget(contours().groups[1], i);
        EXPECT_EQ(curveSegments(b), 1000) << "segments 5000 give 1000";
        // Handle size and curve segments are both given as 5000, and both end at the upper limit
        // of 1000.
        EXPECT_EQ(b->contourRepresentation->GetHandleSize(), 1000);
        EXPECT_EQ(b->contourRepresentation->GetNumberOfNodes(), 0) << "no nodes and no crash";
        EXPECT_FALSE(b->closedLoop());
        EXPECT_EQ(b->widgetState(), vtkContourWidget::Manipulate);

        zelContourWidget *c = contours().widget(contours().groups[2], i);
        EXPECT_EQ(nodesOf(c), (Nodes{{4, 5, 6}}));
        EXPECT_EQ(curveSegments(c), 1) << "no attribute gives 1";
    }

    ASSERT_EQ(indicators().groups.size(), 2u);
    w.layoutManager->renderAllViews();
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        zelCaptionWidget *a = indicators().widget(indicators().groups[0], i);
        vtkCaptionActor2D *actor = a->captionActor();
        double anchor[3];
        // The anchor is the indicated point in world coordinates and is separate from the box,
        // whose corner is a place in the view. Both are checked, as they are loaded from different
        // attributes.
        a->captionRepresentation->GetAnchorPosition(anchor);
        EXPECT_EQ(vec(anchor), (std::array<double, 3>{1, 2, 3}));
        EXPECT_EQ(colorOf(actor->GetProperty()), (Color{0.5, 0.25, 0, 1.5})) << "the frame's opacity is not limited";
        EXPECT_EQ(actor->GetProperty()->GetLineWidth(), 2.5f);
        EXPECT_EQ(colorOf(actor->GetTextActor()->GetTextProperty()), (Color{0, 1, 0, 0.5}));
        EXPECT_EQ(colorOf(actor->GetTextActor()->GetScaledTextProperty()), (Color{0, 1, 0, 0.5}));
        EXPECT_EQ(a->captionRepresentation->GetFontFactor(), 10) << "tsize 20 gives 10";
        // A render may refit the box, so it comes before the check. The near corner must still be
        // at 40, 30 afterwards, while the far one only has to lie beyond it.
        renderWidgetView(a);
        // The far corner is VTK's: it fits the box to the text.
        const std::array<double, 4> box = boxOf(a);
        expectBoxNear({box[0], box[1], 0, 0}, {40, 30, 0, 0});
        EXPECT_GT(box[2], 40);
        EXPECT_GT(box[3], 30);
        EXPECT_STREQ(actor->GetCaption(), "0 i");
        EXPECT_EQ(a->dragMode, 1);

        zelCaptionWidget *b = indicators().widget(indicators().groups[1], i);
        EXPECT_EQ(b->captionRepresentation->GetFontFactor(), 0.1) << "tsize 0 gives 0.1";
        // The id is 1 and the label is empty, so what remains is the number followed by the
        // separating space.
        EXPECT_STREQ(b->captionActor()->GetCaption(), "1 ");
    }
}

TEST_F(MarkupsFile, AnIndicatorBoxInAViewWithoutSizeKeepsItsDefaultPlace)
{
    // The window is not shown: its views have no pixels to place a box in.
    MarkupWidgetGroup *fresh = indicators().createPlaced(std::array<double, 3>{0, 0, 0}.data());
    // Kept as plain numbers because the load replaces the fresh indicator along with its widgets.
    // There is one entry per view, compared with the loaded widget at the same position.
    std::vector<std::array<double, 4>> defaults;
    for (vtkAbstractWidget *x : fresh->widgets) {
        auto *rep = zelCaptionWidget::SafeDownCast(x)->captionRepresentation.Get();
        defaults.push_back({rep->GetPosition()[0], rep->GetPosition()[1], rep->GetPosition2()[0], rep->GetPosition2()[1]});
    }
    // The four corner values are valid ones, so it is the missing view size alone that keeps them
    // from being applied.
    ASSERT_TRUE(loadText("<Indicators><indicator cx=\"40\" cy=\"30\" c2x=\"140\" c2y=\"70\" tsize=\"1\" /></Indicators>"));
    ASSERT_EQ(indicators().groups.size(), 1u);
    for (size_t i = 0; i < 4; ++i) {
        auto *rep = indicators().widget(indicators().groups[0], i)->captionRepresentation.Get();
        const std::array<double, 4> box = {rep->GetPosition()[0], rep->GetPosition()[1], rep->GetPosition2()[0],
                                           rep->GetPosition2()[1]};
        EXPECT_EQ(box, defaults[i]) << i;
        EXPECT_EQ(rep->GetFontFactor(), 1) << "the other values still load";
    }
}

TEST_F(MarkupsFile, LoadedMarkupsAreFinishedVisibleSelectedAndLikeNewOnes)
{
    // Several elements have no attributes at all and so lie with every point at the origin. They
    // too must end up as finished markups.
    ASSERT_TRUE(loadText("<Angles><angle pos1x=\"10\" pos2y=\"10\" /><angle /></Angles>"
                         "<Lines><line pos2x=\"5\" /></Lines><Rulers><ruler pos2x=\"5\" /></Rulers>"
                         "<Fiducials><fiducial /></Fiducials>"
                         "<Contours><contour npoints=\"2\"><points><point /><point x=\"5\" /></points></contour>"
                         "</Contours><Indicators><indicator posx=\"1\" /></Indicators>"));
    // A line made by the ordinary route after the load. It serves as the model for the loaded one
    // below and also passes through the loops, since it joins the same manager.
    MarkupWidgetGroup *fresh = lines().createPlaced({{{0, 0, 0}, {1, 0, 0}}});
    for (zelMarkupManagerBase *m : all()) {
        for (MarkupWidgetGroup *g : m->groups) {
            ASSERT_EQ(g->widgets.size(), 4u);
            EXPECT_TRUE(zelMarkupManagerBase::isSelected(g));
            EXPECT_TRUE(zelMarkupManagerBase::isVisible(g));
            for (vtkAbstractWidget *x : g->widgets) {
                // Being enabled means that the widget is active in its view; processing events
                // means that it answers to the mouse. A loaded markup needs both, or it could be
                // seen but not moved.
                EXPECT_TRUE(x->GetEnabled());
                EXPECT_EQ(x->GetProcessEvents(), 1);
            }
        }
    }
    auto *loadedLine = zelLineWidget::SafeDownCast(firstWidget(lines().groups[0]));
    auto *newLine = zelLineWidget::SafeDownCast(firstWidget(fresh));
    // Compared with the new line and not with a fixed value, so the two stay alike even if the
    // setting for new lines changes.
    EXPECT_EQ(loadedLine->endPointsProcessEvents(), newLine->endPointsProcessEvents());
    EXPECT_EQ(zelAngleWidget3D::SafeDownCast(firstWidget(angles().groups[0]))->widgetState(), vtkAngleWidget::Manipulate);
    EXPECT_EQ(zelDistanceWidget3D::SafeDownCast(firstWidget(rulers().groups[0]))->widgetState(),
              vtkDistanceWidget::Manipulate);
    for (vtkAbstractWidget *x : contours().groups.at(0)->widgets)
        EXPECT_EQ(zelContourWidget::SafeDownCast(x)->widgetState(), vtkContourWidget::Manipulate);
    for (vtkAbstractWidget *x : indicators().groups.at(0)->widgets) {
        auto *i = zelCaptionWidget::SafeDownCast(x);
        EXPECT_EQ(i->dragMode, 1) << "its box can be dragged";
        EXPECT_TRUE(i->captionRepresentation->GetVisibility());
        EXPECT_TRUE(i->captionVisible());
    }
}

TEST_F(MarkupsFile, AFileWithOnlyFiducialsKeepsTheOtherKinds)
{
    placeStyledMarkups();
    const auto before = groupsOfAll();
    const QString path = qvtest::writeFile(
        dir + "/fiducials.xml",
        "<?xml version=\"1.0\"?>\n<BRELLIK Application=\"x\" />\n<Fiducials>\n\t<fiducial label=\"a\" />\n"
        "\t<fiducial label=\"b\" />\n</Fiducials>\n");
    w.askOpenFileName = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };
    reset();
    w.loadMarkupsFrom();
    ASSERT_EQ(fiducials().groups.size(), 2u);
    EXPECT_EQ(zelFiducialWidget::SafeDownCast(firstWidget(fiducials().groups[1]))->labelText(), "1 b");
    const auto after = groupsOfAll();
    // Starts at 1 because position 0 is the fiducials, the one kind the file replaces. The others
    // must still be the very same group objects.
    for (size_t k = 1; k < after.size(); ++k)
        EXPECT_EQ(after[k], before[k]) << "kind " << k;
    // The whole list is compared: each kind without a section is reported in section order, and
    // the load still ends with its success text. One section is enough for the load to count as
    // done.
    EXPECT_EQ(messages, (std::vector<QString>{"Couldn't load Rulers!", "Couldn't load Angles!", "Couldn't load Lines!",
                                              "Couldn't load Polylines!", "Couldn't load Indicators!",
                                              "Markups have been added to the views."}));
}

TEST_F(MarkupsFile, AnEmptySectionEmptiesItsKind)
{
    placeStyledMarkups();
    // A section that is present but empty differs from one that is missing: it replaces the rulers
    // with none, and numbering starts again at 0. The angles have no section here and stay.
    ASSERT_TRUE(loadText("<Rulers />"));
    EXPECT_TRUE(rulers().groups.empty());
    EXPECT_EQ(rulers().nextId, 0);
    EXPECT_EQ(angles().groups.size(), 1u);
}

TEST_F(MarkupsFile, FilesThatLoadNothingChangeNothing)
{
    struct Case
    {
        const char *name;
        QByteArray bytes; // empty name: no file at all
        const char *message;
    };
    // Two outcomes are covered. A file that is missing or does not parse is reported like a
    // missing file. One that parses but has no known section at the top level gets the other text,
    // which includes sections nested too deep and names in the wrong case.
    const std::vector<Case> cases = {
        {"missing", {}, "Couldn't find settings file!"},
        {"not XML", "this is not XML at all \x01\x02", "Couldn't find settings file!"},
        {"truncated", "<?xml version=\"1.0\"?>\n<Angles>\n\t<angle label=\"a\" pos1x=\"1", "Couldn't find settings file!"},
        {"unclosed section", "<Angles><angle /></Angles><Rulers><ruler />", "Couldn't find settings file!"},
        {"empty", "", "Couldn't find settings file!"},
        {"metadata only", "<?xml version=\"1.0\"?>\n<BRELLIK Application=\"Quorvane Viewer\" />\n",
         "Couldn't load any markups from the file!"},
        {"sections in the metadata element", "<BRELLIK><Angles><angle /></Angles></BRELLIK>",
         "Couldn't load any markups from the file!"},
        {"names in the wrong case", "<angles><angle /></angles><FIDUCIALS />", "Couldn't load any markups from the file!"},
    };
    placeStyledMarkups();
    const auto before = groupsOfAll();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/nothing.xml";
        // The same path serves every case, so the file of the case before has to go first.
        // Otherwise the missing-file case would find one.
        QFile::remove(path);
        if (std::string(c.name) != "missing")
            qvtest::writeFile(path, c.bytes);
        reset();
        EXPECT_FALSE(w.loadMarkups(path));
        EXPECT_EQ(last(), c.message);
        EXPECT_EQ(groupsOfAll(), before);
        // The load command shows no success text after it.
        reset();
        w.askOpenFileName = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };
        w.loadMarkupsFrom();
        // The last text is still the failure, so the command added no success message after it.
        // The first half of the loop checked the load itself, this half the command around it.
        EXPECT_EQ(last(), c.message);
    }
}

TEST_F(MarkupsFile, TenBrokenCorpusFilesLeaveTheKindsWithoutASectionAlone)
{
    // The markups fuzz target's corpus, which the replay test runs through the format layer.
    const QString corpus = qEnvironmentVariable("QV_SOURCE_DIR") + "/tests/fuzz/corpus/fuzz_markups_xml";
    const QStringList names = QDir(corpus).entryList(QDir::Files, QDir::Name);
    // Covers an unset environment variable as well: the path then starts at the root of the file
    // system, no names are found there, and the test is skipped instead of failing.
    if (names.isEmpty())
        GTEST_SKIP() << "no markups corpus in " << corpus.toStdString();
    // The files that do not parse first, then the others, ten in all.
    QStringList broken, rest;
    for (const QString &name : names) {
        const QByteArray bytes = readAll(corpus + "/" + name);
        pugi::xml_document d;
        (parseDocument(d, bytes.constData(), std::size_t(bytes.size())) ? rest : broken).push_back(name);
    }
    QStringList chosen = (broken + rest).mid(0, 10);
    ASSERT_EQ(chosen.size(), 10);

    for (const QString &name : chosen) {
        SCOPED_TRACE(name.toStdString());
        placeStyledMarkups();
        const auto before = groupsOfAll();
        const QByteArray bytes = readAll(corpus + "/" + name);
        pugi::xml_document d;
        const bool parses = parseDocument(d, bytes.constData(), std::size_t(bytes.size()));
        // The expectation comes from the same section readers the format layer offers. Each entry
        // asks for a successful parse first, because a document that failed halfway may still hold
        // some sections, and a load must not use those.
        const std::array<bool, 6> has = {parses && readSection<FiducialRecord>(d).has_value(),
                                         parses && readSection<RulerRecord>(d).has_value(),
                                         parses && readSection<AngleRecord>(d).has_value(),
                                         parses && readSection<LineRecord>(d).has_value(),
                                         parses && readSection<ContourRecord>(d).has_value(),
                                         parses && readSection<IndicatorRecord>(d).has_value()};
        const bool loaded = w.loadMarkups(corpus + "/" + name);
        // A load reports success exactly when at least one of the six sections was found.
        EXPECT_EQ(loaded, std::find(has.begin(), has.end(), true) != has.end());
        const auto after = groupsOfAll();
        for (size_t k = 0; k < after.size(); ++k) {
            // Only kinds without a section are checked. What a corpus file puts into the others is
            // arbitrary, so nothing is expected of them here.
            if (!has[k]) {
                EXPECT_EQ(after[k], before[k]) << "kind " << k;
            }
        }
        // Leaves every manager empty, so the next file again starts from exactly one placed markup
        // of each kind.
        for (zelMarkupManagerBase *m : all())
            m->deleteAll();
    }
}

// ---- Loading at scale, its bound, and what a bad file says ----

// Renders of each of the five views while it lives (StartEvent of each render window).
struct RenderCounter
{
    // The arrays have room for exactly five views and are filled by position from the layout's
    // list. A layout with another number of views needs these sizes changed too.
    std::array<int, 5> renders{};
    std::array<vtkRenderWindow *, 5> windows{};
    std::array<unsigned long, 5> tags{};
    vtkNew<vtkCallbackCommand> command;
    explicit RenderCounter(zelQLayoutManager *layout)
    {
        // The callback finds its counter through this raw pointer, so the object must stay where
        // it is for as long as it observes.
        command->SetClientData(this);
        command->SetCallback([](vtkObject *caller, unsigned long, void *self, void *) {
            auto *c = static_cast<RenderCounter *>(self);
            // The comparison yields 0 or 1, so only the counter of the window that started to
            // render goes up. One callback can thus serve all five windows.
            for (size_t i = 0; i < c->windows.size(); ++i)
                c->renders[i] += c->windows[i] == caller;
        });
        const auto views = layout->renderingWindows();
        for (size_t i = 0; i < views.size(); ++i) {
            windows[i] = views[i]->interactor()->GetRenderWindow();
            tags[i] = windows[i]->AddObserver(vtkCommand::StartEvent, command);
        }
    }
    // The observers hold a pointer to this object and have to be gone before it is. The windows
    // must outlive the counter, which holds when it lives in a block inside the test.
    ~RenderCounter()
    {
        for (size_t i = 0; i < windows.size(); ++i)
            windows[i]->RemoveObserver(tags[i]);
    }
};

// The saved file with every section's one element copied n times: positions moved
// and labels numbered (the indicators' labels stay: VTK fits their boxes to the
// text), ids 0 to n - 1, as a save of those markups writes them.
QByteArray manyOfEach(const QByteArray &saved, int n)
{
    pugi::xml_document d;
    EXPECT_TRUE(parseDocument(d, saved.constData(), std::size_t(saved.size())));
    for (pugi::xml_node section = d.first_child(); section; section = section.next_sibling()) {
        // A section has its first element as the pattern for the copies. Sections without one and
        // the metadata element are left as they are.
        const pugi::xml_node one = section.first_child();
        if (!one || std::string(section.name()) == "BRELLIK")
            continue;
        // Starts at 1 because the original counts as number 0, which gives n elements in all. Each
        // copy is made from the untouched original, so the shifts below do not add up from copy to
        // copy.
        for (int i = 1; i < n; ++i) {
            pugi::xml_node copy = section.append_copy(one);
            if (pugi::xml_attribute id = copy.attribute("id"))
                id.set_value(i);
            // The number is appended after a space: the line labelled L1 becomes "L1 3" as copy 3.
            // The labels then tell the copies apart when the saved file is compared.
            if (std::string(section.name()) != "Indicators")
                copy.attribute("label").set_value((std::string(one.attribute("label").value()) + " " + std::to_string(i)).c_str());
            // Each name exists only in some kinds, and the check for an empty attribute skips the
            // rest. Copy 3 moves by 1.5, so a posx of 1.5 becomes 3; steps of a half stay exact in
            // binary and in text.
            for (const char *name : {"posx", "pos1x", "pos2y", "poscz"})
                if (pugi::xml_attribute a = copy.attribute(name))
                    a.set_value(a.as_double() + 0.5 * i);
            // Nodes move the other way, by a quarter for each copy: a y of 10 becomes 9.5 in copy
            // 2. An element without points has no children to visit, so other kinds pass through
            // unchanged.
            for (pugi::xml_node point : copy.child("points").children())
                point.attribute("y").set_value(point.attribute("y").as_double() - 0.25 * i);
        }
    }
    return QByteArray::fromStdString(serializeDocument(d));
}

TEST_F(MarkupsFile, ALoadRendersEachViewOnceOrTwiceAndGivesBackWhatWasSaved)
{
    showWindow();
    placeStyledMarkups();
    const QString one = dir + "/one.xml", again = dir + "/again.xml";
    ASSERT_TRUE(w.saveMarkups(one));
    // 20 of each kind, and the benchmark's 200.
    for (int n : {20, 200}) {
        SCOPED_TRACE(n);
        const QByteArray file = manyOfEach(readAll(one), n);
        const QString path = qvtest::writeFile(dir + "/many.xml", file);
        w.clearAll();
        // Lets renders that clearing has scheduled take place now. Counted later, they would be
        // blamed on the load.
        QTest::qWait(20);
        {
            RenderCounter counter(w.layoutManager);
            ASSERT_TRUE(w.loadMarkups(path));
            // The scheduled renders as well.
            QTest::qWait(50);
            // The bound is the same for 20 and for 200 markups of each kind, so the number of
            // renders must not grow with the size of the file.
            for (size_t i = 0; i < counter.renders.size(); ++i)
                EXPECT_LE(counter.renders[i], 2) << "view " << i << ", not one render per markup";
        }
        for (zelMarkupManagerBase *m : all())
            EXPECT_EQ(m->groups.size(), size_t(n));
        // Each markup is in its view's renderer, and no prop is there twice.
        for (zelMarkupManagerBase *m : all())
            for (MarkupWidgetGroup *g : m->groups)
                for (vtkAbstractWidget *widget : g->widgets)
                    if (widget && widget->GetEnabled()) {
                        // The renderer is the one the widget is active in. Widgets that are null
                        // or switched off are skipped, as they need not be drawn anywhere.
                        vtkRenderer *r = widget->GetCurrentRenderer();
                        ASSERT_NE(nullptr, r);
                        EXPECT_TRUE(r->GetViewProps()->IsItemPresent(widget->GetRepresentation()));
                    }
        for (const auto &view : w.layoutManager->renderingWindows()) {
            vtkRendererCollection *renderers = view->interactor()->GetRenderWindow()->GetRenderers();
            renderers->InitTraversal();
            while (vtkRenderer *r = renderers->GetNextItem()) {
                // A new set for each renderer, so a prop may appear in two renderers but not twice
                // in one. Inserting reports false when the same address is already there.
                std::set<vtkProp *> seen;
                vtkPropCollection *props = r->GetViewProps();
                props->InitTraversal();
                while (vtkProp *p = props->GetNextProp())
                    EXPECT_TRUE(seen.insert(p).second) << "a prop twice in a renderer";
            }
        }
        ASSERT_TRUE(w.saveMarkups(again));
        // An indicator's far box corner is VTK's, fitted to its text with the id.
        const auto comparable = [](const QByteArray &text) {
            // Two things are taken out: the time of the save and the far x of the indicators.
            // Everything else, the far y included, has to match the generated file exactly.
            return QString::fromUtf8(withoutTime(text)).replace(QRegularExpression(" c2x=\"[^\"]*\""), "").toStdString();
        };
        EXPECT_EQ(comparable(readAll(again)), comparable(file));
    }
}

TEST_F(MarkupsFile, AFileOfMoreThanTenThousandMarkupsIsRefusedAndChangesNothing)
{
    // Builds one section with n empty elements. The element name is free, which lets a case use a
    // name that is no markup of that section.
    const auto section = [](const char *name, const char *element, int n) {
        QByteArray text = QByteArray("<") + name + ">";
        for (int i = 0; i < n; ++i)
            text += QByteArray("<") + element + "/>";
        return text + "</" + name + ">";
    };
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // In the first case 4000 and 6001 make 10001, while neither section passes the limit alone:
    // the sum over the file counts. The second shows that elements of an unknown name count as
    // well.
    const std::vector<Case> cases = {
        {"10 001 empty records", section("Fiducials", "fiducial", 4000) + section("Angles", "angle", 6001)},
        {"20 000 empty elements", section("Rulers", "x", 20000)},
    };
    placeStyledMarkups();
    const auto before = groupsOfAll();
    const QString refused = "Couldn't load the markups: the file holds more than 10000 markups!";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const QString path = qvtest::writeFile(dir + "/big.xml", c.bytes);
        w.askOpenFileName = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };
        w.loadMarkupsFrom();
        // Exactly one message: no report for single kinds and no success text follow the refusal.
        EXPECT_EQ(messages, std::vector<QString>{refused});
        EXPECT_EQ(dialogtest::lastInfo(), refused);
        EXPECT_EQ(groupsOfAll(), before);
        // One placed markup of each kind has used id 0, so the next id is 1. A load that had begun
        // to clear or number markups before refusing would have changed it.
        for (zelMarkupManagerBase *m : all())
            EXPECT_EQ(m->nextId, 1);
    }
}

TEST_F(MarkupsFile, AMarkupWithANonFiniteCoordinateIsLeftOutAndNamed)
{
    placeStyledMarkups();
    // Each broken markup has a sound neighbour. The label with escaped brackets checks that the
    // report shows the text as read, with plain brackets.
    const QString path = qvtest::writeFile(
        dir + "/nan.xml",
        "<Fiducials><fiducial label=\"a\" posx=\"1\" /><fiducial label=\"lost &lt;x&gt;\" posy=\"nan\" />"
        "<fiducial label=\"b\" posx=\"2\" /></Fiducials>"
        "<Contours><contour label=\"p\" npoints=\"2\"><points><point x=\"1\" /><point y=\"-inf\" /></points>"
        "</contour><contour label=\"q\" npoints=\"2\"><points><point x=\"1\" /><point y=\"2\" /></points></contour>"
        "</Contours>");
    w.askOpenFileName = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };
    reset();
    w.loadMarkupsFrom();
    EXPECT_EQ(last(), "Markups have been added to the views.");
    const QStringList info = dialogtest::infoLines();
    // The number is the place in the section counted from 1, so the second fiducial is called
    // Markup 2.
    EXPECT_TRUE(info.contains(
        "Markup 2 of \"Fiducials\" (label \"lost <x>\") was not loaded: a coordinate is not a finite number."))
        << info.join('\n').toStdString();
    EXPECT_TRUE(info.contains(
        "Markup 1 of \"Contours\" (label \"p\") was not loaded: a coordinate is not a finite number."));
    ASSERT_EQ(fiducials().groups.size(), 2u);
    double p[1][3];
    ASSERT_TRUE(fiducials().widget(fiducials().groups[1], 0)->readPoints(p));
    EXPECT_EQ(p[0][0], 2) << "not moved to 0";
    // Ids are given only to markups that are loaded. The first fiducial gets 0, the broken one
    // gets none, and the third in the file becomes 1.
    EXPECT_EQ(fiducials().widget(fiducials().groups[1], 0)->labelText(), "1 b");
    // A single bad node leaves out its whole polyline, not just the node. What remains is the
    // other one, recognised by its label.
    ASSERT_EQ(contours().groups.size(), 1u);
    EXPECT_EQ(contours().widget(contours().groups[0], 0)->label, "q");
    EXPECT_EQ(angles().groups.size(), 1u) << "a kind without a section stays";

    // Thousands of them: ten named, one line for the rest.
    QByteArray many = "<Rulers>";
    for (int i = 0; i < 3000; ++i)
        many += "<ruler pos1x=\"nan\" />";
    qvtest::writeFile(path, many + "<ruler label=\"kept\" /></Rulers>");
    // Remembers how long the log is, so that mid can cut off the older lines and leave those this
    // load has added.
    const int lines = dialogtest::infoLines().size();
    ASSERT_TRUE(w.loadMarkups(path));
    const QStringList added = dialogtest::infoLines().mid(lines);
    ASSERT_GE(added.size(), 11);
    // Index 9 is the tenth line. Of 3000 broken rulers ten are named, and the line after them sums
    // up the remaining 2990.
    EXPECT_EQ(added[9], "Markup 10 of \"Rulers\" (label \"\") was not loaded: a coordinate is not a finite number.");
    EXPECT_EQ(added[10], "2990 more markups with a coordinate that is not a finite number were not loaded.");
    ASSERT_EQ(rulers().groups.size(), 1u);
    EXPECT_EQ(rulers().widget(rulers().groups[0], 0)->label, "kept");
}

TEST_F(MarkupsFile, AMalformedFileSaysWhatTheParserFound)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString found; // the Information line after the status text
    };
    // Positions count bytes from 0. The truncated text is 57 bytes long, so byte 56 is its last
    // one. The binary case passes its length of 5 explicitly, because its first byte is a zero and
    // would otherwise end the string at once.
    const std::vector<Case> cases = {
        {"truncated body", "<?xml version=\"1.0\"?>\n<Angles>\n\t<angle label=\"a\" pos1x=\"1",
         "The markups file is not well-formed XML: Error parsing element attribute (at byte 56)."},
        {"empty", "", "The markups file is not well-formed XML: No document element found (at byte 0)."},
        {"binary", QByteArray("\x00\x01\x02<\xff", 5),
         "The markups file is not well-formed XML: No document element found (at byte 5)."},
    };
    placeStyledMarkups();
    const auto before = groupsOfAll();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const QString path = qvtest::writeFile(dir + "/bad.xml", c.bytes);
        const int lines = dialogtest::infoLines().size();
        EXPECT_FALSE(w.loadMarkups(path));
        EXPECT_EQ(messages, std::vector<QString>{"Couldn't find settings file!"});
        // The log gets two lines, the status text first and the parser's finding after it. The
        // status bar shows the first alone.
        EXPECT_EQ(dialogtest::infoLines().mid(lines), (QStringList{"Couldn't find settings file!", c.found}));
        EXPECT_EQ(groupsOfAll(), before);
    }
    // A missing file has nothing to describe.
    const int lines = dialogtest::infoLines().size();
    EXPECT_FALSE(w.loadMarkups(dir + "/none.xml"));
    EXPECT_EQ(dialogtest::infoLines().mid(lines), QStringList{"Couldn't find settings file!"});
}

// Drawn in the axial view to the node limit of the file, by clicks and by a
// stroke: the drawing ends there, a press on the full line adds no node, and the
// file gives back every node.
TEST_F(MarkupsFile, APolylineDrawnToTheNodeLimitEndsThereAndLoadsBackNodeForNode)
{
    // Mouse positions are given in pixels and have to be turned into points of the slice, which
    // needs a view of real size.
    showWindow();
    vtkRenderWindowInteractor *axial = w.layoutManager->sliceViewsManager->sliceWindows[2]->interactor();
    // The position is stored in the interactor before the event is sent, since the handlers read
    // it from there. In the other order each event would act at the place of the one before.
    const auto event = [&](unsigned long id, int x, int y) {
        axial->SetEventInformation(x, y);
        axial->InvokeEvent(id);
    };
    // A move goes ahead of the press, as with a real mouse, so the widget knows the pointer's
    // place before the button goes down.
    const auto click = [&](int x, int y) {
        event(vtkCommand::MouseMoveEvent, x, y);
        event(vtkCommand::LeftButtonPressEvent, x, y);
        event(vtkCommand::LeftButtonReleaseEvent, x, y);
    };
    const QString ended = "A polyline holds at most 10000 nodes: its placement has ended.";
    std::vector<Nodes> drawn;
    for (bool stroke : {false, true}) {
        SCOPED_TRACE(stroke ? "stroke" : "clicks");
        MarkupWidgetGroup *g = contours().createByMouseClicks();
        ASSERT_NE(g, nullptr);
        zelContourWidget *drawing = nullptr;
        for (vtkAbstractWidget *x : g->widgets) {
            auto *c = zelContourWidget::SafeDownCast(x);
            // Straight segments: a press half-way between two nodes is on the line.
            vtkBezierContourLineInterpolator::SafeDownCast(c->contourRepresentation->GetLineInterpolator())
                ->SetMaximumCurveLineSegments(1);
            c->SetContinuousDraw(stroke);
            // The group has a widget in several views, but the events are sent to the axial
            // interactor. The widget that belongs to it is the one that receives them and holds
            // the drawing.
            if (x->GetInteractor() == axial)
                drawing = c;
        }
        ASSERT_NE(drawing, nullptr);
        // The two polylines lie at different heights, so a press meant for the second does not
        // land on the first.
        const int y = stroke ? 120 : 40;
        event(vtkCommand::MouseMoveEvent, 20, y);
        event(vtkCommand::LeftButtonPressEvent, 20, y);
        // A stroke keeps the button down, and the moves that follow add its nodes. For single
        // clicks the button has to come up again after the first node.
        if (!stroke)
            event(vtkCommand::LeftButtonReleaseEvent, 20, y);
        ASSERT_EQ(drawing->widgetState(), vtkContourWidget::Define);
        // Most nodes straight into the drawing's representation, close to the first.
        auto *rep = drawing->contourRepresentation.Get();
        double first[3];
        rep->GetNthNodeWorldPosition(0, first);
        // Stops three nodes below the limit, so the mouse places only the last ones. Each added
        // node is shifted a little further in x, which keeps all of them distinct while the whole
        // run stays about one unit long.
        while (rep->GetNumberOfNodes() < kMaxContourNodes - 3) {
            const double p[3] = {first[0] + 1e-4 * rep->GetNumberOfNodes(), first[1], first[2]};
            rep->AddNodeAtWorldPosition(const_cast<double *>(p));
        }
        reset();
        // Three to go: the third ends the drawing, the next takes nothing.
        for (int k = 1; k <= 4; ++k) {
            if (stroke)
                event(vtkCommand::MouseMoveEvent, 20 + 30 * k, y);
            else
                click(20 + 30 * k, y);
            // Counted from the limit, the steps give two below, one below, the limit itself and
            // the limit again: min holds the expected number there for the fourth try.
            EXPECT_EQ(rep->GetNumberOfNodes(), std::min(kMaxContourNodes, kMaxContourNodes - 3 + k)) << k;
        }
        if (stroke)
            event(vtkCommand::LeftButtonReleaseEvent, 200, y);
        EXPECT_EQ(drawing->widgetState(), vtkContourWidget::Manipulate);
        // A single message, although a fourth attempt came after the one that ended the drawing.
        EXPECT_EQ(messages, std::vector<QString>{ended});
        EXPECT_EQ(dialogtest::lastInfo(), ended);
        // Half-way between the last two nodes.
        click(95, y);
        EXPECT_EQ(rep->GetNumberOfNodes(), kMaxContourNodes) << "no node added on the full line";
        drawn.push_back(nodesOf(drawing));
        for (vtkAbstractWidget *x : g->widgets)
            EXPECT_TRUE(nodesOf(zelContourWidget::SafeDownCast(x)) == drawn.back()) << "every view has them, as doubles";
    }

    const QString path = dir + "/limit.xml";
    ASSERT_TRUE(w.saveMarkups(path));
    w.clearAll();
    ASSERT_TRUE(w.loadMarkups(path));
    ASSERT_EQ(contours().groups.size(), 2u);
    // The groups load in file order, which is the order of drawing: the clicked line first and the
    // stroke second.
    for (size_t k = 0; k < 2; ++k)
        for (vtkAbstractWidget *x : contours().groups[k]->widgets)
            EXPECT_TRUE(nodesOf(zelContourWidget::SafeDownCast(x)) == drawn[k]) << k;
}

// ---- Crosshair thickness ----

TEST_F(MarkupsFile, CrosshairThicknessSetsTheFourMarkersAndBothCursors)
{
    // The text of the entry decides, not its numeric value: "2.0" gives 2, while "2" is not a
    // known entry and falls back to 1. The same fallback holds for "7.0" and for an empty text.
    const std::vector<std::pair<const char *, double>> cases = {
        {"0.5", 0.5}, {"1.0", 1}, {"2.0", 2}, {"3.0", 3}, {"4.0", 4}, {"5.0", 5}, {"6.0", 6}, {"7.0", 1}, {"", 1},
        {"2", 1}};
    std::vector<zelAxes3D *> axes = {fiducials().callback->marker(), rulers().callback->marker(),
                                     angles().callback->marker(), lines().callback->marker(),
                                     w.volumeView()->cursorAxes, w.surfaceView()->cursorAxes};
    // The indicator's and polyline's markers are not the crosshair's.
    const std::vector<zelAxes3D *> untouched = {indicators().callback->marker(), contours().callback->marker()};
    // The width 9 is none of the expected results, so a line that still has it was not reached.
    // Here that is what the test wants, since these two markers must stay as they are.
    for (zelAxes3D *a : untouched)
        a->SetLineWidth(9);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        // Set again before every case. Otherwise a case expecting 1 could pass on the width left
        // by the one before.
        for (zelAxes3D *a : axes)
            a->SetLineWidth(9);
        QAction action(c.first);
        w.setCrosshairThickness(&action);
        // The width is read from the three line actors of each marker, so a setting that reached
        // only one axis would be noticed. The property stores floats, hence the cast.
        for (zelAxes3D *a : axes)
            for (vtkActor *line : {a->xAxisActor.Get(), a->yAxisActor.Get(), a->zAxisActor.Get()})
                EXPECT_EQ(line->GetProperty()->GetLineWidth(), float(c.second));
        for (zelAxes3D *a : untouched)
            for (vtkActor *line : {a->xAxisActor.Get(), a->yAxisActor.Get(), a->zAxisActor.Get()})
                EXPECT_EQ(line->GetProperty()->GetLineWidth(), 9.0f);
    }
    // The menu's own entries reach it.
    QAction *four = dialogtest::menuEntry(w.markupMenu, {"Crosshair Thickness", "4.0"});
    ASSERT_NE(four, nullptr);
    // Goes through the menu entry, so the check also covers the link from the action to the
    // command and the text the entry carries.
    four->trigger();
    EXPECT_EQ(w.volumeView()->cursorAxes->xAxisActor->GetProperty()->GetLineWidth(), 4.0f);
}

} // namespace

// ---- Bulk commands and reloads ----

namespace {

// The resident memory of this process, in bytes.
double residentBytes()
{
    // The second field of this Linux file is the resident size, counted in memory pages, and is
    // multiplied by the page size. Without the file the result is 0, which the calling test rules
    // out before it compares anything.
    QFile status("/proc/self/statm");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) : 0;
}

} // namespace

TEST_F(MarkupsFile, EachBulkCommandOfADockRendersEachViewOnce)
{
    showWindow();
    placeStyledMarkups();
    const QString one = dir + "/one.xml";
    ASSERT_TRUE(w.saveMarkups(one));
    // 100 of each kind the docks below command, and no others (each render draws them all).
    pugi::xml_document d;
    const QByteArray many = manyOfEach(readAll(one), 100);
    ASSERT_TRUE(parseDocument(d, many.constData(), std::size_t(many.size())));
    for (pugi::xml_node section = d.first_child(), next; section; section = next) {
        // The next sibling is fetched first, because the current node may be removed below and can
        // then no longer be asked for it.
        next = section.next_sibling();
        const std::string name = section.name();
        if (name != "BRELLIK" && name != "Rulers" && name != "Fiducials" && name != "Contours")
            d.remove_child(section);
    }
    const QString path = qvtest::writeFile(dir + "/many.xml", QByteArray::fromStdString(serializeDocument(d)));
    w.clearAll();
    ASSERT_TRUE(w.loadMarkups(path));
    // Shows that the unwanted sections are really gone: the managers were cleared before the load,
    // and no angles came in.
    ASSERT_EQ(angles().groups.size(), 0u);
    struct Dock
    {
        const char *name;
        QObject *panel;
        zelMarkupManagerBase *manager;
        // The slot's full signature, or null for a dock that is not asked for this step.
        const char *visibilitySlot;
    };
    // The family's, and the two kinds with visibility steps of their own.
    const std::vector<Dock> docks = {
        {"ruler", w.rulerPanel, &rulers(), "ruler_visibility_checkbox_cb(bool)"},
        {"fiducial", w.fiducialPanel, &fiducials(), nullptr},
        {"polyline", w.polylinePanel, &contours(), nullptr},
    };
    // Counted apart, with the renders they schedule.
    const auto rendersOf = [&](const std::function<void()> &command) {
        QTest::qWait(20);
        RenderCounter counter(w.layoutManager);
        command();
        QTest::qWait(50);
        return counter.renders;
    };
    for (const Dock &d : docks) {
        SCOPED_TRACE(d.name);
        struct Command
        {
            const char *slot;
            bool argument, hasArgument;
        };
        std::vector<Command> commands = {{"showAll(bool)", false, true}, {"toggleVisibility()", false, false}};
        if (d.visibilitySlot)
            commands.push_back({d.visibilitySlot, false, true});
        // Showing everything comes last. The check after this loop hides the unselected half and
        // expects the other half to be visible, which needs all of them shown at the start.
        commands.push_back({"showAll(bool)", true, true});
        for (const Command &c : commands) {
            SCOPED_TRACE(c.slot);
            // The call by name wants the bare method name, so the text is cut at the bracket:
            // "showAll(bool)" becomes "showAll".
            const QByteArray name = QByteArray(c.slot).left(QByteArray(c.slot).indexOf('('));
            const auto renders = rendersOf([&] {
                // A direct call runs the slot at once, inside the counted span, and not later from
                // the event loop.
                const bool called = c.hasArgument ? QMetaObject::invokeMethod(d.panel, name.constData(),
                                                                              Qt::DirectConnection, Q_ARG(bool, c.argument))
                                                  : QMetaObject::invokeMethod(d.panel, name.constData(),
                                                                              Qt::DirectConnection);
                // False when no slot fits the name and argument. Without this check a misspelt
                // name would cause no renders and pass the test.
                EXPECT_TRUE(called);
            });
            for (size_t i = 0; i < renders.size(); ++i)
                EXPECT_LE(renders[i], 1) << "view " << i;
            EXPECT_EQ(d.manager->groups.size(), 100u);
        }
        // Half of them unselected, and those hidden at once.
        for (size_t i = 0; i < d.manager->groups.size(); i += 2)
            zelMarkupManagerBase::setGroupSelected(d.manager->groups[i], false);
        const auto renders = rendersOf([&] { EXPECT_TRUE(QMetaObject::invokeMethod(d.panel, "hideUnselected")); });
        for (size_t i = 0; i < renders.size(); ++i)
            EXPECT_LE(renders[i], 1) << "view " << i;
        for (size_t i = 0; i < d.manager->groups.size(); ++i)
            EXPECT_EQ(zelMarkupManagerBase::isVisible(d.manager->groups[i]), i % 2 == 1) << i;
    }

    // Delete Selected of the 100 rulers, all selected: the views render once.
    rulers().setAllSelected(true);
    w.updateProjectTree(128);
    const auto renders = rendersOf([&] { EXPECT_TRUE(QMetaObject::invokeMethod(w.rulerPanel, "delete_selected_cb")); });
    EXPECT_TRUE(rulers().groups.empty());
    for (size_t i = 0; i < renders.size(); ++i)
        EXPECT_LE(renders[i], 1) << "view " << i;
    // Deleting through one dock must leave the markups of the other kinds in place.
    EXPECT_EQ(fiducials().groups.size(), 100u);
}

TEST_F(MarkupsFile, AReloadGivesItsMemoryBack)
{
    showWindow();
    placeStyledMarkups();
    const QString one = dir + "/one.xml";
    ASSERT_TRUE(w.saveMarkups(one));
    // 50 of each kind hold more than half the resident memory of the loaded window
    // (about 570 of 960 MiB), so a kept copy shows well past the 10 %; and Delete All
    // without the hand-back gives back under 1 %.
    const QString path = qvtest::writeFile(dir + "/many.xml", manyOfEach(readAll(one), 50));
    w.clearAll();
    QTest::qWait(20);
    // Loads the file, lets the scheduled renders finish, checks the counts and then measures. The
    // checks are non-fatal ones because a lambda that returns a value cannot hold a fatal
    // assertion.
    const auto loaded = [&] {
        EXPECT_TRUE(w.loadMarkups(path));
        QTest::qWait(50);
        for (zelMarkupManagerBase *m : all())
            EXPECT_EQ(m->groups.size(), 50u);
        return residentBytes();
    };
    const double first = loaded();
    // A result of 0 means the memory could not be read, and every comparison below would then be
    // without meaning.
    ASSERT_GT(first, 0);
    // The second load finds the first one's markups still in place, so the old and the new ones
    // may exist side by side for a while. What counts is the size after that.
    const double second = loaded();
    w.clearAll();
    QTest::qWait(20);
    // Delete All gives back what the markups held.
    const double cleared = residentBytes();
    // The limit is relative to the loaded state: of 960 MiB, clearing has to bring the process
    // down to 864 MiB or less.
    EXPECT_LE(cleared, second * 0.9) << (second - cleared) / 1048576 << " MiB given back of " << second / 1048576;
    const double third = loaded();
    EXPECT_LE(second, first * 1.1) << "the same file again: " << (second - first) / 1048576 << " MiB more";
    // Measured against the first load and not the second, so a small gain with each load cannot
    // hide by moving the reference along.
    EXPECT_LE(third, first * 1.1) << "after Delete All: " << (third - first) / 1048576 << " MiB more";
}

