#pragma once
#include <QList>
#include <QObject>

class QDockWidget;
class QMainWindow;
class QWidget;

namespace TVX {

// The first top-level QMainWindow of the application, or null.
QMainWindow *findMainWindow();

// Process-wide registry of the main window's docks. Panels find each other by the
// dock's object name (its untranslated title); the first dock created wins.
class zelQDockWidgetManager : public QObject
{
    Q_OBJECT
public:
    static zelQDockWidgetManager *instance();

    // A hidden dock of the main window around content; null when there is no main window.
    QDockWidget *addDockWidget(const char *name, QWidget *content, int area, int allowedAreas);
    bool registerWidget(const char *key, QWidget *widget);
    QDockWidget *dockWidget(const QString &objectName) const;
    QWidget *widget(const char *objectName) const;
    const QList<QDockWidget *> &dockWidgets() const;

    ~zelQDockWidgetManager() override;

private slots:
    void onDockDestroyed(QObject *dock);
    void onWidgetDestroyed(QObject *content);

private:
    zelQDockWidgetManager();
    struct Private;
    Private *d;
};

} // namespace TVX
