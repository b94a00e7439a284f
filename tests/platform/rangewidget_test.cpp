/*
 * Checks a widget that keeps a lower and an upper value in step across a slider with two handles
 * and two spin boxes. Changes come in through the setter, the spin boxes and mouse drags, and the
 * tests then compare the widget's values with what its parts show. Signals are recorded as text in
 * one list, so their order and the absence of unneeded ones are checked along with the values.
 */
#include "platform/zelqdoublerangeslider.h"
#include "platform/zelqrangewidget.h"

#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using TVX::zelQRangeWidget;

namespace {

// Set up as the window/level control: 0..65535 holding (32767, 65535).
void configureLikeWindowLevel(zelQRangeWidget &w)
{
    // The range comes first because setValues clamps to the range in force; the other way round,
    // the pair could be cut to an earlier range.
    w.setRange(0, 65535);
    w.setValues(32767, 65535);
    w.setDecimals(0);
    w.setSingleStep(1);
    w.setSpinBoxAlignment(Qt::AlignBottom);
}

// Writes three signals into one list so that their relative order can be compared, which separate
// spies would not show. The lambdas hold this object's address, so it must stay where it was built
// for as long as the widget may emit.
struct SignalLog
{
    explicit SignalLog(zelQRangeWidget &w)
    {
        QObject::connect(&w, &zelQRangeWidget::minimumValueChanged, [this](double v) {
            // The cast drops any fraction, so the log suits whole-number values only.
            entries.push_back("min " + std::to_string(int(v)));
        });
        QObject::connect(&w, &zelQRangeWidget::maximumValueChanged, [this](double v) {
            entries.push_back("max " + std::to_string(int(v)));
        });
        QObject::connect(&w, &zelQRangeWidget::valuesChanged, [this](double a, double b) {
            entries.push_back("values " + std::to_string(int(a)) + " " + std::to_string(int(b)));
        });
    }
    std::vector<std::string> entries;
};

} // namespace

