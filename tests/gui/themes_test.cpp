/*
 * Checks the palettes that darkPalette and grayPalette build, and what applyApplicationTheme
 * leaves on the running application: its palette, its style object and the palette of new widgets.
 * The expected colours sit in two tables of role, group and colour, which expand prepares and
 * expectEntries looks up row by row. Palette and style belong to the whole process, so the Themes
 * fixture applies "Default" on both sides of each test. Sequences of theme names then show what
 * one theme may leave behind for the next.
 */
#include "gui/zelthemes.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace TVX;

namespace {

// In the tables the group may also be the Enabled marker, which expand has to replace before
// expectEntries sees the row, because a palette can't be asked for that group.
struct Entry
{
    QPalette::ColorRole role;
    QPalette::ColorGroup group;  // QPalette::All: every group must have the colour
    QColor colour;
};

void expectEntries(const QPalette &palette, const std::vector<Entry> &entries, const char *name)
{
    for (const Entry &e : entries) {
        // A colour can't be read for QPalette::All, so such a row becomes three lookups. A row
        // with a single group says nothing about the other two.
        const QList<QPalette::ColorGroup> groups =
            e.group == QPalette::All
                ? QList<QPalette::ColorGroup>{QPalette::Active, QPalette::Inactive, QPalette::Disabled}
                : QList<QPalette::ColorGroup>{e.group};
        for (QPalette::ColorGroup g : groups)
            EXPECT_EQ(palette.color(g, e.role), e.colour)
                << name << " role " << e.role << " group " << g << " got "
                << palette.color(g, e.role).name().toStdString();
    }
}

// Enabled groups only; the disabled entries override the "all" ones.
const QPalette::ColorGroup Enabled = QPalette::NColorGroups;

// An Enabled row becomes an Active and an Inactive row of the same colour, and other rows are
// copied as they are. {Window, Enabled, #424244} thus yields two rows, in the place of the one.
std::vector<Entry> expand(const std::vector<Entry> &entries)
{
    std::vector<Entry> out;
    for (const Entry &e : entries) {
        if (e.group == Enabled) {
            out.push_back({e.role, QPalette::Active, e.colour});
            out.push_back({e.role, QPalette::Inactive, e.colour});
        } else {
            out.push_back(e);
        }
    }
    return out;
}

// Built on the first call and kept for the run, so the reference stays valid. A role with its own
// Disabled row uses Enabled for the rest, since an All row would contradict it.
const std::vector<Entry> &darkTable()
{
    static const std::vector<Entry> table = expand({
        {QPalette::Window, QPalette::All, QColor(53, 53, 53)},
        {QPalette::WindowText, Enabled, Qt::white},
        {QPalette::WindowText, QPalette::Disabled, QColor(127, 127, 127)},
        {QPalette::Base, QPalette::All, QColor(42, 42, 42)},
        {QPalette::AlternateBase, QPalette::All, QColor(66, 66, 66)},
        {QPalette::ToolTipBase, QPalette::All, Qt::white},
        {QPalette::ToolTipText, QPalette::All, Qt::white},
        {QPalette::Text, Enabled, Qt::white},
        {QPalette::Text, QPalette::Disabled, QColor(127, 127, 127)},
        {QPalette::Dark, QPalette::All, QColor(35, 35, 35)},
        {QPalette::Shadow, QPalette::All, QColor(20, 20, 20)},
        {QPalette::Button, QPalette::All, QColor(53, 53, 53)},
        {QPalette::ButtonText, Enabled, Qt::white},
        {QPalette::ButtonText, QPalette::Disabled, QColor(127, 127, 127)},
        {QPalette::BrightText, QPalette::All, Qt::red},
        {QPalette::Link, QPalette::All, QColor(42, 130, 218)},
        {QPalette::Highlight, Enabled, QColor(42, 130, 218)},
        {QPalette::Highlight, QPalette::Disabled, QColor(80, 80, 80)},
        {QPalette::HighlightedText, Enabled, Qt::white},
        {QPalette::HighlightedText, QPalette::Disabled, QColor(127, 127, 127)},
    });
    return table;
}

// For Window and Button the colour here is the brush's own, which Qt keeps apart from the stops of
// its gradient: enabled Button is #626264 here, while its stops in GrayGradientBrushes run from
// #6d6d6f to #5d5d5f.
const std::vector<Entry> &grayTable()
{
    static const std::vector<Entry> table = expand({
        {QPalette::Shadow, QPalette::All, QColor("#0d0d0f")},
        {QPalette::AlternateBase, QPalette::All, QColor("#4d4d3f")},
        {QPalette::Window, Enabled, QColor("#424244")},
        {QPalette::Window, QPalette::Disabled, QColor("#222224")},
        {QPalette::Base, Enabled, QColor("#525254")},
        {QPalette::Base, QPalette::Disabled, QColor("#323234")},
        {QPalette::Dark, QPalette::All, QColor("#3d3d3f")},
        {QPalette::Mid, QPalette::All, QColor("#4d4d4f")},
        {QPalette::Button, Enabled, QColor("#626264")},
        {QPalette::Button, QPalette::Disabled, QColor("#4d4d4f")},
        {QPalette::Midlight, QPalette::All, QColor("#727274")},
        {QPalette::Light, QPalette::All, QColor("#828284")},
        {QPalette::WindowText, Enabled, QColor("#e2e2e4")},
        {QPalette::WindowText, QPalette::Disabled, QColor("#323234")},
        {QPalette::Text, Enabled, QColor("#f2f2f4")},
        {QPalette::Text, QPalette::Disabled, QColor("#828284")},
        {QPalette::ToolTipBase, QPalette::All, QColor("#3d3d3f")},
        {QPalette::ToolTipText, QPalette::All, QColor("#e2e2e4")},
        {QPalette::ButtonText, Enabled, QColor("#ededef")},
        {QPalette::ButtonText, QPalette::Disabled, QColor("#727274")},
        {QPalette::BrightText, QPalette::All, Qt::white},
        // Not set by the gray table: the dark palette's.
        {QPalette::Link, QPalette::All, QColor(42, 130, 218)},
        {QPalette::Highlight, Enabled, QColor(42, 130, 218)},
        {QPalette::Highlight, QPalette::Disabled, QColor(80, 80, 80)},
        {QPalette::HighlightedText, Enabled, Qt::white},
        {QPalette::HighlightedText, QPalette::Disabled, QColor(127, 127, 127)},
    });
    return table;
}

// QStyleFactory::create hands the style to the caller, so the unique_ptr deletes it; the palette
// is returned by value and outlives it.
QPalette fusionStandard()
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    return fusion->standardPalette();
}

