#pragma once
#include <QPixmap>
#include <QWidget>

#include <memory>

class QLabel;
class QMainWindow;
class QTimer;

namespace TVX {

// Where the indicator takes its two numbers from; tests give it a fake.
class zelMemoryProbe
{
public:
    virtual ~zelMemoryProbe() = default;
    virtual qint64 usedBytes() = 0;   // 0 when the query fails
    virtual qint64 totalBytes() = 0;  // 0 when the query fails
};

// The process's resident memory and the machine's physical memory (platform/zelmemory.h).
class zelSystemMemoryProbe : public zelMemoryProbe
{
public:
    qint64 usedBytes() override;
    qint64 totalBytes() override;
};

// Status-bar text "<size> (<percent> %)" with a dot from green to red, refreshed every 1500 ms.
class zelMemoryUsageIndicatorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit zelMemoryUsageIndicatorWidget(QMainWindow *parent,
                                           std::unique_ptr<zelMemoryProbe> probe = nullptr);
    ~zelMemoryUsageIndicatorWidget() override;

    // "999.00 B", "0.98 KB", ... up to GB; two decimals, point separator.
    static QString formatSize(qint64 bytes);
    // 0 below 50 %, 1 below 65 %, 2 below 80 %, else 3.
    static int levelOf(double percentage);

    int shownLevel() const { return m_level; }

protected slots:
    void UpdateMemoryUsage();

private:
    QLabel *m_text = nullptr;
    QLabel *m_dot = nullptr;
    QPixmap m_dots[4];
    quint8 m_level = 0;
    QTimer *m_timer = nullptr;
    std::unique_ptr<zelMemoryProbe> m_probe;
};

} // namespace TVX
