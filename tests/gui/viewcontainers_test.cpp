// The view containers: strip, buttons, slice controls, colours and the pop-up.
#include "gui/zelqviewcontainerwidget.h"
#include "platform/zelqpopupwidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace TVX;

namespace {

// QIcon has no equality operator, so both icons are rendered at 16 pixels and the images compared.
// Callers pass the button's own style, so that both sides come from the same icon set.
bool sameIcon(const QIcon &a, QStyle::StandardPixmap which, QStyle *style)
{
    return a.pixmap(16).toImage() == style->standardIcon(which).pixmap(16).toImage();
}

// This is a global because a Qt message handler is a plain function pointer and cannot capture a
// local list. It keeps its content between uses, so clear it before recording.
QStringList g_messages;
// Keeps only the text. While installed it replaces the previous handler, so messages land in the
// list instead of the usual output.
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}

} // namespace

// Neither container is shown or given a colour here, so every expectation describes the state the
// constructors leave behind.
TEST(ViewContainers, StripButtonsAndPopupSettings)
{
    zelQ3DViewContainerWidget c3;
    zelQSliceViewContainerWidget cs;
    // The casts give the braced list one element type; pointers to two different derived classes
    // would not deduce one.
    for (zelQViewContainerWidget *c : {static_cast<zelQViewContainerWidget *>(&c3),
                                       static_cast<zelQViewContainerWidget *>(&cs)}) {
        EXPECT_EQ(18, c->titleStrip->height());
        EXPECT_EQ(18, c->titleStrip->maximumHeight());
        EXPECT_TRUE(c->titleStrip->autoFillBackground());
        EXPECT_EQ(2, c->stripLayout->spacing());
        EXPECT_EQ(0, c->mainLayout->spacing());
        EXPECT_EQ(QMargins(0, 0, 0, 0), c->mainLayout->contentsMargins());
        EXPECT_EQ(c->titleStrip, c->mainLayout->itemAt(0)->widget());
        EXPECT_EQ(c->mainLayout, c->layout());

        EXPECT_TRUE(c->popupButton->isFlat());
        EXPECT_EQ(20, c->popupButton->width());
        EXPECT_EQ("QPushButton { border:none; }", c->popupButton->styleSheet());
        EXPECT_FALSE(c->popupButton->icon().isNull()) << "the drop-down arrow resource is missing";
        EXPECT_TRUE(c->popupButton->text().isEmpty());

        zelQPopupWidget *p = c->popupWidget;
        EXPECT_EQ("zelQPopupWidget", p->objectName());
        // The button plays two roles: as parent it owns the pop-up and deletes it, and as base
        // widget it is what the pop-up refers to.
        EXPECT_EQ(c->popupButton, p->baseWidget());
        EXPECT_EQ(c->popupButton, p->parentWidget());
        EXPECT_TRUE(p->autoShow());
        EXPECT_TRUE(p->autoHide());
        EXPECT_EQ(500, p->effectDuration());
        EXPECT_EQ(zelQPopupWidget::TopToBottom, p->verticalDirection());
        EXPECT_EQ(1, int(p->verticalDirection()));
        EXPECT_EQ(Qt::LeftToRight, p->horizontalDirection());
        EXPECT_EQ(0x48, int(p->alignment()));
        EXPECT_EQ(QEasingCurve::OutCubic, p->easingCurve());
        // The pop-up must start without a layout, because QWidget::setLayout refuses to replace
        // one that is already there.
        EXPECT_EQ(nullptr, p->layout());
    }
    EXPECT_EQ(QColor(82, 87, 110), c3.titleStrip->palette().color(QPalette::Window));
    EXPECT_EQ(QColor(220, 0, 0), cs.titleStrip->palette().color(QPalette::Window));

    // 3D strip: button, spacer, maximise; slice strip: button, slider, spin box, maximise.
    ASSERT_EQ(3, c3.stripLayout->count());
    EXPECT_EQ(c3.popupButton, c3.stripLayout->itemAt(0)->widget());
    // spacerItem() returns null for an item that is not a spacer, so this has to stop the test
    // before the next line dereferences it.
    ASSERT_NE(nullptr, c3.stripLayout->itemAt(1)->spacerItem());
    EXPECT_EQ(QSizePolicy::Expanding, c3.stripLayout->itemAt(1)->spacerItem()->sizePolicy().horizontalPolicy());
    EXPECT_EQ(c3.maximizeButton, c3.stripLayout->itemAt(2)->widget());
    ASSERT_EQ(4, cs.stripLayout->count());
    EXPECT_EQ(cs.sliceSlider, cs.stripLayout->itemAt(1)->widget());
    EXPECT_EQ(cs.sliceSpinBox, cs.stripLayout->itemAt(2)->widget());
    EXPECT_EQ(cs.maximizeButton, cs.stripLayout->itemAt(3)->widget());

    for (QPushButton *b : {c3.maximizeButton, cs.maximizeButton}) {
        EXPECT_TRUE(b->isFlat());
        EXPECT_TRUE(b->isCheckable());
        EXPECT_FALSE(b->isChecked());
        EXPECT_EQ(18, b->width());
        EXPECT_EQ("QPushButton { border:none; }", b->styleSheet());
        EXPECT_TRUE(sameIcon(b->icon(), QStyle::SP_TitleBarMaxButton, b->style()));
    }

    // Slice controls before the layout manager sets ranges.
    EXPECT_EQ(0, cs.sliceSlider->minimum());
    // Slider and spin box need the same limits: a value mirrored into a narrower control would be
    // clamped and the two would differ.
    EXPECT_EQ(99999, cs.sliceSlider->maximum());
    EXPECT_EQ(0, cs.sliceSpinBox->minimum());
    EXPECT_EQ(99999, cs.sliceSpinBox->maximum());
    EXPECT_EQ(1, cs.sliceSlider->singleStep());
    EXPECT_EQ(1, cs.sliceSpinBox->singleStep());
    EXPECT_EQ(Qt::Horizontal, cs.sliceSlider->orientation());
    EXPECT_EQ(50, cs.sliceSpinBox->width());
    EXPECT_EQ(QAbstractSpinBox::NoButtons, cs.sliceSpinBox->buttonSymbols());
    EXPECT_EQ(Qt::WheelFocus, cs.sliceSpinBox->focusPolicy());
    EXPECT_EQ(Qt::WheelFocus, cs.sliceSlider->focusPolicy());
    EXPECT_EQ(QColor(Qt::black), cs.sliceSpinBox->palette().color(QPalette::Text));
    EXPECT_EQ("fusion", cs.sliceSlider->style()->objectName().toLower());
    EXPECT_EQ("fusion", cs.sliceSpinBox->style()->objectName().toLower());
    // Compares pointers, not names, so the slider must have a style object of its own even when
    // the application itself runs with fusion.
    EXPECT_NE(cs.sliceSlider->style(), cs.style());

    // The container's meta-objects.
    EXPECT_GE(zelQViewContainerWidget::staticMetaObject.indexOfSlot("setBackgroundColor(QColor)"), 0);
    const QMetaObject &sliceMeta = zelQSliceViewContainerWidget::staticMetaObject;
    // methodCount() includes inherited methods and methodOffset() is where the class's own begin,
    // so the difference is what this class declares itself. The assertion guards the two indexed
    // lookups below.
    ASSERT_EQ(2, sliceMeta.methodCount() - sliceMeta.methodOffset());
    EXPECT_EQ("setBackgroundColor(QColor)", sliceMeta.method(sliceMeta.methodOffset()).methodSignature());
    EXPECT_EQ("setMaxButtonChecked(bool)", sliceMeta.method(sliceMeta.methodOffset() + 1).methodSignature());
    const QMetaObject &meta3 = zelQ3DViewContainerWidget::staticMetaObject;
    // The 3D container declares no slot itself and relies on the inherited ones.
    EXPECT_EQ(0, meta3.methodCount() - meta3.methodOffset());
}

