/*
 * Checks that the background colour dialog applies changes to its view at once, and that Cancel
 * alone takes them back. FakeView stands in for a render view and records colours and render
 * requests; Harness builds the dialog on it, finds the form's controls by object name and turns an
 * Act into a click, key press or index change. The table tests feed sequences of acts to a fresh
 * Harness and compare the view's two colours, the render count and the dialog's visibility. Modal
 * parts need their answer armed before the call that blocks.
 */
#include "modalanswer.h"
#include "gui/zelbackgroundcolordialog.h"
#include "gui/zelqcolorbutton.h"
#include "platform/zelqbackgroundview.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using TVX::zelBackgroundColorDialog;
using TVX::zelQColorButton;

namespace {

// Plain in-memory view: nothing is drawn, and scheduleRender only counts, which lets a test pin
// how many renders a change costs. Until a test sets them, both colours are invalid QColors.
struct FakeView : TVX::zelQBackgroundView
{
    QColor bottom, top;
    int renders = 0;
    std::vector<QColor> applied;  // every colour handed to the view, in order

    QColor backgroundColor() const override { return bottom; }
    QColor backgroundColor2() const override { return top; }
    void setBackgroundColor(const QColor &c) override { bottom = c; applied.push_back(c); }
    void setBackgroundColor2(const QColor &c) override { top = c; applied.push_back(c); }
    void scheduleRender() override { ++renders; }
};

using qvtest::answerModal;

void pick(zelQColorButton *button, const QColor &colour)
{
    // Armed first, because the click does not return until the colour dialog it opens is closed.
    answerModal<QColorDialog>([colour](QColorDialog *d) {
        d->setCurrentColor(colour);
        d->accept();
    });
    QTest::mouseClick(button, Qt::LeftButton);
}

// B and T are the starting bottom and top, X and Y the picks for them; all four differ, so a
// swapped or mixed-up colour shows.
const QColor B(10, 20, 30), T(200, 210, 220), X(1, 99, 7), Y(250, 5, 128);

enum Act { Single, Gradient, Invert, PickBottom, PickTop, CancelButton, OkButton, Escape, CloseBox };

struct Harness
{
    // Declared before the dialog, which keeps a pointer to it: members die in reverse order, so
    // the view outlives the dialog.
    FakeView view;
    std::unique_ptr<zelBackgroundColorDialog> dialog;
    QComboBox *type = nullptr;
    zelQColorButton *bottomButton = nullptr, *topButton = nullptr;
    QCheckBox *invert = nullptr;
    QDialogButtonBox *box = nullptr;

    explicit Harness(bool withView, QColor bottom = B, QColor top = T)
    {
        view.bottom = bottom;
        view.top = top;
        dialog = std::make_unique<zelBackgroundColorDialog>(withView ? &view : nullptr);
        type = dialog->findChild<QComboBox *>("comboBoxType");
        bottomButton = dialog->findChild<zelQColorButton *>("pushButtonBottom");
        topButton = dialog->findChild<zelQColorButton *>("pushButtonTop");
        invert = dialog->findChild<QCheckBox *>("checkBoxInvert");
        box = dialog->findChild<QDialogButtonBox *>("buttonBox");
    }
    void run(Act act)
    {
        switch (act) {
        case Single: type->setCurrentIndex(0); break;
        case Gradient: type->setCurrentIndex(1); break;
        // click flips the box's state, so two Inverts in a row check and then uncheck it.
        case Invert: invert->click(); break;
        case PickBottom: pick(bottomButton, X); break;
        case PickTop: pick(topButton, Y); break;
        case CancelButton: box->button(QDialogButtonBox::Cancel)->click(); break;
        case OkButton: box->button(QDialogButtonBox::Ok)->click(); break;
        case Escape: QTest::keyClick(dialog.get(), Qt::Key_Escape); break;
        case CloseBox: dialog->close(); break;
        }
    }
};

} // namespace

TEST(BackgroundColorDialog, FormBeforeAndAfterShow)
{
    QWidget parent;
    FakeView view;
    view.bottom = B;
    view.top = T;
    zelBackgroundColorDialog dialog(&view, &parent);
    // The parent passed in is not kept: the dialog is a window of its own.
    EXPECT_EQ(dialog.parentWidget(), nullptr);
    EXPECT_TRUE(dialog.isWindow());
    EXPECT_EQ(dialog.windowTitle(), "Background Color");
    // 265 x 245, unless this platform's fonts make the form's minimum larger.
    EXPECT_EQ(dialog.size(), QSize(265, 245).expandedTo(dialog.minimumSizeHint()));
    EXPECT_LE(dialog.height(), 260);
    auto *type = dialog.findChild<QComboBox *>("comboBoxType");
    ASSERT_TRUE(type);
    ASSERT_EQ(type->count(), 2);
    EXPECT_EQ(type->itemText(0), "Single");
    EXPECT_EQ(type->currentText(), "Gradient");
    for (const char *name : {"pushButtonBottom", "pushButtonTop"}) {
        auto *button = dialog.findChild<zelQColorButton *>(name);
        ASSERT_TRUE(button) << name;
        EXPECT_EQ(button->text(), "...");
    }
    auto *box = dialog.findChild<QDialogButtonBox *>("buttonBox");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_TRUE(dialog.findChild<QCheckBox *>("checkBoxInvert"));

    // The form's "Gradient" reached no slot, and showing only loads the buttons.
    EXPECT_EQ(view.renders, 0);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.findChild<zelQColorButton *>("pushButtonBottom")->color(), B);
    EXPECT_EQ(dialog.findChild<zelQColorButton *>("pushButtonTop")->color(), T);
    EXPECT_EQ(type->currentText(), "Gradient");
    EXPECT_EQ(view.renders, 0);
    EXPECT_TRUE(view.applied.empty());
}

