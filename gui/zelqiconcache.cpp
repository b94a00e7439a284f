/*
 * Hands out QIcons by path and size from one process-wide hash, which the first call made while an
 * application object exists creates and a post routine deletes. Calls without an application
 * object bypass the hash.
 */
#include "gui/zelqiconcache.h"

#include <QCoreApplication>
#include <QHash>
#include <QPair>

namespace TVX {

namespace {

using Key = QPair<QString, QPair<int, int>>;

QHash<Key, QIcon> *&cache()
{
    static QHash<Key, QIcon> *icons = nullptr;
    return icons;
}

// Runs while the application object is torn down, before pixmap support goes.
void dropCache()
{
    delete cache();
    // Null makes the next cachedIcon call build a new hash and register this routine again.
    cache() = nullptr;
}

} // namespace

QIcon cachedIcon(const QString &path, const QSize &size)
{
    if (!QCoreApplication::instance()) {
        QIcon icon;
        icon.addFile(path, size);
        return icon;
    }
    if (!cache()) {
        cache() = new QHash<Key, QIcon>();
        qAddPostRoutine(dropCache);
    }
    const Key key(path, qMakePair(size.width(), size.height()));
    auto it = cache()->constFind(key);
    if (it != cache()->constEnd())
        return *it;
    QIcon icon;
    icon.addFile(path, size);
    cache()->insert(key, icon);
    return icon;
}

} // namespace TVX
