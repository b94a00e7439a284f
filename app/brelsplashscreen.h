#pragma once
#include "platform/qvglobal.h"

#include <QColor>
#include <QRect>
#include <QSplashScreen>

class QThread;
class QTimer;

namespace BRELLIK_NAMESPACE {

// Splash with a progress bar that fills in 25 ticks of 100 ms. The worker thread only
// hosts the timer; every tick is applied on the GUI thread.
class BrelSplashScreen : public QSplashScreen
{
    Q_OBJECT
public:
    explicit BrelSplashScreen(const QPixmap &pixmap, Qt::WindowFlags f = Qt::WindowFlags());
    ~BrelSplashScreen() override;

    // Shows the splash and returns once the animation has finished.
    void showAndWait();

    int progress() const { return m_progress; }
    QString progressMessage() const { return m_message; }
    int messageAlignment() const { return m_alignment; }
    QThread *workerThread() const { return m_thread; }

    // One timer step: +4, clamped at 100; finished() once it reaches 100.
    void tickStep();

    QRect progressRect;
    QColor progressColor;

signals:
    void finished();

public slots:
    void setProgress(int value);

protected:
    void drawContents(QPainter *painter) override;

private:
    QThread *m_thread;
    QTimer *m_timer;
    int m_progress = 0;
    int m_ticks = 0;
    QString m_message;
    int m_alignment;
    bool m_started = false;
};

} // namespace BRELLIK_NAMESPACE
