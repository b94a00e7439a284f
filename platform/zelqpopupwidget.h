#pragma once
#include <QEasingCurve>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QPropertyAnimation;

namespace TVX {

// A frameless tool window that drops down under its base widget (its parent):
// shown when the pointer enters the base, hidden once the pointer has stayed
// outside base and popup for a short grace time. It has no layout of its own,
// so a panel's layout can be moved onto it with setLayout.
class zelQPopupWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool autoShow READ autoShow WRITE setAutoShow)
    Q_PROPERTY(bool autoHide READ autoHide WRITE setAutoHide)
    Q_PROPERTY(int effectDuration READ effectDuration WRITE setEffectDuration)
    Q_PROPERTY(VerticalDirection verticalDirection READ verticalDirection WRITE setVerticalDirection)
    Q_PROPERTY(Qt::LayoutDirection horizontalDirection READ horizontalDirection WRITE setHorizontalDirection)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(QEasingCurve::Type easingCurve READ easingCurve WRITE setEasingCurve)
public:
    enum VerticalDirection { TopToBottom = 1, BottomToTop = 2 };
    Q_ENUM(VerticalDirection)

    // Time the pointer may spend outside base and popup before auto-hide.
    static constexpr int HideGraceMs = 300;

    explicit zelQPopupWidget(QWidget *baseWidget = nullptr);
    ~zelQPopupWidget() override;

    QWidget *baseWidget() const { return m_base; }

    bool autoShow() const { return m_autoShow; }
    void setAutoShow(bool on) { m_autoShow = on; }
    bool autoHide() const { return m_autoHide; }
    void setAutoHide(bool on);
    int effectDuration() const { return m_effectDuration; }
    void setEffectDuration(int ms) { m_effectDuration = qMax(0, ms); }
    VerticalDirection verticalDirection() const { return m_verticalDirection; }
    void setVerticalDirection(VerticalDirection d) { m_verticalDirection = d; }
    Qt::LayoutDirection horizontalDirection() const { return m_horizontalDirection; }
    void setHorizontalDirection(Qt::LayoutDirection d) { m_horizontalDirection = d; }
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment a) { m_alignment = a; }
    QEasingCurve::Type easingCurve() const { return m_easingCurve; }
    void setEasingCurve(QEasingCurve::Type t) { m_easingCurve = t; }

    // Where the popup sits when fully open, in global coordinates.
    QRect openGeometry() const;

public slots:
    void showPopup();
    void hidePopup();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool pointerInside() const;
    void onHideTimer();
    void animate(const QRect &from, const QRect &to, bool hideAtEnd);
    QRect collapsed(const QRect &open) const;

    QPointer<QWidget> m_base;
    bool m_autoShow = true;
    bool m_autoHide = true;
    int m_effectDuration = 333;
    VerticalDirection m_verticalDirection = TopToBottom;
    Qt::LayoutDirection m_horizontalDirection = Qt::LeftToRight;
    Qt::Alignment m_alignment = Qt::AlignJustify | Qt::AlignBottom;
    QEasingCurve::Type m_easingCurve = QEasingCurve::OutCubic;

    QTimer m_hideTimer;
    QPropertyAnimation *m_animation = nullptr;
    bool m_closing = false;
};

} // namespace TVX
