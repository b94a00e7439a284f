// The container's pop-up on hover, with a panel layout moved into it: shown under
// the drop-down button, hidden after the grace time, kept while its menu is open.
#include "gui/zelqviewcontainerwidget.h"
#include "platform/zelqpopupwidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace TVX;

TEST(ViewContainerPopup, HoverShowsThePanelUnderTheButtonAndAMenuKeepsIt)
{
    QWidget window;
    window.setGeometry(100, 100, 500, 360);
    auto *container = new zelQSliceViewContainerWidget(&window);
    auto *far = new QLabel("elsewhere", &window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(container);
    layout->addWidget(far);
    container->mainLayout->addWidget(new QLabel("view", container), 1);

    QWidget panel;
    auto *panelLayout = new QHBoxLayout(&panel);
    auto *toolButton = new QToolButton(&panel);
    toolButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(toolButton);
    menu->addAction("Flip");
    toolButton->setMenu(menu);
    panelLayout->addWidget(toolButton);
    auto *wide = new QLabel("controls of the view", &panel);
    wide->setMinimumWidth(160);
    panelLayout->addWidget(wide);
    container->popupWidget->setLayout(panel.layout());

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto park = [&] { QTest::mouseMove(far, far->rect().center()); };
    park();
    QTest::qWait(100);
    zelQPopupWidget *popup = container->popupWidget;
    QPushButton *button = container->popupButton;
    EXPECT_FALSE(popup->isVisible());

    QTest::mouseMove(button, button->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(popup->geometry(), popup->openGeometry(), 3000);
    const QPoint base = button->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(base.x(), popup->geometry().left());
    EXPECT_EQ(base.y() + button->height(), popup->geometry().top());
    EXPECT_GE(popup->width(), button->width());
    EXPECT_GE(popup->width(), 160);

    // A menu opened from the panel keeps the pop-up while the pointer is away.
    QTest::mouseMove(toolButton, toolButton->rect().center());
    bool visibleWithMenu = false, menuUp = false;
    QTimer::singleShot(100, [&] { park(); });
    QTimer::singleShot(100 + zelQPopupWidget::HideGraceMs * 3, [&] {
        menuUp = QApplication::activePopupWidget() == menu;
        visibleWithMenu = popup->isVisible();
        menu->close();
    });
    toolButton->showMenu();
    EXPECT_TRUE(menuUp);
    EXPECT_TRUE(visibleWithMenu);

    // Pointer away, nothing open: hidden once the grace time is over.
    park();
    QTRY_VERIFY_WITH_TIMEOUT(!popup->isVisible(), 3000);
}