TEST(ViewContainers, MaximiseButtonIsSetQuietlyWithItsIcon)
{
    zelQ3DViewContainerWidget c3;
    zelQSliceViewContainerWidget cs;
    // The setter lives on the container, not on the button, so each entry pairs a button with a
    // callable for its container. The lambdas capture by reference, which is fine while both
    // containers outlive the array.
    struct Target
    {
        QPushButton *button;
        std::function<void(bool)> set;
    } targets[] = {
        {c3.maximizeButton, [&](bool b) { c3.setMaxButtonChecked(b); }},
        {cs.maximizeButton, [&](bool b) { cs.setMaxButtonChecked(b); }},
    };
    for (Target &t : targets) {
        QSignalSpy clicked(t.button, &QPushButton::clicked);
        // This is the spy that proves the quietness: setChecked() emits toggled on a change but
        // never clicked.
        QSignalSpy toggled(t.button, &QPushButton::toggled);
        t.set(true);
        EXPECT_TRUE(t.button->isChecked());
        EXPECT_TRUE(sameIcon(t.button->icon(), QStyle::SP_TitleBarMinButton, t.button->style()));
        t.set(false);
        EXPECT_FALSE(t.button->isChecked());
        EXPECT_TRUE(sameIcon(t.button->icon(), QStyle::SP_TitleBarMaxButton, t.button->style()));
        EXPECT_EQ(0, clicked.count());
        EXPECT_EQ(0, toggled.count());
        // A blocking state set from outside survives.
        t.button->blockSignals(true);
        // The setter must put back the blocking state it found. Unblocking unconditionally at its
        // end would make the next expectation fail.
        t.set(true);
        EXPECT_TRUE(t.button->signalsBlocked());
        t.button->blockSignals(false);
        // A real click still reports.
        t.button->click();
        // The count is exactly 1 because all the earlier calls to the setter added nothing to this
        // spy.
        EXPECT_EQ(1, clicked.count());
    }
}

