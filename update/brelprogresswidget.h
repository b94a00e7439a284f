#pragma once
// Status icon with one still picture or animation per role, and a progress bar
// that turns the icon busy while work runs and okay or error when it ends.
// The download panel holds one progress widget with its text and icon hidden.
#include "platform/qvglobal.h"

#include <QList>
#include <QMap>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QGridLayout;
class QLabel;
class QProgressBar;

namespace BRELLIK_NAMESPACE {

class BrelPixmapStatusWidget : public QWidget
{
    Q_OBJECT
public:
    enum Role { Okay = 0, Error = 1, Busy = 2 };
    Q_ENUM(Role)

    BrelPixmapStatusWidget(QWidget *parent, Role role);

    void setCurrentRole(Role role, const QString &toolTip);
    // A vertical strip cut into frameCount frames (at least one) of equal height.
    void setRoleAnimation(Role role, const QPixmap &strip, int frameCount, double framesPerSecond);
    void setRolePixmap(Role role, const QPixmap &picture);

    Role currentRole() const { return m_currentRole; }
    int frameIndex() const { return m_frameIndex; }
    QList<QPixmap> roleFrames(Role role) const { return m_frames.value(role); }
    const QTimer &frameTimer() const { return m_timer; }
    const QLabel *pictureLabel() const { return m_label; }

signals:
    void currentRoleChanged(BRELLIK_NAMESPACE::BrelPixmapStatusWidget::Role role);

public slots:
    void timerTimeout();

private:
    void restartAnimation();

    QGridLayout *m_layout;
    QLabel *m_label;
    QTimer m_timer;
    QMap<Role, QList<QPixmap>> m_frames;
    QMap<Role, double> m_rates;
    Role m_currentRole;
    int m_frameIndex = 0;
};

class BrelProgressWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BrelProgressWidget(QWidget *parent = nullptr);

    void start(const QString &toolTip);
    void finish(const QString &toolTip);
    void setProgressTextVisible(bool visible) { m_progressTextVisible = visible; }
    void setStatusVisible(bool visible);

    bool isRunning() const { return m_running; }
    QProgressBar *progressBar() const { return m_bar; }
    BrelPixmapStatusWidget *statusWidget() const { return m_status; }

public slots:
    void setCurrentProgress(double progress);
    void onStart();
    void onFinish();
    void onFail();

private:
    void enterIdle(BrelPixmapStatusWidget::Role role, const QString &toolTip);

    QGridLayout *m_layout;
    QProgressBar *m_bar;
    BrelPixmapStatusWidget *m_status;
    bool m_running = false;
    bool m_progressTextVisible = true;
};

} // namespace BRELLIK_NAMESPACE
