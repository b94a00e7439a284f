/*
 * Shows the state of a task as a bar for the fraction done beside a small icon. The icon widget
 * keeps a frame list and a rate for each role; a role change shows the new role's first frame, and
 * a timer steps through the list when the rate is above zero. The progress widget gates its calls
 * with m_running: a start counts only while idle, an end or a progress value only while running.
 * Both kinds of end go through enterIdle().
 */
#include "update/brelprogresswidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

#include <cmath>

namespace BRELLIK_NAMESPACE {

BrelPixmapStatusWidget::BrelPixmapStatusWidget(QWidget *parent, Role role)
    : QWidget(parent), m_layout(new QGridLayout(this)), m_label(new QLabel(this)), m_currentRole(role)
{
    // Lets a Role travel as a signal argument through queued connections.
    qRegisterMetaType<Role>();
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_label, 0, 0);
    for (Role r : {Okay, Error, Busy}) {
        m_frames.insert(r, {});
        m_rates.insert(r, 0.0);
    }
    connect(&m_timer, &QTimer::timeout, this, &BrelPixmapStatusWidget::timerTimeout);
}

void BrelPixmapStatusWidget::setCurrentRole(Role role, const QString &toolTip)
{
    // Setting the same role again changes only the tooltip, so a running animation does not jump
    // back to its first frame and no signal is sent.
    if (role == m_currentRole) {
        setToolTip(toolTip);
        return;
    }
    m_timer.stop();
    m_currentRole = role;
    setToolTip(toolTip);
    restartAnimation();
    emit currentRoleChanged(role);
}

void BrelPixmapStatusWidget::setRoleAnimation(Role role, const QPixmap &strip, int frameCount,
                                              double framesPerSecond)
{
    frameCount = std::max(frameCount, 1);
    // Integer division drops leftover rows: a strip 180 high cut into 8 gives frames of 22 and
    // leaves out the bottom 4 rows.
    const int frameHeight = strip.height() / frameCount;
    QList<QPixmap> frames;
    for (int i = 0; i < frameCount; ++i)
        frames.append(strip.copy(0, i * frameHeight, strip.width(), frameHeight));
    if (role == m_currentRole)
        m_timer.stop();
    m_frames[role] = frames;
    m_rates[role] = framesPerSecond;
    if (role == m_currentRole)
        restartAnimation();
}

void BrelPixmapStatusWidget::setRolePixmap(Role role, const QPixmap &picture)
{
    if (role == m_currentRole)
        m_timer.stop();
    m_frames[role] = {picture.copy()};
    m_rates[role] = 0.0;
    if (role == m_currentRole)
        restartAnimation();
}

void BrelPixmapStatusWidget::restartAnimation()
{
    m_timer.stop();
    m_frameIndex = 0;
    const QList<QPixmap> &frames = m_frames[m_currentRole];
    // A role without frames leaves the previous picture on the label, with the timer stopped.
    if (frames.isEmpty())
        return;
    m_label->setPixmap(frames.first());
    // A rate of 10 gives 100 ms per frame, and 0 keeps a still picture. The upper bound of one
    // hour also keeps a tiny rate from overflowing the int.
    const double rate = m_rates[m_currentRole];
    if (rate > 0.0 && std::isfinite(rate)) {
        // Truncated to whole milliseconds; a very high rate still waits 1 ms.
        m_timer.start(int(std::max(1.0, std::min(1000.0 / rate, 3600000.0))));
    }
}

void BrelPixmapStatusWidget::timerTimeout()
{
    const QList<QPixmap> &frames = m_frames[m_currentRole];
    ++m_frameIndex;
    // With 8 frames, index 7 steps to 8 and wraps to 0; an empty list also ends at 0.
    if (m_frameIndex >= frames.size())
        m_frameIndex = 0;
    if (!frames.isEmpty())
        m_label->setPixmap(frames.at(m_frameIndex));
}

BrelProgressWidget::BrelProgressWidget(QWidget *parent)
    : QWidget(parent), m_layout(new QGridLayout(this)), m_bar(new QProgressBar(this)),
      m_status(new BrelPixmapStatusWidget(this, BrelPixmapStatusWidget::Okay))
{
    resize(706, 23);
    m_layout->setObjectName(QStringLiteral("gridLayout"));
    m_layout->setHorizontalSpacing(5);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setEnabled(true);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setInvertedAppearance(false);
    m_layout->addWidget(m_bar, 0, 0);
    m_status->setObjectName(QStringLiteral("widgetStatus"));
    m_status->setMinimumSize(22, 22);
    m_status->setMaximumSize(22, 22);
    m_layout->addWidget(m_status, 0, 1);

    m_status->setRolePixmap(BrelPixmapStatusWidget::Okay, QPixmap(QStringLiteral(":/res/images/okay_icon.png")));
    m_status->setRolePixmap(BrelPixmapStatusWidget::Error, QPixmap(QStringLiteral(":/res/images/error_icon.png")));
    m_status->setRoleAnimation(BrelPixmapStatusWidget::Busy, QPixmap(QStringLiteral(":/res/images/busy_icon.png")),
                               8, 10.0);
}

void BrelProgressWidget::setStatusVisible(bool visible)
{
    m_status->setVisible(visible);
}

void BrelProgressWidget::onStart()
{
    start(QString());
}

void BrelProgressWidget::start(const QString &toolTip)
{
    if (m_running)
        return;
    // Runs before m_running is set, so a slot called directly by currentRoleChanged still sees
    // isRunning() as false.
    m_status->setCurrentRole(BrelPixmapStatusWidget::Busy, toolTip);
    m_bar->reset();
    // The text setting is read here only, so a change during a run shows at the next start.
    m_bar->setTextVisible(m_progressTextVisible);
    m_running = true;
}

void BrelProgressWidget::enterIdle(BrelPixmapStatusWidget::Role role, const QString &toolTip)
{
    // The first end wins: a failure reported after a finish changes neither icon nor tooltip.
    if (!m_running)
        return;
    m_status->setCurrentRole(role, toolTip);
    m_bar->reset();
    m_bar->setTextVisible(false);
    m_running = false;
}

void BrelProgressWidget::onFinish()
{
    finish(QString());
}

void BrelProgressWidget::finish(const QString &toolTip)
{
    enterIdle(BrelPixmapStatusWidget::Okay, toolTip);
}

void BrelProgressWidget::onFail()
{
    enterIdle(BrelPixmapStatusWidget::Error, QString());
}

// Takes a fraction from 0 to 1 and ignores other values rather than clamping them. Truncation
// means 0.999 shows 99, so the bar is full only at 1.0.
void BrelProgressWidget::setCurrentProgress(double progress)
{
    if (!m_running || !std::isfinite(progress) || progress < 0.0 || progress > 1.0)
        return;
    m_bar->setValue(int(progress * 100.0));
}

} // namespace BRELLIK_NAMESPACE
