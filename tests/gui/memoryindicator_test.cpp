/*
 * Feeds the memory usage widget with numbers chosen by the tests and checks what it shows. The
 * fixture owns the two byte counts, the fake probe reads them through pointers, and refresh() runs
 * the widget's update slot, so a test sets the counts, refreshes and reads the text label, the
 * dot's pixmap and the level. Both labels are found by their tool tips. Only the first test waits
 * for the widget's own timer, and the last one swaps the fake for the system probe.
 */
#include "gui/zelmemoryusageindicatorwidget.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using TVX::zelMemoryUsageIndicatorWidget;

namespace {

// Reads through pointers, so a count changed after the widget was built is seen at the next query.
struct FakeProbe : TVX::zelMemoryProbe
{
    qint64 *used;
    qint64 *total;
    FakeProbe(qint64 *u, qint64 *t) : used(u), total(t) {}
    qint64 usedBytes() override { return *used; }
    qint64 totalBytes() override { return *total; }
};

class MemoryIndicator : public ::testing::Test
{
protected:
    // Declared before the window: members die in reverse order, so the counts outlive the window
    // that the widget was given.
    qint64 used = 0;
    qint64 total = 1000000;
    QMainWindow window;
    zelMemoryUsageIndicatorWidget *widget = nullptr;

    void SetUp() override
    {
        widget = new zelMemoryUsageIndicatorWidget(&window, std::make_unique<FakeProbe>(&used, &total));
    }
    // Looked up by name at run time, so renaming the slot still compiles but fails here. On the
    // same thread the call is direct, and the labels are up to date on return.
    void refresh() { ASSERT_TRUE(QMetaObject::invokeMethod(widget, "UpdateMemoryUsage")); }
    // Returns null when no tool tip matches; the first test asserts that both labels exist.
    QLabel *label(const char *tip) const
    {
        for (QLabel *l : widget->findChildren<QLabel *>())
            if (l->toolTip() == tip)
                return l;
        return nullptr;
    }
    QLabel *text() const { return label("Memory usage in %"); }
    QLabel *dot() const { return label("Critical memory usage indicator"); }
    // Samples near the middle of the 100 x 100 pixmap and masks off alpha, so the result compares
    // with plain 0xRRGGBB values.
    QRgb dotColour() const
    {
        const QImage image = dot()->pixmap(Qt::ReturnByValue).toImage();
        return image.pixel(49, 49) & 0xffffff;
    }
};

const QRgb green = 0x42AB0A, yellow = 0xF7E022, orange = 0xEB9519, red = 0xD42D0C;

} // namespace