TEST(ViewContainers, SliderAndSpinBoxStayEqual)
{
    zelQSliceViewContainerWidget cs;
    cs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cs));
    QSignalSpy sliderChanged(cs.sliceSlider, &QSlider::valueChanged);
    QSignalSpy spinChanged(cs.sliceSpinBox, QOverload<int>::of(&QSpinBox::valueChanged));

    cs.sliceSlider->setValue(321);
    EXPECT_EQ(321, cs.sliceSpinBox->value());
    // One change, one signal: setting a slider to the value it already has emits nothing, so an
    // echo from the spin box could not start a loop.
    EXPECT_EQ(1, sliderChanged.count());

    sliderChanged.clear();
    spinChanged.clear();
    cs.sliceSpinBox->setFocus();
    // With the old text selected, the typed 7 replaces 321; typed at the end of it, the result
    // would be 3217.
    cs.sliceSpinBox->selectAll();
    QTest::keyClicks(cs.sliceSpinBox, "7");
    QTest::keyClick(cs.sliceSpinBox, Qt::Key_Return);
    EXPECT_EQ(7, cs.sliceSpinBox->value());
    EXPECT_EQ(7, cs.sliceSlider->value());
    // Asserted, not just expected, because the next line indexes the first recorded emission.
    ASSERT_EQ(1, sliderChanged.count());
    EXPECT_EQ(7, sliderChanged[0][0].toInt());
}

TEST(ViewContainers, BackgroundColoursAndTheSliderStyleSheet)
{
    zelQ3DViewContainerWidget c3;
    c3.setBackgroundColor(QColor(255, 255, 255));
    EXPECT_EQ(QColor(255, 255, 255), c3.titleStrip->palette().color(c3.titleStrip->backgroundRole()));
    EXPECT_TRUE(c3.titleStrip->autoFillBackground());
    EXPECT_TRUE(c3.maximizeButton->isFlat());
    EXPECT_EQ("QPushButton { border:none; }", c3.maximizeButton->styleSheet());
    EXPECT_EQ("QPushButton { border:none; }", c3.popupButton->styleSheet());

    zelQSliceViewContainerWidget cs;
    // The channels fall between 8-bit steps, for example 0.108039215686 * 255 = 27.55. QColor
    // stores them more finely, so the comparisons below pass only if the colour reaches the
    // palettes without a detour through its #rrggbb name.
    const QColor colour = QColor::fromRgbF(0.108039215686, 0.355294117647, 0.829411764706, 1.0);
    cs.setBackgroundColor(colour);
    EXPECT_EQ(colour, cs.titleStrip->palette().color(QPalette::Window));
    EXPECT_EQ(colour, cs.sliceSpinBox->palette().color(QPalette::Window));
    // A spin box paints its text field with Base, so setting Window alone would leave the field in
    // the old colour.
    EXPECT_EQ(colour, cs.sliceSpinBox->palette().color(QPalette::Base));
    EXPECT_EQ(QColor(Qt::black), cs.sliceSpinBox->palette().color(QPalette::Text));
    EXPECT_EQ(colour, cs.sliceSlider->palette().color(QPalette::Window));
    // The text is compared character by character, including the missing separators between rules.
    // Only the handle's background follows the given colour; the other rules are fixed.
    const QString expected =
        "QSlider::sub-page:Horizontal { background-color: rgb(42, 130, 218); }"
        "QSlider::add-page:Horizontal { background-color: #353535; }"
        "QSlider::groove:Horizontal { background: transparent; height: 4px; }"
        "QSlider::handle:Horizontal { width: 10px; height: 8px; line-height: 8px; border: 1px solid #555555; "
        "border-radius: 5px; background: " + colour.name() + "; margin: -4px 0px -4px 0px;}";
    EXPECT_EQ(expected, cs.sliceSlider->styleSheet());
    EXPECT_TRUE(QRegularExpression("^#[0-9a-f]{6}$").match(colour.name()).hasMatch());
}

TEST(ViewContainers, PanelLayoutMovesOntoThePopup)
{
    zelQSliceViewContainerWidget cs;
    auto *panel = new QWidget();
    auto *layout = new QVBoxLayout(panel);
    auto *box = new QCheckBox("Crosshair", panel);
    auto *label = new QLabel("Zoom", panel);
    layout->addWidget(box);
    layout->addWidget(label);

    g_messages.clear();
    QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    // setLayout() takes the layout away from the panel and reparents the widgets it manages, so
    // the pop-up becomes owner of both layout and controls.
    cs.popupWidget->setLayout(panel->layout());
    // Restored before any expectation runs, so that later messages go to their normal place again.
    qInstallMessageHandler(previous);

    // setLayout() returns nothing and reports a refusal only as a warning, so an empty list shows
    // that the move was accepted.
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join("\n").toStdString();
    EXPECT_EQ(layout, cs.popupWidget->layout());
    EXPECT_EQ(nullptr, panel->layout());
    EXPECT_EQ(cs.popupWidget, box->parentWidget());
    EXPECT_EQ(cs.popupWidget, label->parentWidget());
    // Deleting a widget deletes its children. The check box and label survive only because they
    // now belong to the pop-up, which the next line relies on when it uses the box.
    delete panel;
    EXPECT_EQ(cs.popupWidget, box->parentWidget());
}
