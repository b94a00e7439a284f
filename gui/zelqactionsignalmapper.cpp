/*
 * Passes the triggered action on as sender, so mappings are looked up by action.
 */
#include "gui/zelqactionsignalmapper.h"

#include <QAction>

namespace TVX {

zelQActionSignalMapper::zelQActionSignalMapper(QObject *parent) : QSignalMapper(parent) {}

void zelQActionSignalMapper::map(QAction *_sender)
{
    QSignalMapper::map(_sender);
}

} // namespace TVX
