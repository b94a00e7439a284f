/*
 * Sends mouse events to an 80 by 80 widget and counts its change signal to pin down when a press
 * picks an axis. A press selects the label nearest to the cursor and emits if the current axis
 * changes. With auto reset the release puts the axis back to None without a signal, so the same
 * label can be picked again. The click positions come from the widget's own label positions, so
 * the tests do not depend on the layout.
 */
#include "platform/zelqaxeswidget.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using TVX::zelQAxes;
using TVX::zelQAxesWidget;

namespace {
const zelQAxes::Axis allAxes[] = {zelQAxes::Right,    zelQAxes::Left,     zelQAxes::Superior,
                                  zelQAxes::Inferior, zelQAxes::Anterior, zelQAxes::Posterior};

// The signal spy stores arguments as variants, so the axis has to be unpacked by its registered
// type.
zelQAxes::Axis axisOf(const QList<QVariant> &args)
{
    return args.at(0).value<zelQAxes::Axis>();
}
} // namespace

TEST(AxesWidget, EachLabelClickEmitsItsAxisOnceAndAutoResetGoesBackSilently)
{
    zelQAxesWidget widget;
    widget.setProperty("autoReset", true);
    EXPECT_TRUE(widget.autoReset());
    widget.resize(80, 80);
    widget.show();
    // The widget must be on screen before it is sent mouse events.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));

    QSignalSpy spy(&widget, &zelQAxesWidget::currentAxisChanged);
    for (zelQAxes::Axis axis : allAxes) {
        SCOPED_TRACE(int(axis));
        spy.clear();
        const QPoint at = widget.axisPosition(axis).toPoint();
        ASSERT_TRUE(widget.rect().contains(at));
        QTest::mousePress(&widget, Qt::LeftButton, {}, at);
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(axisOf(spy.at(0)), axis);
        EXPECT_EQ(widget.currentAxis(), axis);
        QTest::mouseRelease(&widget, Qt::LeftButton, {}, at);
        EXPECT_EQ(spy.count(), 1) << "the reset on release is silent";
        EXPECT_EQ(widget.currentAxis(), zelQAxes::None);
        // The same label again emits again, because the pick went back to None.
        QTest::mouseClick(&widget, Qt::LeftButton, {}, at + QPoint(1, 1));
        EXPECT_EQ(spy.count(), 2);
    }
}

TEST(AxesWidget, WithoutAutoResetOnlyChangesEmit)
{
    zelQAxesWidget widget;
    widget.resize(80, 80);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QSignalSpy spy(&widget, &zelQAxesWidget::currentAxisChanged);

    const QPoint right = widget.axisPosition(zelQAxes::Right).toPoint();
    QTest::mouseClick(&widget, Qt::LeftButton, {}, right);
    // The second click finds Right already current and must stay silent, leaving the count at 1.
    QTest::mouseClick(&widget, Qt::LeftButton, {}, right);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(widget.currentAxis(), zelQAxes::Right);

    QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.axisPosition(zelQAxes::Posterior).toPoint());
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(axisOf(spy.at(1)), zelQAxes::Posterior);

    // Setting the value in code follows the same rule: the current axis is silent, while a change
    // to None emits.
    widget.setCurrentAxis(zelQAxes::Posterior);
    EXPECT_EQ(spy.count(), 2);
    widget.setCurrentAxis(zelQAxes::None);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(axisOf(spy.at(2)), zelQAxes::None);

    // A right click picks nothing.
    QTest::mouseClick(&widget, Qt::RightButton, {}, right);
    EXPECT_EQ(spy.count(), 3);
}

TEST(AxesWidget, NearestLabelWinsAndTheAxisTypeIsRegistered)
{
    zelQAxesWidget widget;
    widget.resize(80, 80);
    for (zelQAxes::Axis axis : allAxes)
        EXPECT_EQ(widget.axisAt(widget.axisPosition(axis) + QPointF(2, -2)), axis);
    // The Left label is nearest to the right edge of the widget.
    EXPECT_EQ(widget.axisAt(QPointF(79, 40)), zelQAxes::Left);
    EXPECT_EQ(widget.axisAt(QPointF(40, 0)), zelQAxes::Superior);
    EXPECT_NE(QMetaType::type("TVX::zelQAxes::Axis"), QMetaType::UnknownType);
    EXPECT_STREQ(QMetaEnum::fromType<zelQAxes::Axis>().valueToKey(zelQAxes::Anterior), "Anterior");
}