TEST(BackgroundColorDialog, ActionSequences)
{
    // Render counts add up by act: Single 1, Gradient after it 2, Invert 2, a pick 1, Cancel 1,
    // closing in another way 0. The cancel row is thus 1 + 1 + 2 + 2 + 1 + 1 = 8. Single writes
    // the bottom colour to the view's top too, yet Gradient brings T back, so the dialog has to
    // remember the top colour through Single.
    const struct {
        const char *name;
        std::vector<Act> acts;
        QColor bottom, top;
        int renders;
        bool visible;
    } cases[] = {
        {"show", {}, B, T, 0, true},
        {"single", {Single}, B, B, 1, true},
        {"single, gradient", {Single, Gradient}, B, T, 3, true},
        {"invert", {Invert}, T, B, 2, true},
        {"invert twice", {Invert, Invert}, B, T, 4, true},
        {"pick bottom", {PickBottom}, X, T, 1, true},
        {"pick top", {PickTop}, B, Y, 1, true},
        {"bottom pick while single", {Single, PickBottom}, X, B, 2, true},
        {"single, bottom pick, gradient", {Single, PickBottom, Gradient}, X, T, 4, true},
        {"cancel after changes", {Single, PickBottom, Gradient, Invert, PickTop, CancelButton}, B, T, 8, false},
        {"ok keeps", {PickBottom, Invert, OkButton}, T, X, 3, false},
        {"escape keeps", {Single, PickTop, Escape}, B, Y, 2, false},
        {"close box keeps", {Invert, CloseBox}, T, B, 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new view and dialog for each row, so no colours or counts carry over.
        Harness h(true);
        h.dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.dialog.get()));
        for (Act a : c.acts)
            h.run(a);
        EXPECT_EQ(h.view.bottom, c.bottom) << h.view.bottom.name().toStdString();
        EXPECT_EQ(h.view.top, c.top) << h.view.top.name().toStdString();
        EXPECT_EQ(h.view.renders, c.renders);
        EXPECT_EQ(h.dialog->isVisible(), c.visible);
    }
}

TEST(BackgroundColorDialog, ModalRunEndsByEscapeOrCancel)
{
    // A key of 0 stands for a click on Cancel. Both endings return Rejected, so only the colours
    // tell a kept swap from a restored one.
    const struct { int key; QColor bottom, top; int result; } cases[] = {
        {Qt::Key_Escape, T, B, QDialog::Rejected},  // the live swap stays
        {0, B, T, QDialog::Rejected},               // Cancel restores
    };
    for (const auto &c : cases) {
        Harness h(true);
        answerModal<zelBackgroundColorDialog>([&h, &c](zelBackgroundColorDialog *d) {
            h.invert->click();
            if (c.key)
                QTest::keyClick(d, Qt::Key(c.key));
            else
                h.box->button(QDialogButtonBox::Cancel)->click();
        });
        EXPECT_EQ(h.dialog->exec(), c.result);
        EXPECT_EQ(h.view.bottom, c.bottom);
        EXPECT_EQ(h.view.top, c.top);
    }
}

TEST(BackgroundColorDialog, WithoutAViewNothingIsAppliedAndInvertOnlySwaps)
{
    Harness h(false);
    h.dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.dialog.get()));
    // There is no view to load the buttons from, so they are given colours by hand, and again
    // after the picks, which may have changed them.
    h.bottomButton->setColor(B);
    h.topButton->setColor(T);
    for (Act a : {Single, Gradient, PickBottom, PickTop})
        h.run(a);
    h.bottomButton->setColor(B);
    h.topButton->setColor(T);
    h.run(Invert);
    EXPECT_EQ(h.bottomButton->color(), T);
    EXPECT_EQ(h.topButton->color(), B);
    h.run(CancelButton);
    EXPECT_FALSE(h.dialog->isVisible());
    EXPECT_EQ(h.view.renders, 0);
    EXPECT_TRUE(h.view.applied.empty());
}

TEST(BackgroundColorDialog, InvalidColoursAreNeverApplied)
{
    const std::vector<Act> sequences[] = {{Single}, {Gradient}, {Invert}, {Single, Gradient}, {CancelButton}};
    for (const auto &acts : sequences) {
        // The bottom starts as an invalid QColor, the top as T. A sequence that applies nothing
        // passes as well; the check is only that no invalid colour reaches the view.
        Harness h(true, QColor(), T);
        h.dialog->show();
        for (Act a : acts)
            h.run(a);
        for (const QColor &c : h.view.applied)
            EXPECT_TRUE(c.isValid());
    }
}
