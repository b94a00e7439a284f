/*
 * Keeps track of the dock widgets it creates on the main window and of widgets registered by key.
 * addDockWidget makes a dock, listens for the destruction of dock and content, and records the
 * dock in two parallel lists; lookups go by object name. The destroyed handlers keep dead docks
 * out of the lists: a dock's end removes its entry, and the end of its content schedules the dock
 * for deletion.
 */
#include "gui/zelqdockwidgetmanager.h"

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QMap>
#include <QPointer>

namespace TVX {

QMainWindow *findMainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *mw = qobject_cast<QMainWindow *>(w))
            return mw;
    return nullptr;
}

// docks and dockObjects hold the same dock at the same index, so they are appended to together and
// shrink through removeAt.
struct zelQDockWidgetManager::Private
{
    QList<QDockWidget *> docks;
    // The same docks seen as QObjects, taken while they were whole: a dock that is
    // being destroyed may only be touched through its QObject part.
    QList<QObject *> dockObjects;

    void removeAt(int i)
    {
        docks.removeAt(i);
        dockObjects.removeAt(i);
    }
    QMap<QString, QPointer<QWidget>> widgets;
};

static zelQDockWidgetManager *g_dockWidgetManager = nullptr;

zelQDockWidgetManager *zelQDockWidgetManager::instance()
{
    if (!g_dockWidgetManager)
        g_dockWidgetManager = new zelQDockWidgetManager;
    return g_dockWidgetManager;
}

zelQDockWidgetManager::zelQDockWidgetManager() : QObject(nullptr), d(new Private) {}

zelQDockWidgetManager::~zelQDockWidgetManager()
{
    delete d;
}

QDockWidget *zelQDockWidgetManager::addDockWidget(const char *name, QWidget *content, int area, int allowedAreas)
{
    QMainWindow *mainWindow = findMainWindow();
    if (!mainWindow)
        return nullptr;

    auto *dock = new QDockWidget(mainWindow, Qt::WindowFlags());
    dock->hide();
    // Exactly one of the four sides is accepted. Another value, such as left and right combined (1
    // + 2 = 3), skips placement, and the dock stays a hidden child of the main window.
    if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea || area == Qt::TopDockWidgetArea
        || area == Qt::BottomDockWidgetArea)
        mainWindow->addDockWidget(Qt::DockWidgetArea(area), dock);

    connect(dock, &QObject::destroyed, this, &zelQDockWidgetManager::onDockDestroyed);
    if (content) {
        connect(content, &QObject::destroyed, this, &zelQDockWidgetManager::onWidgetDestroyed);
        content->setParent(dock);
        dock->setWidget(content);
    }

    // The object name stays untranslated because dockWidget() finds the dock by it; only the title
    // is translated.
    dock->setObjectName(QString::fromLatin1(name));
    dock->setWindowTitle(QDockWidget::tr(name));
    d->docks.append(dock);
    d->dockObjects.append(dock);

    dock->setMinimumSize(10, 10);
    dock->setMaximumSize(0x7FFFF, 0x7FFFF);
    dock->setAutoFillBackground(false);
    dock->setEnabled(true);
    dock->setFeatures(QDockWidget::DockWidgetFeatures(7));
    dock->setAllowedAreas(Qt::DockWidgetAreas(allowedAreas));
    return dock;
}

// The first widget under a key stays. A duplicate key is refused, and the refused widget is not
// hidden.
bool zelQDockWidgetManager::registerWidget(const char *key, QWidget *widget)
{
    const QString k = QString::fromLatin1(key);
    if (!widget || d->widgets.contains(k))
        return false;
    d->widgets.insert(k, QPointer<QWidget>(widget));
    widget->hide();
    return true;
}

QDockWidget *zelQDockWidgetManager::dockWidget(const QString &objectName) const
{
    for (QDockWidget *dock : d->docks)
        if (dock->objectName() == objectName)
            return dock;
    return nullptr;
}

QWidget *zelQDockWidgetManager::widget(const char *objectName) const
{
    QDockWidget *dock = dockWidget(QString::fromLatin1(objectName));
    return dock ? dock->widget() : nullptr;
}

// Hands out the live list, which shrinks when a dock is destroyed, so copy it before a loop that
// deletes docks.
const QList<QDockWidget *> &zelQDockWidgetManager::dockWidgets() const
{
    return d->docks;
}

void zelQDockWidgetManager::onDockDestroyed(QObject *dock)
{
    const int i = d->dockObjects.indexOf(dock);
    if (i >= 0)
        d->removeAt(i);
}

void zelQDockWidgetManager::onWidgetDestroyed(QObject *content)
{
    for (int i = 0; i < d->docks.size(); ++i) {
        QObject *dockObject = d->dockObjects.at(i);
        // A dock being torn down has already lost its QDockWidget meta-object: its
        // content dies as part of that, so drop the entry here, once.
        if (dockObject->metaObject() != &QDockWidget::staticMetaObject) {
            // The entry is removed here, so the dock's own destroyed signal has nothing left to
            // do.
            disconnect(dockObject, &QObject::destroyed, this, &zelQDockWidgetManager::onDockDestroyed);
            d->removeAt(i);
            return;
        }
        QDockWidget *dock = d->docks.at(i);
        if (dock->widget() == content) {
            // Deletion waits for the event loop, because the dock is the parent of the content now
            // being destroyed. onDockDestroyed removes the entry later.
            dock->deleteLater();
            return;
        }
    }
}

} // namespace TVX
