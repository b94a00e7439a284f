/*
 * Checks the registry of dock widgets against real QMainWindow and QDockWidget objects that are
 * mostly never shown. Adding a dock looks up the main window, wraps the content in a dock parented
 * to that window and records it under its name; lookups then go by that exact name. The registry
 * is a single shared instance, so the tests rely on docks leaving it when their window or content
 * is destroyed. Deleting a dock removes it at once, while deleting its content removes the dock
 * when deferred deletes are delivered.
 */
#include "gui/zelqdockwidgetmanager.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>

#include <gtest/gtest.h>

using TVX::findMainWindow;
using TVX::zelQDockWidgetManager;

namespace {
zelQDockWidgetManager *registry() { return zelQDockWidgetManager::instance(); }
// A null receiver means all objects. This delivers pending deleteLater calls without running an
// event loop, so a test decides when the "next turn" happens.
void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
} // namespace

TEST(DockRegistry, NeedsAMainWindow)
{
    EXPECT_EQ(findMainWindow(), nullptr);
    // The label lives on the stack, so a refused add must not take ownership of it.
    QLabel orphan("content");
    EXPECT_EQ(registry()->addDockWidget("Orphan", &orphan, 1, 3), nullptr);
    QMainWindow window;
    EXPECT_EQ(findMainWindow(), &window);
    EXPECT_EQ(registry(), zelQDockWidgetManager::instance());
}

TEST(DockRegistry, LookupsAreExactAndTheFirstCreatedWins)
{
    QMainWindow window;
    QDockWidget *first = registry()->addDockWidget("Volume", new QLabel("first"), 1, 3);
    QDockWidget *second = registry()->addDockWidget("Volume", new QLabel("second"), 2, 3);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    const struct { const char *name; QDockWidget *dock; } cases[] = {
        {"Volume", first}, {"volume", nullptr}, {"VOLUME", nullptr}, {"Nothing", nullptr}, {"", nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(registry()->dockWidget(c.name), c.dock) << c.name;
        EXPECT_EQ(registry()->widget(c.name), c.dock ? c.dock->widget() : nullptr) << c.name;
    }
    // The list keeps both docks of the same name in creation order, although a lookup by name
    // reaches just the first.
    EXPECT_EQ(registry()->dockWidgets(), QList<QDockWidget *>({first, second}));

    QLabel *replacement = new QLabel("replacement");
    // The lookup must ask the dock for its present content; a content pointer remembered at
    // registration would fail here.
    first->setWidget(replacement);
    EXPECT_EQ(registry()->widget("Volume"), replacement);
}

TEST(DockRegistry, AreasFeaturesSizesAndVisibility)
{
    QMainWindow window;
    // The area numbers are Qt's flag values. 0 names no area and 3 is left and right together (1 +
    // 2), so these docks are created but placed nowhere.
    const struct { int area; Qt::DockWidgetArea placed; } cases[] = {
        {1, Qt::LeftDockWidgetArea}, {2, Qt::RightDockWidgetArea}, {4, Qt::TopDockWidgetArea},
        {8, Qt::BottomDockWidgetArea}, {0, Qt::NoDockWidgetArea}, {3, Qt::NoDockWidgetArea},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QByteArray name = "Dock" + QByteArray::number(n++);
        auto *content = new QLabel("x");
        QDockWidget *dock = registry()->addDockWidget(name.constData(), content, c.area, 12);
        ASSERT_NE(dock, nullptr);
        EXPECT_EQ(window.dockWidgetArea(dock), c.placed) << c.area;
        EXPECT_EQ(dock->parentWidget(), &window);
        EXPECT_EQ(dock->widget(), content);
        EXPECT_EQ(content->parentWidget(), dock);
        EXPECT_TRUE(dock->isHidden());
        EXPECT_EQ(dock->objectName(), QString::fromLatin1(name));
        EXPECT_EQ(dock->windowTitle(), QString::fromLatin1(name));
        EXPECT_EQ(registry()->dockWidget(QString::fromLatin1(name)), dock);
        EXPECT_EQ(dock->maximumSize(), QSize(524287, 524287));
        EXPECT_EQ(dock->minimumSize(), QSize(10, 10));
        // 7 is closable, movable and floatable together (1 + 2 + 4).
        EXPECT_EQ(int(dock->features()), 7);
        // 12 is top and bottom (4 + 8), yet the first case sits on the left: the allowed areas do
        // not limit the initial placement.
        EXPECT_EQ(int(dock->allowedAreas()), 12);
    }
}

TEST(DockRegistry, RegisterWidgetRefusesDuplicatesAndNull)
{
    QLabel a("a"), b("b");
    a.show();
    b.show();
    EXPECT_TRUE(registry()->registerWidget("DOCK_Test", &a));
    // A successful registration hides the widget; the refused duplicate below leaves its widget as
    // it was.
    EXPECT_TRUE(a.isHidden());
    EXPECT_FALSE(registry()->registerWidget("DOCK_Test", &b));
    EXPECT_FALSE(b.isHidden());
    EXPECT_FALSE(registry()->registerWidget("DOCK_Null", nullptr));
    EXPECT_TRUE(registry()->registerWidget("DOCK_Null", &b)); // the null call added no entry
}

TEST(DockRegistry, DeletedContentTakesItsDockOnTheNextTurn)
{
    QMainWindow window;
    QPointer<QDockWidget> dock = registry()->addDockWidget("Ruler", new QLabel("ruler"), 2, 3);
    QDockWidget *other = registry()->addDockWidget("Angle", new QLabel("angle"), 2, 3);
    // The dock outlives its content until the deferred deletes run, so code in between can still
    // meet a dock whose widget is null.
    delete dock->widget();
    EXPECT_TRUE(dock);
    runDeferredDeletes();
    EXPECT_FALSE(dock);
    EXPECT_EQ(registry()->dockWidget("Ruler"), nullptr);
    EXPECT_EQ(registry()->dockWidgets(), QList<QDockWidget *>({other}));
}

TEST(DockRegistry, DeletedDockIsGoneAtOnce)
{
    QMainWindow window;
    QDockWidget *dock = registry()->addDockWidget("Line", new QLabel("line"), 2, 3);
    QDockWidget *other = registry()->addDockWidget("Polyline", new QLabel("polyline"), 2, 3);
    delete dock;
    EXPECT_EQ(registry()->dockWidget("Line"), nullptr);
    EXPECT_EQ(registry()->widget("Line"), nullptr);
    EXPECT_EQ(registry()->dockWidgets(), QList<QDockWidget *>({other}));
    runDeferredDeletes();
    EXPECT_EQ(registry()->dockWidget("Polyline"), other);
}