TEST_F(MemoryIndicator, StartsWithItsPlaceholderTextAndGreenDot)
{
    EXPECT_EQ(widget->windowTitle(), "Memory Usage");
    ASSERT_TRUE(text() && dot());
    EXPECT_EQ(text()->text(), "0 MB (0 %)");
    EXPECT_FALSE(text()->wordWrap());
    EXPECT_EQ(dot()->size(), QSize(20, 20));
    EXPECT_EQ(dot()->minimumSize(), QSize(20, 20));
    EXPECT_EQ(dot()->maximumSize(), QSize(20, 20));
    EXPECT_TRUE(dot()->hasScaledContents());
    ASSERT_FALSE(dot()->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(dot()->pixmap(Qt::ReturnByValue).size(), QSize(100, 100));
    EXPECT_EQ(dotColour(), green);
    EXPECT_EQ(widget->shownLevel(), 0);

    // The first refresh comes 1500 ms after construction, then every 1500 ms.
    used = 1536;
    // Starts shortly after construction, so it measures a little less than the true timer
    // interval; the lower bound further down is therefore 1400 and not 1500.
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(1000);
    EXPECT_EQ(text()->text(), "0 MB (0 %)");
    // Polls until the text changes, giving up after 10 s so that a dead timer fails instead of
    // hanging.
    while (text()->text() == "0 MB (0 %)" && clock.elapsed() < 10000)
        QTest::qWait(20);
    EXPECT_GE(clock.elapsed(), 1400);
    // 1536 / 1024 = 1.50 KB, and 1536 of 1000000 is 0.1536 %.
    EXPECT_EQ(text()->text(), "1.50 KB (0.15 %)");
    // The timer repeats.
    used = 999;
    EXPECT_TRUE(QTest::qWaitFor([&] { return text()->text() == "999.00 B (0.10 %)"; }, 10000));
}

TEST_F(MemoryIndicator, SizeTexts)
{
    // Units change at 1000 but divide by 1024: 1000 bytes give 0.98 KB, and 1023 KB already reads
    // 1.00 MB. GB is the largest unit, so 2^40 bytes stay 1024.00 GB.
    const struct { qint64 bytes; const char *text; } cases[] = {
        {0, "0.00 B"},
        {999, "999.00 B"},
        {1000, "0.98 KB"},
        {1536, "1.50 KB"},
        {999 * 1024, "999.00 KB"},
        {1023 * 1024, "1.00 MB"},
        {qint64(1) << 30, "1.00 GB"},
        {qint64(1) << 40, "1024.00 GB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zelMemoryUsageIndicatorWidget::formatSize(c.bytes), c.text) << c.bytes;
    total = 4000;
    for (const auto &c : cases) {
        used = c.bytes;
        refresh();
        EXPECT_TRUE(text()->text().startsWith(QString(c.text) + " (")) << text()->text().toStdString();
    }
}

TEST_F(MemoryIndicator, PercentagesAndLevels)
{
    // Levels begin at exactly 50, 65 and 80 percent. A share above 100 is not clamped, while
    // negative use counts as zero.
    const struct { qint64 used, total; const char *label; QRgb colour; int level; } cases[] = {
        {4999, 10000, "4.88 KB (49.99 %)", green, 0},
        {5000, 10000, "4.88 KB (50.00 %)", yellow, 1},
        {6499, 10000, "6.35 KB (64.99 %)", yellow, 1},
        {6500, 10000, "6.35 KB (65.00 %)", orange, 2},
        {7999, 10000, "7.81 KB (79.99 %)", orange, 2},
        {10000, 12500, "9.77 KB (80.00 %)", red, 3},
        {12000, 10000, "11.72 KB (120.00 %)", red, 3},
        {1342177280, qint64(16) << 30, "1.25 GB (7.81 %)", green, 0},
        {0, 10000, "0.00 B (0.00 %)", green, 0},       // failed used query
        {5000, 0, "4.88 KB (0.00 %)", green, 0},        // failed total query: no division by zero
        {-7, 10000, "0.00 B (0.00 %)", green, 0},
    };
    // Run the table forwards and backwards so each level is entered from above and below.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < std::size(cases); ++k) {
            const auto &c = cases[pass == 0 ? k : std::size(cases) - 1 - k];
            used = c.used;
            total = c.total;
            refresh();
            EXPECT_EQ(text()->text(), c.label);
            EXPECT_EQ(widget->shownLevel(), c.level) << c.label;
            EXPECT_EQ(dotColour(), c.colour) << c.label;
        }
    }
    // Each threshold belongs to the level above it.
    for (double p : {49.99, 50.0, 64.99, 65.0, 79.99, 80.0})
        EXPECT_EQ(zelMemoryUsageIndicatorWidget::levelOf(p), p < 50 ? 0 : p < 65 ? 1 : p < 80 ? 2 : 3) << p;
}

TEST_F(MemoryIndicator, SameLevelKeepsTheDotPixmap)
{
    // 60, 61 and 64 percent share level 1, so the pixmap's cache key must not change; 70 percent
    // enters level 2 and must bring another pixmap.
    used = 600;
    total = 1000;
    refresh();
    const qint64 key = dot()->pixmap(Qt::ReturnByValue).cacheKey();
    used = 610;
    refresh();
    used = 640;
    refresh();
    EXPECT_EQ(dot()->pixmap(Qt::ReturnByValue).cacheKey(), key);
    used = 700;
    refresh();
    EXPECT_NE(dot()->pixmap(Qt::ReturnByValue).cacheKey(), key);
}

TEST_F(MemoryIndicator, DotsAreDiscsOverRowsAndColumnsNineToEightyNine)
{
    const QRgb fills[] = {green, yellow, orange, red};
    // Out of 1000 these are 0, 55, 70 and 90 percent, one for each level.
    const int usedFor[] = {0, 550, 700, 900};
    // (one refresh per level, so each dot is shown from a level change)
    total = 1000;
    for (int level = 0; level < 4; ++level) {
        used = usedFor[level];
        refresh();
        const QImage image = dot()->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
        // Starts inverted so that the first visible pixel sets all four bounds.
        int minX = 100, maxX = -1, minY = 100, maxY = -1;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (qAlpha(image.pixel(x, y)) != 0) {
                    minX = qMin(minX, x), maxX = qMax(maxX, x);
                    minY = qMin(minY, y), maxY = qMax(maxY, y);
                }
        EXPECT_EQ(minX, 9);
        EXPECT_EQ(maxX, 89);
        EXPECT_EQ(minY, 9);
        EXPECT_EQ(maxY, 89);
        EXPECT_EQ(image.pixel(49, 49) & 0xffffff, fills[level]);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        // Inside the 9 to 89 square but about 52 from its centre, beyond the radius of 40, so a
        // filled square would fail.
        EXPECT_EQ(qAlpha(image.pixel(12, 12)), 0);  // outside the disc's curve
    }
}

TEST(MemoryIndicatorRealProbe, ShowsTheProcessShareOfPhysicalMemory)
{
    TVX::zelSystemMemoryProbe probe;
    const qint64 used = probe.usedBytes(), total = probe.totalBytes();
    EXPECT_GT(used, 0);
    EXPECT_GT(total, used);

    QMainWindow window;
    auto *widget = new zelMemoryUsageIndicatorWidget(&window);
    ASSERT_TRUE(QMetaObject::invokeMethod(widget, "UpdateMemoryUsage"));
    QString shown;
    for (QLabel *l : widget->findChildren<QLabel *>())
        if (l->toolTip() == "Memory usage in %")
            shown = l->text();
    // Checks only the shape of the text, because the real figures change between queries.
    EXPECT_TRUE(QRegExp(R"(\d+\.\d\d (B|KB|MB|GB) \(\d+\.\d\d %\))").exactMatch(shown)) << shown.toStdString();
}
