/*
 * Shows a frameless popup beside a base widget, sliding it open and shut by animating its
 * geometry. An event filter on the base and the popup's own enter and leave events start or stop
 * one grace timer, and its timeout decides whether to hide. m_closing marks a closing slide: the
 * popup is still visible then, yet counts as not open, so showPopup() can turn it round.
 */
#include "platform/zelqpopupwidget.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPropertyAnimation>

namespace TVX {

zelQPopupWidget::zelQPopupWidget(QWidget *baseWidget)
    : QWidget(baseWidget, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , m_base(baseWidget)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    if (m_base)
        m_base->installEventFilter(this);
    // The grace time lets the pointer cross from base to popup without the popup closing on the
    // way.
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(HideGraceMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &zelQPopupWidget::onHideTimer);
}

zelQPopupWidget::~zelQPopupWidget() = default;

void zelQPopupWidget::setAutoHide(bool on)
{
    m_autoHide = on;
    // A timeout already pending must not close a popup that should now stay.
    if (!on)
        m_hideTimer.stop();
}

// Computes the resting place in global coordinates afresh on each call, so a base that moved or
// was resized is followed.
QRect zelQPopupWidget::openGeometry() const
{
    // Without a layout the size hints can be invalid (-1), so at least 1 x 1 is enforced.
    QSize hint = sizeHint().expandedTo(minimumSizeHint()).expandedTo(QSize(1, 1));
    if (!m_base)
        return QRect(pos(), hint);
    const QRect base(m_base->mapToGlobal(QPoint(0, 0)), m_base->size());
    int w = hint.width();
    if (m_alignment & Qt::AlignJustify)
        w = qMax(w, base.width());
    const int h = hint.height();

    int x = base.left();
    if (m_alignment & Qt::AlignHCenter)
        x = base.center().x() - w / 2;
    else if ((m_alignment & Qt::AlignRight) || m_horizontalDirection == Qt::RightToLeft)
        x = base.right() + 1 - w;

    int y = base.bottom() + 1; // under the base
    if (m_alignment & Qt::AlignTop)
        y = base.top() - h; // above it
    else if (m_alignment & Qt::AlignVCenter)
        y = base.center().y() - h / 2;
    return QRect(x, y, w, h);
}

QRect zelQPopupWidget::collapsed(const QRect &open) const
{
    // The edge the popup slides out of.
    if (m_verticalDirection == BottomToTop)
        return QRect(open.left(), open.bottom(), open.width(), 1);
    // One pixel high rather than empty, so the slide starts from a valid widget size.
    return QRect(open.left(), open.top(), open.width(), 1);
}

void zelQPopupWidget::animate(const QRect &from, const QRect &to, bool hideAtEnd)
{
    if (!m_animation) {
        m_animation = new QPropertyAnimation(this, "geometry", this);
        // Connected once for both directions; m_closing, read at the end of the run, tells whether
        // to hide.
        connect(m_animation, &QPropertyAnimation::finished, this, [this] {
            if (m_closing) {
                m_closing = false;
                hide();
            }
        });
    }
    // start() does nothing on a running animation, so a reversal has to stop it first.
    m_animation->stop();
    m_closing = hideAtEnd;
    m_animation->setDuration(m_effectDuration);
    m_animation->setEasingCurve(QEasingCurve(m_easingCurve));
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    m_animation->start();
}

void zelQPopupWidget::showPopup()
{
    m_hideTimer.stop();
    const QRect open = openGeometry();
    // A closing popup counts as opening again, although it is still visible.
    const bool opening = !isVisible() || m_closing;
    if (!opening) {
        // An opening slide under way is left to finish; otherwise the popup is moved to where the
        // base is now.
        if (!(m_animation && m_animation->state() == QAbstractAnimation::Running))
            setGeometry(open);
        raise();
        return;
    }
    if (m_effectDuration > 0) {
        // A half-closed popup continues from its present size instead of jumping back to the
        // collapsed strip.
        const QRect from = isVisible() ? geometry() : collapsed(open);
        // Set before show(), or the popup would appear briefly at its old geometry.
        setGeometry(from);
        show();
        animate(from, open, false);
    } else {
        m_closing = false;
        setGeometry(open);
        show();
    }
    raise();
}

void zelQPopupWidget::hidePopup()
{
    m_hideTimer.stop();
    if (!isVisible() || m_closing)
        return;
    if (m_effectDuration > 0) {
        // Starts from the current geometry, so a popup that is still opening closes from where it
        // is.
        animate(geometry(), collapsed(openGeometry()), true);
    } else {
        if (m_animation)
            m_animation->stop();
        hide();
    }
}

bool zelQPopupWidget::pointerInside() const
{
    const QPoint p = QCursor::pos();
    if (isVisible() && frameGeometry().contains(p))
        return true;
    // The base counts as inside, so resting on it keeps the popup open.
    return m_base && m_base->isVisible()
           && QRect(m_base->mapToGlobal(QPoint(0, 0)), m_base->size()).contains(p);
}

void zelQPopupWidget::onHideTimer()
{
    if (!isVisible() || m_closing || !m_autoHide)
        return;
    // A menu opened from a button in the popup, or a dialog it started, takes
    // the pointer away: wait until it is gone.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) {
        m_hideTimer.start();
        return;
    }
    // No restart is needed: leaving the base or the popup starts the timer again.
    if (pointerInside())
        return;
    hidePopup();
}

bool zelQPopupWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_base) {
        switch (event->type()) {
        case QEvent::Enter:
            m_hideTimer.stop();
            if (m_autoShow)
                showPopup();
            break;
        case QEvent::Leave:
            if (m_autoHide && isVisible())
                m_hideTimer.start();
            break;
        case QEvent::Hide:
            if (isVisible()) {
                // The popup goes at once with its base, without a slide. Clearing the flag keeps a
                // later showPopup() from taking it for a closing popup.
                m_closing = false;
                if (m_animation)
                    m_animation->stop();
                hide();
            }
            break;
        default:
            break;
        }
    }
    // Events are only observed; the base still receives them.
    return QWidget::eventFilter(watched, event);
}

void zelQPopupWidget::enterEvent(QEvent *event)
{
    m_hideTimer.stop();
    // Coming back during the closing slide reopens the popup, whatever m_autoShow says.
    if (m_closing)
        showPopup();
    QWidget::enterEvent(event);
}

void zelQPopupWidget::leaveEvent(QEvent *event)
{
    if (m_autoHide)
        m_hideTimer.start();
    QWidget::leaveEvent(event);
}

} // namespace TVX
