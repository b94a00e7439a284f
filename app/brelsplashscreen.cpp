/*
 * Draws a splash whose bar is driven by a timer in a second thread while the caller waits in a
 * local event loop. Starting the thread starts the timer, whose timeouts are queued to tickStep on
 * the GUI thread. At 100 the splash's finished signal quits the thread, and the thread's own
 * finished signal ends the wait.
 */
#include "app/brelsplashscreen.h"

#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QStyleOptionProgressBar>
#include <QThread>
#include <QTimer>

namespace BRELLIK_NAMESPACE {

BrelSplashScreen::BrelSplashScreen(const QPixmap &pixmap, Qt::WindowFlags f) : QSplashScreen(pixmap, f)
{
    m_message = "Version: " + QCoreApplication::applicationVersion();
    m_alignment = Qt::AlignHCenter | Qt::AlignBottom | Qt::AlignVCenter; // 196

    const QSize size = pixmap.size();
    // A 512 x 512 pixmap gives a 480 x 22 bar at (16, 474), leaving 16 pixels free at the left,
    // right and bottom.
    progressRect = QRect(16, size.height() - 38, size.width() - 32, 22);
    progressColor = QColor(0, 200, 0, 255);

    QFont font("Arial");
    font.setWeight(75);
    font.setPixelSize(16);
    font.setStretch(110);
    setFont(font);

    setCursor(Qt::BusyCursor);
    // A click would hide the splash.
    setEnabled(false);

    m_thread = new QThread(nullptr);
    // No parent, because moveToThread refuses an object that has one.
    m_timer = new QTimer(nullptr);
    m_timer->setInterval(100);
    m_timer->moveToThread(m_thread);

    connect(m_thread, &QThread::started, m_timer, QOverload<>::of(&QTimer::start));
    connect(m_thread, &QThread::finished, m_timer, &QObject::deleteLater);
    connect(this, &BrelSplashScreen::finished, m_thread, &QThread::quit);
    connect(m_timer, &QTimer::timeout, this, &BrelSplashScreen::tickStep, Qt::QueuedConnection);
}

BrelSplashScreen::~BrelSplashScreen()
{
    m_thread->quit();
    m_thread->wait();
    // A thread that never ran never delivered the timer's deleteLater.
    if (!m_started)
        delete m_timer;
    m_thread->deleteLater();
}

// m_ticks is kept apart from m_progress, so an outside setProgress cannot shift when finished
// fires.
void BrelSplashScreen::tickStep()
{
    m_ticks += 4;
    if (m_ticks > 100)
        m_ticks = 100;
    setProgress(m_ticks);
    if (m_ticks >= 100)
        emit finished();
}

void BrelSplashScreen::setProgress(int value)
{
    const int clamped = qBound(0, value, 100);
    if (clamped == m_progress)
        return;
    m_progress = clamped;
    update();
}

void BrelSplashScreen::showAndWait()
{
    QEventLoop loop;
    // Connected before the thread starts, so its end cannot be missed.
    connect(m_thread, &QThread::finished, &loop, &QEventLoop::quit);
    if (!m_started) {
        m_started = true;
        m_thread->start(QThread::InheritPriority);
    }
    show();
    raise();
    QCoreApplication::processEvents();
    // If the thread already ended, as on a second call, exec would wait for a quit that never
    // comes.
    if (m_thread->isRunning())
        loop.exec();
}

void BrelSplashScreen::drawContents(QPainter *painter)
{
    QSplashScreen::drawContents(painter);

    QStyleOptionProgressBar option;
    option.initFrom(this);
    // Replaces the state from initFrom, which lacks State_Enabled because the constructor disabled
    // the widget.
    option.state = QStyle::State_Enabled;
    option.minimum = 0;
    option.maximum = 100;
    option.progress = m_progress;
    option.textVisible = false;
    option.invertedAppearance = false;
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Highlight, QBrush(progressColor, Qt::SolidPattern));
    option.palette = palette;
    option.rect = progressRect;
    style()->drawControl(QStyle::CE_ProgressBarContents, &option, painter, this);

    painter->setFont(font());
    painter->drawText(progressRect, m_alignment, m_message);
}

} // namespace BRELLIK_NAMESPACE