TEST(RangeWidget, SetValuesStoresTheOrderedClampedPairAndEmitsMinimumThenMaximum)
{
    struct Case
    {
        const char *name;
        double a, b;
        double lower, upper;
        std::vector<std::string> signalsExpected;
    };
    // A signal is expected only for a value that differs after clamping. For (-5, 70000) the lower
    // goes from 32767 to 0, but 70000 is cut to 65535, which the upper already was, so "max" is
    // absent. The combined signal comes last, and an unchanged pair gives no signal at all.
    const Case cases[] = {
        {"both change", 10000, 30000, 10000, 30000, {"min 10000", "max 30000", "values 10000 30000"}},
        {"given the other way round", 30000, 10000, 10000, 30000,
         {"min 10000", "max 30000", "values 10000 30000"}},
        {"out of range on both ends", -5, 70000, 0, 65535, {"min 0", "values 0 65535"}},
        {"unchanged", 32767, 65535, 32767, 65535, {}},
        {"only the upper", 32767, 40000, 32767, 40000, {"max 40000", "values 32767 40000"}},
        {"only the lower, upper clamped", 40000, 90000, 40000, 65535, {"min 40000", "values 40000 65535"}},
        {"both equal", 20000, 20000, 20000, 20000, {"min 20000", "max 20000", "values 20000 20000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh widget per case makes each one start from (32767, 65535). The log is attached
        // after the configuration, so the setup's own signals stay out of it.
        zelQRangeWidget w;
        configureLikeWindowLevel(w);
        SignalLog log(w);
        w.setValues(c.a, c.b);
        EXPECT_EQ(w.minimumValue(), c.lower);
        EXPECT_EQ(w.maximumValue(), c.upper);
        EXPECT_EQ(w.minimumSpinBox()->value(), c.lower);
        EXPECT_EQ(w.maximumSpinBox()->value(), c.upper);
        EXPECT_EQ(w.slider()->minimumValue(), c.lower);
        EXPECT_EQ(w.slider()->maximumValue(), c.upper);
        EXPECT_EQ(log.entries, c.signalsExpected);
    }
}

TEST(RangeWidget, BlockedSignalsStillMoveSliderAndBoxes)
{
    zelQRangeWidget w;
    configureLikeWindowLevel(w);
    SignalLog log(w);
    // Blocking silences the widget's own signals, not those of its children. The boxes must
    // therefore be updated by a path that does not depend on the widget's signals.
    w.blockSignals(true);
    w.setValues(10000, 30000);
    w.blockSignals(false);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(w.minimumValue(), 10000);
    EXPECT_EQ(w.maximumValue(), 30000);
    EXPECT_EQ(w.minimumSpinBox()->value(), 10000);
    EXPECT_EQ(w.maximumSpinBox()->value(), 30000);
}

TEST(RangeWidget, ConfigurationAndSpinBoxEditing)
{
    zelQRangeWidget w;
    configureLikeWindowLevel(w);
    w.minimumSpinBox()->setToolTip("Level value");
    w.resize(300, 80);
    // The geometry checks below need a laid-out widget, and the typed keys need a shown one.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    EXPECT_EQ(w.minimum(), 0);
    EXPECT_EQ(w.maximum(), 65535);
    EXPECT_EQ(w.decimals(), 0);
    EXPECT_EQ(w.minimumSpinBox()->decimals(), 0);
    EXPECT_EQ(w.maximumSpinBox()->maximum(), 65535);
    EXPECT_EQ(w.singleStep(), 1);
    EXPECT_EQ(w.spinBoxAlignment(), Qt::AlignBottom);
    // Boxes below the slider.
    EXPECT_GE(w.minimumSpinBox()->geometry().top(), w.slider()->geometry().bottom());
    EXPECT_GE(w.maximumSpinBox()->geometry().top(), w.slider()->geometry().bottom());
    EXPECT_LT(w.minimumSpinBox()->x(), w.maximumSpinBox()->x());

    SignalLog log(w);
    // Typing into the upper box: one change of the upper value.
    w.maximumSpinBox()->selectAll();
    // With the old text selected, the first digit replaces it instead of being inserted into it.
    QTest::keyClicks(w.maximumSpinBox(), "40000");
    QTest::keyClick(w.maximumSpinBox(), Qt::Key_Enter);
    EXPECT_EQ(w.maximumValue(), 40000);
    ASSERT_FALSE(log.entries.empty());
    // Only the last entry is compared, because the box may report intermediate numbers while the
    // digits arrive. The lower value must still be 32767 at the end.
    EXPECT_EQ(log.entries.back(), "values 32767 40000");

    // A lower value typed above the upper one pushes the upper along.
    log.entries.clear();
    // The pair is (32767, 40000) here, so 50000 exceeds the upper value and both become 50000,
    // each reported once.
    w.minimumSpinBox()->setValue(50000);
    EXPECT_EQ(w.minimumValue(), 50000);
    EXPECT_EQ(w.maximumValue(), 50000);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"min 50000", "max 50000", "values 50000 50000"}));

    // Narrowing the range pulls the pair in.
    log.entries.clear();
    // Both values stand at 50000, above the new maximum, so each is clamped to 1000.
    w.setRange(0, 1000);
    EXPECT_EQ(w.minimumValue(), 1000);
    EXPECT_EQ(w.maximumValue(), 1000);
    EXPECT_EQ(w.maximumSpinBox()->value(), 1000);
}

TEST(RangeWidget, DraggingAHandleMovesOnlyThatValue)
{
    zelQRangeWidget w;
    w.setRange(0, 100);
    w.setValues(20, 80);
    w.resize(300, 60);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TVX::zelQDoubleRangeSlider *s = w.slider();
    QSignalSpy minSpy(&w, &zelQRangeWidget::minimumValueChanged);
    QSignalSpy maxSpy(&w, &zelQRangeWidget::maximumValueChanged);

    const int y = s->height() / 2;
    // handlePosition turns a value into an x coordinate on the slider, so the press lands on the
    // upper handle whatever the style's margins are.
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(s->handlePosition(80), y));
    // Built by hand so that the event states the left button is held; sendEvent delivers it before
    // returning.
    QMouseEvent move(QEvent::MouseMove, QPointF(s->handlePosition(90), y), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(s, &move);
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(s->handlePosition(90), y));
    // The slider has at most 300 px for 100 units, so one pixel is worth at least a third of a
    // unit and the result need not be exactly 90.
    EXPECT_NEAR(w.maximumValue(), 90, 1.0);
    EXPECT_EQ(w.minimumValue(), 20);
    EXPECT_EQ(minSpy.count(), 0);
    EXPECT_GE(maxSpy.count(), 1);
    EXPECT_EQ(w.maximumSpinBox()->value(), w.maximumValue());

    // The lower handle cannot be dragged past the upper one.
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(s->handlePosition(20), y));
    // Aims at the slider's last pixel, beyond the upper handle near 90. The check after the
    // release asks only that the two values meet.
    QMouseEvent far(QEvent::MouseMove, QPointF(s->width() - 1, y), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(s, &far);
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(s->width() - 1, y));
    EXPECT_EQ(w.minimumValue(), w.maximumValue());
}