// Resetting before a test covers whatever ran earlier in the process, and resetting after it keeps
// dark colours from reaching later suites.
class Themes : public ::testing::Test
{
protected:
    void SetUp() override { applyApplicationTheme("Default"); }
    void TearDown() override { applyApplicationTheme("Default"); }
};

} // namespace

TEST_F(Themes, DarkAndGrayPalettesHoldTheirTables)
{
    expectEntries(darkPalette(), darkTable(), "dark");
    expectEntries(grayPalette(), grayTable(), "gray");
}

TEST_F(Themes, GrayGradientBrushes)
{
    const QPalette p = grayPalette();
    const struct {
        QPalette::ColorRole role;
        QPalette::ColorGroup group;
        QPointF start, stop;
        QColor from, to;
    } cases[] = {
        {QPalette::Window, QPalette::Active, {0, 0}, {1, 1}, QColor("#424244"), QColor("#424244")},
        {QPalette::Window, QPalette::Inactive, {0, 0}, {1, 1}, QColor("#424244"), QColor("#424244")},
        {QPalette::Button, QPalette::Active, {0, 0}, {0, 1}, QColor("#6d6d6f"), QColor("#5d5d5f")},
        {QPalette::Button, QPalette::Inactive, {0, 0}, {0, 1}, QColor("#6d6d6f"), QColor("#5d5d5f")},
        {QPalette::Button, QPalette::Disabled, {0, 0}, {0, 1}, QColor("#424244"), QColor("#525254")},
    };
    for (const auto &c : cases) {
        const QBrush brush = p.brush(c.group, c.role);
        // An ASSERT, because gradient() is null for a plain brush, and the pattern is also what
        // makes the cast to QLinearGradient valid.
        ASSERT_EQ(brush.style(), Qt::LinearGradientPattern) << c.role << "/" << c.group;
        // The gradient belongs to the brush, so brush has to live as long as g is used.
        const auto *g = static_cast<const QLinearGradient *>(brush.gradient());
        EXPECT_EQ(g->start(), c.start);
        EXPECT_EQ(g->finalStop(), c.stop);
        // Guards the two indexed reads below.
        ASSERT_EQ(g->stops().size(), 2);
        EXPECT_EQ(g->stops()[0], QGradientStop(0, c.from));
        EXPECT_EQ(g->stops()[1], QGradientStop(1, c.to));
    }
    // The one Window group missing from the cases: it is a plain colour.
    EXPECT_EQ(p.brush(QPalette::Disabled, QPalette::Window).style(), Qt::SolidPattern);
}

