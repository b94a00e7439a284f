/*
 * Exercises the splash screen both directly, by calling tickStep and setProgress on a local
 * object, and through showSplashIfWanted, which returns null or blocks until the progress is
 * complete. The direct tests need no timer or worker thread, so they can check exact steps,
 * signals and repaints. The start-up tests measure elapsed time and follow the worker thread until
 * its object is deleted.
 */
#include "testsupport.h"

#include "app/brelsplashscreen.h"
#include "app/startup.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>
#include <memory>

using BRELLIK_NAMESPACE::BrelSplashScreen;

namespace {
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the event go on to the splash, so counting does not suppress the
        // painting.
        return false;
    }
};

QPixmap testPixmap()
{
    QPixmap p(512, 512);
    p.fill(Qt::darkBlue);
    return p;
}
} // namespace

TEST(Splash, TicksClimbByFourAndFinishAtTheTwentyFifth)
{
    BrelSplashScreen splash(testPixmap());
    QSignalSpy finished(&splash, &BrelSplashScreen::finished);
    // Tick 24 gives 96 and no signal; tick 25 gives 100 and the first one.
    for (int tick = 1; tick <= 25; ++tick) {
        splash.tickStep();
        EXPECT_EQ(splash.progress(), qMin(4 * tick, 100)) << "tick " << tick;
        EXPECT_EQ(finished.count(), tick == 25 ? 1 : 0) << "tick " << tick;
    }
    splash.tickStep(); // a late tick changes nothing but emits again, harmlessly
    EXPECT_EQ(splash.progress(), 100);
    EXPECT_EQ(finished.count(), 2);
}

TEST(Splash, SetProgressClampsAndRepaintsOnlyOnChange)
{
    BrelSplashScreen splash(testPixmap());
    EXPECT_EQ(splash.progressMessage(), "Version: 1.0.1106");
    EXPECT_EQ(splash.messageAlignment(), 196);
    EXPECT_EQ(splash.progressRect, QRect(16, 512 - 38, 512 - 32, 22));
    EXPECT_EQ(splash.progressColor, QColor(0, 200, 0, 255));
    EXPECT_FALSE(splash.isEnabled());

    PaintCounter counter;
    splash.installEventFilter(&counter);
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    QTest::qWait(50);

    // The rows depend on their order, since each starts from the progress the previous one left.
    // For example, -5 clamps to the 0 already shown and causes no repaint, while 150 clamps to 100
    // and does after 40.
    const struct { int value; int shown; bool repaint; } cases[] = {
        {-5, 0, false}, {40, 40, true}, {40, 40, false}, {150, 100, true}, {100, 100, false}, {0, 0, true},
    };
    for (const auto &c : cases) {
        counter.paints = 0;
        splash.setProgress(c.value);
        // Paint events arrive through the event loop, so it has to run before the count means
        // anything.
        QTest::qWait(30);
        EXPECT_EQ(splash.progress(), c.shown) << c.value;
        EXPECT_EQ(counter.paints > 0, c.repaint) << c.value;
    }
}

TEST(Splash, StartUpSplashWaitsForTheAnimationAndJoinsItsThread)
{
    {
        QSettings s;
        s.setValue("ApplicationSettings/ShowSplash", true);
    }
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<BrelSplashScreen> splash(showSplashIfWanted());
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(splash);
    EXPECT_GE(elapsed, 2000);
    EXPECT_LT(elapsed, 4000);
    EXPECT_EQ(splash->progress(), 100);
    // Rectangle and colour differ from those of a directly constructed splash, so the start-up
    // path sets its own.
    EXPECT_EQ(splash->progressRect, QRect(20, 470, 472, 22));
    EXPECT_EQ(splash->progressColor, QColor(0, 180, 0, 255));
    EXPECT_TRUE(splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Taken while the splash still exists to be asked; the QPointer turns null once the thread
    // object is deleted.
    QPointer<QThread> thread = splash->workerThread();
    splash.reset();
    ASSERT_TRUE(thread);
    EXPECT_TRUE(thread->isFinished());
    // No event loop is running here, so the deferred deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(thread);
}

TEST(Splash, NoSplashWhenTheSettingIsOff)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(showSplashIfWanted(), nullptr);
    EXPECT_LT(clock.elapsed(), 500);
}
