/*
 * Displays memory use as text plus a coloured dot, refreshed by polling. Each timer tick asks the
 * probe for both numbers, formats the used bytes and turns their share of the total into a level
 * from 0 to 3, which indexes the array of dot pixmaps. The last level is kept, so the pixmap is
 * replaced only when the level changes.
 */
#include "gui/zelmemoryusageindicatorwidget.h"

#include "gui/zelmemoryusageindicatorwidget_dots.h"
#include "platform/zelmemory.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

namespace TVX {

qint64 zelSystemMemoryProbe::usedBytes() { return processResidentBytes(); }
qint64 zelSystemMemoryProbe::totalBytes() { return physicalMemoryBytes(); }

// A null probe is replaced by the system one, so m_probe can be used later without a check.
zelMemoryUsageIndicatorWidget::zelMemoryUsageIndicatorWidget(QMainWindow *parent,
                                                             std::unique_ptr<zelMemoryProbe> probe)
    : QWidget(parent), m_probe(probe ? std::move(probe) : std::make_unique<zelSystemMemoryProbe>())
{
    setWindowTitle(tr("Memory Usage"));

    m_text = new QLabel(tr("0 MB (0 %)"), this);
    m_text->setToolTip(tr("Memory usage in %"));
    m_text->setWordWrap(false);

    m_dot = new QLabel(this);
    m_dot->setToolTip(tr("Critical memory usage indicator"));
    m_dot->setScaledContents(true);
    m_dot->setFixedSize(20, 20);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &zelMemoryUsageIndicatorWidget::UpdateMemoryUsage);
    // The first reading comes one interval after construction; until then the placeholder text and
    // the green dot stay visible.
    m_timer->start(1500);

    // The order must match the return values of levelOf, which are used directly as indexes.
    m_dots[0] = QPixmap(green_dot_xpm);
    m_dots[1] = QPixmap(yellow_dot_xpm);
    m_dots[2] = QPixmap(orange_dot_xpm);
    m_dots[3] = QPixmap(red_dot_xpm);
    m_dot->setPixmap(m_dots[0]);
    // Has to agree with the pixmap set above, because UpdateMemoryUsage leaves the dot alone while
    // the level is unchanged.
    m_level = 0;

    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    layout->addWidget(m_dot);
    setLayout(layout);
}

zelMemoryUsageIndicatorWidget::~zelMemoryUsageIndicatorWidget() = default;

QString zelMemoryUsageIndicatorWidget::formatSize(qint64 bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB"};
    double value = double(quint64(bytes));
    int unit = 0;
    // Steps up at 1000 but divides by 1024: 999 stays in bytes, while 1000 becomes 1000 / 1024,
    // shown as 0.98 KB. The limit on unit keeps the index inside the table, so GB values can grow
    // past 1000.
    while (value >= 1000 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', 2) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

int zelMemoryUsageIndicatorWidget::levelOf(double percentage)
{
    // Upper bounds are exclusive: 49.99 gives 0, exactly 50 gives 1. Shares above 100 end up in
    // level 3.
    if (percentage < 50)
        return 0;
    if (percentage < 65)
        return 1;
    if (percentage < 80)
        return 2;
    return 3;
}

void zelMemoryUsageIndicatorWidget::UpdateMemoryUsage()
{
    const qint64 used = qMax<qint64>(0, m_probe->usedBytes());
    const qint64 total = qMax<qint64>(0, m_probe->totalBytes());
    // An unknown total shows 0 % rather than a division by zero.
    const double percentage = total > 0 ? double(quint64(used)) * 100.0 / double(quint64(total)) : 0.0;

    m_text->setText(formatSize(used) + QLatin1String(" (") +
                    QString::number(static_cast<float>(percentage), 'f', 2) + QLatin1String(" %)"));

    // For example, 6 GB used of 8 GB is 75 %, hence level 2 and the orange dot.
    const int level = levelOf(percentage);
    if (level != m_level) {
        m_dot->setPixmap(m_dots[level]);
        m_level = quint8(level);
        m_dot->update();
    }
}

} // namespace TVX