TEST_F(Themes, ApplyingInSequence)
{
    const struct {
        QStringList names;
        std::function<void(const QPalette &)> check;
    } cases[] = {
        {{"Dark"}, [](const QPalette &p) { expectEntries(p, darkTable(), "Dark"); }},
        {{"Dark", "Gray"}, [](const QPalette &p) { expectEntries(p, grayTable(), "Dark, Gray"); }},
        {{"Gray", "Dark"},
         [](const QPalette &p) {
             expectEntries(p, darkTable(), "Gray, Dark");
             // The dark palette starts from the current one and leaves these three.
             expectEntries(p,
                           {{QPalette::Light, QPalette::All, QColor("#828284")},
                            {QPalette::Midlight, QPalette::All, QColor("#727274")},
                            {QPalette::Mid, QPalette::All, QColor("#4d4d4f")}},
                           "Gray, Dark kept");
         }},
        {{"Dark", "Default"}, [](const QPalette &p) { EXPECT_TRUE(p == fusionStandard()); }},
        {{"Gray", "Default"}, [](const QPalette &p) { EXPECT_TRUE(p == fusionStandard()); }},
        {{"Dark", "Default", "Dark"},
         [](const QPalette &p) {
             // The dark table has no Light row, so the "Default" in between must leave the Fusion
             // value for the second "Dark" to start from.
             EXPECT_EQ(p.color(QPalette::Light), fusionStandard().color(QPalette::Light));
             EXPECT_EQ(p.color(QPalette::Window), QColor(53, 53, 53));
         }},
    };
    for (const auto &c : cases) {
        // SetUp runs once for the whole test, so each case clears what the one before it left.
        applyApplicationTheme("Default");
        for (const QString &name : c.names) {
            // A QPointer turns null when its object is deleted. Comparing addresses instead could
            // mislead, as a new style may get the address of the old one.
            QPointer<QStyle> previous = QApplication::style();
            applyApplicationTheme(name);
            EXPECT_EQ(QApplication::style()->objectName(), "fusion") << name.toStdString();
            EXPECT_TRUE(previous.isNull()) << "style not renewed after " << name.toStdString();
        }
        SCOPED_TRACE(c.names.join(", ").toStdString());
        c.check(QApplication::palette());
        // Widgets created now take the theme too.
        QWidget widget;
        EXPECT_EQ(widget.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    }
}

// Theme names are matched with their case, so "gray" is not "Gray". Trying three starting themes
// tells a kept palette from one that was reset to the default.
TEST_F(Themes, UnknownNameKeepsThePaletteButRenewsTheStyle)
{
    for (const char *first : {"Dark", "Gray", "Default"}) {
        applyApplicationTheme(first);
        // Taken once per starting theme, so the palette must also survive several unknown names in
        // a row.
        const QPalette before = QApplication::palette();
        for (const char *name : {"gray", "dark", "", "Classic"}) {
            QPointer<QStyle> previous = QApplication::style();
            applyApplicationTheme(name);
            EXPECT_TRUE(QApplication::palette() == before) << first << " then " << name;
            EXPECT_EQ(QApplication::style()->objectName(), "fusion");
            EXPECT_TRUE(previous.isNull());
        }
    }
}
